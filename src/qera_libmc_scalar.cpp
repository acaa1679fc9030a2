// SPDX-License-Identifier: MIT
// The scalar elementary layer: square roots straight from the hardware and
// sign operations on the bits. No errno, no library call.
#include "qera_libmc.h"

#include "qera_libmc_fpbits.h"
#include "qera_libmc_scalar.h"

extern "C" {

double sqrt_scalar(double x) noexcept { return __libm_internal_sqrt(x); }

long double sqrtl_scalar(long double x) noexcept { return __libm_internal_sqrtl(x); }

double fabs_scalar(double x) noexcept { return __libm_internal_abs(x); }

double copysign_scalar(double x, double y) noexcept { return __libm_internal_copysign(x, y); }

}  // extern "C"
