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

namespace qera::csqrt_cr {
namespace {

// w 2^e, w below 2^256, least significant limb first.
struct term {
    std::uint64_t w[4];
    int e;
};

constexpr int ACC_LIMBS = 6;  // 384 bits

struct acc {
    std::uint64_t w[ACC_LIMBS];
};

inline int bit_length(const std::uint64_t* w, int n) {
    for (int i = n - 1; i >= 0; --i) {
        if (w[i] != 0) {
            return 64 * i + 64 - __builtin_clzll(w[i]);
        }
    }
    return 0;
}

// One past the position of the leading bit: t < 2^top(t) <= 2 t.
inline int top(const term& t) { return t.e + bit_length(t.w, 4); }

// t in units of 2^base, for base <= t.e and top(t) - base <= 384.
inline acc place(const term& t, int base) {
    acc r = {};
    const int shift = t.e - base;
    const int limb = shift / 64;
    const int bit = shift % 64;
    for (int i = 0; i < 4 && i + limb < ACC_LIMBS; ++i) {
        r.w[i + limb] |= t.w[i] << bit;
        if (bit != 0 && i + limb + 1 < ACC_LIMBS) {
            r.w[i + limb + 1] |= t.w[i] >> (64 - bit);
        }
    }
    return r;
}

inline acc add(const acc& a, const acc& b) {
    acc r;
    unsigned carry = 0;
    for (int i = 0; i < ACC_LIMBS; ++i) {
        const unsigned __int128 t = static_cast<unsigned __int128>(a.w[i]) + b.w[i] + carry;
        r.w[i] = static_cast<std::uint64_t>(t);
        carry = static_cast<unsigned>(t >> 64);
    }
    return r;
}

// a - b for a >= b.
inline acc sub(const acc& a, const acc& b) {
    acc r;
    std::uint64_t borrow = 0;
    for (int i = 0; i < ACC_LIMBS; ++i) {
        const std::uint64_t t = a.w[i] - b.w[i];
        const std::uint64_t next = (a.w[i] < b.w[i]) | (t < borrow);
        r.w[i] = t - borrow;
        borrow = next;
    }
    return r;
}

inline int compare(const acc& a, const acc& b) {
    for (int i = ACC_LIMBS - 1; i >= 0; --i) {
        if (a.w[i] != b.w[i]) {
            return a.w[i] < b.w[i] ? -1 : 1;
        }
    }
    return 0;
}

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
    const term rest = {{d.w[0], d.w[1], d.w[2], d.w[3]}, base};  // d < 2^222
    return compare_terms(rest, small);
}

// ---- the terms from the operands ---------------------------------------------------

inline term product(std::uint64_t a, std::uint64_t b, int e) {
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return {{static_cast<std::uint64_t>(p), static_cast<std::uint64_t>(p >> 64), 0, 0}, e};
}

// (h:l) * m for a 128-bit h:l and a 64-bit m.
inline term product(const term& t, std::uint64_t m, int e) {
    const unsigned __int128 lo = static_cast<unsigned __int128>(t.w[0]) * m;
    const unsigned __int128 hi = static_cast<unsigned __int128>(t.w[1]) * m + static_cast<std::uint64_t>(lo >> 64);
    return {{static_cast<std::uint64_t>(lo), static_cast<std::uint64_t>(hi), static_cast<std::uint64_t>(hi >> 64), 0},
            e};
}

// The square of a 128-bit term's integer.
inline term square(const term& t, int e) {
    const std::uint64_t l = t.w[0];
    const std::uint64_t h = t.w[1];
    const unsigned __int128 ll = static_cast<unsigned __int128>(l) * l;
    const unsigned __int128 lh = static_cast<unsigned __int128>(l) * h;
    const unsigned __int128 hh = static_cast<unsigned __int128>(h) * h;
    term r = {{static_cast<std::uint64_t>(ll), 0, 0, 0}, e};
    // ll + 2 lh 2^64 + hh 2^128
    unsigned __int128 mid = static_cast<unsigned __int128>(static_cast<std::uint64_t>(lh)) * 2 +
                            static_cast<std::uint64_t>(ll >> 64);
    r.w[1] = static_cast<std::uint64_t>(mid);
    unsigned __int128 up = static_cast<unsigned __int128>(static_cast<std::uint64_t>(lh >> 64)) * 2 +
                           static_cast<std::uint64_t>(hh) + static_cast<std::uint64_t>(mid >> 64);
    r.w[2] = static_cast<std::uint64_t>(up);
    r.w[3] = static_cast<std::uint64_t>(hh >> 64) + static_cast<std::uint64_t>(up >> 64);
    return r;
}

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
    const term y2 = product(Y.M, Y.M, 2 * Y.e);
    const term b2 = product(B, B, 2 * eb);
    const term b2x = product(b2, X.M, 2 * eb + X.e + 2);  // 4 b^2 |x|
    const term b4 = square(b2, 4 * eb + 2);               // 4 b^4
    if (which == part::root) {
        return -compare_with_sum(b4, y2, b2x);
    }
    return compare_with_sum(y2, b2x, b4);
}

}  // namespace
}  // namespace qera::csqrt_cr

#endif
