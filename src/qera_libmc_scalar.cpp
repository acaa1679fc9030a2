// The scalar elementary layer: square roots straight from the hardware and
// sign operations on the bits.
//
// The roots are single instructions, so they are correctly rounded in the
// caller's rounding mode and raise exactly what IEEE 754 asks of a square
// root: invalid for a negative or signalling-NaN operand, inexact when the
// root is not representable, nothing else. No errno, no library call. They are
// written as inline assembly so that the compiler cannot fold them against a
// constant (which would lose the inexact flag) or replace them with a call
// into the C library's errno-setting sqrt.
#include "qera_libmc.h"

#include <cstdint>

#include "qera_libmc_fpbits.h"

namespace {
constexpr std::uint64_t SIGN_MASK = 0x8000'0000'0000'0000u;  // the binary64 sign bit
}  // namespace

extern "C" {

double sqrt_scalar(double x) noexcept {
    double r;
    __asm__("sqrtsd %1, %0" : "=x"(r) : "x"(x));
    return r;
}

long double sqrtl_scalar(long double x) noexcept {
    // fsqrt works on st(0) in place; it rounds to the x87 precision control.
    __asm__("fsqrt" : "+t"(x));
    return x;
}

double fabs_scalar(double x) noexcept {
    return __libm_internal_from_bits(__libm_internal_bits(x) & ~SIGN_MASK);
}

double copysign_scalar(double x, double y) noexcept {
    return __libm_internal_from_bits((__libm_internal_bits(x) & ~SIGN_MASK) |
                                     (__libm_internal_bits(y) & SIGN_MASK));
}

}  // extern "C"
