// SPDX-License-Identifier: MIT
// The binary32 input classes, random and constructed.
#include "accuracy_float.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "input_classes.h"

namespace accuracy_float {

namespace {

constexpr int MIN_EXP = -149;  // smallest subnormal, 2^-149

using accuracy::input_classes::with_sign;

// ---- constructed hard cases -------------------------------------------------

// (a + ib)^2 for integers below 2^12 scaled by 2^k: x = a^2 - b^2 and y = 2ab
// are binary32 numbers (at most 24 significant bits, multiples of 2^-149),
// and the root is a 2^k + i b 2^k exactly, with the signs the quadrant gives.
std::complex<float> exact_square(generator& g) {
    const int a = g.uniform(0, 4095);
    const int b = g.uniform(1, 4095);
    const int k = g.uniform(-74, 51);  // 2^24 4^k stays below 2^128
    const float x = std::ldexp(static_cast<float>(a * a - b * b), 2 * k);
    const float y = std::ldexp(static_cast<float>(2 * a * b), 2 * k);
    return {x, with_sign(g, y)};
}

// (S + iQ)^2 scaled by 4^e with S = 2^j u + Q, u and Q odd and small: S has
// up to 24 bits, yet S^2 - Q^2 = 2^(j+1) u (2^(j-1) u + Q) and 2SQ fit in
// binary32. The root S + iQ is exact, but |z| = S^2 + Q^2 has up to 48 bits
// and its square does not fit in binary64: the binary64 evaluation is inexact
// although both parts are exact.
std::complex<float> lopsided_exact_square(generator& g) {
    for (;;) {
        const int j = g.uniform(2, 22);
        const std::uint64_t u = 2 * static_cast<std::uint64_t>(g.uniform(0, 7)) + 1;
        const std::uint64_t q = 2 * static_cast<std::uint64_t>(g.uniform(0, 3)) + 1;
        const std::uint64_t big = (u << j) + q;
        const std::uint64_t x = big * big - q * q;
        const std::uint64_t y = 2 * big * q;
        const auto fits = [](std::uint64_t v) { return (v >> __builtin_ctzll(v)) < (std::uint64_t{1} << 24); };
        if (big >= (std::uint64_t{1} << 24) || !fits(x) || !fits(y)) {
            continue;
        }
        const int e = g.uniform(-70, 39);
        const float xf = std::ldexp(static_cast<float>(x), 2 * e);
        const float yf = std::ldexp(static_cast<float>(y), 2 * e);
        return {g.coin() ? -xf : xf, g.coin() ? -yf : yf};
    }
}

// An exact square with one part moved by one ulp either way: the root parts
// are within about 2^-48 of binary32 numbers.
std::complex<float> next_to_exact(generator& g) {
    std::complex<float> z = exact_square(g);
    float x = z.real();
    float y = z.imag();
    const bool up = g.coin();
    if (g.coin() && x != 0) {
        x = std::nextafter(x, up ? INFINITY : -INFINITY);
    } else {
        y = std::nextafter(y, up ? INFINITY : -INFINITY);
        if (y == 0) {
            y = z.imag();
        }
    }
    return {x, y};
}

// x = a^2 4^k, a perfect square, and |y| at least 30 binades smaller: the root
// of |x| is exact and the part it gives lies a hair above it.
std::complex<float> square_beside_axis(generator& g) {
    const int a = g.uniform(1, 4095);
    const int k = g.uniform(-60, 51);
    const float x = std::ldexp(static_cast<float>(a * a), 2 * k);
    const int ey = std::max(std::ilogb(x) - g.uniform(30, 200), MIN_EXP);
    return {with_sign(g, x), with_sign(g, float_with_exponent(g, ey))};
}

// M odd with 2^24 < M < 2^25 is a binary32 midpoint m = M 2^e. When M^2 - r
// is a multiple of 2^26 for a small r (r = 1 mod 8), x = (M^2 - r) 2^(2e) is a
// binary32 number and sqrt(x) = m sqrt(1 - r / M^2) lies within |r| 2^-50 m
// of the midpoint. M is a square root of r modulo 2^26, found by Hensel
// lifting; y is tiny beside x.
std::complex<float> near_midpoint(generator& g) {
    const std::int64_t r = 1 + 8 * static_cast<std::int64_t>(g.uniform(-64, 64));
    std::uint64_t m = accuracy::input_classes::square_root_modulo(r, 26);
    // Every m' = +-m modulo 2^25 has m'^2 = r modulo 2^26; of the two in
    // (0, 2^25), which add up to 2^25, one is above 2^24.
    m &= (std::uint64_t{1} << 25) - 1;
    m = std::max(m, (std::uint64_t{1} << 25) - m);
    const std::int64_t top = static_cast<std::int64_t>((m * m - static_cast<std::uint64_t>(r)) >> 26);
    const int e = g.uniform(-60, 50);
    const float x = std::ldexp(static_cast<float>(top), 26 + 2 * (e - 24));
    const int ey = std::max(std::ilogb(x) - g.uniform(40, 200), MIN_EXP);
    return {with_sign(g, x), with_sign(g, float_with_exponent(g, ey))};
}

// x = 4^k and y = j 2^(k-149), so that the quotient part is just below
// j 2^-150 for j near 2^24: next to 2^-126, to 2^-126 - 2^-150 and to the
// subnormals and midpoints below it.
std::complex<float> quotient_near_min_normal(generator& g) {
    const int k = g.uniform(0, 60);
    const int j = (1 << 24) - g.uniform(-2, 6);
    const float x = std::ldexp(1.0f, 2 * k);
    const float y = std::ldexp(static_cast<float>(j), k - 149);
    return {with_sign(g, x), with_sign(g, y)};
}

}  // namespace

float float_with_exponent(generator& g, int e) { return accuracy::input_classes::with_exponent<float>(g, e); }

const std::vector<input_class>& classes() {
    namespace ic = accuracy::input_classes;
    static const std::vector<input_class> c = {
        {"quadrants", "all four quadrants, random exponents", ic::quadrants<float>},
        {"near_negative_axis", "x < 0, |y| 1 to 300 binades below |x|", ic::near_negative_axis<float>},
        {"near_positive_axis", "x > 0, |y| 1 to 300 binades below |x|", ic::near_positive_axis<float>},
        {"near_diagonal", "|x| within 2^23 ulps of |y|", ic::near_diagonal<float>},
        {"extremes", "each part near the largest finite or subnormal", ic::extremes<float>},
        {"subnormal_and_huge", "one part subnormal, the other huge", ic::subnormal_and_huge<float>},
    };
    return c;
}

const std::vector<input_class>& hard_classes() {
    static const std::vector<input_class> c = {
        {"exact_square", "(a + ib)^2 with a, b below 2^12: exact roots", exact_square},
        {"lopsided_exact_square", "(S + iQ)^2, S of up to 24 bits, Q small: exact roots, inexact |z|",
         lopsided_exact_square},
        {"next_to_exact", "an exact square with one part one ulp away", next_to_exact},
        {"square_beside_axis", "x a perfect square, |y| far smaller", square_beside_axis},
        {"near_midpoint", "sqrt(|x|) within 2^-40 of a binary32 midpoint, |y| far smaller", near_midpoint},
        {"quotient_near_min_normal", "the quotient part just below 2^-126 and its neighbours",
         quotient_near_min_normal},
    };
    return c;
}

const std::vector<input_class>& path_classes() {
    namespace ic = accuracy::input_classes;
    static const std::vector<input_class> c = {
        {"real_axis", "x normal, y = +-0", ic::real_axis<float>},
        {"real_axis_subnormal", "x subnormal, y = +-0", ic::real_axis_subnormal<float>},
        {"imaginary_axis", "x = +-0, y normal", ic::imaginary_axis<float>},
        {"imaginary_axis_subnormal", "x = +-0, y subnormal", ic::imaginary_axis_subnormal<float>},
        {"axis_squares", "on an axis, the root exact or within 2^-15 ulp of a number or midpoint",
         ic::axis_squares<float>},
        {"subnormal_parts", "both parts subnormal, or one beside a part within 2^+-40", ic::subnormal_parts<float>},
        {"small_squares", "(a + ib)^2 4^k, a and b below 2^6: exact roots", ic::small_squares<float>},
        {"small_integers", "integer parts below 2^10", ic::small_integers<float>},
        {"infinities_nans", "a part infinite or a NaN (quiet or signalling)", ic::infinities_nans<float>},
    };
    return c;
}

}  // namespace accuracy_float
