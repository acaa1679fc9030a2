// SPDX-License-Identifier: MIT
// Helpers for tests whose meaning lies in bit patterns and status flags.
#ifndef QERA_LIBMC_TESTS_FP_SUPPORT_H
#define QERA_LIBMC_TESTS_FP_SUPPORT_H

#include <cfenv>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "observe.h"
#include "qera_libmc.h"

namespace fp {

// The pattern of a binary64 as 0x and 16 hex digits, for messages.
inline std::string hex64(std::uint64_t b) { return measure::fp_bits<double>{b}.hex(); }

inline std::complex<double> call_library(double x, double y) { return csqrt_scalar(std::complex<double>(x, y)); }

inline measure::outcome<double> observe_library(double x, double y, int mode) {
    return measure::observe(call_library, x, y, mode);
}

// Zeros, subnormal and normal limits, small exact squares, the largest
// finite, infinities, and quiet and signalling NaNs of both signs, some with
// payloads. Both signs of each.
inline const std::vector<std::uint64_t> SPECIAL_INPUTS = [] {
    const std::uint64_t magnitudes[] = {
        0x0000'0000'0000'0000,  // 0
        0x0000'0000'0000'0001,  // smallest subnormal, 2^-1074
        0x000F'FFFF'FFFF'FFFF,  // largest subnormal
        0x0010'0000'0000'0000,  // smallest normal, 2^-1022
        0x3FF0'0000'0000'0000,  // 1
        0x4010'0000'0000'0000,  // 4
        0x7FEF'FFFF'FFFF'FFFF,  // largest finite
        0x7FF0'0000'0000'0000,  // infinity
        0x7FF8'0000'0000'0000,  // quiet NaN
        0x7FF8'0000'0000'0123,  // quiet NaN with a payload
        0x7FF0'0000'0000'0001,  // signalling NaN
        0x7FF4'0000'0000'0ABC,  // signalling NaN with a payload
    };
    std::vector<std::uint64_t> v;
    for (const std::uint64_t m : magnitudes) {
        v.push_back(m);
        v.push_back(m | 0x8000'0000'0000'0000);
    }
    return v;
}();

// A part drawn to reach every row: uniform bit patterns (mostly the general
// case), the special inputs, NaNs with random payloads, subnormals, and
// values near the ends of the exponent range.
inline std::uint64_t draw_part(std::mt19937_64& rng) {
    const std::uint64_t r = rng();
    const std::uint64_t sign = r & 0x8000'0000'0000'0000;
    const std::uint64_t fraction = rng() & 0x000F'FFFF'FFFF'FFFF;
    switch (r & 7) {
        case 0: return SPECIAL_INPUTS[(r >> 8) % SPECIAL_INPUTS.size()];
        case 1: return sign | 0x7FF0'0000'0000'0000 | (fraction ? fraction : 1);  // NaN
        case 2: return sign | fraction;                                             // subnormal or zero
        case 3: return sign | (static_cast<std::uint64_t>(((r >> 8) % 40) + 0x7C6) << 52) | fraction;  // huge
        case 4: return sign | (static_cast<std::uint64_t>(((r >> 8) % 40) + 1) << 52) | fraction;      // tiny
        default: return rng();
    }
}

}  // namespace fp

#endif
