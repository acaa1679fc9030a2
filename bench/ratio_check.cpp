// SPDX-License-Identifier: MIT
// csqrt_ratio_check: the C library's time over ours for csqrt_cr_scalar and csqrtf_scalar, per
// class of input, timed with the time-stamp counter pass by pass, the two alternating.
#include <sched.h>
#include <x86intrin.h>

#include <algorithm>
#include <cfenv>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "accuracy.h"
#include "accuracy_float.h"
#include "rounding.h"
#include "tool.h"

namespace {

const char USAGE[] =
    "usage: csqrt_ratio_check [--rounds N] [--class NAME[,NAME...]]...\n"
    "\n"
    "Times csqrt_cr_scalar against the C library's csqrt and csqrtf_scalar against its\n"
    "csqrtf on 16,384 inputs per class, for throughput (independent calls) and latency\n"
    "(each call's input tied to the previous result), in round to nearest, upward and\n"
    "downward, and prints per class the median and the range over the rounds of\n"
    "system time / our time (above 1: ours is faster).\n"
    "\n"
    "  --rounds N    rounds (default 15, 1 to 10000)\n"
    "  --class NAME  only these classes (repeatable, or a comma-separated list); the\n"
    "                classes: general_one_quadrant, general_random_quadrants,\n"
    "                small_integers, imaginary_axis, real_axis, exact_squares,\n"
    "                subnormal_parts, infinities_nans, f_general_one_quadrant,\n"
    "                f_general_random_quadrants, f_axes\n"
    "  --version     the version; -h, --help this text\n"
    "\n"
    "Pin it to one core (taskset -c K): the time-stamp counter of one core is read.\n"
    "Exit status 2 for a bad option, 3 when the report cannot be written.\n";

const measure::tool TOOL{"csqrt_ratio_check", USAGE};

using cplx = std::complex<double>;

constexpr std::size_t INPUTS = 16384;
// Timed passes of each routine per class, measure and mode in one round; the
// round's ratio is of the least of each routine's times, which are the ones
// least disturbed by the rest of a shared machine.
constexpr int PASSES = 4;

// The four routines by their symbols, each pair declared alike so that the
// loops around ours and around the system's compile to the same code, and
// no part goes through memory between calls. A complex double is passed in
// xmm0 and xmm1 as two doubles are, and returned in them as a pair of
// doubles is; a complex float is passed and returned in the low 8 bytes of
// xmm0 as a double is, so its two parts go through the call as one 64-bit
// value.
struct parts {
    double re;
    double im;
};
extern "C" parts csqrt_cr_scalar_parts(double re, double im) noexcept __asm__("csqrt_cr_scalar");
extern "C" parts system_csqrt_parts(double re, double im) noexcept __asm__("csqrt");
extern "C" double csqrtf_scalar_as_double(double z) noexcept __asm__("csqrtf_scalar");
extern "C" double system_csqrtf_as_double(double z) noexcept __asm__("csqrtf");

// ---- the classes ----------------------------------------------------------

using accuracy::generator;

double random_sign(generator& g, double v) { return g.coin() ? -v : v; }
float random_sign(generator& g, float v) { return g.coin() ? -v : v; }

// m * 2^e with m in [1, 2), e in [lo, hi].
double magnitude(generator& g, int lo, int hi) { return accuracy::with_exponent(g, g.uniform(lo, hi)); }
float magnitude_f(generator& g, int lo, int hi) { return accuracy_float::float_with_exponent(g, g.uniform(lo, hi)); }

cplx one_quadrant(generator& g) { return {magnitude(g, -100, 100), magnitude(g, -100, 100)}; }
cplx random_quadrants(generator& g) {
    return {random_sign(g, magnitude(g, -100, 100)), random_sign(g, magnitude(g, -100, 100))};
}
cplx small_integers(generator& g) {
    return {random_sign(g, static_cast<double>(g.uniform(1, 999))),
            random_sign(g, static_cast<double>(g.uniform(1, 999)))};
}
cplx imaginary_axis(generator& g) { return {random_sign(g, 0.0), random_sign(g, magnitude(g, -100, 100))}; }
cplx real_axis(generator& g) { return {random_sign(g, magnitude(g, -100, 100)), random_sign(g, 0.0)}; }
// (S + iQ)^2 with S, Q from 1 to 2^26 - 1: S^2 - Q^2 and 2SQ are integers
// below 2^53, so binary64 numbers, and the root is S + iQ exactly.
cplx exact_squares(generator& g) {
    const auto s = static_cast<std::int64_t>(g.next() % ((std::uint64_t{1} << 26) - 1) + 1);
    const auto q = static_cast<std::int64_t>(g.next() % ((std::uint64_t{1} << 26) - 1) + 1);
    return {static_cast<double>(s * s - q * q), static_cast<double>(2 * s * q)};
}
// A random nonzero fraction under a zero exponent field.
double subnormal(generator& g) {
    constexpr std::uint64_t FRACTION = (std::uint64_t{1} << 52) - 1;
    return __builtin_bit_cast(double, g.next() % FRACTION + 1);
}

// Half with both parts subnormal, half with |x| in [1, 256) and a subnormal
// |y| near 2^-1040 (a subnormal quotient part).
cplx subnormal_parts(generator& g) {
    if (g.coin()) {
        return {random_sign(g, subnormal(g)), random_sign(g, subnormal(g))};
    }
    return {random_sign(g, magnitude(g, 0, 7)), random_sign(g, magnitude(g, -1045, -1035))};
}
cplx infinities_nans(generator& g) {
    constexpr double inf = __builtin_inf();
    const double nan = __builtin_nan("");
    const double f = random_sign(g, magnitude(g, -100, 100));
    const cplx cases[] = {{nan, inf}, {nan, -inf}, {-inf, nan}, {inf, nan}, {nan, f},  {f, nan},
                          {nan, nan}, {-inf, f},   {inf, f},    {f, inf},   {f, -inf}, {-inf, -inf}};
    return cases[g.next() % std::size(cases)];
}

std::complex<float> f_one_quadrant(generator& g) { return {magnitude_f(g, -40, 40), magnitude_f(g, -40, 40)}; }
std::complex<float> f_random_quadrants(generator& g) {
    return {random_sign(g, magnitude_f(g, -40, 40)), random_sign(g, magnitude_f(g, -40, 40))};
}
// Half on the real axis, half on the imaginary axis, all signs.
std::complex<float> f_axes(generator& g) {
    const float f = random_sign(g, magnitude_f(g, -40, 40));
    const float zero = random_sign(g, 0.0f);
    return g.coin() ? std::complex<float>(f, zero) : std::complex<float>(zero, f);
}

struct input_class {
    const char* name;
    cplx (*draw)(generator&);                  // a binary64 class, or
    std::complex<float> (*draw_f)(generator&);  // a binary32 one
    std::vector<cplx> inputs;
    std::vector<double> inputs_f;  // each the 8 bytes of a complex float
};

std::vector<input_class> all_classes() {
    std::vector<input_class> c = {
        {"general_one_quadrant", one_quadrant, nullptr, {}, {}},
        {"general_random_quadrants", random_quadrants, nullptr, {}, {}},
        {"small_integers", small_integers, nullptr, {}, {}},
        {"imaginary_axis", imaginary_axis, nullptr, {}, {}},
        {"real_axis", real_axis, nullptr, {}, {}},
        {"exact_squares", exact_squares, nullptr, {}, {}},
        {"subnormal_parts", subnormal_parts, nullptr, {}, {}},
        {"infinities_nans", infinities_nans, nullptr, {}, {}},
        {"f_general_one_quadrant", nullptr, f_one_quadrant, {}, {}},
        {"f_general_random_quadrants", nullptr, f_random_quadrants, {}, {}},
        {"f_axes", nullptr, f_axes, {}, {}},
    };
    constexpr std::uint64_t SEED = 0x5241'5449'4F00'0000u;
    for (std::size_t k = 0; k < c.size(); ++k) {
        generator g = accuracy::generator_for(SEED, static_cast<int>(k), 0);
        for (std::size_t i = 0; i < INPUTS; ++i) {
            if (c[k].draw) {
                c[k].inputs.push_back(c[k].draw(g));
            } else {
                const std::complex<float> z = c[k].draw_f(g);
                double packed;
                std::memcpy(&packed, &z, sizeof packed);
                c[k].inputs_f.push_back(packed);
            }
        }
    }
    return c;
}

// ---- the passes -----------------------------------------------------------
// One pass is the class's 16,384 calls between two reads of the time-stamp
// counter. lfence keeps the first read from being taken after the loop has
// begun; rdtscp waits for every earlier instruction, and the lfence after
// it keeps later ones from starting before the read.

inline std::uint64_t stamp_before() {
    _mm_lfence();
    const std::uint64_t t = __rdtsc();
    _mm_lfence();
    return t;
}

inline std::uint64_t stamp_after() {
    unsigned core;
    const std::uint64_t t = __rdtscp(&core);
    _mm_lfence();
    return t;
}

inline parts ours(double re, double im) { return csqrt_cr_scalar_parts(re, im); }
inline parts libc(double re, double im) { return system_csqrt_parts(re, im); }
inline double ours_f(double z) { return csqrtf_scalar_as_double(z); }
inline double libc_f(double z) { return system_csqrtf_as_double(z); }

// Independent calls: each result is only held in its registers (the empty
// asm takes it as an operand, so the call is not removed) and nothing waits
// for it.
template <parts (*F)(double, double)>
[[gnu::noinline]] std::uint64_t throughput(const input_class& c) {
    const double* in = reinterpret_cast<const double*>(c.inputs.data());  // re, im, re, im, ...
    const std::uint64_t t0 = stamp_before();
    for (std::size_t i = 0; i < INPUTS; ++i) {
        const parts w = F(in[2 * i], in[2 * i + 1]);
        __asm__ volatile("" : : "x"(w.re), "x"(w.im));
    }
    return stamp_after() - t0;
}

// A chain of calls: each input is xor-ed with the previous result's parts
// under a mask that is zero at run time but opaque to the compiler (it
// comes out of an asm), so the input is the class's own and yet the call
// cannot start before the previous one has returned. The tie is made in the
// SSE registers the parts come back in.
template <parts (*F)(double, double)>
[[gnu::noinline]] std::uint64_t latency(const input_class& c) {
    const double* in = reinterpret_cast<const double*>(c.inputs.data());  // re, im, re, im, ...
    __m128d mask = _mm_setzero_pd();
    __asm__("" : "+x"(mask));
    __m128d re = _mm_setzero_pd();
    __m128d im = _mm_setzero_pd();
    const std::uint64_t t0 = stamp_before();
    for (std::size_t i = 0; i < INPUTS; ++i) {
        const __m128d x = _mm_xor_pd(_mm_load_sd(in + 2 * i), _mm_and_pd(re, mask));
        const __m128d y = _mm_xor_pd(_mm_load_sd(in + 2 * i + 1), _mm_and_pd(im, mask));
        const parts w = F(_mm_cvtsd_f64(x), _mm_cvtsd_f64(y));
        re = _mm_set_sd(w.re);
        im = _mm_set_sd(w.im);
    }
    const std::uint64_t t = stamp_after() - t0;
    __asm__ volatile("" : : "x"(re), "x"(im));
    return t;
}

template <double (*F)(double)>
[[gnu::noinline]] std::uint64_t throughput_f(const input_class& c) {
    const double* in = c.inputs_f.data();
    const std::uint64_t t0 = stamp_before();
    for (std::size_t i = 0; i < INPUTS; ++i) {
        const double w = F(in[i]);
        __asm__ volatile("" : : "x"(w));
    }
    return stamp_after() - t0;
}

template <double (*F)(double)>
[[gnu::noinline]] std::uint64_t latency_f(const input_class& c) {
    const double* in = c.inputs_f.data();
    __m128d mask = _mm_setzero_pd();
    __asm__("" : "+x"(mask));
    __m128d previous = _mm_setzero_pd();
    const std::uint64_t t0 = stamp_before();
    for (std::size_t i = 0; i < INPUTS; ++i) {
        const __m128d z = _mm_xor_pd(_mm_load_sd(in + i), _mm_and_pd(previous, mask));
        previous = _mm_set_sd(F(_mm_cvtsd_f64(z)));
    }
    const std::uint64_t t = stamp_after() - t0;
    __asm__ volatile("" : : "x"(previous));
    return t;
}

using pass = std::uint64_t (*)(const input_class&);

// [latency][ours]
constexpr pass PASSES_D[2][2] = {{throughput<libc>, throughput<ours>}, {latency<libc>, latency<ours>}};
constexpr pass PASSES_F[2][2] = {{throughput_f<libc_f>, throughput_f<ours_f>}, {latency_f<libc_f>, latency_f<ours_f>}};

constexpr const char* MEASURES[2] = {"throughput", "latency"};
constexpr int MODES[3] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD};

// Every pass starts from clear flags, for ours and the system alike: each
// routine then runs on the flags its own calls leave, never on those of the
// other's pass (exact squares raise nothing in csqrt_cr_scalar, so its flags
// stay clear for the whole pass).
std::uint64_t timed(pass p, const input_class& c) {
    std::feclearexcept(FE_ALL_EXCEPT);
    return p(c);
}

struct round_result {
    double ratio;         // least system time / least time of ours
    double ticks_ours;    // per call, least of the round
    double ticks_system;  // the same
};

// One class, measure and mode in one round: a warm-up pass of each, then
// PASSES of each in alternation, the order of each pair reversed from one
// pair to the next (and from one round to the next) so that a drift of the
// machine's speed falls on both alike.
round_result measure_cell(const input_class& c, int chained, int mode, int round) {
    const pass* p = c.draw ? PASSES_D[chained] : PASSES_F[chained];
    std::fesetround(mode);
    timed(p[0], c);
    timed(p[1], c);
    std::uint64_t best[2] = {UINT64_MAX, UINT64_MAX};
    for (int k = 0; k < PASSES; ++k) {
        const int first = (k + round) & 1;
        best[first] = std::min(best[first], timed(p[first], c));
        best[!first] = std::min(best[!first], timed(p[!first], c));
    }
    std::fesetround(FE_TONEAREST);
    std::feclearexcept(FE_ALL_EXCEPT);
    return {static_cast<double>(best[0]) / static_cast<double>(best[1]),
            static_cast<double>(best[1]) / INPUTS, static_cast<double>(best[0]) / INPUTS};
}

// ---- the report -----------------------------------------------------------

struct options {
    std::uint64_t rounds = 15;
    std::vector<std::string> classes;  // empty: all
};

options parse(int argc, char** argv, const std::vector<input_class>& known) {
    options o;
    for (int i = 1; i < argc; ++i) {
        if (TOOL.answers_help_or_version(argv[i])) {
            continue;
        }
        const measure::option_value arg = measure::take_option(argc, argv, i, {"--rounds", "--class"});
        if (!arg.problem.empty()) {
            TOOL.bad_usage(arg.problem);
        }
        if (arg.name == "--rounds") {
            o.rounds = TOOL.count(arg, 1, 10000);
            continue;
        }
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = arg.value.find(',', start);
            const std::string name = arg.value.substr(start, comma == std::string::npos ? comma : comma - start);
            const bool exists =
                std::any_of(known.begin(), known.end(), [&](const input_class& c) { return name == c.name; });
            if (!exists) {
                TOOL.bad_usage("--class: no class '" + measure::shown(name) + "' (--help lists them)");
            }
            if (std::find(o.classes.begin(), o.classes.end(), name) == o.classes.end()) {
                o.classes.push_back(name);
            }
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    return o;
}

// "model name", "cpu family" and "model" of the first processor in
// /proc/cpuinfo.
std::string processor() {
    std::ifstream f("/proc/cpuinfo");
    std::string line, name = "?", family = "?", model = "?";
    while (std::getline(f, line) && !line.empty()) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        key.erase(key.find_last_not_of(" \t") + 1);
        const std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
        if (key == "model name") name = value;
        if (key == "cpu family") family = value;
        if (key == "model") model = value;
    }
    return name + ", family " + family + " model " + model;
}

std::string affinity() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return "affinity unknown";
    }
    const int n = CPU_COUNT(&set);
    if (n != 1) {
        return "not pinned: " + std::to_string(n) + " CPUs allowed (pin it with taskset -c K)";
    }
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) return "pinned to CPU " + std::to_string(cpu);
    }
    return "";
}

// A line of the report in columns: the first 28 wide, each further one
// after a blank; the padding of the last column is dropped.
struct row {
    std::string text;
    explicit row(const char* first) : text(first) { text.resize(std::max<std::size_t>(text.size(), 28), ' '); }
    row& add(const char* column, std::size_t width) {
        text.push_back(' ');
        text.append(column);
        text.resize(std::max(text.size(), text.size() + width - std::min(width, std::strlen(column))), ' ');
        return *this;
    }
    row& add(double ticks, std::size_t width) {
        char column[32];
        std::snprintf(column, sizeof column, "%.1f", ticks);
        return add(column, width);
    }
    void print() {
        text.erase(text.find_last_not_of(' ') + 1);
        std::printf("%s\n", text.c_str());
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<input_class> classes = all_classes();
    const options opt = parse(argc, argv, classes);
    if (!opt.classes.empty()) {
        std::vector<input_class> chosen;
        for (const std::string& name : opt.classes) {
            for (input_class& c : classes) {
                if (name == c.name) chosen.push_back(std::move(c));
            }
        }
        classes = std::move(chosen);
    }

    // The rounds' results of each class, measure and mode.
    const std::size_t n_modes = std::size(MODES);
    std::vector<std::vector<round_result>> results(classes.size() * 2 * n_modes);
    const auto cell = [&](std::size_t c, int m, std::size_t r) -> std::vector<round_result>& {
        return results[(c * 2 + static_cast<std::size_t>(m)) * n_modes + r];
    };
    struct cell_index {
        std::size_t c;
        int m;
        std::size_t r;
    };
    std::vector<cell_index> order;
    for (std::size_t c = 0; c < classes.size(); ++c) {
        for (int m = 0; m < 2; ++m) {
            for (std::size_t r = 0; r < n_modes; ++r) order.push_back({c, m, r});
        }
    }
    // The cells in a new order each round, so that no class always follows
    // the same other one.
    generator shuffle = accuracy::generator_for(1, 0, 0);
    for (std::uint64_t round = 0; round < opt.rounds; ++round) {
        std::fprintf(stderr, "\rcsqrt_ratio_check: round %llu of %llu", static_cast<unsigned long long>(round + 1),
                     static_cast<unsigned long long>(opt.rounds));
        for (std::size_t i = order.size(); i > 1; --i) {
            std::swap(order[i - 1], order[shuffle.next() % i]);
        }
        for (const cell_index& k : order) {
            cell(k.c, k.m, k.r).push_back(measure_cell(classes[k.c], k.m, MODES[k.r], static_cast<int>(round)));
        }
    }
    std::fputs("\n", stderr);

    std::printf("csqrt_ratio_check: system time / our time (above 1: ours is faster), median and range\n"
                "over %llu rounds; csqrt_cr_scalar against csqrt, csqrtf_scalar (f_) against csqrtf.\n",
                static_cast<unsigned long long>(opt.rounds));
    std::printf("processor: %s; %s\n", processor().c_str(), affinity().c_str());
    std::printf("each round: per class, measure and mode, a warm-up pass and %d timed passes of %zu calls\n"
                "for each routine in alternation, every pass from clear flags; the round's ratio is of\n"
                "the least times.\n",
                PASSES, INPUTS);
    for (int m = 0; m < 2; ++m) {
        std::printf("\n");
        row head(MEASURES[m]);
        for (int mode : MODES) head.add(measure::mode_name(mode), 18);
        head.print();
        for (std::size_t c = 0; c < classes.size(); ++c) {
            row line(classes[c].name);
            for (std::size_t r = 0; r < n_modes; ++r) {
                std::vector<double> ratios;
                for (const round_result& x : cell(c, m, r)) ratios.push_back(x.ratio);
                const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
                char text[64];
                std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", median(ratios), *lo, *hi);
                line.add(text, 18);
            }
            line.print();
        }
    }
    std::printf("\ntime-stamp counter ticks per call (not core cycles), medians over the rounds:\n");
    for (int m = 0; m < 2; ++m) {
        std::printf("\n");
        row head(MEASURES[m]);
        for (int mode : MODES) head.add(measure::mode_name(mode), 17);
        head.print();
        row names("");
        for (std::size_t r = 0; r < n_modes; ++r) names.add("ours", 8).add("system", 8);
        names.print();
        for (std::size_t c = 0; c < classes.size(); ++c) {
            row line(classes[c].name);
            for (std::size_t r = 0; r < n_modes; ++r) {
                std::vector<double> o, s;
                for (const round_result& x : cell(c, m, r)) {
                    o.push_back(x.ticks_ours);
                    s.push_back(x.ticks_system);
                }
                line.add(median(o), 8).add(median(s), 8);
            }
            line.print();
        }
    }
    return TOOL.finish(stdout, "the report", 0);
}
