// SPDX-License-Identifier: MIT
// The complex square root transcribed step by step, kept plain for checking.
#ifndef QERA_LIBMC_TESTS_REFERENCE_CSQRT_H
#define QERA_LIBMC_TESTS_REFERENCE_CSQRT_H

#include <complex>

// Same results and flags as csqrt_scalar, written as a literal sequence of
// the algorithm's steps with no attention to speed. Differential tests hold
// the library to it.
std::complex<double> reference_csqrt(double x, double y);

#endif
