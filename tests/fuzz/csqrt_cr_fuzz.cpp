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

#include "check.h"
#include "fuzz_input.h"
#include "observe.h"
#include "qera_libmc.h"
#include "reference_csqrt.h"

namespace {

std::complex<double> library(std::complex<double> z) { return csqrt_cr_scalar(z); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto in = fuzz::decode<double>(data, size);
    if (!in) {
        return 0;
    }
    const std::complex<double> z = in->z;
    measure::comparison<double> c;
    if (in->finite) {
        static measure::oracle<double> o;
        o.compute(z.real(), z.imag());
        c = measure::compare(o, library, z, in->mode);
    } else {
        c = {measure::observe(library, z.real(), z.imag(), in->mode),
             measure::observe(reference_csqrt, z.real(), z.imag(), in->mode)};
    }
    if (!c.matches()) {
        std::fprintf(stderr, "csqrt_cr%s\n", measure::describe_mismatch(z, in->mode, c).c_str());
        std::abort();
    }
    return 0;
}
