// SPDX-License-Identifier: MIT
// The measuring library's parts that need no MPC: the bit view of the three
// formats, the table of rounding modes and one observed call.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>

#include "fp_bits.h"
#include "observe.h"
#include "rounding.h"

namespace {

struct expected_class {
    bool zero, subnormal, normal, inf, quiet, signalling;
};

template <class T>
void expect_class(T v, expected_class want, const char* what) {
    const auto b = measure::fp_bits<T>::of(v);
    EXPECT_EQ(b.is_zero(), want.zero) << what;
    EXPECT_EQ(b.is_subnormal(), want.subnormal) << what;
    EXPECT_EQ(b.is_normal(), want.normal) << what;
    EXPECT_EQ(b.is_inf(), want.inf) << what;
    EXPECT_EQ(b.is_quiet_nan(), want.quiet) << what;
    EXPECT_EQ(b.is_signalling_nan(), want.signalling) << what;
    EXPECT_EQ(b.is_finite(), !want.inf && !want.quiet && !want.signalling) << what;
}

template <class T>
void expect_every_class() {
    using L = std::numeric_limits<T>;
    expect_class<T>(0, {true, false, false, false, false, false}, "zero");
    expect_class<T>(-L::denorm_min(), {false, true, false, false, false, false}, "-denorm_min");
    expect_class<T>(L::min(), {false, false, true, false, false, false}, "min");
    expect_class<T>(L::max(), {false, false, true, false, false, false}, "max");
    expect_class<T>(-L::infinity(), {false, false, false, true, false, false}, "-inf");
    expect_class<T>(L::quiet_NaN(), {false, false, false, false, true, false}, "quiet NaN");
    expect_class<T>(L::signaling_NaN(), {false, false, false, false, false, true}, "signalling NaN");
}

// Every class in every format, the x87 one with its explicit leading one.
TEST(FpBits, ClassesInEveryFormat) {
    expect_every_class<float>();
    expect_every_class<double>();
    expect_every_class<long double>();
}

// Fields and patterns, exact: -1.5 in each format, and the x87 pattern of 1
// with its leading one at bit 63.
TEST(FpBits, FieldsAndHex) {
    const auto f = measure::fp_bits<float>::of(-1.5f);
    EXPECT_EQ(f.raw, 0xBFC0'0000u);
    EXPECT_TRUE(f.sign());
    EXPECT_EQ(f.biased_exponent(), 127);
    EXPECT_EQ(f.mantissa(), 0x40'0000u);
    EXPECT_EQ(f.hex(), "0xbfc00000");
    const auto d = measure::fp_bits<double>::of(-1.5);
    EXPECT_EQ(d.raw, 0xBFF8'0000'0000'0000u);
    EXPECT_EQ(d.biased_exponent(), 1023);
    EXPECT_EQ(d.hex(), "0xbff8000000000000");
    EXPECT_EQ(measure::from_bits<double>(0x0000'0000'0000'0001), 0x1p-1074);
    const auto x = measure::fp_bits<long double>::of(1.0L);
    EXPECT_FALSE(x.sign());
    EXPECT_EQ(x.biased_exponent(), 16383);
    EXPECT_EQ(x.hex(), "0x3fff8000000000000000");
    EXPECT_EQ(measure::fp_bits<long double>::of(-0x1p-16445L).hex(), "0x80000000000000000001");
    EXPECT_EQ(measure::hex_float(0.5f), "0x1p-1");
}

TEST(RoundingModes, NamesAndModesBothWays) {
    for (const auto& m : measure::ROUNDING_MODES) {
        ASSERT_NE(measure::mode_named(m.name), nullptr) << m.name;
        EXPECT_EQ(measure::mode_named(m.name)->mode, m.mode);
        EXPECT_STREQ(measure::mode_name(m.mode), m.name);
    }
    EXPECT_EQ(measure::mode_named("toward-zero"), nullptr);
    EXPECT_STREQ(measure::mode_name(FE_TOWARDZERO), "towardzero");
}

// observe: the mode is in force during the call and nearest after it; the
// flags are those of the call alone, and the operands reach it as given.
TEST(Observe, RunsUnderTheModeWithCleanFlags) {
    const auto third = [](std::complex<double> z) { return std::complex<double>(z.real() / z.imag(), -0.0); };
    std::feraiseexcept(FE_INVALID);
    const measure::outcome<double> up = measure::observe(third, 1.0, 3.0, FE_UPWARD);
    const measure::outcome<double> down = measure::observe(third, 1.0, 3.0, FE_DOWNWARD);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_EQ(up.re, down.re + 1);
    EXPECT_EQ(up.im, 0x8000'0000'0000'0000u);
    EXPECT_EQ(up.flags, FE_INEXACT);
    const auto parts = [](float x, float y) { return std::complex<float>(y, x); };
    EXPECT_EQ(measure::observe(parts, 1.0f, 2.0f, FE_TONEAREST), (measure::outcome<float>{0x4000'0000u, 0x3F80'0000u, 0}));
}

}  // namespace
