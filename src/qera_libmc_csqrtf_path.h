// SPDX-License-Identifier: MIT
// csqrtf_scalar's binary64 evaluation, its rounding test and the choice of
// the boundary a part is compared with, shared by the routine and by the
// classifier that tells, for the counting build, which path an input takes.
#ifndef QERA_LIBMC_CSQRTF_PATH_H
#define QERA_LIBMC_CSQRTF_PATH_H

#include <cstdint>

#include "qera_libmc_fpbits.h"
#include "qera_libmc_scalar.h"

namespace qera::csqrtf {
namespace {

// ---- the evaluation -----------------------------------------------------------

// The two parts in binary64: the root part, positive, and the quotient part,
// with the sign of y.
struct parts {
    double root;
    double quotient;
};

// A finite float in binary64, exactly, from its bits: unlike cvtss2sd, it
// reads a subnormal as itself even under denormals-are-zero. A normal float
// moves its exponent and fraction into place; a subnormal one is its integer
// fraction times 2^-149, both exact.
inline double widen(float f) {
    const std::uint32_t b = __libm_internal_bits32(f);
    const std::uint32_t magnitude = b & 0x7FFF'FFFFu;
    const double m = magnitude >= 0x0080'0000u
                         ? __libm_internal_from_bits((static_cast<std::uint64_t>(magnitude) << 29) +
                                                     (std::uint64_t{1023 - 127} << 52))
                         : static_cast<double>(static_cast<std::int32_t>(magnitude)) * 0x1p-149;
    return __libm_internal_from_bits(__libm_internal_bits(m) | (static_cast<std::uint64_t>(b >> 31) << 63));
}

// The general case, x and y finite and non-zero, from ax = |x| and y in
// binary64.
//
// x^2 and y^2 are exact in binary64 (48-bit products, at least 2^-298); every
// later value is positive and between 2^-215 and 2^129, so no step overflows,
// underflows or divides by zero. With u = 2^-52 bounding the relative error
// of one binary64 operation in any rounding mode: the sum of squares and its
// root give R (1 + e1), |e1| <= 1.5u + u^2; adding |x| >= 0 keeps that
// relative error and adds u; halving is exact; the root then carries at most
// 2.25u + O(u^2), and the quotient 3.25u + O(u^2), both below 2^-50.
[[gnu::always_inline]] inline parts general_parts(double ax, double yd) {
    const double r = __libm_internal_sqrt(ax * ax + yd * yd);
    const double root = __libm_internal_sqrt((ax + r) * 0.5);
    return {root, (0.5 * yd) / root};
}

// On an axis each part is zero or one root t: sqrt(|x|) for y = +-0, beside
// y itself as the quotient part; sqrt(|y| / 2) for x = +-0, with the quotient
// part t with the sign of y. The halving is exact and the root is one
// binary64 operation, within a relative 2^-53, well inside what the rounding
// test allows. (+-0, +-0) gives t = 0, exact.
inline double axis_operand(bool on_real_axis, double xd, double yd) {
    return on_real_axis ? __libm_internal_abs(xd) : 0.5 * __libm_internal_abs(yd);
}

[[gnu::always_inline]] inline parts axis_parts(bool on_real_axis, double a, double yd) {
    const double t = __libm_internal_sqrt(a);
    return {t, on_real_axis ? yd : __builtin_copysign(t, yd)};
}

// ---- the rounding test --------------------------------------------------------
// Each computed part v' is within a relative 2^-50 of the exact part v, so
// |v' - v| < 2^-49 v'. The boundaries that decide how a positive value
// rounds to binary32, and what it raises, in any of the four modes, all lie on
// this set B:
//   - at and above 2^-126, the binary32 numbers and the midpoints between
//     them: multiples of 2^(E-24) in [2^E, 2^(E+1)), 25 significant bits;
//   - below 2^-126, the multiples of 2^-150 (subnormals and their midpoints;
//     2^-126 - 2^-150 is where upward rounding stops being tiny);
//   - 2^-126 - 2^-151, where round to nearest stops being tiny.
// If no point of B is within 2^-49 v' of v', then v and v' lie in one open
// interval between neighbours in B, and converting v' rounds, and raises
// inexact and underflow, exactly as the exact v would.

constexpr std::uint64_t EXTRA_BITS = (std::uint64_t{1} << 28) - 1;  // binary64 bits below the 25th
constexpr std::uint64_t MIN_NORMALF_AS_DOUBLE = 0x3810'0000'0000'0000u;  // 2^-126 as a binary64

// For any normal binary64 v' (the sign ignored), with E its binary exponent:
// the points of B in [2^E, 2^(E+1)) are multiples of 2^28 in v''s pattern.
// From 2^-126 up they are the multiples of 2^(E-24); below, the multiples of
// 2^-150 have a pattern spacing of 2^(-98-E), at least 2^29, and the edge
// 2^-126 - 2^-151 has the fraction 2^52 - 2^28. |v' - v| < 2^-49 v' <
// 2^(E-48) = 16 binary64 ulps, and 2^E and 2^(E+1) are multiples of 2^28
// too, so a v' at least 16 ulps from every multiple of 2^28 has no point of
// B within its error, in its binade or beyond either end.
inline int far_from_boundary(double v) {
    return ((__libm_internal_bits(v) + 16) & EXTRA_BITS) >= 32;
}

// The fast path of the general case, the quotient part subnormal in binary32
// included, and of the axes (where the quotient part is y = +-0 or t itself).
// Both parts of the general case are normal binary64 values (at least 2^-215).
inline int general_is_fast(parts p) { return far_from_boundary(p.root) & far_from_boundary(p.quotient); }
inline int axis_is_fast(parts p) { return far_from_boundary(p.root); }

// The point of B nearest to a positive v (nearest when it is within 2^-49 v
// of v, which is all that is needed).
inline double nearest_boundary(double v) {
    if (__libm_internal_bits(v) >= MIN_NORMALF_AS_DOUBLE) {
        // Round the pattern to a multiple of 2^28; a carry into the exponent
        // gives 2^(E+1), itself in B.
        return __libm_internal_from_bits((__libm_internal_bits(v) + (std::uint64_t{1} << 27)) & ~EXTRA_BITS);
    }
    // v * 2^150 is exact and below 2^24; adding a half and truncating picks
    // the nearest integer k except near a half-integer, where every point of
    // B is far from v anyway.
    const double m = v * 0x1p150;
    const std::int64_t k = static_cast<std::int64_t>(m + 0.5);
    const double b = static_cast<double>(k) * 0x1p-150;
    constexpr double NEAREST_TINY_EDGE = 0x1p-126 - 0x1p-151;
    if (__libm_internal_abs(v - NEAREST_TINY_EDGE) < __libm_internal_abs(v - b)) {
        return NEAREST_TINY_EDGE;
    }
    return b;
}

// Off the fast path, a positive part (or the zero quotient part of a zero
// y): the point of B it must be compared with exactly, when one lies within
// its error. approx - b is exact when b is within a factor 2 of approx, which
// it is whenever the distance matters.
struct candidate {
    double b;
    bool close;
};

inline candidate boundary_to_decide(double approx) {
    if (approx == 0) {
        return {0, false};
    }
    const double b = nearest_boundary(approx);
    return {b, !(__libm_internal_abs(approx - b) > approx * 0x1p-49)};
}

// ---- the classifier -------------------------------------------------------------

// Which path csqrtf_scalar(x + iy) takes: whether it leaves the fast path and
// how many exact comparisons it then makes. It runs the same evaluation in
// the same rounding mode and so raises inexact: the caller keeps its status.
struct path {
    bool slow;
    int exact_comparisons;
};

inline path classify(float x, float y) {
    if ((__libm_internal_isfinitef(x) & __libm_internal_isfinitef(y)) == 0) {
        return {false, 0};
    }
    const double xd = widen(x);
    const double yd = widen(y);
    parts p;
    if ((__libm_internal_iszerof(x) | __libm_internal_iszerof(y)) == 0) {
        p = general_parts(__libm_internal_abs(xd), yd);
        if (general_is_fast(p)) {
            return {false, 0};
        }
    } else {
        const bool on_real_axis = __libm_internal_iszerof(y);
        p = axis_parts(on_real_axis, axis_operand(on_real_axis, xd, yd), yd);
        if (axis_is_fast(p)) {
            return {false, 0};
        }
    }
    return {true, boundary_to_decide(p.root).close + boundary_to_decide(__libm_internal_abs(p.quotient)).close};
}

}  // namespace
}  // namespace qera::csqrtf

#endif
