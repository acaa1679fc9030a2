// csqrt-accuracy: the error of csqrt_scalar and of the C library's csqrt
// against GNU MPC, per class of input and rounding mode.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accuracy.h"
#include "csqrt_cli.h"
#include "accuracy_float.h"
#include "csqrtf_counted.h"
#include "heatmap.h"
#include "qera_libmc.h"
#include "system_csqrt.h"

namespace {

using accuracy::tally;
using cplx = std::complex<double>;

const char USAGE[] =
    "usage: csqrt-accuracy [--float] [--samples N] [--seed S] [--threads T] [--svg FILE]\n"
    "       csqrt-accuracy --inputs FILE\n"
    "\n"
    "Measures csqrt_scalar and the C library's csqrt against GNU MPC on N inputs\n"
    "of each class (default 170000, about a million in all), in all four\n"
    "rounding modes, and prints one table per mode: per class the largest error\n"
    "of each part in ulps, the share of results correctly rounded, and the worst\n"
    "input as hex floats that the csqrt tool takes as they are.\n"
    "\n"
    "  --samples N   inputs per class\n"
    "  --seed S      seed of the inputs (default 1); the same seed gives the same\n"
    "                inputs and the same report whatever the number of threads\n"
    "  --threads T   worker threads (default: one per core)\n"
    "  --svg FILE    also write a heat map, round to nearest, over x (sign and\n"
    "                exponent) and the exponent of y: the share of csqrt_scalar's\n"
    "                results not correctly rounded, the C library's largest error\n"
    "  --inputs FILE measure only the inputs in FILE, one 'x y' pair per line in\n"
    "                any form that csqrt takes, in all four modes, and print the\n"
    "                error of each part\n"
    "  --float       measure csqrtf_scalar and the C library's csqrtf instead, on\n"
    "                the binary32 classes and the constructed hard cases; every\n"
    "                result of csqrtf_scalar must be correctly rounded, with the\n"
    "                flags of one correctly rounded operation per part; the heat\n"
    "                map covers the six random classes and shows for csqrtf_scalar\n"
    "                the share of calls that leave its fast path\n"
    "\n"
    "Numbers are whole and in base 10 (010 is ten).\n"
    "\n"
    "Exit status 1 when csqrt_scalar breaks a bound: the proven error bound of\n"
    "each part in each mode (doc/csqrt-error-analysis.md), and on a whole sample\n"
    "at least 99.9 % correctly rounded in round to nearest. 2 for a bad option or\n"
    "input, 3 when the report or the heat map cannot be written.\n";

struct options {
    std::uint64_t samples = 170'000;
    std::uint64_t seed = 1;
    unsigned threads = 0;
    std::string svg;
    std::string inputs;
    bool binary32 = false;
};

struct mode {
    int fe;
    const char* name;
};
constexpr mode MODES[] = {
    {FE_TONEAREST, "round to nearest"},
    {FE_UPWARD, "round upward"},
    {FE_DOWNWARD, "round downward"},
    {FE_TOWARDZERO, "round toward zero"},
};
constexpr int N_MODES = 4;
constexpr int N_ROUTINES = 2;  // csqrt_scalar, then the C library's csqrt
const char* const ROUTINE_NAMES[N_ROUTINES] = {"csqrt_scalar", "system csqrt"};

constexpr int WRITE_FAILED = 3;

// 1020000 as "1,020,000".
std::string with_separators(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string s;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            s += ',';
        }
        s += digits[i];
    }
    return s;
}

// "1 input", "170,000 inputs".
std::string inputs(std::uint64_t n) { return with_separators(n) + (n == 1 ? " input" : " inputs"); }

// Standard output written out, or a message and WRITE_FAILED.
int flushed(int status) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "csqrt-accuracy: cannot write the report: %s\n",
                     errno ? std::strerror(errno) : "write error");
        return WRITE_FAILED;
    }
    return status;
}

[[noreturn]] void bad_usage(const std::string& why) {
    std::fprintf(stderr, "csqrt-accuracy: %s\n(csqrt-accuracy --help tells the options)\n", why.c_str());
    std::exit(2);
}

std::uint64_t parse_count(const char* option, const char* text, std::uint64_t lo, std::uint64_t hi) {
    const std::optional<std::uint64_t> v = csqrt_cli::whole_number(text, lo, hi);
    if (!v) {
        bad_usage(std::string(option) + " takes a whole number from " + std::to_string(lo) + " to " +
                  std::to_string(hi) + " in base 10, not '" + csqrt_cli::shown(text) + "'");
    }
    return *v;
}

options parse(int argc, char** argv) {
    options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(USAGE, stdout);
            std::exit(flushed(0));
        }
        if (a == "--float") {
            o.binary32 = true;
            continue;
        }
        const csqrt_cli::option_value arg =
            csqrt_cli::take_option(argc, argv, i, {"--samples", "--seed", "--threads", "--svg", "--inputs"});
        if (!arg.problem.empty()) {
            bad_usage(arg.problem);
        }
        const std::string& name = arg.name;
        const std::string& value = arg.value;
        if (name == "--samples") {
            o.samples = parse_count("--samples", value.c_str(), 1, 1'000'000'000);
        } else if (name == "--seed") {
            o.seed = parse_count("--seed", value.c_str(), 0, UINT64_MAX);
        } else if (name == "--threads") {
            o.threads = static_cast<unsigned>(parse_count("--threads", value.c_str(), 1, 1024));
        } else if (name == "--inputs") {
            if (value.empty()) {
                bad_usage("--inputs needs a file name");
            }
            o.inputs = value;
        } else {
            if (value.empty()) {
                bad_usage("--svg needs a file name");
            }
            o.svg = value;
        }
    }
    if (o.threads == 0) {
        o.threads = std::max(1u, std::thread::hardware_concurrency());
    }
    return o;
}

// Everything one thread gathers; merged at the end.
struct results {
    std::vector<tally> t;  // [mode][routine][class]
    accuracy::heat_grid heat[N_ROUTINES];
    explicit results(std::size_t n_classes) : t(N_MODES * N_ROUTINES * n_classes) {}
    tally& at(int m, int r, std::size_t c, std::size_t n_classes) { return t[(m * N_ROUTINES + r) * n_classes + c]; }
    const tally& at(int m, int r, std::size_t c, std::size_t n_classes) const {
        return t[(m * N_ROUTINES + r) * n_classes + c];
    }
};

bool same_bits(double a, double b) {
    return __builtin_bit_cast(std::uint64_t, a) == __builtin_bit_cast(std::uint64_t, b);
}

void measure(const cplx& z, std::uint64_t index, accuracy::oracle& o, results& res, std::size_t c,
             std::size_t n_classes) {
    o.compute(z.real(), z.imag());
    for (int m = 0; m < N_MODES; ++m) {
        cplx got[N_ROUTINES];
        std::fesetround(MODES[m].fe);
        got[0] = csqrt_scalar(z);
        got[1] = system_csqrt(z);
        std::fesetround(FE_TONEAREST);  // MPFR's own conversions expect it
        const double want_re = o.rounded(0, MODES[m].fe);
        const double want_im = o.rounded(1, MODES[m].fe);
        for (int r = 0; r < N_ROUTINES; ++r) {
            const double e_re = o.ulp_error(0, got[r].real());
            const double e_im = o.ulp_error(1, got[r].imag());
            const bool cr = same_bits(got[r].real(), want_re) && same_bits(got[r].imag(), want_im);
            res.at(m, r, c, n_classes).add(z, e_re, e_im, cr, index);
            if (MODES[m].fe == FE_TONEAREST) {
                res.heat[r].add(z.real(), z.imag(), std::max(e_re, e_im), !cr);
            }
        }
    }
}

void print_tables(const results& res, const std::vector<accuracy::input_class>& cls, std::uint64_t samples) {
    const std::size_t n = cls.size();
    for (int m = 0; m < N_MODES; ++m) {
        std::printf("\n%s: %s per class, errors in ulps\n\n", MODES[m].name, inputs(samples).c_str());
        std::printf("%-20s  %-34s  %-34s\n", "", "csqrt_scalar", "system csqrt");
        std::printf("%-20s  %9s %9s %14s  %9s %9s %14s\n", "class", "max re", "max im", "correctly rnd",
                    "max re", "max im", "correctly rnd");
        tally all[N_ROUTINES];
        const auto row = [&](const char* name, const tally* t) {
            std::printf("%-20s", name);
            for (int r = 0; r < N_ROUTINES; ++r) {
                std::printf("  %9.4f %9.4f %12.3f %%", t[r].max_error[0], t[r].max_error[1],
                            100 * t[r].share_correctly_rounded());
            }
            std::printf("\n");
        };
        for (std::size_t c = 0; c < n; ++c) {
            const tally t[N_ROUTINES] = {res.at(m, 0, c, n), res.at(m, 1, c, n)};
            row(cls[c].name, t);
            all[0].merge(t[0]);
            all[1].merge(t[1]);
        }
        row("all classes", all);
        std::printf("\nworst inputs (x y, as csqrt takes them):\n");
        for (std::size_t c = 0; c < n; ++c) {
            for (int r = 0; r < N_ROUTINES; ++r) {
                const tally& t = res.at(m, r, c, n);
                std::printf("  %-20s %-13s %-25s %-25s (%.4f ulp)\n", r == 0 ? cls[c].name : "", ROUTINE_NAMES[r],
                            accuracy::hex(t.worst_input.real()).c_str(), accuracy::hex(t.worst_input.imag()).c_str(),
                            t.worst_error);
            }
        }
    }
}


// --inputs: csqrt_scalar on the pairs of a file, in every mode, each part's
// error against MPC and the proven bounds. Non-finite pairs are special
// values, exact by rule, and are listed without a measure.
int measure_inputs(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "csqrt-accuracy: cannot read %s: %s\n", csqrt_cli::shown(path).c_str(), std::strerror(errno));
        return 2;
    }
    std::vector<cplx> pairs;
    std::string line;
    for (long number = 1; std::getline(in, line); ++number) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        for (std::string f; fields >> f;) {
            parts.push_back(f);
        }
        // A '#' starts a comment, on a line of its own or after a pair.
        const auto comment = std::find_if(parts.begin(), parts.end(), [](const std::string& f) { return f[0] == '#'; });
        parts.erase(comment, parts.end());
        if (parts.empty()) {
            continue;  // blank line or comment
        }
        const auto bad = [&](const char* what) {
            std::fprintf(stderr, "csqrt-accuracy: %s:%ld: %s, not '%s'\n", csqrt_cli::shown(path).c_str(), number,
                         what, csqrt_cli::shown(line).c_str());
            return 2;
        };
        if (parts.size() != 2) {
            return bad("expected 'x y' in a form that csqrt takes");
        }
        const csqrt_cli::part x = csqrt_cli::parse_part(parts[0]);
        const csqrt_cli::part y = csqrt_cli::parse_part(parts[1]);
        if (x.how == csqrt_cli::part::out_of_range || y.how == csqrt_cli::part::out_of_range) {
            return bad("a part out of the binary64 range");
        }
        if (x.how != csqrt_cli::part::ok || y.how != csqrt_cli::part::ok) {
            return bad("expected 'x y' in a form that csqrt takes");
        }
        pairs.emplace_back(x.value, y.value);
    }

    if (pairs.empty()) {
        std::fprintf(stderr, "csqrt-accuracy: %s holds no 'x y' pair to measure\n", csqrt_cli::shown(path).c_str());
        return 2;
    }
    std::printf("csqrt_scalar and the C library's csqrt against GNU MPC (256 bits) on %zu inputs from %s\n",
                pairs.size(), csqrt_cli::shown(path).c_str());
    std::printf("errors in ulps, root part / quotient part\n\n%-13s", "");
    for (const auto& b : accuracy::ERROR_BOUNDS) {
        std::printf("  %-21s", b.name);
    }
    std::printf("\n");
    accuracy::oracle o;
    tally per_mode[N_ROUTINES][N_MODES];
    std::vector<std::string> broken;
    const auto print_parts = [](double root, double quotient) { std::printf("  %9.7f / %9.7f", root, quotient); };
    for (const cplx& z : pairs) {
        std::printf("%s %s\n", accuracy::hex(z.real()).c_str(), accuracy::hex(z.imag()).c_str());
        if (!std::isfinite(z.real()) || !std::isfinite(z.imag())) {
            std::printf("  special value, exact by rule: not measured\n");
            continue;
        }
        o.compute(z.real(), z.imag());
        for (int r = 0; r < N_ROUTINES; ++r) {
            std::printf("%-13s", ROUTINE_NAMES[r]);
            for (int m = 0; m < N_MODES; ++m) {
                const int fe = accuracy::ERROR_BOUNDS[m].fe_mode;
                std::fesetround(fe);
                const cplx got = r == 0 ? csqrt_scalar(z) : system_csqrt(z);
                std::fesetround(FE_TONEAREST);
                const double e_re = o.ulp_error(0, got.real());
                const double e_im = o.ulp_error(1, got.imag());
                const bool cr = same_bits(got.real(), o.rounded(0, fe)) && same_bits(got.imag(), o.rounded(1, fe));
                tally one;
                one.add(z, e_re, e_im, cr, 0);
                per_mode[r][m].merge(one);
                print_parts(one.max_part_error[accuracy::ROOT_PART], one.max_part_error[accuracy::QUOTIENT_PART]);
                if (const std::string b = accuracy::broken_error_bound(one, fe); r == 0 && !b.empty()) {
                    broken.push_back(accuracy::hex(z.real()) + " " + accuracy::hex(z.imag()) + ", " +
                                     accuracy::ERROR_BOUNDS[m].name + ": " + b);
                }
            }
            std::printf("\n");
        }
    }
    for (int r = 0; r < N_ROUTINES; ++r) {
        std::printf("\nlargest, %s:\n%-13s", ROUTINE_NAMES[r], "");
        for (const auto& t : per_mode[r]) {
            print_parts(t.max_part_error[accuracy::ROOT_PART], t.max_part_error[accuracy::QUOTIENT_PART]);
        }
        std::printf("\n");
    }
    std::printf("\nproven bounds of csqrt_scalar:\n%-13s", "");
    for (const auto& b : accuracy::ERROR_BOUNDS) {
        print_parts(b.root, b.quotient);
    }
    std::printf("\n");
    if (!broken.empty()) {
        std::printf("\ncsqrt_scalar breaks its bounds:\n");
        for (const auto& b : broken) {
            std::printf("  %s\n", b.c_str());
        }
        return flushed(1);
    }
    std::printf("\nevery input within the proven bounds\n");
    return flushed(0);
}

// ---- binary32 ------------------------------------------------------------------

struct tally_f {
    accuracy::tally t;
    std::uint64_t wrong_flags = 0;
    void merge(const tally_f& o) {
        t.merge(o.t);
        wrong_flags += o.wrong_flags;
    }
};

// csqrtf_scalar and the C library's csqrtf on every class, in every mode:
// errors in binary32 ulps, the share correctly rounded, and for
// csqrtf_scalar the calls whose flags differ from those of one correctly
// rounded operation per part. Fails on any result of csqrtf_scalar not
// correctly rounded and on any wrong flag.
int run_float(const options& opt) {
    std::vector<accuracy_float::input_class> cls = accuracy_float::classes();
    const auto& hard = accuracy_float::hard_classes();
    cls.insert(cls.end(), hard.begin(), hard.end());
    const std::size_t n = cls.size();
    const std::uint64_t total = opt.samples * n;
    std::vector<tally_f> merged(N_MODES * N_ROUTINES * n);
    const accuracy::heat_grid float_heat(accuracy::BINARY32_HEAT);
    accuracy::heat_grid merged_heat[N_ROUTINES] = {float_heat, float_heat};
    const std::size_t n_random = accuracy_float::classes().size();
    std::ofstream svg;
    if (!opt.svg.empty()) {
        svg.open(opt.svg);
        if (!svg) {
            std::fprintf(stderr, "csqrt-accuracy: cannot write %s: %s\n", csqrt_cli::shown(opt.svg).c_str(),
                         std::strerror(errno));
            return WRITE_FAILED;
        }
    }
    const auto at = [n](std::vector<tally_f>& v, int m, int r, std::size_t c) -> tally_f& {
        return v[(m * N_ROUTINES + r) * n + c];
    };
    std::mutex merge_lock;
    std::atomic<std::uint64_t> next{0};
    constexpr std::uint64_t BLOCK = 256;
    const auto worker = [&] {
        accuracy_float::oracle o;
        std::vector<tally_f> local(merged.size());
        accuracy::heat_grid heat[N_ROUTINES] = {float_heat, float_heat};
        for (;;) {
            const std::uint64_t first = next.fetch_add(BLOCK);
            if (first >= total) {
                break;
            }
            for (std::uint64_t k = first; k < std::min(first + BLOCK, total); ++k) {
                const std::size_t c = k / opt.samples;
                accuracy::generator g = accuracy::generator_for(opt.seed, 64 + static_cast<int>(c), k % opt.samples);
                const std::complex<float> z = cls[c].draw(g);
                o.compute(z.real(), z.imag());
                // The heat map of csqrtf_scalar marks the calls that leave its fast path.
                const unsigned long long slow_before = qera_libmc_csqrtf_slow_calls;
                if (c < n_random) {
                    csqrtf_scalar_counted(z);
                }
                const bool slow = qera_libmc_csqrtf_slow_calls != slow_before;
                for (int m = 0; m < N_MODES; ++m) {
                    std::complex<float> got[N_ROUTINES];
                    std::fesetround(MODES[m].fe);
                    std::feclearexcept(FE_ALL_EXCEPT);
                    got[0] = csqrtf_scalar(z);
                    const int raised = std::fetestexcept(FE_ALL_EXCEPT);
                    got[1] = system_csqrtf(z);
                    std::fesetround(FE_TONEAREST);
                    const float want[2] = {o.rounded(0, MODES[m].fe), o.rounded(1, MODES[m].fe)};
                    const int want_flags = o.flags(0, MODES[m].fe) | o.flags(1, MODES[m].fe);
                    for (int r = 0; r < N_ROUTINES; ++r) {
                        const bool cr = __builtin_bit_cast(std::uint32_t, got[r].real()) ==
                                            __builtin_bit_cast(std::uint32_t, want[0]) &&
                                        __builtin_bit_cast(std::uint32_t, got[r].imag()) ==
                                            __builtin_bit_cast(std::uint32_t, want[1]);
                        tally_f& t = at(local, m, r, c);
                        const double e_re = o.ulp_error(0, got[r].real());
                        const double e_im = o.ulp_error(1, got[r].imag());
                        t.t.add(std::complex<double>(z.real(), z.imag()), e_re, e_im, cr, k);
                        if (MODES[m].fe == FE_TONEAREST && c < n_random) {
                            heat[r].add(z.real(), z.imag(), std::max(e_re, e_im), r == 0 ? slow : !cr);
                        }
                        if (r == 0) {
                            t.wrong_flags += raised != want_flags;
                        }
                    }
                }
            }
        }
        const std::lock_guard<std::mutex> hold(merge_lock);
        for (std::size_t i = 0; i < local.size(); ++i) {
            merged[i].merge(local[i]);
        }
        for (int r = 0; r < N_ROUTINES; ++r) {
            merged_heat[r].merge(heat[r]);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < opt.threads; ++i) {
        pool.emplace_back(worker);
    }
    for (auto& t : pool) {
        t.join();
    }

    std::printf("csqrtf_scalar and the C library's csqrtf against GNU MPC, seed %llu\n",
                static_cast<unsigned long long>(opt.seed));
    std::printf("classes:\n");
    for (const auto& c : cls) {
        std::printf("  %-26s %s\n", c.name, c.description);
    }
    std::uint64_t failures = 0;
    for (int m = 0; m < N_MODES; ++m) {
        std::printf("\n%s: %s inputs per class, errors in binary32 ulps\n\n", MODES[m].name,
                    with_separators(opt.samples).c_str());
        std::printf("%-26s  %-45s  %-34s\n", "", "csqrtf_scalar", "system csqrtf");
        std::printf("%-26s  %9s %9s %14s %10s  %9s %9s %14s\n", "class", "max re", "max im", "correctly rnd",
                    "bad flags", "max re", "max im", "correctly rnd");
        for (std::size_t c = 0; c < n; ++c) {
            const tally_f& ours = at(merged, m, 0, c);
            const tally_f& sys = at(merged, m, 1, c);
            std::printf("%-26s  %9.4f %9.4f %12.3f %% %10llu  %9.4f %9.4f %12.3f %%\n", cls[c].name,
                        ours.t.max_error[0], ours.t.max_error[1], 100 * ours.t.share_correctly_rounded(),
                        static_cast<unsigned long long>(ours.wrong_flags), sys.t.max_error[0], sys.t.max_error[1],
                        100 * sys.t.share_correctly_rounded());
            failures += (ours.t.count - ours.t.correctly_rounded) + ours.wrong_flags;
        }
        std::printf("\nworst inputs of the system csqrtf (x y, as csqrt --float takes them):\n");
        for (std::size_t c = 0; c < n; ++c) {
            const accuracy::tally& t = at(merged, m, 1, c).t;
            std::printf("  %-26s %-16s %-16s (%.4f ulp)\n", cls[c].name,
                        accuracy_float::hex(static_cast<float>(t.worst_input.real())).c_str(),
                        accuracy_float::hex(static_cast<float>(t.worst_input.imag())).c_str(), t.worst_error);
        }
    }
    if (svg.is_open()) {
        std::uint64_t not_cr = 0;
        for (std::size_t c = 0; c < n_random; ++c) {
            const accuracy::tally& t = at(merged, 0, 0, c).t;
            not_cr += t.count - t.correctly_rounded;
        }
        svg << accuracy::heatmap_svg(
            "Round to nearest, errors in binary32 ulps, " + with_separators(opt.samples * n_random) + " inputs",
            {{"csqrtf_scalar: share of calls that leave the fast path", &merged_heat[0],
              accuracy::heat_shows::share_marked, "left the fast path",
              std::to_string(not_cr) + " not correctly rounded"},
             {"system csqrtf: largest error", &merged_heat[1], accuracy::heat_shows::max_error,
              "not correctly rounded", ""}});
        svg.close();
        if (!svg) {
            std::fprintf(stderr, "csqrt-accuracy: cannot write %s: %s\n", csqrt_cli::shown(opt.svg).c_str(),
                         std::strerror(errno));
            return WRITE_FAILED;
        }
        std::printf("\nheat map written to %s\n", csqrt_cli::shown(opt.svg).c_str());
    }
    if (failures != 0) {
        std::printf("\ncsqrtf_scalar: %llu results not correctly rounded or with wrong flags\n",
                    static_cast<unsigned long long>(failures));
        return flushed(1);
    }
    std::printf("\ncsqrtf_scalar: every result correctly rounded, every flag right\n");
    return flushed(0);
}

}  // namespace

int main(int argc, char** argv) {
    const options opt = parse(argc, argv);
    if (!opt.inputs.empty()) {
        return measure_inputs(opt.inputs);
    }
    if (opt.binary32) {
        return run_float(opt);
    }
    // Opened before the run, so that a bad path fails at once.
    std::ofstream svg;
    if (!opt.svg.empty()) {
        svg.open(opt.svg);
        if (!svg) {
            std::fprintf(stderr, "csqrt-accuracy: cannot write %s: %s\n", csqrt_cli::shown(opt.svg).c_str(),
                         std::strerror(errno));
            return WRITE_FAILED;
        }
    }
    const auto& cls = accuracy::classes();
    const std::size_t n_classes = cls.size();
    const std::uint64_t total = opt.samples * n_classes;

    results merged(n_classes);
    std::mutex merge_lock;
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> done{0};
    constexpr std::uint64_t BLOCK = 256;

    const auto worker = [&] {
        accuracy::oracle o;
        results local(n_classes);
        for (;;) {
            const std::uint64_t first = next.fetch_add(BLOCK);
            if (first >= total) {
                break;
            }
            const std::uint64_t last = std::min(first + BLOCK, total);
            for (std::uint64_t k = first; k < last; ++k) {
                const std::size_t c = k / opt.samples;
                accuracy::generator g = accuracy::generator_for(opt.seed, static_cast<int>(c), k % opt.samples);
                measure(cls[c].draw(g), k, o, local, c, n_classes);
            }
            done.fetch_add(last - first);
        }
        const std::lock_guard<std::mutex> hold(merge_lock);
        for (std::size_t i = 0; i < local.t.size(); ++i) {
            merged.t[i].merge(local.t[i]);
        }
        for (int r = 0; r < N_ROUTINES; ++r) {
            merged.heat[r].merge(local.heat[r]);
        }
    };

    std::vector<std::thread> pool;
    for (unsigned i = 0; i < opt.threads; ++i) {
        pool.emplace_back(worker);
    }
    // A progress bar, only for a person watching.
    accuracy::show_progress(done, total);
    for (auto& t : pool) {
        t.join();
    }

    std::printf("csqrt_scalar and the C library's csqrt against GNU MPC (256 bits), seed %llu\n",
                static_cast<unsigned long long>(opt.seed));
    std::printf("classes:\n");
    for (const auto& c : cls) {
        std::printf("  %-20s %s\n", c.name, c.description);
    }
    print_tables(merged, cls, opt.samples);

    if (svg.is_open()) {
        char bound[96];
        std::snprintf(bound, sizeof bound, "proven bound %.4f ulp (root part), %.4f ulp (quotient part)",
                      accuracy::error_bound(FE_TONEAREST, accuracy::ROOT_PART),
                      accuracy::error_bound(FE_TONEAREST, accuracy::QUOTIENT_PART));
        svg << accuracy::heatmap_svg(
            "Round to nearest, errors in ulps, " + inputs(total),
            {{"csqrt_scalar: share not correctly rounded", &merged.heat[0], accuracy::heat_shows::share_marked,
              "not correctly rounded", bound},
             {"system csqrt: largest error", &merged.heat[1], accuracy::heat_shows::max_error,
              "not correctly rounded", ""}});
        svg.close();
        if (!svg) {
            std::fprintf(stderr, "csqrt-accuracy: cannot write %s: %s\n", csqrt_cli::shown(opt.svg).c_str(),
                         std::strerror(errno));
            return WRITE_FAILED;
        }
        std::printf("\nheat map written to %s\n", csqrt_cli::shown(opt.svg).c_str());
    }

    // The bounds, for csqrt_scalar: the error on every class, the share of
    // correctly rounded results on all of them together.
    std::vector<std::string> broken;
    for (int m = 0; m < N_MODES; ++m) {
        tally all;
        for (std::size_t c = 0; c < n_classes; ++c) {
            const tally& t = merged.at(m, 0, c, n_classes);
            all.merge(t);
            if (const std::string b = accuracy::broken_error_bound(t, MODES[m].fe); !b.empty()) {
                broken.push_back(std::string(MODES[m].name) + ", " + cls[c].name + ": " + b);
            }
        }
        if (const std::string b = accuracy::broken_share_bound(all, MODES[m].fe); !b.empty()) {
            broken.push_back(std::string(MODES[m].name) + ", all classes: " + b);
        }
    }
    if (!broken.empty()) {
        std::printf("\ncsqrt_scalar breaks its bounds:\n");
        for (const auto& b : broken) {
            std::printf("  %s\n", b.c_str());
        }
        return flushed(1);
    }
    std::printf("\ncsqrt_scalar holds its bounds: in every mode each part within its proven bound (root / "
                "quotient:");
    for (const auto& b : accuracy::ERROR_BOUNDS) {
        std::printf(" %s %.7f / %.7f", b.name, b.root, b.quotient);
    }
    std::printf(" ulp), and at least %.1f %% correctly rounded in round to nearest\n",
                100 * accuracy::NEAREST_MIN_CORRECTLY_ROUNDED);
    return flushed(0);
}
