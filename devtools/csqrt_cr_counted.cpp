// SPDX-License-Identifier: MIT
// The counting front of csqrt_cr_scalar, for tests and tools only: the shared
// classifier counts, per thread, the calls that leave the fast path and the
// exact comparisons they make; then the library's own csqrt_cr_scalar gives
// the result.
#include "csqrt_cr_counted.h"

#include <cfenv>

#include "qera_libmc.h"
#include "qera_libmc_csqrt_cr_exact.h"
#include "qera_libmc_csqrt_cr_path.h"
#include "qera_libmc_csqrt_cr_small.h"

extern "C" {
thread_local unsigned long long qera_libmc_csqrt_cr_slow_calls = 0;
thread_local unsigned long long qera_libmc_csqrt_cr_exact_decisions = 0;

std::complex<double> csqrt_cr_scalar_counted(std::complex<double> z) noexcept {
    namespace cr = qera::csqrt_cr;
    const double x = z.real();
    const double y = z.imag();
    if (__libm_internal_isfinite_nonzero(x) & __libm_internal_isfinite_nonzero(y)) {
        // The classifier repeats the evaluation and raises inexact; the
        // environment is put back before the real call.
        std::fenv_t env;
        std::fegetenv(&env);
        const cr::caller_state c = cr::read_state();
        const double a = __libm_internal_abs(x);
        const double b = __libm_internal_abs(y);
        cr::extended_parts e;
        bool slow = true;
        if (a >= 0x1p-1021 && b >= 0x1p-1021) {
            // As the routine goes: the evaluation under the caller's control
            // word, read as it stands in round to nearest or, with only the
            // rounding control changed, in a directed mode; else again under
            // EVAL_CW, with the full test.
            cr::evaluate(a * cr::HALF_D, b * cr::HALF_D, e);
            const unsigned rc = cr::rounding_of(c.cw);
            const bool plain = (c.cw & ~(3u << cr::X87_RC_SHIFT)) == cr::EVAL_CW;
            const bool tiny = e.quotient.se < cr::QUOTIENT_FAST_FROM;
            if (plain && rc == 0) {
                slow = !cr::settles_fast(e, 0);
            } else if (plain && !(cr::near_multiple(e.root.m, cr::DIRECTED_ROOT_BOUND, cr::NUMBER_MASK) |
                                  cr::near_multiple(e.quotient.m, cr::DIRECTED_QUOTIENT_BOUND, cr::NUMBER_MASK) |
                                  tiny)) {
                slow = false;
            } else {
                cr::load_cw(cr::EVAL_CW);
                cr::evaluate(a * cr::HALF_D, b * cr::HALF_D, e);
                slow = !cr::settles_fast(e, rc);
            }
        } else {
            // As the routine goes: under the caller's control word when only
            // its rounding control differs from EVAL_CW, else under EVAL_CW;
            // off the fast path, again under EVAL_CW after a directed one.
            const unsigned rc = cr::rounding_of(c.cw);
            const bool plain = (c.cw & ~(3u << cr::X87_RC_SHIFT)) == cr::EVAL_CW;
            if (!plain) {
                cr::load_cw(cr::EVAL_CW);
            }
            cr::entering in;
            cr::entering_of(x, y, in);
            cr::evaluate_small(in, e);
            const unsigned erc = plain ? rc : 0;
            slow = !cr::small_settles_fast(e.root, e.quotient, rc, erc);
            if (slow && erc != 0) {
                cr::load_cw(cr::EVAL_CW);
                cr::evaluate_small(in, e);
            }
        }
        if (slow) {
            qera_libmc_csqrt_cr_slow_calls += 1;
            // An exact root recognised in integers needs no comparison.
            const bool exact = cr::near_multiple(e.root.m, cr::ROOT_BOUND, cr::NUMBER_MASK) &
                               cr::near_multiple(e.quotient.m, cr::QUOTIENT_BOUND, cr::NUMBER_MASK) &
                               (e.quotient.se >= cr::QUOTIENT_FAST_FROM) &&
                               cr::exact_root(__libm_internal_bits(a), __libm_internal_bits(b),
                                              cr::rounded(e.root, 0, 0), cr::rounded(e.quotient, 0, 0));
            if (!exact) {
                qera_libmc_csqrt_cr_exact_decisions += cr::boundary_near(e.root, cr::ROOT_BOUND).found;
                qera_libmc_csqrt_cr_exact_decisions += cr::boundary_near(e.quotient, cr::QUOTIENT_BOUND).found;
            }
        }
        std::fesetenv(&env);
    }
    return csqrt_cr_scalar(z);
}
}
