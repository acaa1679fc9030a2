// SPDX-License-Identifier: MIT
// The worst cases that csqrt-worst found, measured again against GNU MPC:
// each still gives its listed error and stays within its proven bound, the
// worst of each mode and part comes close to the bound, and the bounds in the
// file and in the README are the ones the tools check.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "accuracy.h"
#include "fp_support.h"
#include "oracle.h"

namespace {

struct worst_case {
    std::string mode;
    std::uint64_t x;
    std::uint64_t y;
    std::string part;
    double ulps;
    int line;
};

struct worst_file {
    std::map<std::string, double> bounds;  // "MODE PART" -> ulps
    std::vector<worst_case> cases;
};

// A 64-bit pattern as the file writes it, 0x and 16 hex digits; anything
// else fails the test that reads it rather than reading as some number.
std::uint64_t pattern(const std::string& text, int line) {
    const bool ok = text.size() == 18 && text.compare(0, 2, "0x") == 0 &&
                    text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
    EXPECT_TRUE(ok) << "line " << line << ": '" << text << "' is not 0x and 16 hex digits";
    return ok ? std::strtoull(text.c_str() + 2, nullptr, 16) : 0;
}

const worst_file& read_worst_file() {
    static const worst_file f = [] {
        worst_file w;
        std::ifstream in(QERA_TEST_DATA_DIR "/csqrt_worst.txt");
        EXPECT_TRUE(in) << "cannot read " QERA_TEST_DATA_DIR "/csqrt_worst.txt";
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::istringstream s(line);
            std::string first;
            if (!(s >> first)) continue;
            if (first == "#") {
                std::string word, mode, part, value;
                if (s >> word >> mode >> part >> value && word == "bound") {
                    w.bounds[mode + " " + part] = std::strtod(value.c_str(), nullptr);
                }
                continue;
            }
            worst_case c{first, 0, 0, "", 0, number};
            std::string xs, ys;
            EXPECT_TRUE(s >> xs >> ys >> c.part >> c.ulps) << "line " << number << ": " << line;
            c.x = pattern(xs, number);
            c.y = pattern(ys, number);
            w.cases.push_back(c);
        }
        return w;
    }();
    return f;
}

const char* part_name(int part) { return part == measure::ROOT_PART ? "root" : "quotient"; }

const measure::mode_limit* mode_named(const std::string& name) {
    for (const auto& b : measure::CSQRT_LIMITS.modes) {
        if (name == measure::mode_name(b.fe_mode)) return &b;
    }
    return nullptr;
}

TEST(WorstCases, FileStatesTheProvenBounds) {
    const worst_file& f = read_worst_file();
    EXPECT_EQ(f.bounds.size(), 8u);
    for (const auto& b : measure::CSQRT_LIMITS.modes) {
        for (const int part : {measure::ROOT_PART, measure::QUOTIENT_PART}) {
            const auto it = f.bounds.find(std::string(measure::mode_name(b.fe_mode)) + " " + part_name(part));
            ASSERT_NE(it, f.bounds.end()) << measure::mode_name(b.fe_mode) << " " << part_name(part);
            EXPECT_EQ(it->second, measure::limit_of(measure::CSQRT_LIMITS, b.fe_mode, part)) << measure::mode_name(b.fe_mode) << " " << part_name(part);
        }
    }
}

// The README's accuracy section gives each bound with seven decimals.
TEST(WorstCases, ReadmeStatesTheProvenBounds) {
    std::ifstream in(QERA_README);
    ASSERT_TRUE(in);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto from = text.find("\n## Accuracy");
    ASSERT_NE(from, std::string::npos);
    const std::string section = text.substr(from, text.find("\n## ", from + 1) - from);
    for (const auto& b : measure::CSQRT_LIMITS.modes) {
        for (const double v : {b.root, b.quotient}) {
            char s[16];
            std::snprintf(s, sizeof s, "%.7f", v);
            EXPECT_NE(section.find(s), std::string::npos) << measure::mode_name(b.fe_mode) << " bound " << s << " missing from the README";
        }
    }
}

// Every case, in its mode: the part's error to 1e-6 ulp, within the bound.
TEST(WorstCases, EachGivesItsErrorWithinItsBound) {
    const worst_file& f = read_worst_file();
    ASSERT_FALSE(f.cases.empty());
    measure::oracle<double> o;
    for (const auto& c : f.cases) {
        const measure::mode_limit* m = mode_named(c.mode);
        ASSERT_NE(m, nullptr) << "line " << c.line << ": mode " << c.mode;
        ASSERT_TRUE(c.part == "root" || c.part == "quotient") << "line " << c.line;
        const int part = c.part == "root" ? measure::ROOT_PART : measure::QUOTIENT_PART;
        const double x = measure::from_bits<double>(c.x);
        const double y = measure::from_bits<double>(c.y);
        const measure::outcome<double> got = measure::observe(csqrt_scalar, x, y, m->fe_mode);
        const std::complex<double> w(measure::from_bits<double>(got.re), measure::from_bits<double>(got.im));
        o.compute(x, y);
        const int index = part == measure::ROOT_PART ? accuracy::root_index(x) : 1 - accuracy::root_index(x);
        const double err = o.ulp_error(index, index ? w.imag() : w.real());
        EXPECT_NEAR(err, c.ulps, 1e-6) << "line " << c.line;
        EXPECT_LE(err, measure::limit_of(measure::CSQRT_LIMITS, m->fe_mode, part)) << "line " << c.line;
    }
}

// The bounds are tight: in each mode and part the worst case listed comes
// within 0.001 ulp of the bound.
TEST(WorstCases, WorstComeCloseToTheBounds) {
    const worst_file& f = read_worst_file();
    for (const auto& b : measure::CSQRT_LIMITS.modes) {
        for (const int part : {measure::ROOT_PART, measure::QUOTIENT_PART}) {
            double worst = 0;
            for (const auto& c : f.cases) {
                if (c.mode == measure::mode_name(b.fe_mode) && c.part == part_name(part)) worst = std::max(worst, c.ulps);
            }
            EXPECT_GT(worst, measure::limit_of(measure::CSQRT_LIMITS, b.fe_mode, part) - 0.001) << measure::mode_name(b.fe_mode) << " " << part_name(part);
        }
    }
}

}  // namespace
