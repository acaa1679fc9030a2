// SPDX-License-Identifier: MIT
// The C library's own csqrt, declared by its symbol name so that C++ code can
// call it with std::complex<double> (passed and returned exactly as the C
// library's double complex on x86-64). Used only as a reference to compare
// against, in the tools, the tests and the benchmarks.
#pragma once

#include <complex>

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" std::complex<double> system_csqrt(std::complex<double> z) noexcept __asm__("csqrt");
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
// The C library's csqrtf, the same way (std::complex<float> is float complex).
extern "C" std::complex<float> system_csqrtf(std::complex<float> z) noexcept __asm__("csqrtf");
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
