// SPDX-License-Identifier: MIT
// The header inside extern "C" { } before any standard header: its own
// <complex> must still be read with C++ linkage.
extern "C" {
#include "qera_libmc.h"
}

std::complex<float> root_of_minus_3_plus_4i() {
    volatile float x = -3.0f, y = 4.0f;
    return csqrtf_scalar(std::complex<float>(x, y));
}
