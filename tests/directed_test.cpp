// SPDX-License-Identifier: MIT
// Directed cases: bit patterns in and out, and the exact set of flags, read
// from a table and checked in every rounding mode the table names.
#include <gtest/gtest.h>

#include <vector>

#include "directed_table.h"
#include "fp_support.h"

namespace {

const std::vector<fp::table_row>& directed_table() {
    static const std::vector<fp::table_row> rows = fp::read_table("csqrt_directed.txt", 64);
    return rows;
}

TEST(Directed, TableGivesExactPartsAndFlags) {
    const auto& rows = directed_table();
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        for (const int mode : row.modes) {
            const fp::outcome got = fp::observe_library(fp::from_bits(row.x), fp::from_bits(row.y), mode);
            const fp::outcome want{row.u, row.v, row.flags};
            EXPECT_EQ(got, want) << row.where << " csqrt(" << fp::hex64(row.x) << ", "
                                 << fp::hex64(row.y) << ") under " << fp::rounding_name(mode)
                                 << "\n  got  " << fp::describe(got) << "\n  want " << fp::describe(want);
        }
    }
}

// Flags already raised before the call are the caller's: the routine only
// ever adds to them.
TEST(Directed, EarlierFlagsSurviveTheCall) {
    for (const auto& row : directed_table()) {
        volatile double x = fp::from_bits(row.x);
        volatile double y = fp::from_bits(row.y);
        std::feclearexcept(FE_ALL_EXCEPT);
        std::feraiseexcept(fp::IEEE_FLAGS);
        const std::complex<double> r = csqrt_scalar(std::complex<double>(x, y));
        const int raised = std::fetestexcept(fp::IEEE_FLAGS);
        std::feclearexcept(FE_ALL_EXCEPT);
        EXPECT_EQ(raised, fp::IEEE_FLAGS) << row.where << " cleared "
                                          << fp::flag_names(fp::IEEE_FLAGS & ~raised);
        if (row.modes.front() == FE_TONEAREST) {
            EXPECT_EQ(fp::bits(r.real()), row.u) << row.where;
            EXPECT_EQ(fp::bits(r.imag()), row.v) << row.where;
        }
    }
}

}  // namespace
