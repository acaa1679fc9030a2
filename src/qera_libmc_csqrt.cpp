// csqrt_scalar: principal square root of a double-precision complex value.
//
// The general case, both parts finite and non-zero, is recognised by one
// integer test per part and computed in the x87 80-bit format, whose exponent
// range holds x^2 + y^2 for every finite binary64 pair, so no operand is ever
// scaled. Everything else (NaNs, infinities, values on the axes) is sorted
// out by integer tests on the bit patterns, off the hot path.
#include "qera_libmc.h"

#include <cstdint>
#include <type_traits>

#include "qera_libmc_fpbits.h"
#include "qera_libmc_scalar.h"

static_assert(sizeof(qera_libmc_complex) == 2 * sizeof(double) &&
                  alignof(qera_libmc_complex) == alignof(double) &&
                  std::is_trivially_copyable_v<qera_libmc_complex>,
              "std::complex<double> must be laid out as two doubles, real part first");

namespace {

// x * y in binary64 with x as the first operand of mulsd. When both operands
// are NaN, SSE2 returns the first operand's NaN made quiet, so pinning the
// operand order keeps x's payload; the compiler would be free to commute a
// plain x * y. Invalid is raised when either operand is a signalling NaN.
inline double mul_x_first(double x, double y) {
    __asm__("mulsd %1, %0" : "+x"(x) : "x"(y));
    return x;
}

// Raises underflow (and inexact): 2^-1022 * 2^-1022 = 2^-2044 is tiny and
// inexact in every rounding mode. The product exists only for its flags, so
// its operand is read through volatile (it cannot be folded at compile time)
// and it is stored to a volatile (it cannot be deleted); it is never read.
[[gnu::always_inline]] inline void raise_underflow() {
    volatile double min_normal = _DBL_MIN_NORMAL;
    const double m = min_normal;
    [[maybe_unused]] volatile double scratch;
    scratch = m * m;
}

// The general case: x and y finite and non-zero (the caller guarantees it).
//
// For such inputs every intermediate lies between 2^-2148 and 2^2049 in
// magnitude, far inside the normal range of the extended format
// (2^-16382 .. 2^16384): the sum of squares, its root, the halved sum, its
// root and the quotient are never infinite, zero or subnormal, so there is no
// overflow, no divide-by-zero and no invalid here.
//
// Both signs of x share one sequence of operations. With r = |z|, the root
// part is sqrt((|x| + r) / 2): for x > 0 that is (x + r) / 2, for x < 0 it is
// (r - x) / 2, the very same rounded operation since r - x is r + |x| (no
// cancellation either way); x^2 and |x|^2 are the same rounded product. The
// quotient part is (y / 2) / root. Each is rounded to binary64 once. For
// x > 0 the root part is the real part and the quotient part the imaginary
// one; for x < 0 they trade places, the quotient part losing its sign (a zero
// becomes +0) and the root part taking the sign of y. The places are chosen
// without a branch, since the sign of x may well be as likely either way.
//
// The root part always lands in the normal binary64 range (between about
// 2^-537.5 and 2^512.2), so only the quotient part can round into the
// subnormal range or to zero; its conversion then raises underflow with
// inexact. A quotient part that comes out subnormal and exact raises nothing
// there, so underflow is raised for it explicitly.
[[gnu::always_inline]] inline qera_libmc_complex __qera_internal_csqrt(double x, double y) {
    const long double ax = __libm_internal_abs(x);  // widening is exact
    const long double ye = y;
    const long double r = __libm_internal_sqrtl(ax * ax + ye * ye);
    const long double s = __libm_internal_sqrtl((ax + r) * HALFL);

    const double root = static_cast<double>(s);
    const double quotient = static_cast<double>((HALFL * ye) / s);

    // Only the quotient part can be subnormal, and only for a small y: the
    // root part is at most 2^512.2, so |y| >= 2^-508 keeps the quotient
    // |y| / (2 * root) above 2^-1021.2, normal however it rounds. That test
    // reads the input, so it is settled long before the arithmetic ends.
    if (__libm_internal_magnitude_below(y, 0x1p-508)) [[unlikely]] {
        if (__libm_internal_issubnormal(quotient)) {
            raise_underflow();
        }
    }
    if (__libm_internal_sign(x) == 0) {
        return {root, quotient};
    }
    const double u = __libm_internal_abs(quotient);
    const double v = __libm_internal_copysign(root, y);
    return {u, v};
}

// x or y is a zero, an infinity or a NaN. Every part returned here is a
// constant, an input NaN made quiet, a zero, or a square root (or its
// negation) of magnitude at least 2^-537.5, never a subnormal.
[[gnu::noinline]] qera_libmc_complex sort_and_compute(double x, double y) {
    if (__libm_internal_isfinite(x) && __libm_internal_isfinite(y)) {
        if (__libm_internal_iszero(x)) {
            // sqrt(iy) = sqrt(|y|/2) (1 + i sign(y)). The halving is exact in
            // extended even for a subnormal y, and t is +0 or at least
            // 2^-537.5, so nothing underflows. y = +-0 gives (+0, +-0).
            const double t = static_cast<double>(__libm_internal_sqrtl(HALFL * __libm_internal_abs(y)));
            return {t, __libm_internal_copysign(t, y)};
        }
        // y is a zero and x is not. 0 - x is exact and is |x| for x < 0; the
        // root is at least 2^-537, so only inexact. For x < 0 the root is the
        // imaginary part with the sign of y (0 - root for y = -0), for x > 0
        // the real part, beside y's zero.
        const double root = __libm_internal_sqrt(__libm_internal_abs(x));
        if (__libm_internal_sign(x)) {
            return {ZEROA, __libm_internal_copysign(root, y)};
        }
        return {root, y};
    }

    // An infinite y decides the result whatever x is, even a NaN; nothing is
    // raised, not even for a signalling NaN x.
    if (__libm_internal_isinf(y)) {
        return {POSINFA, __libm_internal_sign(y) ? NEGINFA : POSINFA};
    }
    if (__libm_internal_isnan(x) || __libm_internal_isnan(y)) {
        // With x infinite, y is the NaN; y * y quiets it, keeps its payload
        // and raises invalid only when it is signalling.
        if (__libm_internal_isninf(x)) {
            return {y * y, POSINFA};
        }
        if (__libm_internal_ispinf(x)) {
            return {POSINFA, y * y};
        }
        const double p = mul_x_first(x, y);
        return {p, p};
    }
    // x is an infinity and y finite; the sign of y, -0 included, picks the
    // sign of the imaginary part.
    if (__libm_internal_sign(x)) {
        return {ZEROA, __libm_internal_sign(y) ? NEGINFA : POSINFA};
    }
    return {POSINFA, __libm_internal_sign(y) ? NZEROA : ZEROA};
}

}  // namespace

extern "C" qera_libmc_complex csqrt_scalar(qera_libmc_complex z) noexcept {
    const double x = z.real();
    const double y = z.imag();
    if (__libm_internal_isfinite_nonzero(x) & __libm_internal_isfinite_nonzero(y)) [[likely]] {
        return __qera_internal_csqrt(x, y);
    }
    return sort_and_compute(x, y);
}
