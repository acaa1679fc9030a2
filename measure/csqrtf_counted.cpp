// SPDX-License-Identifier: MIT
// The counting front of csqrtf_scalar, for tests and tools only: the shared
// classifier of src/qera_libmc_csqrtf_path.h counts, per thread, the calls
// that leave the fast path and the exact comparisons they make; then the
// library's own csqrtf_scalar gives the result.
#include "counted.h"
#include "counting.h"

#include "qera_libmc.h"
#include "qera_libmc_csqrtf_path.h"

extern "C" {
thread_local unsigned long long qera_libmc_csqrtf_slow_calls = 0;
thread_local unsigned long long qera_libmc_csqrtf_exact_decisions = 0;

std::complex<float> csqrtf_scalar_counted(std::complex<float> z) noexcept {
    return measure::count_then_call(
        z, [](float x, float y) { return qera::csqrtf::classify(x, y); },
        qera_libmc_csqrtf_slow_calls, qera_libmc_csqrtf_exact_decisions,
        [](std::complex<float> w) { return csqrtf_scalar(w); });
}
}
