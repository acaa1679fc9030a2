// Directed cases: bit patterns in and out, and the exact set of flags, read
// from a table and checked in every rounding mode the table names.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fp_support.h"

namespace {

struct table_row {
    int line;
    std::uint64_t x, y, u, v;
    int flags;
    std::vector<int> modes;
};

int parse_flags(const std::string& s) {
    int f = 0;
    for (const char c : s) {
        switch (c) {
            case 'i': f |= FE_INVALID; break;
            case 'z': f |= FE_DIVBYZERO; break;
            case 'o': f |= FE_OVERFLOW; break;
            case 'u': f |= FE_UNDERFLOW; break;
            case 'x': f |= FE_INEXACT; break;
            case '-': break;
            default: ADD_FAILURE() << "unknown flag letter '" << c << "'";
        }
    }
    return f;
}

std::vector<int> parse_modes(const std::string& s) {
    if (s == "*") {
        return {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
    }
    std::vector<int> m;
    for (const char c : s) {
        switch (c) {
            case 'n': m.push_back(FE_TONEAREST); break;
            case 'u': m.push_back(FE_UPWARD); break;
            case 'd': m.push_back(FE_DOWNWARD); break;
            case 'z': m.push_back(FE_TOWARDZERO); break;
            default: ADD_FAILURE() << "unknown rounding letter '" << c << "'";
        }
    }
    return m;
}

std::vector<table_row> read_table(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot open " << path;
    std::vector<table_row> rows;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string x, y, u, v, flags, modes;
        if (!(fields >> x)) {
            continue;
        }
        std::string extra;
        if (!(fields >> y >> u >> v >> flags >> modes) || (fields >> extra)) {
            ADD_FAILURE() << path << ":" << number << ": expected six fields";
            continue;
        }
        auto hex = [](const std::string& s) { return std::stoull(s, nullptr, 16); };
        rows.push_back({number, hex(x), hex(y), hex(u), hex(v), parse_flags(flags), parse_modes(modes)});
    }
    return rows;
}

const std::vector<table_row>& directed_table() {
    static const std::vector<table_row> rows = read_table(QERA_TEST_DATA_DIR "/csqrt_directed.txt");
    return rows;
}

TEST(Directed, TableGivesExactPartsAndFlags) {
    const auto& rows = directed_table();
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        for (const int mode : row.modes) {
            const fp::outcome got = fp::observe_library(fp::from_bits(row.x), fp::from_bits(row.y), mode);
            const fp::outcome want{row.u, row.v, row.flags};
            EXPECT_EQ(got, want) << "csqrt_directed.txt:" << row.line << " csqrt(" << fp::hex64(row.x) << ", "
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
        EXPECT_EQ(raised, fp::IEEE_FLAGS) << "csqrt_directed.txt:" << row.line << " cleared "
                                          << fp::flag_names(fp::IEEE_FLAGS & ~raised);
        if (row.modes.front() == FE_TONEAREST) {
            EXPECT_EQ(fp::bits(r.real()), row.u) << "csqrt_directed.txt:" << row.line;
            EXPECT_EQ(fp::bits(r.imag()), row.v) << "csqrt_directed.txt:" << row.line;
        }
    }
}

}  // namespace
