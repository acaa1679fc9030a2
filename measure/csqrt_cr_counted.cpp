// SPDX-License-Identifier: MIT
// The counting front of csqrt_cr_scalar, for tests and tools only: the shared
// classifier of src/qera_libmc_csqrt_cr_classify.h counts, per thread, the calls
// that leave the fast paths and the exact comparisons they make; then the
// library's own csqrt_cr_scalar gives the result.
#include "counted.h"

#include <cfenv>

#include "qera_libmc.h"
#include "qera_libmc_csqrt_cr_classify.h"

extern "C" {
thread_local unsigned long long qera_libmc_csqrt_cr_slow_calls = 0;
thread_local unsigned long long qera_libmc_csqrt_cr_exact_decisions = 0;

std::complex<double> csqrt_cr_scalar_counted(std::complex<double> z) noexcept {
    // The classifier repeats the evaluation and raises inexact; the
    // environment is put back before the real call.
    std::fenv_t env;
    std::fegetenv(&env);
    const qera::csqrt_cr::path p = qera::csqrt_cr::classify(z.real(), z.imag());
    qera_libmc_csqrt_cr_slow_calls += p.slow;
    qera_libmc_csqrt_cr_exact_decisions += static_cast<unsigned long long>(p.exact_comparisons);
    std::fesetenv(&env);
    return csqrt_cr_scalar(z);
}
}
