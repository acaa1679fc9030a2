// SPDX-License-Identifier: MIT
// csqrt_cr_scalar: principal square root of a double-precision complex value,
// every finite part correctly rounded in the caller's rounding mode.
#include "qera_libmc.h"

#if defined(__clang__)
#  pragma clang diagnostic push
#  pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" QERA_LIBMC_API qera_libmc_complex csqrt_cr_scalar_entry(qera_libmc_complex z) noexcept
    __asm__("csqrt_cr_scalar");
#if defined(__clang__)
#  pragma clang diagnostic pop
#endif

// Placeholder until the routine lands.
extern "C" qera_libmc_complex csqrt_cr_scalar_entry(qera_libmc_complex z) noexcept {
    return csqrt_scalar(z);
}
