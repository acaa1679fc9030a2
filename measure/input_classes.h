// SPDX-License-Identifier: MIT
// The random input classes of the accuracy reports, one template for binary64
// and binary32: the same draws, with each format's ranges in its traits.
// Internal to accuracy.cpp and accuracy_float.cpp.
#pragma once

#include <algorithm>
#include <complex>
#include <cstdint>

#include "accuracy.h"

namespace accuracy::input_classes {

template <class T>
struct format;

template <>
struct format<double> {
    using bits = std::uint64_t;
    static constexpr int MIN_EXP = -1074;  // smallest subnormal, 2^-1074
    static constexpr int MIN_NORMAL_EXP = -1022;
    static constexpr int MAX_EXP = 1023;  // binade of the largest finite
    static constexpr int FRACTION_BITS = 52;
    static constexpr bits INFINITY_BITS = 0x7FF0'0000'0000'0000u;
    static constexpr int AXIS_X_LOW = -1000;  // near_axis: the lowest binade of x,
    static constexpr int AXIS_GAP = 1100;     // and at most so many binades from x down to y
    static constexpr int HUGE_LOW = 1000;         // extremes: the lowest binade of a huge part
    static constexpr int PAIRED_HUGE_LOW = 900;  // subnormal_and_huge: the same
};

template <>
struct format<float> {
    using bits = std::uint32_t;
    static constexpr int MIN_EXP = -149;  // smallest subnormal, 2^-149
    static constexpr int MIN_NORMAL_EXP = -126;
    static constexpr int MAX_EXP = 127;  // binade of the largest finite
    static constexpr int FRACTION_BITS = 23;
    static constexpr bits INFINITY_BITS = 0x7F80'0000u;
    static constexpr int AXIS_X_LOW = -120;
    static constexpr int AXIS_GAP = 300;
    static constexpr int HUGE_LOW = 110;
    static constexpr int PAIRED_HUGE_LOW = 90;
};

// A value in [2^e, 2^(e+1)) with a random fraction, e in [MIN_EXP, MAX_EXP];
// below 2^MIN_NORMAL_EXP it is subnormal.
template <class T>
T with_exponent(generator& g, int e) {
    using F = format<T>;
    using B = typename F::bits;
    const B r = static_cast<B>(g.next());
    B b;
    if (e >= F::MIN_NORMAL_EXP) {
        const B fraction = (B{1} << F::FRACTION_BITS) - 1;
        b = (static_cast<B>(e - F::MIN_NORMAL_EXP + 1) << F::FRACTION_BITS) | (r & fraction);
    } else {
        // Subnormal: the leading one at bit e - MIN_EXP, random bits below it.
        const B lead = B{1} << (e - F::MIN_EXP);
        b = lead | (r & (lead - 1));
    }
    return __builtin_bit_cast(T, b);
}

template <class T>
T with_sign(generator& g, T v) {
    return g.coin() ? -v : v;
}

template <class T>
T anywhere(generator& g) {
    return with_sign(g, with_exponent<T>(g, g.uniform(format<T>::MIN_EXP, format<T>::MAX_EXP)));
}

// |y| from 1 to AXIS_GAP binades below |x|: the real axis approached, down to
// where the quotient part underflows to zero.
template <class T>
std::complex<T> near_axis(generator& g, bool negative_x) {
    using F = format<T>;
    const int ex = g.uniform(F::AXIS_X_LOW, F::MAX_EXP);
    const int ey = std::max(ex - g.uniform(1, F::AXIS_GAP), F::MIN_EXP);
    const T x = with_exponent<T>(g, ex);
    return {negative_x ? -x : x, with_sign(g, with_exponent<T>(g, ey))};
}

template <class T>
std::complex<T> quadrants(generator& g) {
    return {anywhere<T>(g), anywhere<T>(g)};
}
template <class T>
std::complex<T> near_negative_axis(generator& g) {
    return near_axis<T>(g, true);
}
template <class T>
std::complex<T> near_positive_axis(generator& g) {
    return near_axis<T>(g, false);
}

// |y| equal to |x| or a few to 2^FRACTION_BITS units of the last place away.
template <class T>
std::complex<T> near_diagonal(generator& g) {
    using F = format<T>;
    using B = typename F::bits;
    const T x = with_exponent<T>(g, g.uniform(F::MIN_EXP, F::MAX_EXP));
    const B bx = __builtin_bit_cast(B, x);
    // Below 2^FRACTION_BITS (the shift is at least 64 - FRACTION_BITS).
    const B delta = static_cast<B>(g.next() >> (63 - F::FRACTION_BITS + g.uniform(1, F::FRACTION_BITS)));
    B by = g.coin() ? bx + delta : bx - delta;
    if (by == 0 || by >= F::INFINITY_BITS) {
        by = bx;
    }
    return {with_sign(g, x), with_sign(g, __builtin_bit_cast(T, by))};
}

template <class T>
T huge(generator& g) {
    return with_exponent<T>(g, g.uniform(format<T>::HUGE_LOW, format<T>::MAX_EXP));
}
template <class T>
T subnormal(generator& g) {
    return with_exponent<T>(g, g.uniform(format<T>::MIN_EXP, format<T>::MIN_NORMAL_EXP - 1));
}

// Each part near the largest finite or subnormal.
template <class T>
std::complex<T> extremes(generator& g) {
    const T x = g.coin() ? huge<T>(g) : subnormal<T>(g);
    const T y = g.coin() ? huge<T>(g) : subnormal<T>(g);
    return {with_sign(g, x), with_sign(g, y)};
}

template <class T>
std::complex<T> subnormal_and_huge(generator& g) {
    const T s = with_sign(g, subnormal<T>(g));
    const T h = with_sign(g, with_exponent<T>(g, g.uniform(format<T>::PAIRED_HUGE_LOW, format<T>::MAX_EXP)));
    return g.coin() ? std::complex<T>(s, h) : std::complex<T>(h, s);
}

}  // namespace accuracy::input_classes
