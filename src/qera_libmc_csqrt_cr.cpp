// SPDX-License-Identifier: MIT
// csqrt_cr_scalar: principal square root of a double-precision complex value,
// every finite part correctly rounded in the caller's rounding mode.
//
// The general case (x and y finite and non-zero) is evaluated in the x87
// extended format, under the caller's control word and, when that is not
// EVAL_CW and the first look does not settle it, again under EVAL_CW; a test
// on the extra bits of each part shows whether one store to binary64, in the
// caller's rounding mode, rounds it and raises as the exact part does. When
// it does not, an exact root is recognised in integers, or else the part is
// compared exactly with the one point of B near it, in integers, and an
// extended value on the proven side of that point is stored instead. On an
// axis one sqrtsd, checked in integers, gives the root in the x87 mode.
// doc/csqrt-cr-rounding.md gives the error bound and the argument in full.
#include "qera_libmc.h"

#include <cstdint>

#include "qera_libmc_cpu.h"
#include "qera_libmc_csqrt_cr_exact.h"
#include "qera_libmc_csqrt_cr_path.h"
#include "qera_libmc_csqrt_cr_small.h"
#include "qera_libmc_csqrt_nonfinite.h"
#include "qera_libmc_fpbits.h"

namespace qera::csqrt_cr {
namespace {

// ---- off the fast path -------------------------------------------------------------
// Storing an extended value to binary64 rounds it once, under the x87
// rounding control, and raises inexact, and underflow when the result is
// tiny after rounding and inexact, as one correctly rounded operation would.

struct pair {
    double root;
    double quotient;
};

[[gnu::always_inline]] inline pair store(const ext80& root, const ext80& quotient) {
    pair p;
    __asm__ volatile("fldt %[r]\n\tfstpl %[pr]\n\tfldt %[q]\n\tfstpl %[pq]"
                     : [pr] "=m"(p.root), [pq] "=m"(p.quotient)
                     : [r] "m"(root), [q] "m"(quotient)
                     : "st");
    return p;
}

// The x87 status word's flags put back as the caller left them, when they
// were read: everything raised since is the evaluation's, which the final
// stores do not need. When they were not read, the evaluation raised
// inexact alone, which the caller's MXCSR already shows (status_needed).
inline void restore_status(const caller_state& c) {
    if (!c.sw_read) {
        return;
    }
    if ((c.sw & X87_FLAGS) == 0) {
        __asm__ volatile("fnclex");
        return;
    }
    struct {
        std::uint16_t cw, pad0, sw, pad1;
        std::uint32_t rest[5];
    } env;
    __asm__ volatile("fnstenv %0" : "=m"(env));
    env.sw = static_cast<std::uint16_t>((env.sw & ~X87_FLAGS & ~0x8080u) | (c.sw & X87_FLAGS));
    __asm__ volatile("fldenv %0" : : "m"(env));
}

// v in place of an extended magnitude near the point b = B 2^eb of B, on the
// side of b the exact part lies (side > 0 above): b itself when the part is
// b, else b moved by one unit of the 64-bit significand, far closer to b
// than any other point of B (at least 2^-55 b away).
inline ext80 on_side(std::uint64_t B, int eb, int side) {
    const int lz = __builtin_clzll(B);
    std::uint64_t m = B << lz;
    int e = eb + 63 - lz;  // b = m 2^(e - 63)
    if (side > 0) {
        m += 1;  // m < 2^64 - 1: B has at most 55 bits
    } else if (side < 0) {
        if (m == 0x8000'0000'0000'0000u) {
            m = ~std::uint64_t{0};  // 2^e - 2^(e - 64)
            e -= 1;
        } else {
            m -= 1;
        }
    }
    return {m, static_cast<std::uint16_t>(e + EXT_BIAS)};
}

// One magnitude settled: unchanged when no point of B is near it, else put
// on the proven side of the one that is; then given its sign.
inline ext80 settle(part which, std::uint64_t x_bits, std::uint64_t y_bits, ext80 v, bool negative) {
    const boundary b = boundary_near(v, which == part::root ? ROOT_BOUND : QUOTIENT_BOUND);
    if (b.found) {
        v = on_side(b.B, b.e, exact_side(which, x_bits, y_bits, b.B, b.e));
    }
    v.se = static_cast<std::uint16_t>(v.se | (negative ? 0x8000u : 0u));
    return v;
}

// The signs the parts take in place: the root part is the real part for
// x >= 0 and the imaginary part, with the sign of y, for x < 0; the
// quotient part the other way round.
struct signs {
    bool x_negative;
    std::uint64_t root;      // sign bit of the root part in place
    std::uint64_t quotient;  // and of the quotient part
};

[[gnu::always_inline]] inline signs signs_of(double x, double y) {
    const std::uint64_t xs = __libm_internal_sign(x);
    const std::uint64_t ys = __libm_internal_sign(y);
    return {xs != 0, xs & ys, ys & ~xs};
}

// ---- exact results -------------------------------------------------------------------

// The exact parts' magnitudes S and Q (bits) with their signs in place.
[[gnu::always_inline]] inline pair signed_exact(double x, double y, std::uint64_t S, std::uint64_t Q) {
    const signs sg = signs_of(x, y);
    return {__libm_internal_from_bits(S | sg.root), __libm_internal_from_bits(Q | sg.quotient)};
}

// An exact root, when an evaluation under EVAL_CW has both parts near
// binary64 numbers S and Q (may_be_exact; given by their bits, each the part
// rounded to nearest) and S + iQ squared is |x| + i|y|: returned as it
// stands, with the caller's control word, and the caller's flags or flags
// that show the caller nothing new.
[[gnu::always_inline]] inline bool exact_result(double x, double y, std::uint64_t S, std::uint64_t Q,
                                                const caller_state& c, pair& out) {
    if (!exact_root(__libm_internal_bits(x) & ~SIGN_BIT, __libm_internal_bits(y) & ~SIGN_BIT, S, Q)) {
        return false;
    }
    // The evaluations raised inexact at most among the IEEE flags (an exact
    // quotient part is at least 2^-590, so no store underflowed), and the
    // denormal-operand flag for a subnormal operand. When the caller's
    // inexact flag was already raised in either unit, nothing the caller
    // can see has changed, and the costly clearing is skipped.
    if (!c.inexact_seen) {
        restore_status(c);
    }
    if (c.cw != EVAL_CW) {
        load_cw(c.cw);
    }
    out = signed_exact(x, y, S, Q);
    return true;
}

// Off the fast paths, with an evaluation under EVAL_CW: an exact root
// returned as it stands, else each part settled, the caller's flags put
// back, and both stored under the caller's rounding control. Returns with
// the caller's control word.
[[gnu::noinline]] pair slow(double x, double y, const extended_parts& e, caller_state c) {
    pair p;
    if (may_be_exact(e) && exact_result(x, y, rounded(e.root, 0, 0), rounded(e.quotient, 0, 0), c, p)) {
        return p;
    }
    const std::uint64_t x_bits = __libm_internal_bits(x);
    const std::uint64_t y_bits = __libm_internal_bits(y);
    const signs sg = signs_of(x, y);
    const ext80 root = settle(part::root, x_bits, y_bits, e.root, sg.root != 0);
    const ext80 quotient = settle(part::quotient, x_bits, y_bits, e.quotient, sg.quotient != 0);
    restore_status(c);
    const std::uint16_t out_cw = static_cast<std::uint16_t>(EVAL_CW | (c.cw & (3u << X87_RC_SHIFT)));
    load_cw(out_cw);
    p = store(root, quotient);
    load_cw(c.cw);
    return p;
}

// The parts in place, chosen without a branch: the sign of x is as random
// as the inputs.
[[gnu::always_inline]] inline qera_libmc_complex placed(bool x_negative, pair p) {
    return {__libm_internal_select(x_negative, p.quotient, p.root), __libm_internal_select(x_negative, p.root, p.quotient)};
}

// With the inexact flag clear in both units, an exact root must leave it
// clear, and clearing the x87 evaluation's (fnclex) waits for every earlier
// x87 instruction. So the root is first sought in SSE2, before any x87 work:
// s = sqrt((|z| + |x|) / 2) and q = sqrt((|z| - |x|) / 2) under MXCSR_PROBE
// (round to nearest, every exception masked, no flush-to-zero or
// denormals-are-zero), kept when they are positive finite binary64 numbers
// and S + iQ squared is |x| + i|y| exactly (in integers); then MXCSR, its
// flags included, is loaded back as the caller had it. Rounding errors can keep the SSE2 values off an exact
// root; the x87 path then recognises it, at its own cost. An exact root
// does not depend on the rounding mode or the x87 precision control.
constexpr std::uint32_t MXCSR_PROBE = 0x1F80;
[[gnu::noinline]] bool exact_from_clear_flags(double x, double y, std::uint32_t csr, qera_libmc_complex& out) {
    double a = __libm_internal_abs(x);
    double b = __libm_internal_abs(y);
    // The arithmetic after this load and before the next, which the asms'
    // operands keep in place.
    __asm__ volatile("ldmxcsr %2" : "+x"(a), "+x"(b) : "m"(MXCSR_PROBE));
    const double n = sqrt_sse(a * a + b * b);
    double s = sqrt_sse((n + a) * HALF_D);
    double q = sqrt_sse((n - a) * HALF_D);
    __asm__ volatile("ldmxcsr %2" : "+x"(s), "+x"(q) : "m"(csr));
    const std::uint64_t S = __libm_internal_bits(s);
    const std::uint64_t Q = __libm_internal_bits(q);
    // Both in (0, infinity): the patterns 1 to 2^63 - 2^52 - 1.
    constexpr std::uint64_t FINITE_POSITIVE = 0x7FF0'0000'0000'0000u - 1;
    if ((S - 1 >= FINITE_POSITIVE) | (Q - 1 >= FINITE_POSITIVE) ||
        !exact_root(__libm_internal_bits(a), __libm_internal_bits(b), S, Q)) {
        return false;
    }
    out = placed(__libm_internal_sign(x) != 0, signed_exact(x, y, S, Q));
    return true;
}

// ---- the cases ---------------------------------------------------------------------

// From 2^-1021 on, halving a binary64 is exact and gives a normal number.
constexpr double HALVING_EXACT_FROM = 0x1p-1021;

// The general case when neither the fastest path nor the directed modes'
// path settles it. Under EVAL_CW an exact root is recognised here, from the
// evaluation's stores. The rest is evaluated again under EVAL_CW, when the
// caller's control word is another: what the first evaluation raised is
// inexact, right for an inexact result, and an exact one is recognised off
// the fast path, which puts the caller's flags back unless the caller's
// inexact flag was already raised.
[[gnu::noinline]] qera_libmc_complex general_rest(double x, double y, const extended_parts& first, caller_state c) {
    const std::uint16_t cw = c.cw;
    const unsigned rc = rounding_of(cw);
    pair exact;
    if ((cw == EVAL_CW) && may_be_exact(first) &&
        exact_result(x, y, __libm_internal_bits(first.root_double), __libm_internal_bits(first.quotient_double), c,
                     exact)) {
        return placed(__libm_internal_sign(x) != 0, exact);
    }
    extended_parts again;
    const extended_parts* ep = &first;
    if (cw != EVAL_CW) {
        load_cw(EVAL_CW);
        const double h = __libm_internal_abs(x) * HALF_D;
        const double k = __libm_internal_abs(y) * HALF_D;
        evaluate(h, k, again);
        ep = &again;
    }
    const extended_parts& e = *ep;
    if (!settles_fast(e, rc)) {
        return placed(__libm_internal_sign(x) != 0, slow(x, y, e, c));
    }
    if (cw != EVAL_CW) {
        load_cw(cw);
    }
    raise_mxcsr_inexact();
    const signs sg = signs_of(x, y);
    const pair p = {__libm_internal_from_bits(rounded(e.root, sg.root, rc)),
                    __libm_internal_from_bits(rounded(e.quotient, sg.quotient, rc))};
    return placed(sg.x_negative, p);
}

// The general case when its fastest path does not settle it. In a directed
// mode the evaluation is read as it stands when it settles (settles_directed):
// the stores rounded the magnitudes in that mode.
[[gnu::always_inline]] inline qera_libmc_complex general_directed(double x, double y, const extended_parts& e, caller_state c) {
    if (settles_directed(e, c.cw)) {
        raise_mxcsr_inexact();
        // The real part is never negative; the imaginary part takes the
        // sign of y.
        const unsigned rc = rounding_of(c.cw);
        const std::uint64_t y_sign = __libm_internal_sign(y);
        if (__libm_internal_sign(x) == 0) {
            return {e.root_double, __libm_internal_from_bits(placed_directed(e.quotient_double, y_sign, rc))};
        }
        return {e.quotient_double, __libm_internal_from_bits(placed_directed(e.root_double, y_sign, rc))};
    }
    return general_rest(x, y, e, c);
}

// The evaluation from h = |x| / 2 and k = |y| / 2 under the caller's
// control word, and its result: as it stands when the control word (read
// into cw, which the evaluation does not wait for) is EVAL_CW, as it mostly
// is, both parts are more than their bounds from every binary64 number and
// midpoint, and the quotient part is at least 2^-1021. Then, in round to
// nearest, each part is its extended value rounded, and inexact is raised
// (the result is inexact, so some step of the evaluation was), in both
// units.
[[gnu::always_inline]] inline qera_libmc_complex general_evaluated(double x, double y, const double& h,
                                                                   const double& k, caller_state c,
                                                                   const std::uint16_t& cw) {
    extended_parts e;
    evaluate(h, k, e);
    if (!settles_nearest(e, cw)) [[unlikely]] {
        c.cw = cw;
        return general_directed(x, y, e, c);
    }
    raise_mxcsr_inexact();
    const double root = e.root_double;
    const double quotient = e.quotient_double;
    if (__libm_internal_sign(x) == 0) {
        return {root, __libm_internal_copysign(quotient, y)};
    }
    return {quotient, __libm_internal_copysign(root, y)};
}

// The general case with the status word read: from clear flags in both
// units an exact root is sought first in SSE2.
[[gnu::noinline]] qera_libmc_complex general_with_status(double x, double y, std::uint32_t csr, std::uint16_t cw) {
    const caller_state c = state_read(csr);
    if (!c.inexact_seen) {
        qera_libmc_complex exact;
        if (exact_from_clear_flags(x, y, csr, exact)) {
            return exact;
        }
    }
    const double h = __libm_internal_abs(x) * HALF_D;
    const double k = __libm_internal_abs(y) * HALF_D;
    return general_evaluated(x, y, h, k, c, cw);
}

// x and y finite, |x| and |y| at least 2^-1021. The status word is read
// only when it can matter (status_needed), off the fastest path.
[[gnu::always_inline]] inline qera_libmc_complex general(double x, double y) {
    const double h = __libm_internal_abs(x) * HALF_D;
    const double k = __libm_internal_abs(y) * HALF_D;
    std::uint16_t cw;
    const std::uint32_t csr = read_mxcsr();
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    if (status_needed(csr, quotient_not_small(__libm_internal_bits(x), __libm_internal_bits(y)))) [[unlikely]] {
        return general_with_status(x, y, csr, cw);
    }
    return general_evaluated(x, y, h, k, state_unread(), cw);
}

// ---- operands below 2^-1021 ----------------------------------------------------------

// Whether x87 stores of subnormal results run at full speed: so on AMD
// processors from family 19h on; on Intel ones each takes a microcode
// assist of hundreds of cycles.
bool x87_subnormal_stores_at_full_speed() {
    const processor p = this_processor();
    return p.made_by == maker::amd && p.family >= 0x19;
}

// Read once, at load time; a call before that takes the integer path, which
// gives the same results and flags.
const bool SMALL_STORES_FAST = x87_subnormal_stores_at_full_speed();

// The small case near a point of the grid: evaluated again under EVAL_CW
// when the first evaluation was directed, and settled by the exact phase,
// which needs the caller's x87 flags for an exact result. When they were not
// read, MXCSR's inexact was raised before the call, and the evaluation's
// inexact shows the caller nothing new (status_needed).
[[gnu::noinline]] qera_libmc_complex small_rest(double x, double y, const extended_parts& first, std::uint16_t cw,
                                                std::uint16_t sw, bool sw_read, unsigned erc) {
    extended_parts again;
    const extended_parts* ep = &first;
    if (erc != 0) {
        load_cw(EVAL_CW);
        entering in;
        entering_of(x, y, in);
        evaluate_small(in, again);
        ep = &again;
    }
    caller_state c;
    c.cw = cw;
    c.sw = sw;
    c.sw_read = sw_read;
    c.inexact_seen = !sw_read || (sw & X87_INEXACT) != 0;
    return placed(__libm_internal_sign(x) != 0, slow(x, y, *ep, c));
}

// The parts in place from their magnitudes' patterns, without a branch:
// (s, q) for x >= 0 and (q, s) for x < 0, the real part positive and the
// imaginary part with the sign of y.
[[gnu::always_inline]] inline qera_libmc_complex placed_bits(double x, double y, std::uint64_t root,
                                                             std::uint64_t quotient) {
    const std::uint64_t swap = (root ^ quotient) & (0 - (__libm_internal_sign(x) >> 63));
    return {__libm_internal_from_bits(root ^ swap),
            __libm_internal_from_bits(quotient ^ swap ^ __libm_internal_sign(y))};
}

// x and y finite and non-zero, one of them below 2^-1021, in any mode and
// with any flags: the evaluation runs under the caller's control word when
// only its rounding control differs from EVAL_CW (within the directed
// bounds then), else under EVAL_CW. When both parts are far from every
// point of the grid, they are rounded in integers and their flags, inexact
// and underflow for a tiny quotient part, raised in MXCSR; the rest goes to
// the exact phase. The caller's x87 status is needed only there, for an
// exact result, and is read first unless MXCSR's inexact flag was raised
// before the call: the caller's inexact is then visible whatever the x87 one
// is.
[[gnu::noinline]] qera_libmc_complex small_integer(double x, double y, std::uint16_t cw, bool sw_read) {
    std::uint16_t sw = 0;
    if (sw_read) {
        __asm__ volatile("fnstsw %0" : "=a"(sw));
    }
    const unsigned rc = rounding_of(cw);
    const bool plain = (cw & ~(3u << X87_RC_SHIFT)) == EVAL_CW;
    if (!plain) {
        load_cw(EVAL_CW);
    }
    entering in;
    entering_of(x, y, in);
    extended_parts e;
    evaluate_small(in, e);
    const unsigned erc = plain ? rc : 0;
    if (!small_settles_fast(e.root, e.quotient, rc, erc)) [[unlikely]] {
        return small_rest(x, y, e, cw, sw, sw_read, erc);
    }
    if (!plain) {
        load_cw(cw);
    }
    const signs sg = signs_of(x, y);
    const rounding_rule quotient_rule = rule_of(sg.quotient, rc);
    raise_inexact(tiny_after_rounding(e.quotient, quotient_rule));
    return placed_bits(x, y, rounded_normal(e.root, 0, rule_of(sg.root, rc)),
                       rounded_any(e.quotient, 0, quotient_rule));
}

// x and y finite and non-zero, one of them below 2^-1021. Where x87 stores
// of subnormal results run at full speed, MXCSR's inexact flag was raised
// before the call and the control word is EVAL_CW, as it mostly is: both
// parts far from every point of the nearest grid are their binary64 stores,
// which round and raise as the exact parts do (no part is exact, and the
// caller's inexact is visible already). Everything else is small_integer.
[[gnu::noinline]] qera_libmc_complex general_small(double x, double y) {
    const bool sw_read = (read_mxcsr() & MXCSR_INEXACT) == 0;
    std::uint16_t cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    if (sw_read | (cw != EVAL_CW) | !SMALL_STORES_FAST) [[unlikely]] {
        return small_integer(x, y, cw, sw_read);
    }
    extended_parts e;
    entering in;
    entering_of(x, y, in);
    const x87_parts k = evaluate_small_kept(in, e);
    if (!small_settles_fast(e.root, e.quotient, 0, 0)) [[unlikely]] {
        return small_rest(x, y, e, cw, 0, false, 0);
    }
    double root;
    double quotient;
    store_small_parts(k, root, quotient);
    return placed_bits(x, y, __libm_internal_bits(root), __libm_internal_bits(quotient));
}

// sqrt(v), or sqrt(v / 2) when halve, for a finite v > 0, under the 53-bit
// precision control and rounding control rc: fsqrt rounds once to 53 bits,
// in the extended exponent range, and a root of a binary64 (halved exactly)
// is at least 2^-537.5, so that is the binary64 rounding; the store is exact.
// Raises inexact when the root is not representable (and the
// denormal-operand flag for a subnormal v).
// The control words come from a constant table: fldcw from a slot just
// written would wait for that store to complete.
constexpr std::uint16_t ROOT_53_CW[4] = {PC53_CW, PC53_CW | 1u << X87_RC_SHIFT, PC53_CW | 2u << X87_RC_SHIFT,
                                          PC53_CW | 3u << X87_RC_SHIFT};
constexpr double ROOT_SCALE[2] = {1.0, HALF_D};
constexpr std::uint16_t EVAL_CW_CONSTANT = EVAL_CW;

inline double root_53(double v, bool halve, unsigned rc) {
    double r;
    __asm__ volatile("fldcw %[cw]\n\tfldl %[v]\n\tfmull %[s]\n\tfsqrt\n\tfstpl %[r]"
                     : [r] "=m"(r)
                     : [cw] "m"(ROOT_53_CW[rc]), [v] "m"(v), [s] "m"(ROOT_SCALE[halve])
                     : "st");
    return r;
}

// The rounding control that rounds -v as rc rounds v, negated.
inline unsigned mirrored(unsigned rc) { return (rc == 1 || rc == 2) ? rc ^ 3u : rc; }

// ---- the axes ------------------------------------------------------------------------

// w rounded downward (up = false) or upward from t, t = sqrt(v) rounded
// either way: t when r = 0 or t lies on that side (r > 0: t < w), else the
// binary64 number next to t on that side, bits one apart (t is positive and
// normal; when it moves, w is no binary64 number and the result is normal).
// The choice is made without a branch: the side t lies on is as random as
// the inputs.
inline double directed_root(double t, const axis_root& a, bool up) {
    const std::uint64_t move = static_cast<std::uint64_t>((a.r != 0) & ((a.r < 0) != up));
    const std::uint64_t step = up ? move : 0 - move;  // +1, -1 or 0
    return __libm_internal_from_bits(__libm_internal_bits(t) + step);
}

// The magnitude of a part equal to w, placed with sign negative, rounded as
// that signed value is in the directed mode rc: downward rounds -w as upward
// rounds w, negated; toward zero rounds both downward.
inline double axis_part(double t, const axis_root& a, unsigned rc, bool negative) {
    return directed_root(t, a, rc != 3 && ((rc == 2) != negative));
}

// The result on an axis from the root's magnitude t and the magnitude u
// of the part placed with the sign of y.
inline qera_libmc_complex on_axis(double x, double y, double t, double u) {
    if (__libm_internal_iszero(x)) {
        return {t, __libm_internal_copysign(u, y)};
    }
    if (__libm_internal_sign(x) == 0) {
        return {t, y};
    }
    return {ZEROA, __libm_internal_copysign(u, y)};
}

// An axis off the SSE path (a below 2^-1021, or MXCSR rounding in a
// directed mode when the x87 unit rounds to nearest and sqrtsd's t is not
// the nearest): fsqrt under the caller's rounding control.
[[gnu::noinline]] qera_libmc_complex axis_x87(double x, double y, double a, std::uint16_t cw) {
    const bool real_axis = __libm_internal_iszero(y);
    if (cw == EVAL_CW) {
        const double t = root_53(a, !real_axis, 0);
        load_cw(EVAL_CW_CONSTANT);
        return on_axis(x, y, t, t);
    }
    const unsigned rc = rounding_of(cw);
    const double t = root_53(a, !real_axis, rc);
    const double u = (__libm_internal_sign(y) && mirrored(rc) != rc) ? root_53(a, !real_axis, mirrored(rc)) : t;
    load_cw(cw);
    return on_axis(x, y, t, u);
}

// x + iy on an axis, not both zero: each part is +0, y itself, or the root
// of a = |x| (y = +-0) or of a / 2 (x = +-0, a = |y|), rounded as the signed
// value it is placed as.
[[gnu::noinline]] qera_libmc_complex axis(double x, double y) {
    const bool real_axis = __libm_internal_iszero(y);
    const double a = __libm_internal_abs(real_axis ? x : y);
    std::uint16_t cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    // On the bits: a comparison of a subnormal a in SSE would raise the
    // denormal-operand flag in MXCSR.
    if (__libm_internal_isfinite_at_least(a, SSE_AXIS_FROM)) [[likely]] {
        const double v = real_axis ? a : a * HALF_D;  // exact
        const double t = sqrt_sse(v);
        const axis_root ar = axis_root_of(t, v);
        const unsigned rc = rounding_of(cw);
        if (rc == 0) {
            if (is_nearest(ar)) [[likely]] {
                return on_axis(x, y, t, t);
            }
        } else {
            return on_axis(x, y, axis_part(t, ar, rc, false), axis_part(t, ar, rc, __libm_internal_sign(y) != 0));
        }
    }
    return axis_x87(x, y, a, cw);
}

// Everything but the common case: x or y zero, infinite, a NaN or below
// 2^-1021.
[[gnu::noinline]] qera_libmc_complex sort_and_compute(double x, double y) {
    if (!(__libm_internal_isfinite(x) & __libm_internal_isfinite(y))) {
        return csqrt_not_finite(x, y);
    }
    if ((__libm_internal_iszero(x) | __libm_internal_iszero(y)) == 0) {
        return general_small(x, y);
    }
    if (__libm_internal_iszero(x) & __libm_internal_iszero(y)) {
        return {ZEROA, y};  // (+0, +-0) for every zero x
    }
    return axis(x, y);
}

}  // namespace
}  // namespace qera::csqrt_cr

// The header declares csqrt_cr_scalar with C's complex type;
// std::complex<double> is the same two doubles in xmm0 and xmm1, and the
// assembler name makes this definition that symbol.
#if defined(__clang__)
#  pragma clang diagnostic push
#  pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" QERA_LIBMC_API qera_libmc_complex csqrt_cr_scalar_entry(qera_libmc_complex z) noexcept
    __asm__("csqrt_cr_scalar");
#if defined(__clang__)
#  pragma clang diagnostic pop
#endif

// On a 64-byte boundary, as csqrt_scalar's entry.
extern "C" [[gnu::aligned(64)]] qera_libmc_complex csqrt_cr_scalar_entry(qera_libmc_complex z) noexcept {
    const double x = z.real();
    const double y = z.imag();
    if (__libm_internal_isfinite_at_least(x, qera::csqrt_cr::HALVING_EXACT_FROM) &
        __libm_internal_isfinite_at_least(y, qera::csqrt_cr::HALVING_EXACT_FROM)) [[likely]] {
        return qera::csqrt_cr::general(x, y);
    }
    return qera::csqrt_cr::sort_and_compute(x, y);
}
