// SPDX-License-Identifier: MIT
// The fuzz targets' input: both parts of a binary32 or binary64 operand as
// raw bit patterns, real part first, and an optional byte after them that
// chooses the rounding mode.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "fp_bits.h"
#include "rounding.h"

namespace fuzz {

template <class T>
struct operand {
    using bits = typename measure::fp_bits<T>::bits_type;
    bits x;
    bits y;
    std::complex<T> z;
    int mode;     // FE_TONEAREST, FE_UPWARD, ...
    bool finite;  // both parts finite
};

// Nothing for an input shorter than the two patterns.
template <class T>
std::optional<operand<T>> decode(const std::uint8_t* data, std::size_t size) {
    using bits = typename operand<T>::bits;
    constexpr std::size_t PART = sizeof(bits);
    if (size < 2 * PART) {
        return std::nullopt;
    }
    operand<T> in;
    std::memcpy(&in.x, data, PART);
    std::memcpy(&in.y, data + PART, PART);
    in.mode = measure::ROUNDING_MODES[size > 2 * PART ? data[2 * PART] % measure::MODE_COUNT : 0].mode;
    in.z = {measure::from_bits<T>(in.x), measure::from_bits<T>(in.y)};
    in.finite = measure::fp_bits<T>{in.x}.is_finite() && measure::fp_bits<T>{in.y}.is_finite();
    return in;
}

}  // namespace fuzz
