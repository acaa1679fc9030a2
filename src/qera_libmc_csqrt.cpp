// csqrt_scalar: principal square root of a double-precision complex value.
//
// Special values (NaNs, infinities, values on the axes) are sorted out by
// integer tests on the bit patterns and a few comparisons with zero. The
// general case, both parts finite and non-zero, is computed in the x87 80-bit
// format, whose exponent range holds x^2 + y^2 for every finite binary64 pair,
// so no operand is ever scaled.
#include "qera_libmc.h"

#include <type_traits>

#include "qera_libmc_fpbits.h"

static_assert(sizeof(qera_libmc_complex) == 2 * sizeof(double) &&
                  alignof(qera_libmc_complex) == alignof(double) &&
                  std::is_trivially_copyable_v<qera_libmc_complex>,
              "std::complex<double> must be laid out as two doubles, real part first");

namespace {

// A double-precision complex value as its two parts, real part first.
struct complex_parts {
    double re;
    double im;
};

// x * y in binary64 with x as the first operand of mulsd. When both operands
// are NaN, SSE2 returns the first operand's NaN made quiet, so pinning the
// operand order keeps x's payload; the compiler would be free to commute a
// plain x * y. Invalid is raised when either operand is a signalling NaN.
inline double mul_x_first(double x, double y) {
    __asm__("mulsd %1, %0" : "+x"(x) : "x"(y));
    return x;
}

// The general case: x and y finite and non-zero (the caller guarantees it).
//
// For such inputs every intermediate lies between 2^-2148 and 2^2049 in
// magnitude, far inside the normal range of the extended format
// (2^-16382 .. 2^16384): the sum of squares, its root, the halved sums, their
// roots and the quotients are never infinite, zero or subnormal, so there is
// no overflow, no divide-by-zero and no invalid here. Each part is rounded to
// binary64 once. The square-root part always lands in the normal binary64
// range (between about 2^-537.5 and 2^512.2); only the quotient part can round
// into the subnormal range or to zero, and its conversion then raises
// underflow with inexact.
complex_parts __qera_internal_csqrt(complex_parts z) {
    const double x = z.re;
    const double y = z.im;
    const long double xe = x;  // widening is exact
    const long double ye = y;
    const long double n = xe * xe + ye * ye;
    const long double r = sqrtl_scalar(n);  // |z|

    double u;
    double v;
    if (x > ZEROA) {
        const long double s = sqrtl_scalar((xe + r) * HALFL);
        u = static_cast<double>(s);
        v = static_cast<double>((HALFL * ye) / s);
    } else {
        // r - x is r + |x|: no cancellation.
        const long double t = sqrtl_scalar((r - xe) * HALFL);
        const double w = static_cast<double>((HALFL * ye) / t);
        if (w < ZEROA) {
            u = ZEROA - w;  // exact
        } else if (w > ZEROA) {
            u = w;
        } else {
            u = ZEROA;  // a quotient that rounded to zero gives +0 as real part
        }
        v = static_cast<double>(t);
    }

    // The imaginary part takes the sign of y; a zero v is left as it is.
    if (y < ZEROA) {
        if (v > ZEROA) {
            v = ZEROA - v;
        }
    } else if (v < ZEROA) {
        v = ZEROA - v;
    }
    return {u, v};
}

complex_parts sort_and_compute(double x, double y) {
    // A NaN in either part. Nothing below meets a NaN, so no comparison
    // raises invalid.
    if (__libm_internal_isnan(x) || __libm_internal_isnan(y)) {
        if (__libm_internal_isninf(y)) {
            return {POSINFA, NEGINFA};
        }
        if (__libm_internal_ispinf(y)) {
            return {POSINFA, POSINFA};
        }
        // Here y is the NaN; y * y quiets it, keeps its payload and raises
        // invalid only when it is signalling.
        if (__libm_internal_isninf(x)) {
            return {y * y, POSINFA};
        }
        if (__libm_internal_ispinf(x)) {
            return {POSINFA, y * y};
        }
        const double p = mul_x_first(x, y);
        return {p, p};
    }

    if (__libm_internal_isninf(y)) {
        return {POSINFA, NEGINFA};
    }
    if (__libm_internal_ispinf(y)) {
        return {POSINFA, POSINFA};
    }
    if (__libm_internal_isninf(x)) {
        if (ZEROA > y || __libm_internal_isnegzero(y)) {
            return {ZEROA, NEGINFA};
        }
        return {ZEROA, POSINFA};
    }
    if (__libm_internal_ispinf(x)) {
        if (ZEROA > y || __libm_internal_isnegzero(y)) {
            return {POSINFA, NZEROA};
        }
        return {POSINFA, ZEROA};
    }

    // Both finite from here on.
    if (ZEROA > x) {
        if (y == ZEROA) {
            // 0 - x is exact; the root is at least 2^-537, so only inexact.
            if (__libm_internal_isnegzero(y)) {
                return {ZEROA, ZEROA - sqrt_scalar(ZEROA - x)};
            }
            return {ZEROA, sqrt_scalar(ZEROA - x)};
        }
        return __qera_internal_csqrt({x, y});
    }
    if (x > ZEROA) {
        if (y == ZEROA) {
            if (__libm_internal_isnegzero(y)) {
                return {sqrt_scalar(x), NZEROA};
            }
            return {sqrt_scalar(x), ZEROA};
        }
        return __qera_internal_csqrt({x, y});
    }

    // x is a zero: sqrt(iy) = sqrt(|y|/2) (1 + i sign(y)). The halving is
    // exact in extended even for a subnormal y, and t is +0 or at least
    // 2^-537.5, so nothing underflows. y = +-0 gives (+0, +-0).
    const double t = static_cast<double>(sqrtl_scalar(HALFL * fabs_scalar(y)));
    return {t, copysign_scalar(t, y)};
}

// Raises underflow (and inexact) when a result part is subnormal, including
// an exactly representable one: 2^-1022 * 2^-1022 = 2^-2044 is tiny and
// inexact in every rounding mode. The product exists only for its flags, so
// its operand is read through volatile (it cannot be folded at compile time)
// and it is stored to a volatile (it cannot be deleted); it is never read.
inline void signal_subnormal(complex_parts p) {
    if (__libm_internal_issubnormal(p.re) || __libm_internal_issubnormal(p.im)) {
        volatile double min_normal = _DBL_MIN_NORMAL;
        const double m = min_normal;
        [[maybe_unused]] volatile double scratch;
        scratch = m * m;
    }
}

}  // namespace

extern "C" qera_libmc_complex csqrt_scalar(qera_libmc_complex z) noexcept {
    const complex_parts in = __builtin_bit_cast(complex_parts, z);
    const complex_parts out = sort_and_compute(in.re, in.im);
    signal_subnormal(out);
    return __builtin_bit_cast(qera_libmc_complex, out);
}
