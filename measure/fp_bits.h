// SPDX-License-Identifier: MIT
// A view of the bits of a binary32, binary64 or x87 80-bit value: the raw
// pattern, its fields, the classes it falls in, and its hex.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace measure {

template <class T>
struct fp_format;

template <>
struct fp_format<float> {
    using bits = std::uint32_t;
    static constexpr int TOTAL_BITS = 32;
    static constexpr int FRACTION_BITS = 23;  // stored, below the implicit one
    static constexpr int EXPONENT_BITS = 8;
    static constexpr bool EXPLICIT_ONE = false;
};

template <>
struct fp_format<double> {
    using bits = std::uint64_t;
    static constexpr int TOTAL_BITS = 64;
    static constexpr int FRACTION_BITS = 52;
    static constexpr int EXPONENT_BITS = 11;
    static constexpr bool EXPLICIT_ONE = false;
};

// The x87 format keeps its leading one as bit 63 of the significand; its
// pattern is the low 80 bits of the 16 bytes of a long double.
template <>
struct fp_format<long double> {
    using bits = unsigned __int128;
    static constexpr int TOTAL_BITS = 80;
    static constexpr int FRACTION_BITS = 63;
    static constexpr int EXPONENT_BITS = 15;
    static constexpr bool EXPLICIT_ONE = true;
};

template <class T>
struct fp_bits {
    using format = fp_format<T>;
    using bits_type = typename format::bits;
    static constexpr int FRACTION_BITS = format::FRACTION_BITS;
    static constexpr int EXPONENT_BITS = format::EXPONENT_BITS;
    static constexpr int BIAS = (1 << (EXPONENT_BITS - 1)) - 1;
    // The significand field: the fraction, and the x87 format's explicit one.
    static constexpr int MANTISSA_BITS = FRACTION_BITS + (format::EXPLICIT_ONE ? 1 : 0);
    static constexpr bits_type MANTISSA_MASK = (bits_type{1} << MANTISSA_BITS) - 1;
    static constexpr bits_type FRACTION_MASK = (bits_type{1} << FRACTION_BITS) - 1;
    static constexpr bits_type QUIET_BIT = bits_type{1} << (FRACTION_BITS - 1);
    static constexpr int EXPONENT_MAX = (1 << EXPONENT_BITS) - 1;

    bits_type raw;

    static fp_bits of(T v) {
        bits_type b = 0;
        std::memcpy(&b, &v, (format::TOTAL_BITS + 7) / 8);
        return {b};
    }
    T value() const {
        T v{};
        std::memcpy(&v, &raw, (format::TOTAL_BITS + 7) / 8);
        return v;
    }

    bool sign() const { return (raw >> (format::TOTAL_BITS - 1)) & 1; }
    int biased_exponent() const { return static_cast<int>((raw >> MANTISSA_BITS) & EXPONENT_MAX); }
    bits_type mantissa() const { return raw & MANTISSA_MASK; }
    bits_type fraction() const { return raw & FRACTION_MASK; }

    bool is_zero() const { return biased_exponent() == 0 && mantissa() == 0; }
    bool is_subnormal() const { return biased_exponent() == 0 && mantissa() != 0; }
    bool is_inf() const { return biased_exponent() == EXPONENT_MAX && fraction() == 0; }
    bool is_nan() const { return biased_exponent() == EXPONENT_MAX && fraction() != 0; }
    bool is_quiet_nan() const { return is_nan() && (raw & QUIET_BIT); }
    bool is_signalling_nan() const { return is_nan() && !(raw & QUIET_BIT); }
    bool is_finite() const { return biased_exponent() != EXPONENT_MAX; }
    bool is_normal() const { return is_finite() && biased_exponent() != 0; }

    // The pattern as 0x and all its hex digits (8, 16 or 20).
    std::string hex() const {
        constexpr int DIGITS = (format::TOTAL_BITS + 3) / 4;
        std::string s = "0x";
        for (int i = DIGITS - 1; i >= 0; --i) {
            s += "0123456789abcdef"[static_cast<int>((raw >> (4 * i)) & 0xF)];
        }
        return s;
    }
};

template <class T>
auto bits_of(T v) {
    return fp_bits<T>::of(v).raw;
}

template <class T>
T from_bits(typename fp_bits<T>::bits_type b) {
    return fp_bits<T>{b}.value();
}

// A value as a hex float (%a) that the csqrt tool reads back exactly.
template <class T>
std::string hex_float(T v) {
    char buf[48];
    if constexpr (sizeof(T) > sizeof(double)) {
        std::snprintf(buf, sizeof buf, "%La", v);
    } else {
        std::snprintf(buf, sizeof buf, "%a", static_cast<double>(v));
    }
    return buf;
}

}  // namespace measure
