// SPDX-License-Identifier: MIT
// The 896-bit integers of csqrtf_scalar's exact comparison against GMP: every
// operation with operands that fill every limb, carry and borrow chains
// through all of them, and a comparison decided at each limb in turn.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "gmp_support.h"
#include "qera_libmc_wide.h"

namespace {

using qera::wide_int::LIMBS;
using qera::wide_int::wide;
constexpr int BITS = 64 * LIMBS;

using gmp::big;

wide from_big(const big& b) {
    EXPECT_TRUE(gmp::fits(b, LIMBS)) << gmp::hex(b);
    return gmp::to_wide<LIMBS>(b);
}

std::string hex(const wide& a) { return gmp::hex(big(a)); }

bool same(const wide& a, const wide& b) {
    for (int i = 0; i < LIMBS; ++i) {
        if (a.w[i] != b.w[i]) {
            return false;
        }
    }
    return true;
}

// A value of `bits` bits or fewer whose limbs are drawn from all ones, zero,
// one and random words, so that carries and borrows run through long chains.
wide draw(std::mt19937_64& rng, int bits) {
    wide a;
    for (int i = 0; i < LIMBS; ++i) {
        const std::uint64_t r = rng();
        switch (r % 5) {
            case 0: a.w[i] = ~std::uint64_t{0}; break;
            case 1: a.w[i] = 0; break;
            case 2: a.w[i] = 1; break;
            default: a.w[i] = rng(); break;
        }
    }
    for (int i = 0; i < LIMBS; ++i) {
        const int low = 64 * i;
        if (bits <= low) {
            a.w[i] = 0;
        } else if (bits < low + 64) {
            a.w[i] &= (std::uint64_t{1} << (bits - low)) - 1;
        }
    }
    return a;
}

int bits_between(std::mt19937_64& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

TEST(Wide, MakeWideAtEveryShift) {
    for (const std::uint64_t m : {std::uint64_t{1}, ~std::uint64_t{0}, std::uint64_t{0x8000'0000'0000'0001},
                                  std::uint64_t{0x0123'4567'89AB'CDEF}}) {
        for (int shift = 0; shift < BITS; ++shift) {
            big want;
            mpz_set_ui(want.v, 0);
            mpz_import(want.v, 1, -1, sizeof m, 0, 0, &m);
            mpz_mul_2exp(want.v, want.v, static_cast<mp_bitcnt_t>(shift));
            mpz_fdiv_r_2exp(want.v, want.v, BITS);  // the bits past the top are dropped
            const wide got = qera::wide_int::make_wide(m, shift);
            ASSERT_TRUE(same(got, from_big(want))) << std::hex << m << " << " << std::dec << shift;
        }
    }
}

TEST(Wide, AddSubtractAndMultiplyAsGmpDoes) {
    std::mt19937_64 rng(20261218);
    for (int n = 0; n < 20'000; ++n) {
        // Sums below 2^896 and products of operands whose lengths add up to
        // at most 896 bits: every limb of the result is reached.
        const wide a = draw(rng, bits_between(rng, 1, BITS - 1));
        const wide b = draw(rng, bits_between(rng, 1, BITS - 1));
        const big A(a), B(b);

        big sum;
        mpz_add(sum.v, A.v, B.v);
        ASSERT_TRUE(same(qera::wide_int::add(a, b), from_big(sum))) << hex(a) << " + " << hex(b);

        const bool a_larger = mpz_cmp(A.v, B.v) >= 0;
        big difference;
        mpz_sub(difference.v, a_larger ? A.v : B.v, a_larger ? B.v : A.v);
        const wide got_difference = a_larger ? qera::wide_int::sub(a, b) : qera::wide_int::sub(b, a);
        ASSERT_TRUE(same(got_difference, from_big(difference))) << hex(a) << " - " << hex(b);

        const int length = bits_between(rng, 1, BITS - 1);
        const wide c = draw(rng, length);
        const wide d = draw(rng, BITS - length);
        const big C(c), D(d);
        big product;
        mpz_mul(product.v, C.v, D.v);
        ASSERT_TRUE(same(qera::wide_int::mul(c, d), from_big(product))) << hex(c) << " * " << hex(d);
    }
}

// Borrows and carries across every limb boundary: 2^k - 1 and 2^k +- 1.
TEST(Wide, CarryAndBorrowAcrossEveryLimb) {
    const wide one = qera::wide_int::make_wide(1, 0);
    for (int k = 1; k < BITS; ++k) {
        const wide power = qera::wide_int::make_wide(1, k);
        const wide below = qera::wide_int::sub(power, one);
        big want;
        mpz_set_ui(want.v, 1);
        mpz_mul_2exp(want.v, want.v, static_cast<mp_bitcnt_t>(k));
        ASSERT_TRUE(same(qera::wide_int::add(below, one), power)) << k;
        mpz_sub_ui(want.v, want.v, 1);
        ASSERT_TRUE(same(below, from_big(want))) << k;
    }
}

// Two values equal but in one limb, either way round, for each limb; and
// random pairs against mpz_cmp.
TEST(Wide, CompareDecidesAtEachLimb) {
    std::mt19937_64 rng(7);
    for (int limb = 0; limb < LIMBS; ++limb) {
        for (int n = 0; n < 64; ++n) {
            wide a = draw(rng, BITS);
            wide b = a;
            const std::uint64_t low = rng() >> 1;
            a.w[limb] = low;
            b.w[limb] = low + 1 + (rng() >> 2);
            EXPECT_EQ(qera::wide_int::compare(a, b), -1) << "limb " << limb << ": " << hex(a) << " vs " << hex(b);
            EXPECT_EQ(qera::wide_int::compare(b, a), 1) << "limb " << limb;
            EXPECT_EQ(qera::wide_int::compare(a, a), 0) << "limb " << limb;
        }
    }
    for (int n = 0; n < 20'000; ++n) {
        const wide a = draw(rng, bits_between(rng, 1, BITS));
        const wide b = draw(rng, bits_between(rng, 1, BITS));
        const big A(a), B(b);
        const int want = mpz_cmp(A.v, B.v);
        EXPECT_EQ(qera::wide_int::compare(a, b), (want > 0) - (want < 0)) << hex(a) << " vs " << hex(b);
    }
}

}  // namespace
