// SPDX-License-Identifier: MIT
// The hardware square roots behind sqrt_scalar and sqrtl_scalar, as inline
// functions, so that the library's own calls cost one instruction each.
//
// Written as volatile inline assembly: the compiler can neither fold them
// against a constant (which would lose the inexact flag), nor turn them into
// a call of the C library's errno-setting sqrt, nor move them across a branch
// or delete one whose result is unused (either would raise invalid or inexact
// on a path that never took the root, or lose a raise). Each is correctly
// rounded in the caller's rounding mode (fsqrt also to the x87 precision
// control) and raises exactly what IEEE 754 asks of a square root: invalid
// for a negative or signalling-NaN operand, inexact when the root is not
// representable.
// An inline call also keeps a long double in st(0): an out-of-line call would
// pass it through memory, as the x86-64 calling convention requires.
#ifndef QERA_LIBMC_SCALAR_H
#define QERA_LIBMC_SCALAR_H

namespace {

[[gnu::always_inline]] inline double __libm_internal_sqrt(double x) {
    double r;
    __asm__ volatile("sqrtsd %1, %0" : "=x"(r) : "x"(x));
    return r;
}

[[gnu::always_inline]] inline long double __libm_internal_sqrtl(long double x) {
    // fsqrt works on st(0) in place.
    __asm__ volatile("fsqrt" : "+t"(x));
    return x;
}

}  // namespace

#endif
