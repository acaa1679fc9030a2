// SPDX-License-Identifier: MIT
// The counting front of csqrt_cr_scalar, for tests and tools only: the shared
// classifier of src/qera_libmc_csqrt_cr_classify.h counts, per thread, the
// calls that leave the fast paths and the exact comparisons they make; then the
// library's own csqrt_cr_scalar gives the result.
#include "counted.h"
#include "counting.h"

#include "qera_libmc.h"
#include "qera_libmc_csqrt_cr_classify.h"

extern "C" {
thread_local unsigned long long qera_libmc_csqrt_cr_slow_calls = 0;
thread_local unsigned long long qera_libmc_csqrt_cr_exact_decisions = 0;

std::complex<double> csqrt_cr_scalar_counted(std::complex<double> z) noexcept {
    return measure::count_then_call(
        z, [](double x, double y) { return qera::csqrt_cr::classify(x, y); },
        qera_libmc_csqrt_cr_slow_calls, qera_libmc_csqrt_cr_exact_decisions,
        [](std::complex<double> w) { return csqrt_cr_scalar(w); });
}
}
