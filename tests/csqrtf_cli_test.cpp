// SPDX-License-Identifier: MIT
// csqrt --float: binary32 operands in, csqrtf_scalar's parts and flags out.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "csqrt_cli.h"
#include "qera_libmc_fpbits.h"
#include "system_compare.h"

namespace {

// What one in-process call of the tool leaves behind. Status is 0 when each operand was answered
// and 2 when one was refused; out and err are kept apart so that a test can require one of them to
// be empty.
struct cli_result {
    int status;
    std::string out;
    std::string err;
};

// Calls csqrt_cli::run directly on string streams, so no process is started. The input text
// matters when args holds no operands, as in ReadsLinesAndReportsABadOne; the other tests leave it
// empty.
cli_result run(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const int status = csqrt_cli::run(args, in, out, err);
    return {status, out.str(), err.str()};
}

TEST(CliFloat, AnswersInBinary32) {
    struct row {
        std::vector<std::string> args;
        const char* out;
    };
    // The -- keeps -4 and -0 from being taken for options. The sign of the zero picks the side of
    // the branch cut: -4 - 0i gives an imaginary part of -2, not 2.
    const row rows[] = {
        {{"--float", "3", "4"}, "re 2 (0x1p+1, 0x40000000)  im 1 (0x1p+0, 0x3f800000)  flags none\n"},
        {{"--float", "--", "-4", "-0"}, "re 0 (0x0p+0, 0x00000000)  im -2 (-0x1p+1, 0xc0000000)  flags none\n"},
        // A signalling NaN given by its pattern: quieted, payload kept.
        {{"--float", "1", "raw:7fa00abc"},
         "re nan (nan, 0x7fe00abc)  im nan (nan, 0x7fe00abc)  flags invalid\n"},
        // Rounded downward: the quotient part just below 2^-126 is the largest
        // subnormal, with underflow.
        {{"--float", "--rounding", "downward", "1", "0x1p-125"},
         "re 1 (0x1p+0, 0x3f800000)  im 1.17549421e-38 (0x1.fffffcp-127, 0x007fffff)  flags underflow,inexact\n"},
    };
    for (const row& r : rows) {
        const cli_result got = run(r.args);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.out, r.out);
        EXPECT_EQ(got.err, "");
    }
}

TEST(CliFloat, RefusesWhatIsNotABinary32) {
    // One 0x prefix at most: raw:0x0x3f80 is not a pattern.
    for (const char* part : {"raw:123456789", "raw:", "raw:0x", "raw:0x0x3f80", "raw:0x0x", "x", "nan(abc)"}) {
        // The second operand is always a valid 1, so the refusal can only come from the real part,
        // which the message must name.
        const cli_result got = run({"--float", part, "1"});
        EXPECT_EQ(got.status, 2) << part;
        EXPECT_EQ(got.out, "") << part;
        EXPECT_NE(got.err.find(std::string("cannot parse '") + part + "' as the real part"), std::string::npos)
            << got.err;
    }
    // A NaN payload must fit binary32's 22 bits, not be cut to them.
    for (const char* part : {"nan(0x400000)", "nan(0xffffffff)"}) {
        // 0x400000 is 2^22, the first payload that does not fit; ReadsNanPayloads accepts
        // 0x3fffff, one below it.
        const cli_result got = run({"--float", part, "1"});
        EXPECT_EQ(got.status, 2) << part;
        EXPECT_EQ(got.out, "") << part;
        EXPECT_EQ(got.err, std::string("csqrt: '") + part +
                               "' as the real part has a NaN payload of 2^22 or more, which a quiet binary32 NaN "
                               "cannot hold; write raw:<up to 8 hex digits> for any pattern\n");
    }
    // Finite as a double, beyond the largest float: out of range, not unparseable.
    const cli_result big = run({"--float", "1", "1e39"});
    EXPECT_EQ(big.status, 2);
    EXPECT_NE(big.err.find("'1e39' as the imaginary part is out of the binary32 range"), std::string::npos)
        << big.err;
}

// Patterns are compared as bits because a NaN never equals itself. The payload is added to the
// quiet pattern 0x7fc00000, with the sign on top: -nan(7) gives 0xffc00007. A leading zero does
// not mean octal, so nan(010) carries ten, 0x0a.
TEST(CliFloat, ReadsNanPayloads) {
    const struct {
        const char* text;
        std::uint32_t bits;
    } rows[] = {{"nan", 0x7FC0'0000}, {"-nan(7)", 0xFFC0'0007}, {"nan(010)", 0x7FC0'000A}, {"nan(0x3fffff)", 0x7FFF'FFFF}};
    for (const auto& r : rows) {
        float f = 0;
        ASSERT_EQ(csqrt_cli::parse_part(r.text, f).how, csqrt_cli::part::ok) << r.text;
        EXPECT_EQ(__libm_internal_bits32(f), r.bits) << r.text;
    }
}

// --compare in binary32: sqrt(2) is 0.2030314 ulp above its rounding to
// nearest (0x3fb504f3) and 0.7969686 below its rounding up (0x3fb504f4); 4
// is exact. "unavailable" replaces the figures in a tool built without MPC.
TEST(CliFloat, CompareShowsTheSystemResultAndTheErrors) {
    // Probes with an exact root whether this build can measure errors at all; an empty result
    // switches the expected text below to "unavailable".
    const bool measured = csqrt_cli::errors_of(4.0f, 0.0f, FE_TONEAREST, {2.0f, 0.0f}, {2.0f, 0.0f}).has_value();
    // Adds "cr yes yes" to every measured figure, so it fits only rows where both parts are
    // expected to be correctly rounded.
    const auto ulps = [&](const std::string& figures) {
        return "ulps " + (measured ? figures + "  cr yes yes" : "unavailable");
    };
    const std::string four = "re 2 (0x1p+1, 0x40000000)  im -0 (-0x0p+0, 0x80000000)  flags none  ";
    const std::string near = "re 1.41421354 (0x1.6a09e6p+0, 0x3fb504f3)  im 0 (0x0p+0, 0x00000000)  flags inexact  ";
    const std::string up = "re 1.41421366 (0x1.6a09e8p+0, 0x3fb504f4)  im 0 (0x0p+0, 0x00000000)  flags inexact  ";
    struct row {
        std::vector<std::string> args;
        std::string out;
    };
    // The same text is expected before and after "system", so these rows also require the system's
    // own function to give the same bits and flags for 4 and 2.
    const row rows[] = {
        {{"--float", "--compare", "4", "-0"}, four + ulps("0 0") + "  system " + four + ulps("0 0") + "\n"},
        {{"--float", "--compare", "2", "0"}, near + ulps("0.2030314 0") + "  system " + near + ulps("0.2030314 0") + "\n"},
    };
    for (const auto& r : rows) {
        const cli_result got = run(r.args);
        EXPECT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.out, r.out);
    }
    const cli_result got = run({"--float", "--compare", "--rounding", "upward", "2", "0"});
    // Searching backwards from position 0 makes this a prefix test. The line is checked only as
    // far as "system re", leaving the system's result under upward rounding open.
    EXPECT_EQ(got.out.rfind(up + ulps("0.7969686 0") + "  system re ", 0), 0u) << got.out;
}

TEST(CliFloat, ReadsLinesAndReportsABadOne) {
    const cli_result got = run({"--float"}, "3 4\n\n2 x\n0 2\n");
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.out,
              "re 2 (0x1p+1, 0x40000000)  im 1 (0x1p+0, 0x3f800000)  flags none\n"
              "\n"
              "error: line 3: cannot parse 'x' as the imaginary part: expected a decimal, a hex float, inf, nan or "
              "raw:<up to 8 hex digits>\n"
              "re 1 (0x1p+0, 0x3f800000)  im 1 (0x1p+0, 0x3f800000)  flags none\n");
    EXPECT_NE(got.err.find("line 3: cannot parse 'x' as the imaginary part"), std::string::npos) << got.err;
}

}  // namespace
