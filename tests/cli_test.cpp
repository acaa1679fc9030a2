// The csqrt tool: what it prints, what it accepts and how it refuses.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "csqrt_cli.h"
#include "fp_support.h"

namespace {

struct cli_result {
    int status;
    std::string out;
    std::string err;
};

cli_result run(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const int status = csqrt_cli::run(args, in, out, err);
    return {status, out.str(), err.str()};
}

TEST(Cli, ParsesEveryFormOfAPart) {
    struct row {
        const char* text;
        std::uint64_t bits;
    };
    const row rows[] = {
        {"4", 0x4010'0000'0000'0000},
        {"-2.5", 0xC004'0000'0000'0000},
        {"1e-310", 0x0000'1268'8B70'E62B},
        {"0x1p-1074", 0x0000'0000'0000'0001},
        {"-0x1.8p+1", 0xC008'0000'0000'0000},
        {"-0", 0x8000'0000'0000'0000},
        {"+0", 0x0000'0000'0000'0000},
        {"inf", 0x7FF0'0000'0000'0000},
        {"-Infinity", 0xFFF0'0000'0000'0000},
        {"nan", 0x7FF8'0000'0000'0000},
        {"-nan", 0xFFF8'0000'0000'0000},
        {"raw:0x7ff0000000000001", 0x7FF0'0000'0000'0001},
        {"raw:FFF4000000000ABC", 0xFFF4'0000'0000'0ABC},
        {"raw:1", 0x0000'0000'0000'0001},
    };
    for (const auto& r : rows) {
        const auto got = csqrt_cli::parse_part(r.text);
        ASSERT_TRUE(got.has_value()) << r.text;
        EXPECT_EQ(fp::hex64(fp::bits(*got)), fp::hex64(r.bits)) << r.text;
    }
    for (const char* bad : {"", " 4", "4 ", "4x", "1e400", "-1e400", "0x", "raw:", "raw:0x", "raw:12345678901234567",
                            "raw:0xg0", "two", "--"}) {
        EXPECT_FALSE(csqrt_cli::parse_part(bad).has_value()) << "'" << bad << "'";
    }
}

TEST(Cli, PrintsBothPartsInThreeFormsAndTheFlags) {
    const auto r = run({"-4", "-0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "re 0 (0x0p+0, 0x0000000000000000)  im -2 (-0x1p+1, 0xc000000000000000)  flags none\n");
    EXPECT_EQ(r.err, "");

    const auto s = run({"1", "raw:0x7ff0000000000001"});
    EXPECT_EQ(s.out, "re nan (nan, 0x7ff8000000000001)  im nan (nan, 0x7ff8000000000001)  flags invalid\n");

    const auto t = run({"4", "0x1p-1040"});
    EXPECT_EQ(t.out,
              "re 2 (0x1p+1, 0x4000000000000000)  im 2.1219957909652723e-314 (0x0.00001p-1022, 0x0000000100000000)"
              "  flags underflow,inexact\n");
}

TEST(Cli, RoundingOptionSetsTheModeOfTheCall) {
    const auto near = run({"2", "0"});
    const auto down = run({"--rounding", "downward", "2", "0"});
    const auto zero = run({"--rounding=towardzero", "2", "0"});
    const auto up = run({"2", "0", "--rounding", "upward"});
    EXPECT_NE(near.out.find("0x3ff6a09e667f3bcd"), std::string::npos) << near.out;
    EXPECT_NE(up.out.find("0x3ff6a09e667f3bcd"), std::string::npos) << up.out;
    EXPECT_NE(down.out.find("0x3ff6a09e667f3bcc"), std::string::npos) << down.out;
    EXPECT_NE(zero.out.find("0x3ff6a09e667f3bcc"), std::string::npos) << zero.out;
    EXPECT_NE(down.out.find("flags inexact"), std::string::npos) << down.out;
    // The decimal is printed under round-to-nearest whatever the mode.
    EXPECT_EQ(down.out.rfind("re 1.4142135623730949 ", 0), 0u) << down.out;
}

TEST(Cli, BadArgumentsAreNamedAndGetStatusTwo) {
    struct row {
        std::vector<std::string> args;
        const char* message;
    };
    const row rows[] = {
        {{"3", "four"}, "cannot parse 'four' as the imaginary part"},
        {{"x3", "4"}, "cannot parse 'x3' as the real part"},
        {{"3"}, "missing the imaginary part after '3'"},
        {{"1", "2", "3"}, "too many operands: '3'"},
        {{"--round", "1", "2"}, "unknown option '--round'"},
        {{"--rounding", "sideways", "1", "2"}, "unknown rounding mode 'sideways'"},
        {{"1", "2", "--rounding"}, "option '--rounding' needs a mode"},
    };
    for (const auto& r : rows) {
        const auto got = run(r.args);
        EXPECT_EQ(got.status, 2) << r.message;
        EXPECT_EQ(got.out, "") << r.message;
        EXPECT_NE(got.err.find(r.message), std::string::npos) << got.err;
    }
}

TEST(Cli, DoubleDashEndsOptions) {
    const auto r = run({"--", "-3", "-4"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("re 1 (0x1p+0", 0), 0u) << r.out;
}

TEST(Cli, StandardInputGivesOneLinePerPairAndReportsBadLines) {
    const auto r = run({"--rounding", "nearest"}, "3 4\n\n-3\t-4\n3 oops\n1\n-4 0\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out,
              "re 2 (0x1p+1, 0x4000000000000000)  im 1 (0x1p+0, 0x3ff0000000000000)  flags none\n"
              "re 1 (0x1p+0, 0x3ff0000000000000)  im -2 (-0x1p+1, 0xc000000000000000)  flags none\n"
              "re 0 (0x0p+0, 0x0000000000000000)  im 2 (0x1p+1, 0x4000000000000000)  flags none\n");
    EXPECT_EQ(r.err,
              "csqrt: line 4: cannot parse 'oops' as the imaginary part: expected a decimal, a hex float, inf, nan "
              "or raw:<up to 16 hex digits>\n"
              "csqrt: line 5: expected two parts, found 1\n");

    EXPECT_EQ(run({}, "0 2\n").status, 0);
}

TEST(Cli, HelpGoesToStandardOutput) {
    const auto r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: csqrt", 0), 0u);
}

}  // namespace
