// SPDX-License-Identifier: MIT
// csqrtf_scalar on tables of directed cases: bit patterns in and out and the
// exact set of flags, in every rounding mode each line names. The tables are
// tests/data/csqrtf_directed.txt (chosen cases) and csqrtf_pairs.txt (every
// pair of the special inputs), both checked against tests/data/csqrtf_rules.py,
// which states the rules in exact arithmetic.
#include <gtest/gtest.h>

#include <cfenv>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "counted.h"
#include "directed_table.h"
#include "fp_support.h"
#include "qera_libmc_fpbits.h"

namespace {

// The tables' patterns are read as 64-bit numbers, checked to fit in 32.

std::string hex32(std::uint64_t b) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", static_cast<unsigned>(b));
    return buf;
}

struct outcome {
    std::uint32_t re, im;
    int flags;
    bool operator==(const outcome&) const = default;
};

std::string describe(const outcome& o) {
    std::string s = "(";
    s += hex32(o.re);
    s += ", ";
    s += hex32(o.im);
    s += ") flags ";
    s += measure::flag_names(o.flags);
    return s;
}

template <class F>
outcome call(F f, std::uint64_t x, std::uint64_t y, int mode) {
    volatile float vx = __libm_internal_from_bits32(static_cast<std::uint32_t>(x));
    volatile float vy = __libm_internal_from_bits32(static_cast<std::uint32_t>(y));
    std::fesetround(mode);
    std::feclearexcept(FE_ALL_EXCEPT);
    const std::complex<float> r = f(std::complex<float>(vx, vy));
    const int raised = std::fetestexcept(measure::IEEE_FLAGS);
    std::fesetround(FE_TONEAREST);
    return {__libm_internal_bits32(r.real()), __libm_internal_bits32(r.imag()), raised};
}

const auto library = [](std::complex<float> z) { return csqrtf_scalar(z); };

class CsqrtfTable : public ::testing::TestWithParam<const char*> {};

TEST_P(CsqrtfTable, GivesExactPartsAndFlags) {
    const std::vector<fp::table_row> rows = fp::read_table(GetParam(), 32);
    ASSERT_FALSE(rows.empty());
    for (const fp::table_row& r : rows) {
        for (const int mode : r.modes) {
            const outcome got = call(library, r.x, r.y, mode);
            const outcome want{static_cast<std::uint32_t>(r.u), static_cast<std::uint32_t>(r.v), r.flags};
            EXPECT_EQ(got, want) << r.where << " csqrtf(" << hex32(r.x) << ", " << hex32(r.y) << ") under "
                                 << measure::mode_name(mode) << "\n  got  " << describe(got) << "\n  want "
                                 << describe(want);
        }
    }
}

// Flags raised before the call are the caller's: the routine only adds to
// them, even where it writes the status register back (both parts exact).
TEST_P(CsqrtfTable, EarlierFlagsSurviveTheCall) {
    for (const fp::table_row& r : fp::read_table(GetParam(), 32)) {
        for (const int mode : r.modes) {
            volatile float vx = __libm_internal_from_bits32(static_cast<std::uint32_t>(r.x));
            volatile float vy = __libm_internal_from_bits32(static_cast<std::uint32_t>(r.y));
            std::fesetround(mode);
            std::feclearexcept(FE_ALL_EXCEPT);
            std::feraiseexcept(measure::IEEE_FLAGS);
            const std::complex<float> z = csqrtf_scalar(std::complex<float>(vx, vy));
            const int raised = std::fetestexcept(measure::IEEE_FLAGS);
            const int rounding = std::fegetround();
            std::feclearexcept(FE_ALL_EXCEPT);
            std::fesetround(FE_TONEAREST);
            EXPECT_EQ(raised, measure::IEEE_FLAGS) << r.where << " cleared " << measure::flag_names(measure::IEEE_FLAGS & ~raised);
            EXPECT_EQ(rounding, mode) << r.where;
            EXPECT_EQ(__libm_internal_bits32(z.real()), r.u) << r.where;
            EXPECT_EQ(__libm_internal_bits32(z.imag()), r.v) << r.where;
        }
    }
}

// The counting front gives the same results, and the chosen cases reach the
// exact comparison by its count.
TEST_P(CsqrtfTable, CountingFrontAgreesAndCountsTheExactPath) {
    const unsigned long long before = qera_libmc_csqrtf_exact_decisions;
    for (const fp::table_row& r : fp::read_table(GetParam(), 32)) {
        for (const int mode : r.modes) {
            EXPECT_EQ(call(csqrtf_scalar_counted, r.x, r.y, mode), call(library, r.x, r.y, mode)) << r.where;
        }
    }
    EXPECT_GT(qera_libmc_csqrtf_exact_decisions, before);
}

INSTANTIATE_TEST_SUITE_P(Csqrtf, CsqrtfTable, ::testing::Values("csqrtf_directed.txt", "csqrtf_pairs.txt"),
                         [](const auto& info) {
                             return std::string(info.param).substr(0, std::string(info.param).find('.'));
                         });

// The header's promise to C++ callers: std::complex<float> in and out, no
// cast, noexcept.
TEST(CsqrtfInterface, TakesAndGivesStdComplexFloat) {
    using namespace std::complex_literals;
    const auto r = csqrtf_scalar(3.0f + 4.0if);
    static_assert(std::is_same_v<decltype(r), const std::complex<float>>);
    static_assert(noexcept(csqrtf_scalar(r)));
    EXPECT_EQ(__libm_internal_bits32(r.real()), 0x4000'0000u);
    EXPECT_EQ(__libm_internal_bits32(r.imag()), 0x3F80'0000u);
}

}  // namespace
