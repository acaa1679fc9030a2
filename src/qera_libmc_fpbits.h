// SPDX-License-Identifier: MIT
// Bit-level view of binary64: classification predicates and named constants.
//
// Everything here reads a double through its bit pattern with integer
// operations only, so no predicate ever raises a floating-point exception
// (not even for a signalling NaN) and none depends on the rounding mode.
// Everything has internal linkage: each unit that includes this header gets
// its own private copy and nothing here is ever exported.
#ifndef QERA_LIBMC_FPBITS_H
#define QERA_LIBMC_FPBITS_H

#include <cfloat>
#include <cstdint>

// The extended working format must be the x87 80-bit format: 64-bit
// significand and 15-bit exponent. With any other long double (for instance
// -mlong-double-64, or a target without the x87 unit) the range argument that
// lets the general case skip all scaling no longer holds.
static_assert(LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && LDBL_MIN_EXP == -16381,
              "qera_libmc needs long double to be the x87 80-bit extended format "
              "(64-bit significand, 15-bit exponent); this target's long double is not");
// NaNs, infinities, signed zeros and the status flags are the routine's
// business: the build's own options undo any fast-math mode of the user's
// flags, and this stops a build where they did not.
#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#  error "qera_libmc must not be compiled in a fast-math mode (-ffast-math, -ffinite-math-only)"
#endif
static_assert(sizeof(double) == 8 && FLT_RADIX == 2 && DBL_MANT_DIG == 53,
              "qera_libmc needs double to be IEEE 754 binary64");

namespace {

// ---- raw access -----------------------------------------------------------

constexpr std::uint64_t __libm_internal_bits(double x) { return __builtin_bit_cast(std::uint64_t, x); }
constexpr double __libm_internal_from_bits(std::uint64_t b) { return __builtin_bit_cast(double, b); }

// The high 32-bit word of a binary64: sign (bit 31), biased exponent (bits
// 20..30), top 20 fraction bits.
constexpr std::uint32_t __libm_internal_high_word(double x) {
    return static_cast<std::uint32_t>(__libm_internal_bits(x) >> 32);
}

// ---- classification -------------------------------------------------------

// The predicates below test the two words together, as one 64-bit integer:
// "high == H and low == L" is "bits == H:L", and a pattern test spanning both
// words costs one comparison instead of two branches.

// Every NaN, quiet or signalling, of either sign: exponent all ones and a
// non-zero fraction in either word. With the sign shifted out, exactly the
// patterns above that of infinity.
constexpr int __libm_internal_isnan(double x) {
    return (__libm_internal_bits(x) << 1) > 0xFFE0'0000'0000'0000u;
}

// Exactly +infinity: high word 0x7FF0'0000, low word 0.
constexpr int __libm_internal_ispinf(double x) { return __libm_internal_bits(x) == 0x7FF0'0000'0000'0000u; }

// Exactly -infinity: high word 0xFFF0'0000, low word 0.
constexpr int __libm_internal_isninf(double x) { return __libm_internal_bits(x) == 0xFFF0'0000'0000'0000u; }

// Biased exponent field zero and fraction non-zero, either sign. With the
// sign shifted out, subnormals are the patterns 2 .. 0x001F'FFFF'FFFF'FFFE;
// subtracting one sends a zero to the top, so one unsigned comparison does.
constexpr int __libm_internal_issubnormal(double x) {
    return (__libm_internal_bits(x) << 1) - 1 < 0x001F'FFFF'FFFF'FFFFu;
}

// Finite and not a zero, either sign. Shifting the sign out leaves
// 2 * |x| as an integer; subtracting one sends a zero to the top of the range,
// so a single unsigned comparison rejects zeros, infinities and NaNs.
constexpr int __libm_internal_isfinite_nonzero(double x) {
    return (__libm_internal_bits(x) << 1) - 1 < 0xFFDF'FFFF'FFFF'FFFFu;
}

// Not an infinity and not a NaN: the exponent field is not all ones.
constexpr int __libm_internal_isfinite(double x) {
    return (__libm_internal_high_word(x) & 0x7FF0'0000u) != 0x7FF0'0000u;
}

// Either infinity.
constexpr int __libm_internal_isinf(double x) {
    return (__libm_internal_bits(x) << 1) == 0xFFE0'0000'0000'0000u;
}

// +0 or -0.
constexpr int __libm_internal_iszero(double x) { return (__libm_internal_bits(x) << 1) == 0; }

// t <= |x| < infinity, for a positive finite t. Non-negative doubles order as
// their bit patterns; with the signs shifted out, the finite magnitudes from
// t up are one interval of integers, and one unsigned comparison of the
// offset from its start tests it (what lies below wraps to the top).
constexpr int __libm_internal_isfinite_at_least(double x, double t) {
    const std::uint64_t lo = __libm_internal_bits(t) << 1;
    return (__libm_internal_bits(x) << 1) - lo < 0xFFE0'0000'0000'0000u - lo;
}

// ---- sign operations ------------------------------------------------------
// Quiet operations on the sign bit alone: they raise nothing and never quiet
// a NaN. The compiler's built-ins are exactly that (an andpd or orpd with a
// mask on x86-64), and they keep the value in an SSE register.

constexpr std::uint64_t SIGN_BIT = 0x8000'0000'0000'0000u;  // the binary64 sign bit

// The sign bit alone, in place: 0 or 0x8000'0000'0000'0000.
constexpr std::uint64_t __libm_internal_sign(double x) { return __libm_internal_bits(x) & SIGN_BIT; }

// The magnitude of x: its pattern with the sign bit cleared.
constexpr double __libm_internal_abs(double x) { return __builtin_fabs(x); }

// The magnitude of x with the sign bit of y.
constexpr double __libm_internal_copysign(double x, double y) { return __builtin_copysign(x, y); }

// c ? a : b, chosen on the bits with a mask, so that no branch depends on c.
constexpr double __libm_internal_select(bool c, double a, double b) {
    const std::uint64_t mask = 0 - static_cast<std::uint64_t>(c);
    return __libm_internal_from_bits((__libm_internal_bits(a) & mask) | (__libm_internal_bits(b) & ~mask));
}

// ---- named constants ------------------------------------------------------

constexpr double ZEROA = __libm_internal_from_bits(0x0000'0000'0000'0000u);            // +0.0
constexpr double POSINFA = __libm_internal_from_bits(0x7FF0'0000'0000'0000u);          // +infinity
constexpr double _DBL_MIN_NORMAL = __libm_internal_from_bits(0x0010'0000'0000'0000u);  // 2^-1022

// The half constant, 0.5 (0x3F00'0000 as a binary32). The x87 multiplies by
// it from this binary32 operand (fmuls), which it widens exactly: the product
// is the one by 0.5 in the extended format (sign/exponent 0x3FFE, significand
// 0x8000'0000'0000'0000).
constexpr float HALF = __builtin_bit_cast(float, 0x3F00'0000u);

}  // namespace

// ---- binary32 ---------------------------------------------------------------
// The same view of a float: sign bit 31, biased exponent bits 23..30,
// fraction bits 0..22.

namespace {

constexpr std::uint32_t __libm_internal_bits32(float x) { return __builtin_bit_cast(std::uint32_t, x); }
constexpr float __libm_internal_from_bits32(std::uint32_t b) { return __builtin_bit_cast(float, b); }

// Every NaN of either sign: with the sign shifted out, the patterns above
// that of infinity.
constexpr int __libm_internal_isnanf(float x) { return (__libm_internal_bits32(x) << 1) > 0xFF00'0000u; }

// Exactly +infinity, exactly -infinity, either infinity.
constexpr int __libm_internal_ispinff(float x) { return __libm_internal_bits32(x) == 0x7F80'0000u; }
constexpr int __libm_internal_isninff(float x) { return __libm_internal_bits32(x) == 0xFF80'0000u; }
constexpr int __libm_internal_isinff(float x) { return (__libm_internal_bits32(x) << 1) == 0xFF00'0000u; }

// Not an infinity and not a NaN: the exponent field is not all ones.
constexpr int __libm_internal_isfinitef(float x) {
    return (__libm_internal_bits32(x) & 0x7F80'0000u) != 0x7F80'0000u;
}

// A normal float, either sign: 2 * |x| as an integer lies in
// [0x0100'0000, 0xFF00'0000), one interval, tested with one comparison.
constexpr int __libm_internal_isnormalf(float x) {
    return (__libm_internal_bits32(x) << 1) - 0x0100'0000u < 0xFE00'0000u;
}

// +0 or -0.
constexpr int __libm_internal_iszerof(float x) { return (__libm_internal_bits32(x) << 1) == 0; }

// The sign bit alone, in place: 0 or 0x8000'0000.
constexpr std::uint32_t __libm_internal_signf(float x) { return __libm_internal_bits32(x) & 0x8000'0000u; }

constexpr float __libm_internal_copysignf(float x, float y) { return __builtin_copysignf(x, y); }

// c ? a : b on the bits, with a mask.
constexpr float __libm_internal_selectf(bool c, float a, float b) {
    const std::uint32_t mask = 0 - static_cast<std::uint32_t>(c);
    return __libm_internal_from_bits32((__libm_internal_bits32(a) & mask) | (__libm_internal_bits32(b) & ~mask));
}

constexpr float ZEROF = __libm_internal_from_bits32(0x0000'0000u);    // +0.0f
constexpr float POSINFF = __libm_internal_from_bits32(0x7F80'0000u);  // +infinity

}  // namespace

#endif
