// SPDX-License-Identifier: MIT
// The complex square root transcribed step by step, kept plain for checking.
//
// Classification is done here with its own masks and NaN results are built
// from the quieting rule directly, so a fault in the library's predicates or
// in its operand order for x*y shows up as a difference.
#include "reference_csqrt.h"

#include <cfenv>
#include <cstdint>

#include "fp_support.h"
#include "qera_libmc.h"

namespace {

// Computes a complex square root by handling special values case by case in rows and leaving
// finite operands with both parts nonzero to general. Values are classified by their bit patterns,
// so the tests themselves raise no floating-point flags. The entry point then raises underflow
// when either part of the result is subnormal.
constexpr std::uint64_t SIGN = 0x8000'0000'0000'0000u;
constexpr std::uint64_t EXPONENT = 0x7FF0'0000'0000'0000u;
constexpr std::uint64_t QUIET = 0x0008'0000'0000'0000u;
constexpr std::uint64_t FRACTION = 0x000F'FFFF'FFFF'FFFFu;

// With the sign cleared, infinity equals EXPONENT exactly and any larger pattern is a NaN, so
// 0x7FF0000000000001 counts and 0x7FF0000000000000 does not.
bool is_nan(double v) { return (measure::bits_of(v) & ~SIGN) > EXPONENT; }
bool is_snan(double v) { return is_nan(v) && (measure::bits_of(v) & QUIET) == 0; }
bool is_pinf(double v) { return measure::bits_of(v) == EXPONENT; }
bool is_ninf(double v) { return measure::bits_of(v) == (SIGN | EXPONENT); }
bool is_negzero(double v) { return measure::bits_of(v) == SIGN; }
bool is_subnormal(double v) { return (measure::bits_of(v) & EXPONENT) == 0 && (measure::bits_of(v) & FRACTION) != 0; }
double quiet(double v) { return measure::from_bits<double>(measure::bits_of(v) | QUIET); }

const double INF = measure::from_bits<double>(EXPONENT);

std::complex<double> general(double x, double y) {
    const long double X = x;
    const long double Y = y;
    const long double n = X * X + Y * Y;
    const long double r = sqrtl_scalar(n);
    double u;
    double v;
    // The sign of x picks the sum that cannot cancel. For 3+4i, r is 5, s is 2 and v is 1; for
    // -3+4i, t is 2, giving 1+2i.
    if (x > 0.0) {
        const long double s = sqrtl_scalar((X + r) * 0.5L);
        u = static_cast<double>(s);
        v = static_cast<double>((0.5L * Y) / s);
    } else {
        const long double t = sqrtl_scalar((r - X) * 0.5L);
        const double w = static_cast<double>((0.5L * Y) / t);
        u = w < 0.0 ? -w : (w > 0.0 ? w : 0.0);
        v = static_cast<double>(t);
    }
    if (y < 0.0 && v > 0.0) {
        v = -v;
    } else if (y >= 0.0 && v < 0.0) {
        v = -v;
    }
    return {u, v};
}

std::complex<double> rows(double x, double y) {
    if (is_nan(x) || is_nan(y)) {
        // An infinite y wins even over a NaN x, and returning here first keeps a signalling x from
        // raising invalid.
        if (is_ninf(y)) return {INF, -INF};
        if (is_pinf(y)) return {INF, INF};
        if (is_snan(x) || is_snan(y)) std::feraiseexcept(FE_INVALID);
        if (is_ninf(x)) return {quiet(y), INF};
        if (is_pinf(x)) return {INF, quiet(y)};
        const double p = is_nan(x) ? quiet(x) : quiet(y);
        return {p, p};
    }
    if (is_ninf(y)) return {INF, -INF};
    if (is_pinf(y)) return {INF, INF};
    // -0.0 < 0.0 is false, so negative zero needs its own test.
    const bool y_negative = y < 0.0 || is_negzero(y);
    if (is_ninf(x)) return {0.0, y_negative ? -INF : INF};
    if (is_pinf(x)) return {INF, y_negative ? -0.0 : 0.0};
    if (x < 0.0) {
        if (y == 0.0) {
            const double root = sqrt_scalar(-x);
            return {0.0, is_negzero(y) ? -root : root};
        }
        return general(x, y);
    }
    if (x > 0.0) {
        if (y == 0.0) return {sqrt_scalar(x), is_negzero(y) ? -0.0 : 0.0};
        return general(x, y);
    }
    // Only x = +0 or -0 gets here. Halving in long double keeps the lost bit of a smallest
    // subnormal y; y = 8 gives 2+2i.
    const double t = static_cast<double>(sqrtl_scalar(0.5L * fabs_scalar(y)));
    return {t, copysign_scalar(t, y)};
}

}  // namespace

std::complex<double> reference_csqrt(double x, double y) {
    const std::complex<double> r = rows(x, y);
    if (is_subnormal(r.real()) || is_subnormal(r.imag())) {
        // The volatile operands keep this underflowing product from being folded away at compile
        // time.
        volatile double tiny = 0x1p-1022;
        [[maybe_unused]] volatile double product = tiny * tiny;
    }
    return r;
}
