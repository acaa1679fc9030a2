// SPDX-License-Identifier: MIT
// The csqrt tool: what it prints, what it accepts and how it refuses.
#include <gtest/gtest.h>

#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cfenv>
#include <cstdint>
#include <optional>
#include <sstream>
#include <streambuf>
#include <utility>
#include <string>
#include <vector>

#include "csqrt_cli.h"
#include "fp_support.h"
#include "system_compare.h"

namespace {

struct cli_result {
    int status;
    std::string out;
    std::string err;
};

cli_result run(const std::vector<std::string>& args, const std::string& input = "", bool terminal = false) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const int status = csqrt_cli::run(args, in, out, err, terminal);
    return {status, out.str(), err.str()};
}

// An output that takes the first `room` bytes and then fails, as a full disk
// or a closed pipe does.
class full_after : public std::streambuf {
public:
    explicit full_after(std::size_t room) : room_(room) {}
    std::string taken;

protected:
    int_type overflow(int_type c) override {
        if (c == traits_type::eof() || taken.size() >= room_) {
            return traits_type::eof();
        }
        taken += traits_type::to_char_type(c);
        return c;
    }

private:
    std::size_t room_;
};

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
        {"INF", 0x7FF0'0000'0000'0000},
        {"nan", 0x7FF8'0000'0000'0000},
        {"-nan", 0xFFF8'0000'0000'0000},
        {"NaN(123)", 0x7FF8'0000'0000'007B},
        {"nan(0x7b)", 0x7FF8'0000'0000'007B},
        {"nan(010)", 0x7FF8'0000'0000'000A},  // payloads are decimal, as counts are
        {"-nan(5)", 0xFFF8'0000'0000'0005},
        {"NAN(0X7B)", 0x7FF8'0000'0000'007B},
        {"nan(0x7ffffffffffff)", 0x7FFF'FFFF'FFFF'FFFF},  // the widest payload
        {"1e-400", 0x0000'0000'0000'0000},  // below the range: zero, as IEEE reading has it
        {"-4e-320", 0x8000'0000'0000'1FA0},  // a subnormal, rounded
        {"raw:0x7ff0000000000001", 0x7FF0'0000'0000'0001},
        {"raw:FFF4000000000ABC", 0xFFF4'0000'0000'0ABC},
        {"raw:1", 0x0000'0000'0000'0001},  // fewer than 16 digits: right-aligned
        {"raw:0x8", 0x0000'0000'0000'0008},
    };
    for (const auto& r : rows) {
        const auto got = csqrt_cli::parse_part(r.text);
        ASSERT_EQ(got.how, csqrt_cli::part::ok) << r.text;
        EXPECT_EQ(fp::hex64(measure::bits_of(got.value)), fp::hex64(r.bits)) << r.text;
    }
    for (const char* bad : {"", " 4", "4 ", "4x", "0x", "raw:", "raw:0x", "raw:12345678901234567", "raw:0xg0",
                            "raw:0x0x3f80", "raw:0x0x1", "two",
                            "--", "-", "nan(", "1e", "nan()", "nan(abc)", "nan(0x)", "nan(-1)", "nan(12",
                            "nan(0x8000000000000x)"}) {
        EXPECT_EQ(csqrt_cli::parse_part(bad).how, csqrt_cli::part::malformed) << "'" << bad << "'";
    }
    // A payload that a quiet NaN cannot hold is refused as that, however many
    // digits it has.
    for (const char* wide : {"nan(0x8000000000000)", "nan(2251799813685248)", "-nan(99999999999999999999999)"}) {
        EXPECT_EQ(csqrt_cli::parse_part(wide).how, csqrt_cli::part::payload_too_wide) << wide;
        const auto r = run({"1", wide});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "csqrt: '" + std::string(wide) +
                             "' as the imaginary part has a NaN payload of 2^51 or more, which a quiet binary64 NaN "
                             "cannot hold; write raw:<up to 16 hex digits> for any pattern\n");
    }
    // Beyond the largest finite, in decimal or hex; the largest finite itself
    // and what rounds down to it are fine.
    for (const char* big : {"1e400", "-1e400", "0x1p1024", "1.7976931348623159e308"}) {
        EXPECT_EQ(csqrt_cli::parse_part(big).how, csqrt_cli::part::out_of_range) << big;
    }
    for (const char* fine : {"1.7976931348623157e308", "1.7976931348623158e308"}) {
        EXPECT_EQ(fp::hex64(measure::bits_of(csqrt_cli::parse_part(fine).value)), fp::hex64(0x7FEF'FFFF'FFFF'FFFF)) << fine;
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
        {{"1e999", "4"}, "'1e999' as the real part is out of the binary64 range"},
        {{"1", "-0x1p1024"}, "'-0x1p1024' as the imaginary part is out of the binary64 range"},
        {{"-x", "1", "2"}, "unknown option '-x'"},
        {{"-rounding", "upward", "1", "2"}, "unknown option '-rounding'"},
        {{"1", "-nanny"}, "unknown option '-nanny'"},
        {{"-4x", "1"}, "cannot parse '-4x' as the real part"},
        {{"a\x01\xff\\b", "1"}, "cannot parse 'a\\x01\\xff\\\\b' as the real part"},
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

TEST(Cli, MessagesShortenVeryLongArguments) {
    const std::string long_part(1000, '7');
    const auto r = run({long_part + "x", "1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot parse '" + std::string(48, '7') + "... (1001 bytes)'"), std::string::npos) << r.err;
    EXPECT_LT(r.err.size(), 200u) << r.err;
}

TEST(Cli, NegativeNumbersAreOperands) {
    for (const auto& [x, want] : std::vector<std::pair<std::string, std::string>>{
             {"-4", "re 0 (0x0p+0"}, {"-.25", "re 0 (0x0p+0"}, {"-inf", "re 0 (0x0p+0"}, {"-nan", "re -nan (-nan"}}) {
        const auto r = run({x, "0"});
        EXPECT_EQ(r.status, 0) << x << ": " << r.err;
        EXPECT_EQ(r.out.rfind(want, 0), 0u) << x << ": " << r.out;
    }
}

TEST(Cli, ShowInputPrintsThePartsAsRead) {
    const auto r = run({"--show-input", "1e-400", "-4e-320"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("x 0 (0x0p+0, 0x0000000000000000)  y -3.999955468730732e-320 (-0x0.0000000001fap-1022, "
                          "0x8000000000001fa0)  re ",
                          0),
              0u)
        << r.out;
}

TEST(Cli, DoubleDashEndsOptions) {
    const auto r = run({"--", "-3", "-4"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("re 1 (0x1p+0", 0), 0u) << r.out;
}

// One output line per input line, so that `paste` lines them up: results,
// an empty line for an empty one, "error: ..." for a bad one.
TEST(Cli, StandardInputGivesOneLinePerLine) {
    const auto r = run({"--rounding", "nearest"}, "3 4\n\n-3\t-4\n3 oops\n1\n1 2 3\n-4 0\r\n1e400 1");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out,
              "re 2 (0x1p+1, 0x4000000000000000)  im 1 (0x1p+0, 0x3ff0000000000000)  flags none\n"
              "\n"
              "re 1 (0x1p+0, 0x3ff0000000000000)  im -2 (-0x1p+1, 0xc000000000000000)  flags none\n"
              "error: line 4: cannot parse 'oops' as the imaginary part: expected a decimal, a hex float, inf, nan "
              "or raw:<up to 16 hex digits>\n"
              "error: line 5: expected two parts, found 1\n"
              "error: line 6: expected two parts, found 3\n"
              "re 0 (0x0p+0, 0x0000000000000000)  im 2 (0x1p+1, 0x4000000000000000)  flags none\n"
              "error: line 8: '1e400' as the real part is out of the binary64 range (largest finite "
              "1.7976931348623157e+308); write inf for an infinity\n");
    EXPECT_EQ(r.err,
              "csqrt: line 4: cannot parse 'oops' as the imaginary part: expected a decimal, a hex float, inf, nan "
              "or raw:<up to 16 hex digits>\n"
              "csqrt: line 5: expected two parts, found 1\n"
              "csqrt: line 6: expected two parts, found 3\n"
              "csqrt: line 8: '1e400' as the real part is out of the binary64 range (largest finite "
              "1.7976931348623157e+308); write inf for an infinity\n");

    const auto good = run({}, "0 2\n");
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.err, "");
}

// A field that begins with '#' starts a comment to the end of the line, as
// in csqrt-accuracy --inputs: a comment line gets an empty line, a pair
// before a comment its result; '#' inside a field is no comment.
TEST(Cli, StandardInputSkipsComments) {
    const auto r = run({}, "# x y\n3 4 # exact\n  #\t-1 0\n3 4#x\n1 #x 2\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out,
              "\n"
              "re 2 (0x1p+1, 0x4000000000000000)  im 1 (0x1p+0, 0x3ff0000000000000)  flags none\n"
              "\n"
              "error: line 4: cannot parse '4#x' as the imaginary part: expected a decimal, a hex float, inf, nan "
              "or raw:<up to 16 hex digits>\n"
              "error: line 5: expected two parts, found 1\n");
}

bool measured() { return csqrt_cli::errors_of(4.0, 0.0, FE_TONEAREST, {2.0, 0.0}, {2.0, 0.0}).has_value(); }

// What --compare writes for each routine's errors: the figures given and
// whether each part is correctly rounded, or "unavailable" in a tool built
// without GNU MPC.
std::string ulps(const std::string& figures, const std::string& cr = "yes yes") {
    return "ulps " + (measured() ? figures + "  cr " + cr : "unavailable");
}

// --compare: the C library's result beside ours and each part's error. 4 is
// exact; sqrt(2) is 0.4353762 ulp from its rounding to nearest (...3bcd) and
// 0.5646238 from its rounding down (...3bcc); a special value is not
// measured. The system's result is checked only where any correctly
// rounded sqrt gives the same.
TEST(Cli, CompareShowsTheSystemResultAndTheErrors) {
    const std::string four = "re 2 (0x1p+1, 0x4000000000000000)  im 0 (0x0p+0, 0x0000000000000000)  flags none  ";
    const std::string root2 =
        "re 1.4142135623730951 (0x1.6a09e667f3bcdp+0, 0x3ff6a09e667f3bcd)  im 0 (0x0p+0, 0x0000000000000000)  flags "
        "inexact  ";
    const std::string nan_result = "re inf (inf, 0x7ff0000000000000)  im nan (nan, 0x7ff8000000000000)  flags none  ";
    struct row {
        std::vector<std::string> args;
        std::string out;
    };
    const row rows[] = {
        {{"--compare", "4", "0"}, four + ulps("0 0") + "  system " + four + ulps("0 0") + "\n"},
        {{"--compare", "2", "0"}, root2 + ulps("0.4353762 0") + "  system " + root2 + ulps("0.4353762 0") + "\n"},
        {{"--compare", "inf", "nan"}, nan_result + "ulps special  system " + nan_result + "ulps special\n"},
    };
    for (const auto& r : rows) {
        const auto got = run(r.args);
        EXPECT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.out, r.out);
        EXPECT_EQ(got.err, "");
    }
    // Under --rounding both calls are made in that mode.
    const auto down = run({"--compare", "--rounding", "downward", "2", "0"});
    EXPECT_EQ(down.out.rfind("re 1.4142135623730949 (0x1.6a09e667f3bccp+0, 0x3ff6a09e667f3bcc)  im 0 (0x0p+0, "
                             "0x0000000000000000)  flags inexact  " +
                                 ulps("0.5646238 0") + "  system re ",
                             0),
              0u)
        << down.out;
    // On standard input, one line per line still.
    const auto lines = run({"--compare"}, "4 0\n# comment\n");
    EXPECT_EQ(lines.out, four + ulps("0 0") + "  system " + four + ulps("0 0") + "\n\n");
}

// In a directed mode the distance does not tell the correctly rounded part:
// -1 + 1e-300 i rounded downward has an exact real part just below the
// binary64 number 0x1.56e1fc2f8f359p-998, so the correctly rounded one is its
// lower neighbour, 1 ulp away, and the number itself, 0 ulps away, is not.
// Each part says which it is, for our result and for the system's (whose
// part is the correctly rounded one exactly where it has our bits).
TEST(Cli, CompareSaysWhichPartIsCorrectlyRounded) {
    if (!measured()) {
        GTEST_SKIP() << "built without GNU MPC";
    }
    const auto got = run({"--cr", "--compare", "--rounding", "downward", "-1", "1e-300"});
    EXPECT_EQ(got.status, 0) << got.err;
    const std::string ours =
        "re 4.9999999999999993e-301 (0x1.56e1fc2f8f358p-998, 0x01956e1fc2f8f358)  im 1 (0x1p+0, "
        "0x3ff0000000000000)  flags inexact  ulps 1 0  cr yes yes  system re ";
    ASSERT_EQ(got.out.rfind(ours, 0), 0u) << got.out;
    const bool system_re_is_ours = got.out.find("system re 4.9999999999999993e-301 ") != std::string::npos;
    EXPECT_NE(got.out.find(system_re_is_ours ? "  ulps 1 0  cr yes yes\n" : "  ulps 0 0  cr no yes\n",
                           ours.size()),
              std::string::npos)
        << got.out;
    // csqrt_scalar's real part there is 0x...359, within its directed bound
    // and 0 ulps away, but not the correctly rounded one.
    const auto scalar = run({"--compare", "--rounding", "downward", "-1", "1e-300"});
    EXPECT_EQ(scalar.out.rfind("re 5.0000000000000001e-301 (0x1.56e1fc2f8f359p-998, 0x01956e1fc2f8f359)  im 1 "
                               "(0x1p+0, 0x3ff0000000000000)  flags inexact  ulps 0 0  cr no yes  system re ",
                               0),
              0u)
        << scalar.out;
}

// Two of the worst cases of tests/data/csqrt_worst.txt in round to nearest:
// x is negative in both, so the root part is the imaginary one.
TEST(Cli, CompareGivesTheKnownErrorOfAWorstCase) {
    if (!measured()) {
        GTEST_SKIP() << "built without GNU MPC";
    }
    const struct {
        const char* x;
        const char* y;
        int part;
        const char* error;
    } cases[] = {
        {"raw:bffc839163440000", "raw:c1d00000000d3a64", 1, "0.5006532"},  // root 0.500653232541
        {"raw:997f533a47d28001", "raw:1b20000003dccc7d", 0, "0.5013047"},  // quotient 0.501304682559
    };
    for (const auto& c : cases) {
        const auto got = run({"--compare", c.x, c.y});
        const auto at = got.out.find("  ulps ");
        ASSERT_NE(at, std::string::npos) << got.out;
        std::istringstream figures(got.out.substr(at + 7));
        std::string e[2];
        figures >> e[0] >> e[1];
        EXPECT_EQ(e[c.part], c.error) << got.out;
    }
}

// --cr calls csqrt_cr_scalar: the same answer where csqrt_scalar's is
// exact, in any mode and on standard input; the correctly rounded one where
// csqrt_scalar errs by more than half an ulp (the worst root part of
// tests/data/csqrt_worst.txt in round to nearest, 0.5007612 ulp, rounds to
// ...1e8a, the exact root to ...1e8b). --cr with --float is refused.
TEST(Cli, CrCallsTheCorrectlyRoundedRoutine) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-3", "4"}, {"--", "-4", "-0"}, {"--rounding", "upward", "0", "2"}, {"--show-input", "inf", "nan"}}) {
        std::vector<std::string> cr = {"--cr"};
        cr.insert(cr.end(), args.begin(), args.end());
        const auto got = run(cr);
        EXPECT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.out, run(args).out) << args.back();
        EXPECT_EQ(got.err, "");
    }
    const auto lines = run({"--cr"}, "3 4\n# comment\n-3 4\n");
    EXPECT_EQ(lines.out, run({}, "3 4\n# comment\n-3 4\n").out);

    const std::string worst[] = {"raw:4062ee77052e9380", "raw:4190000002dc56b4"};
    const std::string correctly_rounded =
        "re 5792.6253187727516 (0x1.6a0a014e41e8bp+12, 0x40b6a0a014e41e8b)  im 5792.6122459265544 "
        "(0x1.6a09cbc2627a9p+12, 0x40b6a09cbc2627a9)  flags inexact";
    const auto scalar = run({worst[0], worst[1]});
    EXPECT_NE(scalar.out.find("0x40b6a0a014e41e8a"), std::string::npos) << scalar.out;
    const auto cr = run({"--cr", worst[0], worst[1]});
    EXPECT_EQ(cr.out, correctly_rounded + "\n");
    // --compare measures csqrt_cr_scalar's result beside the C library's.
    const auto compared = run({"--cr", "--compare", worst[0], worst[1]});
    EXPECT_EQ(compared.status, 0);
    EXPECT_EQ(compared.out.rfind(correctly_rounded + "  " + ulps("0.4992388 0.1432786") + "  system re ", 0), 0u)
        << compared.out;

    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--cr", "--float", "3", "4"}, {"--float", "--cr"}}) {
        const auto refused = run(args);
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, "csqrt: --cr and --float do not go together: csqrtf_scalar is correctly rounded "
                               "already\n");
    }
}

TEST(Cli, TerminalInputGetsAHint) {
    const auto r = run({}, "", true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("csqrt: reading pairs 'X Y' from the terminal", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// A write that fails is an error with a message, never a silent exit 0,
// for one result, for many and for the help and version texts.
TEST(Cli, FailedWriteIsAnError) {
    std::string many;
    for (int i = 0; i < 1000; ++i) {
        many += "3 4\n";
    }
    struct row {
        std::vector<std::string> args;
        std::string input;
        std::size_t room;
    };
    const row rows[] = {{{"1", "2"}, "", 0}, {{"1", "2"}, "", 40}, {{}, many, 5000}, {{"--help"}, "", 10}, {{"--version"}, "", 0}};
    for (const auto& r : rows) {
        full_after sink(r.room);
        std::ostream out(&sink);
        std::istringstream in(r.input);
        std::ostringstream err;
        EXPECT_EQ(csqrt_cli::run(r.args, in, out, err), csqrt_cli::WRITE_FAILED) << r.room;
        EXPECT_EQ(err.str().rfind("csqrt: cannot write the output", 0), 0u) << err.str();
        EXPECT_EQ(sink.taken.size(), r.room);
    }
}

// An input that gives `text` and then fails to read, as a file buffer does
// on a read error: it throws, with errno set to `error`.
class fails_after : public std::streambuf {
public:
    fails_after(std::string text, int error) : text_(std::move(text)), error_(error) {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

protected:
    int_type underflow() override {
        errno = error_;
        throw std::ios_base::failure("read error");
    }

private:
    std::string text_;
    int error_;
};

// A read that fails is an error with a message naming it and status 3, never
// the end of the input: the lines read before it are still answered. The
// standard input closed (csqrt <&-) and a directory as the standard input
// fail so in the C++ library's own file buffer, as std::cin reads them.
TEST(Cli, FailedReadIsAnError) {
    const std::string answer34 =
        "re 2 (0x1p+1, 0x4000000000000000)  im 1 (0x1p+0, 0x3ff0000000000000)  flags none\n";
    {
        fails_after source("3 4\n", EIO);
        std::istream in(&source);
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(csqrt_cli::run({}, in, out, err), csqrt_cli::READ_FAILED);
        EXPECT_EQ(out.str(), answer34);
        EXPECT_EQ(err.str(), "csqrt: cannot read the input: " + std::string(std::strerror(EIO)) + "\n");
    }
    struct row {
        const char* what;
        std::FILE* file;
        int error;
    };
    std::FILE* directory = fdopen(open(".", O_RDONLY | O_DIRECTORY), "r");
    std::FILE* closed = std::fopen("/dev/null", "r");
    ASSERT_NE(directory, nullptr);
    ASSERT_NE(closed, nullptr);
    ASSERT_EQ(close(fileno(closed)), 0);
    for (const row& r : {row{"a directory", directory, EISDIR}, row{"a closed descriptor", closed, EBADF}}) {
        __gnu_cxx::stdio_filebuf<char> source(r.file, std::ios::in);
        std::istream in(&source);
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(csqrt_cli::run({}, in, out, err), csqrt_cli::READ_FAILED) << r.what;
        EXPECT_EQ(out.str(), "") << r.what;
        EXPECT_EQ(err.str(), "csqrt: cannot read the input: " + std::string(std::strerror(r.error)) + "\n")
            << r.what;
    }
    std::fclose(directory);
    std::fclose(closed);
}

TEST(Cli, VersionIsTheLibrarys) {
    const auto r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "csqrt " + std::to_string(QERA_LIBMC_VERSION_MAJOR) + "." +
                         std::to_string(QERA_LIBMC_VERSION_MINOR) + "." + std::to_string(QERA_LIBMC_VERSION_PATCH) +
                         " (qera_libmc)\n");
}

// The counts of csqrt-accuracy and csqrt-worst: base 10 and digits only.
TEST(Cli, WholeNumbersAreDecimalDigitsOnly) {
    const struct {
        const char* text;
        std::uint64_t lo, hi;
        std::optional<std::uint64_t> want;
    } cases[] = {
        {"10", 1, 100, 10},
        {"010", 1, 100, 10},  // not octal
        {"0", 0, 5, 0},
        {"0", 1, 5, std::nullopt},
        {"101", 1, 100, std::nullopt},
        {"18446744073709551615", 0, UINT64_MAX, UINT64_MAX},
        {"18446744073709551616", 0, UINT64_MAX, std::nullopt},
        {"99999999999999999999", 0, UINT64_MAX, std::nullopt},
        {"", 0, 5, std::nullopt},
        {" 1", 0, 5, std::nullopt},
        {"1 ", 0, 5, std::nullopt},
        {"+1", 0, 5, std::nullopt},
        {"-1", 0, UINT64_MAX, std::nullopt},
        {"0x1", 0, 5, std::nullopt},
        {"1e1", 0, 100, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(csqrt_cli::whole_number(c.text, c.lo, c.hi), c.want) << "'" << c.text << "'";
    }
}

// The options of csqrt-accuracy and csqrt-worst: --name=value or --name
// value, the value taken from the next argument only in the second form.
TEST(Cli, ToolOptionsTakeTheirValue) {
    const struct {
        std::vector<std::string> args;
        const char* name;
        const char* value;
        const char* problem;
        int last;  // the index of the last argument it used
    } cases[] = {
        {{"--seed=5", "7"}, "--seed", "5", "", 1},
        {{"--seed", "7"}, "--seed", "7", "", 2},
        {{"--seed="}, "--seed", "", "", 1},
        {{"--seed"}, "--seed", "", "--seed needs a value", 1},
        {{"--sed", "7"}, "--sed", "", "unknown option '--sed'", 1},
        {{"-s\x01"}, "-s\x01", "", "unknown option '-s\\x01'", 1},
        {{"7"}, "7", "", "unexpected argument '7'", 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> storage = {"tool"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (auto& a : storage) {
            argv.push_back(a.data());
        }
        int i = 1;
        const auto o = csqrt_cli::take_option(static_cast<int>(argv.size()), argv.data(), i, {"--seed", "--threads"});
        EXPECT_EQ(o.name, c.name) << c.args[0];
        EXPECT_EQ(o.value, c.value) << c.args[0];
        EXPECT_EQ(o.problem, c.problem) << c.args[0];
        EXPECT_EQ(i, c.last) << c.args[0];
    }
}

TEST(Cli, HelpGoesToStandardOutput) {
    const auto r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: csqrt", 0), 0u);
}

}  // namespace
