// SPDX-License-Identifier: MIT
// csqrt_cr_scalar's x87 evaluation, its rounding test and the choice of the
// boundary a part is compared with, shared by the routine and by the
// classifier that tells, for the counting build, which path an input takes.
// doc/csqrt-cr-rounding.md gives the error bound and the argument in full.
#ifndef QERA_LIBMC_CSQRT_CR_PATH_H
#define QERA_LIBMC_CSQRT_CR_PATH_H

#include <cstdint>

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

// What the caller had: the x87 control and status words.
struct caller_state {
    std::uint16_t cw;
    std::uint16_t sw;
};

[[gnu::always_inline]] inline caller_state read_state() {
    caller_state s;
    __asm__ volatile("fnstcw %0\n\tfnstsw %1" : "=m"(s.cw), "=m"(s.sw));
    return s;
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

// Each part v, as computed in extended, is d + t: d = v rounded to nearest
// binary64 and t = v - d, which the subtraction gets exactly (d is within a
// factor 2 of v) and which has at most 11 significant bits.
struct evaluation {
    double root_d, root_t;          // s, with the sign it takes in place
    double quotient_d, quotient_t;  // (yq / 2) / s
};

constexpr double HALF_D = 0x1p-1;

// The general case, a = |x| and y finite and non-zero, under EVAL_CW:
// n = a*a + y*y, r = sqrt(n), s = sqrt((a + r) * 0.5), then the quotient
// (yq * 0.5) / s and the root part s * sr, each rounded to 64 bits. yq is y
// for x >= 0 and |y| for x < 0, sr is 1 for x >= 0 and +-1 with the sign of
// y for x < 0, so both come out with the signs they have in place; the
// products by 0.5 and by sr are exact. Every value lies between 2^-2148 and
// 2^2049 in magnitude, far inside the extended range: nothing overflows or
// divides by zero. The stores of d raise inexact, and underflow for a tiny
// quotient; t is stored exactly when it is a multiple of 2^-1074.
[[gnu::always_inline]] inline evaluation evaluate(double a, double y, double yq, double sr) {
    evaluation e;
    __asm__ volatile(
        "fldl %[a]\n\t"            // a
        "fld %%st(0)\n\t"          // a, a
        "fmul %%st(0), %%st\n\t"   // a*a, a
        "fldl %[y]\n\t"            // y, a*a, a
        "fmul %%st(0), %%st\n\t"   // y*y, a*a, a
        "faddp %%st, %%st(1)\n\t"  // n, a
        "fsqrt\n\t"                // r, a
        "faddp %%st, %%st(1)\n\t"  // a + r
        "fmull %[half]\n\t"        // (a + r) * 0.5
        "fsqrt\n\t"                // s
        "fldl %[yq]\n\t"           // yq, s
        "fmull %[half]\n\t"        // yq * 0.5, s
        "fdiv %%st(1), %%st\n\t"   // st = st / st(1): the quotient q, s
        "fstl %[qd]\n\t"
        "fldl %[qd]\n\t"           // qd, q, s
        "fsubr %%st(1), %%st\n\t"  // st = st(1) - st: q - qd, q, s
        "fstpl %[qt]\n\t"          // q, s
        "fstp %%st(0)\n\t"         // s
        "fmull %[sr]\n\t"          // the signed root part
        "fstl %[rd]\n\t"
        "fldl %[rd]\n\t"
        "fsubr %%st(1), %%st\n\t"
        "fstpl %[rt]\n\t"
        "fstp %%st(0)"
        : [rd] "=m"(e.root_d), [rt] "=m"(e.root_t), [qd] "=m"(e.quotient_d), [qt] "=m"(e.quotient_t)
        : [a] "m"(a), [y] "m"(y), [yq] "m"(yq), [sr] "m"(sr), [half] "m"(HALF_D)
        : "st", "st(1)", "st(2)");
    return e;
}

// The same evaluation with both parts kept in extended, for the slow path
// (where t may be too small for binary64): the same operations on the same
// operands under the same control word, so the same values.
struct extended_parts {
    ext80 root;
    ext80 quotient;
};

inline extended_parts evaluate_extended(double a, double y, double yq, double sr) {
    extended_parts p;
    __asm__ volatile(
        "fldl %[a]\n\t"
        "fld %%st(0)\n\t"
        "fmul %%st(0), %%st\n\t"
        "fldl %[y]\n\t"
        "fmul %%st(0), %%st\n\t"
        "faddp %%st, %%st(1)\n\t"
        "fsqrt\n\t"
        "faddp %%st, %%st(1)\n\t"
        "fmull %[half]\n\t"
        "fsqrt\n\t"
        "fldl %[yq]\n\t"
        "fmull %[half]\n\t"
        "fdiv %%st(1), %%st\n\t"
        "fstpt %[q]\n\t"
        "fmull %[sr]\n\t"
        "fstpt %[r]"
        : [r] "=m"(p.root), [q] "=m"(p.quotient)
        : [a] "m"(a), [y] "m"(y), [yq] "m"(yq), [sr] "m"(sr), [half] "m"(HALF_D)
        : "st", "st(1)", "st(2)");
    return p;
}

// ---- the rounding test -----------------------------------------------------------
// In units of its own last place (2^(e-63) for a value in [2^e, 2^(e+1))),
// the extended root part is within 2.51 of the exact one and the quotient
// part within 3.51. The boundaries that decide how a positive value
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

// The fast test reads t in units of 2^(E-63), E the exponent of d: an
// integer k with |k| <= 1024, 0 at d and +-1024 at the midpoints beside it.
// Below a power of two the units of v are half as large and the midpoint
// below is 512 units away, so a d that is a power of two is left to the slow
// path; so is a quotient below 2^-958, where t could be subnormal, and a
// zero t (a v that is a binary64 number).
constexpr std::uint64_t FAST_FROM = 0x0410'0000'0000'0000u;  // 2^-958

struct test_result {
    bool fast;
    std::uint64_t root_bits;
    std::uint64_t quotient_bits;
};

// k for one part: t * 2^(63 - E), exact.
[[gnu::always_inline]] inline std::int64_t units_of(std::uint64_t d_bits, double t) {
    const std::uint64_t biased = (d_bits >> 52) & 0x7FF;
    const double scale = __libm_internal_from_bits((2109 - biased) << 52);
    return static_cast<std::int64_t>(t * scale);
}

// The binary64 pattern of v rounded under rc, for a v that is not near a
// binary64 number (|k| > bound): d itself in round to nearest, else d or
// its neighbour on the side of t.
[[gnu::always_inline]] inline std::uint64_t directed(std::uint64_t d_bits, std::int64_t k, unsigned rc) {
    const bool same = (static_cast<std::int64_t>(d_bits) < 0) == (k < 0);
    // rc: 1 downward, 2 upward, 3 toward zero.
    const bool moves = rc == 3 ? !same : (rc == 2 ? k > 0 : k < 0);
    return d_bits + (moves ? (same ? 1 : -1) : 0);
}

[[gnu::always_inline]] inline test_result test(const evaluation& e, unsigned rc) {
    const std::uint64_t rd = __libm_internal_bits(e.root_d);
    const std::uint64_t qd = __libm_internal_bits(e.quotient_d);
    constexpr std::uint64_t FRACTION = 0x000F'FFFF'FFFF'FFFFu;
    if ((((rd & FRACTION) == 0) | ((qd & FRACTION) == 0) | ((qd << 1 >> 1) < FAST_FROM))) {
        return {false, 0, 0};
    }
    const std::int64_t kr = units_of(rd, e.root_t);
    const std::int64_t kq = units_of(qd, e.quotient_t);
    const std::uint64_t ar = static_cast<std::uint64_t>(kr < 0 ? -kr : kr);
    const std::uint64_t aq = static_cast<std::uint64_t>(kq < 0 ? -kq : kq);
    const bool r_number = ar <= ROOT_BOUND;
    const bool q_number = aq <= QUOTIENT_BOUND;
    if (rc != 0) {
        if (r_number | q_number) {
            return {false, 0, 0};
        }
        return {true, directed(rd, kr, rc), directed(qd, kq, rc)};
    }
    const bool r_mid = 1024 - ar <= ROOT_BOUND;
    const bool q_mid = 1024 - aq <= QUOTIENT_BOUND;
    return {!(r_mid | q_mid | (r_number & q_number)), rd, qd};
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

}  // namespace
}  // namespace qera::csqrt_cr

#endif
