// SPDX-License-Identifier: MIT
// csqrt_cr_scalar's classifier: which path an input takes, by the routine's
// own tests, for its counting build.
#ifndef QERA_LIBMC_CSQRT_CR_CLASSIFY_H
#define QERA_LIBMC_CSQRT_CR_CLASSIFY_H

#include "qera_libmc_csqrt_cr_exact.h"
#include "qera_libmc_csqrt_cr_path.h"
#include "qera_libmc_csqrt_cr_small.h"
#include "qera_libmc_fpbits.h"

namespace qera::csqrt_cr {
namespace {

// ---- the classifier -------------------------------------------------------------

// Which path csqrt_cr_scalar(x + iy) takes, by the routine's own tests in
// its order: whether it leaves its fast paths, and how many exact
// comparisons it then makes. It repeats the evaluations and raises what
// they raise: it puts the control word back, and the caller saves and
// restores the flags around it.
struct path {
    bool slow;
    int exact_comparisons;
};

inline path classify(double x, double y) {
    if ((__libm_internal_isfinite(x) & __libm_internal_isfinite(y)) == 0 ||
        (__libm_internal_iszero(x) & __libm_internal_iszero(y))) {
        return {false, 0};
    }
    const caller_state c = read_state();
    const double a = __libm_internal_abs(x);
    const double b = __libm_internal_abs(y);
    if (__libm_internal_iszero(x) | __libm_internal_iszero(y)) {
        const bool real_axis = __libm_internal_iszero(y);
        const double m = real_axis ? a : b;
        if (!__libm_internal_isfinite_at_least(m, SSE_AXIS_FROM)) {
            return {true, 0};
        }
        const double v = real_axis ? m : m * HALF_D;
        return {rounding_of(c.cw) == 0 && !is_nearest(axis_root_of(sqrt_sse(v), v)), 0};
    }
    extended_parts e;
    if (a >= 0x1p-1021 && b >= 0x1p-1021) {
        evaluate(a * HALF_D, b * HALF_D, e);
        if (settles_nearest(e, c.cw) || settles_directed(e, c.cw)) {
            return {false, 0};
        }
        if (c.cw != EVAL_CW) {
            load_cw(EVAL_CW);
            evaluate(a * HALF_D, b * HALF_D, e);
            load_cw(c.cw);
        }
        if (settles_fast(e, rounding_of(c.cw))) {
            return {false, 0};
        }
    } else {
        // As the routine goes: under the caller's control word when only
        // its rounding control differs from EVAL_CW, else under EVAL_CW;
        // off the fast path, again under EVAL_CW after a directed one.
        const unsigned rc = rounding_of(c.cw);
        const bool plain = (c.cw & ~(3u << X87_RC_SHIFT)) == EVAL_CW;
        if (!plain) {
            load_cw(EVAL_CW);
        }
        entering in;
        entering_of(x, y, in);
        evaluate_small(in, e);
        const unsigned erc = plain ? rc : 0;
        if (small_settles_fast(e.root, e.quotient, rc, erc)) {
            load_cw(c.cw);
            return {false, 0};
        }
        if (erc != 0) {
            load_cw(EVAL_CW);
            evaluate_small(in, e);
        }
        load_cw(c.cw);
    }
    // An exact root recognised in integers needs no comparison. The routine
    // looks for one before settles_fast under EVAL_CW, here after it: a pair
    // that may_be_exact accepts is never settled fast, so the order does not
    // change the path.
    if (may_be_exact(e) && exact_root(__libm_internal_bits(a), __libm_internal_bits(b), rounded(e.root, 0, 0),
                                      rounded(e.quotient, 0, 0))) {
        return {true, 0};
    }
    return {true, boundary_near(e.root, ROOT_BOUND).found + boundary_near(e.quotient, QUOTIENT_BOUND).found};
}

}  // namespace
}  // namespace qera::csqrt_cr

#endif
