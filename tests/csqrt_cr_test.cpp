// SPDX-License-Identifier: MIT
// csqrt_cr_scalar bit for bit with its flags, in all four rounding modes:
// on the directed tables, on every pair of the special inputs, on the random
// accuracy classes and the constructed hard ones against GNU MPC, and on the
// hard cases kept in tests/data/csqrt_cr_hard.txt.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "accuracy.h"
#include "accuracy_cr.h"
#include "check.h"
#include "counted.h"
#include "directed_table.h"
#include "fp_support.h"
#include "oracle.h"
#include "reference_csqrt.h"

namespace {

std::complex<double> library(std::complex<double> z) { return csqrt_cr_scalar(z); }

measure::outcome<double> observe_cr(std::uint64_t x, std::uint64_t y, int mode) {
    return measure::observe(library, measure::from_bits<double>(x), measure::from_bits<double>(y), mode);
}

// The rows that hold for csqrt_cr_scalar: all of its own table, and those of
// csqrt_scalar's whose parts are exact (no inexact flag), where any correctly
// rounded routine gives the same: the NaN, infinity and zero cases, the exact
// roots on the axes and in the general case.
struct table {
    const char* file;
    bool exact_rows_only;
};

void PrintTo(const table& t, std::ostream* os) { *os << t.file; }

std::vector<fp::table_row> rows_of(const table& t) {
    std::vector<fp::table_row> rows = fp::read_table(t.file, 64);
    if (t.exact_rows_only) {
        std::erase_if(rows, [](const fp::table_row& r) { return (r.flags & FE_INEXACT) != 0; });
    }
    return rows;
}

class CsqrtCrTable : public ::testing::TestWithParam<table> {};

TEST_P(CsqrtCrTable, GivesExactPartsAndFlags) {
    const std::vector<fp::table_row> rows = rows_of(GetParam());
    ASSERT_FALSE(rows.empty());
    for (const fp::table_row& r : rows) {
        for (const int mode : r.modes) {
            const measure::outcome<double> got = observe_cr(r.x, r.y, mode);
            const measure::outcome<double> want{r.u, r.v, r.flags};
            EXPECT_EQ(got, want) << r.where << " csqrt_cr(" << fp::hex64(r.x) << ", " << fp::hex64(r.y) << ") under "
                                 << measure::mode_name(mode) << "\n  got  " << measure::describe(got) << "\n  want "
                                 << measure::describe(want);
        }
    }
}

// Flags raised before the call are the caller's: the routine only adds to
// them, in every mode, and leaves the mode as it found it.
TEST_P(CsqrtCrTable, EarlierFlagsSurviveTheCall) {
    for (const fp::table_row& r : rows_of(GetParam())) {
        for (const int mode : r.modes) {
            volatile double vx = measure::from_bits<double>(r.x);
            volatile double vy = measure::from_bits<double>(r.y);
            std::fesetround(mode);
            std::feclearexcept(FE_ALL_EXCEPT);
            std::feraiseexcept(measure::IEEE_FLAGS);
            const std::complex<double> z = csqrt_cr_scalar(std::complex<double>(vx, vy));
            const int raised = std::fetestexcept(measure::IEEE_FLAGS);
            const int rounding = std::fegetround();
            std::feclearexcept(FE_ALL_EXCEPT);
            std::fesetround(FE_TONEAREST);
            EXPECT_EQ(raised, measure::IEEE_FLAGS)
                << r.where << " cleared " << measure::flag_names(measure::IEEE_FLAGS & ~raised);
            EXPECT_EQ(rounding, mode) << r.where;
            EXPECT_EQ(measure::bits_of(z.real()), r.u) << r.where << " under " << measure::mode_name(mode);
            EXPECT_EQ(measure::bits_of(z.imag()), r.v) << r.where << " under " << measure::mode_name(mode);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CsqrtCr, CsqrtCrTable,
                         ::testing::Values(table{"csqrt_cr_directed.txt", false}, table{"csqrt_directed.txt", true}),
                         [](const auto& info) {
                             const std::string f = info.param.file;
                             return f.substr(0, f.find('.'));
                         });

bool is_finite(std::uint64_t b) { return (b & 0x7FF0'0000'0000'0000) != 0x7FF0'0000'0000'0000; }

// Every pair of the special inputs (zeros, the subnormal and normal limits,
// 1, 4, the largest finite, infinities, quiet and signalling NaNs with
// payloads, both signs) in every mode: finite pairs correctly rounded with
// their flags, the others exactly as for csqrt_scalar (the reference
// transcription's special-value rules).
TEST(CsqrtCr, EveryPairOfSpecialInputsInEveryMode) {
    measure::oracle<double> o;
    int failures = 0;
    for (const std::uint64_t x : fp::SPECIAL_INPUTS) {
        for (const std::uint64_t y : fp::SPECIAL_INPUTS) {
            const std::complex<double> z(measure::from_bits<double>(x), measure::from_bits<double>(y));
            if (is_finite(x) && is_finite(y)) {
                if (const std::string m = measure::check(o, library, z); !m.empty() && ++failures <= 10) {
                    ADD_FAILURE() << "csqrt_cr" << m;
                }
                continue;
            }
            for (const auto& r : measure::ROUNDING_MODES) {
                const measure::outcome<double> got = observe_cr(x, y, r.mode);
                const measure::outcome<double> want = measure::observe(reference_csqrt, z.real(), z.imag(), r.mode);
                if (got != want && ++failures <= 10) {
                    ADD_FAILURE() << "csqrt_cr(" << fp::hex64(x) << ", " << fp::hex64(y) << ") under " << r.name
                                  << "\n  got  " << measure::describe(got) << "\n  want " << measure::describe(want);
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// The random accuracy classes in all four modes: no part misrounded, no flag
// wrong. The counting front gives the share of calls off the fast path.
TEST(CsqrtCr, CorrectlyRoundedWithExactFlagsOnEveryRandomClass) {
    constexpr std::uint64_t SAMPLES = 10'000;
    measure::oracle<double> o;
    const auto& classes = accuracy::classes();
    for (std::size_t k = 0; k < classes.size(); ++k) {
        std::uint64_t wrong = 0;
        const unsigned long long slow_before = qera_libmc_csqrt_cr_slow_calls;
        for (std::uint64_t i = 0; i < SAMPLES; ++i) {
            accuracy::generator g = accuracy::generator_for(11, static_cast<int>(k), i);
            const std::complex<double> z = classes[k].draw(g);
            if (const std::string m = measure::check(o, library, z); !m.empty() && ++wrong <= 5) {
                ADD_FAILURE() << classes[k].name << ": csqrt_cr" << m;
            }
            for (const auto& r : measure::ROUNDING_MODES) {
                (void)measure::observe(csqrt_cr_scalar_counted, z.real(), z.imag(), r.mode);
            }
        }
        EXPECT_EQ(wrong, 0u) << classes[k].name;
        std::printf("  %-22s %.4f %% of calls off the fast path\n", classes[k].name,
                    100.0 * static_cast<double>(qera_libmc_csqrt_cr_slow_calls - slow_before) / (4.0 * SAMPLES));
    }
}

// Inputs exactly on each axis in all four modes: either zero with the other
// part random in sign and magnitude, normal or subnormal, and exact squares
// (t^2 on the real axis, 2 t^2 on the imaginary one, t of up to 26 bits,
// t^2 subnormal too), whose roots raise nothing.
TEST(CsqrtCr, CorrectlyRoundedWithExactFlagsOnBothAxes) {
    struct axis_class {
        const char* name;
        bool real_axis;
        int lowest, highest;  // binades of the non-zero part, or of t when square
        bool square;
    };
    constexpr axis_class AXES[] = {
        {"imaginary axis, y normal", false, -1022, 1023, false},
        {"imaginary axis, y subnormal", false, -1074, -1023, false},
        {"imaginary axis, y twice a square", false, -537, 510, true},
        {"real axis, x normal", true, -1022, 1023, false},
        {"real axis, x subnormal", true, -1074, -1023, false},
        {"real axis, x a square", true, -537, 510, true},
    };
    constexpr std::uint64_t SAMPLES = 30'000;
    measure::oracle<double> o;
    for (std::size_t k = 0; k < std::size(AXES); ++k) {
        const axis_class& c = AXES[k];
        std::uint64_t wrong = 0;
        for (std::uint64_t i = 0; i < SAMPLES; ++i) {
            accuracy::generator g = accuracy::generator_for(13, static_cast<int>(k), i);
            double v;
            if (c.square) {
                // t = m 2^j with m odd of `bits` bits: m^2 < 2^52 is exact,
                // and so is its scaling from 2^-1074 up.
                const int bits = g.uniform(1, 26);
                const std::uint64_t m = (g.next() >> (64 - bits)) | 1 | (std::uint64_t{1} << (bits - 1));
                const int j = g.uniform(c.lowest, c.highest - bits);
                v = std::ldexp(static_cast<double>(m * m), 2 * j + (c.real_axis ? 0 : 1));
            } else {
                v = accuracy::with_exponent(g, g.uniform(c.lowest, c.highest));
            }
            v = g.coin() ? -v : v;
            const double zero = g.coin() ? -0.0 : 0.0;
            const std::complex<double> z = c.real_axis ? std::complex<double>(v, zero) : std::complex<double>(zero, v);
            if (const std::string m = measure::check(o, library, z); !m.empty() && ++wrong <= 5) {
                ADD_FAILURE() << c.name << ": csqrt_cr" << m;
            }
        }
        EXPECT_EQ(wrong, 0u) << c.name;
    }
}

unsigned long long slow_calls() { return qera_libmc_csqrt_cr_slow_calls; }
unsigned long long exact_decisions() { return qera_libmc_csqrt_cr_exact_decisions; }

// The constructed hard classes, a few thousand each, through the generator
// and the check that csqrt-cr-hard runs at large counts.
TEST(CsqrtCr, CorrectlyRoundedWithExactFlagsOnEveryHardClass) {
    const accuracy_cr::run_options options{3000, 5, 2, 0, false};
    const std::vector<accuracy_cr::class_result> results =
        accuracy_cr::check_hard(options, library, csqrt_cr_scalar_counted, slow_calls, exact_decisions);
    const auto& classes = accuracy_cr::hard_classes();
    ASSERT_EQ(results.size(), classes.size());
    for (std::size_t k = 0; k < results.size(); ++k) {
        const accuracy_cr::class_result& r = results[k];
        EXPECT_EQ(r.inputs, options.count) << classes[k].name;
        EXPECT_EQ(r.misrounded, 0u) << classes[k].name;
        EXPECT_EQ(r.wrong_flags, 0u) << classes[k].name;
        for (const std::string& f : r.failures) ADD_FAILURE() << f;
        std::printf("  %-24s %.4f %% of calls off the fast path, %.3f exact comparisons per call\n",
                    classes[k].name, 100.0 * static_cast<double>(r.slow_calls) / (4.0 * static_cast<double>(r.inputs)),
                    static_cast<double>(r.exact_decisions) / (4.0 * static_cast<double>(r.inputs)));
    }
}

// The counting front counts the comparisons the routine makes. An exact root
// that the integer check on the odd parts recognises, (2^26 + 1 + i)^2 and
// 3 + 4i among them, leaves the fast path but is compared with no point.
TEST(CsqrtCr, ExactRootsRecognisedWithoutComparisonCountNone) {
    const std::complex<double> exact_roots[] = {{3, 4}, {-3, -4}, {0x1p52 + 0x1p27, 0x1p27 + 2}};
    for (const std::complex<double>& z : exact_roots) {
        const unsigned long long slow_before = qera_libmc_csqrt_cr_slow_calls;
        const unsigned long long exact_before = qera_libmc_csqrt_cr_exact_decisions;
        const std::complex<double> r = csqrt_cr_scalar_counted(z);
        EXPECT_EQ(r * r, z);
        EXPECT_EQ(qera_libmc_csqrt_cr_slow_calls - slow_before, 1u) << z;
        EXPECT_EQ(qera_libmc_csqrt_cr_exact_decisions - exact_before, 0u) << z;
    }
}

// The generator itself, whatever the routine: the exact squares are exact,
// and the constructed parts lie as near the boundaries as they claim.
TEST(CsqrtCr, HardClassesLieWhereTheyClaim) {
    const accuracy_cr::run_options options{2000, 9, 2, 0, false};
    const auto same = [](std::complex<double> z) { return z; };
    const std::vector<accuracy_cr::class_result> results =
        accuracy_cr::check_hard(options, same, same, slow_calls, exact_decisions);
    const auto& classes = accuracy_cr::hard_classes();
    for (std::size_t k = 0; k < results.size(); ++k) {
        const std::string name = classes[k].name;
        const accuracy_cr::class_result& r = results[k];
        if (name == "exact_square" || name == "lopsided_exact_square") {
            EXPECT_EQ(r.exact_parts, r.inputs) << name;
        }
        if (name == "root_near_boundary" || name == "quotient_near_boundary") {
            EXPECT_EQ(r.exact_parts, 0u) << name;
            EXPECT_LT(r.farthest, 0x1p-60) << name;
        }
        if (name == "next_to_exact") {
            EXPECT_GT(r.nearest, 0.0) << name;
            EXPECT_LT(r.nearest, 0x1p-60) << name;
        }
        if (name == "quotient_near_tiny") {
            EXPECT_LT(r.farthest, 0x1p-10) << name;
        }
    }
}

// The boundary distance on values known by hand: sqrt(1 + 2^-52) = 1 +
// 2^-53 - 2^-107 ... lies 2^-54 ulp (2^-107 over the ulp 2^-52, roughly)
// below the midpoint 1 + 2^-53; an exact root reads as 0.
TEST(CsqrtCr, BoundaryDistanceOfKnownValues) {
    measure::oracle<double> o;
    const auto d = [&o](double x, double y) {
        o.compute(x, y);
        return o.boundary_distance();
    };
    EXPECT_EQ(d(3, 4), 0.0);
    EXPECT_NEAR(d(1 + 0x1p-52, 0), 0x1p-55, 0x1p-100);
    EXPECT_NEAR(d(0, 2 + 0x3p-51), 9 * 0x1p-55, 0x1p-100);  // 9 2^-107 below 1 + 1.5 2^-52
}

// Every input kept in tests/data/csqrt_cr_hard.txt, in all four modes.
TEST(CsqrtCr, KeptHardCasesInAllFourModes) {
    measure::oracle<double> o;
    const std::vector<fp::input_pair> pairs = fp::read_pairs("csqrt_cr_hard.txt");
    EXPECT_FALSE(pairs.empty());
    for (const fp::input_pair& p : pairs) {
        const std::complex<double> z(measure::from_bits<double>(p.x), measure::from_bits<double>(p.y));
        if (const std::string m = measure::check(o, library, z); !m.empty()) {
            ADD_FAILURE() << p.where << ": csqrt_cr" << m;
        }
    }
}

// The header's promise to C++ callers: std::complex<double> in and out, no
// cast, noexcept.
TEST(CsqrtCrInterface, TakesAndGivesStdComplexDouble) {
    using namespace std::complex_literals;
    const auto r = csqrt_cr_scalar(3.0 + 4.0i);
    static_assert(std::is_same_v<decltype(r), const std::complex<double>>);
    static_assert(noexcept(csqrt_cr_scalar(r)));
    EXPECT_EQ(measure::bits_of(r.real()), 0x4000'0000'0000'0000u);
    EXPECT_EQ(measure::bits_of(r.imag()), 0x3FF0'0000'0000'0000u);
}

}  // namespace
