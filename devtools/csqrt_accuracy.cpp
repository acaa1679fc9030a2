// SPDX-License-Identifier: MIT
// csqrt-accuracy: the error of csqrt_scalar and of the C library's csqrt
// against GNU MPC, per class of input and rounding mode; with --float the
// same for csqrtf_scalar, checked bit for bit with its flags.
#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "accuracy.h"
#include "accuracy_float.h"
#include "check.h"
#include "csqrt_cli.h"
#include "csqrtf_counted.h"
#include "heatmap.h"
#include "oracle.h"
#include "parallel.h"
#include "qera_libmc.h"
#include "rounding.h"
#include "routine_limits.h"
#include "system_csqrt.h"
#include "tool.h"

namespace {

using accuracy::tally;
using measure::MODE_COUNT;
using measure::ROUNDING_MODES;

const char USAGE[] =
    "usage: csqrt-accuracy [--float] [--samples N] [--seed S] [--threads T] [--svg FILE]\n"
    "       csqrt-accuracy [--float] --inputs FILE\n"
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
    "  --inputs FILE measure only the inputs in FILE, in all four modes, and print\n"
    "                the error of each part. A line is an 'x y' pair in any form\n"
    "                that csqrt takes, or a line of tests/data/csqrt_worst.txt\n"
    "                ('MODE XBITS YBITS PART ULPS', whose pair is raw:XBITS\n"
    "                raw:YBITS); '#' starts a comment\n"
    "  --float       csqrtf_scalar and the C library's csqrtf instead, on the\n"
    "                binary32 classes and the constructed hard cases (or on the\n"
    "                pairs of --inputs, read as csqrt --float reads them): every\n"
    "                result of csqrtf_scalar must be correctly rounded, with the\n"
    "                flags of one correctly rounded operation per part; the report\n"
    "                also counts per class the calls that left the fast path and\n"
    "                those decided by the exact comparison; the heat map covers\n"
    "                the six random classes and shows for csqrtf_scalar the share\n"
    "                of calls that leave its fast path\n"
    "  --version     the version; -h, --help this text\n"
    "\n"
    "Numbers are whole and in base 10 (010 is ten).\n"
    "\n"
    "Exit status 1 when the routine breaks its limits: for csqrt_scalar the\n"
    "proven error bound of each part in each mode (doc/csqrt-error-analysis.md),\n"
    "and at least 99.9 % correctly rounded in round to nearest, a share that\n"
    "fails only when the sample shows it at 99 % confidence (the one-sided\n"
    "Clopper-Pearson bound), so a small sample with a few results off by a\n"
    "hair passes; for csqrtf_scalar any result or flag not correctly rounded.\n"
    "2 for a bad option or input, 3 when the report or the heat map cannot be\n"
    "written.\n";

const measure::tool TOOL{"csqrt-accuracy", USAGE};

struct options {
    std::uint64_t samples = 170'000;
    std::uint64_t seed = 1;
    unsigned threads = 0;
    std::string svg;
    std::string inputs;
    bool binary32 = false;
};

// The two routines measured in each format: ours, then the C library's.
constexpr int N_ROUTINES = 2;
template <class T>
struct routines;
template <>
struct routines<double> {
    static constexpr const char* NAMES[N_ROUTINES] = {"csqrt_scalar", "system csqrt"};
    static constexpr const char* LIBC_NAME = "csqrt";
    static constexpr const measure::routine_limits& LIMITS = measure::CSQRT_LIMITS;
    static std::complex<double> ours(std::complex<double> z) { return csqrt_scalar(z); }
    static std::complex<double> system(std::complex<double> z) { return system_csqrt(z); }
};
template <>
struct routines<float> {
    static constexpr const char* NAMES[N_ROUTINES] = {"csqrtf_scalar", "system csqrtf"};
    static constexpr const char* LIBC_NAME = "csqrtf";
    static constexpr const measure::routine_limits& LIMITS = measure::CSQRTF_LIMITS;
    static std::complex<float> ours(std::complex<float> z) { return csqrtf_scalar(z); }
    static std::complex<float> system(std::complex<float> z) { return system_csqrtf(z); }
};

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

options parse(int argc, char** argv) {
    options o;
    std::string sampling;  // the last option that only the sampled report uses
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (TOOL.answers_help_or_version(a)) {
            continue;
        }
        if (a == "--float") {
            o.binary32 = true;
            continue;
        }
        const measure::option_value arg =
            measure::take_option(argc, argv, i, {"--samples", "--seed", "--threads", "--svg", "--inputs"});
        if (!arg.problem.empty()) {
            TOOL.bad_usage(arg.problem);
        }
        if (arg.name == "--samples" || arg.name == "--seed" || arg.name == "--svg") {
            sampling = arg.name;
        }
        if (arg.name == "--samples") {
            o.samples = TOOL.count(arg, 1, 1'000'000'000);
        } else if (arg.name == "--seed") {
            o.seed = TOOL.count(arg, 0, UINT64_MAX);
        } else if (arg.name == "--threads") {
            o.threads = static_cast<unsigned>(TOOL.count(arg, 1, 1024));
        } else if (arg.name == "--inputs") {
            o.inputs = TOOL.file(arg);
        } else {
            o.svg = TOOL.file(arg);
        }
    }
    if (!o.inputs.empty() && !sampling.empty()) {
        TOOL.bad_usage(sampling + " has no meaning with --inputs, which measures the listed inputs only");
    }
    if (o.threads == 0) {
        o.threads = measure::default_threads();
    }
    return o;
}

// The heat map, written or WRITE_FAILED with a message.
int write_svg(std::FILE* f, const std::string& path, const std::string& svg) {
    std::fputs(svg.c_str(), f);
    if (TOOL.finish(f, path, 0) != 0) {
        return measure::WRITE_FAILED;
    }
    std::printf("\nheat map written to %s\n", measure::shown(path).c_str());
    return 0;
}

// ---- --inputs -----------------------------------------------------------------

// One part as the csqrt tool reads it, in T.
template <class T>
csqrt_cli::part::status read_part(const std::string& text, T& value) {
    if constexpr (sizeof(T) == sizeof(float)) {
        return csqrt_cli::parse_part(text, value).how;
    } else {
        const csqrt_cli::part p = csqrt_cli::parse_part(text);
        value = p.value;
        return p.how;
    }
}

// The pairs of the file, or an exit status after a message.
template <class T>
std::optional<std::vector<std::complex<T>>> read_pairs(const std::string& path, int& status) {
    status = measure::BAD_USAGE;
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "csqrt-accuracy: cannot read %s: %s\n", measure::shown(path).c_str(),
                     std::strerror(errno));
        return std::nullopt;
    }
    std::vector<std::complex<T>> pairs;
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
        // A line of the worst-case file: MODE XBITS YBITS PART ULPS.
        if (parts.size() == 5 && measure::mode_named(parts[0]) && (parts[3] == "root" || parts[3] == "quotient")) {
            parts = {"raw:" + parts[1], "raw:" + parts[2]};
        }
        const auto bad = [&](const char* what) {
            std::fprintf(stderr, "csqrt-accuracy: %s:%ld: %s, not '%s'\n", measure::shown(path).c_str(), number,
                         what, measure::shown(line).c_str());
            return std::nullopt;
        };
        if (parts.size() != 2) {
            return bad("expected 'x y' in a form that csqrt takes");
        }
        T x;
        T y;
        const auto hx = read_part(parts[0], x);
        const auto hy = read_part(parts[1], y);
        if (hx == csqrt_cli::part::out_of_range || hy == csqrt_cli::part::out_of_range) {
            return bad(sizeof(T) == sizeof(float) ? "a part out of the binary32 range" : "a part out of the binary64 range");
        }
        if (hx != csqrt_cli::part::ok || hy != csqrt_cli::part::ok) {
            return bad("expected 'x y' in a form that csqrt takes");
        }
        pairs.emplace_back(x, y);
    }
    if (pairs.empty()) {
        std::fprintf(stderr, "csqrt-accuracy: %s holds no 'x y' pair to measure\n", measure::shown(path).c_str());
        return std::nullopt;
    }
    return pairs;
}

// The routines on the pairs of a file, in every mode, each part's error
// against MPC and the limits. Non-finite pairs are special values, exact by
// rule, and are listed without a measure.
template <class T>
int measure_inputs(const std::string& path) {
    using R = routines<T>;
    int status = 0;
    const auto pairs = read_pairs<T>(path, status);
    if (!pairs) {
        return status;
    }
    std::printf("%s and the C library's %s against GNU MPC on %zu inputs from %s\n", R::NAMES[0], R::LIBC_NAME,
                pairs->size(), measure::shown(path).c_str());
    std::printf("errors in ulps, root part / quotient part\n\n%-14s", "");
    for (const auto& m : ROUNDING_MODES) {
        std::printf("  %-21s", m.name);
    }
    std::printf("\n");
    measure::oracle<T> o;
    tally per_mode[N_ROUTINES][MODE_COUNT];
    std::vector<std::string> broken;
    const auto print_parts = [](double root, double quotient) { std::printf("  %9.7f / %9.7f", root, quotient); };
    for (const std::complex<T>& z : *pairs) {
        std::printf("%s %s\n", measure::hex_float(z.real()).c_str(), measure::hex_float(z.imag()).c_str());
        if (!std::isfinite(z.real()) || !std::isfinite(z.imag())) {
            std::printf("  special value, exact by rule: not measured\n");
            continue;
        }
        o.compute(z.real(), z.imag());
        for (int r = 0; r < N_ROUTINES; ++r) {
            std::printf("%-14s", R::NAMES[r]);
            for (int m = 0; m < MODE_COUNT; ++m) {
                const int fe = ROUNDING_MODES[m].mode;
                const measure::comparison<T> c = measure::compare(o, r == 0 ? R::ours : R::system, z, fe);
                const double e_re = o.ulp_error(0, measure::from_bits<T>(c.got.re));
                const double e_im = o.ulp_error(1, measure::from_bits<T>(c.got.im));
                tally one;
                one.add({z.real(), z.imag()}, e_re, e_im, c.got.re == c.want.re && c.got.im == c.want.im, 0);
                per_mode[r][m].merge(one);
                print_parts(one.max_part_error[measure::ROOT_PART], one.max_part_error[measure::QUOTIENT_PART]);
                if (r != 0) {
                    continue;
                }
                if (R::LIMITS.correctly_rounded && !c.matches()) {
                    broken.push_back(measure::describe_mismatch(z, fe, c));
                } else if (const std::string b = accuracy::broken_error_bound(one, fe, R::LIMITS); !b.empty()) {
                    broken.push_back(measure::hex_float(z.real()) + " " + measure::hex_float(z.imag()) + ", " +
                                     ROUNDING_MODES[m].name + ": " + b);
                }
            }
            std::printf("\n");
        }
    }
    for (int r = 0; r < N_ROUTINES; ++r) {
        std::printf("\nlargest, %s:\n%-14s", R::NAMES[r], "");
        for (const auto& t : per_mode[r]) {
            print_parts(t.max_part_error[measure::ROOT_PART], t.max_part_error[measure::QUOTIENT_PART]);
        }
        std::printf("\n");
    }
    std::printf("\nlimits of %s%s:\n%-14s", R::NAMES[0], R::LIMITS.correctly_rounded ? " (correctly rounded)" : "",
                "");
    for (const auto& b : R::LIMITS.modes) {
        print_parts(b.root, b.quotient);
    }
    std::printf("\n");
    if (!broken.empty()) {
        std::printf("\n%s breaks its limits:\n", R::NAMES[0]);
        for (const auto& b : broken) {
            std::printf("  %s\n", b.c_str());
        }
        return TOOL.finish(stdout, "the report", 1);
    }
    std::printf("\nevery input within the limits\n");
    return TOOL.finish(stdout, "the report", 0);
}

// ---- binary64 -----------------------------------------------------------------

// What the samples gave, per mode, routine and class; merged in shard order.
struct results {
    std::size_t n;  // classes
    std::vector<tally> t;
    accuracy::heat_grid heat[N_ROUTINES];
    explicit results(std::size_t n_classes) : n(n_classes), t(MODE_COUNT * N_ROUTINES * n_classes) {}
    tally& at(int m, int r, std::size_t c) { return t[(m * N_ROUTINES + r) * n + c]; }
    const tally& at(int m, int r, std::size_t c) const { return t[(m * N_ROUTINES + r) * n + c]; }
    void merge(const results& o) {
        for (std::size_t i = 0; i < t.size(); ++i) t[i].merge(o.t[i]);
        for (int r = 0; r < N_ROUTINES; ++r) heat[r].merge(o.heat[r]);
    }
};

void measure_one(measure::oracle<double>& o, results& res, std::complex<double> z, std::size_t c,
                 std::uint64_t index) {
    using R = routines<double>;
    o.compute(z.real(), z.imag());
    for (int m = 0; m < MODE_COUNT; ++m) {
        for (int r = 0; r < N_ROUTINES; ++r) {
            const measure::comparison<double> k = measure::compare(o, r == 0 ? R::ours : R::system, z,
                                                                   ROUNDING_MODES[m].mode);
            const double e_re = o.ulp_error(0, measure::from_bits<double>(k.got.re));
            const double e_im = o.ulp_error(1, measure::from_bits<double>(k.got.im));
            const bool cr = k.got.re == k.want.re && k.got.im == k.want.im;
            res.at(m, r, c).add(z, e_re, e_im, cr, index);
            if (ROUNDING_MODES[m].mode == FE_TONEAREST) {
                res.heat[r].add(z.real(), z.imag(), std::max(e_re, e_im), !cr);
            }
        }
    }
}

void print_tables(const results& res, const std::vector<accuracy::input_class>& cls, std::uint64_t samples) {
    using R = routines<double>;
    const std::size_t n = cls.size();
    for (int m = 0; m < MODE_COUNT; ++m) {
        std::printf("\n%s: %s per class, errors in ulps\n\n", ROUNDING_MODES[m].description, inputs(samples).c_str());
        std::printf("%-20s  %-34s  %-34s\n", "", R::NAMES[0], R::NAMES[1]);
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
            const tally t[N_ROUTINES] = {res.at(m, 0, c), res.at(m, 1, c)};
            row(cls[c].name, t);
            all[0].merge(t[0]);
            all[1].merge(t[1]);
        }
        row("all classes", all);
        std::printf("\nworst inputs (x y, as csqrt takes them):\n");
        for (std::size_t c = 0; c < n; ++c) {
            for (int r = 0; r < N_ROUTINES; ++r) {
                const tally& t = res.at(m, r, c);
                std::printf("  %-20s %-13s %-25s %-25s (%.4f ulp)\n", r == 0 ? cls[c].name : "", R::NAMES[r],
                            measure::hex_float(t.worst_input.real()).c_str(), measure::hex_float(t.worst_input.imag()).c_str(),
                            t.worst_error);
            }
        }
    }
}

int run_double(const options& opt) {
    // Opened before the run, so that a bad path fails at once.
    std::FILE* svg = opt.svg.empty() ? nullptr : TOOL.open_for_writing(opt.svg);
    const auto& cls = accuracy::classes();
    const std::size_t n = cls.size();
    const std::uint64_t total = opt.samples * n;
    const results merged = measure::parallel_reduce<measure::oracle<double>>(
        total, opt.threads, results(n),
        [&](measure::oracle<double>& o, results& res, std::uint64_t k) {
            const std::size_t c = k / opt.samples;
            accuracy::generator g = accuracy::generator_for(opt.seed, static_cast<int>(c), k % opt.samples);
            measure_one(o, res, cls[c].draw(g), c, k);
        },
        true);

    std::printf("csqrt_scalar and the C library's csqrt against GNU MPC, seed %llu\n",
                static_cast<unsigned long long>(opt.seed));
    std::printf("classes:\n");
    for (const auto& c : cls) {
        std::printf("  %-20s %s\n", c.name, c.description);
    }
    print_tables(merged, cls, opt.samples);
    if (svg) {
        char bound[96];
        std::snprintf(bound, sizeof bound, "proven bound %.4f ulp (root part), %.4f ulp (quotient part)",
                      measure::limit_of(measure::CSQRT_LIMITS, FE_TONEAREST, measure::ROOT_PART),
                      measure::limit_of(measure::CSQRT_LIMITS, FE_TONEAREST, measure::QUOTIENT_PART));
        const std::string doc = accuracy::heatmap_svg(
            "Round to nearest, errors in ulps, " + inputs(total),
            {{"csqrt_scalar: share not correctly rounded", &merged.heat[0], accuracy::heat_shows::share_marked,
              "not correctly rounded", bound},
             {"system csqrt: largest error", &merged.heat[1], accuracy::heat_shows::max_error,
              "not correctly rounded", ""}});
        if (write_svg(svg, opt.svg, doc) != 0) {
            return measure::WRITE_FAILED;
        }
    }

    // The limits, for csqrt_scalar: the error on every class, the share of
    // correctly rounded results on all of them together.
    std::vector<std::string> broken;
    for (int m = 0; m < MODE_COUNT; ++m) {
        tally all;
        for (std::size_t c = 0; c < n; ++c) {
            const tally& t = merged.at(m, 0, c);
            all.merge(t);
            if (const std::string b = accuracy::broken_error_bound(t, ROUNDING_MODES[m].mode); !b.empty()) {
                broken.push_back(std::string(ROUNDING_MODES[m].description) + ", " + cls[c].name + ": " + b);
            }
        }
        if (const std::string b = accuracy::broken_share_bound(all, ROUNDING_MODES[m].mode); !b.empty()) {
            broken.push_back(std::string(ROUNDING_MODES[m].description) + ", all classes: " + b);
        }
    }
    if (!broken.empty()) {
        std::printf("\ncsqrt_scalar breaks its bounds:\n");
        for (const auto& b : broken) {
            std::printf("  %s\n", b.c_str());
        }
        return TOOL.finish(stdout, "the report", 1);
    }
    std::printf("\ncsqrt_scalar holds its bounds: in every mode each part within its proven bound (root / "
                "quotient:");
    for (const auto& b : measure::CSQRT_LIMITS.modes) {
        std::printf(" %s %.7f / %.7f", measure::mode_name(b.fe_mode), b.root, b.quotient);
    }
    std::printf(" ulp), and in round to nearest no sign at %.0f %% confidence of fewer than %.1f %% correctly "
                "rounded\n",
                100 * accuracy::SHARE_CONFIDENCE, 100 * measure::CSQRT_LIMITS.nearest_share);
    return TOOL.finish(stdout, "the report", 0);
}

// ---- binary32 -----------------------------------------------------------------

// Per class: the tallies of both routines in each mode, csqrtf_scalar's
// calls with wrong flags, its slow-path calls and exact comparisons, and its
// first mismatch (by index, so the same on any number of threads).
struct float_results {
    std::size_t n;
    std::vector<tally> t;                 // [mode][routine][class]
    std::vector<std::uint64_t> bad_flags;  // [mode][class]
    std::vector<std::uint64_t> slow;       // [class]
    std::vector<std::uint64_t> exact;
    std::vector<std::uint64_t> first_bad;  // index of the first mismatch, or UINT64_MAX
    std::vector<std::string> first_bad_text;
    accuracy::heat_grid heat[N_ROUTINES] = {accuracy::heat_grid(accuracy::BINARY32_HEAT),
                                            accuracy::heat_grid(accuracy::BINARY32_HEAT)};
    explicit float_results(std::size_t classes)
        : n(classes),
          t(MODE_COUNT * N_ROUTINES * classes),
          bad_flags(MODE_COUNT * classes),
          slow(classes),
          exact(classes),
          first_bad(classes, UINT64_MAX),
          first_bad_text(classes) {}
    tally& at(int m, int r, std::size_t c) { return t[(m * N_ROUTINES + r) * n + c]; }
    const tally& at(int m, int r, std::size_t c) const { return t[(m * N_ROUTINES + r) * n + c]; }
    void merge(const float_results& o) {
        for (std::size_t i = 0; i < t.size(); ++i) t[i].merge(o.t[i]);
        for (std::size_t i = 0; i < bad_flags.size(); ++i) bad_flags[i] += o.bad_flags[i];
        for (std::size_t c = 0; c < n; ++c) {
            slow[c] += o.slow[c];
            exact[c] += o.exact[c];
            if (o.first_bad[c] < first_bad[c]) {
                first_bad[c] = o.first_bad[c];
                first_bad_text[c] = o.first_bad_text[c];
            }
        }
        for (int r = 0; r < N_ROUTINES; ++r) heat[r].merge(o.heat[r]);
    }
};

void measure_one_float(measure::oracle<float>& o, float_results& res, std::complex<float> z, std::size_t c,
                       bool on_heat_map, std::uint64_t index) {
    using R = routines<float>;
    o.compute(z.real(), z.imag());
    // The counted build tells whether the call leaves the fast path; the
    // heat map of csqrtf_scalar marks those calls.
    const unsigned long long slow0 = qera_libmc_csqrtf_slow_calls;
    const unsigned long long exact0 = qera_libmc_csqrtf_exact_decisions;
    volatile float vx = z.real();
    volatile float vy = z.imag();
    (void)csqrtf_scalar_counted(std::complex<float>(vx, vy));
    const bool slow = qera_libmc_csqrtf_slow_calls != slow0;
    res.slow[c] += qera_libmc_csqrtf_slow_calls - slow0;
    res.exact[c] += qera_libmc_csqrtf_exact_decisions != exact0;
    for (int m = 0; m < MODE_COUNT; ++m) {
        for (int r = 0; r < N_ROUTINES; ++r) {
            const int fe = ROUNDING_MODES[m].mode;
            const measure::comparison<float> k = measure::compare(o, r == 0 ? R::ours : R::system, z, fe);
            const double e_re = o.ulp_error(0, measure::from_bits<float>(k.got.re));
            const double e_im = o.ulp_error(1, measure::from_bits<float>(k.got.im));
            const bool cr = k.got.re == k.want.re && k.got.im == k.want.im;
            res.at(m, r, c).add({z.real(), z.imag()}, e_re, e_im, cr, index);
            if (fe == FE_TONEAREST && on_heat_map) {
                res.heat[r].add(z.real(), z.imag(), std::max(e_re, e_im), r == 0 ? slow : !cr);
            }
            if (r == 0) {
                res.bad_flags[m * res.n + c] += k.got.flags != k.want.flags;
                if (!k.matches() && index < res.first_bad[c]) {
                    res.first_bad[c] = index;
                    res.first_bad_text[c] = measure::describe_mismatch(z, fe, k);
                }
            }
        }
    }
}

// csqrtf_scalar and the C library's csqrtf on every class, in every mode:
// errors in binary32 ulps, the share correctly rounded, and for
// csqrtf_scalar the calls whose flags differ from those of one correctly
// rounded operation per part. Fails on any result of csqrtf_scalar not
// correctly rounded and on any wrong flag.
int run_float(const options& opt) {
    std::FILE* svg = opt.svg.empty() ? nullptr : TOOL.open_for_writing(opt.svg);
    std::vector<accuracy_float::input_class> cls = accuracy_float::classes();
    const std::size_t n_random = cls.size();
    const auto& hard = accuracy_float::hard_classes();
    cls.insert(cls.end(), hard.begin(), hard.end());
    const std::size_t n = cls.size();
    const std::uint64_t total = opt.samples * n;
    const float_results merged = measure::parallel_reduce<measure::oracle<float>>(
        total, opt.threads, float_results(n),
        [&](measure::oracle<float>& o, float_results& res, std::uint64_t k) {
            const std::size_t c = k / opt.samples;
            accuracy::generator g = accuracy::generator_for(opt.seed, 64 + static_cast<int>(c), k % opt.samples);
            measure_one_float(o, res, cls[c].draw(g), c, c < n_random, k);
        },
        true);

    std::printf("csqrtf_scalar and the C library's csqrtf against GNU MPC, seed %llu\n",
                static_cast<unsigned long long>(opt.seed));
    std::printf("classes:\n");
    for (const auto& c : cls) {
        std::printf("  %-26s %s\n", c.name, c.description);
    }
    std::uint64_t failures = 0;
    for (int m = 0; m < MODE_COUNT; ++m) {
        std::printf("\n%s: %s inputs per class, errors in binary32 ulps\n\n", ROUNDING_MODES[m].description,
                    with_separators(opt.samples).c_str());
        std::printf("%-26s  %-45s  %-34s\n", "", "csqrtf_scalar", "system csqrtf");
        std::printf("%-26s  %9s %9s %14s %10s  %9s %9s %14s\n", "class", "max re", "max im", "correctly rnd",
                    "bad flags", "max re", "max im", "correctly rnd");
        for (std::size_t c = 0; c < n; ++c) {
            const tally& ours = merged.at(m, 0, c);
            const tally& sys = merged.at(m, 1, c);
            const std::uint64_t bad_flags = merged.bad_flags[m * n + c];
            std::printf("%-26s  %9.4f %9.4f %12.3f %% %10llu  %9.4f %9.4f %12.3f %%\n", cls[c].name,
                        ours.max_error[0], ours.max_error[1], 100 * ours.share_correctly_rounded(),
                        static_cast<unsigned long long>(bad_flags), sys.max_error[0], sys.max_error[1],
                        100 * sys.share_correctly_rounded());
            failures += (ours.count - ours.correctly_rounded) + bad_flags;
        }
        std::printf("\nworst inputs of the system csqrtf (x y, as csqrt --float takes them):\n");
        for (std::size_t c = 0; c < n; ++c) {
            const tally& t = merged.at(m, 1, c);
            std::printf("  %-26s %-16s %-16s (%.4f ulp)\n", cls[c].name,
                        measure::hex_float(static_cast<float>(t.worst_input.real())).c_str(),
                        measure::hex_float(static_cast<float>(t.worst_input.imag())).c_str(), t.worst_error);
        }
    }
    std::printf("\ncsqrtf_scalar's paths, per class (one call per input, round to nearest):\n");
    std::printf("  %-26s %12s %12s %12s\n", "class", "inputs", "slow path", "exact cmp");
    for (std::size_t c = 0; c < n; ++c) {
        std::printf("  %-26s %12s %12s %12s\n", cls[c].name, with_separators(opt.samples).c_str(),
                    with_separators(merged.slow[c]).c_str(), with_separators(merged.exact[c]).c_str());
    }
    if (svg) {
        std::uint64_t not_cr = 0;
        for (std::size_t c = 0; c < n_random; ++c) {
            const tally& t = merged.at(0, 0, c);
            not_cr += t.count - t.correctly_rounded;
        }
        const std::string doc = accuracy::heatmap_svg(
            "Round to nearest, errors in binary32 ulps, " + with_separators(opt.samples * n_random) + " inputs",
            {{"csqrtf_scalar: share of calls that leave the fast path", &merged.heat[0],
              accuracy::heat_shows::share_marked, "left the fast path",
              std::to_string(not_cr) + " not correctly rounded"},
             {"system csqrtf: largest error", &merged.heat[1], accuracy::heat_shows::max_error,
              "not correctly rounded", ""}});
        if (write_svg(svg, opt.svg, doc) != 0) {
            return measure::WRITE_FAILED;
        }
    }
    if (failures != 0) {
        std::printf("\ncsqrtf_scalar: %llu results not correctly rounded or with wrong flags; the first per class:\n",
                    static_cast<unsigned long long>(failures));
        for (std::size_t c = 0; c < n; ++c) {
            if (!merged.first_bad_text[c].empty()) {
                std::printf("%s: csqrtf%s\n", cls[c].name, merged.first_bad_text[c].c_str());
            }
        }
        return TOOL.finish(stdout, "the report", 1);
    }
    std::printf("\ncsqrtf_scalar: every result correctly rounded, every flag right\n");
    return TOOL.finish(stdout, "the report", 0);
}

}  // namespace

int main(int argc, char** argv) {
    const options opt = parse(argc, argv);
    if (!opt.inputs.empty()) {
        return opt.binary32 ? measure_inputs<float>(opt.inputs) : measure_inputs<double>(opt.inputs);
    }
    return opt.binary32 ? run_float(opt) : run_double(opt);
}
