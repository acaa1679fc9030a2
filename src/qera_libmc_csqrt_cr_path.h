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
// Rounding control in bits 10-11 of the x87 control word, in bits 13-14 of
// MXCSR, coded alike: 0 nearest, 1 downward, 2 upward, 3 toward zero.
constexpr int X87_RC_SHIFT = 10;
constexpr int MXCSR_RC_SHIFT = 13;
// The precision-control field of the x87 control word (bits 8-9) at 53 bits.
constexpr std::uint16_t PC53_CW = 0x027F;
constexpr std::uint16_t X87_INEXACT = 0x0020;  // PE in the status word
constexpr std::uint16_t X87_FLAGS = 0x003F;    // IE DE ZE OE UE PE

// What the caller had: the x87 control and status words and MXCSR.
struct caller_state {
    std::uint16_t cw;
    std::uint16_t sw;
    std::uint32_t csr;
};

[[gnu::always_inline]] inline caller_state read_state() {
    caller_state s;
    __asm__ volatile("fnstcw %0\n\tfnstsw %1\n\tstmxcsr %2" : "=m"(s.cw), "=m"(s.sw), "=m"(s.csr));
    return s;
}

[[gnu::always_inline]] inline unsigned rounding_of(const caller_state& s) { return (s.csr >> MXCSR_RC_SHIFT) & 3u; }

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

struct evaluation {
    ext80 root;      // s, with the sign it takes in place
    ext80 quotient;  // (yq / 2) / s
    std::uint16_t sw;  // the status word after it
};

constexpr double HALF_D = 0x1p-1;

// The general case, a = |x| and y finite and non-zero, under EVAL_CW:
// n = a*a + y*y, r = sqrt(n), s = sqrt((a + r) * 0.5), then the quotient
// (yq * 0.5) / s and the root part s * sr, each rounded to 64 bits. yq is y
// for x >= 0 and |y| for x < 0, sr is 1 for x >= 0 and +-1 with the sign of
// y for x < 0, so both come out with the signs they have in place; the
// products by 0.5 and by sr are exact. Every value lies between 2^-2148 and
// 2^2049 in magnitude, far inside the extended range: nothing overflows,
// underflows or divides by zero, and inexact (with the denormal-operand flag
// for a subnormal input) is all the block can raise.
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
        "fdiv %%st(1), %%st\n\t"   // st = st / st(1): the quotient, s
        "fstpt %[q]\n\t"           // s
        "fmull %[sr]\n\t"          // the signed root part
        "fstpt %[r]\n\t"
        "fnstsw %[sw]"
        : [r] "=m"(e.root), [q] "=m"(e.quotient), [sw] "=m"(e.sw)
        : [a] "m"(a), [y] "m"(y), [yq] "m"(yq), [sr] "m"(sr), [half] "m"(HALF_D)
        : "st", "st(1)", "st(2)");
    return e;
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

// Within bound units of a multiple of 2^(k) units (the low k bits).
[[gnu::always_inline]] inline bool near_multiple(std::uint64_t m, std::uint64_t bound, std::uint64_t mask) {
    return ((m + bound) & mask) <= 2 * bound;
}

constexpr std::uint64_t NUMBER_MASK = 0x7FF;  // 11 bits below a binary64 significand
constexpr std::uint64_t POINT_MASK = 0x3FF;   // numbers and midpoints
// The quotient part's fast test needs it in [2^-1021, ...): from there on the
// whole interval it allows lies in the normal range.
constexpr unsigned QUOTIENT_FAST_FROM = EXT_BIAS - 1021;

// Whether converting the two extended parts rounds and raises as the exact
// parts do, read off the parts' bits. rc is the rounding control.
[[gnu::always_inline]] inline bool settles_fast(const evaluation& e, unsigned rc) {
    if ((e.sw & X87_INEXACT) == 0) {
        return true;  // every step was exact, and so are the parts
    }
    if ((e.quotient.se & 0x7FFFu) < QUOTIENT_FAST_FROM) {
        return false;
    }
    const std::uint64_t r = e.root.m;
    const std::uint64_t q = e.quotient.m;
    const bool r_number = near_multiple(r, ROOT_BOUND, NUMBER_MASK);
    const bool q_number = near_multiple(q, QUOTIENT_BOUND, NUMBER_MASK);
    if (rc != 0) {
        return !(r_number | q_number);
    }
    const bool r_point = near_multiple(r, ROOT_BOUND, POINT_MASK);
    const bool q_point = near_multiple(q, QUOTIENT_BOUND, POINT_MASK);
    // Near a point but not a number: near a midpoint.
    return !((r_point & !r_number) | (q_point & !q_number) | (r_number & q_number));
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
