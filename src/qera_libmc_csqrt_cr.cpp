// SPDX-License-Identifier: MIT
// csqrt_cr_scalar: principal square root of a double-precision complex value,
// every finite part correctly rounded in the caller's rounding mode.
//
// The general case (x and y finite and non-zero) is evaluated in the x87
// extended format under a control word of our own; a test on the extra bits
// of each part shows whether one store to binary64, in the caller's rounding
// mode, rounds it and raises as the exact part does. When it does not, the
// part is compared exactly with the one point of B near it, in integers, and
// an extended value on the proven side of that point is stored instead.
// doc/csqrt-cr-rounding.md gives the error bound and the argument in full.
#include "qera_libmc.h"

#include <cstdint>

#include "qera_libmc_csqrt_cr_exact.h"
#include "qera_libmc_csqrt_cr_path.h"
#include "qera_libmc_csqrt_special.h"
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

[[gnu::always_inline]] inline pair store(const extended_parts& e) {
    pair p;
    __asm__ volatile("fldt %[r]\n\tfstpl %[pr]\n\tfldt %[q]\n\tfstpl %[pq]"
                     : [pr] "=m"(p.root), [pq] "=m"(p.quotient)
                     : [r] "m"(e.root), [q] "m"(e.quotient)
                     : "st");
    return p;
}

// The status word's flags as the caller left them. Everything raised since
// comes from the evaluation, which an exact or a tiny part makes wrong; the
// final stores then raise what the parts call for.
inline void restore_status(std::uint16_t sw) {
    if ((sw & X87_FLAGS) == 0) {
        __asm__ volatile("fnclex");
        return;
    }
    struct {
        std::uint16_t cw, pad0, sw, pad1;
        std::uint32_t rest[5];
    } env;
    __asm__ volatile("fnstenv %0" : "=m"(env));
    env.sw = static_cast<std::uint16_t>((env.sw & ~X87_FLAGS & ~0x8080u) | (sw & X87_FLAGS));
    __asm__ volatile("fldenv %0" : : "m"(env));
}

// v in place of an extended part near the point b = B 2^eb of B, on the side
// of b the exact part lies (side > 0 above): b itself when the part is b,
// else b moved by one unit of the 64-bit significand, far closer to b than
// any other point of B (at least 2^-55 b away), keeping v's sign.
inline ext80 on_side(const ext80& v, std::uint64_t B, int eb, int side) {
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
    return {m, static_cast<std::uint16_t>((v.se & 0x8000u) | static_cast<unsigned>(e + EXT_BIAS))};
}

// One part settled: unchanged when no point of B is near it, else put on the
// proven side of the one that is.
inline void settle(part which, std::uint64_t x_bits, std::uint64_t y_bits, ext80& v) {
    const boundary b = boundary_near(v, which == part::root ? ROOT_BOUND : QUOTIENT_BOUND);
    if (b.found) {
        v = on_side(v, b.B, b.e, exact_side(which, x_bits, y_bits, b.B, b.e));
    }
}

// Off the fast path, under EVAL_CW: the parts again in extended, each
// settled, the caller's flags put back, and both stored under the caller's
// rounding control. Returns with the caller's control word.
[[gnu::noinline]] pair slow(double x, double y, double a, double yq, double sr, caller_state c) {
    extended_parts e = evaluate_extended(a, y, yq, sr);
    const std::uint64_t x_bits = __libm_internal_bits(x);
    const std::uint64_t y_bits = __libm_internal_bits(y);
    settle(part::root, x_bits, y_bits, e.root);
    settle(part::quotient, x_bits, y_bits, e.quotient);
    restore_status(c.sw);
    const std::uint16_t out_cw = static_cast<std::uint16_t>(EVAL_CW | (c.cw & (3u << X87_RC_SHIFT)));
    load_cw(out_cw);
    const pair p = store(e);
    load_cw(c.cw);
    return p;
}

// ---- the cases ---------------------------------------------------------------------

// x and y finite and non-zero.
[[gnu::always_inline]] inline qera_libmc_complex general(double x, double y) {
    const bool x_negative = __libm_internal_sign(x);
    const double a = __libm_internal_abs(x);
    const double yq = x_negative ? __libm_internal_abs(y) : y;
    const double sr = x_negative ? __libm_internal_copysign(1.0, y) : 1.0;
    const caller_state c = read_state();
    if (c.cw != EVAL_CW) [[unlikely]] {
        load_cw(EVAL_CW);
    }
    const evaluation e = evaluate(a, y, yq, sr);
    const test_result t = test(e, rounding_of(c.cw));
    pair p;
    if (t.fast) [[likely]] {
        if (c.cw != EVAL_CW) [[unlikely]] {
            load_cw(c.cw);
        }
        p = {__libm_internal_from_bits(t.root_bits), __libm_internal_from_bits(t.quotient_bits)};
    } else {
        p = slow(x, y, a, yq, sr, c);
    }
    if (x_negative) {
        return {p.quotient, p.root};
    }
    return {p.root, p.quotient};
}

// sqrt(v), or sqrt(v / 2) when halve, for a finite v >= 0, under the 53-bit
// precision control and rounding control rc: fsqrt rounds once to 53 bits,
// in the extended exponent range, and a root of a binary64 (halved exactly)
// is at least 2^-537.5, so that is the binary64 rounding; the store is exact.
// Raises inexact when the root is not representable (and the
// denormal-operand flag for a subnormal v).
inline double root_53(double v, bool halve, unsigned rc) {
    const std::uint16_t cw = static_cast<std::uint16_t>(PC53_CW | rc << X87_RC_SHIFT);
    const double scale = halve ? HALF_D : 1.0;
    double r;
    __asm__ volatile("fldcw %[cw]\n\tfldl %[v]\n\tfmull %[s]\n\tfsqrt\n\tfstpl %[r]"
                     : [r] "=m"(r)
                     : [cw] "m"(cw), [v] "m"(v), [s] "m"(scale)
                     : "st");
    return r;
}

// The rounding control that rounds -v as rc rounds v, negated.
inline unsigned mirrored(unsigned rc) { return (rc == 1 || rc == 2) ? rc ^ 3u : rc; }

// x or y zero, infinite or a NaN.
[[gnu::noinline]] qera_libmc_complex sort_and_compute(double x, double y) {
    if (!(__libm_internal_isfinite(x) & __libm_internal_isfinite(y))) {
        return csqrt_not_finite(x, y);
    }
    if (__libm_internal_iszero(x) & __libm_internal_iszero(y)) {
        return {ZEROA, y};  // (+0, +-0) for every zero x
    }
    // On an axis each part is +0, y itself, or t = sqrt(|x|) (y = +-0) or
    // sqrt(|y| / 2) (x = +-0), rounded as the signed value it is placed as:
    // -t in rc is -(t in the mirrored mode).
    const caller_state c = read_state();
    const unsigned rc = rounding_of(c.cw);
    qera_libmc_complex r;
    if (__libm_internal_iszero(y)) {
        const double v = __libm_internal_abs(x);
        if (__libm_internal_sign(x) == 0) {
            r = {root_53(v, false, rc), y};
        } else {
            const bool negative = __libm_internal_sign(y);
            const double t = root_53(v, false, negative ? mirrored(rc) : rc);
            r = {ZEROA, __libm_internal_copysign(t, y)};
        }
    } else {
        const double v = __libm_internal_abs(y);
        const double t = root_53(v, true, rc);
        const double u = __libm_internal_sign(y) ? root_53(v, true, mirrored(rc)) : t;
        r = {t, __libm_internal_copysign(u, y)};
    }
    load_cw(c.cw);
    return r;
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

extern "C" qera_libmc_complex csqrt_cr_scalar_entry(qera_libmc_complex z) noexcept {
    const double x = z.real();
    const double y = z.imag();
    if (__libm_internal_isfinite_nonzero(x) & __libm_internal_isfinite_nonzero(y)) [[likely]] {
        return qera::csqrt_cr::general(x, y);
    }
    return qera::csqrt_cr::sort_and_compute(x, y);
}
