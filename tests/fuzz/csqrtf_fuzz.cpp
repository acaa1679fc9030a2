// SPDX-License-Identifier: MIT
// libFuzzer target for csqrtf_scalar: both parts as raw binary32 patterns
// (8 bytes, real part first) and an optional 9th byte choosing the rounding
// mode. Finite inputs are checked bit for bit, flags included, against the
// correctly rounded root from GNU MPC; the others against the special-value
// rules.
#include <cfenv>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "check.h"
#include "fp_bits.h"
#include "fuzz_input.h"
#include "observe.h"
#include "qera_libmc.h"

namespace {

using bits32 = measure::fp_bits<float>;
using result = measure::outcome<float>;
constexpr std::uint32_t SIGN = 0x8000'0000u;
constexpr std::uint32_t QUIET = bits32::QUIET_BIT;
constexpr std::uint32_t PINF = 0x7F80'0000u;

bool is_nan(std::uint32_t b) { return bits32{b}.is_nan(); }
bool is_snan(std::uint32_t b) { return bits32{b}.is_signalling_nan(); }
bool is_inf(std::uint32_t b) { return bits32{b}.is_inf(); }

// The rules for an input with an infinite or NaN part.
result special(std::uint32_t x, std::uint32_t y) {
    if (is_inf(y)) {
        return {PINF, y, 0};
    }
    if (is_nan(x) || is_nan(y)) {
        const int invalid = (is_snan(x) || is_snan(y)) ? FE_INVALID : 0;
        if (is_inf(x)) {
            const std::uint32_t n = y | QUIET;
            return (x & SIGN) ? result{n, PINF, invalid} : result{PINF, n, invalid};
        }
        const std::uint32_t n = (is_nan(x) ? x : y) | QUIET;
        return {n, n, invalid};
    }
    // x infinite, y finite.
    return (x & SIGN) ? result{0, PINF | (y & SIGN), 0} : result{PINF, y & SIGN, 0};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto in = fuzz::decode<float>(data, size);
    if (!in) {
        return 0;
    }
    const std::complex<float> z = in->z;
    measure::comparison<float> c;
    if (!in->finite) {
        c = {measure::observe(csqrtf_scalar, z.real(), z.imag(), in->mode), special(in->x, in->y)};
    } else {
        static measure::oracle<float> o;
        o.compute(z.real(), z.imag());
        c = measure::compare(o, csqrtf_scalar, z, in->mode);
    }
    if (!c.matches()) {
        std::fprintf(stderr, "csqrtf%s\n", measure::describe_mismatch(z, in->mode, c).c_str());
        std::abort();
    }
    return 0;
}
