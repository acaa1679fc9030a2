// SPDX-License-Identifier: MIT
// csqrtf_scalar and csqrt_cr_scalar with counters, for tests and tools only:
// the same results and flags, and per thread the calls that leave the fast
// path and the exact comparisons they make, as each routine's own classifier
// tells them (csqrtf_counted.cpp, csqrt_cr_counted.cpp).
#pragma once

#include <complex>

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" {
std::complex<float> csqrtf_scalar_counted(std::complex<float> z) noexcept;
extern thread_local unsigned long long qera_libmc_csqrtf_slow_calls;
extern thread_local unsigned long long qera_libmc_csqrtf_exact_decisions;

std::complex<double> csqrt_cr_scalar_counted(std::complex<double> z) noexcept;
extern thread_local unsigned long long qera_libmc_csqrt_cr_slow_calls;
extern thread_local unsigned long long qera_libmc_csqrt_cr_exact_decisions;
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
