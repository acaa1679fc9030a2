// SPDX-License-Identifier: MIT
// csqrt_cr_scalar's exact comparison: the side of a point b on which the
// exact root part or quotient part of sqrt(x + iy) lies, in integers.
//
// With s the root part, q the magnitude of the quotient part and b > 0 near
// the part (b^2 > |x|/2 for the root part): s^2 - q^2 = |x| and 2 s q = |y|,
// so y^2 = 4 s^2 (s^2 - |x|) = 4 q^2 (q^2 + |x|). Both right-hand sides
// increase with s (for s^2 > |x|/2) and with q, hence
//   s > b  <=>  y^2 + 4 b^2 |x| > 4 b^4,
//   q > b  <=>  y^2 > 4 b^2 |x| + 4 b^4,
// with equality for equality. Each is the sign of c - (a + b) for three
// positive terms, each an integer below 2^220 times a power of two.
#ifndef QERA_LIBMC_CSQRT_CR_EXACT_H
#define QERA_LIBMC_CSQRT_CR_EXACT_H

#include <cstdint>

#include "qera_libmc_wide.h"

namespace qera::csqrt_cr {
namespace {

// n 2^e, n below 2^256.
using u256 = wide_int::basic_wide<4>;
struct term {
    u256 n;
    int e;
};

// The sums, in 384 bits.
using acc = wide_int::basic_wide<6>;
using wide_int::add;
using wide_int::compare;
using wide_int::mul;
using wide_int::sub;

// One past the position of the leading bit: t < 2^top(t) <= 2 t.
inline int top(const term& t) { return t.e + wide_int::bit_length(t.n); }

// t in units of 2^base, for base <= t.e and top(t) - base <= 384.
inline acc place(const term& t, int base) { return wide_int::shifted<acc::LIMBS>(t.n, t.e - base); }

inline int min3(int a, int b, int c) {
    const int m = a < b ? a : b;
    return m < c ? m : c;
}

// The sign of a - b for two terms: by leading bits, then aligned (two terms
// with the same leading position span at most 256 bits).
inline int compare_terms(const term& a, const term& b) {
    const int ta = top(a);
    const int tb = top(b);
    if (ta != tb) {
        return ta < tb ? -1 : 1;
    }
    const int base = a.e < b.e ? a.e : b.e;
    return compare(place(a, base), place(b, base));
}

// The sign of c - (a + b), for a, b and c positive.
inline int compare_with_sum(const term& c, const term& a, const term& b) {
    const bool a_larger = top(a) >= top(b);
    const term& big = a_larger ? a : b;
    const term& small = a_larger ? b : a;
    const int t_big = top(big);
    const int t_c = top(c);
    // a + b lies in [2^(t_big - 1), 2^(t_big + 1)).
    if (t_c > t_big + 1) {
        return 1;
    }
    if (t_c < t_big - 1) {
        return -1;
    }
    if (top(small) >= t_big - 128) {
        // Every term's lowest bit is at most 220 bits below its leading one,
        // so all three fit 2^(t_big + 1) / 2^(t_big - 128 - 220): 349 bits.
        const int base = min3(a.e, b.e, c.e);
        return compare(place(c, base), add(place(a, base), place(b, base)));
    }
    // small < 2^(t_big - 128): settle c - big exactly (it spans at most 222
    // bits), then compare what is left with small.
    const int base = c.e < big.e ? c.e : big.e;
    const acc pc = place(c, base);
    const acc pb = place(big, base);
    if (compare(pc, pb) <= 0) {
        return -1;
    }
    const acc d = sub(pc, pb);
    const term rest = {wide_int::shifted<4>(d, 0), base};  // d < 2^222
    return compare_terms(rest, small);
}

// ---- the terms from the operands ---------------------------------------------------

// |v| = M 2^e for a finite non-zero binary64 v.
struct operand {
    std::uint64_t M;
    int e;
};

inline operand operand_of(std::uint64_t bits) {
    const std::uint64_t biased = (bits >> 52) & 0x7FF;
    const std::uint64_t f = bits & 0x000F'FFFF'FFFF'FFFFu;
    if (biased == 0) {
        return {f, -1074};
    }
    return {f | 0x0010'0000'0000'0000u, static_cast<int>(biased) - 1075};
}

enum class part { root, quotient };

// The sign of v - b, v the exact part of sqrt(x + iy) (x, y finite and
// non-zero, given by their bits) and b = B 2^eb a point near it.
inline int exact_side(part which, std::uint64_t x_bits, std::uint64_t y_bits, std::uint64_t B, int eb) {
    const operand X = operand_of(x_bits);
    const operand Y = operand_of(y_bits);
    const wide_int::basic_wide<1> x{{X.M}}, y{{Y.M}}, b{{B}};
    const wide_int::basic_wide<2> b2 = mul<2>(b, b);  // B^2, below 2^128
    const term y2 = {mul<4>(y, y), 2 * Y.e};
    const term b2x = {mul<4>(b2, x), 2 * eb + X.e + 2};  // 4 b^2 |x|
    const term b4 = {mul<4>(b2, b2), 4 * eb + 2};        // 4 b^4
    if (which == part::root) {
        return -compare_with_sum(b4, y2, b2x);
    }
    return compare_with_sum(y2, b2x, b4);
}

// ---- exact roots ---------------------------------------------------------------------

// m 2^e for a positive binary64 pattern, m odd.
inline operand odd_form(std::uint64_t bits) {
    const operand v = operand_of(bits);
    const int z = __builtin_ctzll(v.M);
    return {v.M >> z, v.e + z};
}

// m1 2^e1 == m2 2^e2, for odd m1 and m2.
inline bool equal_odd(unsigned __int128 m1, int e1, std::uint64_t m2, int e2) { return e1 == e2 && m1 == m2; }

// The odd part of a non-zero 128-bit integer, with its exponent.
inline unsigned __int128 odd_part(unsigned __int128 m, int& e) {
    const std::uint64_t lo = static_cast<std::uint64_t>(m);
    const int z = lo != 0 ? __builtin_ctzll(lo) : 64 + __builtin_ctzll(static_cast<std::uint64_t>(m >> 64));
    e += z;
    return m >> z;
}

// Whether S + iQ, S and Q positive binary64 patterns, is exactly the root of
// |x| + i|y| (so that (S, Q) are the exact parts): 2 S Q = |y| and
// S^2 - Q^2 = |x|, checked in 128-bit integers on the odd parts of the
// numbers.
inline bool exact_root(std::uint64_t x_bits, std::uint64_t y_bits, std::uint64_t S_bits, std::uint64_t Q_bits) {
    const operand X = odd_form(x_bits);
    const operand Y = odd_form(y_bits);
    const operand S = odd_form(S_bits);
    const operand Q = odd_form(Q_bits);
    // S Q is odd, so 2 S Q = |y| needs S Q = Y and one more in the exponent.
    if (!equal_odd(static_cast<unsigned __int128>(S.M) * Q.M, S.e + Q.e + 1, Y.M, Y.e)) {
        return false;
    }
    // Aligned at base = 2 min(S.e, Q.e), without a branch on which is
    // smaller (which an input does not predict).
    const int gap = S.e - Q.e;
    const int negative = gap >> 31;  // all ones for gap < 0
    const int base = 2 * (Q.e + (gap & negative));
    const int ss = 2 * (gap & ~negative);
    const int qs = 2 * (-gap & negative);
    const int s_bits = 64 - __builtin_clzll(S.M);
    const int q_bits = 64 - __builtin_clzll(Q.M);
    // An aligned square beyond 127 bits rules an exact root out: S Q = Y
    // keeps both odd parts below 2^53, so with ss > 0 the difference
    // S^2 2^ss - Q^2 is odd and above 2^125, no odd part of an |x|, and with
    // qs > 0 it is negative.
    if ((2 * s_bits + ss > 127) | (2 * q_bits + qs > 127)) {
        return false;
    }
    const unsigned __int128 s2 = (static_cast<unsigned __int128>(S.M) * S.M) << ss;
    const unsigned __int128 q2 = (static_cast<unsigned __int128>(Q.M) * Q.M) << qs;
    if (s2 <= q2) {
        return false;
    }
    int e = base;
    const unsigned __int128 d = odd_part(s2 - q2, e);
    return equal_odd(d, e, X.M, X.e);
}

}  // namespace
}  // namespace qera::csqrt_cr

#endif
