// csqrtf-check: csqrtf_scalar against the correctly rounded binary32 root
// from GNU MPC, bit for bit and flag for flag, in all four rounding modes.
#include <algorithm>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "accuracy_float.h"
#include "csqrt_cli.h"
#include "csqrtf_counted.h"
#include "qera_libmc.h"

namespace {

// Worker threads take chunks of inputs from one atomic counter, run csqrtf_scalar on each input in
// every rounding mode and compare value and flags with an oracle that is evaluated once per input.
// An input is drawn from the seed, its class and its index, so the thread that handles it does not
// matter. Each thread tallies into its own table and merges it under the lock when the work runs
// out. After the join, main prints the totals and turns them into the exit status.
const char USAGE[] =
    "usage: csqrtf-check [--samples N] [--seed S] [--threads T]\n"
    "\n"
    "Checks csqrtf_scalar on N inputs of each class (default 100000), the six\n"
    "random classes and the constructed hard ones, in all four rounding modes:\n"
    "both parts bit for bit and the flags exactly as one correctly rounded\n"
    "binary32 operation per part gives them, from GNU MPC. Prints per class the\n"
    "inputs, the results or flags that differ, and how many calls left the fast\n"
    "path and needed an exact comparison. Exit status 1 on any difference, 2 for\n"
    "a bad option.\n";

// MODES, MODE_NAMES, the arrays in counts and the printed columns share one index, so a change of
// order has to be made in all of them.
constexpr int MODES[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
constexpr const char* MODE_NAMES[] = {"nearest", "upward", "downward", "towardzero"};
constexpr int FLAGS = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW | FE_INEXACT;

// The wrong_ arrays are kept per rounding mode. slow and exact come from one extra call per input,
// so they are not multiplied by four.
struct counts {
    std::uint64_t inputs = 0;
    std::uint64_t wrong_value[4] = {};
    std::uint64_t wrong_flags[4] = {};
    std::uint64_t slow = 0;
    std::uint64_t exact = 0;
    void merge(const counts& o) {
        inputs += o.inputs;
        for (int m = 0; m < 4; ++m) {
            wrong_value[m] += o.wrong_value[m];
            wrong_flags[m] += o.wrong_flags[m];
        }
        slow += o.slow;
        exact += o.exact;
    }
};

// Comparing bit patterns tells -0 from +0, which == would not, and lets a NaN match a NaN with the
// same bits.
std::uint32_t bits(float v) { return __builtin_bit_cast(std::uint32_t, v); }

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t samples = 100'000;
    std::uint64_t seed = 1;
    // hardware_concurrency may return 0 when the count is unknown; the max keeps at least one
    // worker.
    std::uint64_t threads = std::max(1u, std::thread::hardware_concurrency());
    // Options come as name and value pairs, hence the step of two. A name at the end with no value
    // leaves v empty and is reported as a bad option.
    for (int i = 1; i < argc; i += 2) {
        const std::string a = argv[i];
        std::uint64_t* target = a == "--samples" ? &samples : a == "--seed" ? &seed : a == "--threads" ? &threads : nullptr;
        // Counts in base 10, digits only; at least one sample, 1 to 1024 threads.
        const std::uint64_t lo = target == &seed ? 0 : 1;
        const std::uint64_t hi = target == &threads ? 1024 : UINT64_MAX;
        const std::optional<std::uint64_t> v =
            target && i + 1 < argc ? csqrt_cli::whole_number(argv[i + 1], lo, hi) : std::nullopt;
        if (!v) {
            std::string what = "'" + csqrt_cli::shown(a) + "'";
            if (target && i + 1 < argc) {
                what += " '" + csqrt_cli::shown(argv[i + 1]) + "'";
            }
            std::fprintf(stderr, "csqrtf-check: bad option %s\n%s", what.c_str(), USAGE);
            return 2;
        }
        *target = *v;
    }

    // The position of a class in this joined list also selects its random stream below, so
    // reordering or inserting classes changes the inputs drawn.
    std::vector<accuracy_float::input_class> all = accuracy_float::classes();
    const auto& hard = accuracy_float::hard_classes();
    all.insert(all.end(), hard.begin(), hard.end());
    const int n_classes = static_cast<int>(all.size());

    std::vector<counts> total(all.size());
    std::mutex lock;
    std::atomic<std::uint64_t> next_chunk{0};
    constexpr std::uint64_t CHUNK = 4096;
    // Rounded up so that a partial chunk is still run: 100000 samples make 25 chunks, the last one
    // holding samples 98304 to 99999.
    const std::uint64_t chunks_per_class = (samples + CHUNK - 1) / CHUNK;
    std::atomic<int> reported{0};

    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (std::uint64_t t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            // One oracle per thread, because compute leaves its result in the object for the later
            // rounded and flags calls.
            accuracy_float::oracle o;
            std::vector<counts> mine(all.size());
            for (;;) {
                const std::uint64_t chunk = next_chunk++;
                if (chunk >= chunks_per_class * all.size()) {
                    break;
                }
                // Chunks are numbered class after class. With 25 chunks per class, chunk 60
                // belongs to class 2 and is its chunk 10, starting at sample 40960.
                const int c = static_cast<int>(chunk / chunks_per_class);
                const std::uint64_t first = (chunk % chunks_per_class) * CHUNK;
                const std::uint64_t last = std::min(samples, first + CHUNK);
                for (std::uint64_t i = first; i < last; ++i) {
                    accuracy::generator g = accuracy::generator_for(seed, 64 + c, i);
                    const std::complex<float> z = all[c].draw(g);
                    o.compute(z.real(), z.imag());
                    counts& k = mine[c];
                    ++k.inputs;
                    for (int m = 0; m < 4; ++m) {
                        // The volatile copies are read after the mode is set and the flags are
                        // cleared, so the compiler cannot work the call out beforehand from known
                        // inputs.
                        volatile float vx = z.real();
                        volatile float vy = z.imag();
                        std::fesetround(MODES[m]);
                        // Exception flags are sticky: without this, one raised by earlier work
                        // would be charged to this call.
                        std::feclearexcept(FE_ALL_EXCEPT);
                        const std::complex<float> r = csqrtf_scalar(std::complex<float>(vx, vy));
                        // The flags are read before anything else does arithmetic, and the mode
                        // goes back to nearest before the oracle's results are fetched and
                        // printed.
                        const int raised = std::fetestexcept(FLAGS);
                        std::fesetround(FE_TONEAREST);
                        const float want_re = o.rounded(0, MODES[m]);
                        const float want_im = o.rounded(1, MODES[m]);
                        // The two parts share one set of flags in the hardware, so the expected
                        // set is the union of both. The equality test below catches a spurious
                        // flag as well as a missing one.
                        const int want_flags = o.flags(0, MODES[m]) | o.flags(1, MODES[m]);
                        const bool value_ok = bits(r.real()) == bits(want_re) && bits(r.imag()) == bits(want_im);
                        const bool flags_ok = raised == want_flags;
                        k.wrong_value[m] += !value_ok;
                        k.wrong_flags[m] += !flags_ok;
                        // The counter is reached only on a mismatch, so at most ten are printed
                        // over all threads, while the tallies above still count every one.
                        if ((!value_ok || !flags_ok) && reported++ < 10) {
                            std::lock_guard<std::mutex> hold(lock);
                            std::printf("MISMATCH %s %s: csqrtf(%s, %s) gave (%s, %s) flags %#x, want (%s, %s) flags %#x\n",
                                        all[c].name, MODE_NAMES[m], accuracy_float::hex(z.real()).c_str(),
                                        accuracy_float::hex(z.imag()).c_str(), accuracy_float::hex(r.real()).c_str(),
                                        accuracy_float::hex(r.imag()).c_str(), raised,
                                        accuracy_float::hex(want_re).c_str(), accuracy_float::hex(want_im).c_str(),
                                        want_flags);
                        }
                    }
                    // The counters are per thread, so the differences across the counted call
                    // belong to this input alone.
                    const unsigned long long slow0 = qera_libmc_csqrtf_slow_calls;
                    const unsigned long long exact0 = qera_libmc_csqrtf_exact_decisions;
                    volatile float vx = z.real();
                    volatile float vy = z.imag();
                    (void)csqrtf_scalar_counted(std::complex<float>(vx, vy));
                    k.slow += qera_libmc_csqrtf_slow_calls - slow0;
                    // Adds at most one per input, however many exact comparisons the call made,
                    // whereas slow adds the full difference.
                    k.exact += qera_libmc_csqrtf_exact_decisions != exact0;
                }
            }
            std::lock_guard<std::mutex> hold(lock);
            for (int c = 0; c < n_classes; ++c) {
                total[c].merge(mine[c]);
            }
        });
    }
    for (auto& th : pool) {
        // total and sum are read without the lock, which is sound only once every worker has
        // merged and ended.
        th.join();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("%-26s %12s %10s %10s %10s %10s %12s %12s\n", "class", "inputs", "nearest", "upward", "downward",
                "towardzero", "slow path", "exact cmp");
    counts sum;
    for (int c = 0; c < n_classes; ++c) {
        const counts& k = total[c];
        std::printf("%-26s %12llu", all[c].name, static_cast<unsigned long long>(k.inputs));
        for (int m = 0; m < 4; ++m) {
            std::printf(" %4llu/%-5llu", static_cast<unsigned long long>(k.wrong_value[m]),
                        static_cast<unsigned long long>(k.wrong_flags[m]));
        }
        std::printf(" %12llu %12llu\n", static_cast<unsigned long long>(k.slow), static_cast<unsigned long long>(k.exact));
        sum.merge(k);
    }
    std::uint64_t wrong = 0;
    for (int m = 0; m < 4; ++m) {
        // A call with both a wrong value and wrong flags counts as two differences, so one input
        // can add up to eight.
        wrong += sum.wrong_value[m] + sum.wrong_flags[m];
    }
    std::printf("(per mode: results not correctly rounded / calls with wrong flags)\n");
    std::printf("%llu inputs x 4 modes, %llu differences, %llu slow-path calls, %llu with an exact comparison; "
                "%.1f s on %llu threads\n",
                static_cast<unsigned long long>(sum.inputs), static_cast<unsigned long long>(wrong),
                static_cast<unsigned long long>(sum.slow), static_cast<unsigned long long>(sum.exact), seconds,
                static_cast<unsigned long long>(threads));
    return wrong == 0 ? 0 : 1;
}
