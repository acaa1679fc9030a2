// SPDX-License-Identifier: MIT
// The bit-level predicates.
#include <gtest/gtest.h>

#include <cstdint>

#include "fp_support.h"
#include "qera_libmc_fpbits.h"

namespace {

struct predicate_row {
    std::uint64_t x;
    int isnan, ispinf, isninf, issubnormal, isfinite, isinf, iszero, isfinite_nonzero;
};

constexpr predicate_row PREDICATES[] = {
    //  pattern                nan pinf ninf sub  fin  inf zero fin!0
    {0x7FF0'0000'0000'0000, 0, 1, 0, 0, 0, 1, 0, 0},  // +inf
    {0xFFF0'0000'0000'0000, 0, 0, 1, 0, 0, 1, 0, 0},  // -inf
    {0x7FF0'0000'0000'0001, 1, 0, 0, 0, 0, 0, 0, 0},  // signalling NaN, fraction in the low word
    {0x7FF0'0001'0000'0000, 1, 0, 0, 0, 0, 0, 0, 0},  // signalling NaN, fraction in the high word
    {0xFFF8'0000'0000'0000, 1, 0, 0, 0, 0, 0, 0, 0},  // negative quiet NaN
    {0xFFF0'0000'0000'0001, 1, 0, 0, 0, 0, 0, 0, 0},  // negative signalling NaN: not -inf
    {0x7FF8'0000'0000'0000, 1, 0, 0, 0, 0, 0, 0, 0},  // quiet NaN
    {0x0000'0000'0000'0000, 0, 0, 0, 0, 1, 0, 1, 0},  // +0
    {0x8000'0000'0000'0000, 0, 0, 0, 0, 1, 0, 1, 0},  // -0
    {0x8000'0000'0000'0001, 0, 0, 0, 1, 1, 0, 0, 1},  // smallest negative subnormal
    {0x8000'0001'0000'0000, 0, 0, 0, 1, 1, 0, 0, 1},  // negative subnormal, fraction in the high word
    {0x000F'FFFF'FFFF'FFFF, 0, 0, 0, 1, 1, 0, 0, 1},  // largest subnormal
    {0x0010'0000'0000'0000, 0, 0, 0, 0, 1, 0, 0, 1},  // smallest normal
    {0x7FEF'FFFF'FFFF'FFFF, 0, 0, 0, 0, 1, 0, 0, 1},  // largest finite
    {0xFFEF'FFFF'FFFF'FFFF, 0, 0, 0, 0, 1, 0, 0, 1},  // most negative finite
    {0x3FF0'0000'0000'0000, 0, 0, 0, 0, 1, 0, 0, 1},  // 1
};

TEST(Predicates, ClassifyByBitsAlone) {
    for (const auto& row : PREDICATES) {
        volatile double v = measure::from_bits<double>(row.x);
        std::feclearexcept(FE_ALL_EXCEPT);
        const double x = v;
        const int got[] = {__libm_internal_isnan(x),      __libm_internal_ispinf(x),      __libm_internal_isninf(x),
                           __libm_internal_issubnormal(x), __libm_internal_isfinite(x),
                           __libm_internal_isinf(x),      __libm_internal_iszero(x),
                           __libm_internal_isfinite_nonzero(x)};
        const int raised = std::fetestexcept(measure::IEEE_FLAGS);
        const int want[] = {row.isnan,       row.ispinf, row.isninf, row.issubnormal,
                            row.isfinite,    row.isinf,  row.iszero, row.isfinite_nonzero};
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(got[i], want[i]) << "predicate " << i << " of " << fp::hex64(row.x);
        }
        EXPECT_EQ(raised, 0) << fp::hex64(row.x) << " raised " << measure::flag_names(raised);
    }
}

// t <= |x| < infinity, at its two edges and outside them, with t = 2^-508.
TEST(Predicates, FiniteAtLeast) {
    const struct {
        std::uint64_t x;
        int want;
    } rows[] = {
        {0x2030'0000'0000'0000, 1},  // 2^-508 itself
        {0xA030'0000'0000'0000, 1},  // -2^-508
        {0x202F'FFFF'FFFF'FFFF, 0},  // just below
        {0x7FEF'FFFF'FFFF'FFFF, 1},  // largest finite
        {0x7FF0'0000'0000'0000, 0},  // infinity
        {0xFFF8'0000'0000'0000, 0},  // NaN
        {0x0000'0000'0000'0000, 0},  // zero
        {0x8000'0000'0000'0001, 0},  // subnormal
    };
    for (const auto& r : rows) {
        EXPECT_EQ(__libm_internal_isfinite_at_least(measure::from_bits<double>(r.x), 0x1p-508), r.want) << fp::hex64(r.x);
    }
}

}  // namespace
