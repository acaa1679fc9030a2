// SPDX-License-Identifier: MIT
// The scalar elementary layer: exact results and exactly the IEEE flags.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "fp_support.h"

namespace {

// The elementary layer: one row per call, with the exact result and flags.
struct scalar_row {
    const char* what;
    std::uint64_t (*call)(std::uint64_t, std::uint64_t);
    std::uint64_t a, b, want;
    int flags;
};

std::uint64_t call_sqrt(std::uint64_t a, std::uint64_t) { return measure::bits_of(sqrt_scalar(measure::from_bits<double>(a))); }
std::uint64_t call_fabs(std::uint64_t a, std::uint64_t) { return measure::bits_of(fabs_scalar(measure::from_bits<double>(a))); }
std::uint64_t call_copysign(std::uint64_t a, std::uint64_t b) {
    return measure::bits_of(copysign_scalar(measure::from_bits<double>(a), measure::from_bits<double>(b)));
}

const scalar_row SCALARS[] = {
    {"sqrt 4", call_sqrt, 0x4010'0000'0000'0000, 0, 0x4000'0000'0000'0000, 0},
    {"sqrt 2", call_sqrt, 0x4000'0000'0000'0000, 0, 0x3FF6'A09E'667F'3BCD, FE_INEXACT},
    {"sqrt 2^-1074", call_sqrt, 0x0000'0000'0000'0001, 0, 0x1E60'0000'0000'0000, 0},
    {"sqrt -0", call_sqrt, 0x8000'0000'0000'0000, 0, 0x8000'0000'0000'0000, 0},
    {"sqrt -1", call_sqrt, 0xBFF0'0000'0000'0000, 0, 0xFFF8'0000'0000'0000, FE_INVALID},
    {"sqrt sNaN", call_sqrt, 0x7FF0'0000'0000'0001, 0, 0x7FF8'0000'0000'0001, FE_INVALID},
    {"fabs -0", call_fabs, 0x8000'0000'0000'0000, 0, 0x0000'0000'0000'0000, 0},
    {"fabs -sNaN", call_fabs, 0xFFF0'0000'0000'0001, 0, 0x7FF0'0000'0000'0001, 0},
    {"copysign 2, -0", call_copysign, 0x4000'0000'0000'0000, 0x8000'0000'0000'0000, 0xC000'0000'0000'0000, 0},
    {"copysign -2, +0", call_copysign, 0xC000'0000'0000'0000, 0x0000'0000'0000'0000, 0x4000'0000'0000'0000, 0},
    {"copysign sNaN, -1", call_copysign, 0x7FF0'0000'0000'0001, 0xBFF0'0000'0000'0000, 0xFFF0'0000'0000'0001, 0},
};

TEST(ScalarLayer, ExactResultsAndFlags) {
    for (const auto& row : SCALARS) {
        volatile std::uint64_t a = row.a;
        volatile std::uint64_t b = row.b;
        std::feclearexcept(FE_ALL_EXCEPT);
        const std::uint64_t got = row.call(a, b);
        const int raised = std::fetestexcept(measure::IEEE_FLAGS);
        EXPECT_EQ(fp::hex64(got), fp::hex64(row.want)) << row.what;
        EXPECT_EQ(measure::flag_names(raised), measure::flag_names(row.flags)) << row.what;
    }
}

// The extended root, all 80 bits of it: the sign and exponent word and the
// 64-bit significand (explicit leading bit included). Most of these roots
// differ from their 53-bit rounding in the low 11 bits, so a precision
// control lowered to 53 bits, or a root taken in binary64 and widened, fails
// them.
struct extended_row {
    const char* what;
    std::uint64_t a;
    std::uint16_t sign_exponent;
    std::uint64_t significand;
    int flags;
};

const extended_row EXTENDED[] = {
    {"sqrtl 4", 0x4010'0000'0000'0000, 0x4000, 0x8000'0000'0000'0000, 0},
    {"sqrtl +0", 0x0000'0000'0000'0000, 0x0000, 0x0000'0000'0000'0000, 0},
    {"sqrtl -0", 0x8000'0000'0000'0000, 0x8000, 0x0000'0000'0000'0000, 0},
    {"sqrtl 2", 0x4000'0000'0000'0000, 0x3FFF, 0xB504'F333'F9DE'6484, FE_INEXACT},
    {"sqrtl 1 + 2^-52", 0x3FF0'0000'0000'0001, 0x3FFF, 0x8000'0000'0000'0400, FE_INEXACT},
    {"sqrtl largest finite", 0x7FEF'FFFF'FFFF'FFFF, 0x41FE, 0xFFFF'FFFF'FFFF'FC00, FE_INEXACT},
    {"sqrtl 2^-1074", 0x0000'0000'0000'0001, 0x3DE6, 0x8000'0000'0000'0000, 0},
    {"sqrtl 2^-1073", 0x0000'0000'0000'0002, 0x3DE6, 0xB504'F333'F9DE'6484, FE_INEXACT},
    // The x87 default NaN, and a signalling NaN made quiet with its payload
    // in the significand's top fraction bits.
    {"sqrtl -1", 0xBFF0'0000'0000'0000, 0xFFFF, 0xC000'0000'0000'0000, FE_INVALID},
    {"sqrtl sNaN", 0x7FF0'0000'0000'0001, 0x7FFF, 0xC000'0000'0000'0800, FE_INVALID},
};

TEST(ScalarLayer, ExtendedRootsInAllEightyBits) {
    for (const auto& row : EXTENDED) {
        volatile double a = measure::from_bits<double>(row.a);
        std::feclearexcept(FE_ALL_EXCEPT);
        const long double r = sqrtl_scalar(a);
        const int raised = std::fetestexcept(measure::IEEE_FLAGS);
        std::uint64_t significand;
        std::uint16_t sign_exponent;
        std::memcpy(&significand, &r, 8);
        std::memcpy(&sign_exponent, reinterpret_cast<const unsigned char*>(&r) + 8, 2);
        EXPECT_EQ(sign_exponent, row.sign_exponent) << row.what;
        EXPECT_EQ(fp::hex64(significand), fp::hex64(row.significand)) << row.what;
        EXPECT_EQ(measure::flag_names(raised), measure::flag_names(row.flags)) << row.what;
    }
}

}  // namespace
