// SPDX-License-Identifier: MIT
// csqrt-worst: a search for the inputs on which csqrt_scalar errs most, per
// rounding mode and part, screened in binary128 and confirmed with GNU MPC.
//
// Random inputs almost never meet the worst cases: those need every extended
// rounding to lean the same way, the intermediate significands just above (or
// just below) a power of two, and a part that lies just below a power of two
// while the root it is derived from lies just above one. So the inputs are
// constructed: y a few thousand to a few million units from a power of two,
// and x solved for, in binary128, so that the exact quotient part (or root
// part) lands a few extended units of the last place below a power of two.
// The 53 bits of x then still leave millions of inputs in that window, over
// which the roundings inside the routine vary; a local search on x follows
// the best found. Every candidate is measured cheaply against a binary128
// reference; only the best few are measured again with MPC.
#include <algorithm>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "accuracy.h"
#include "observe.h"
#include "oracle.h"
#include "parallel.h"
#include "qera_libmc.h"
#include "qera_libmc_fpbits.h"
#include "rounding.h"
#include "tool.h"

namespace {

using f128 = __float128;

const char USAGE[] =
    "usage: csqrt-worst [--seed S] [--threads T] [--tasks N] [--trials N] [--steps N]\n"
    "                   [--top K] [--output FILE]\n"
    "\n"
    "Searches for the inputs on which csqrt_scalar errs most, for each rounding\n"
    "mode and each part (root, quotient), and prints the worst found next to the\n"
    "proven bound, measured with GNU MPC. The work is cut into N tasks, each with\n"
    "its own generator seeded from S and its index, so the result depends on the\n"
    "seed and the counts only, not on the number of threads.\n"
    "\n"
    "  --seed S      seed of the search (default 1)\n"
    "  --threads T   worker threads (default: one per core)\n"
    "  --tasks N     tasks (default 96)\n"
    "  --trials N    constructed inputs per task (default 200000)\n"
    "  --steps N     local-search steps per task, mode and part (default 20000)\n"
    "  --top K       worst cases kept per mode and part (default 4)\n"
    "  --output FILE write the worst cases as a data file with the bounds\n"
    "  --version     the version; -h, --help this text\n"
    "\n"
    "Exit status 1 when a case breaks a proven bound, 2 for a bad option, 3 when\n"
    "the report or the output file cannot be written.\n";

struct options {
    std::uint64_t seed = 1;
    unsigned threads = 0;
    std::uint64_t tasks = 96;
    std::uint64_t trials = 200'000;
    std::uint64_t steps = 20'000;
    std::uint64_t top = 4;
    std::string output;
};

const measure::tool TOOL{"csqrt-worst", USAGE};

options parse(int argc, char** argv) {
    options o;
    for (int i = 1; i < argc; ++i) {
        if (TOOL.answers_help_or_version(argv[i])) {
            continue;
        }
        const measure::option_value arg = measure::take_option(
            argc, argv, i, {"--seed", "--threads", "--tasks", "--trials", "--steps", "--top", "--output"});
        if (!arg.problem.empty()) {
            TOOL.bad_usage(arg.problem);
        }
        const std::string& name = arg.name;
        if (name == "--seed") {
            o.seed = TOOL.count(arg, 0, UINT64_MAX);
        } else if (name == "--threads") {
            o.threads = static_cast<unsigned>(TOOL.count(arg, 1, 1024));
        } else if (name == "--tasks") {
            o.tasks = TOOL.count(arg, 1, 1'000'000);
        } else if (name == "--trials") {
            o.trials = TOOL.count(arg, 0, 1'000'000'000);
        } else if (name == "--steps") {
            o.steps = TOOL.count(arg, 0, 1'000'000'000);
        } else if (name == "--top") {
            o.top = TOOL.count(arg, 1, 1000);
        } else {
            o.output = TOOL.file(arg);
        }
    }
    if (o.threads == 0) {
        o.threads = measure::default_threads();
    }
    return o;
}

// ---- binary128 reference ------------------------------------------------------

// 2^e in binary128, built from its bits (e within the normal range).
f128 pow2(int e) {
    const unsigned __int128 b = static_cast<unsigned __int128>(16383 + e) << 112;
    return __builtin_bit_cast(f128, b);
}

int binade(f128 v) {  // v normal and non-zero
    const unsigned __int128 b = __builtin_bit_cast(unsigned __int128, v);
    return static_cast<int>((b >> 112) & 0x7FFF) - 16383;
}

f128 abs128(f128 v) { return v < 0 ? -v : v; }

// One Newton step from the extended root: 64 good bits become more than the
// 113 of binary128.
f128 sqrt128(f128 v) {
    const f128 r = static_cast<long double>(std::sqrt(static_cast<long double>(v)));
    return (r + v / r) / 2;
}

// The root part sqrt((|x| + |z|) / 2) and the quotient part (y / 2) / root,
// signed as they are in the quotient, to about 2^-110 relative: the error in
// binary64 ulps is then known to about 2^-57. Round to nearest in force.
struct exact_parts {
    f128 root;
    f128 quotient;
};

exact_parts exact(double x, double y) {
    const f128 X = x;
    const f128 Y = y;
    const f128 root = sqrt128((abs128(X) + sqrt128(X * X + Y * Y)) / 2);
    return {root, Y / (2 * root)};
}

// |got - exact| in ulps of binary64 at the exact value's binade.
double ulps(double got, f128 want) {
    if (!std::isfinite(got)) {
        return INFINITY;
    }
    const int ulp_exponent = std::max(binade(abs128(want)), -1022) - 52;
    return static_cast<double>(abs128(static_cast<f128>(got) - want) * pow2(-ulp_exponent));
}

// The error of each part of csqrt_scalar(x + iy) in every mode, screened.
struct screened {
    double err[4][2];  // [mode][root, quotient]
};

screened screen(double x, double y) {
    const exact_parts e = exact(x, y);
    const bool neg = std::signbit(x);
    const f128 root_want = neg && y < 0 ? -e.root : e.root;
    const f128 quot_want = neg ? abs128(e.quotient) : e.quotient;
    screened s;
    for (int m = 0; m < 4; ++m) {
        std::fesetround(measure::ROUNDING_MODES[m].mode);
        const std::complex<double> w = csqrt_scalar({x, y});
        std::fesetround(FE_TONEAREST);
        s.err[m][measure::ROOT_PART] = ulps(neg ? w.imag() : w.real(), root_want);
        s.err[m][measure::QUOTIENT_PART] = ulps(neg ? w.real() : w.imag(), quot_want);
    }
    return s;
}

// ---- constructed inputs -------------------------------------------------------

double random_sign(accuracy::generator& g, double v) { return g.coin() ? -v : v; }

// A uniform real in [0, 1).
double unit(accuracy::generator& g) { return static_cast<double>(g.next() >> 11) * 0x1p-53; }

// A number of units with a bit length from 10 to 26, so that y^2 has bits
// below the extended precision that vary from one input to the next.
std::uint64_t units(accuracy::generator& g) {
    const int bits = g.uniform(10, 26);
    return (std::uint64_t{1} << (bits - 1)) | (g.next() >> (65 - bits));
}

// |x| such that (|x| + |z|) = s with |z| = sqrt(x^2 + y^2), that is
// |x| = (s^2 - y^2) / (2 s); needs s > |y|.
double x_for_sum(double y, f128 s) {
    const f128 Y = y;
    return static_cast<double>((s * s - Y * Y) / (2 * s));
}

// Significands just above powers of two, the quotient part just below 2^e
// and so the root part just above it: |y| = 2^(2e+1) (1 + K 2^-52) and the
// exact quotient 2^e (1 - d). Each extended rounding can then err by nearly
// its whole relative bound, and the quotient's error in its own ulps is twice
// the root's relative error in the root's ulps.
std::complex<double> quotient_at(accuracy::generator& g, f128 d) {
    const int e = g.uniform(-300, 300);
    const double y = std::ldexp(1 + static_cast<double>(units(g)) * 0x1p-52, 2 * e + 1);
    const f128 q = pow2(e) * (1 - d);
    const f128 root = static_cast<f128>(y) / (2 * q);
    const double x = x_for_sum(y, 2 * root * root);
    return {random_sign(g, x), random_sign(g, y)};
}

// d from 2^-50 to 2^-30: the extended quotient then takes any value in the
// last bits, and can lie at a rounding boundary of binary64.
std::complex<double> quotient_below_power(accuracy::generator& g) {
    return quotient_at(g, static_cast<f128>(std::exp2(-30 - 20 * unit(g))));
}

// d = t 2^-64 with t in [0, 6): the quotient part a few extended units below
// 2^e, where rounding away from zero can carry the extended quotient across
// 2^e, and its conversion then lands two ulps of the binade below above it.
std::complex<double> quotient_just_below_power(accuracy::generator& g) {
    return quotient_at(g, static_cast<f128>(6 * unit(g)) * pow2(-64));
}

// Significands just below powers of two and the root part just below 2^e:
// |y| = 2^(2e+1) (1 - K 2^-53), the exact root 2^e (1 - t 2^-64) with t in
// [0, 3). Rounded upward, the extended root can cross 2^e and its conversion
// then lands two ulps of the binade below above it.
std::complex<double> root_below_power(accuracy::generator& g) {
    const int e = g.uniform(-300, 300);
    const double y = std::ldexp(1 - static_cast<double>(units(g)) * 0x1p-53, 2 * e + 1);
    const f128 root = pow2(e) * (1 - static_cast<f128>(3 * unit(g)) * pow2(-64));
    const double x = x_for_sum(y, 2 * root * root);
    return {random_sign(g, x), random_sign(g, y)};
}

// The same crossing with |x| about a third of |z|: x^2 just below 2^(4e-2)
// and y^2 just above 2^(4e+1), where the squares and their sum have their
// largest units. Here x cannot place the root finely (its last place moves
// the root by about 2^-56 of itself), so only some inputs land in the window.
std::complex<double> root_below_power_wide(accuracy::generator& g) {
    const int e = g.uniform(-300, 300);
    const double y = std::ldexp(0x1.6a09e667f3bcdp+0 + static_cast<double>(units(g) >> 6) * 0x1p-52, 2 * e);
    const f128 root = pow2(e) * (1 - static_cast<f128>(3 * unit(g)) * pow2(-64));
    const double x = x_for_sum(y, 2 * root * root);
    return {random_sign(g, x), random_sign(g, y)};
}

// Where 2 b^2 (directed) or 2 (mid + E/2)^2 (to nearest) lies in the extended
// grid of the sum |x| + r, as a fraction of its unit, for b = M 2^(e-52) with
// 2^52 sqrt 2 < M < 2^53, mid = b + 2^(e-53) and E = 2^(e-63) its extended
// unit. The sum lies in [4^(e+1), 2 4^(e+1)), unit u = 2^(2e-61), so 2 b^2 / u
// = M^2 2^-42 and 2 (mid + E/2)^2 / u = (2M+1)^2 2^-44 + (2M+1) 2^-54 (+ 2^-66).
double place_in_sum_grid(std::uint64_t m, bool midpoint) {
    if (!midpoint) {
        return static_cast<double>((m * m) & ((std::uint64_t{1} << 42) - 1)) * 0x1p-42;
    }
    const std::uint64_t n = 2 * m + 1;
    const std::uint64_t low = (((n * n) & ((std::uint64_t{1} << 44) - 1)) << 10) + n;
    return static_cast<double>(low & ((std::uint64_t{1} << 54) - 1)) * 0x1p-54;
}

// The root part placed t extended units above a binary64 number b, or above
// the midpoint after an even b, at m just above sqrt 2 with |x| small against
// |y|: |y| = 2^(2e+2) (1 + K 2^-52), x solved for the exact root.
// There 2A, |z|, |z|^2 and y^2 lie just above powers of two, and the units of
// the sum, sqrt(n), p + q and y*y are largest against the root's ulp.
//
// The extended root falls below b (directed) or onto the midpoint, tying to
// the even b (to nearest), exactly when the rounded sum |x| + r is below the
// grid point of the sum next above 2 b^2 (or 2 (mid + E/2)^2). The sum is
// 2 R^2 less d, the error of r (that of sqrt(n) and half those of y*y and
// p + q, in units u of the sum), then rounded: so b is moved (up to 2^13
// ulps, nothing against |x|) until that boundary lies under 1/64 of u above
// the grid point below it. The exact root may then lie up to (1 + d) /
// sqrt 2 extended units above b (directed), or (1.207 + d) / sqrt 2 above
// the midpoint (to nearest).
//
// Directed, with |x| 2^-23 to 2^-29 of |y|: |y| lies on the grid of r, so d
// is the fraction phi of x^2 / (2 |y| u), plus 1 when half the errors of y*y
// and p + q, each in its unit, exceed phi. p + q errs by the fraction of x^2 / U(n), which is
// (2 + K 2^-51) x^2 / (2 |y| u): just below its unit too when phi is just
// below 1. d near 2 then needs y*y, which errs by the fraction of K^2 2^-41,
// to err by nearly its unit. So K is drawn until y*y errs by more than 0.9
// of its unit, and the share of |x| until phi is above 0.9; t up to 2.13.
//
// To nearest, d = phi - round(phi - c), c the halved errors of y*y and p + q
// (positive when rounded down), and d near 1 needs phi near 1 with both
// rounded down by nearly half a unit. p + q is then rounded from near
// 2 phi + K 2^-51 x^2 / (2 |y| u), so the second term must be large: K has
// 26 bits and |x| is 2^-18 to 2^-20 of |y|. K is drawn until y*y lies 0.4
// to 0.5 of a unit above its grid, and the share of |x| until phi is above
// 0.9 and p + q lies 0.4 to 0.5 above its grid; t up to 1.56.
std::complex<double> root_placed(accuracy::generator& g) {
    const int e = g.uniform(-300, 300);
    const bool midpoint = g.coin();
    const auto draw_k = [&] { return midpoint ? (g.next() >> 39) | std::uint64_t{1} << 25 : units(g) | std::uint64_t{1} << 20; };
    std::uint64_t k = draw_k();
    for (int i = 0; i < 64; ++i, k = draw_k()) {
        const double rho = static_cast<double>((k * k) & ((std::uint64_t{1} << 41) - 1)) * 0x1p-41;
        if (midpoint ? rho > 0.4 && rho < 0.5 : rho > 0.9) break;
    }
    const double y = std::ldexp(1 + static_cast<double>(k) * 0x1p-52, 2 * e + 2);
    const f128 ext_unit = pow2(e - 63);
    double x = 0;
    for (int tries = 0; tries < (midpoint ? 256 : 64); ++tries) {
        const double lift = midpoint ? -19 - 2 * unit(g) : -24 - 6 * unit(g);
        const f128 lifted = sqrt128(static_cast<f128>(y) / 2) * (1 + static_cast<f128>(std::exp2(lift)));
        std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(static_cast<double>(lifted), 52 - e)) & ~std::uint64_t{1};
        for (int i = 0; i < 4096; ++i, m += 2) {
            const double f = place_in_sum_grid(m, midpoint);
            if (f > 0 && f < 1.0 / 64) break;
        }
        const f128 b = static_cast<f128>(std::ldexp(static_cast<double>(m), e - 52));
        const f128 root = midpoint ? b + 1024 * ext_unit + static_cast<f128>(0.9 + 0.66 * unit(g)) * ext_unit
                                   : b + static_cast<f128>(1.6 + 0.53 * unit(g)) * ext_unit;
        x = x_for_sum(y, 2 * root * root);
        const f128 x2_units = static_cast<f128>(x) * x / (2 * static_cast<f128>(y) * pow2(2 * e - 61));
        const double phi = static_cast<double>(x2_units - static_cast<f128>(static_cast<std::uint64_t>(x2_units)));
        if (!midpoint && phi > 0.9) break;
        const f128 x2_n = static_cast<f128>(x) * x * pow2(59 - 4 * e);
        const double en = static_cast<double>(x2_n - static_cast<f128>(static_cast<std::uint64_t>(x2_n)));
        if (midpoint && phi > 0.9 && en > 0.4 && en < 0.5) break;
    }
    return {random_sign(g, x), random_sign(g, y)};
}

// Anything: a random class of the accuracy report.
std::complex<double> any_class(accuracy::generator& g) {
    const auto& c = accuracy::classes();
    return c[static_cast<std::size_t>(g.uniform(0, static_cast<int>(c.size()) - 1))].draw(g);
}

std::complex<double> construct(accuracy::generator& g) {
    const int k = g.uniform(0, 11);
    if (k < 3) return quotient_below_power(g);
    if (k < 6) return quotient_just_below_power(g);
    if (k < 7) return root_below_power(g);
    if (k < 9) return root_below_power_wide(g);
    if (k < 11) return root_placed(g);
    return any_class(g);
}

// x moved by up to 2^24 units of its last place either way, y kept.
std::complex<double> neighbour(accuracy::generator& g, std::complex<double> z) {
    const std::uint64_t d = 1 + (g.next() >> (64 - g.uniform(1, 24)));
    std::uint64_t b = __libm_internal_bits(z.real());
    const std::uint64_t mag = b & 0x7FFF'FFFF'FFFF'FFFFu;
    if (g.coin()) {
        b = mag > d ? b - d : b;
    } else {
        b = mag + d < 0x7FF0'0000'0000'0000u ? b + d : b;
    }
    return {__libm_internal_from_bits(b), z.imag()};
}

// ---- the best found -----------------------------------------------------------

struct candidate {
    double err;
    std::uint64_t x;
    std::uint64_t y;
};

// Larger errors first; equal errors by bit pattern, so the order never
// depends on the order of arrival.
bool worse(const candidate& a, const candidate& b) {
    if (a.err != b.err) return a.err > b.err;
    if (a.x != b.x) return a.x < b.x;
    return a.y < b.y;
}

// The k worst inputs seen, one per y: the neighbours in x of a bad input
// are about as bad, and would fill the list with near copies.
struct top_list {
    std::vector<candidate> c;
    void add(const candidate& n, std::size_t k) {
        if (c.size() == k && !worse(n, c.back())) return;
        for (auto it = c.begin(); it != c.end(); ++it) {
            if (it->y == n.y) {
                if (!worse(n, *it)) return;
                c.erase(it);
                break;
            }
        }
        c.insert(std::upper_bound(c.begin(), c.end(), n, worse), n);
        if (c.size() > k) c.pop_back();
    }
};

struct findings {
    top_list best[4][2];
    std::uint64_t above_0501 = 0;  // screened inputs above 0.501 ulp in round to nearest
    std::uint64_t above_2[4] = {};  // above 2 ulps, per mode
    std::uint64_t measured = 0;
    // Seconds into the run at which a task first found an input above 0.501
    // ulp in round to nearest, and above 2 ulps upward and downward; -1 for
    // none yet.
    double first_seconds[3] = {-1, -1, -1};

    void note(const std::complex<double>& z, const screened& s, std::size_t k) {
        const std::uint64_t xb = __libm_internal_bits(z.real());
        const std::uint64_t yb = __libm_internal_bits(z.imag());
        for (int m = 0; m < 4; ++m) {
            for (int p = 0; p < 2; ++p) {
                best[m][p].add({s.err[m][p], xb, yb}, k);
            }
            above_2[m] += std::max(s.err[m][0], s.err[m][1]) > 2;
        }
        above_0501 += std::max(s.err[0][0], s.err[0][1]) > 0.501;
        ++measured;
    }
    void merge(const findings& o, std::size_t k) {
        for (int m = 0; m < 4; ++m) {
            for (int p = 0; p < 2; ++p) {
                for (const auto& c : o.best[m][p].c) best[m][p].add(c, k);
            }
            above_2[m] += o.above_2[m];
        }
        above_0501 += o.above_0501;
        measured += o.measured;
        for (int k = 0; k < 3; ++k) {
            if (o.first_seconds[k] >= 0 && (first_seconds[k] < 0 || o.first_seconds[k] < first_seconds[k])) {
                first_seconds[k] = o.first_seconds[k];
            }
        }
    }
    // The time a task ends, for what it found.
    void stamp(double seconds) {
        const bool found[3] = {above_0501 > 0, above_2[1] > 0, above_2[2] > 0};
        for (int k = 0; k < 3; ++k) {
            if (found[k] && first_seconds[k] < 0) first_seconds[k] = seconds;
        }
    }
};

// The findings of many tasks, kept to `keep` per mode and part.
struct search {
    findings all;
    std::size_t keep;
    void merge(const search& o) { all.merge(o.all, keep); }
};

// One task: constructed inputs, then a local search from the best of each
// mode and part. Its outcome depends on the seed and its index only.
findings run_task(const options& opt, std::uint64_t task) {
    accuracy::generator g = accuracy::generator_for(opt.seed, 64, task);
    findings f;
    const std::size_t keep = std::max<std::size_t>(opt.top, 8);
    for (std::uint64_t i = 0; i < opt.trials; ++i) {
        const std::complex<double> z = construct(g);
        f.note(z, screen(z.real(), z.imag()), keep);
    }
    for (int m = 0; m < 4; ++m) {
        for (int p = 0; p < 2; ++p) {
            if (f.best[m][p].c.empty()) continue;
            const candidate start = f.best[m][p].c.front();
            std::complex<double> at(__libm_internal_from_bits(start.x), __libm_internal_from_bits(start.y));
            double err = start.err;
            for (std::uint64_t i = 0; i < opt.steps; ++i) {
                const std::complex<double> z = neighbour(g, at);
                const screened s = screen(z.real(), z.imag());
                f.note(z, s, keep);
                if (s.err[m][p] > err) {
                    err = s.err[m][p];
                    at = z;
                }
            }
        }
    }
    return f;
}

std::string hex_bits(std::uint64_t b) { return measure::fp_bits<double>{b}.hex(); }

}  // namespace

int main(int argc, char** argv) {
    const options opt = parse(argc, argv);
    std::string command = argv[0];
    for (int i = 1; i < argc; ++i) {
        command += std::string(" ") + argv[i];
    }
    // Opened before the search, so that a bad path fails at once.
    std::FILE* out = opt.output.empty() ? nullptr : TOOL.open_for_writing(opt.output);

    const auto start = std::chrono::steady_clock::now();
    const std::size_t keep = std::max<std::size_t>(opt.top, 8);
    struct no_context {};
    const search found = measure::parallel_reduce<no_context>(
        opt.tasks, opt.threads, search{{}, keep},
        [&](no_context&, search& s, std::uint64_t t) {
            findings f = run_task(opt, t);
            f.stamp(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            s.all.merge(f, keep);
        },
        true);
    const findings& all = found.all;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double first_seconds[2] = {
        all.first_seconds[0],
        all.first_seconds[1] < 0 || all.first_seconds[2] < 0 ? -1 : std::max(all.first_seconds[1], all.first_seconds[2])};

    // The best few of each mode and part, measured again with MPC.
    measure::oracle<double> o;
    struct row {
        int mode;
        int part;
        candidate c;
    };
    std::vector<row> rows;
    bool broken = false;
    for (int m = 0; m < 4; ++m) {
        for (int p = 0; p < 2; ++p) {
            std::vector<candidate> exact;
            for (const candidate& c : all.best[m][p].c) {
                const double x = __libm_internal_from_bits(c.x);
                const double y = __libm_internal_from_bits(c.y);
                const measure::outcome<double> got = measure::observe(csqrt_scalar, x, y, measure::ROUNDING_MODES[m].mode);
                const std::complex<double> w(measure::from_bits<double>(got.re), measure::from_bits<double>(got.im));
                o.compute(x, y);
                const int idx = p == measure::ROOT_PART ? accuracy::root_index(x) : 1 - accuracy::root_index(x);
                exact.push_back({o.ulp_error(idx, idx ? w.imag() : w.real()), c.x, c.y});
            }
            std::sort(exact.begin(), exact.end(), worse);
            exact.resize(std::min<std::size_t>(exact.size(), opt.top));
            for (const auto& c : exact) {
                rows.push_back({m, p, c});
                broken |= !(c.err <= measure::limit_of(measure::CSQRT_LIMITS, measure::ROUNDING_MODES[m].mode, p));
            }
        }
    }

    const char* const PART_NAMES[2] = {"root", "quotient"};
    std::printf("csqrt-worst, seed %llu: %llu inputs screened in %.1f s on %u thread%s\n",
                static_cast<unsigned long long>(opt.seed), static_cast<unsigned long long>(all.measured), seconds,
                opt.threads, opt.threads == 1 ? "" : "s");
    std::printf("above 0.501 ulp in round to nearest: %llu inputs", static_cast<unsigned long long>(all.above_0501));
    if (first_seconds[0] >= 0) std::printf(" (the first reported after %.1f s)", first_seconds[0]);
    std::printf("\nabove 2 ulps: %llu upward, %llu downward", static_cast<unsigned long long>(all.above_2[1]),
                static_cast<unsigned long long>(all.above_2[2]));
    if (first_seconds[1] >= 0) std::printf(" (both reported after %.1f s)", first_seconds[1]);
    std::printf("\n\n%-11s %-9s %12s %12s %9s  %-18s %-18s\n", "mode", "part", "worst (MPC)", "bound", "gap",
                "x bits", "y bits");
    for (const auto& r : rows) {
        const double bound = measure::limit_of(measure::CSQRT_LIMITS, measure::ROUNDING_MODES[r.mode].mode, r.part);
        std::printf("%-11s %-9s %12.7f %12.7f %9.7f  %s %s\n", measure::ROUNDING_MODES[r.mode].name,
                    PART_NAMES[r.part], r.c.err, bound, bound - r.c.err, hex_bits(r.c.x).c_str(),
                    hex_bits(r.c.y).c_str());
    }

    if (out) {
        char date[32];
        const std::time_t now = std::time(nullptr);
        std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&now));
        std::fprintf(out,
                     "# The inputs on which csqrt_scalar errs most, per rounding mode and part, with\n"
                     "# the proven bounds (doc/csqrt-error-analysis.md). Errors in ulps of binary64\n"
                     "# at the exact value's binade, measured with GNU MPC.\n"
                     "# Found by: %s\n"
                     "# seed %llu, %s, %llu inputs screened\n"
                     "# Lines: '# bound MODE PART ULPS', then 'MODE XBITS YBITS PART ULPS'.\n",
                     command.c_str(), static_cast<unsigned long long>(opt.seed), date,
                     static_cast<unsigned long long>(all.measured));
        for (const auto& b : measure::CSQRT_LIMITS.modes) {
            const char* name = measure::mode_name(b.fe_mode);
            std::fprintf(out, "# bound %s root %.7f\n# bound %s quotient %.7f\n", name, b.root, name, b.quotient);
        }
        for (const auto& r : rows) {
            std::fprintf(out, "%s %s %s %s %.12f\n", measure::ROUNDING_MODES[r.mode].name, hex_bits(r.c.x).c_str(),
                         hex_bits(r.c.y).c_str(), PART_NAMES[r.part], r.c.err);
        }
        if (TOOL.finish(out, opt.output, 0) != 0) {
            return measure::WRITE_FAILED;
        }
    }
    if (broken) {
        std::printf("\na case breaks its proven bound\n");
    }
    return TOOL.finish(stdout, "the report", broken ? 1 : 0);
}
