// SPDX-License-Identifier: MIT
// The binary64 complex square root of a value with an infinite or NaN part,
// shared by csqrt_scalar and csqrt_cr_scalar: only constants, input NaNs made
// quiet and signed zeros come out, so both routines give it alike.
#ifndef QERA_LIBMC_CSQRT_NONFINITE_H
#define QERA_LIBMC_CSQRT_NONFINITE_H

#include "qera_libmc.h"
#include "qera_libmc_fpbits.h"

namespace {

// x * y in binary64 with x as the first operand of mulsd. When both operands
// are NaN, SSE2 returns the first operand's NaN made quiet, so pinning the
// operand order keeps x's payload; the compiler would be free to commute a
// plain x * y. Invalid is raised when either operand is a signalling NaN,
// so the asm is volatile: it stays on the path that needs it.
inline double mul_x_first(double x, double y) {
    __asm__ volatile("mulsd %1, %0" : "+x"(x) : "x"(y));
    return x;
}

// x or y infinite or a NaN.
inline qera_libmc_complex csqrt_not_finite(double x, double y) {
    // An infinite y decides the result whatever x is, even a NaN; nothing is
    // raised, not even for a signalling NaN x.
    if (__libm_internal_isinf(y)) {
        return {POSINFA, __libm_internal_copysign(POSINFA, y)};
    }
    if (__libm_internal_isnan(x) | __libm_internal_isnan(y)) {
        // With x infinite, y is the NaN and y * y quiets it, keeps its payload
        // and raises invalid only when it is signalling; the infinity's part
        // is +inf. Otherwise both parts are x * y, x's NaN if it has one.
        const double p = mul_x_first(__libm_internal_select(__libm_internal_isinf(x), y, x), y);
        return {__libm_internal_select(__libm_internal_ispinf(x), POSINFA, p),
                __libm_internal_select(__libm_internal_isninf(x), POSINFA, p)};
    }
    // x is an infinity and y finite: (+0, +-inf) for -inf, (+inf, +-0) for
    // +inf, the sign of y (-0 included) on the imaginary part.
    const bool x_negative = __libm_internal_sign(x);
    return {__libm_internal_select(x_negative, ZEROA, POSINFA),
            __libm_internal_copysign(__libm_internal_select(x_negative, POSINFA, ZEROA), y)};
}

}  // namespace

#endif
