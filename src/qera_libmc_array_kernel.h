// SPDX-License-Identifier: MIT
// Correctly rounded complex square roots of a vector of lanes, generic over
// the instruction set's operations (the struct O of the unit that includes
// this header, inside its target region).
//
// Each binary64 lane evaluates the larger part p = sqrt((|z| + |x|) / 2) and
// the smaller one q = |y| / (2p) as unevaluated sums h + l, in binary64 under
// round to nearest, with relative error below 2^-100.4, then rounds each sum
// in the caller's mode and keeps it only when the whole interval
// h + l +- |h| 2^-96 rounds to the same number and holds no binary64 number.
// The inputs are scaled by powers of two, so every finite lane is evaluated
// in range, and a q below 2^-1022 is rounded on the subnormal grid. Binary32
// lanes are evaluated in binary64 and rounded to binary32 with a margin of
// their own, on the bit patterns when no part is near the subnormal range.
// Lanes that fail (parts not finite, near a boundary, exact, or at the
// tininess edge) go to the scalar routine. The error bounds and the test's
// proof are in doc/array-rounding.md.
#ifndef QERA_LIBMC_ARRAY_KERNEL_H
#define QERA_LIBMC_ARRAY_KERNEL_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "qera_libmc_array.h"

namespace qera::array {
namespace {

// The test's half width, relative to |h|: 2^-96, above the evaluation's
// error bound (44 u^2 < 2^-100.4) plus the rounding of l -+ e (4.7 u^2).
constexpr double MARGIN = 0x1p-96;
constexpr std::uint64_t SIGN = 0x8000'0000'0000'0000u;
constexpr std::uint64_t PLUS_ONE = 1u;
constexpr std::uint64_t MINUS_ONE = 0xFFFF'FFFF'FFFF'FFFFu;

// The step that rounds v in mode MODE (1 downward, 2 upward, 3 toward zero)
// from s = RN(v), given err = v - s exactly: `plus` (one unit further from
// zero) or `minus` (one unit nearer) when v lies beyond s in that direction,
// zero otherwise. s is never zero but for a zero err, or with its sign.
template <class O, int MODE>
[[gnu::always_inline]] inline typename O::vd directed_step(typename O::vd s, typename O::vd err, typename O::vd plus,
                                                           typename O::vd minus) {
    using vd = typename O::vd;
    const vd zero = O::zero();
    // err and s of the same sign: v lies further from zero than s.
    const auto away = O::m_not(O::signbit_set(O::xor_(err, s)));
    if constexpr (MODE == 3) {
        return O::select(O::m_andnot(away, O::ne(err, zero)), minus, zero);
    } else {
        const auto beyond = MODE == 2 ? O::gt(err, zero) : O::lt(err, zero);
        return O::select(beyond, O::select(away, plus, minus), zero);
    }
}

// s rounded in mode MODE as above, in binary64: the step is one on the bit
// pattern, which moves the magnitude by one unit, across a binade edge too.
template <class O, int MODE>
[[gnu::always_inline]] inline typename O::vd directed(typename O::vd s, typename O::vd err) {
    return O::add_bits(s, directed_step<O, MODE>(s, err, O::bits(PLUS_ONE), O::bits(MINUS_ONE)));
}

// The part h + l (h >= 0, |l| below 4 units of h's last place) with the sign
// bit `sign`, rounded in mode MODE into r. True in the lanes where r is that
// part correctly rounded and the part is not a binary64 number.
template <class O, int MODE>
[[gnu::always_inline]] inline typename O::vm round_part(typename O::vd h, typename O::vd l, typename O::vd sign,
                                                        typename O::vd& r) {
    using vd = typename O::vd;
    // Round to nearest is symmetric: the test runs on the magnitude, and
    // the sign goes on the result.
    if constexpr (MODE != 0) {
        h = O::xor_(h, sign);
        l = O::xor_(l, sign);
    }
    const vd e = O::mul(MODE != 0 ? O::abs(h) : h, O::set1(MARGIN));
    const vd lo = O::sub(l, e);
    const vd hi = O::add(l, e);
    vd ra = O::add(h, lo);
    vd rb = O::add(h, hi);
    if constexpr (MODE != 0) {
        // |h| > |lo|, |hi|: each sum's error is exact (Fast2Sum).
        ra = directed<O, MODE>(ra, O::sub(lo, O::sub(ra, h)));
        rb = directed<O, MODE>(rb, O::sub(hi, O::sub(rb, h)));
    }
    r = MODE != 0 ? ra : O::xor_(ra, sign);
    // ra is within a few units of h, so ra - h is exact (Sterbenz).
    const vd d = O::sub(ra, h);
    return O::m_and(O::eq(ra, rb), O::m_or(O::lt(d, lo), O::gt(d, hi)));
}

// 2^e for a biased exponent e in [1, 2046], from a vector of int64 lanes.
template <class O>
[[gnu::always_inline]] inline typename O::vd power_of_two(typename O::vi biased) {
    return O::as_double(O::template shl<52>(biased));
}

// The scale of a magnitude m (finite, or anything for a lane that will
// fail): f = 2^k, k = floor((1023 - E) / 2) for m's biased exponent E (0 for
// a subnormal), so that m f^2 lies in [2^-52, 2) exactly; g = 1 / f.
template <class O>
struct scale {
    typename O::vi k_biased;  // k + 1023, in [511, 1534]
    typename O::vd f, g;
};

template <class O>
[[gnu::always_inline]] inline scale<O> scale_of(typename O::vd m) {
    const typename O::vi e = O::template shr<52>(O::as_int(m));
    const typename O::vi k_biased = O::sub_i(O::template shr<1>(O::sub_i(O::set1_i(3071), e)), O::set1_i(1));
    return {k_biased, power_of_two<O>(k_biased), power_of_two<O>(O::sub_i(O::set1_i(2046), k_biased))};
}

// The flags a vector's lanes raise: inexact, and underflow for a tiny
// inexact part.
template <class O>
struct lane_flags {
    typename O::vm inexact;
    typename O::vm underflow;
};

// A part q = (qh + ql) 2^(s - 1074) below 2^-1022 (qh, ql its magnitude,
// s in [-461, 105]), rounded on the subnormal grid into r with the sign bit
// `sign`. With N = (qh + ql) 2^s = k + rem, k an integer next to N: the part
// is (k + adj) 2^-1074, adj in {-1, 0, 1} from rem's place among the cell
// edges -1/2, 0, 1/2, which are binary64 numbers, so a computed rem strictly
// between two edges has its exact value there too. True where both ends of
// the interval give the same cell, none of it is an integer, and the result
// is at most 2^-1022 - 2^-1073, so that it is tiny before and after
// rounding.
template <class O, int MODE>
[[gnu::always_inline]] inline typename O::vm round_tiny(typename O::vd qh, typename O::vd ql, typename O::vi s_biased,
                                                        typename O::vd sign, typename O::vd& r) {
    using vd = typename O::vd;
    const vd scale = power_of_two<O>(s_biased);
    const vd nh = O::mul(qh, scale);
    const vd nl = O::mul(ql, scale);
    const vd e = O::mul(nh, O::set1(MARGIN));
    const vd lo = O::sub(nl, e);
    const vd hi = O::add(nl, e);
    // k = RN(RN(nh + nl)), an integer (for nh + nl <= 2^52); nh - k is
    // exact (k is 0, or within 3 of nh), and nh - k + nl is in [-3/4, 3/4].
    const vd two52 = O::set1(0x1p52);
    const vd k = O::sub(O::add(O::add(nh, nl), two52), two52);
    const vd rem = O::sub(nh, k);
    const vd rlo = O::add(rem, lo);
    const vd rhi = O::add(rem, hi);
    const vd zero = O::zero();
    const auto clear_of = [&](vd edge) { return O::m_or(O::lt(rhi, edge), O::gt(rlo, edge)); };
    auto ok = clear_of(zero);
    vd adj;
    const vd one = O::set1(1.0);
    const vd minus_one = O::set1(-1.0);
    if constexpr (MODE == 0) {
        const vd half = O::set1(0.5);
        const vd minus_half = O::set1(-0.5);
        ok = O::m_and(ok, O::m_and(clear_of(half), clear_of(minus_half)));
        adj = O::select(O::gt(rlo, half), one, O::select(O::lt(rlo, minus_half), minus_one, zero));
    } else {
        // The magnitude rounds up for upward and a positive part, or
        // downward and a negative one; otherwise down.
        const auto negative = O::signbit_set(sign);
        const auto up = MODE == 2 ? O::m_not(negative) : MODE == 1 ? negative : O::none();
        adj = O::select(up, O::select(O::gt(rlo, zero), one, zero), O::select(O::lt(rlo, zero), minus_one, zero));
    }
    const vd n = O::add(k, adj);
    ok = O::m_and(ok, O::lt(n, O::set1(0x1p52 - 1)));
    r = O::xor_(O::mul(n, O::set1(0x1p-1074)), sign);
    return ok;
}

// p and q as unevaluated sums, from the parts' magnitudes as and bs (as
// scaled by f^2, bs too: the larger in [2^-52, 2) or, unscaled, both zero or
// in [2^-450, 2^450]) and bj = b 2^j for the quotient.
template <class O>
struct sums {
    typename O::vd ph, pl, qh, ql;
};

template <class O>
[[gnu::always_inline]] inline sums<O> evaluate(typename O::vd as, typename O::vd bs, typename O::vd bj) {
    using vd = typename O::vd;
    // s = as^2 + bs^2 as sh + sl: the products exact (FMA), their sum by
    // Fast2Sum, the low parts added with an error below 3 u^2 s.
    const vd a2h = O::mul(as, as);
    const vd a2l = O::fmsub(as, as, a2h);
    const vd b2h = O::mul(bs, bs);
    const vd b2l = O::fmsub(bs, bs, b2h);
    const vd big = O::max(a2h, b2h);
    const vd small = O::min(a2h, b2h);
    const vd sh = O::add(big, small);
    const vd sl = O::add(O::sub(small, O::sub(sh, big)), O::add(a2l, b2l));

    // m = sqrt(s) and p = sqrt((m + as) / 2), each by one Newton step from
    // the rounded square root, whose residual is exact.
    const vd half = O::set1(0.5);
    const vd mh = O::sqrt(sh);
    const vd ml = O::div(O::add(O::fnmadd(mh, mh, sh), sl), O::add(mh, mh));
    const vd th = O::add(mh, as);  // mh >= as, so Fast2Sum is exact
    const vd t2h = O::mul(th, half);
    const vd t2l = O::mul(O::add(O::sub(as, O::sub(th, mh)), ml), half);
    const vd ph = O::sqrt(t2h);
    const vd p2 = O::add(ph, ph);
    const vd rcp = O::div(O::set1(1.0), p2);
    const vd pl = O::mul(O::add(O::fnmadd(ph, ph, t2h), t2l), rcp);

    // Q = bj / (2p) by one correction of bj / (2 ph).
    const vd qh = O::mul(bj, rcp);
    const vd rq = O::fnmadd(O::add(pl, pl), qh, O::fnmadd(p2, qh, bj));  // bj - 2 (ph + pl) qh
    return {ph, pl, qh, O::mul(rq, rcp)};
}

// The signs of the parts: u is never negative, v has y's sign; for x < 0
// (-0 too) p goes to v and q to u.
template <class O>
struct signs {
    typename O::vm x_neg;
    typename O::vd p_sign, q_sign;
};

template <class O>
[[gnu::always_inline]] inline signs<O> signs_of(typename O::vd x, typename O::vd y) {
    const auto x_neg = O::signbit_set(x);
    const typename O::vd y_sign = O::and_(y, O::bits(SIGN));
    return {x_neg, O::select(x_neg, y_sign, O::zero()), O::select(x_neg, O::zero(), y_sign)};
}

// The lanes' results from the final p and q: y = +-0 makes q that zero
// exactly, z = +-0 +-0i gives +0 with y; true in the settled lanes.
template <class O>
[[gnu::always_inline]] inline typename O::vm place(typename O::vd x, typename O::vd y, const signs<O>& sg,
                                                   typename O::vd p, typename O::vd q, typename O::vm p_ok,
                                                   typename O::vm q_ok, typename O::vm underflow, typename O::vd& u,
                                                   typename O::vd& v, lane_flags<O>& flags) {
    const typename O::vd zero = O::zero();
    const auto b_zero = O::eq(y, zero);
    const auto both_zero = O::m_and(O::eq(x, zero), b_zero);
    q = O::select(b_zero, sg.q_sign, q);
    const auto ok = O::m_and(p_ok, O::m_or(b_zero, q_ok));
    u = O::select(both_zero, zero, O::select(sg.x_neg, q, p));
    v = O::select(both_zero, y, O::select(sg.x_neg, p, q));
    flags.inexact = O::m_andnot(both_zero, ok);
    flags.underflow = O::m_and(underflow, ok);
    return O::m_or(ok, both_zero);
}

// Lanes whose parts are all in [2^-450, 2^450]: evaluated unscaled, since
// no step then leaves the normal range and q is above 2^-700.
template <class O, int MODE>
[[gnu::always_inline]] inline typename O::vm moderate(typename O::vd x, typename O::vd y, typename O::vd& u,
                                                      typename O::vd& v, lane_flags<O>& flags) {
    const typename O::vd a = O::abs(x);
    const typename O::vd b = O::abs(y);
    const sums<O> e = evaluate<O>(a, b, b);
    typename O::vd p, q;
    typename O::vm ok;
    // No part is zero: no lane is on an axis, and nothing underflows.
    if constexpr (MODE == 0) {
        // Rounded as magnitudes; the imaginary part takes y's sign.
        const auto x_neg = O::signbit_set(x);
        ok = O::m_and(round_part<O, 0>(e.ph, e.pl, O::zero(), p), round_part<O, 0>(e.qh, e.ql, O::zero(), q));
        u = O::select(x_neg, q, p);
        v = O::xor_(O::select(x_neg, p, q), O::and_(y, O::bits(SIGN)));
    } else {
        const signs<O> sg = signs_of<O>(x, y);
        ok = O::m_and(round_part<O, MODE>(e.ph, e.pl, sg.p_sign, p), round_part<O, MODE>(e.qh, e.ql, sg.q_sign, q));
        u = O::select(sg.x_neg, q, p);
        v = O::select(sg.x_neg, p, q);
    }
    flags.inexact = ok;
    flags.underflow = O::none();
    return ok;
}

// Whether every lane is moderate, both parts in [2^-450, 2^450] (lanes with
// a zero part take the full-range path, which settles them alike).
template <class O>
[[gnu::always_inline]] inline bool all_moderate(typename O::vd x, typename O::vd y) {
    const typename O::vd a = O::abs(x);
    const typename O::vd b = O::abs(y);
    const auto in = O::m_and(O::lt(O::max(a, b), O::set1(0x1p+450)), O::gt(O::min(a, b), O::set1(0x1p-450)));
    return O::mask_bits(in) == (1u << O::W) - 1;
}

// Any finite lanes (x, y) into (u, v): true in the lanes settled here, with
// their flags.
template <class O, int MODE>
[[gnu::always_inline]] inline typename O::vm lanes(typename O::vd x, typename O::vd y, typename O::vd& u,
                                                   typename O::vd& v, lane_flags<O>& flags) {
    using vd = typename O::vd;
    using vi = typename O::vi;
    const vd a = O::abs(x);
    const vd b = O::abs(y);
    const vd inf = O::bits(0x7FF0'0000'0000'0000u);
    const auto finite = O::m_and(O::lt(a, inf), O::lt(b, inf));

    // Both parts scaled by f^2 for the larger: it then lies in [2^-52, 2)
    // exactly, and the root by f.
    const scale<O> sc = scale_of<O>(O::max(a, b));
    const vi k_biased = sc.k_biased;
    const vd f = sc.f;
    const vd g = sc.g;

    // The quotient from bj = b 2^j, j = 1023 - E_b (E_b the biased
    // exponent of b): bj in [2^-51, 2), scaled exactly by 2^j1 2^j2
    // (j1 = floor(j / 2)); then Q = bj / (2 p f) is in [2^-53, 2^27] and
    // q = Q 2^c, c = k - j.
    const vi e_b = O::template shr<52>(O::as_int(b));
    const vi j1_biased = scale_of<O>(b).k_biased;  // floor(j / 2) + 1023
    const vi j2_biased = O::sub_i(O::sub_i(O::set1_i(3069), e_b), j1_biased);
    const vd bj = O::mul(O::mul(b, power_of_two<O>(j1_biased)), power_of_two<O>(j2_biased));
    // A part below least = RN(2^-400 max(a, b)) counts as zero in the
    // modulus and the root's sum, which moves the root by less than 2^-400
    // of itself; a smaller part kept is at least 2^-453 once scaled, so that
    // its square and the square's residual are normal.
    const vd least = O::mul(O::max(a, b), O::set1(0x1p-400));
    const vd a_kept = O::select(O::lt(a, least), O::zero(), a);
    const vd b_kept = O::select(O::lt(b, least), O::zero(), b);
    const sums<O> e = evaluate<O>(O::mul(O::mul(a_kept, f), f), O::mul(O::mul(b_kept, f), f), bj);

    const signs<O> sg = signs_of<O>(x, y);
    vd p_round, q_round;
    const auto p_ok = round_part<O, MODE>(e.ph, e.pl, sg.p_sign, p_round);
    auto q_ok = round_part<O, MODE>(e.qh, e.ql, sg.q_sign, q_round);

    // Back to scale: P = p_round / f, exact (p in [2^-538, 2^513]). Q by
    // 2^c, c = k_biased + E_b - 2046, in two steps of normal powers (c
    // clamped at -1100, where q is tiny anyway; c <= 1535): exact when the
    // result is above 2^-1022, and a result that lands there is above
    // 2^-1022 exactly.
    const vd p_final = O::mul(p_round, g);
    const vi cc = O::max_i(O::sub_i(O::add_i(k_biased, e_b), O::set1_i(946)), O::set1_i(0));  // c + 1100
    const vi c1_biased = O::add_i(O::template shr<1>(cc), O::set1_i(473));
    const vi c2_biased = O::sub_i(O::add_i(cc, O::set1_i(473)), O::template shr<1>(cc));
    vd q_final = O::mul(O::mul(q_round, power_of_two<O>(c1_biased)), power_of_two<O>(c2_biased));
    const auto q_normal = O::gt(O::abs(q_final), O::set1(0x1p-1022));
    q_ok = O::m_and(q_ok, q_normal);

    // A tiny q (at most 2^-1022 after the rounding above) is rounded again
    // on the subnormal grid, from Q at 2^(c + 1074), c + 1074 in [-461, 105]
    // for such a q: its biased power is k_biased + E_b + 51.
    const auto tiny = O::m_andnot(O::m_or(q_normal, O::eq(b, O::zero())), finite);
    auto underflow = O::none();
    if (O::mask_bits(tiny) != 0) [[unlikely]] {
        vd q_tiny;
        const vi s_biased = O::add_i(O::add_i(k_biased, e_b), O::set1_i(51));
        underflow = O::m_and(tiny, round_tiny<O, MODE>(e.qh, e.ql, s_biased, sg.q_sign, q_tiny));
        q_final = O::select(tiny, q_tiny, q_final);
        q_ok = O::m_or(q_ok, underflow);
    }
    return place<O>(x, y, sg, p_final, q_final, O::m_and(finite, p_ok), q_ok, underflow, u, v, flags);
}

// sqrt(w) f rounded in mode MODE with the sign bit `sign`, from the
// binary64 square root s = RN(sqrt(w)) and its exact residual r = w - s^2,
// whose sign is that of sqrt(w) - s.
template <class O, int MODE>
[[gnu::always_inline]] inline typename O::vd rounded_root(typename O::vd s, typename O::vd r, typename O::vd sign) {
    if constexpr (MODE == 0) {
        return O::xor_(s, sign);
    } else {
        return directed<O, MODE>(O::xor_(s, sign), O::xor_(r, sign));
    }
}

// Lanes on the real axis (y = +-0): u + iv = sqrt(x) + iy for x >= 0 and
// +0 + i copysign(sqrt(-x), y) otherwise, from one correctly rounded square
// root and its residual: every finite lane is settled, exact ones too.
template <class O, int MODE>
[[gnu::always_inline]] inline typename O::vm real_axis(typename O::vd x, typename O::vd y, typename O::vd& u,
                                                       typename O::vd& v, lane_flags<O>& flags) {
    using vd = typename O::vd;
    const vd zero = O::zero();
    const vd a = O::abs(x);
    const auto finite = O::lt(a, O::bits(0x7FF0'0000'0000'0000u));
    const scale<O> sc = scale_of<O>(a);
    const vd as = O::mul(O::mul(a, sc.f), sc.f);
    const vd s = O::sqrt(as);
    const vd r = O::fnmadd(s, s, as);
    const auto x_neg = O::signbit_set(x);
    const vd sign = O::select(x_neg, O::and_(y, O::bits(SIGN)), zero);
    const vd root = O::mul(rounded_root<O, MODE>(s, r, sign), sc.g);
    u = O::select(x_neg, zero, root);
    v = O::select(x_neg, root, y);
    flags.inexact = O::m_and(finite, O::ne(r, zero));
    flags.underflow = O::none();
    return finite;
}

// Lanes on the imaginary axis (x = +-0): both parts are sqrt(|y| / 2), the
// imaginary one with y's sign, from one correctly rounded square root.
template <class O, int MODE>
[[gnu::always_inline]] inline typename O::vm imaginary_axis(typename O::vd y, typename O::vd& u, typename O::vd& v,
                                                            lane_flags<O>& flags) {
    using vd = typename O::vd;
    const vd zero = O::zero();
    const vd b = O::abs(y);
    const auto finite = O::lt(b, O::bits(0x7FF0'0000'0000'0000u));
    const scale<O> sc = scale_of<O>(b);
    const vd h = O::mul(O::mul(O::mul(b, sc.f), sc.f), O::set1(0.5));  // exact: b f^2 >= 2^-52
    const vd s = O::sqrt(h);
    const vd r = O::fnmadd(s, s, h);
    u = O::mul(rounded_root<O, MODE>(s, r, zero), sc.g);
    v = O::mul(rounded_root<O, MODE>(s, r, O::and_(y, O::bits(SIGN))), sc.g);
    flags.inexact = O::m_and(finite, O::ne(r, zero));
    flags.underflow = O::none();
    return finite;
}

// ---- binary32 ---------------------------------------------------------------

// The binary32 part T, within 3.3 u of the binary64 h (its sign included),
// rounded in mode MODE into r: true where r is T correctly rounded, T is not
// a binary32 number, and T is not at the tininess edge (r is neither
// 2^-126 - 2^-149 nor 2^-126 in magnitude); `tiny` then tells that r is below
// 2^-126, so that T is tiny before and after rounding.
template <class O, int MODE>
[[gnu::always_inline]] inline typename O::vm round_binary32(typename O::vd h, typename O::vd& r,
                                                            typename O::vm& tiny) {
    using vd = typename O::vd;
    const vd e = O::mul(O::abs(h), O::set1(0x1p-49));
    const vd lo = O::sub(h, e);
    const vd hi = O::add(h, e);
    // RN to binary32 (the conversion rounds on the subnormal grid too), then
    // the directed step on the binary32 bit pattern; v - RN(v) is exact.
    const auto rounded = [&](vd v) {
        const vd s = O::to_binary32(v);
        if constexpr (MODE == 0) {
            return s;
        } else {
            return O::add_binary32_bits(s, directed_step<O, MODE>(s, O::sub(v, s), O::set1(1.0), O::set1(-1.0)));
        }
    };
    const vd ra = rounded(lo);
    const vd rb = rounded(hi);
    r = ra;
    const vd m = O::abs(ra);
    tiny = O::lt(m, O::set1(0x1p-126 - 0x1p-149));
    const auto edge = O::m_and(O::m_not(tiny), O::lt(m, O::set1(0x1p-126 + 0x1p-149)));
    return O::m_andnot(edge, O::m_and(O::eq(ra, rb), O::m_or(O::lt(ra, lo), O::gt(ra, hi))));
}

// Distances on the grid of binary32 numbers in units of the last place of a
// binary64 pattern in the same binade: the numbers are the multiples of
// 2^29 units, numbers and midpoints together those of 2^28; h lies within
// 6.6 units of the part it stands for (3.3 u |h| < 6.6 2^-53 2^(e+1) for h
// in [2^e, 2^(e+1))), and the test keeps a wider margin.
constexpr long long BINARY32_NUMBERS = 1ll << 29;
constexpr long long BINARY32_POINTS = 1ll << 28;
constexpr long long BINARY32_MARGIN = 16;

// The binary32 part T, within 3.3 u of the binary64 h (its sign included)
// with |h| above 2^-125, rounded in mode MODE into r on h's bit pattern:
// true where every point of the grid that decides the rounding (numbers and
// midpoints in round to nearest, numbers in the directed modes) lies more
// than BINARY32_MARGIN units from h. Then no such point lies between h and
// T, so r, h rounded, is T correctly rounded; T is no binary32 number; and r
// is normal. The pattern's carry into the exponent gives the next binade's
// number, so the binade's edges need no case of their own.
template <class O, int MODE>
[[gnu::always_inline]] inline typename O::vm round_binary32_normal(typename O::vd h, typename O::vd& r) {
    using vi = typename O::vi;
    const vi m = O::as_int(O::abs(h));
    constexpr long long span = MODE == 0 ? BINARY32_POINTS : BINARY32_NUMBERS;
    // The distance to the nearest multiple of span, within the margin or not.
    const vi low = O::and_i(O::add_i(m, O::set1_i(BINARY32_MARGIN)), O::set1_i(span - 1));
    const auto far = O::gt_i(low, O::set1_i(2 * BINARY32_MARGIN));
    vi rounded;
    if constexpr (MODE == 0) {
        // h is no midpoint: rounding half up on the pattern is nearest.
        rounded = O::and_i(O::add_i(m, O::set1_i(BINARY32_POINTS)), O::set1_i(-BINARY32_NUMBERS));
    } else {
        // Toward zero, then one number further for upward and a positive
        // part, or downward and a negative one.
        rounded = O::and_i(m, O::set1_i(-BINARY32_NUMBERS));
        if constexpr (MODE != 3) {
            const auto negative = O::signbit_set(h);
            const auto away = MODE == 2 ? O::m_not(negative) : negative;
            rounded = O::add_i(rounded, O::as_int(O::select(away, O::bits(BINARY32_NUMBERS), O::zero())));
        }
    }
    r = O::xor_(O::as_double(rounded), O::and_(h, O::bits(SIGN)));
    return far;
}

// Binary32 lanes widened to binary64 (exactly): p and q in binary64, each
// within 3.3 u (u = 2^-53) of its value, since a^2 and b^2 are exact and
// nothing leaves the normal range (binary32 parts are within [2^-149,
// 2^128)); then each part rounded to binary32 with its sign.
template <class O, int MODE>
[[gnu::always_inline]] inline typename O::vm binary32_lanes(typename O::vd x, typename O::vd y, typename O::vd& u,
                                                            typename O::vd& v, lane_flags<O>& flags) {
    using vd = typename O::vd;
    const vd a = O::abs(x);
    const vd b = O::abs(y);
    const vd inf = O::bits(0x7FF0'0000'0000'0000u);
    const auto finite = O::m_and(O::lt(a, inf), O::lt(b, inf));
    const vd m = O::sqrt(O::add(O::mul(a, a), O::mul(b, b)));
    const vd p = O::sqrt(O::mul(O::add(m, a), O::set1(0.5)));
    const vd q = O::div(b, O::add(p, p));
    const signs<O> sg = signs_of<O>(x, y);
    vd pr, qr;
    // p is above 2^-75; a vector whose non-zero quotients are all above
    // 2^-125 is rounded on the bit patterns, with nothing tiny.
    if (O::mask_bits(O::m_and(O::gt(b, O::zero()), O::lt(q, O::set1(0x1p-125)))) == 0) [[likely]] {
        const auto p_ok = round_binary32_normal<O, MODE>(O::xor_(p, sg.p_sign), pr);
        const auto q_ok = round_binary32_normal<O, MODE>(O::xor_(q, sg.q_sign), qr);
        return place<O>(x, y, sg, pr, qr, O::m_and(finite, p_ok), q_ok, O::none(), u, v, flags);
    }
    typename O::vm p_tiny, q_tiny;
    const auto p_ok = round_binary32<O, MODE>(O::xor_(p, sg.p_sign), pr, p_tiny);
    const auto q_ok = round_binary32<O, MODE>(O::xor_(q, sg.q_sign), qr, q_tiny);
    const auto underflow = O::m_andnot(O::eq(b, O::zero()), q_tiny);
    return place<O>(x, y, sg, pr, qr, O::m_and(finite, p_ok), q_ok, underflow, u, v, flags);
}

// Two vectors of an instruction set as one of twice the width: every
// operation is issued for both halves, so that the two chains of dependent
// operations interleave and each hides the other's latency.
template <class O>
struct pair_of {
    static constexpr unsigned W = 2 * O::W;
    using element = typename O::element;
    struct vd {
        typename O::vd a, b;
    };
    struct vm {
        typename O::vm a, b;
    };
    struct vi {
        typename O::vi a, b;
    };

    // Elements [0, O::W) in the first half, [O::W, W) in the second.
    static void load2(const element* p, vd& v0, vd& v1) {
        O::load2(p, v0.a, v1.a);
        O::load2(p + 2 * O::W, v0.b, v1.b);
    }
    static void store2(element* p, vd u, vd v) {
        O::store2(p, u.a, v.a);
        O::store2(p + 2 * O::W, u.b, v.b);
    }
    static constexpr unsigned element_of_lane(unsigned lane) {
        return lane < O::W ? O::element_of_lane(lane) : O::W + O::element_of_lane(lane - O::W);
    }
    static unsigned mask_bits(vm m) { return O::mask_bits(m.a) | (O::mask_bits(m.b) << O::W); }

    static vd zero() { return {O::zero(), O::zero()}; }
    static vm none() { return {O::none(), O::none()}; }
    static vd set1(double d) { return {O::set1(d), O::set1(d)}; }
    static vd bits(std::uint64_t b) { return {O::bits(b), O::bits(b)}; }
    static vi set1_i(long long v) { return {O::set1_i(v), O::set1_i(v)}; }
#define QERA_PAIR_1(R, name, A) \
    static R name(A x) { return {O::name(x.a), O::name(x.b)}; }
#define QERA_PAIR_2(R, name, A, B) \
    static R name(A x, B y) { return {O::name(x.a, y.a), O::name(x.b, y.b)}; }
#define QERA_PAIR_3(R, name, A, B, C) \
    static R name(A x, B y, C z) { return {O::name(x.a, y.a, z.a), O::name(x.b, y.b, z.b)}; }
    QERA_PAIR_2(vd, unpacklo, vd, vd)
    QERA_PAIR_2(vd, unpackhi, vd, vd)
    QERA_PAIR_2(vd, add, vd, vd)
    QERA_PAIR_2(vd, sub, vd, vd)
    QERA_PAIR_2(vd, mul, vd, vd)
    QERA_PAIR_2(vd, div, vd, vd)
    QERA_PAIR_1(vd, sqrt, vd)
    QERA_PAIR_3(vd, fmsub, vd, vd, vd)
    QERA_PAIR_3(vd, fnmadd, vd, vd, vd)
    QERA_PAIR_2(vd, max, vd, vd)
    QERA_PAIR_2(vd, min, vd, vd)
    QERA_PAIR_2(vd, and_, vd, vd)
    QERA_PAIR_2(vd, xor_, vd, vd)
    QERA_PAIR_1(vd, abs, vd)
    QERA_PAIR_2(vm, lt, vd, vd)
    QERA_PAIR_2(vm, gt, vd, vd)
    QERA_PAIR_2(vm, eq, vd, vd)
    QERA_PAIR_2(vm, ne, vd, vd)
    QERA_PAIR_1(vm, signbit_set, vd)
    QERA_PAIR_2(vm, m_and, vm, vm)
    QERA_PAIR_2(vm, m_or, vm, vm)
    QERA_PAIR_2(vm, m_andnot, vm, vm)
    QERA_PAIR_1(vm, m_not, vm)
    QERA_PAIR_3(vd, select, vm, vd, vd)
    QERA_PAIR_1(vi, as_int, vd)
    QERA_PAIR_1(vd, as_double, vi)
    QERA_PAIR_2(vi, add_i, vi, vi)
    QERA_PAIR_2(vi, sub_i, vi, vi)
    QERA_PAIR_2(vi, max_i, vi, vi)
    QERA_PAIR_2(vi, and_i, vi, vi)
    QERA_PAIR_2(vm, gt_i, vi, vi)
    QERA_PAIR_2(vd, add_bits, vd, vd)
    QERA_PAIR_1(vd, to_binary32, vd)
    QERA_PAIR_2(vd, add_binary32_bits, vd, vd)
#undef QERA_PAIR_1
#undef QERA_PAIR_2
#undef QERA_PAIR_3
    template <int N>
    static vi shr(vi x) {
        return {O::template shr<N>(x.a), O::template shr<N>(x.b)};
    }
    template <int N>
    static vi shl(vi x) {
        return {O::template shl<N>(x.a), O::template shl<N>(x.b)};
    }
};

// The flags the settled lanes of a block raised, as lane bits.
struct block_flags {
    unsigned inexact = 0;
    unsigned underflow = 0;
};

// One vector of W elements from zp to wp; the elements of the lanes that
// fail go to `out` from zp, read before wp is written. A vector wholly in
// the moderate range takes that path; else one wholly on an axis takes that
// axis's path.
template <class O, int MODE>
[[gnu::always_inline]] inline void step(const typename O::element* zp, typename O::element* wp, std::size_t base,
                                        unsigned valid, pending<typename O::element>*& out, block_flags& bf) {
    using vd = typename O::vd;
    constexpr unsigned ALL = (1u << O::W) - 1;
    vd v0, v1;
    O::load2(zp, v0, v1);
    const vd x = O::unpacklo(v0, v1);
    const vd y = O::unpackhi(v0, v1);
    vd u, v;
    lane_flags<O> lf;
    unsigned ok;
    if constexpr (std::is_same_v<typename O::element, float>) {
        ok = O::mask_bits(binary32_lanes<O, MODE>(x, y, u, v, lf));
    } else if (all_moderate<O>(x, y)) [[likely]] {
        ok = O::mask_bits(moderate<O, MODE>(x, y, u, v, lf));
    } else if (O::mask_bits(O::eq(y, O::zero())) == ALL) {
        ok = O::mask_bits(real_axis<O, MODE>(x, y, u, v, lf));
    } else if (O::mask_bits(O::eq(x, O::zero())) == ALL) {
        ok = O::mask_bits(imaginary_axis<O, MODE>(y, u, v, lf));
    } else {
        ok = O::mask_bits(lanes<O, MODE>(x, y, u, v, lf));
    }
    bf.inexact |= O::mask_bits(lf.inexact) & valid;
    bf.underflow |= O::mask_bits(lf.underflow) & valid;
    unsigned failed = ~ok & valid;
    while (failed != 0) [[unlikely]] {
        const unsigned e = O::element_of_lane(static_cast<unsigned>(__builtin_ctz(failed)));
        out->index = base + e;
        std::memcpy(out->z, zp + 2 * e, sizeof out->z);
        ++out;
        failed &= failed - 1;
    }
    O::store2(wp, O::unpacklo(u, v), O::unpackhi(u, v));
}

template <class O, int MODE>
std::size_t block(const typename O::element* z, typename O::element* w, std::size_t m,
                  pending<typename O::element>* out, raised& flags) {
    using T = typename O::element;
    constexpr unsigned W = O::W;
    constexpr unsigned ALL = (1u << W) - 1;
    pending<T>* const first = out;
    block_flags bf;
    std::size_t i = 0;
    for (; i + W <= m; i += W) {
        step<O, MODE>(z + 2 * i, w + 2 * i, i, ALL, out, bf);
    }
    if (const std::size_t rest = m - i; rest != 0) {
        // The last elements through a padded copy: nothing past m is read
        // or written. The padding lanes count for nothing.
        T in[2 * W];
        T res[2 * W];
        for (unsigned k = 0; k < 2 * W; ++k) {
            in[k] = k < 2 * rest ? z[2 * i + k] : T(1);
        }
        unsigned valid = 0;
        for (unsigned lane = 0; lane < W; ++lane) {
            valid |= (O::element_of_lane(lane) < rest ? 1u : 0u) << lane;
        }
        step<O, MODE>(in, res, i, valid, out, bf);
        for (unsigned k = 0; k < 2 * rest; ++k) {
            w[2 * i + k] = res[k];
        }
    }
    flags.inexact |= bf.inexact != 0;
    flags.underflow |= bf.underflow != 0;
    return static_cast<std::size_t>(out - first);
}

// The block function of an instruction set: one instantiation per mode.
template <class O>
std::size_t block_any_mode(const typename O::element* z, typename O::element* w, std::size_t m, unsigned mode,
                           pending<typename O::element>* out, raised& flags) {
    switch (mode & 3u) {
    case 0: return block<O, 0>(z, w, m, out, flags);
    case 1: return block<O, 1>(z, w, m, out, flags);
    case 2: return block<O, 2>(z, w, m, out, flags);
    default: return block<O, 3>(z, w, m, out, flags);
    }
}

}  // namespace
}  // namespace qera::array

#endif  // QERA_LIBMC_ARRAY_KERNEL_H
