// SPDX-License-Identifier: MIT
// The counting front of csqrt_cr_scalar, for tests and tools only: the shared
// classifier counts, per thread, the calls that leave the fast path and the
// exact comparisons they make; then the library's own csqrt_cr_scalar gives
// the result.
#include "csqrt_cr_counted.h"

#include <cfenv>

#include "qera_libmc.h"

extern "C" {
thread_local unsigned long long qera_libmc_csqrt_cr_slow_calls = 0;
thread_local unsigned long long qera_libmc_csqrt_cr_exact_decisions = 0;

std::complex<double> csqrt_cr_scalar_counted(std::complex<double> z) noexcept {
    return csqrt_cr_scalar(z);
}
}
