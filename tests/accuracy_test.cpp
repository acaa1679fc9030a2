// csqrt_scalar against GNU MPC: the error bounds on every class of input in
// every rounding mode, and checks of the measuring instrument itself.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "accuracy.h"
#include "fp_support.h"

namespace {

// The instrument first: a wrong ulp or a wrong reference rounding would make
// the bounds below meaningless. Exact roots, a subnormal part and a part far
// below the subnormal range, each measured against a known answer.
TEST(Accuracy, OracleMeasuresKnownErrors) {
    accuracy::oracle o;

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
    EXPECT_EQ(fp::bits(o.rounded(1, FE_TONEAREST)), 0u);
    EXPECT_EQ(o.rounded(1, FE_UPWARD), 0x1p-1074);

    // (4, 2^-1040) -> (2, 2^-1042): exact and subnormal.
    o.compute(4, 0x1p-1040);
    EXPECT_EQ(o.ulp_error(1, 0x1p-1042), 0.0);
    EXPECT_EQ(o.ulp_error(1, 0x1p-1042 + 0x1p-1074), 1.0);

    EXPECT_TRUE(std::isinf(o.ulp_error(0, std::numeric_limits<double>::quiet_NaN())));
}

TEST(Accuracy, BoundsBreakWhereTheyShould) {
    // Each part against its own bound: the root part is the real one for
    // x > 0 and the imaginary one for x < 0.
    const double root = accuracy::error_bound(FE_TONEAREST, accuracy::ROOT_PART);
    const double quotient = accuracy::error_bound(FE_TONEAREST, accuracy::QUOTIENT_PART);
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

    accuracy::tally share;
    for (int i = 0; i < 999; ++i) share.add({1, 1}, 0.5, 0.5, true);
    share.add({1, 1}, 0.5, 0.5, false);
    EXPECT_EQ(accuracy::broken_share_bound(share, FE_TONEAREST), "");  // exactly 99.9 %
    share.add({1, 1}, 0.5, 0.5, false);
    EXPECT_NE(accuracy::broken_share_bound(share, FE_TONEAREST), "");
    EXPECT_EQ(accuracy::broken_share_bound(share, FE_TOWARDZERO), "");  // a bound in round to nearest only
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
    accuracy::oracle o;
    accuracy::tally all[4];
    for (std::size_t c = 0; c < classes.size(); ++c) {
        accuracy::tally t[4];
        for (std::uint64_t i = 0; i < PER_CLASS; ++i) {
            accuracy::generator g = accuracy::generator_for(20261218, static_cast<int>(c), i);
            const std::complex<double> z = classes[c].draw(g);
            o.compute(z.real(), z.imag());
            for (int m = 0; m < 4; ++m) {
                const int mode = fp::ROUNDINGS[m].mode;
                std::fesetround(mode);
                const std::complex<double> w = csqrt_scalar(z);
                std::fesetround(FE_TONEAREST);
                const bool cr = fp::bits(w.real()) == fp::bits(o.rounded(0, mode)) &&
                                fp::bits(w.imag()) == fp::bits(o.rounded(1, mode));
                t[m].add(z, o.ulp_error(0, w.real()), o.ulp_error(1, w.imag()), cr);
            }
        }
        for (int m = 0; m < 4; ++m) {
            EXPECT_EQ(accuracy::broken_error_bound(t[m], fp::ROUNDINGS[m].mode), "")
                << classes[c].name << " under " << fp::ROUNDINGS[m].name << ": worst input "
                << accuracy::hex(t[m].worst_input.real()) << " " << accuracy::hex(t[m].worst_input.imag());
            all[m].merge(t[m]);
        }
    }
    EXPECT_EQ(accuracy::broken_share_bound(all[0], FE_TONEAREST), "");
}

}  // namespace
