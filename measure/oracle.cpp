// SPDX-License-Identifier: MIT
// The correctly rounded root, its flags and errors in ulps, from mpc_sqrt.
#include "oracle.h"

#include <mpc.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace measure {

namespace {

// The IEEE format of T in MPFR's terms: a value in [2^(e-1), 2^e) has
// exponent e, so the smallest subnormal 2^MIN_EXP has MIN_EXP + 1.
template <class T>
struct target {
    static constexpr mpfr_prec_t PRECISION = std::numeric_limits<T>::digits;                // 24, 53
    static constexpr long MIN_NORMAL_EXP = std::numeric_limits<T>::min_exponent - 1;       // -126, -1022
    static constexpr long MIN_EXP = MIN_NORMAL_EXP - (PRECISION - 1);                      // -149, -1074
    static constexpr long MAX_EXP = std::numeric_limits<T>::max_exponent;                  // 128, 1024
};

// Far more than either format needs for a measure of its error in ulps, and
// the exact root to within 2^-203 of an ulp of binary64 (2^-232 of binary32).
constexpr mpfr_prec_t EXACT_BITS = 256;

mpfr_rnd_t mpfr_mode(int fe_mode) {
    switch (fe_mode) {
        case FE_UPWARD: return MPFR_RNDU;
        case FE_DOWNWARD: return MPFR_RNDD;
        case FE_TOWARDZERO: return MPFR_RNDZ;
        default: return MPFR_RNDN;
    }
}

template <class T>
T to_target(mpfr_srcptr v) {
    if constexpr (sizeof(T) == sizeof(float)) {
        return mpfr_get_flt(v, MPFR_RNDN);  // exact: v has T's precision and range
    } else {
        return mpfr_get_d(v, MPFR_RNDN);
    }
}

// v, rounded once to T's precision with an unbounded exponent and with the
// ternary value of that rounding (on which side of v the exact value lies),
// as T: its pattern, and the flags that rounding raises (ORed into flags).
template <class T>
typename fp_bits<T>::bits_type finish_rounding(mpfr_ptr v, int ternary, mpfr_rnd_t rnd, int& flags) {
    using tg = target<T>;
    // Tiny after rounding: below the smallest normal at full precision.
    const bool tiny = !mpfr_zero_p(v) && mpfr_get_exp(v) <= tg::MIN_NORMAL_EXP;
    // Then into T's exponent range: below the normal range the value is
    // rounded again to the subnormal grid, and the ternary value of the
    // first rounding keeps that second one from going wrong.
    const mpfr_exp_t emin = mpfr_get_emin();
    const mpfr_exp_t emax = mpfr_get_emax();
    mpfr_set_emin(tg::MIN_EXP + 1);
    mpfr_set_emax(tg::MAX_EXP);
    int t = mpfr_check_range(v, ternary, rnd);
    t = mpfr_subnormalize(v, t, rnd);
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
    if (t != 0) {
        flags |= FE_INEXACT | (tiny ? FE_UNDERFLOW : 0);
    }
    return bits_of(to_target<T>(v));
}

}  // namespace

template <class T>
struct oracle<T>::impl {
    mpc_t z;      // the input, exact
    mpc_t exact;  // EXACT_BITS
    mpc_t root;   // T's precision
    mpfr_t diff;  // 2 EXACT_BITS
    mpfr_t nearest;
    bool ready[MODE_COUNT];
    outcome<T> cache[MODE_COUNT];
};

template <class T>
oracle<T>::oracle() : p_(new impl) {
    // expected() narrows MPFR's exponent range for a moment, which is safe on
    // many threads only where that range is per thread.
    if (!mpfr_buildopt_tls_p()) {
        std::fputs("measure::oracle: this MPFR keeps its exponent range in shared state (no TLS)\n", stderr);
        std::abort();
    }
    mpc_init2(p_->z, target<T>::PRECISION);
    mpc_init2(p_->exact, EXACT_BITS);
    mpc_init2(p_->root, target<T>::PRECISION);
    mpfr_init2(p_->diff, 2 * EXACT_BITS);
    mpfr_init2(p_->nearest, 2 * EXACT_BITS);
}

template <class T>
oracle<T>::~oracle() {
    mpc_clear(p_->z);
    mpc_clear(p_->exact);
    mpc_clear(p_->root);
    mpfr_clear(p_->diff);
    mpfr_clear(p_->nearest);
    delete p_;
}

template <class T>
void oracle<T>::compute(T x, T y) {
    mpc_set_d_d(p_->z, x, y, MPC_RNDNN);  // exact
    mpc_sqrt(p_->exact, p_->z, MPC_RNDNN);
    std::fill(std::begin(p_->ready), std::end(p_->ready), false);
}

template <class T>
outcome<T> oracle<T>::expected(int fe_mode) {
    int slot = 0;
    while (slot < MODE_COUNT - 1 && ROUNDING_MODES[slot].mode != fe_mode) ++slot;
    if (p_->ready[slot]) {
        return p_->cache[slot];
    }
    const mpfr_rnd_t rnd = mpfr_mode(fe_mode);
    // Each part rounded once to T's precision with an unbounded exponent,
    // and the ternary value says on which side of it the exact part lies.
    const int inex = mpc_sqrt(p_->root, p_->z, MPC_RND(rnd, rnd));
    const int ternary[2] = {MPC_INEX_RE(inex), MPC_INEX_IM(inex)};
    int flags = 0;
    typename fp_bits<T>::bits_type parts[2];
    for (int i = 0; i < 2; ++i) {
        parts[i] = finish_rounding<T>(i ? mpc_imagref(p_->root) : mpc_realref(p_->root), ternary[i], rnd, flags);
    }
    p_->cache[slot] = {parts[0], parts[1], flags};
    p_->ready[slot] = true;
    return p_->cache[slot];
}

template <class T>
double oracle<T>::ulp_error(int part, T got) {
    using tg = target<T>;
    if (!std::isfinite(got)) {
        return std::numeric_limits<double>::infinity();
    }
    mpfr_srcptr exact = part ? mpc_imagref(p_->exact) : mpc_realref(p_->exact);
    constexpr double SUBNORMAL_ULP = std::numeric_limits<T>::denorm_min();
    if (mpfr_zero_p(exact)) {
        return std::fabs(static_cast<double>(got)) / SUBNORMAL_ULP;
    }
    // exact lies in [2^b, 2^(b+1)) with b = mpfr_get_exp - 1.
    const long binade = static_cast<long>(mpfr_get_exp(exact)) - 1;
    const long ulp_exponent = std::max(binade, tg::MIN_NORMAL_EXP) - (tg::PRECISION - 1);
    mpfr_set_d(p_->diff, got, MPFR_RNDN);  // exact
    mpfr_sub(p_->diff, p_->diff, exact, MPFR_RNDN);
    mpfr_mul_2si(p_->diff, p_->diff, -ulp_exponent, MPFR_RNDN);
    return std::fabs(mpfr_get_d(p_->diff, MPFR_RNDN));
}

template <class T>
double oracle<T>::boundary_distance() {
    using tg = target<T>;
    double least = 0;
    for (mpfr_srcptr v : {mpc_realref(p_->exact), mpc_imagref(p_->exact)}) {
        if (mpfr_zero_p(v)) {
            continue;
        }
        // v in [2^(E-1), 2^E); the ulp of that binade (of the subnormal
        // range below the normal one) is 2^(max(E - 1, MIN_NORMAL_EXP) -
        // (PRECISION - 1)). In half ulps, the boundaries are the integers.
        const long ulp_exp = std::max(static_cast<long>(mpfr_get_exp(v)) - 1, tg::MIN_NORMAL_EXP) - (tg::PRECISION - 1);
        mpfr_t& t = p_->diff;
        mpfr_mul_2si(t, v, 1 - ulp_exp, MPFR_RNDN);  // exact
        mpfr_abs(t, t, MPFR_RNDN);
        mpfr_rint(p_->nearest, t, MPFR_RNDN);
        const bool on_boundary = mpfr_equal_p(t, p_->nearest);
        mpfr_sub(t, t, p_->nearest, MPFR_RNDN);  // exact
        mpfr_div_2ui(p_->nearest, p_->nearest, 1, MPFR_RNDN);
        if (on_boundary && mpfr_integer_p(p_->nearest)) {
            continue;  // an exact part is no rounding decision
        }
        const double d = std::fabs(mpfr_get_d(t, MPFR_RNDN)) / 2;
        least = least == 0 ? d : std::min(least, d);
    }
    return least;
}

template class oracle<float>;
template class oracle<double>;

template <class T>
rounded_value<T> rounded_dyadic(unsigned __int128 M, long E, bool negative, int fe_mode) {
    mpfr_t exact;
    mpfr_t v;
    mpfr_init2(exact, 128);
    mpfr_init2(v, target<T>::PRECISION);
    mpfr_set_ui(exact, static_cast<unsigned long>(static_cast<std::uint64_t>(M >> 64)), MPFR_RNDN);  // all exact
    mpfr_mul_2ui(exact, exact, 64, MPFR_RNDN);
    mpfr_add_ui(exact, exact, static_cast<unsigned long>(static_cast<std::uint64_t>(M)), MPFR_RNDN);
    mpfr_mul_2si(exact, exact, E, MPFR_RNDN);
    if (negative) {
        mpfr_neg(exact, exact, MPFR_RNDN);
    }
    const mpfr_rnd_t rnd = mpfr_mode(fe_mode);
    const int ternary = mpfr_set(v, exact, rnd);
    rounded_value<T> r{0, 0};
    r.bits = finish_rounding<T>(v, ternary, rnd, r.flags);
    mpfr_clear(exact);
    mpfr_clear(v);
    return r;
}

template rounded_value<float> rounded_dyadic<float>(unsigned __int128, long, bool, int);
template rounded_value<double> rounded_dyadic<double>(unsigned __int128, long, bool, int);

}  // namespace measure
