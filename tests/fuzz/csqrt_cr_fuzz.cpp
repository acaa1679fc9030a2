// SPDX-License-Identifier: MIT
// libFuzzer target for csqrt_cr_scalar: both parts as raw binary64 patterns
// (16 bytes, real part first) and an optional 17th byte choosing the
// rounding mode. Finite inputs are checked bit for bit, flags included,
// against the correctly rounded root from GNU MPC; the others against the
// special-value rules of csqrt_scalar's step-by-step reference.
#include <cfenv>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "check.h"
#include "fp_bits.h"
#include "observe.h"
#include "qera_libmc.h"
#include "reference_csqrt.h"

namespace {

std::complex<double> library(std::complex<double> z) { return csqrt_cr_scalar(z); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16) {
        return 0;
    }
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, data, 8);
    std::memcpy(&y, data + 8, 8);
    const int mode = measure::ROUNDING_MODES[size > 16 ? data[16] % 4 : 0].mode;
    const std::complex<double> z(measure::from_bits<double>(x), measure::from_bits<double>(y));
    measure::comparison<double> c;
    if (measure::fp_bits<double>{x}.is_finite() && measure::fp_bits<double>{y}.is_finite()) {
        static measure::oracle<double> o;
        o.compute(z.real(), z.imag());
        c = measure::compare(o, library, z, mode);
    } else {
        c = {measure::observe(library, z.real(), z.imag(), mode),
             measure::observe(reference_csqrt, z.real(), z.imag(), mode)};
    }
    if (!c.matches()) {
        std::fprintf(stderr, "csqrt_cr%s\n", measure::describe_mismatch(z, mode, c).c_str());
        std::abort();
    }
    return 0;
}
