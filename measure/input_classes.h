// SPDX-License-Identifier: MIT
// The random input classes of the accuracy reports and of the routines' own
// paths, one template for binary64 and binary32: the same draws, with each
// format's ranges in its traits. Internal to the measuring library.
#pragma once

#include <algorithm>
#include <cmath>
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
    static constexpr int MODERATE_EXP = 100;     // subnormal_parts: the partner within 2^+-100
    static constexpr int SMALL_SQUARE_BITS = 15;  // small_squares: (a^2 + b^2)^2 below 2^64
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
    static constexpr int MODERATE_EXP = 40;
    static constexpr int SMALL_SQUARE_BITS = 6;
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

// A random integer of exactly `bits` bits (1 to 63).
inline std::uint64_t with_bits(generator& g, int bits) {
    const std::uint64_t top = std::uint64_t{1} << (bits - 1);
    return top | (g.next() & (top - 1));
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

// ---- the inputs of the routines' own paths ----------------------------------

template <class T>
T normal(generator& g) {
    return with_exponent<T>(g, g.uniform(format<T>::MIN_NORMAL_EXP, format<T>::MAX_EXP));
}
template <class T>
T signed_zero(generator& g) {
    return with_sign(g, T(0));
}

// Exactly on an axis: y = +-0 beside a normal or subnormal x, or x = +-0
// beside such a y.
template <class T>
std::complex<T> real_axis(generator& g) {
    return {with_sign(g, normal<T>(g)), signed_zero<T>(g)};
}
template <class T>
std::complex<T> real_axis_subnormal(generator& g) {
    return {with_sign(g, subnormal<T>(g)), signed_zero<T>(g)};
}
template <class T>
std::complex<T> imaginary_axis(generator& g) {
    return {signed_zero<T>(g), with_sign(g, normal<T>(g))};
}
template <class T>
std::complex<T> imaginary_axis_subnormal(generator& g) {
    return {signed_zero<T>(g), with_sign(g, subnormal<T>(g))};
}

// An odd m with m^2 = r modulo 2^bits, for r = 1 modulo 8 (bits <= 64): 1 is
// one modulo 8, and each step adds the bit that makes the next bit of m^2
// right ((m + 2^(b-1))^2 = m^2 + 2^b modulo 2^(b+1) for an odd m, b >= 3).
// Every m' = +-m modulo 2^(bits-1) has m'^2 = r modulo 2^bits too.
inline std::uint64_t square_root_modulo(std::int64_t r, int bits) {
    std::uint64_t m = 1;
    for (int bit = 3; bit < bits; ++bit) {
        const std::uint64_t mask = (std::uint64_t{2} << bit) - 1;
        if (((m * m - static_cast<std::uint64_t>(r)) & mask) != 0) {
            m += std::uint64_t{1} << (bit - 1);
        }
    }
    return m;
}

// On an axis, with the root's magnitude sqrt(v) (v = |x| on the real axis,
// |y| / 2 on the imaginary one) exact or next to a rounding boundary of the
// format's precision p: v is m^2 4^k for an integer m of at most p/2 bits
// (exact, subnormal v too), or (M^2 - r) 4^e for an r = 1 modulo 8 below
// 2^(p/2 - 2) and M odd, with M^2 - r a multiple of 2^p (M of p bits: a
// number) or of 2^(p+2) (M of p + 1 bits: a midpoint), so that v has at most
// p bits and sqrt(v) = (M - r / 2M - ...) 2^e lies within 2^(p/2 - p - 3) ulp
// of M 2^e (2^-30 in binary64, 2^-15 in binary32).
template <class T>
std::complex<T> axis_squares(generator& g) {
    using F = format<T>;
    using u128 = unsigned __int128;
    constexpr int P = F::FRACTION_BITS + 1;
    T v;
    const int kind = g.uniform(0, 2);
    if (kind == 0) {
        const std::uint64_t m = with_bits(g, g.uniform(1, P / 2));
        const std::uint64_t square = m * m;
        const int length = 64 - __builtin_clzll(square);
        // 2k >= MIN_EXP keeps every bit of m^2 4^k; 2v stays finite.
        const int k = g.uniform(-(-F::MIN_EXP / 2), (F::MAX_EXP - length) / 2);
        v = std::ldexp(static_cast<T>(square), 2 * k);
    } else {
        const int spread = 1 << (P / 2 - 6);
        const std::int64_t r = 1 + 8 * static_cast<std::int64_t>(g.uniform(-spread, spread));
        const int bits = kind == 1 ? P : P + 2;
        const std::uint64_t half = std::uint64_t{1} << (bits - 1);
        std::uint64_t m = square_root_modulo(r, bits) & (half - 1);
        if (g.coin()) {
            m = half - m;
        }
        // Of p bits: m + 2^(p-1); of p + 1 bits: m or 2^(p+1) - m, whichever
        // reaches 2^p.
        const std::uint64_t big = kind == 1 ? m | half : std::max(m, half - m);
        const u128 top128 = (static_cast<u128>(big) * big - static_cast<u128>(r)) >> bits;
        const auto top = static_cast<std::uint64_t>(top128);
        // v's binade b normal and 2v finite, of the parity that makes
        // v = (M^2 - r) 4^e.
        const int lead = 63 - __builtin_clzll(top) + bits;
        int b = g.uniform(F::MIN_NORMAL_EXP, F::MAX_EXP - 1);
        if (((b - lead) & 1) != 0) {
            b += b < F::MAX_EXP - 1 ? 1 : -1;
        }
        v = std::ldexp(static_cast<T>(top), b - lead + bits);
    }
    if (g.coin()) {
        return {with_sign(g, v), signed_zero<T>(g)};
    }
    return {signed_zero<T>(g), with_sign(g, 2 * v)};
}

// Both parts subnormal, or one subnormal beside a part within
// 2^+-MODERATE_EXP: subnormal operands, and where y is the subnormal one, a
// subnormal quotient part.
template <class T>
std::complex<T> subnormal_parts(generator& g) {
    const T s = with_sign(g, subnormal<T>(g));
    if (g.coin()) {
        return {s, with_sign(g, subnormal<T>(g))};
    }
    const int m = format<T>::MODERATE_EXP;
    const T other = with_sign(g, with_exponent<T>(g, g.uniform(-m, m)));
    return g.coin() ? std::complex<T>(s, other) : std::complex<T>(other, s);
}

// (a + ib)^2 times 4^k for a and b of 0 to SMALL_SQUARE_BITS bits, not both
// zero, k = 0 half the time: x = a^2 - b^2 and y = 2ab are exact, and so is
// the root; x^2 + y^2 fits in 64 bits before the scaling.
template <class T>
std::complex<T> small_squares(generator& g) {
    using F = format<T>;
    const auto draw = [&g] {
        const int bits = g.uniform(0, F::SMALL_SQUARE_BITS);
        return bits == 0 ? std::int64_t{0} : static_cast<std::int64_t>(with_bits(g, bits));
    };
    std::int64_t a;
    std::int64_t b;
    do {
        a = draw();
        b = draw();
    } while (a == 0 && b == 0);
    // Every bit of x and y stays at or above 2^MIN_EXP, and 2ab 4^k finite.
    const int k = g.coin() ? 0 : g.uniform(-(-F::MIN_EXP / 2), (F::MAX_EXP - 2 * F::SMALL_SQUARE_BITS - 1) / 2);
    const T x = std::ldexp(static_cast<T>(a * a - b * b), 2 * k);
    const T y = std::ldexp(static_cast<T>(2 * a * b), 2 * k);
    return {x, with_sign(g, y)};
}

// Integer parts of 0 to 10 bits, either sign: zeros, axes and exact roots
// among them.
template <class T>
std::complex<T> small_integers(generator& g) {
    const auto part = [&g] {
        const int bits = g.uniform(0, 10);
        return with_sign(g, bits == 0 ? T(0) : static_cast<T>(with_bits(g, bits)));
    };
    const T x = part();
    return {x, part()};
}

// An infinity, a quiet NaN or a signalling NaN (random payloads), or a zero,
// subnormal or normal part; either sign.
template <class T>
T special_part(generator& g, int kind) {
    using F = format<T>;
    using B = typename F::bits;
    constexpr B QUIET = B{1} << (F::FRACTION_BITS - 1);
    const B payload = static_cast<B>(g.next()) & (QUIET - 1);
    switch (kind) {
        case 0: return with_sign(g, __builtin_bit_cast(T, F::INFINITY_BITS));
        case 1: return with_sign(g, __builtin_bit_cast(T, static_cast<B>(F::INFINITY_BITS | QUIET | payload)));
        case 2: return with_sign(g, __builtin_bit_cast(T, static_cast<B>(F::INFINITY_BITS | (payload ? payload : 1))));
        case 3: return signed_zero<T>(g);
        case 4: return with_sign(g, subnormal<T>(g));
        default: return with_sign(g, normal<T>(g));
    }
}

// One part infinite or a NaN, the other any special part.
template <class T>
std::complex<T> infinities_nans(generator& g) {
    const T a = special_part<T>(g, g.uniform(0, 2));
    const T b = special_part<T>(g, g.uniform(0, 5));
    return g.coin() ? std::complex<T>(a, b) : std::complex<T>(b, a);
}

}  // namespace accuracy::input_classes
