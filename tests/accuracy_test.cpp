// SPDX-License-Identifier: MIT
// csqrt_scalar against GNU MPC: the error bounds on every class of input in
// every rounding mode, and checks of the measuring instrument itself: the
// oracle, the matcher, the bounds, the parallel loop and the classes of
// inputs.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "accuracy.h"
#include "accuracy_float.h"
#include "check.h"
#include "fp_support.h"
#include "oracle.h"
#include "parallel.h"

namespace {

// The instrument first: a wrong ulp or a wrong reference rounding would make
// the bounds below meaningless. Exact roots, a subnormal part and a part far
// below the subnormal range, each measured against a known answer.
TEST(Accuracy, OracleMeasuresKnownErrors) {
    measure::oracle<double> o;

    o.compute(3, 4);  // (2, 1) exactly
    EXPECT_EQ(o.ulp_error(0, 2.0), 0.0);
    EXPECT_EQ(o.ulp_error(1, 1.0), 0.0);
    EXPECT_EQ(o.ulp_error(0, 0x1.0000000000001p+1), 1.0);  // one ulp of [2, 4)
    EXPECT_EQ(o.ulp_error(1, 0x1.fffffffffffffp-1), 0.5);   // 2^-53 below 1: half an ulp of 1's binade
    EXPECT_EQ(o.rounded(0, FE_UPWARD), 2.0);

    // sqrt(4 + 2^-1074 i) = 2 + 2^-1076 i (to far below binary64's reach):
    // a quarter of the subnormal ulp, which rounds to 0 except upward.
    o.compute(4, 0x1p-1074);
    EXPECT_NEAR(o.ulp_error(1, 0.0), 0.25, 1e-12);
    EXPECT_NEAR(o.ulp_error(1, 0x1p-1074), 0.75, 1e-12);
    EXPECT_EQ(measure::bits_of(o.rounded(1, FE_TONEAREST)), 0u);
    EXPECT_EQ(o.rounded(1, FE_UPWARD), 0x1p-1074);

    // (4, 2^-1040) -> (2, 2^-1042): exact and subnormal.
    o.compute(4, 0x1p-1040);
    EXPECT_EQ(o.ulp_error(1, 0x1p-1042), 0.0);
    EXPECT_EQ(o.ulp_error(1, 0x1p-1042 + 0x1p-1074), 1.0);

    EXPECT_TRUE(std::isinf(o.ulp_error(0, std::numeric_limits<double>::quiet_NaN())));
}

// Rounding decided from MPC's ternary value, not from a rounding at a fixed
// precision: sqrt(4 + 2^-1074 i) has a real part 2 + 2^-2152, which no
// precision below 2153 bits tells apart from 2, yet upward it is the next
// double above 2. Flags: the imaginary part 2^-1076 is inexact and tiny.
TEST(Accuracy, OracleRoundsPartsFarBelowTheOther) {
    measure::oracle<double> o;
    o.compute(4, 0x1p-1074);
    struct {
        int mode;
        std::uint64_t re, im;
        int flags;
    } const want[] = {
        {FE_TONEAREST, 0x4000'0000'0000'0000, 0, FE_INEXACT | FE_UNDERFLOW},
        {FE_UPWARD, 0x4000'0000'0000'0001, 1, FE_INEXACT | FE_UNDERFLOW},
        {FE_DOWNWARD, 0x4000'0000'0000'0000, 0, FE_INEXACT | FE_UNDERFLOW},
        {FE_TOWARDZERO, 0x4000'0000'0000'0000, 0, FE_INEXACT | FE_UNDERFLOW},
    };
    for (const auto& w : want) {
        EXPECT_EQ(o.expected(w.mode), (measure::outcome<double>{w.re, w.im, w.flags})) << measure::mode_name(w.mode);
    }
    // Signs of zero: the imaginary part keeps y's sign when it rounds to 0,
    // and an exact root raises nothing.
    o.compute(-4, -0x1p-1074);
    EXPECT_EQ(o.expected(FE_TONEAREST), (measure::outcome<double>{0, 0xC000'0000'0000'0000, FE_INEXACT | FE_UNDERFLOW}))
        << measure::describe(o.expected(FE_TONEAREST));
    o.compute(-4, -0.0);
    EXPECT_EQ(o.expected(FE_DOWNWARD), (measure::outcome<double>{0, 0xC000'0000'0000'0000, 0}));
    o.compute(1, 0x1p-1021);  // the imaginary part 2^-1022 (1 - 2^-2045): tiny, normal once rounded up
    EXPECT_EQ(o.expected(FE_UPWARD), (measure::outcome<double>{0x3FF0'0000'0000'0001, 0x0010'0000'0000'0000, FE_INEXACT}));
    EXPECT_EQ(o.expected(FE_TONEAREST), (measure::outcome<double>{0x3FF0'0000'0000'0000, 0x0010'0000'0000'0000, FE_INEXACT}));
    EXPECT_EQ(o.expected(FE_DOWNWARD),
              (measure::outcome<double>{0x3FF0'0000'0000'0000, 0x000F'FFFF'FFFF'FFFF, FE_INEXACT | FE_UNDERFLOW}));
}

// The matcher: right on a result that is right, and a mismatch in one part,
// in the flags or in one mode named as such.
TEST(Accuracy, CheckNamesWhatDiffers) {
    measure::oracle<double> o;
    EXPECT_EQ(measure::check(o, csqrt_scalar, std::complex<double>(3, 4)), "");
    const auto off_by_one = [](std::complex<double> z) {
        const std::complex<double> r = csqrt_scalar(z);
        return std::complex<double>(std::nextafter(r.real(), 0.0), r.imag());
    };
    const std::string m = measure::check(o, off_by_one, std::complex<double>(3, 4), FE_UPWARD);
    EXPECT_NE(m.find("under upward"), std::string::npos) << m;
    EXPECT_NE(m.find("real part differs"), std::string::npos) << m;
    EXPECT_EQ(m.find("imaginary part differs"), std::string::npos) << m;
    const auto raises_inexact = [](std::complex<double> z) {
        volatile double one = 1;
        volatile double three = 3;
        volatile double third = one / three;
        (void)third;
        return csqrt_scalar(z);
    };
    const std::string f = measure::check(o, raises_inexact, std::complex<double>(3, 4));
    for (const auto& mode : measure::ROUNDING_MODES) {
        EXPECT_NE(f.find(std::string("under ") + mode.name + ":"), std::string::npos) << f;
    }
    EXPECT_NE(f.find("flags differ"), std::string::npos) << f;
    EXPECT_EQ(f.find("part differs"), std::string::npos) << f;
}

TEST(Accuracy, BoundsBreakWhereTheyShould) {
    // Each part against its own bound: the root part is the real one for
    // x > 0 and the imaginary one for x < 0.
    const double root = measure::limit_of(measure::CSQRT_LIMITS, FE_TONEAREST, measure::ROOT_PART);
    const double quotient = measure::limit_of(measure::CSQRT_LIMITS, FE_TONEAREST, measure::QUOTIENT_PART);
    ASSERT_LT(root, quotient);
    accuracy::tally t;
    t.add({1, 1}, root, quotient, true);
    t.add({-1, 1}, quotient, root, true);
    EXPECT_EQ(accuracy::broken_error_bound(t, FE_TONEAREST), "");
    accuracy::tally swapped = t;
    swapped.add({1, 1}, quotient, 0.1, true);  // the root part at the quotient's bound
    EXPECT_NE(accuracy::broken_error_bound(swapped, FE_TONEAREST), "");
    t.add({-1, 1}, std::nextafter(quotient, 1.0), 0.1, true);
    EXPECT_NE(accuracy::broken_error_bound(t, FE_TONEAREST), "");
    EXPECT_EQ(accuracy::broken_error_bound(t, FE_UPWARD), "");
    accuracy::tally up;
    up.add({1, -1}, 2.0003, 1.002, true);
    EXPECT_EQ(accuracy::broken_error_bound(up, FE_UPWARD), "");
    EXPECT_NE(accuracy::broken_error_bound(up, FE_DOWNWARD), "");  // 2.0003 for the root part
    EXPECT_NE(accuracy::broken_error_bound(up, FE_TOWARDZERO), "");

}

// The share of correctly rounded results is a statistic: a small sample with
// a wrong result or three does not show a shortfall, a large one that falls
// clearly short does; only round to nearest has a share to reach.
TEST(Accuracy, ShareBoundFailsOnlyOnEvidence) {
    const auto tally_of = [](std::uint64_t count, std::uint64_t wrong) {
        accuracy::tally t;
        t.count = count;
        t.correctly_rounded = count - wrong;
        return t;
    };
    const struct {
        std::uint64_t count, wrong;
        bool shortfall;
    } cases[] = {
        {600, 0, false},       {600, 1, false},         {600, 3, false},  // 100 per class, six classes
        {600, 4, true},        {1000, 1, false},        {1'000'000, 1000, false},
        {1'000'000, 1100, true}, {1'000'000, 1050, false}, {100, 100, true},
    };
    for (const auto& k : cases) {
        const accuracy::tally t = tally_of(k.count, k.wrong);
        EXPECT_EQ(accuracy::shows_share_below(t, 0.999), k.shortfall) << k.wrong << " wrong of " << k.count;
        EXPECT_EQ(accuracy::broken_share_bound(t, FE_TONEAREST).empty(), !k.shortfall) << k.wrong << " of " << k.count;
        EXPECT_EQ(accuracy::broken_share_bound(t, FE_TOWARDZERO), "");
    }
}

// The worst input is the largest error and, among equal ones, the smallest
// sample index, in whatever order the samples are added and the partial
// tallies (one per thread) merged.
TEST(Accuracy, WorstInputDoesNotDependOnOrder) {
    const struct {
        std::uint64_t index;
        double error;
    } samples[] = {{7, 0.25}, {3, 0.5}, {9, 0.5}, {1, 0.125}, {5, 0.5}};
    const int orders[][5] = {{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {2, 4, 0, 3, 1}};
    for (const auto& order : orders) {
        for (int split = 0; split <= 5; ++split) {
            accuracy::tally first;
            accuracy::tally second;
            for (int k = 0; k < 5; ++k) {
                const auto& s = samples[order[k]];
                (k < split ? first : second).add({double(s.index), 0}, s.error, 0, true, s.index);
            }
            for (const bool first_into_second : {false, true}) {
                accuracy::tally all = first_into_second ? second : first;
                all.merge(first_into_second ? first : second);
                EXPECT_EQ(all.worst_index, 3u) << "split " << split;
                EXPECT_EQ(all.worst_input.real(), 3.0);
                EXPECT_EQ(all.worst_error, 0.5);
            }
        }
    }
}

// Every class, every rounding mode: the bounds that csqrt-accuracy checks on
// a million inputs, here on a sample that runs in well under a second.
TEST(Accuracy, EveryClassWithinBoundsInEveryMode) {
    constexpr std::uint64_t PER_CLASS = 4000;
    const auto& classes = accuracy::classes();
    measure::oracle<double> o;
    accuracy::tally all[4];
    for (std::size_t c = 0; c < classes.size(); ++c) {
        accuracy::tally t[4];
        for (std::uint64_t i = 0; i < PER_CLASS; ++i) {
            accuracy::generator g = accuracy::generator_for(20261218, static_cast<int>(c), i);
            const std::complex<double> z = classes[c].draw(g);
            o.compute(z.real(), z.imag());
            for (int m = 0; m < 4; ++m) {
                const measure::comparison<double> k = measure::compare(o, csqrt_scalar, z, measure::ROUNDING_MODES[m].mode);
                const bool cr = k.got.re == k.want.re && k.got.im == k.want.im;
                t[m].add(z, o.ulp_error(0, measure::from_bits<double>(k.got.re)), o.ulp_error(1, measure::from_bits<double>(k.got.im)), cr);
            }
        }
        for (int m = 0; m < 4; ++m) {
            EXPECT_EQ(accuracy::broken_error_bound(t[m], measure::ROUNDING_MODES[m].mode), "")
                << classes[c].name << " under " << measure::ROUNDING_MODES[m].name << ": worst input "
                << measure::hex_float(t[m].worst_input.real()) << " " << measure::hex_float(t[m].worst_input.imag());
            all[m].merge(t[m]);
        }
    }
    EXPECT_EQ(accuracy::broken_share_bound(all[0], FE_TONEAREST), "");
}

// The parallel loop gives the same tally on one thread and on many, worst
// input included, and covers every index once.
TEST(Accuracy, ParallelLoopDoesNotDependOnThreads) {
    struct none {};
    const auto body = [](none&, accuracy::tally& t, std::uint64_t i) {
        accuracy::generator g = accuracy::generator_for(5, 0, i);
        const double e = static_cast<double>(g.next() >> 40) * 0x1p-24;
        t.add({double(i), 0}, e, e / 2, (i % 7) != 0, i);
    };
    const accuracy::tally one = measure::parallel_reduce<none>(10'000, 1, accuracy::tally{}, body);
    for (const unsigned threads : {2u, 7u, 64u}) {
        const accuracy::tally many = measure::parallel_reduce<none>(10'000, threads, accuracy::tally{}, body);
        EXPECT_EQ(many.count, 10'000u);
        EXPECT_EQ(many.correctly_rounded, one.correctly_rounded);
        EXPECT_EQ(many.worst_index, one.worst_index);
        EXPECT_EQ(many.max_error[1], one.max_error[1]);
    }
}

// ---- the classes of the routines' own paths --------------------------------

// What every input of a class claims to be, in either format.
template <class T>
bool integer_below_1024(T v) {
    return std::fabs(v) < 1024 && std::trunc(v) == v;
}
template <class T>
struct class_claim {
    const char* name;
    bool (*holds)(std::complex<T>);
};
template <class T>
const class_claim<T> PATH_CLAIMS[] = {
    {"real_axis", [](std::complex<T> z) { return z.imag() == 0 && std::isnormal(z.real()); }},
    {"real_axis_subnormal",
     [](std::complex<T> z) { return z.imag() == 0 && std::fpclassify(z.real()) == FP_SUBNORMAL; }},
    {"imaginary_axis", [](std::complex<T> z) { return z.real() == 0 && std::isnormal(z.imag()); }},
    {"imaginary_axis_subnormal",
     [](std::complex<T> z) { return z.real() == 0 && std::fpclassify(z.imag()) == FP_SUBNORMAL; }},
    {"axis_squares",
     [](std::complex<T> z) {
         return std::isfinite(z.real()) && std::isfinite(z.imag()) && (z.real() == 0) != (z.imag() == 0);
     }},
    {"subnormal_parts",
     [](std::complex<T> z) {
         return std::isfinite(z.real()) && std::isfinite(z.imag()) &&
                (std::fpclassify(z.real()) == FP_SUBNORMAL || std::fpclassify(z.imag()) == FP_SUBNORMAL);
     }},
    {"small_squares", [](std::complex<T> z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }},
    {"small_integers", [](std::complex<T> z) { return integer_below_1024(z.real()) && integer_below_1024(z.imag()); }},
    {"infinities_nans", [](std::complex<T> z) { return !std::isfinite(z.real()) || !std::isfinite(z.imag()); }},
};

// Each class holds its claim on every input, and the constructed roots lie
// where they should: small squares exact; on axis_squares exact, or within
// `near` ulp of a rounding boundary (a number or a midpoint), both kinds
// drawn; signalling NaNs among the NaNs.
template <class T, class Class>
void expect_path_classes_hold_their_claims(const std::vector<Class>& classes, double near) {
    constexpr int SAMPLES = 3000;
    measure::oracle<T> o;
    ASSERT_EQ(classes.size(), std::size(PATH_CLAIMS<T>));
    for (std::size_t k = 0; k < classes.size(); ++k) {
        const Class& c = classes[k];
        ASSERT_STREQ(c.name, PATH_CLAIMS<T>[k].name);
        const std::string name = c.name;
        int broken = 0;
        int exact = 0;
        int signalling = 0;
        double farthest = 0;
        for (int i = 0; i < SAMPLES; ++i) {
            accuracy::generator g = accuracy::generator_for(31, static_cast<int>(k), static_cast<std::uint64_t>(i));
            const std::complex<T> z = c.draw(g);
            const auto where = [&] {
                return name + ": " + measure::hex_float(z.real()) + " " + measure::hex_float(z.imag());
            };
            if (!PATH_CLAIMS<T>[k].holds(z) && ++broken <= 3) {
                ADD_FAILURE() << where();
            }
            for (const T part : {z.real(), z.imag()}) {
                signalling += measure::fp_bits<T>::of(part).is_signalling_nan();
            }
            if (name != "small_squares" && name != "axis_squares") {
                continue;
            }
            o.compute(z.real(), z.imag());
            if (o.expected(FE_TONEAREST).flags == 0) {
                ++exact;
                continue;
            }
            EXPECT_NE(name, "small_squares") << where() << " has an inexact root";
            // The root's magnitude is the larger part; its distance to the
            // nearest number, and to the midpoint on the other side.
            const int part = std::fabs(z.real()) >= std::fabs(z.imag()) ? 0 : 1;
            const double e = o.ulp_error(part, o.rounded(part, FE_TONEAREST));
            farthest = std::max(farthest, std::min(e, 0.5 - e));
        }
        EXPECT_EQ(broken, 0) << name;
        if (name == "axis_squares") {
            EXPECT_GT(exact, SAMPLES / 5) << name;
            EXPECT_LT(exact, SAMPLES / 2) << name;
            EXPECT_LT(farthest, near) << name;
        }
        if (name == "infinities_nans") {
            EXPECT_GT(signalling, SAMPLES / 10) << name;
        }
    }
}

TEST(Accuracy, PathClassesHoldTheirClaims) {
    expect_path_classes_hold_their_claims<double>(accuracy::path_classes(), 0x1p-30);
    expect_path_classes_hold_their_claims<float>(accuracy_float::path_classes(), 0x1p-15);
}

}  // namespace
