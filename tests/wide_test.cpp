// SPDX-License-Identifier: MIT
// The wide integers of the exact comparisons against GMP, at each size the
// library uses (896 bits for csqrtf_scalar, 256 and 384 for csqrt_cr_scalar):
// every operation with operands that fill every limb, carry and borrow chains
// through all of them, and a comparison decided at each limb in turn.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "gmp_support.h"
#include "qera_libmc_wide.h"

namespace {

using qera::wide_int::basic_wide;

using gmp::big;

template <int N>
basic_wide<N> from_big(const big& b) {
    EXPECT_TRUE(gmp::fits(b, N)) << gmp::hex(b);
    return gmp::to_wide<N>(b);
}

template <int N>
std::string hex(const basic_wide<N>& a) {
    return gmp::hex(big(a));
}

template <int N>
bool same(const basic_wide<N>& a, const basic_wide<N>& b) {
    for (int i = 0; i < N; ++i) {
        if (a.w[i] != b.w[i]) {
            return false;
        }
    }
    return true;
}

// A value of `bits` bits or fewer whose limbs are drawn from all ones, zero,
// one and random words, so that carries and borrows run through long chains.
template <int N>
basic_wide<N> draw(std::mt19937_64& rng, int bits) {
    basic_wide<N> a;
    for (int i = 0; i < N; ++i) {
        const std::uint64_t r = rng();
        switch (r % 5) {
            case 0: a.w[i] = ~std::uint64_t{0}; break;
            case 1: a.w[i] = 0; break;
            case 2: a.w[i] = 1; break;
            default: a.w[i] = rng(); break;
        }
    }
    for (int i = 0; i < N; ++i) {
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

// Each test runs at every size the library uses.
template <class W>
class Wide : public ::testing::Test {
protected:
    static constexpr int LIMBS = W::LIMBS;
    static constexpr int BITS = 64 * LIMBS;
};
using sizes = ::testing::Types<basic_wide<14>, basic_wide<6>, basic_wide<4>>;
TYPED_TEST_SUITE(Wide, sizes);

TYPED_TEST(Wide, MakeWideAtEveryShift) {
    constexpr int LIMBS = TestFixture::LIMBS;
    constexpr int BITS = TestFixture::BITS;
    for (const std::uint64_t m : {std::uint64_t{1}, ~std::uint64_t{0}, std::uint64_t{0x8000'0000'0000'0001},
                                  std::uint64_t{0x0123'4567'89AB'CDEF}}) {
        for (int shift = 0; shift < BITS; ++shift) {
            big want;
            mpz_set_ui(want.v, 0);
            mpz_import(want.v, 1, -1, sizeof m, 0, 0, &m);
            mpz_mul_2exp(want.v, want.v, static_cast<mp_bitcnt_t>(shift));
            mpz_fdiv_r_2exp(want.v, want.v, BITS);  // the bits past the top are dropped
            const auto got = qera::wide_int::make_wide<LIMBS>(m, shift);
            ASSERT_TRUE(same(got, from_big<LIMBS>(want))) << std::hex << m << " << " << std::dec << shift;
        }
    }
}

TYPED_TEST(Wide, AddSubtractAndMultiplyAsGmpDoes) {
    constexpr int LIMBS = TestFixture::LIMBS;
    constexpr int BITS = TestFixture::BITS;
    std::mt19937_64 rng(20261218);
    for (int n = 0; n < 20'000; ++n) {
        // Sums below 2^BITS and products of operands whose lengths add up to
        // at most BITS bits: every limb of the result is reached.
        const auto a = draw<LIMBS>(rng, bits_between(rng, 1, BITS - 1));
        const auto b = draw<LIMBS>(rng, bits_between(rng, 1, BITS - 1));
        const big A(a), B(b);

        big sum;
        mpz_add(sum.v, A.v, B.v);
        ASSERT_TRUE(same(qera::wide_int::add(a, b), from_big<LIMBS>(sum))) << hex(a) << " + " << hex(b);

        const bool a_larger = mpz_cmp(A.v, B.v) >= 0;
        big difference;
        mpz_sub(difference.v, a_larger ? A.v : B.v, a_larger ? B.v : A.v);
        const auto got_difference = a_larger ? qera::wide_int::sub(a, b) : qera::wide_int::sub(b, a);
        ASSERT_TRUE(same(got_difference, from_big<LIMBS>(difference))) << hex(a) << " - " << hex(b);

        const int length = bits_between(rng, 1, BITS - 1);
        const auto c = draw<LIMBS>(rng, length);
        const auto d = draw<LIMBS>(rng, BITS - length);
        const big C(c), D(d);
        big product;
        mpz_mul(product.v, C.v, D.v);
        ASSERT_TRUE(same(qera::wide_int::mul(c, d), from_big<LIMBS>(product))) << hex(c) << " * " << hex(d);
    }
}

// Borrows and carries across every limb boundary: 2^k - 1 and 2^k +- 1.
TYPED_TEST(Wide, CarryAndBorrowAcrossEveryLimb) {
    constexpr int LIMBS = TestFixture::LIMBS;
    constexpr int BITS = TestFixture::BITS;
    const auto one = qera::wide_int::make_wide<LIMBS>(1, 0);
    for (int k = 1; k < BITS; ++k) {
        const auto power = qera::wide_int::make_wide<LIMBS>(1, k);
        const auto below = qera::wide_int::sub(power, one);
        big want;
        mpz_set_ui(want.v, 1);
        mpz_mul_2exp(want.v, want.v, static_cast<mp_bitcnt_t>(k));
        ASSERT_TRUE(same(qera::wide_int::add(below, one), power)) << k;
        mpz_sub_ui(want.v, want.v, 1);
        ASSERT_TRUE(same(below, from_big<LIMBS>(want))) << k;
    }
}

// Two values equal but in one limb, either way round, for each limb; and
// random pairs against mpz_cmp.
TYPED_TEST(Wide, CompareDecidesAtEachLimb) {
    constexpr int LIMBS = TestFixture::LIMBS;
    constexpr int BITS = TestFixture::BITS;
    std::mt19937_64 rng(7);
    for (int limb = 0; limb < LIMBS; ++limb) {
        for (int n = 0; n < 64; ++n) {
            auto a = draw<LIMBS>(rng, BITS);
            auto b = a;
            const std::uint64_t low = rng() >> 1;
            a.w[limb] = low;
            b.w[limb] = low + 1 + (rng() >> 2);
            EXPECT_EQ(qera::wide_int::compare(a, b), -1) << "limb " << limb << ": " << hex(a) << " vs " << hex(b);
            EXPECT_EQ(qera::wide_int::compare(b, a), 1) << "limb " << limb;
            EXPECT_EQ(qera::wide_int::compare(a, a), 0) << "limb " << limb;
        }
    }
    for (int n = 0; n < 20'000; ++n) {
        const auto a = draw<LIMBS>(rng, bits_between(rng, 1, BITS));
        const auto b = draw<LIMBS>(rng, bits_between(rng, 1, BITS));
        const big A(a), B(b);
        const int want = mpz_cmp(A.v, B.v);
        EXPECT_EQ(qera::wide_int::compare(a, b), (want > 0) - (want < 0)) << hex(a) << " vs " << hex(b);
    }
}

// Products into more limbs than an operand has, as csqrt_cr_scalar's
// comparison forms them: one limb by one, two by one and two by two into
// four (and one by one into two), every product limb reached.
template <int N, int A, int B>
void expect_products_as_gmp(std::mt19937_64& rng) {
    for (int n = 0; n < 20'000; ++n) {
        const auto a = draw<A>(rng, bits_between(rng, 1, 64 * A));
        const auto b = draw<B>(rng, bits_between(rng, 1, 64 * B));
        const big P(a), Q(b);
        big product;
        mpz_mul(product.v, P.v, Q.v);
        ASSERT_TRUE(same(qera::wide_int::mul<N>(a, b), from_big<N>(product)))
            << A << " by " << B << " limbs into " << N << ": " << hex(a) << " * " << hex(b);
    }
}

TEST(WideSizes, ProductsIntoMoreLimbsAsGmpDoes) {
    std::mt19937_64 rng(11);
    expect_products_as_gmp<2, 1, 1>(rng);
    expect_products_as_gmp<4, 1, 1>(rng);
    expect_products_as_gmp<4, 2, 1>(rng);
    expect_products_as_gmp<4, 2, 2>(rng);
}

// v 2^shift from M limbs into N at every shift, the bits past the top
// dropped: four into six (the terms placed for the sums) and six into four
// (a difference taken back as a term).
template <int N, int M>
void expect_shifted_as_gmp(std::mt19937_64& rng) {
    for (int shift = 0; shift < 64 * N; ++shift) {
        const auto v = draw<M>(rng, 64 * M);
        big want(v);
        mpz_mul_2exp(want.v, want.v, static_cast<mp_bitcnt_t>(shift));
        mpz_fdiv_r_2exp(want.v, want.v, 64 * N);
        ASSERT_TRUE(same(qera::wide_int::shifted<N>(v, shift), from_big<N>(want)))
            << M << " limbs into " << N << ": " << hex(v) << " << " << shift;
    }
}

TEST(WideSizes, ShiftedAtEveryShift) {
    std::mt19937_64 rng(13);
    expect_shifted_as_gmp<6, 4>(rng);
    expect_shifted_as_gmp<4, 6>(rng);
}

// The length in bits of 0, of every power of two and of random values.
TEST(WideSizes, BitLengthAsGmpCounts) {
    EXPECT_EQ(qera::wide_int::bit_length(basic_wide<4>{}), 0);
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(qera::wide_int::bit_length(qera::wide_int::make_wide<4>(1, k)), k + 1) << k;
    }
    std::mt19937_64 rng(17);
    for (int n = 0; n < 20'000; ++n) {
        const auto v = draw<4>(rng, bits_between(rng, 1, 256));
        const big V(v);
        const int want = mpz_sgn(V.v) == 0 ? 0 : static_cast<int>(mpz_sizeinbase(V.v, 2));
        ASSERT_EQ(qera::wide_int::bit_length(v), want) << hex(v);
    }
}

}  // namespace
