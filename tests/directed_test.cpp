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
            const measure::outcome<double> got = fp::observe_library(measure::from_bits<double>(row.x), measure::from_bits<double>(row.y), mode);
            const measure::outcome<double> want{row.u, row.v, row.flags};
            EXPECT_EQ(got, want) << row.where << " csqrt(" << fp::hex64(row.x) << ", "
                                 << fp::hex64(row.y) << ") under " << measure::mode_name(mode)
                                 << "\n  got  " << measure::describe(got) << "\n  want " << measure::describe(want);
        }
    }
}

// Flags already raised before the call are the caller's: the routine only
// ever adds to them.
TEST(Directed, EarlierFlagsSurviveTheCall) {
    for (const auto& row : directed_table()) {
        volatile double x = measure::from_bits<double>(row.x);
        volatile double y = measure::from_bits<double>(row.y);
        std::feclearexcept(FE_ALL_EXCEPT);
        std::feraiseexcept(measure::IEEE_FLAGS);
        const std::complex<double> r = csqrt_scalar(std::complex<double>(x, y));
        const int raised = std::fetestexcept(measure::IEEE_FLAGS);
        std::feclearexcept(FE_ALL_EXCEPT);
        EXPECT_EQ(raised, measure::IEEE_FLAGS) << row.where << " cleared "
                                          << measure::flag_names(measure::IEEE_FLAGS & ~raised);
        if (row.modes.front() == FE_TONEAREST) {
            EXPECT_EQ(measure::bits_of(r.real()), row.u) << row.where;
            EXPECT_EQ(measure::bits_of(r.imag()), row.v) << row.where;
        }
    }
}

}  // namespace
