// SPDX-License-Identifier: MIT
// csqrt_scalar against the step-by-step transcription, bit for bit with its
// flags, on every pairing of the special inputs and on millions of random
// ones, in all four rounding modes; plus the properties every result has.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "fp_support.h"
#include "reference_csqrt.h"

namespace {

bool is_nan(std::uint64_t b) { return (b & 0x7FFF'FFFF'FFFF'FFFF) > 0x7FF0'0000'0000'0000; }
bool is_snan(std::uint64_t b) { return is_nan(b) && (b & 0x0008'0000'0000'0000) == 0; }
bool is_inf(std::uint64_t b) { return (b & 0x7FFF'FFFF'FFFF'FFFF) == 0x7FF0'0000'0000'0000; }
bool negative(std::uint64_t b) { return b >> 63; }
std::uint64_t quieted(std::uint64_t b) { return b | 0x0008'0000'0000'0000; }

// What holds for every input, whatever the algorithm inside.
void check_properties(std::uint64_t x, std::uint64_t y, int mode, const measure::outcome<double>& got) {
    // Built only when an expectation fails.
    const auto where = [&] {
        return "csqrt(" + fp::hex64(x) + ", " + fp::hex64(y) + ") under " + measure::mode_name(mode) + " gave " +
               measure::describe(got);
    };
    EXPECT_FALSE(got.flags & (FE_DIVBYZERO | FE_OVERFLOW)) << where();
    // invalid exactly for a signalling NaN that is not overruled by an
    // infinite imaginary part.
    const bool want_invalid = !is_inf(y) && (is_snan(x) || is_snan(y));
    EXPECT_EQ((got.flags & FE_INVALID) != 0, want_invalid) << where();
    // The real part is +0, positive, or NaN: never negative.
    EXPECT_TRUE(is_nan(got.re) || !negative(got.re)) << where();
    for (const std::uint64_t part : {got.re, got.im}) {
        if (is_nan(part)) {
            // A NaN part is an input NaN made quiet.
            EXPECT_TRUE((is_nan(x) && part == quieted(x)) || (is_nan(y) && part == quieted(y))) << where();
        }
    }
    if (!is_nan(x) && !is_nan(y)) {
        EXPECT_EQ(negative(got.im), negative(y)) << where();
    }
}

void expect_same_as_reference(std::uint64_t x, std::uint64_t y, int mode, int& failures) {
    const double dx = measure::from_bits<double>(x);
    const double dy = measure::from_bits<double>(y);
    const measure::outcome<double> got = fp::observe_library(dx, dy, mode);
    const measure::outcome<double> want = measure::observe(reference_csqrt, dx, dy, mode);
    if (got != want && ++failures <= 10) {
        ADD_FAILURE() << "csqrt(" << fp::hex64(x) << ", " << fp::hex64(y) << ") under " << measure::mode_name(mode)
                      << "\n  got  " << measure::describe(got) << "\n  want " << measure::describe(want);
    }
}

TEST(Differential, EveryPairOfSpecialInputsInEveryMode) {
    int failures = 0;
    for (const auto& r : measure::ROUNDING_MODES) {
        for (const std::uint64_t x : fp::SPECIAL_INPUTS) {
            for (const std::uint64_t y : fp::SPECIAL_INPUTS) {
                expect_same_as_reference(x, y, r.mode, failures);
                check_properties(x, y, r.mode, fp::observe_library(measure::from_bits<double>(x), measure::from_bits<double>(y), r.mode));
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(Differential, MillionsOfRandomInputsInEveryMode) {
    std::mt19937_64 rng(20261218);
    constexpr int PER_MODE = 1'000'000;
    int failures = 0;
    for (const auto& r : measure::ROUNDING_MODES) {
        for (int i = 0; i < PER_MODE; ++i) {
            const std::uint64_t x = fp::draw_part(rng);
            std::uint64_t y = fp::draw_part(rng);
            if ((i & 15) == 0 && !is_nan(x) && !is_inf(x)) {
                // y far below x: the quotient part lands near or below the
                // subnormal range, where the underflow rules matter.
                const std::uint64_t ex = (x >> 52) & 0x7FF;
                const std::uint64_t drop = rng() % 1100;
                y = (y & 0x800F'FFFF'FFFF'FFFF) | ((ex > drop ? ex - drop : 0) << 52);
            } else if ((i & 15) == 1) {
                // |x| near the top of the range, where the root part is
                // largest and the quotient part smallest, and |y| within a
                // few binades of 2^-508: the smallest y whose quotient part is
                // sure to be normal.
                const std::uint64_t sign_and_fraction = rng() & 0x800F'FFFF'FFFF'FFFF;
                const std::uint64_t x_top = (rng() & 0x800F'FFFF'FFFF'FFFF) | (static_cast<std::uint64_t>(0x7F0 + rng() % 15) << 52);
                const std::uint64_t y_near = sign_and_fraction | (static_cast<std::uint64_t>(1023 - 508 - 4 + rng() % 9) << 52);
                expect_same_as_reference(x_top, y_near, r.mode, failures);
            }
            expect_same_as_reference(x, y, r.mode, failures);
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(Differential, PropertiesOfRandomResults) {
    std::mt19937_64 rng(7);
    for (const auto& r : measure::ROUNDING_MODES) {
        for (int i = 0; i < 200'000; ++i) {
            const std::uint64_t x = fp::draw_part(rng);
            const std::uint64_t y = fp::draw_part(rng);
            const measure::outcome<double> got = fp::observe_library(measure::from_bits<double>(x), measure::from_bits<double>(y), r.mode);
            check_properties(x, y, r.mode, got);
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }
}

// csqrt(conj z) = conj(csqrt z) whenever z has no NaN. The directed modes
// round a negative quotient differently from its negation, so the symmetry is
// exact under round-to-nearest and toward zero only.
TEST(Differential, ConjugateSymmetry) {
    std::mt19937_64 rng(11);
    for (const int mode : {FE_TONEAREST, FE_TOWARDZERO}) {
        for (int i = 0; i < 200'000; ++i) {
            const std::uint64_t x = fp::draw_part(rng);
            const std::uint64_t y = fp::draw_part(rng);
            if (is_nan(x) || is_nan(y)) {
                continue;
            }
            const measure::outcome<double> a = fp::observe_library(measure::from_bits<double>(x), measure::from_bits<double>(y), mode);
            const measure::outcome<double> b = fp::observe_library(measure::from_bits<double>(x), measure::from_bits<double>(y ^ 0x8000'0000'0000'0000), mode);
            ASSERT_EQ(a.re, b.re) << fp::hex64(x) << " " << fp::hex64(y) << " " << measure::mode_name(mode);
            ASSERT_EQ(a.im, b.im ^ 0x8000'0000'0000'0000) << fp::hex64(x) << " " << fp::hex64(y);
            ASSERT_EQ(a.flags, b.flags) << fp::hex64(x) << " " << fp::hex64(y);
        }
    }
}

}  // namespace
