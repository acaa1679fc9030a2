/* SPDX-License-Identifier: MIT */
/* The C half of a program that calls the library from C and from C++: with
 * link-time optimisation both halves' declarations meet at the link. */
#include <complex.h>

#include <qera_libmc.h>

int c_half_ok(void) {
    volatile double x = -3.0, y = 4.0;
    volatile float xf = -3.0f, yf = 4.0f;
    double complex r = csqrt_scalar(x + y * I);
    double complex cr = csqrt_cr_scalar(x + y * I);
    float complex rf = csqrtf_scalar(xf + yf * I);
    return creal(r) == 1.0 && cimag(r) == 2.0 && creal(cr) == 1.0 && cimag(cr) == 2.0 && crealf(rf) == 1.0f &&
           cimagf(rf) == 2.0f;
}
