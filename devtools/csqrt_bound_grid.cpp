// SPDX-License-Identifier: MIT
// csqrt-bound-grid: the largest sums of rounding units in csqrt_scalar's error analysis, over a grid of the (m, w) plane.
//
// doc/csqrt-error-analysis.md bounds each rounding of the general case by its
// unit; the sums of those units depend on the position of the root only:
// R = m 2^e with 1 <= m < 2, and w = |z| / (|x| + |z|) in (1/2, 1). Each sum
// is piecewise monotone in m and w, its pieces cut where an intermediate
// crosses a power of two, so its supremum lies at a breakpoint or at an end.
// The grid takes N x N points and, for every m, every breakpoint in w on both
// sides; the m axis adds both sides of sqrt 2 and points towards 1 and 2.
// Every figure is in units of eps = 2^-11 ulp of binary64. The program exits
// with status 1 when a maximum found is above the closed form the analysis
// states, or more than 1e-6 below it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tool.h"

namespace {

using real = long double;

const char USAGE[] =
    "usage: csqrt-bound-grid [--grid N]\n"
    "\n"
    "Evaluates the sums of rounding units of doc/csqrt-error-analysis.md on an\n"
    "N x N grid of (m, w) with both sides of every breakpoint, and prints their\n"
    "maxima beside the closed forms, in units of eps = 2^-11 ulp. Exit status 1\n"
    "when a maximum disagrees with its closed form, 2 for a bad option, 3 when\n"
    "the report cannot be written.\n"
    "\n"
    "  --grid N   points per axis before the breakpoints (default 2000)\n"
    "  --version  the version; -h, --help this text\n";

// 2^floor(log2 v): the extended unit E(v) of the analysis is this times
// 2^-63. A value within 2^-60
// below a power of two is given the unit of the binade above, as the
// computed value may have been rounded across.
real unit(real v) {
    int e;
    const real f = std::frexp(v, &e);  // v = f 2^e, 1/2 <= f < 1
    if (f >= 1 - 0x1p-60L) return std::ldexp(real{1}, e);
    return std::ldexp(real{1}, e - 1);
}

// The significand of v, in [1, 2).
real significand(real v) {
    int e;
    return 2 * std::frexp(v, &e);
}

// The sums at one point of the plane; u = 1 - w, kept apart so that w close
// to 1 keeps its precision. Units are relative to 2^-63 (one extended unit
// of a value in [1, 2)), and U(R) is 2^-52, so E(v) / U(R) = unit(v) eps.
struct sums {
    real s;             // S: the error bound of the extended root s
    real quotient;      // g S: the error of the quotient of the computed root
    real quotient_cross;  // g (S - 1): the crossing of the downward quotient
};

sums at(real m, real u) {
    const real a = m * m;
    const real z = 2 * a * (1 - u);
    const real x = 2 * a * u;
    const real y2 = 4 * a * a * (1 - 2 * u);
    const real s = unit(m) + (unit(2 * a) + unit(z)) / (4 * m) +
                   (unit(z * z) + unit(x * x) + unit(y2)) / (8 * z * m);
    const real g = significand(m * std::sqrt(1 - 2 * u)) / m;
    return {s, g * s, g * (s - 1)};
}

// The upward root's crossing, R just below 2^(e+1) (here T = 2, so m -> 2):
// the extra error above 2 ulps is D / (2 (L + Z) (T + R) U(R)), with
// D < 2 P (ceil(|x|) - |x|) + E(n), ceil to the extended grid of L = P - |x|,
// P = 2 T^2 = 8, and E(n) the unit of n = |z|^2. Taken at its limit
// L + Z -> 2 Z, T + R -> 4.
real upward_crossing(real u) {
    const real z = 8 * (1 - u);
    const real x = 8 * u;
    const real delta = 0x1p-61L;  // the extended unit of [4, 8)
    int e;
    std::frexp(x, &e);
    const real ulp_x = std::ldexp(real{1}, e - 1 - 52);
    const real d = 2 * 8 * std::max(real{0}, delta - ulp_x) + unit(z * z) * 0x1p-63L;
    return d / (2 * (2 * z) * 4 * 0x1p-63L);
}

// Both sides of a breakpoint b of u. Below 2^-58 the long double 1 - u no
// longer resolves u; the limit w -> 1 is reached from the points above it.
void both_sides(std::vector<real>& us, real b) {
    if (!(b > 0x1p-58L && b < 0.5L)) return;
    for (const real k : {0x1p-20L, 0x1p-40L}) {
        us.push_back(b * (1 - k));
        us.push_back(b * (1 + k));
    }
}

// The values of u for one m: the uniform grid, the ends, and both sides of
// every power of two crossed by |z|, |z|^2, |x|^2, y^2 and the quotient.
std::vector<real> u_values(real m, std::uint64_t n) {
    std::vector<real> us;
    for (std::uint64_t i = 1; i < n; ++i) us.push_back(real(i) / real(2 * n));
    for (int j = 2; j <= 58; ++j) {
        us.push_back(std::ldexp(real{1}, -j));        // w -> 1
        us.push_back(0.5L - std::ldexp(real{1}, -j));  // w -> 1/2
    }
    const real a = m * m;
    for (int k = -140; k <= 8; ++k) {
        const real p = std::ldexp(real{1}, k);
        const real half = std::sqrt(p);
        both_sides(us, 1 - p / (2 * a));                 // |z| = 2^k
        both_sides(us, 1 - half / (2 * a));              // |z|^2 = 2^k
        both_sides(us, half / (2 * a));                  // |x|^2 = 2^k
        both_sides(us, (1 - p / (4 * a * a)) / 2);       // y^2 = 2^k
        both_sides(us, (1 - p * p / a) / 2);             // |Q| = m sqrt(2w - 1) = 2^k
    }
    return us;
}

struct maximum {
    real value = -1;
    real m = 0;
    real w = 0;
    void note(real v, real at_m, real u) {
        if (v > value) {
            value = v;
            m = at_m;
            w = 1 - u;
        }
    }
};

const measure::tool TOOL{"csqrt-bound-grid", USAGE};

std::uint64_t parse(int argc, char** argv) {
    std::uint64_t n = 2000;
    for (int i = 1; i < argc; ++i) {
        if (TOOL.answers_help_or_version(argv[i])) {
            continue;
        }
        const measure::option_value arg = measure::take_option(argc, argv, i, {"--grid"});
        if (!arg.problem.empty()) {
            TOOL.bad_usage(arg.problem);
        }
        n = TOOL.count(arg, 2, 100'000);
    }
    return n;
}

// Prints one maximum beside its closed form; false when they disagree.
bool report(const char* what, const maximum& found, real closed, const char* closed_text) {
    std::printf("%-42s %.7Lf at m = %.9Lf, w = 1 - %.3Le   (%s = %.7Lf)\n", what, found.value, found.m, 1 - found.w,
                closed_text, closed);
    return found.value <= closed + 1e-9L && found.value > closed - 1e-6L;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t n = parse(argc, argv);
    const real sqrt2 = std::sqrt(real{2});

    std::vector<real> ms;
    for (std::uint64_t i = 0; i < n; ++i) ms.push_back(1 + real(i) / real(n));
    for (int j = 1; j <= 50; ++j) {  // m within 2^-50 of 2 at most: S is the root within its binade
        const real k = std::ldexp(real{1}, -j);
        for (const real m : {1 + k, 2 - k, sqrt2 * (1 - k), sqrt2 * (1 + k)}) {
            if (m >= 1 && m < 2) ms.push_back(m);
        }
    }

    maximum s, s_near_1, quotient, quotient_cross;
    std::uint64_t points = 0;
    for (const real m : ms) {
        for (const real u : u_values(m, n)) {
            const sums v = at(m, u);
            s.note(v.s, m, u);
            if (m < 1.001L) s_near_1.note(v.s, m, u);
            quotient.note(v.quotient, m, u);
            quotient_cross.note(v.quotient_cross, m, u);
            ++points;
        }
    }
    maximum upward;
    std::vector<real> us = u_values(2, n);
    for (int j = 1; j <= 56; ++j) us.push_back(std::ldexp(real{3}, -j - 2));  // |x| = 3 2^-j-2: its last place small
    for (const real u : us) upward.note(upward_crossing(u), 2, u);
    points += us.size();

    std::printf("csqrt-bound-grid: %llu points (%llu values of m), units of eps = 2^-11 ulp\n\n",
                static_cast<unsigned long long>(points), static_cast<unsigned long long>(ms.size()));
    bool agree = true;
    agree &= report("S, the extended root:", s, 1 + 1.5L * sqrt2, "1 + 3/2 sqrt 2");
    agree &= report("S with m below 1.001:", s_near_1, 2.5L, "5/2");
    agree &= report("g S, the quotient of the computed root:", quotient, 5, "5");
    agree &= report("g (S - 1), the downward quotient crossing:", quotient_cross, 3, "3");
    agree &= report("the upward root crossing:", upward, 0.75L, "3/4");
    std::printf("the upward root crossing at w = 3/4:        %.7Lf   (1/3 = %.7Lf)\n", upward_crossing(0.25L),
                real{1} / 3);
    if (!agree) {
        std::printf("\na maximum disagrees with its closed form\n");
    }
    return TOOL.finish(stdout, "the report", agree ? 0 : 1);
}
