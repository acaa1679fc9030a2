// SPDX-License-Identifier: MIT
// The counting front of csqrtf_scalar, for tests and tools only: the shared
// classifier of src/qera_libmc_csqrtf_path.h counts, per thread, the calls
// that leave the fast path and the exact comparisons they make; then the
// library's own csqrtf_scalar gives the result.
#include "counted.h"

#include <cfenv>

#include "qera_libmc.h"
#include "qera_libmc_csqrtf_path.h"

extern "C" {
thread_local unsigned long long qera_libmc_csqrtf_slow_calls = 0;
thread_local unsigned long long qera_libmc_csqrtf_exact_decisions = 0;

std::complex<float> csqrtf_scalar_counted(std::complex<float> z) noexcept {
    // The classifier repeats the evaluation in the caller's rounding mode and
    // raises inexact; the environment is put back before the real call.
    std::fenv_t env;
    std::fegetenv(&env);
    const qera::csqrtf::path p = qera::csqrtf::classify(z.real(), z.imag());
    qera_libmc_csqrtf_slow_calls += p.slow;
    qera_libmc_csqrtf_exact_decisions += static_cast<unsigned long long>(p.exact_comparisons);
    std::fesetenv(&env);
    return csqrtf_scalar(z);
}
}
