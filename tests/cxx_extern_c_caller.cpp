// SPDX-License-Identifier: MIT
// C++ callers that wrap the header in extern "C" { }, as C headers often
// are: the std::complex functions must still call the library, not
// themselves. Built without optimisation, where a self-call would recurse.
#include <complex>
#include <cstdio>

extern "C" {
#include "qera_libmc.h"
}

std::complex<float> root_of_minus_3_plus_4i();  // cxx_extern_c_first.cpp

int main() {
    volatile double x = -3.0, y = 4.0;
    const std::complex<double> r = csqrt_scalar(std::complex<double>(x, y));
    const std::complex<double> cr = csqrt_cr_scalar(std::complex<double>(x, y));
    const std::complex<float> rf = root_of_minus_3_plus_4i();
    const bool ok = r == std::complex<double>(1.0, 2.0) && cr == r && rf == std::complex<float>(1.0f, 2.0f);
    std::puts(ok ? "header inside extern \"C\": ok" : "header inside extern \"C\": wrong result");
    return ok ? 0 : 1;
}
