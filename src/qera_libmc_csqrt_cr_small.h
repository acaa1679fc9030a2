// SPDX-License-Identifier: MIT
// csqrt_cr_scalar for operands below 2^-1021: the x87 evaluation from
// operands that enter it as normal binary64 numbers, the rounding test on the
// binary64 grid down to the subnormal range, and the parts rounded, and their
// flags raised, in integers and SSE. doc/csqrt-cr-rounding.md gives the
// error bound and the argument in full.
#ifndef QERA_LIBMC_CSQRT_CR_SMALL_H
#define QERA_LIBMC_CSQRT_CR_SMALL_H

#include <emmintrin.h>

#include <cstdint>

#include "qera_libmc_csqrt_cr_path.h"
#include "qera_libmc_fpbits.h"

namespace qera::csqrt_cr {
namespace {

// ---- the evaluation ------------------------------------------------------------

// |v| as with_lead - lead, both normal binary64 numbers or +0: for a
// subnormal |v| = f 2^-1074, with_lead = 2^-1022 + f 2^-1074 (the same
// fraction under the smallest normal exponent) and lead = 2^-1022; for a
// normal |v|, |v| and +0. The difference is exact in extended (a subnormal
// has at most 52 significant bits), so the x87 unit never loads a subnormal
// double. Both operands at once, in the lanes of an SSE register, with
// integer SIMD operations only, which denormals-are-zero does not touch: an
// exponent field of zero in a lane makes its high word, and then its lead,
// 2^-1022's (the low words compare equal to zero always, and 2^-1022's are
// zero).
struct entering {
    alignas(16) double with_lead[2];  // for |x|, |y|
    alignas(16) double lead[2];
};

constexpr std::uint64_t MIN_NORMAL_BITS = 0x0010'0000'0000'0000u;  // 2^-1022

[[gnu::always_inline]] inline void entering_of(double x, double y, entering& p) {
    const __m128i v = _mm_castpd_si128(_mm_unpacklo_pd(_mm_set_sd(x), _mm_set_sd(y)));
    const __m128i magnitude = _mm_and_si128(v, _mm_set1_epi64x(static_cast<long long>(~SIGN_BIT)));
    const __m128i exponent = _mm_and_si128(magnitude, _mm_set1_epi64x(0x7FF0'0000'0000'0000));
    const __m128i zero = _mm_cmpeq_epi32(exponent, _mm_setzero_si128());
    const __m128i lead = _mm_and_si128(zero, _mm_set1_epi64x(static_cast<long long>(MIN_NORMAL_BITS)));
    _mm_store_si128(reinterpret_cast<__m128i*>(p.with_lead), _mm_or_si128(magnitude, lead));
    _mm_store_si128(reinterpret_cast<__m128i*>(p.lead), lead);
}

// h = |x| / 2 and k = |y| / 2, exact in extended, then as in evaluate:
// n = h*h + k*k, r = sqrt(n), s = sqrt(h + r), q = k / s, each rounded to 64
// bits under the control word in force. Every value lies between 2^-2150
// and 2^2049 in magnitude, every operand is a normal double or an extended
// value in that range, so inexact is all the block can raise. It ends with
// q and s on the stack, q on top.
#define QERA_CSQRT_CR_SMALL_CHAIN      \
    "fldl %[a1]\n\t"                   \
    "fsubl %[a0]\n\t"                  \
    "fmull %[half]\n\t" /* h */        \
    "fldl %[b1]\n\t"                   \
    "fsubl %[b0]\n\t"                  \
    "fmull %[half]\n\t" /* k, h */     \
    "fld %%st(1)\n\t"                  \
    "fmul %%st(0), %%st\n\t"           \
    "fld %%st(1)\n\t"                  \
    "fmul %%st(0), %%st\n\t"           \
    "faddp %%st, %%st(1)\n\t" /* n */  \
    "fsqrt\n\t"               /* r */  \
    "faddp %%st, %%st(2)\n\t" /* k, h + r */ \
    "fxch\n\t"                         \
    "fsqrt\n\t"               /* s, k */ \
    "fxch\n\t"                         \
    "fdiv %%st(1), %%st\n\t"  /* q = st / st(1), s */

// The parts' extended values.
[[gnu::always_inline]] inline void evaluate_small(const entering& in, extended_parts& p) {
    __asm__ volatile(QERA_CSQRT_CR_SMALL_CHAIN
                     "fstpt %[q]\n\t"
                     "fstpt %[r]"
                     : [r] "=m"(p.root), [q] "=m"(p.quotient)
                     : [a1] "m"(in.with_lead[0]), [a0] "m"(in.lead[0]), [b1] "m"(in.with_lead[1]), [b0] "m"(in.lead[1]),
                       [half] "m"(HALF_D)
                     : "st", "st(1)", "st(2)", "st(3)");
}

// The same, with the parts also left in x87 registers, for
// store_small_parts once they are known to be far from every point of the
// grid: the parts' own stores raise flags, which a part near a point must
// not have raised.
struct x87_parts {
    long double quotient;
    long double root;
};

[[gnu::always_inline]] inline x87_parts evaluate_small_kept(const entering& in, extended_parts& p) {
    x87_parts k;
    __asm__ volatile(QERA_CSQRT_CR_SMALL_CHAIN
                     "fld %%st(0)\n\t"
                     "fstpt %[q]\n\t"
                     "fld %%st(1)\n\t"
                     "fstpt %[r]"
                     : [r] "=m"(p.root), [q] "=m"(p.quotient), "=t"(k.quotient), "=u"(k.root)
                     : [a1] "m"(in.with_lead[0]), [a0] "m"(in.lead[0]), [b1] "m"(in.with_lead[1]), [b0] "m"(in.lead[1]),
                       [half] "m"(HALF_D)
                     : "st(2)", "st(3)");
    return k;
}

// Both parts stored to binary64 under the control word in force: each
// rounded once, raising as one correctly rounded operation (inexact, and
// underflow when tiny after rounding and inexact). The quotient part can be
// subnormal; see SMALL_STORES_FAST.
[[gnu::always_inline]] inline void store_small_parts(const x87_parts& k, double& root, double& quotient) {
    __asm__ volatile("fstpl %[q]\n\t"
                     "fstpl %[r]"
                     : [q] "=m"(quotient), [r] "=m"(root)
                     : "t"(k.quotient), "u"(k.root)
                     : "st", "st(1)");
}

#undef QERA_CSQRT_CR_SMALL_CHAIN

// ---- the rounding test ---------------------------------------------------------
// The grid G of a mode. In round to nearest: in [2^e, 2^(e+1)) the
// multiples of 2^(e-53) for e >= -1023, and the multiples of 2^-1076 below
// 2^-1023; in the directed modes the multiples of 2^(e-52) for e >= -1023
// and of 2^-1075 below. G holds every point where, in that mode, the
// rounding of a positive value changes, or its exactness, or its tininess
// after rounding (2^-1022 - 2^-1076 in round to nearest, 2^-1022 - 2^-1075
// and 2^-1022 in the directed modes). In units of an extended value in
// [2^e, 2^(e+1)), 2^(e-63), the points of G lie 2^k apart, with
// k = k0 + max(0, -1023 - e): k0 = 10 in round to nearest, 11 in the
// directed modes.
constexpr int NEAREST_GRID = 10;
constexpr int DIRECTED_GRID = 11;

// Within bound units of a point of the grid k0: the low k bits of m within
// bound of 0 or of 2^k, a mask of 64 - k = min(t, 64 - k0) bits cleared from
// all ones, t = e + 1023 + 64 - k0. When t < 0 (below 2^-1077 in round to
// nearest, 2^-1076 in the directed modes) no point of the grid lies within
// any bound of the part: the shift, taken mod 64, may select any bits, and
// an answer yes only costs time.
[[gnu::always_inline]] inline int near_grid(const ext80& v, std::uint64_t bound, int k0) {
    const int t = static_cast<int>(v.se) - (EXT_BIAS - 1023) + (64 - k0);
    const int shift = t < 64 - k0 ? t : 64 - k0;
    return near_multiple(v.m, bound, ~std::uint64_t{0} >> (shift & 63));
}

// Whether the parts of evaluate_small, made under rounding control erc (0,
// or the caller's rc when only that differs from EVAL_CW), round and raise
// in the caller's mode rc as the exact parts do: both far from every point
// of G. Then neither part is exact. The root part, at least 2^-538, is
// tested on its binade's fixed grid.
[[gnu::always_inline]] inline bool small_settles_fast(const ext80& root, const ext80& quotient, unsigned rc,
                                                      unsigned erc) {
    const int k0 = rc == 0 ? NEAREST_GRID : DIRECTED_GRID;
    const std::uint64_t root_bound = erc == 0 ? ROOT_BOUND : DIRECTED_ROOT_BOUND;
    const std::uint64_t quotient_bound = erc == 0 ? QUOTIENT_BOUND : DIRECTED_QUOTIENT_BOUND;
    return !(near_multiple(root.m, root_bound, rc == 0 ? POINT_MASK : NUMBER_MASK) |
             near_grid(quotient, quotient_bound, k0));
}

// ---- rounding in integers --------------------------------------------------------
// Without a branch: every choice below depends on the x87 results, known
// late, and a mispredicted branch there would also throw away the next
// call's work.

// How rc rounds a part with sign bit sign, as 0 or 1: in round to nearest
// the bit below the part's last place decides (nearest = 1); in a directed
// mode away from zero or not (away).
struct rounding_rule {
    std::uint64_t nearest;
    std::uint64_t away;
};

[[gnu::always_inline]] inline rounding_rule rule_of(std::uint64_t sign, unsigned rc) {
    const std::uint64_t negative = sign >> 63;
    // rc: 0 nearest, 1 downward (away for a negative part), 2 upward (for a
    // positive one), 3 toward zero.
    const std::uint64_t away = (static_cast<std::uint64_t>(rc == 1) & negative) |
                               (static_cast<std::uint64_t>(rc == 2) & (negative ^ 1));
    return {static_cast<std::uint64_t>(rc == 0), away};
}

// One unit added or not: below_bit is the bit below the last place, and the
// part is not a midpoint.
[[gnu::always_inline]] inline std::uint64_t away_of(rounding_rule r, std::uint64_t below_bit) {
    return (below_bit & r.nearest) | r.away;
}

// The binary64 pattern of a normal part with magnitude v, far from every
// point of G, and sign bit sign: the magnitude cut to 53 bits, plus one unit
// when it rounds away from zero; the leading bit carries into the exponent
// field.
[[gnu::always_inline]] inline std::uint64_t rounded_normal(const ext80& v, std::uint64_t sign, rounding_rule r) {
    const std::uint64_t cut = ((static_cast<std::uint64_t>(v.se) - EXT_BIAS + 1022) << 52) + (v.m >> 11);
    return (cut + away_of(r, (v.m >> 10) & 1)) | sign;
}

// The same for a part of any magnitude: d = max(0, -1022 - e) binades below
// 2^-1022, the last place is 2^(e-52) or 2^-1074, 11 + d bits of m below it;
// the exponent field is e + 1022 + 1 for a normal part (the leading bit of
// the cut adds the one) and 0 below. From 2^-1076 down (d >= 54) no bit of m
// is kept. A carry out of the subnormal range gives 2^-1022's pattern.
[[gnu::always_inline]] inline std::uint64_t rounded_any(const ext80& v, std::uint64_t sign, rounding_rule r) {
    const int c = (EXT_BIAS - 1022) - static_cast<int>(v.se);  // -1022 - e
    const int d = c > 0 ? c : 0;
    const std::uint64_t m = v.m & (0 - static_cast<std::uint64_t>(d < 54));
    const std::uint64_t top = m >> ((10 + d) & 63);  // m down to the bit below the last place
    return ((static_cast<std::uint64_t>(d - c) << 52) + (top >> 1) + away_of(r, top & 1)) | sign;
}

// Whether the part is tiny after rounding: rounded to 53 bits with the
// exponent unbounded, below 2^-1022. Only [2^-1023, 2^-1022) needs a look:
// there the 53-bit rounding reaches 2^-1022 when the leading 53 bits of m
// are all ones and it rounds up (to nearest: bit 10 set; v is not a
// multiple of 2^-1076).
[[gnu::always_inline]] inline std::uint64_t tiny_after_rounding(const ext80& v, rounding_rule r) {
    const int e = static_cast<int>(v.se) - EXT_BIAS;
    const std::uint64_t rounded53 = (v.m >> 11) + away_of(r, (v.m >> 10) & 1);
    return static_cast<std::uint64_t>(e < -1023) |
           (static_cast<std::uint64_t>(e == -1023) & static_cast<std::uint64_t>(rounded53 >> 53 == 0));
}

// Raises inexact in MXCSR, and underflow with it when tiny (0 or 1): one
// conversion to binary32 of a normal double, 1 + 2^-52 (inexact, far from
// tiny) or, its pattern shifted right by one, 1.5 2^-511 (inexact and tiny
// in every rounding mode: it rounds to 0 or to 2^-149). Denormals-are-zero
// leaves a normal operand alone; under flush-to-zero the tiny result is
// flushed and raises underflow and inexact all the same. The operand is
// formed in a register: a load from an address that depends on the x87
// results would hold back the next call.
constexpr std::uint64_t FLAG_OPERAND = 0x3FF0'0000'0000'0001u;  // 1 + 2^-52

[[gnu::always_inline]] inline void raise_inexact(std::uint64_t tiny) {
    const double t = __libm_internal_from_bits(FLAG_OPERAND >> tiny);
    float f;
    __asm__ volatile("cvtsd2ss %1, %0" : "=x"(f) : "x"(t));
}

}  // namespace
}  // namespace qera::csqrt_cr

#endif
