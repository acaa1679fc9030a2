// SPDX-License-Identifier: MIT
// csqrtf_scalar: principal square root of a single-precision complex value,
// each finite part correctly rounded in the caller's rounding mode.
//
// The general case (x and y finite and non-zero) is evaluated in
// binary64, where it can neither overflow nor underflow; a test on the extra
// bits of each part shows whether one conversion to binary32 is certain to
// round it as the exact value rounds. When it is not, the part is compared
// exactly with the one binary32 rounding boundary near it, in integer
// arithmetic, and a binary64 value on the proven side of it is converted.
// doc/csqrtf-rounding.md gives the error bound and the argument in full.
#include "qera_libmc.h"

#include <emmintrin.h>

#include <cstdint>
#include <type_traits>

#include "qera_libmc_csqrtf_path.h"
#include "qera_libmc_fpbits.h"
#include "qera_libmc_scalar.h"
#include "qera_libmc_wide.h"

static_assert(sizeof(qera_libmc_complexf) == 2 * sizeof(float) &&
                  alignof(qera_libmc_complexf) == alignof(float) &&
                  std::is_trivially_copyable_v<qera_libmc_complexf>,
              "std::complex<float> must be laid out as two floats, real part first");

namespace qera::csqrtf {
namespace {

// ---- the status register ----------------------------------------------------
// The binary64 evaluation raises inexact and nothing else: every operand and
// result is a normal binary64 far inside the range (or zero), no square root
// has a negative operand and no divisor is zero; the same holds for the
// arithmetic of the slow path. That is only wrong when both parts turn out
// exact, which only the slow path can find (an exact part lies on a point of
// B). There the caller's MXCSR, read on entry, is written back before the
// final conversions, whatever the parts: the conversion of an inexact part
// raises inexact itself. It holds the control bits the caller set, unchanged,
// and the status bits as they were before the call.

// Stores MXCSR to csr; a and b pass through, so that everything computed
// from them comes after the read. The value stays in memory: only the slow
// path loads it (a load on the fast path costs a tenth of the call).
[[gnu::always_inline]] inline void read_status(std::uint32_t& csr, double& a, double& b) {
    __asm__ volatile("stmxcsr %0" : "=m"(csr), "+x"(a), "+x"(b));
}

// Writes MXCSR back; a and b pass through, so they are computed before it and
// converted after it.
[[gnu::always_inline]] inline void restore_status(std::uint32_t csr, double& a, double& b) {
    __asm__ volatile("ldmxcsr %2" : "+x"(a), "+x"(b) : "m"(csr));
}

// Flush-to-zero (MXCSR bit 15) replaces a conversion's tiny result by a zero
// of its sign; beside the rounding control it is the only MXCSR setting that
// changes a conversion of ours (no operand of one is a binary64 subnormal, so
// denormals-are-zero does not). Only a value below 2^-126 can convert to a
// tiny binary32, and only the quotient part of the general case can be one:
// the root part is at least 2^-75, and on an axis each part is zero or at
// least 2^-75.
constexpr std::uint32_t FLUSH_TO_ZERO = 0x8000u;

inline int below_min_normalf(double v) {
    return (__libm_internal_bits(v) << 1) < (MIN_NORMALF_AS_DOUBLE << 1);
}

// A normal float of magnitude at least 2^-60, as y, keeps the quotient part
// above 2^-126: the root part is below sqrt(|x| + |y|) < 2^64.5, so |q| >
// 2^-60 / 2^65.5, and the binary64 quotient is within a relative 2^-50 of it.
// One unsigned comparison, as for a normal y: the exponent field from 67 to
// 254.
inline int keeps_quotient_normalf(float y) {
    return (__libm_internal_bits32(y) << 1) - (67u << 24) < ((255u - 67u) << 24);
}

// Sets flush-to-zero again after the conversions that gave r, keeping the
// flags they raised; r passes through, so it is computed before.
[[gnu::always_inline]] inline void set_flush_to_zero(__m128& r) {
    std::uint32_t csr;
    __asm__ volatile("stmxcsr %0" : "=m"(csr), "+x"(r));
    csr |= FLUSH_TO_ZERO;
    __asm__ volatile("ldmxcsr %1" : "+x"(r) : "m"(csr));
}

// x * y in binary32 with x as the first operand of mulss, so that of two NaNs
// x's is kept (made quiet); invalid when either is signalling. volatile, as
// is every instruction here that raises a flag: never folded, moved or
// dropped.
inline float mulf_x_first(float x, float y) {
    __asm__ volatile("mulss %1, %0" : "+x"(x) : "x"(y));
    return x;
}

// ---- the exact comparison -----------------------------------------------------
// Every input is M 2^e with M < 2^24 and e >= -149, and every point of B is
// a multiple of 2^-151, so in units of 2^-151 all of them are integers (below
// 2^279). With R = |z|, v the root part s or the quotient part |q|, and b > 0:
//   s^2 = (|x| + R) / 2, so  s > b  <=>  R > 2b^2 - |x|;
//   q^2 = (R - |x|) / 2, so |q| > b  <=>  R > 2b^2 + |x|;
// and with c = 2b^2 -+ |x| >= 0 that is R^2 = x^2 + y^2 > c^2, equality for
// equality. In units of 2^-604 both sides are integers below 2^871.

constexpr int LIMBS = 14;  // 896 bits
using wide = wide_int::basic_wide<LIMBS>;
using wide_int::make_wide;

// |x| for a finite float, in units of 2^-151.
inline wide float_units(float x) {
    const std::uint32_t b = __libm_internal_bits32(x) & 0x7FFF'FFFFu;
    const std::uint32_t e = b >> 23;
    const std::uint32_t f = b & 0x007F'FFFFu;
    if (e == 0) {
        return make_wide<LIMBS>(f, 2);  // f 2^-149
    }
    return make_wide<LIMBS>(f | 0x0080'0000u, static_cast<int>(e) - 150 + 151);
}

// A positive binary64 point of B, in units of 2^-151: a multiple of 2^-151,
// so the shift right drops only zeros.
inline wide boundary_units(double b) {
    const std::uint64_t bits = __libm_internal_bits(b);
    const std::uint64_t m = (bits & 0x000F'FFFF'FFFF'FFFFu) | 0x0010'0000'0000'0000u;
    const int shift = static_cast<int>(bits >> 52) - 1075 + 151;
    if (shift < 0) {
        return make_wide<LIMBS>(m >> -shift, 0);
    }
    return make_wide<LIMBS>(m, shift);
}

enum class part { root, quotient };

// The sign of v - b for the exact part v of sqrt(x + iy) (x, y finite, y
// non-zero) and a point b of B.
int exact_side(part which, float x, float y, double b) {
    if (b == 0) {
        return 1;  // both parts are positive for y != 0
    }
    const wide X = float_units(x);
    const wide Y = float_units(y);
    const wide B = boundary_units(b);
    const wide two_b2 = mul(make_wide<LIMBS>(2, 0), mul(B, B));  // 2b^2 in units of 2^-302
    const wide ax = mul(X, make_wide<LIMBS>(1, 151));            // |x| in units of 2^-302
    wide c;
    if (which == part::root) {
        if (compare(two_b2, ax) <= 0) {
            return 1;  // c <= 0 < R
        }
        c = sub(two_b2, ax);
    } else {
        c = add(two_b2, ax);
    }
    const wide r2 = mul(add(mul(X, X), mul(Y, Y)), make_wide<LIMBS>(1, 302));  // units of 2^-604
    return compare(r2, mul(c, c));
}

// A positive part (or the zero quotient part of a zero y) settled: the
// binary64 value whose conversion rounds and raises as the exact part does.
double settle(part which, float x, float y, double approx) {
    const candidate near = boundary_to_decide(approx);
    if (!near.close) {
        return approx;
    }
    const int side = exact_side(which, x, y, near.b);
    if (side == 0) {
        return near.b;  // then a binary32 number (doc/csqrtf-rounding.md)
    }
    if (near.b == 0) {
        return 0x1p-200;  // far below 2^-150, rounds as any value in (0, 2^-151)
    }
    // One binary64 ulp to the proven side: strictly between b and the next
    // point of B, which is at least 2^-26 b away.
    return __libm_internal_from_bits(__libm_internal_bits(near.b) + (side > 0 ? 1 : -1));
}

// The parts in place: for x >= 0 the root part is the real part and the
// quotient the imaginary one (with the sign of y); for x < 0 they trade
// places, the quotient part made positive and the root part taking the sign
// of y. Sign changes are exact, so each part converts as its signed exact
// value rounds.
// Both conversions are one cvtpd2ps, which rounds and raises for each lane as
// cvtsd2ss would, and leaves the result in place for the return.
[[gnu::always_inline]] inline __m128 place(float x, float y, double root, double quotient) {
    // All in SSE registers: both orders formed, one chosen by a mask made of
    // x's sign bit (an arithmetic shift of its pattern, spread to both lanes).
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d r = _mm_set_sd(root);
    const __m128d q = _mm_set_sd(quotient);
    const __m128d y_sign = _mm_and_pd(_mm_set_sd(static_cast<double>(y)), sign);
    const __m128d direct = _mm_unpacklo_pd(r, q);                                      // (root, quotient)
    const __m128d swapped = _mm_unpacklo_pd(_mm_andnot_pd(sign, q), _mm_or_pd(r, y_sign));  // (|quotient|, +-root)
    const __m128i x_bits = _mm_castps_si128(_mm_set_ss(x));
    const __m128d negative = _mm_castsi128_pd(_mm_shuffle_epi32(_mm_srai_epi32(x_bits, 31), 0));
    return _mm_cvtpd_ps(_mm_or_pd(_mm_and_pd(negative, swapped), _mm_andnot_pd(negative, direct)));
}

// place() for a caller whose MXCSR, read on entry as csr, has flush-to-zero
// set: the status is written back as in decide(), with flush-to-zero clear,
// so that the conversions round and raise as they do without it, and set
// again after them. Writing the status back is right wherever the conversions
// raise inexact themselves: on the fast path, whose parts are never exact,
// as off it (see decide()).
[[gnu::noinline]] __m128 place_unflushed(float x, float y, double root, double quotient, std::uint32_t csr) {
    restore_status(csr & ~FLUSH_TO_ZERO, root, quotient);
    __m128 r = place(x, y, root, quotient);
    set_flush_to_zero(r);
    return r;
}

[[gnu::always_inline]] inline __m128 pack(float re, float im) {
    return _mm_unpacklo_ps(_mm_set_ss(re), _mm_set_ss(im));
}

// Off the fast path: at least one part is near a point of B; each such part
// is settled exactly. Everything raised so
// far is the inexact of the evaluation and of the settling arithmetic, so
// the caller's status is written back before the conversions: they then
// raise exactly the flags of the exact parts, inexact included whenever a
// part is inexact.
[[gnu::noinline]] __m128 decide(float x, float y, parts p, const std::uint32_t* status) {
    const std::uint32_t csr = *status;
    double rv = settle(part::root, x, y, p.root);
    double qv = __builtin_copysign(settle(part::quotient, x, y, __libm_internal_abs(p.quotient)),
                                   static_cast<double>(y));
    if (csr & FLUSH_TO_ZERO) {
        return place_unflushed(x, y, rv, qv, csr);
    }
    restore_status(csr, rv, qv);
    return place(x, y, rv, qv);
}

// The general case: x and y finite and non-zero, xd and yd the same values in
// binary64; tiny_possible is false where y keeps the quotient part above
// 2^-126.
template <bool tiny_possible>
[[gnu::always_inline]] inline __m128 general(float x, float y, double xd, double yd) {
    double ax = __libm_internal_abs(xd);
    std::uint32_t csr;
    read_status(csr, ax, yd);
    const parts p = general_parts(ax, yd);
    if (general_is_fast(p)) [[likely]] {
        if (tiny_possible && below_min_normalf(p.quotient) && (csr & FLUSH_TO_ZERO)) {
            return place_unflushed(x, y, p.root, p.quotient, csr);
        }
        return place(x, y, p.root, p.quotient);
    }
    return decide(x, y, p, &csr);
}

// The general case off the entry's test: a normal y below 2^-60, or a
// subnormal part.
[[gnu::noinline]] __m128 general_small(float x, float y) {
    if (__libm_internal_isnormalf(x) & __libm_internal_isnormalf(y)) {
        return general<true>(x, y, x, y);
    }
    return general<true>(x, y, widen(x), widen(y));
}

// The rest: a subnormal part, a part zero, infinite or NaN, and a normal y
// below 2^-60.
[[gnu::noinline]] __m128 sort_and_compute(float x, float y) {
    if (__libm_internal_isfinitef(x) & __libm_internal_isfinitef(y)) {
        if ((__libm_internal_iszerof(x) | __libm_internal_iszerof(y)) == 0) {
            return general_small(x, y);
        }
        const double xd = widen(x);
        const double yd = widen(y);
        // On an axis the parts are placed by the sign of x as in the general
        // case, x = -0 included, and -sqrt(-x) rounded as the negative value
        // it is. (+-0, +-0) gives t = 0, exact, settled off the fast path.
        const bool on_real_axis = __libm_internal_iszerof(y);
        double a = axis_operand(on_real_axis, xd, yd);
        double b = yd;
        std::uint32_t csr;
        read_status(csr, a, b);
        const parts p = axis_parts(on_real_axis, a, b);
        if (axis_is_fast(p)) [[likely]] {
            return place(x, y, p.root, p.quotient);
        }
        return decide(x, y, p, &csr);
    }
    // An infinite y decides the result whatever x is, even a NaN; nothing is
    // raised, not even for a signalling NaN x.
    if (__libm_internal_isinff(y)) {
        return pack(POSINFF, __libm_internal_copysignf(POSINFF, y));
    }
    if (__libm_internal_isnanf(x) | __libm_internal_isnanf(y)) {
        // With x infinite, y is the NaN and y * y quiets it, keeps its payload
        // and raises invalid only when it is signalling. Otherwise both parts
        // are x * y, x's NaN if it has one.
        const float p = mulf_x_first(__libm_internal_selectf(__libm_internal_isinff(x), y, x), y);
        return pack(__libm_internal_selectf(__libm_internal_ispinff(x), POSINFF, p),
                __libm_internal_selectf(__libm_internal_isninff(x), POSINFF, p));
    }
    // x infinite, y finite: (+0, +-inf) for -inf, (+inf, +-0) for +inf.
    const bool x_negative = __libm_internal_signf(x);
    return pack(__libm_internal_selectf(x_negative, ZEROF, POSINFF),
                __libm_internal_copysignf(__libm_internal_selectf(x_negative, POSINFF, ZEROF), y));
}

// The entry: x and y from the low two lanes, the result in the low two.
[[gnu::always_inline]] inline __m128 entry(__m128 z) {
    const float x = _mm_cvtss_f32(z);
    const float y = _mm_cvtss_f32(_mm_shuffle_ps(z, z, 0x55));
    if (__libm_internal_isnormalf(x) & keeps_quotient_normalf(y)) [[likely]] {
        return general<false>(x, y, x, y);  // widening a normal float is exact
    }
    return sort_and_compute(x, y);
}

}  // namespace
}  // namespace qera::csqrtf

#include "qera_libmc_csqrtf_entry.h"
