// SPDX-License-Identifier: MIT
// csqrtf_scalar against the correctly rounded root from GNU MPC: both parts
// bit for bit and the flags, in all four modes, over the binary32 input
// classes and the constructed hard cases; the instrumented build counts how
// many of them the exact comparison decided.
#include <gtest/gtest.h>

#include <cfenv>
#include <complex>
#include <cstdint>
#include <string>

#include "accuracy_float.h"
#include "check.h"
#include "counted.h"
#include "oracle.h"
#include "qera_libmc.h"
#include "qera_libmc_fpbits.h"

namespace {


struct checked {
    std::uint64_t inputs = 0;
    std::uint64_t wrong = 0;
    std::uint64_t exact_decisions = 0;
};

checked check_class(const accuracy_float::input_class& c, std::uint64_t samples) {
    measure::oracle<float> o;
    checked k;
    for (std::uint64_t i = 0; i < samples; ++i) {
        accuracy::generator g = accuracy::generator_for(7, 100, i);
        const std::complex<float> z = c.draw(g);
        ++k.inputs;
        // One check covers the four modes, bits and flags.
        if (const std::string m = measure::check(o, csqrtf_scalar, z); !m.empty() && ++k.wrong <= 5) {
            ADD_FAILURE() << c.name << ": csqrtf" << m;
        }
        const unsigned long long before = qera_libmc_csqrtf_exact_decisions;
        volatile float vx = z.real();
        volatile float vy = z.imag();
        (void)csqrtf_scalar_counted(std::complex<float>(vx, vy));
        k.exact_decisions += qera_libmc_csqrtf_exact_decisions != before;
    }
    return k;
}

TEST(CsqrtfAccuracy, CorrectlyRoundedWithExactFlagsOnEveryClass) {
    for (const auto& c : accuracy_float::classes()) {
        const checked k = check_class(c, 4000);
        EXPECT_EQ(k.wrong, 0u) << c.name;
    }
}

// The constructed cases are mostly decided by the exact comparison, and
// correctly: exact squares, their neighbours, roots next to midpoints and
// quotient parts next to 2^-126.
TEST(CsqrtfAccuracy, HardCasesReachTheExactComparisonAndComeOutRight) {
    for (const auto& c : accuracy_float::hard_classes()) {
        const checked k = check_class(c, 4000);
        EXPECT_EQ(k.wrong, 0u) << c.name;
        EXPECT_GT(k.exact_decisions, 0u) << c.name << " never reached the exact comparison";
        std::printf("  %-26s %llu of %llu decided exactly\n", c.name,
                    static_cast<unsigned long long>(k.exact_decisions), static_cast<unsigned long long>(k.inputs));
    }
}

// The oracle itself on values known by hand: an exact root raises nothing;
// a quotient part just below 2^-126 is tiny downward but not to nearest,
// where it rounds up to 2^-126 (tininess after rounding).
TEST(CsqrtfAccuracy, OracleRoundsAndFlagsKnownValues) {
    measure::oracle<float> o;
    o.compute(3.0f, 4.0f);
    EXPECT_EQ(o.rounded(0, FE_TONEAREST), 2.0f);
    EXPECT_EQ(o.rounded(1, FE_UPWARD), 1.0f);
    EXPECT_EQ(o.expected(FE_UPWARD).flags | o.expected(FE_DOWNWARD).flags, 0);
    o.compute(1.0f, 0x1p-125f);
    EXPECT_EQ(o.rounded(1, FE_TONEAREST), 0x1p-126f);
    EXPECT_EQ(o.expected(FE_TONEAREST).flags, FE_INEXACT);
    EXPECT_EQ(__libm_internal_bits32(o.rounded(1, FE_DOWNWARD)), 0x007F'FFFFu);
    EXPECT_EQ(o.expected(FE_DOWNWARD).flags, FE_INEXACT | FE_UNDERFLOW);
    EXPECT_EQ(__libm_internal_bits32(o.rounded(0, FE_UPWARD)), 0x3F80'0001u);
    // sqrt(4 + 2^-149 i) = 2 + 2^-302 + 2^-151 i: upward the next float above
    // 2 and the smallest subnormal, to nearest 2 and 0; all tiny and inexact
    // in the imaginary part.
    o.compute(4.0f, 0x1p-149f);
    EXPECT_EQ(o.expected(FE_UPWARD), (measure::outcome<float>{0x4000'0001u, 1u, FE_INEXACT | FE_UNDERFLOW}));
    EXPECT_EQ(o.expected(FE_TONEAREST), (measure::outcome<float>{0x4000'0000u, 0u, FE_INEXACT | FE_UNDERFLOW}));
    // Half the smallest subnormal exactly, 2^-150, rounds to even (zero) to
    // nearest: sqrt(1 + 2^-149 i) has the imaginary part 2^-150 (1 - 2^-300).
    o.compute(1.0f, 0x1p-149f);
    EXPECT_EQ(o.expected(FE_TONEAREST).im, 0u);
    // -3 2^-150 (1 - 2^-298), just inside the midpoint: -2^-149 to nearest.
    o.compute(1.0f, -0x1.8p-148f);
    EXPECT_EQ(o.expected(FE_TONEAREST).im, 0x8000'0001u);
}

}  // namespace
