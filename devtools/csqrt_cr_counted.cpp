// SPDX-License-Identifier: MIT
// The counting front of csqrt_cr_scalar, for tests and tools only: the shared
// classifier counts, per thread, the calls that leave the fast path and the
// exact comparisons they make; then the library's own csqrt_cr_scalar gives
// the result.
#include "csqrt_cr_counted.h"

#include <cfenv>

#include "qera_libmc.h"
#include "qera_libmc_csqrt_cr_path.h"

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
        cr::load_cw(cr::EVAL_CW);
        const bool negative = __libm_internal_sign(x);
        const double a = __libm_internal_abs(x);
        const double yq = negative ? __libm_internal_abs(y) : y;
        const double sr = negative ? __libm_internal_copysign(1.0, y) : 1.0;
        if (!cr::test(cr::evaluate(a, y, yq, sr), cr::rounding_of(c.cw)).fast) {
            const cr::extended_parts e = cr::evaluate_extended(a, y, yq, sr);
            qera_libmc_csqrt_cr_slow_calls += 1;
            qera_libmc_csqrt_cr_exact_decisions += cr::boundary_near(e.root, cr::ROOT_BOUND).found;
            qera_libmc_csqrt_cr_exact_decisions += cr::boundary_near(e.quotient, cr::QUOTIENT_BOUND).found;
        }
        std::fesetenv(&env);
    }
    return csqrt_cr_scalar(z);
}
}
