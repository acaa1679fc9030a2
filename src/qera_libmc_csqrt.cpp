// SPDX-License-Identifier: MIT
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

#include "qera_libmc_csqrt_nonfinite.h"
#include "qera_libmc_fpbits.h"
#include "qera_libmc_scalar.h"

static_assert(sizeof(qera_libmc_complex) == 2 * sizeof(double) &&
                  alignof(qera_libmc_complex) == alignof(double) &&
                  std::is_trivially_copyable_v<qera_libmc_complex>,
              "std::complex<double> must be laid out as two doubles, real part first");

namespace {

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

// sqrt(a / 2) for a finite a >= 0, rounded to binary64: a / 2 is formed in
// extended, where it is exact even for a subnormal a, its root is rounded
// once in the caller's rounding mode and precision control, and then once
// more to binary64 by the store. It raises inexact when the root is not
// representable, and the x87 denormal-operand flag when a is subnormal.
//
// One volatile asm that takes a from memory and writes the root to memory:
// a and the result are two objects in two stack slots, so the store of one
// call's root and the load of the next call's operand never meet in one
// slot, where the processor's memory-dependence prediction can stall them
// (doc/performance.md). The asm pushes one x87 register and pops it again,
// hence the clobber.
inline double half_root(double a) {
    double t;
    __asm__ volatile("fldl %1\n\tfmuls %2\n\tfsqrt\n\tfstpl %0"
                     : "=m"(t)
                     : "m"(a), "m"(HALF)
                     : "st");
    return t;
}

// The extended arithmetic of the general case, for a = |x| and y: n = a*a +
// y*y, r = sqrt(n), s = sqrt((a + r) * 0.5), root = s and quotient =
// (0.5 * y) / s, each operation rounded to the 64-bit significand under the
// x87 control word and each part rounded once to binary64 by its store.
// One block, so that its operands and its two results are distinct memory
// objects: when the compiler moves them through one reused stack slot, a
// store of one call and a load of the next meet there, and the processor's
// memory-dependence prediction can stall them (doc/performance.md).
inline void extended_core(double a, double y, double& root, double& quotient) {
    __asm__ volatile(
        "fldl %[a]\n\t"            // a
        "fld %%st(0)\n\t"          // a, a
        "fmul %%st(0), %%st\n\t"   // a*a, a
        "fldl %[y]\n\t"            // y, a*a, a
        "fmul %%st(0), %%st\n\t"   // y*y, a*a, a
        "faddp %%st, %%st(1)\n\t"  // n, a
        "fsqrt\n\t"                // r, a
        "faddp %%st, %%st(1)\n\t"  // a + r
        "fmuls %[half]\n\t"        // (a + r) * 0.5, exact
        "fsqrt\n\t"                // s
        "fstl %[root]\n\t"         // s
        "fldl %[y]\n\t"            // y, s
        "fmuls %[half]\n\t"        // 0.5 * y, s (exact)
        "fdivp %%st, %%st(1)\n\t"  // (0.5 * y) / s: in AT&T syntax this is Intel's fdivrp,
                                   // st(1) = st / st(1), then a pop
        "fstpl %[quotient]"
        : [root] "=m"(root), [quotient] "=m"(quotient)
        : [a] "m"(a), [y] "m"(y), [half] "m"(HALF)
        : "st", "st(1)", "st(2)");
}

// The smallest |y| for which the quotient part of the general case is always
// normal (see below).
constexpr double QUOTIENT_NORMAL_FROM = 0x1p-508;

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
// quotient part is y / 2 divided by that root, still in extended. Each part
// is rounded to binary64 once. For
// x > 0 the root part is the real part and the quotient part the imaginary
// one; for x < 0 they trade places, the quotient part losing its sign (a zero
// becomes +0) and the root part taking the sign of y.
//
// The root part always lands in the normal binary64 range (between about
// 2^-537.5 and 2^512.2). The quotient part can round into the subnormal range
// or to zero, and its conversion then raises underflow with inexact; one that
// comes out subnormal and exact raises nothing there, so underflow is raised
// for it explicitly. That needs a small y: the root part being at most
// 2^512.2, |y| >= 2^-508 keeps the quotient |y| / (2 root) above 2^-1021.2,
// normal however it rounds. The caller knows which case it has, so the common
// one carries no test.
template <bool small_y>
[[gnu::always_inline]] inline qera_libmc_complex __qera_internal_csqrt(double x, double y) {
    double root;
    double quotient;
    extended_core(__libm_internal_abs(x), y, root, quotient);

    if (small_y && __libm_internal_issubnormal(quotient)) {
        raise_underflow();
    }
    if (__libm_internal_sign(x) == 0) {
        return {root, quotient};
    }
    return {__libm_internal_abs(quotient), __libm_internal_copysign(root, y)};
}

// Everything but the common case: x or y a zero, an infinity or a NaN, or a
// general case whose y is small. Outside the general case every part returned
// is a constant, an input NaN made quiet, a zero, or a square root (or its
// negation) of magnitude at least 2^-537.5, never a subnormal.
[[gnu::noinline]] qera_libmc_complex sort_and_compute(double x, double y) {
    if (__libm_internal_isfinite(x) & __libm_internal_isfinite(y)) {
        if (__libm_internal_iszero(x)) {
            // sqrt(iy) = sqrt(|y|/2) (1 + i sign(y)). The halving is exact in
            // extended even for a subnormal y, and t is +0 or at least
            // 2^-537.5, so nothing underflows. y = +-0 gives (+0, +-0).
            const double t = half_root(__libm_internal_abs(y));
            return {t, __libm_internal_copysign(t, y)};
        }
        if (__libm_internal_iszero(y)) {
            // |x| is exact (a quiet clear of the sign bit); its root is at
            // least 2^-537, so only inexact. For x > 0 the root is the real
            // part, beside y's zero; for x < 0 it is the imaginary part, with
            // the sign of y (-root for y = -0), beside +0.
            const double root = __libm_internal_sqrt(__libm_internal_abs(x));
            const bool x_negative = __libm_internal_sign(x);
            return {__libm_internal_select(x_negative, ZEROA, root),
                    __libm_internal_copysign(__libm_internal_select(x_negative, root, ZEROA), y)};
        }
        return __qera_internal_csqrt<true>(x, y);
    }

    return csqrt_not_finite(x, y);
}

}  // namespace

// The header declares csqrt_scalar with C's complex type; std::complex<double>
// is the same two doubles in xmm0 and xmm1, and the assembler name makes this
// definition that symbol.
#if defined(__clang__)
#  pragma clang diagnostic push
#  pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" QERA_LIBMC_API qera_libmc_complex csqrt_scalar_entry(qera_libmc_complex z) noexcept __asm__("csqrt_scalar");
#if defined(__clang__)
#  pragma clang diagnostic pop
#endif
// On a 64-byte boundary, as csqrtf_scalar's entry: the fast path then lies
// in cache lines the same way wherever the link places it
// (doc/performance.md).
extern "C" [[gnu::aligned(64)]] qera_libmc_complex csqrt_scalar_entry(qera_libmc_complex z) noexcept {
    const double x = z.real();
    const double y = z.imag();
    if (__libm_internal_isfinite_nonzero(x) &
        __libm_internal_isfinite_at_least(y, QUOTIENT_NORMAL_FROM)) [[likely]] {
        return __qera_internal_csqrt<false>(x, y);
    }
    return sort_and_compute(x, y);
}
