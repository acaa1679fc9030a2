// SPDX-License-Identifier: MIT
// csqrt_cr_scalar's exact comparison against GMP: the 384-bit and 256-bit
// sums, differences and comparisons with carries and borrows through every
// limb, the terms built from the operands, a term placed in 384 bits, and the
// sign of c - (a + b) on each branch of its decision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "gmp_support.h"
#include "qera_libmc_csqrt_cr_exact.h"

namespace {

namespace cr = qera::csqrt_cr;
namespace wi = qera::wide_int;

// ---- the helpers under test, one adapter each ----------------------------------------
// The 384-bit side multiplies only through product and square, whose
// results are 256-bit terms w 2^e.
namespace tested {

template <int N>
using wide = wi::basic_wide<N>;
using acc = cr::acc;
using term = cr::term;
constexpr int TERM_LIMBS = 4;

template <int N>
wide<N> add(const wide<N>& a, const wide<N>& b) { return wi::add(a, b); }
template <int N>
wide<N> sub(const wide<N>& a, const wide<N>& b) { return wi::sub(a, b); }
template <int N>
int compare(const wide<N>& a, const wide<N>& b) { return wi::compare(a, b); }

term make_term(const std::uint64_t (&w)[TERM_LIMBS], int e) { return {{{w[0], w[1], w[2], w[3]}}, e}; }
const std::uint64_t* limbs(const term& t) { return t.n.w; }
int exponent(const term& t) { return t.e; }

// The exact comparison's products, as it forms them: a 64-bit square or
// product, a 128-bit value times a 64-bit one, and a 128-bit square.
wide<2> low_half(const term& t) { return {{t.n.w[0], t.n.w[1]}}; }
term product(std::uint64_t a, std::uint64_t b, int e) { return {wi::mul<4>(wide<1>{{a}}, wide<1>{{b}}), e}; }
term product(const term& t, std::uint64_t m, int e) { return {wi::mul<4>(low_half(t), wide<1>{{m}}), e}; }
term square(const term& t, int e) { return {wi::mul<4>(low_half(t), low_half(t)), e}; }
acc place(const term& t, int base) { return cr::place(t, base); }
int compare_with_sum(const term& c, const term& a, const term& b) { return cr::compare_with_sum(c, a, b); }

}  // namespace tested

using gmp::big;
using tested::term;

template <int N>
bool same(const tested::wide<N>& a, const big& want) {
    if (!gmp::fits(want, N)) {
        return false;
    }
    const tested::wide<N> w = gmp::to_wide<N>(want);
    for (int i = 0; i < N; ++i) {
        if (a.w[i] != w.w[i]) {
            return false;
        }
    }
    return true;
}

template <int N>
std::string hex(const tested::wide<N>& a) {
    return gmp::hex(big(a));
}

// A limb of all ones, zero, one or random bits, so that carries and borrows
// run through long chains and zero limbs sit among the others.
std::uint64_t draw_limb(std::mt19937_64& rng) {
    switch (rng() % 5) {
        case 0: return ~std::uint64_t{0};
        case 1: return 0;
        case 2: return 1;
        default: return rng();
    }
}

// Below 2^bits (bits <= 64 N), limbs drawn as above.
template <int N>
tested::wide<N> draw(std::mt19937_64& rng, int bits) {
    tested::wide<N> a;
    for (int i = 0; i < N; ++i) {
        const int low = 64 * i;
        a.w[i] = draw_limb(rng);
        if (bits <= low) {
            a.w[i] = 0;
        } else if (bits < low + 64) {
            a.w[i] &= (std::uint64_t{1} << (bits - low)) - 1;
        }
    }
    return a;
}

int between(std::mt19937_64& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// ---- 384 and 256 bits ----------------------------------------------------------------

template <int N>
void sums_differences_and_comparisons(std::uint64_t seed) {
    constexpr int BITS = 64 * N;
    std::mt19937_64 rng(seed);
    for (int n = 0; n < 20'000; ++n) {
        const tested::wide<N> a = draw<N>(rng, between(rng, 1, BITS - 1));
        const tested::wide<N> b = draw<N>(rng, between(rng, 1, BITS - 1));
        const big A(a), B(b);
        big sum;
        mpz_add(sum.v, A.v, B.v);
        ASSERT_TRUE(same(tested::add(a, b), sum)) << hex(a) << " + " << hex(b);
        const bool a_larger = mpz_cmp(A.v, B.v) >= 0;
        big difference;
        mpz_sub(difference.v, a_larger ? A.v : B.v, a_larger ? B.v : A.v);
        ASSERT_TRUE(same(a_larger ? tested::sub(a, b) : tested::sub(b, a), difference)) << hex(a) << " - " << hex(b);
        const int want = mpz_cmp(A.v, B.v);
        ASSERT_EQ(tested::compare(a, b), (want > 0) - (want < 0)) << hex(a) << " vs " << hex(b);
        ASSERT_EQ(tested::compare(a, a), 0) << hex(a);
    }
}

TEST(CsqrtCrExact, SumsDifferencesAndComparisonsAsGmpDoes) {
    sums_differences_and_comparisons<6>(20261219);
    sums_differences_and_comparisons<4>(20261220);
}

// 2^k - 2^j, 2^k - 1 and 2^k + 1 - 2^j: borrows that ripple from limb j / 64
// up to limb k / 64 across every limb in between, and the carries back.
template <int N>
void borrow_and_carry_chains() {
    constexpr int BITS = 64 * N;
    for (int k = 1; k < BITS; ++k) {
        for (int j = 0; j < k; j += (j < 8 || k - j < 8) ? 1 : 61) {
            big P, Q;
            mpz_setbit(P.v, static_cast<mp_bitcnt_t>(k));
            mpz_setbit(Q.v, static_cast<mp_bitcnt_t>(j));
            const tested::wide<N> p = gmp::to_wide<N>(P);
            const tested::wide<N> q = gmp::to_wide<N>(Q);
            big D;
            mpz_sub(D.v, P.v, Q.v);
            const tested::wide<N> d = tested::sub(p, q);
            ASSERT_TRUE(same(d, D)) << "2^" << k << " - 2^" << j << ": " << hex(d);
            ASSERT_TRUE(same(tested::add(d, q), P)) << "2^" << k << " - 2^" << j << " + 2^" << j;
            ASSERT_EQ(tested::compare(d, p), -1) << k << " " << j;
            ASSERT_EQ(tested::compare(p, d), 1) << k << " " << j;
            // 2^k + 1 - 2^j: the lowest limb borrows, or not, with the chain.
            mpz_add_ui(P.v, P.v, 1);
            mpz_sub(D.v, P.v, Q.v);
            ASSERT_TRUE(same(tested::sub(gmp::to_wide<N>(P), q), D)) << "2^" << k << " + 1 - 2^" << j;
        }
    }
    // All ones less all ones in every other limb, and x - x.
    tested::wide<N> ones, alternate;
    for (int i = 0; i < N; ++i) {
        ones.w[i] = ~std::uint64_t{0};
        alternate.w[i] = i % 2 ? ~std::uint64_t{0} : 0;
    }
    const big O(ones), A(alternate);
    big D;
    mpz_sub(D.v, O.v, A.v);
    EXPECT_TRUE(same(tested::sub(ones, alternate), D));
    EXPECT_TRUE(same(tested::sub(ones, ones), big()));
    tested::wide<N> one;
    one.w[0] = 1;
    mpz_sub_ui(D.v, O.v, 1);
    EXPECT_TRUE(same(tested::add(gmp::to_wide<N>(D), one), O));
}

TEST(CsqrtCrExact, BorrowAndCarryChainsAcrossEveryLimb) {
    borrow_and_carry_chains<6>();
    borrow_and_carry_chains<4>();
}

// ---- the terms ---------------------------------------------------------------------------

// w 2^e as a GMP integer times 2^base, for base <= e.
void scaled(big& out, const term& t, int base) {
    const big w(tested::limbs(t), tested::TERM_LIMBS);
    mpz_mul_2exp(out.v, w.v, static_cast<mp_bitcnt_t>(tested::exponent(t) - base));
}

bool same_term(const term& t, const big& want, int e) {
    const big got(tested::limbs(t), tested::TERM_LIMBS);
    return tested::exponent(t) == e && mpz_cmp(got.v, want.v) == 0;
}

constexpr std::uint64_t EDGE_LIMBS[] = {0, 1, 2, 0x8000'0000'0000'0000u, ~std::uint64_t{0},
                                        0x001F'FFFF'FFFF'FFFFu, 0x0010'0000'0000'0000u, 0xFFFF'FFFF'0000'0001u};

// A 64-bit factor: every edge, then random ones.
std::uint64_t factor(std::mt19937_64& rng, int n) {
    constexpr int EDGES = sizeof EDGE_LIMBS / sizeof EDGE_LIMBS[0];
    return n < EDGES ? EDGE_LIMBS[n] : draw_limb(rng);
}

TEST(CsqrtCrExact, TermsFromTheOperandsAsGmpDoes) {
    std::mt19937_64 rng(11);
    for (int i = 0; i < 400; ++i) {
        for (int j = 0; j < 40; ++j) {
            const std::uint64_t a = factor(rng, i);
            const std::uint64_t b = factor(rng, j);
            const std::uint64_t c = factor(rng, (i + j) % 40);
            const int e = between(rng, -4400, 2200);
            big A, B, C;
            mpz_import(A.v, 1, -1, sizeof a, 0, 0, &a);
            mpz_import(B.v, 1, -1, sizeof b, 0, 0, &b);
            mpz_import(C.v, 1, -1, sizeof c, 0, 0, &c);

            big ab;
            mpz_mul(ab.v, A.v, B.v);
            const term p = tested::product(a, b, e);
            ASSERT_TRUE(same_term(p, ab, e)) << std::hex << a << " * " << b;

            // (b 2^64 + a) * c, and its square: a 128-bit integer of any limbs.
            const std::uint64_t t_limbs[4] = {a, b, 0, 0};
            const term t = tested::make_term(t_limbs, e);
            big T;
            mpz_mul_2exp(T.v, B.v, 64);
            mpz_add(T.v, T.v, A.v);
            big tc;
            mpz_mul(tc.v, T.v, C.v);
            ASSERT_TRUE(same_term(tested::product(t, c, e + 7), tc, e + 7))
                << std::hex << "(" << b << ":" << a << ") * " << c;
            big tt;
            mpz_mul(tt.v, T.v, T.v);
            ASSERT_TRUE(same_term(tested::square(t, 2 * e), tt, 2 * e)) << std::hex << "(" << b << ":" << a << ")^2";
        }
    }
}

// Below 2^bits, bits <= 256, its leading bit set.
term draw_term(std::mt19937_64& rng, int bits, int e) {
    std::uint64_t w[4] = {};
    for (int i = 0; i < 4; ++i) {
        const int low = 64 * i;
        if (bits > low) {
            w[i] = draw_limb(rng);
            if (bits < low + 64) {
                w[i] &= (std::uint64_t{1} << (bits - low)) - 1;
            }
        }
    }
    const int top = bits - 1;
    w[top / 64] |= std::uint64_t{1} << (top % 64);
    return tested::make_term(w, e);
}

TEST(CsqrtCrExact, PlaceAtEveryShiftAsGmpDoes) {
    std::mt19937_64 rng(13);
    for (int bits = 1; bits <= 256; bits += (bits < 4 || bits > 250) ? 1 : 9) {
        for (int shift = 0; shift + bits <= 384; ++shift) {
            const int e = between(rng, -4400, 2200);
            const term t = draw_term(rng, bits, e);
            big want;
            scaled(want, t, e - shift);
            const tested::acc got = tested::place(t, e - shift);
            ASSERT_TRUE(same(got, want)) << bits << " bits shifted by " << shift << ": " << hex(got);
        }
    }
}

// ---- the sign of c - (a + b) -------------------------------------------------------------
// The terms as the exact comparison makes them: each below 2^220 times a
// power of two.
constexpr int TERM_BITS = 220;

// v 2^base as a term, its integer cut to its leading TERM_BITS bits.
term as_term(const big& v, int base) {
    big w;
    mpz_set(w.v, v.v);
    const int zeros = static_cast<int>(mpz_scan1(w.v, 0));
    mpz_fdiv_q_2exp(w.v, w.v, static_cast<mp_bitcnt_t>(zeros));
    int e = base + zeros;
    const int excess = static_cast<int>(mpz_sizeinbase(w.v, 2)) - TERM_BITS;
    if (excess > 0) {
        mpz_fdiv_q_2exp(w.v, w.v, static_cast<mp_bitcnt_t>(excess));
        e += excess;
    }
    std::uint64_t limbs[4];
    gmp::to_limbs(w, limbs, 4);
    return tested::make_term(limbs, e);
}

int leading(const term& t) {
    const big w(tested::limbs(t), tested::TERM_LIMBS);
    return tested::exponent(t) + static_cast<int>(mpz_sizeinbase(w.v, 2));
}

int sign_of_c_less_sum(const term& c, const term& a, const term& b) {
    const int base = std::min({tested::exponent(a), tested::exponent(b), tested::exponent(c)});
    big A, B, C;
    scaled(A, a, base);
    scaled(B, b, base);
    scaled(C, c, base);
    mpz_add(A.v, A.v, B.v);
    const int s = mpz_cmp(C.v, A.v);
    return (s > 0) - (s < 0);
}

std::string describe(const term& t) {
    const big w(tested::limbs(t), tested::TERM_LIMBS);
    return gmp::hex(w) + " 2^" + std::to_string(tested::exponent(t));
}

// For each gap between the leading bits of a and b (on both sides of 128,
// where the comparison changes method), c drawn as a + b exactly (when it
// fits), one unit of c's last place either side of it, a + b moved by a
// power of two anywhere in its span, and c with a leading bit one or two
// places from the larger term's.
TEST(CsqrtCrExact, CompareWithSumOnEveryBranchAsGmpDoes) {
    std::mt19937_64 rng(17);
    constexpr int GAPS[] = {0, 1, 2, 60, 126, 127, 128, 129, 130, 180, 219, 220, 221, 300, 1500};
    for (const int gap : GAPS) {
        for (int n = 0; n < 1500; ++n) {
            const int la = n % 3 == 0 ? between(rng, 1, 40) : between(rng, 1, TERM_BITS);
            const int lb = n % 3 == 1 ? between(rng, 1, 40) : between(rng, 1, TERM_BITS);
            const int ea = between(rng, -4400, 2200);
            const term a = draw_term(rng, la, ea);
            // b's leading bit gap places below a's.
            const term b = draw_term(rng, lb, ea + la - gap - lb);
            const int base = std::min(tested::exponent(a), tested::exponent(b));
            big S, B;
            scaled(S, a, base);
            scaled(B, b, base);
            mpz_add(S.v, S.v, B.v);
            term cs[7];
            cs[0] = as_term(S, base);
            {
                // One unit of cs[0]'s last place above and below.
                big u, v;
                scaled(v, cs[0], tested::exponent(cs[0]));
                mpz_add_ui(u.v, v.v, 1);
                cs[1] = as_term(u, tested::exponent(cs[0]));
                mpz_sub_ui(u.v, v.v, 1);
                cs[2] = mpz_sgn(u.v) > 0 ? as_term(u, tested::exponent(cs[0])) : cs[0];
            }
            {
                // a + b +- 2^j, j anywhere from the lowest bit to the top.
                const int span = static_cast<int>(mpz_sizeinbase(S.v, 2));
                big u, p;
                mpz_setbit(p.v, static_cast<mp_bitcnt_t>(between(rng, 0, span - 1)));
                mpz_add(u.v, S.v, p.v);
                cs[3] = as_term(u, base);
                mpz_sub(u.v, S.v, p.v);
                cs[4] = mpz_sgn(u.v) > 0 ? as_term(u, base) : cs[0];
            }
            // A random c whose leading bit is one or two places from a's.
            const int t_big = std::max(leading(a), leading(b));
            const int lc = between(rng, 1, TERM_BITS);
            cs[5] = draw_term(rng, lc, t_big + between(rng, -2, 2) - lc);
            cs[6] = draw_term(rng, lc, t_big + between(rng, -1, 1) - lc);
            for (const term& c : cs) {
                const int want = sign_of_c_less_sum(c, a, b);
                ASSERT_EQ(tested::compare_with_sum(c, a, b), want)
                    << "c " << describe(c) << "\n  a " << describe(a) << "\n  b " << describe(b);
                ASSERT_EQ(tested::compare_with_sum(c, b, a), want)
                    << "c " << describe(c) << "\n  a " << describe(b) << "\n  b " << describe(a);
            }
        }
    }
}

}  // namespace
