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
#include "csqrtf_counted.h"
#include "fp_support.h"

namespace {

std::uint32_t bits(float f) { return __builtin_bit_cast(std::uint32_t, f); }

struct checked {
    std::uint64_t inputs = 0;
    std::uint64_t wrong = 0;
    std::uint64_t exact_decisions = 0;
};

checked check_class(const accuracy_float::input_class& c, std::uint64_t samples) {
    accuracy_float::oracle o;
    checked k;
    for (std::uint64_t i = 0; i < samples; ++i) {
        accuracy::generator g = accuracy::generator_for(7, 100, i);
        const std::complex<float> z = c.draw(g);
        o.compute(z.real(), z.imag());
        ++k.inputs;
        for (const auto& mode : fp::ROUNDINGS) {
            volatile float vx = z.real();
            volatile float vy = z.imag();
            std::fesetround(mode.mode);
            std::feclearexcept(FE_ALL_EXCEPT);
            const std::complex<float> r = csqrtf_scalar(std::complex<float>(vx, vy));
            const int raised = std::fetestexcept(fp::IEEE_FLAGS);
            std::fesetround(FE_TONEAREST);
            const float re = o.rounded(0, mode.mode);
            const float im = o.rounded(1, mode.mode);
            const int flags = o.flags(0, mode.mode) | o.flags(1, mode.mode);
            if (bits(r.real()) != bits(re) || bits(r.imag()) != bits(im) || raised != flags) {
                if (++k.wrong <= 5) {
                    ADD_FAILURE() << c.name << ": csqrtf(" << accuracy_float::hex(z.real()) << ", "
                                  << accuracy_float::hex(z.imag()) << ") under " << mode.name << " gave ("
                                  << accuracy_float::hex(r.real()) << ", " << accuracy_float::hex(r.imag())
                                  << ") flags " << fp::flag_names(raised) << ", correctly rounded ("
                                  << accuracy_float::hex(re) << ", " << accuracy_float::hex(im) << ") flags "
                                  << fp::flag_names(flags);
                }
            }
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
    accuracy_float::oracle o;
    o.compute(3.0f, 4.0f);
    EXPECT_EQ(o.rounded(0, FE_TONEAREST), 2.0f);
    EXPECT_EQ(o.rounded(1, FE_UPWARD), 1.0f);
    EXPECT_EQ(o.flags(0, FE_UPWARD) | o.flags(1, FE_DOWNWARD), 0);
    o.compute(1.0f, 0x1p-125f);
    EXPECT_EQ(o.rounded(1, FE_TONEAREST), 0x1p-126f);
    EXPECT_EQ(o.flags(1, FE_TONEAREST), FE_INEXACT);
    EXPECT_EQ(bits(o.rounded(1, FE_DOWNWARD)), 0x007F'FFFFu);
    EXPECT_EQ(o.flags(1, FE_DOWNWARD), FE_INEXACT | FE_UNDERFLOW);
    EXPECT_EQ(bits(o.rounded(0, FE_UPWARD)), 0x3F80'0001u);
}

}  // namespace
