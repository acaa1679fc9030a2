// SPDX-License-Identifier: MIT
// csqrt_cr_scalar's test and rounding for operands below 2^-1021, on
// synthetic extended values: the grid test at exactly each margin and one
// unit past it, for every boundary in every binade down through the
// subnormal range; far from the grid, the integer rounding and tininess
// against MPFR for every value the exact part could take; the flag raising
// and the operands' entry under flush-to-zero and denormals-are-zero.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cfenv>
#include <cstdint>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "oracle.h"
#include "qera_libmc_csqrt_cr_small.h"

namespace {

namespace cr = qera::csqrt_cr;
using u128 = unsigned __int128;

// m 2^(e - 63): m with its leading bit set is a value in [2^e, 2^(e+1)).
cr::ext80 extended(int e, std::uint64_t m) { return {m, static_cast<std::uint16_t>(e + cr::EXT_BIAS)}; }

// The rounding controls of the x87 control word beside the <cfenv> modes.
constexpr struct {
    unsigned rc;
    int fe;
    const char* name;
} MODES[] = {{0, FE_TONEAREST, "nearest"}, {1, FE_DOWNWARD, "downward"}, {2, FE_UPWARD, "upward"}, {3, FE_TOWARDZERO, "toward zero"}};

// The tests the routine makes: on the quotient part with the grid of the
// caller's mode and the bound of the evaluation's (the same mode, or round
// to nearest under another precision control); the root part's test is
// the same for a normal value.
struct setting {
    int k0;
    std::uint64_t bound;
    const char* name;
};
const setting SETTINGS[] = {
    {cr::NEAREST_GRID, cr::ROOT_BOUND, "nearest grid, root bound"},
    {cr::NEAREST_GRID, cr::QUOTIENT_BOUND, "nearest grid, quotient bound"},
    {cr::DIRECTED_GRID, cr::DIRECTED_ROOT_BOUND, "directed grid, directed root bound"},
    {cr::DIRECTED_GRID, cr::DIRECTED_QUOTIENT_BOUND, "directed grid, directed quotient bound"},
    {cr::DIRECTED_GRID, cr::QUOTIENT_BOUND, "directed grid, quotient bound"},
};

// The points where rounding, exactness or tininess after rounding change in
// a mode, among the multiples of 2^h (h = max(e, -1022) - 53 for numbers
// and midpoints, - 52 for numbers alone) and the edges: in units of the
// binade e, those in [2^e, 2^(e+1)], the ends and a few inside.
std::vector<u128> boundaries(int e, bool nearest, std::mt19937_64& rng) {
    const int spacing = (e > -1022 ? e : -1022) - (nearest ? 53 : 52);
    std::vector<u128> points;
    const int k = spacing - (e - 63);  // units between points
    if (k < 0 || k > 64) {
        return points;  // 2^(e+1) is no multiple of 2^spacing, and nothing below it is
    }
    const u128 step = static_cast<u128>(1) << k;
    const u128 low = static_cast<u128>(1) << 63;
    const u128 high = static_cast<u128>(1) << 64;
    const u128 first = (low + step - 1) / step * step;
    for (u128 p = first, n = 0; p <= high && n < 3; p += step, ++n) points.push_back(p);
    for (u128 p = high / step * step, n = 0; p >= first && n < 3; p -= step, ++n) points.push_back(p);
    for (int i = 0; i < 8 && high - first >= 2 * step; ++i) {
        const u128 count = (high - first) / step;
        points.push_back(first + (rng() % static_cast<std::uint64_t>(count > UINT64_MAX ? UINT64_MAX : count)) * step);
    }
    if (e == -1023) {
        points.push_back(high - (static_cast<u128>(1) << (nearest ? 10 : 11)));  // 2^-1022 - 2^-1076 or - 2^-1075
    }
    return points;
}

// Every boundary in every binade from the subnormal range up, at each
// distance from 0 to bound units on either side: near; one unit further:
// not near (the points of the grid lie 2^10 units apart or more).
TEST(CsqrtCrSmall, GridTestAtEachMarginAndOnePast) {
    std::mt19937_64 rng(31);
    std::vector<int> binades;
    for (int e = -1076; e <= -1018; ++e) binades.push_back(e);
    for (const int e : {-538, -1, 0, 511}) binades.push_back(e);
    long wrong = 0;
    for (const setting& s : SETTINGS) {
        const bool nearest = s.k0 == cr::NEAREST_GRID;
        for (const int e : binades) {
            for (const u128 p : boundaries(e, nearest, rng)) {
                const long b = static_cast<long>(s.bound);
                for (long d = -b - 1; d <= b + 1; ++d) {
                    const u128 m = p + static_cast<u128>(static_cast<__int128>(d));
                    if (m < (static_cast<u128>(1) << 63) || m >= (static_cast<u128>(1) << 64)) {
                        continue;  // in another binade
                    }
                    const bool want = d >= -b && d <= b;
                    const bool got = cr::near_grid(extended(e, static_cast<std::uint64_t>(m)), s.bound, s.k0) != 0;
                    if (got != want && ++wrong <= 10) {
                        ADD_FAILURE() << s.name << ": binade 2^" << e << ", " << d << " units from the point "
                                      << static_cast<std::uint64_t>(p >> 1) << " * 2 units: near " << got;
                    }
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// small_settles_fast tests each part with its bound, the one of the
// evaluation's rounding control, on the grid of the caller's mode: the root
// part at a normal value, the quotient part in a subnormal binade and in a
// normal one, the other part far from every point.
TEST(CsqrtCrSmall, EachPartTestedAtItsMargin) {
    const cr::ext80 far_root = extended(-537, 0xC000'0000'0000'0200u);  // 2^9 units from every point
    for (const auto& m : MODES) {
        for (const unsigned erc : {0u, m.rc}) {
            const std::uint64_t step = m.rc == 0 ? 0x400 : 0x800;
            const long root_bound = static_cast<long>(erc == 0 ? cr::ROOT_BOUND : cr::DIRECTED_ROOT_BOUND);
            const long quotient_bound = static_cast<long>(erc == 0 ? cr::QUOTIENT_BOUND : cr::DIRECTED_QUOTIENT_BOUND);
            for (long d = -root_bound - 1; d <= root_bound + 1; ++d) {
                const cr::ext80 root = extended(-537, 0xA000'0000'0000'0000u + step + static_cast<std::uint64_t>(d));
                const bool far = d < -root_bound || d > root_bound;
                EXPECT_EQ(cr::small_settles_fast(root, extended(0, 0xC000'0000'0000'0200u), m.rc, erc), far)
                    << m.name << ", evaluated in rc " << erc << ": root part " << d << " units from a point";
            }
            // In 2^-1040's binade the points lie 2^(28 + (m.rc == 0 ? 0 : 1)) units apart.
            const std::uint64_t subnormal_step = std::uint64_t{1} << (m.rc == 0 ? 28 : 29);
            for (const auto& [e, p] : {std::pair{-1040, 0xA000'0000'0000'0000u + subnormal_step},
                                       std::pair{-1000, 0xA000'0000'0000'0000u + step}}) {
                for (long d = -quotient_bound - 1; d <= quotient_bound + 1; ++d) {
                    const cr::ext80 quotient = extended(e, p + static_cast<std::uint64_t>(d));
                    const bool far = d < -quotient_bound || d > quotient_bound;
                    EXPECT_EQ(cr::small_settles_fast(far_root, quotient, m.rc, erc), far)
                        << m.name << ", evaluated in rc " << erc << ": quotient part in 2^" << e << ", " << d
                        << " units from a point";
                }
            }
        }
    }
}

// Far from the grid, the pattern and the flags are those of every value
// within bound + 1 units (exclusive) of the extended one, as MPFR rounds
// it: at each half unit from -(bound + 1/2) to bound + 1/2. On random
// values in every binade from 2^-1090 up and on values one unit past each
// margin of each boundary.
TEST(CsqrtCrSmall, FarFromTheGridRoundsAsEveryNearbyValue) {
    std::mt19937_64 rng(37);
    std::vector<cr::ext80> values;
    for (int e = -1090; e <= -1015; ++e) {
        for (int i = 0; i < 12; ++i) values.push_back(extended(e, rng() | 0x8000'0000'0000'0000u));
    }
    for (const int e : {-600, -1, 0, 500}) {
        for (int i = 0; i < 12; ++i) values.push_back(extended(e, rng() | 0x8000'0000'0000'0000u));
    }
    for (int e = -1076; e <= -1020; ++e) {
        for (const bool nearest : {true, false}) {
            for (const u128 p : boundaries(e, nearest, rng)) {
                for (const long d : {-8L, -6L, -4L, -3L, 3L, 4L, 6L, 8L}) {
                    const u128 m = p + static_cast<u128>(static_cast<__int128>(d));
                    if (m >= (static_cast<u128>(1) << 63) && m < (static_cast<u128>(1) << 64)) {
                        values.push_back(extended(e, static_cast<std::uint64_t>(m)));
                    }
                }
            }
        }
    }
    long checked = 0;
    long wrong = 0;
    for (const cr::ext80& v : values) {
        const int e = static_cast<int>(v.se) - cr::EXT_BIAS;
        for (const auto& mode : MODES) {
            for (const std::uint64_t bound : {cr::ROOT_BOUND, cr::QUOTIENT_BOUND, cr::DIRECTED_ROOT_BOUND,
                                              cr::DIRECTED_QUOTIENT_BOUND}) {
                if (cr::near_grid(v, bound, mode.rc == 0 ? cr::NEAREST_GRID : cr::DIRECTED_GRID)) {
                    continue;
                }
                for (const std::uint64_t sign : {std::uint64_t{0}, SIGN_BIT}) {
                    const cr::rounding_rule rule = cr::rule_of(sign, mode.rc);
                    const std::uint64_t bits = cr::rounded_any(v, sign, rule);
                    const int flags = FE_INEXACT | (cr::tiny_after_rounding(v, rule) ? FE_UNDERFLOW : 0);
                    const bool normal = e >= -1022;
                    const long reach = 2 * static_cast<long>(bound) + 1;
                    for (long j = -reach; j <= reach; ++j) {
                        const u128 twice = 2 * static_cast<u128>(v.m) + static_cast<u128>(static_cast<__int128>(j));
                        const measure::rounded_value<double> want =
                            measure::rounded_dyadic<double>(twice, e - 64, sign != 0, mode.fe);
                        const bool ok = want.bits == bits && want.flags == flags &&
                                        (!normal || cr::rounded_normal(v, sign, rule) == bits);
                        ++checked;
                        if (!ok && ++wrong <= 10) {
                            ADD_FAILURE() << mode.name << ", bound " << bound << ": m = 0x" << std::hex << v.m
                                          << std::dec << " 2^(" << e << " - 63), at " << j << "/2 units: got 0x"
                                          << std::hex << bits << " flags " << flags << ", want 0x" << want.bits
                                          << " flags " << want.flags;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(checked, 1'000'000);
}

unsigned mxcsr_flags() { return _mm_getcsr() & 0x3F; }

// raise_inexact raises exactly inexact, or underflow and inexact, in MXCSR,
// in each of its rounding modes and under flush-to-zero and
// denormals-are-zero; the x87 unit is left alone.
TEST(CsqrtCrSmall, FlagsRaisedInMxcsrUnderEveryMode) {
    const unsigned saved = _mm_getcsr();
    constexpr unsigned FTZ = 0x8000;
    constexpr unsigned DAZ = 0x0040;
    for (const unsigned rounding : {0x0000u, 0x2000u, 0x4000u, 0x6000u}) {
        for (const unsigned extra : {0u, FTZ, DAZ, FTZ | DAZ}) {
            for (const std::uint64_t tiny : {0u, 1u}) {
                std::feclearexcept(FE_ALL_EXCEPT);
                _mm_setcsr((saved & ~0x603Fu) | rounding | extra);
                cr::raise_inexact(tiny);
                const unsigned csr = mxcsr_flags();
                _mm_setcsr(saved);
                unsigned short sw;
                __asm__ volatile("fnstsw %0" : "=a"(sw));
                EXPECT_EQ(csr, tiny ? 0x30u : 0x20u) << "MXCSR " << std::hex << (rounding | extra) << " tiny " << tiny;
                EXPECT_EQ(sw & 0x3F, 0) << "MXCSR " << std::hex << (rounding | extra);
            }
        }
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

// The operands enter the x87 unit as the difference of two normal doubles
// (or +0), which is |v| exactly, whatever flush-to-zero and
// denormals-are-zero say: the smallest and largest subnormals, their
// neighbours, the normal limits, both signs.
TEST(CsqrtCrSmall, OperandsEnterExactlyAsNormalDoubles) {
    const std::uint64_t parts[] = {0x0000'0000'0000'0001u, 0x0000'0000'0000'0002u, 0x0000'0000'0000'0003u,
                                   0x0008'0000'0000'0000u, 0x000F'FFFF'FFFF'FFFEu, 0x000F'FFFF'FFFF'FFFFu,
                                   0x0010'0000'0000'0000u, 0x0010'0000'0000'0001u, 0x0020'0000'0000'0000u,
                                   0x3FF0'0000'0000'0000u, 0x7FEF'FFFF'FFFF'FFFFu};
    const unsigned saved = _mm_getcsr();
    for (const unsigned extra : {0u, 0x8040u}) {
        for (const std::uint64_t p : parts) {
            for (const std::uint64_t sign : {std::uint64_t{0}, SIGN_BIT}) {
                _mm_setcsr(saved | extra);
                cr::entering in;
                cr::entering_of(__builtin_bit_cast(double, p | sign), __builtin_bit_cast(double, p ^ sign), in);
                _mm_setcsr(saved);
                for (int i = 0; i < 2; ++i) {
                    const std::uint64_t w = __builtin_bit_cast(std::uint64_t, in.with_lead[i]);
                    const std::uint64_t l = __builtin_bit_cast(std::uint64_t, in.lead[i]);
                    EXPECT_TRUE(w >> 52 != 0 && w >> 52 < 0x7FF) << std::hex << p << ": with_lead " << w;
                    EXPECT_TRUE(l == 0 || l == cr::MIN_NORMAL_BITS) << std::hex << p << ": lead " << l;
                    const long double difference = static_cast<long double>(in.with_lead[i]) - in.lead[i];
                    EXPECT_EQ(difference, static_cast<long double>(__builtin_bit_cast(double, p)))
                        << std::hex << p << " under MXCSR " << (saved | extra);
                }
            }
        }
    }
}

}  // namespace
