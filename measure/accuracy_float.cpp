// Binary32 inputs, and the correctly rounded binary32 root and its flags from
// GNU MPC.
#include "accuracy_float.h"

#include <mpc.h>
#include <mpfr.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "input_classes.h"

namespace accuracy_float {

namespace {

constexpr int MIN_EXP = -149;  // smallest subnormal, 2^-149

using accuracy::input_classes::with_sign;

// ---- constructed hard cases -------------------------------------------------

// (a + ib)^2 for integers below 2^12 scaled by 2^k: x = a^2 - b^2 and y = 2ab
// are binary32 numbers (at most 24 significant bits, multiples of 2^-149),
// and the root is a 2^k + i b 2^k exactly, with the signs the quadrant gives.
std::complex<float> exact_square(generator& g) {
    const int a = g.uniform(0, 4095);
    const int b = g.uniform(1, 4095);
    const int k = g.uniform(-74, 51);  // 2^24 4^k stays below 2^128
    const float x = std::ldexp(static_cast<float>(a * a - b * b), 2 * k);
    const float y = std::ldexp(static_cast<float>(2 * a * b), 2 * k);
    return {x, with_sign(g, y)};
}

// (S + iQ)^2 scaled by 4^e with S = 2^j u + Q, u and Q odd and small: S has
// up to 24 bits, yet S^2 - Q^2 = 2^(j+1) u (2^(j-1) u + Q) and 2SQ fit in
// binary32. The root S + iQ is exact, but |z| = S^2 + Q^2 has up to 48 bits
// and its square does not fit in binary64: the binary64 evaluation is inexact
// although both parts are exact.
std::complex<float> lopsided_exact_square(generator& g) {
    for (;;) {
        const int j = g.uniform(2, 22);
        const std::uint64_t u = 2 * static_cast<std::uint64_t>(g.uniform(0, 7)) + 1;
        const std::uint64_t q = 2 * static_cast<std::uint64_t>(g.uniform(0, 3)) + 1;
        const std::uint64_t big = (u << j) + q;
        const std::uint64_t x = big * big - q * q;
        const std::uint64_t y = 2 * big * q;
        const auto fits = [](std::uint64_t v) { return (v >> __builtin_ctzll(v)) < (std::uint64_t{1} << 24); };
        if (big >= (std::uint64_t{1} << 24) || !fits(x) || !fits(y)) {
            continue;
        }
        const int e = g.uniform(-70, 39);
        const float xf = std::ldexp(static_cast<float>(x), 2 * e);
        const float yf = std::ldexp(static_cast<float>(y), 2 * e);
        return {g.coin() ? -xf : xf, g.coin() ? -yf : yf};
    }
}

// An exact square with one part moved by one ulp either way: the root parts
// are within about 2^-48 of binary32 numbers.
std::complex<float> next_to_exact(generator& g) {
    std::complex<float> z = exact_square(g);
    float x = z.real();
    float y = z.imag();
    const bool up = g.coin();
    if (g.coin() && x != 0) {
        x = std::nextafter(x, up ? INFINITY : -INFINITY);
    } else {
        y = std::nextafter(y, up ? INFINITY : -INFINITY);
        if (y == 0) {
            y = z.imag();
        }
    }
    return {x, y};
}

// x = a^2 4^k, a perfect square, and |y| at least 30 binades smaller: the root
// of |x| is exact and the part it gives lies a hair above it.
std::complex<float> square_beside_axis(generator& g) {
    const int a = g.uniform(1, 4095);
    const int k = g.uniform(-60, 51);
    const float x = std::ldexp(static_cast<float>(a * a), 2 * k);
    const int ey = std::max(std::ilogb(x) - g.uniform(30, 200), MIN_EXP);
    return {with_sign(g, x), with_sign(g, float_with_exponent(g, ey))};
}

// M odd with 2^24 < M < 2^25 is a binary32 midpoint m = M 2^e. When M^2 - r
// is a multiple of 2^26 for a small r (r = 1 mod 8), x = (M^2 - r) 2^(2e) is a
// binary32 number and sqrt(x) = m sqrt(1 - r / M^2) lies within |r| 2^-50 m
// of the midpoint. M is a square root of r modulo 2^26, found by Hensel
// lifting; y is tiny beside x.
std::complex<float> near_midpoint(generator& g) {
    const std::int64_t r = 1 + 8 * static_cast<std::int64_t>(g.uniform(-64, 64));
    // A square root of r modulo 2^26: start from 1 modulo 8 and lift.
    std::uint64_t m = 1;
    for (int bit = 3; bit < 26; ++bit) {
        const std::uint64_t mod = std::uint64_t{1} << (bit + 1);
        if (((m * m - static_cast<std::uint64_t>(r)) & (mod - 1)) != 0) {
            m += std::uint64_t{1} << (bit - 1);
        }
    }
    // Every m' = +-m modulo 2^25 has m'^2 = r modulo 2^26; of the two in
    // (0, 2^25), which add up to 2^25, one is above 2^24.
    m &= (std::uint64_t{1} << 25) - 1;
    m = std::max(m, (std::uint64_t{1} << 25) - m);
    const std::int64_t top = static_cast<std::int64_t>((m * m - static_cast<std::uint64_t>(r)) >> 26);
    const int e = g.uniform(-60, 50);
    const float x = std::ldexp(static_cast<float>(top), 26 + 2 * (e - 24));
    const int ey = std::max(std::ilogb(x) - g.uniform(40, 200), MIN_EXP);
    return {with_sign(g, x), with_sign(g, float_with_exponent(g, ey))};
}

// x = 4^k and y = j 2^(k-149), so that the quotient part is just below
// j 2^-150 for j near 2^24: next to 2^-126, to 2^-126 - 2^-150 and to the
// subnormals and midpoints below it.
std::complex<float> quotient_near_min_normal(generator& g) {
    const int k = g.uniform(0, 60);
    const int j = (1 << 24) - g.uniform(-2, 6);
    const float x = std::ldexp(1.0f, 2 * k);
    const float y = std::ldexp(static_cast<float>(j), k - 149);
    return {with_sign(g, x), with_sign(g, y)};
}

}  // namespace

float float_with_exponent(generator& g, int e) { return accuracy::input_classes::with_exponent<float>(g, e); }

const std::vector<input_class>& classes() {
    namespace ic = accuracy::input_classes;
    static const std::vector<input_class> c = {
        {"quadrants", "all four quadrants, random exponents", ic::quadrants<float>},
        {"near_negative_axis", "x < 0, |y| 1 to 300 binades below |x|", ic::near_negative_axis<float>},
        {"near_positive_axis", "x > 0, |y| 1 to 300 binades below |x|", ic::near_positive_axis<float>},
        {"near_diagonal", "|x| within 2^23 ulps of |y|", ic::near_diagonal<float>},
        {"extremes", "each part near the largest finite or subnormal", ic::extremes<float>},
        {"subnormal_and_huge", "one part subnormal, the other huge", ic::subnormal_and_huge<float>},
    };
    return c;
}

const std::vector<input_class>& hard_classes() {
    static const std::vector<input_class> c = {
        {"exact_square", "(a + ib)^2 with a, b below 2^12: exact roots", exact_square},
        {"lopsided_exact_square", "(S + iQ)^2, S of up to 24 bits, Q small: exact roots, inexact |z|",
         lopsided_exact_square},
        {"next_to_exact", "an exact square with one part one ulp away", next_to_exact},
        {"square_beside_axis", "x a perfect square, |y| far smaller", square_beside_axis},
        {"near_midpoint", "sqrt(|x|) within 2^-40 of a binary32 midpoint, |y| far smaller", near_midpoint},
        {"quotient_near_min_normal", "the quotient part just below 2^-126 and its neighbours",
         quotient_near_min_normal},
    };
    return c;
}

// ---- the exact value --------------------------------------------------------

namespace {

// mpc_sqrt rounds each part correctly to WORK_BITS and says which way. A part
// that is not exact is then moved half an ulp of WORK_BITS the other way (one
// ulp at WORK_BITS + 1): strictly between two neighbours at WORK_BITS, where
// no binary32 number, midpoint or tininess edge (25 bits at most) can lie, so
// it rounds to binary32, in every mode and for tininess, as the exact part
// does.
constexpr mpfr_prec_t WORK_BITS = 64;

mpfr_rnd_t mpfr_mode(int fe_mode) {
    switch (fe_mode) {
        case FE_UPWARD: return MPFR_RNDU;
        case FE_DOWNWARD: return MPFR_RNDD;
        case FE_TOWARDZERO: return MPFR_RNDZ;
        default: return MPFR_RNDN;
    }
}

}  // namespace

struct oracle::impl {
    mpc_t z;
    mpc_t root;
    mpfr_t part[2];   // WORK_BITS + 1
    mpfr_t scratch;   // 24 bits, unbounded exponent
    mpfr_t diff;
};

oracle::oracle() : p_(new impl) {
    mpc_init2(p_->z, 24);
    mpc_init2(p_->root, WORK_BITS);
    mpfr_init2(p_->part[0], WORK_BITS + 1);
    mpfr_init2(p_->part[1], WORK_BITS + 1);
    mpfr_init2(p_->scratch, 24);
    mpfr_init2(p_->diff, 256);
}

oracle::~oracle() {
    mpc_clear(p_->z);
    mpc_clear(p_->root);
    mpfr_clear(p_->part[0]);
    mpfr_clear(p_->part[1]);
    mpfr_clear(p_->scratch);
    mpfr_clear(p_->diff);
    delete p_;
}

void oracle::compute(float x, float y) {
    mpc_set_d_d(p_->z, x, y, MPC_RNDNN);  // exact: 24 bits each
    const int inex = mpc_sqrt(p_->root, p_->z, MPC_RNDNN);
    const int side[2] = {MPC_INEX_RE(inex), MPC_INEX_IM(inex)};
    for (int i = 0; i < 2; ++i) {
        mpfr_set(p_->part[i], i ? mpc_imagref(p_->root) : mpc_realref(p_->root), MPFR_RNDN);  // exact
        if (side[i] > 0) {
            mpfr_nextbelow(p_->part[i]);
        } else if (side[i] < 0) {
            mpfr_nextabove(p_->part[i]);
        }
    }
}

float oracle::rounded(int part, int fe_mode) const { return mpfr_get_flt(p_->part[part], mpfr_mode(fe_mode)); }

int oracle::flags(int part, int fe_mode) const {
    const float r = rounded(part, fe_mode);
    if (mpfr_cmp_d(p_->part[part], r) == 0) {
        return 0;
    }
    // Rounded to 24 bits with MPFR's (practically unbounded) exponent range:
    // below 2^-126, that is with an exponent of at most -126 in MPFR's
    // convention (values in [2^(e-1), 2^e)), it is tiny.
    mpfr_set(p_->scratch, p_->part[part], mpfr_mode(fe_mode));
    const bool tiny = mpfr_get_exp(p_->scratch) <= -126;
    return FE_INEXACT | (tiny ? FE_UNDERFLOW : 0);
}

double oracle::ulp_error(int part, float got) {
    if (!std::isfinite(got)) {
        return std::numeric_limits<double>::infinity();
    }
    mpfr_srcptr exact = p_->part[part];
    if (mpfr_zero_p(exact)) {
        return std::fabs(got) / 0x1p-149;
    }
    const long binade = static_cast<long>(mpfr_get_exp(exact)) - 1;
    const long ulp_exponent = std::max(binade, -126L) - 23;
    mpfr_set_d(p_->diff, got, MPFR_RNDN);
    mpfr_sub(p_->diff, p_->diff, exact, MPFR_RNDN);
    mpfr_mul_2si(p_->diff, p_->diff, -ulp_exponent, MPFR_RNDN);
    return std::fabs(mpfr_get_d(p_->diff, MPFR_RNDN));
}

expected correctly_rounded(oracle& o, float x, float y, int fe_mode) {
    o.compute(x, y);
    return {o.rounded(0, fe_mode), o.rounded(1, fe_mode), o.flags(0, fe_mode) | o.flags(1, fe_mode)};
}

std::string hex(float v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%a", static_cast<double>(v));
    return buf;
}

}  // namespace accuracy_float
