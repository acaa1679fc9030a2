// SPDX-License-Identifier: MIT
// The C++ half of a program that calls the library from C and from C++.
#include <complex>
#include <cstdio>

#include <qera_libmc.h>

extern "C" int c_half_ok(void);

int main() {
    volatile double x = -3.0, y = 4.0;
    volatile float xf = -3.0f, yf = 4.0f;
    const std::complex<double> r = csqrt_scalar(std::complex<double>(x, y));
    const std::complex<double> cr = csqrt_cr_scalar(std::complex<double>(x, y));
    const std::complex<float> rf = csqrtf_scalar(std::complex<float>(xf, yf));
    const bool ok = r == std::complex<double>(1.0, 2.0) && cr == r && rf == std::complex<float>(1.0f, 2.0f) &&
                    c_half_ok();
    std::puts(ok ? "mixed C and C++ callers: ok" : "mixed C and C++ callers: wrong result");
    return ok ? 0 : 1;
}
