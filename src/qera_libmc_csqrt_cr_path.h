// SPDX-License-Identifier: MIT
// csqrt_cr_scalar's x87 evaluation, its rounding test and the choice of the
// boundary a part is compared with, shared by the routine and by the
// classifier (qera_libmc_csqrt_cr_classify.h) that tells, for the counting
// build, which path an input takes.
// doc/csqrt-cr-rounding.md gives the error bound and the argument in full.
#ifndef QERA_LIBMC_CSQRT_CR_PATH_H
#define QERA_LIBMC_CSQRT_CR_PATH_H

#include <cstdint>

#include "qera_libmc_csqrt_cr_exact.h"
#include "qera_libmc_fpbits.h"

namespace qera::csqrt_cr {
namespace {

// ---- the x87 control and status words ------------------------------------------

// The evaluation runs under this control word: every exception masked,
// 64-bit precision, round to nearest. It is also the x87 unit's state at
// program start on x86-64 Linux, so most callers need no change of it.
constexpr std::uint16_t EVAL_CW = 0x037F;
// Rounding control in bits 10-11 of the x87 control word: 0 nearest,
// 1 downward, 2 upward, 3 toward zero.
constexpr int X87_RC_SHIFT = 10;
// The precision-control field of the x87 control word (bits 8-9) at 53 bits.
constexpr std::uint16_t PC53_CW = 0x027F;
constexpr std::uint16_t X87_FLAGS = 0x003F;    // IE DE ZE OE UE PE
constexpr std::uint16_t X87_INEXACT = 0x0020;  // PE

// What the caller had: the x87 control word, the x87 status word when it
// was read (see status_needed), and whether its inexact flag was raised.
struct caller_state {
    std::uint16_t cw;
    std::uint16_t sw;
    bool sw_read;
    bool inexact_seen;  // the caller's inexact flag raised in MXCSR, or in sw when read
};

constexpr std::uint32_t MXCSR_INEXACT = 0x0020;  // PE

[[gnu::always_inline]] inline std::uint32_t read_mxcsr() {
    std::uint32_t csr;
    __asm__ volatile("stmxcsr %0" : "=m"(csr));
    return csr;
}

// Whether the quotient part of sqrt(x + iy), for |x| and |y| at least
// 2^-1021, is at least 2^-1000. q = |y| / (2s) with s^2 <= |z| <= 2 max(|x|,
// |y|): for |y| >= |x|, q >= sqrt(|y| / 8) >= 2^-512; otherwise q >= |y| /
// sqrt(8 |x|) > 2^(ey - ex/2 - 2) for the exponents ex and ey of |x| and |y|,
// at least 2^-1000 when 2 ey - ex >= -1996, that is, for the biased
// exponents, 2 By - Bx >= -973.
[[gnu::always_inline]] inline bool quotient_not_small(std::uint64_t x_bits, std::uint64_t y_bits) {
    const int bx = static_cast<int>((x_bits >> 52) & 0x7FF);
    const int by = static_cast<int>((y_bits >> 52) & 0x7FF);
    return 2 * by - bx >= -973;
}

// The control word goes to memory (fnstcw has only a memory form), into an
// object of its own that the fast path reads when it first needs it; the
// caller_state's copy is filled in only off the fast path. A load that
// spanned the control word's store and another would wait for both to
// complete. The status word, when it is read, goes straight to a register.
//
// The flags a caller sees (fetestexcept) are those of both units together.
// The general case's evaluation raises inexact in the x87 unit, and nothing
// else while its quotient part is at least 2^-1000 (its stores of that part
// to binary64 could underflow otherwise). So when MXCSR's inexact flag is
// raised and the quotient is not small (quiet), nothing the evaluation
// raises is visible, and the status word is not read: on Intel processors
// that read waits for every earlier x87 instruction, which keeps calls from
// overlapping. Unread, the status word leaves inexact_seen true; so when
// inexact_seen is false, the status word was read.
[[gnu::always_inline]] inline bool status_needed(std::uint32_t csr, bool quiet) {
    return !(((csr & MXCSR_INEXACT) != 0) & quiet);
}

// The caller's state with the status word unread (MXCSR's inexact raised),
// or read beside MXCSR's csr; cw is left for the caller to fill in when it
// leaves the fast path.
[[gnu::always_inline]] inline caller_state state_unread() {
    caller_state c;
    c.cw = 0;
    c.sw = 0;
    c.sw_read = false;
    c.inexact_seen = true;
    return c;
}

[[gnu::always_inline]] inline caller_state state_read(std::uint32_t csr) {
    caller_state c;
    c.cw = 0;
    __asm__ volatile("fnstsw %0" : "=a"(c.sw));
    c.sw_read = true;
    c.inexact_seen = ((csr & MXCSR_INEXACT) != 0) | ((c.sw & X87_INEXACT) != 0);
    return c;
}

// Both x87 words as the caller left them, and whether its inexact flag is
// raised in either unit.
[[gnu::always_inline]] inline caller_state read_state() {
    caller_state s;
    __asm__ volatile("fnstcw %[cw]\n\tfnstsw %[sw]" : [cw] "=m"(s.cw), [sw] "=a"(s.sw));
    s.sw_read = true;
    s.inexact_seen = ((s.sw & X87_INEXACT) != 0) || (read_mxcsr() & MXCSR_INEXACT) != 0;
    return s;
}

// Raises inexact in MXCSR: 1 + 2^-60 is inexact in every rounding mode, and
// its operands are normal, so flush-to-zero and denormals-are-zero do not
// touch it.
[[gnu::always_inline]] inline void raise_mxcsr_inexact() {
    double one = 1.0;
    static constexpr double TINY = 0x1p-60;
    __asm__ volatile("addsd %1, %0" : "+x"(one) : "m"(TINY));
}

[[gnu::always_inline]] inline unsigned rounding_of(std::uint16_t cw) { return (cw >> X87_RC_SHIFT) & 3u; }

// fldcw raises nothing; volatile keeps it in place among the x87 blocks.
[[gnu::always_inline]] inline void load_cw(const std::uint16_t& cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }

// ---- the evaluation ------------------------------------------------------------

// An x87 extended value in memory: significand m (explicit leading bit) and
// sign with biased exponent.
struct ext80 {
    std::uint64_t m;
    std::uint16_t se;
};

constexpr int EXT_BIAS = 16383;

// The magnitudes of both parts in extended, and as the evaluation's stores
// to binary64 rounded them, under its rounding control (the fast paths'
// results).
struct extended_parts {
    ext80 root;
    ext80 quotient;
    double root_double;
    double quotient_double;
};


constexpr double HALF_D = 0x1p-1;

// The general case from h = |x| / 2 and k = |y| / 2, under the control
// word in force (the caller's, or EVAL_CW): n = h*h + k*k, r = sqrt(n),
// s = sqrt(h + r), q = k / s, each rounded under its precision and rounding
// controls. Under EVAL_CW these are the values of n/4, r/2, s and q of the evaluation from |x|
// and |y| themselves (see evaluate_unhalved), operation by operation, since
// scaling by a power of two commutes with rounding in the extended range; so
// the same error bounds hold. Every value lies between 2^-2150 and 2^2049 in
// magnitude, far inside that range: no arithmetic step overflows,
// underflows or divides by zero, and each raises inexact at most. The
// stores of the parts to binary64 raise inexact when they are inexact, and
// underflow besides when the quotient part is tiny in binary64 (below
// 2^-1022 after rounding with an unbounded exponent).
[[gnu::always_inline]] inline void evaluate(const double& h, const double& k, extended_parts& p) {
    __asm__ volatile(
        "fldl %[h]\n\t"            // h
        "fmull %[h]\n\t"           // h*h
        "fldl %[k]\n\t"            // k, h*h
        "fmull %[k]\n\t"           // k*k, h*h
        "faddp %%st, %%st(1)\n\t"  // n
        "fsqrt\n\t"                // r
        "faddl %[h]\n\t"           // h + r
        "fsqrt\n\t"                // s
        "fld %%st(0)\n\t"          // s, s
        "fdivrl %[k]\n\t"          // k / s, s
        "fstl %[qn]\n\t"
        "fstpt %[q]\n\t"           // s
        "fstl %[rn]\n\t"
        "fstpt %[r]"
        : [r] "=m"(p.root), [q] "=m"(p.quotient), [rn] "=m"(p.root_double), [qn] "=m"(p.quotient_double)
        : [h] "m"(h), [k] "m"(k)
        : "st", "st(1)");
}

// The evaluation from a = |x| and b = |y| themselves, for the operands whose
// halving could be inexact: n = a*a + b*b, r = sqrt(n), s = sqrt((a + r) *
// 0.5), q = (b * 0.5) / s, the products by 0.5 exact.
inline extended_parts evaluate_unhalved(const double& a, const double& b) {
    extended_parts p;
    __asm__ volatile(
        "fldl %[a]\n\t"
        "fmull %[a]\n\t"
        "fldl %[b]\n\t"
        "fmull %[b]\n\t"
        "faddp %%st, %%st(1)\n\t"
        "fsqrt\n\t"
        "faddl %[a]\n\t"
        "fmull %[half]\n\t"
        "fsqrt\n\t"
        "fldl %[b]\n\t"
        "fmull %[half]\n\t"
        "fdiv %%st(1), %%st\n\t"  // st = st / st(1)
        "fstpt %[q]\n\t"
        "fstpt %[r]"
        : [r] "=m"(p.root), [q] "=m"(p.quotient)
        : [a] "m"(a), [b] "m"(b), [half] "m"(HALF_D)
        : "st", "st(1)");
    return p;
}

// ---- the rounding test -----------------------------------------------------------
// In units of its own last place (2^(e-63) for a value in [2^e, 2^(e+1))),
// the extended root part evaluated to nearest is within 2.5 + 5u of the
// exact one and the quotient part within 3.5 + 6u (u = 2^-64). The
// boundaries that decide how a positive value
// rounds to binary64, and what it raises, in any mode, lie on this set B:
//   - from 2^-1022 up, the binary64 numbers and the midpoints between them:
//     in [2^e, 2^(e+1)) the multiples of 2^(e-53);
//   - below 2^-1022, the multiples of 2^-1075 (subnormals and their
//     midpoints; 2^-1022 - 2^-1075 is where upward rounding stops being tiny);
//   - 2^-1022 - 2^-1076, where round to nearest stops being tiny.
// Points of B are at least 2^-55 of their value apart. A part whose extended
// value lies more than its bound from every point of B rounds, and raises,
// as the exact part does. Only some points matter in each mode: in the
// directed modes the binary64 numbers; in round to nearest the midpoints,
// and the binary64 numbers for the inexact flag, which is settled once one
// part is far from them.
constexpr std::uint64_t ROOT_BOUND = 2;      // units: a distance of 3 is safe
constexpr std::uint64_t QUOTIENT_BOUND = 3;  // a distance of 4 is safe
// Evaluated under a directed rounding control instead, each operation errs
// by less than one unit instead of half of one, all in one direction: the
// root part within 5 + 18u units and the quotient part within 5 + 8u. So a
// distance of 6 is safe for both; the quotient's bound is kept looser than
// it needs to be.
constexpr std::uint64_t DIRECTED_ROOT_BOUND = 5;
constexpr std::uint64_t DIRECTED_QUOTIENT_BOUND = 7;

// Within bound units of a multiple of mask + 1 units (the low bits); an int,
// so that tests combine with | and & without branches.
[[gnu::always_inline]] inline int near_multiple(std::uint64_t m, std::uint64_t bound, std::uint64_t mask) {
    return ((m + bound) & mask) <= 2 * bound;
}

constexpr std::uint64_t NUMBER_MASK = 0x7FF;  // the 11 bits below a binary64 significand
constexpr std::uint64_t POINT_MASK = 0x3FF;   // numbers and midpoints
constexpr std::uint64_t MIDPOINT = 0x400;
// The quotient part's fast test needs it at least 2^-1021: from there on
// every value within its bound lies in the normal range.
constexpr unsigned QUOTIENT_FAST_FROM = EXT_BIAS - 1021;

// Whether converting the two extended parts rounds and raises as the exact
// parts do, read off the parts' bits; rc is the rounding control.
[[gnu::always_inline]] inline bool settles_fast(const extended_parts& p, unsigned rc) {
    const std::uint64_t r = p.root.m;
    const std::uint64_t q = p.quotient.m;
    const bool r_number = near_multiple(r, ROOT_BOUND, NUMBER_MASK);
    const bool q_number = near_multiple(q, QUOTIENT_BOUND, NUMBER_MASK);
    const bool tiny = p.quotient.se < QUOTIENT_FAST_FROM;
    if (rc != 0) {
        return !(r_number | q_number | tiny);
    }
    const bool r_point = near_multiple(r, ROOT_BOUND, POINT_MASK);
    const bool q_point = near_multiple(q, QUOTIENT_BOUND, POINT_MASK);
    // Near a point but not a number: near a midpoint.
    return !((r_point & !r_number) | (q_point & !q_number) | (r_number & q_number) | tiny);
}

// ---- the paths ---------------------------------------------------------------------
// The routine and its counting build decide with these, so that the counts
// are the routine's.

// The fastest path: the evaluation ran under EVAL_CW (round to nearest),
// and both parts are more than their bounds from every binary64 number and
// midpoint, with the quotient part at least 2^-1021. Each store rounded its
// part as the exact part rounds.
[[gnu::always_inline]] inline bool settles_nearest(const extended_parts& p, std::uint16_t cw) {
    return !((cw != EVAL_CW) | near_multiple(p.root.m, ROOT_BOUND, POINT_MASK) |
             near_multiple(p.quotient.m, QUOTIENT_BOUND, POINT_MASK) | (p.quotient.se < QUOTIENT_FAST_FROM));
}

// The directed modes' path: the evaluation ran under EVAL_CW with another
// rounding control, each step rounded in that mode, and both parts are more
// than the directed bounds from every binary64 number, with the quotient at
// least 2^-1021. Each store rounded its magnitude as the exact magnitude
// rounds.
[[gnu::always_inline]] inline bool settles_directed(const extended_parts& p, std::uint16_t cw) {
    return static_cast<int>(rounding_of(cw) != 0) & static_cast<int>((cw & ~(3u << X87_RC_SHIFT)) == EVAL_CW) &
           !(near_multiple(p.root.m, DIRECTED_ROOT_BOUND, NUMBER_MASK) |
             near_multiple(p.quotient.m, DIRECTED_QUOTIENT_BOUND, NUMBER_MASK) |
             (p.quotient.se < QUOTIENT_FAST_FROM));
}

// Both parts of an evaluation under EVAL_CW near binary64 numbers, in the
// normal range: perhaps an exact root, whose parts are then those numbers,
// the parts rounded to nearest (a part within 3 units of a number lies
// strictly between the midpoints around it, at least 512 units away).
[[gnu::always_inline]] inline bool may_be_exact(const extended_parts& p) {
    return near_multiple(p.root.m, ROOT_BOUND, NUMBER_MASK) & near_multiple(p.quotient.m, QUOTIENT_BOUND, NUMBER_MASK) &
           (p.quotient.se >= QUOTIENT_FAST_FROM);
}

// The binary64 pattern of a part placed with sign bit sign, from its
// magnitude stored rounded in the directed mode rc: for a negative part in
// round downward (upward) the magnitude rounds upward (downward), to the
// binary64 number next to the stored one, as the part is no binary64
// number; toward zero rounds both alike.
[[gnu::always_inline]] inline std::uint64_t placed_directed(double stored, std::uint64_t sign, unsigned rc) {
    const std::uint64_t b = __libm_internal_bits(stored);
    const std::uint64_t negative = sign >> 63;
    return (b + (negative & (rc == 1)) - (negative & (rc == 2))) | sign;
}

// The binary64 pattern of a settled part with magnitude v (normal in
// binary64; no binary64 number for a directed rc, not a midpoint to
// nearest) and sign bit sign, rounded under rc: the magnitude cut to 53
// bits, plus one unit when it rounds away from zero. The leading bit of the
// significand carries into the exponent field.
[[gnu::always_inline]] inline std::uint64_t rounded(const ext80& v, std::uint64_t sign, unsigned rc) {
    const std::uint64_t cut = ((static_cast<std::uint64_t>(v.se) - EXT_BIAS + 1022) << 52) + (v.m >> 11);
    const bool above_midpoint = (v.m & NUMBER_MASK) > MIDPOINT;
    // rc: 0 nearest, 1 downward, 2 upward, 3 toward zero.
    const bool away = rc == 0 ? above_midpoint : (rc == 1 ? sign != 0 : (rc == 2 ? sign == 0 : false));
    return (cut + away) | sign;
}

// ---- the boundary near a part ------------------------------------------------------

// A positive point b = B 2^e of B (B below 2^55).
struct boundary {
    bool found;
    std::uint64_t B;
    int e;
};

// The one point of B within bound units of the extended value v, if any.
inline boundary boundary_near(const ext80& v, std::uint64_t bound) {
    const int e = static_cast<int>(v.se & 0x7FFFu) - EXT_BIAS;  // v in [2^e, 2^(e+1))
    const std::uint64_t m = v.m;
    // Multiples of 2^h, h = max(e - 53, -1075), are k = h - (e - 63) units apart.
    const int h = e - 53 > -1075 ? e - 53 : -1075;
    const int k = h - (e - 63);
    if (k < 64) {
        const std::uint64_t low = m & ((std::uint64_t{1} << k) - 1);
        if (low <= bound) {
            return {true, m >> k, h};
        }
        if ((std::uint64_t{1} << k) - low <= bound) {
            return {true, (m >> k) + 1, h};
        }
    } else if (k == 64 && 0 - m <= bound) {
        return {true, 1, h};  // v just below 2^-1075
    }
    // 2^-1022 - 2^-1076 is 2^64 - 2^10 units of [2^-1023, 2^-1022).
    constexpr std::uint64_t EDGE = 0xFFFF'FFFF'FFFF'FC00u;
    if (e == -1023 && (m > EDGE ? m - EDGE : EDGE - m) <= bound) {
        return {true, 0x003F'FFFF'FFFF'FFFFu, -1076};
    }
    return {false, 0, 0};
}

// ---- the axes ------------------------------------------------------------------------
// On an axis the one root is w = sqrt(v), v = |x| or |y| / 2. For a normal
// v, sqrtsd gives t = sqrt(v) rounded once in MXCSR's mode, whatever that
// is, and raises inexact exactly when w is no binary64 number, which is
// when the part is inexact in any mode; flush-to-zero and
// denormals-are-zero cannot touch a normal v nor t >= 2^-511. Which of w's
// two neighbours t is, and so its rounding in the x87 control word's mode,
// follows from the sign of v - t^2, decided exactly in integers.

// From 2^-1021 on, halving |y| is exact and v is normal.
constexpr double SSE_AXIS_FROM = 0x1p-1021;

inline double sqrt_sse(double v) {
    double t;
    __asm__ volatile("sqrtsd %1, %0" : "=x"(t) : "x"(v));
    return t;
}

// With t = T 2^e and v = V 2^f (T, V in [2^52, 2^53)), d = f - 2e is 51,
// 52 or 53: for d >= 54, sqrt(v) >= 2^(e+53), a binary64 number above t;
// for d <= 50, sqrt(v) < 1.5 2^(e+51), a binary64 number below t; t is
// neither. t lies within one unit p = 2^e of w = sqrt(v), so
// |v - t^2| = |w - t| (w + t) < p (2t + p), and
// r = (v - t^2) / 2^(2e) = V 2^d - T^2 is an integer with |r| < 2T + 1 <
// 2^54: its low 64 bits, computed modulo 2^64, are r.
struct axis_root {
    std::int64_t r;
    std::uint64_t T;
};

inline axis_root axis_root_of(double t, double v) {
    const std::uint64_t tb = __libm_internal_bits(t);
    const std::uint64_t vb = __libm_internal_bits(v);
    const std::uint64_t T = (tb & 0x000F'FFFF'FFFF'FFFFu) | 0x0010'0000'0000'0000u;
    const std::uint64_t V = (vb & 0x000F'FFFF'FFFF'FFFFu) | 0x0010'0000'0000'0000u;
    const int d = static_cast<int>(vb >> 52) - 2 * static_cast<int>(tb >> 52) + 1075;
    return {static_cast<std::int64_t>((V << d) - T * T), T};
}

// Whether t is w rounded to nearest: (t - l/2)^2 < v < (t + p/2)^2, l the
// distance to t's lower neighbour (p, or p/2 at a power of two), is
// -T + 1/4 < r < T + 1/4 (-T/2 + 1/16 < r at a power of two), that is
// -below < r <= T for the integer r; no midpoint is the root of a binary64,
// so no bound is met with equality. One unsigned comparison: r + below - 1
// wraps to at least 2^64 - 2^54 for r <= -below.
inline bool is_nearest(const axis_root& a) {
    const std::uint64_t below = a.T >> (a.T == 0x0010'0000'0000'0000u);
    return static_cast<std::uint64_t>(a.r) + below - 1 < a.T + below;
}


}  // namespace
}  // namespace qera::csqrt_cr

#endif
