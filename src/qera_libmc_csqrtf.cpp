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

#include "qera_libmc_fpbits.h"
#include "qera_libmc_scalar.h"

static_assert(sizeof(qera_libmc_complexf) == 2 * sizeof(float) &&
                  alignof(qera_libmc_complexf) == alignof(float) &&
                  std::is_trivially_copyable_v<qera_libmc_complexf>,
              "std::complex<float> must be laid out as two floats, real part first");

// A test build of this same file (QERA_LIBMC_CSQRTF_COUNTED) exports the
// routine under another name and counts, per thread, the calls that leave
// the fast path and the exact comparisons they make. The release build has
// neither the counters nor any other state.
#if defined(QERA_LIBMC_CSQRTF_COUNTED)
extern "C" {
extern thread_local unsigned long long qera_libmc_csqrtf_slow_calls;
extern thread_local unsigned long long qera_libmc_csqrtf_exact_decisions;
}
#  define QERA_CSQRTF_SYMBOL "csqrtf_scalar_counted"
#  define QERA_CSQRTF_COUNT(counter) (++(counter))
#else
#  define QERA_CSQRTF_SYMBOL "csqrtf_scalar"
#  define QERA_CSQRTF_COUNT(counter) ((void)0)
#endif

namespace {

// ---- the status register ----------------------------------------------------
// The binary64 evaluation raises inexact and nothing else: every operand and
// result is a normal binary64 far inside the range (or zero), no square root
// has a negative operand and no divisor is zero; the same holds for the
// arithmetic of the slow path. That is only wrong
// when both parts turn out exact; then the caller's MXCSR, read on entry, is
// written back before the final conversions. It holds the control bits the
// caller set, unchanged, and the status bits as they were before the call.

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

// x * y in binary32 with x as the first operand of mulss, so that of two NaNs
// x's is kept (made quiet); invalid when either is signalling. volatile, as
// is every instruction here that raises a flag: never folded, moved or
// dropped.
inline float mulf_x_first(float x, float y) {
    __asm__ volatile("mulss %1, %0" : "+x"(x) : "x"(y));
    return x;
}

// ---- the rounding test --------------------------------------------------------
// Each computed part v' is within a relative 2^-50 of the exact part v, so
// |v' - v| < 2^-49 v'. The boundaries that decide how a positive value
// rounds to binary32, and what it raises, in any of the four modes, all lie on
// this set B:
//   - at and above 2^-126, the binary32 numbers and the midpoints between
//     them: multiples of 2^(E-24) in [2^E, 2^(E+1)), 25 significant bits;
//   - below 2^-126, the multiples of 2^-150 (subnormals and their midpoints;
//     2^-126 - 2^-150 is where upward rounding stops being tiny);
//   - 2^-126 - 2^-151, where round to nearest stops being tiny.
// If no point of B is within 2^-49 v' of v', then v and v' lie in one open
// interval between neighbours in B, and converting v' rounds, and raises
// inexact and underflow, exactly as the exact v would.

constexpr std::uint64_t EXTRA_BITS = (std::uint64_t{1} << 28) - 1;  // binary64 bits below the 25th
constexpr std::uint64_t MIN_NORMALF_AS_DOUBLE = 0x3810'0000'0000'0000u;  // 2^-126 as a binary64

// For v' at least 2^-126: B is every multiple of 2^28 in v''s binary64
// pattern (and below 2^E the finer grid, on which 2^E also lies). |v' - v| <
// 2^-49 v' < 2^(E-48) = 16 binary64 ulps, so being at least 16 ulps from a
// multiple of 2^28 is enough.
inline int far_from_boundary(double v) {
    return ((__libm_internal_bits(v) + 16) & EXTRA_BITS) >= 32;
}

// The point of B nearest to a positive v (nearest when it is within 2^-49 v
// of v, which is all that is needed), and whether it is a binary32 number.
struct boundary {
    double b;
    bool representable;
};

inline boundary nearest_boundary(double v) {
    if (__libm_internal_bits(v) >= MIN_NORMALF_AS_DOUBLE) {
        // Round the pattern to a multiple of 2^28; a carry into the exponent
        // gives 2^(E+1), itself in B.
        const std::uint64_t b = (__libm_internal_bits(v) + (std::uint64_t{1} << 27)) & ~EXTRA_BITS;
        return {__libm_internal_from_bits(b), (b & ((std::uint64_t{1} << 29) - 1)) == 0};
    }
    // v * 2^150 is exact and below 2^24; adding a half and truncating picks
    // the nearest integer k except near a half-integer, where every point of
    // B is far from v anyway.
    const double m = v * 0x1p150;
    const std::int64_t k = static_cast<std::int64_t>(m + 0.5);
    const double b = static_cast<double>(k) * 0x1p-150;
    constexpr double NEAREST_TINY_EDGE = 0x1p-126 - 0x1p-151;
    if (__libm_internal_abs(v - NEAREST_TINY_EDGE) < __libm_internal_abs(v - b)) {
        return {NEAREST_TINY_EDGE, false};
    }
    return {b, (k & 1) == 0};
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

struct wide {
    std::uint64_t w[LIMBS] = {};
};

// m 2^shift, shift >= 0.
inline wide make_wide(std::uint64_t m, int shift) {
    wide r;
    const int limb = shift / 64;
    const int bit = shift % 64;
    r.w[limb] = m << bit;
    if (bit != 0 && limb + 1 < LIMBS) {
        r.w[limb + 1] = m >> (64 - bit);
    }
    return r;
}

inline wide add(const wide& a, const wide& b) {
    wide r;
    unsigned carry = 0;
    for (int i = 0; i < LIMBS; ++i) {
        const unsigned __int128 t = static_cast<unsigned __int128>(a.w[i]) + b.w[i] + carry;
        r.w[i] = static_cast<std::uint64_t>(t);
        carry = static_cast<unsigned>(t >> 64);
    }
    return r;
}

// a - b for a >= b.
inline wide sub(const wide& a, const wide& b) {
    wide r;
    std::uint64_t borrow = 0;
    for (int i = 0; i < LIMBS; ++i) {
        const std::uint64_t t = a.w[i] - b.w[i];
        const std::uint64_t next = (a.w[i] < b.w[i]) | (t < borrow);
        r.w[i] = t - borrow;
        borrow = next;
    }
    return r;
}

// a * b, for a product below 2^896.
inline wide mul(const wide& a, const wide& b) {
    wide r;
    for (int i = 0; i < LIMBS; ++i) {
        if (a.w[i] == 0) {
            continue;
        }
        std::uint64_t carry = 0;
        for (int j = 0; i + j < LIMBS; ++j) {
            const unsigned __int128 t =
                static_cast<unsigned __int128>(a.w[i]) * b.w[j] + r.w[i + j] + carry;
            r.w[i + j] = static_cast<std::uint64_t>(t);
            carry = static_cast<std::uint64_t>(t >> 64);
        }
    }
    return r;
}

inline int compare(const wide& a, const wide& b) {
    for (int i = LIMBS - 1; i >= 0; --i) {
        if (a.w[i] != b.w[i]) {
            return a.w[i] < b.w[i] ? -1 : 1;
        }
    }
    return 0;
}

// |x| for a finite float, in units of 2^-151.
inline wide float_units(float x) {
    const std::uint32_t b = __libm_internal_bits32(x) & 0x7FFF'FFFFu;
    const std::uint32_t e = b >> 23;
    const std::uint32_t f = b & 0x007F'FFFFu;
    if (e == 0) {
        return make_wide(f, 2);  // f 2^-149
    }
    return make_wide(f | 0x0080'0000u, static_cast<int>(e) - 150 + 151);
}

// A positive binary64 point of B, in units of 2^-151: a multiple of 2^-151,
// so the shift right drops only zeros.
inline wide boundary_units(double b) {
    const std::uint64_t bits = __libm_internal_bits(b);
    const std::uint64_t m = (bits & 0x000F'FFFF'FFFF'FFFFu) | 0x0010'0000'0000'0000u;
    const int shift = static_cast<int>(bits >> 52) - 1075 + 151;
    if (shift < 0) {
        return make_wide(m >> -shift, 0);
    }
    return make_wide(m, shift);
}

enum class part { root, quotient };

// The sign of v - b for the exact part v of sqrt(x + iy) (x, y finite, y
// non-zero) and a point b of B.
int exact_side(part which, float x, float y, double b) {
    QERA_CSQRTF_COUNT(qera_libmc_csqrtf_exact_decisions);
    if (b == 0) {
        return 1;  // both parts are positive for y != 0
    }
    const wide X = float_units(x);
    const wide Y = float_units(y);
    const wide B = boundary_units(b);
    const wide two_b2 = mul(make_wide(2, 0), mul(B, B));  // 2b^2 in units of 2^-302
    const wide ax = mul(X, make_wide(1, 151));            // |x| in units of 2^-302
    wide c;
    if (which == part::root) {
        if (compare(two_b2, ax) <= 0) {
            return 1;  // c <= 0 < R
        }
        c = sub(two_b2, ax);
    } else {
        c = add(two_b2, ax);
    }
    const wide r2 = mul(add(mul(X, X), mul(Y, Y)), make_wide(1, 302));  // units of 2^-604
    return compare(r2, mul(c, c));
}

// A positive part settled: the binary64 value to convert and whether the
// part is exact.
struct settled {
    double v;
    bool exact;
};

settled settle(part which, float x, float y, double approx) {
    if (approx == 0) {
        return {approx, true};  // the quotient part of a zero y
    }
    const boundary near = nearest_boundary(approx);
    // approx - b is exact when b is within a factor 2 of approx, which it is
    // whenever the distance matters.
    if (__libm_internal_abs(approx - near.b) > approx * 0x1p-49) {
        return {approx, false};
    }
    const int side = exact_side(which, x, y, near.b);
    if (side == 0) {
        return {near.b, near.representable};
    }
    if (near.b == 0) {
        return {0x1p-200, false};  // far below 2^-150, rounds as any value in (0, 2^-151)
    }
    // One binary64 ulp to the proven side: strictly between b and the next
    // point of B, which is at least 2^-26 b away.
    return {__libm_internal_from_bits(__libm_internal_bits(near.b) + (side > 0 ? 1 : -1)), false};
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

[[gnu::always_inline]] inline __m128 pack(float re, float im) {
    return _mm_unpacklo_ps(_mm_set_ss(re), _mm_set_ss(im));
}

// Off the fast path: at least one part is near a point of B (or the quotient
// is below 2^-126); each such part is settled exactly.
[[gnu::noinline]] __m128 decide(float x, float y, double root, double quotient, const std::uint32_t* status) {
    const std::uint32_t csr = *status;
    QERA_CSQRTF_COUNT(qera_libmc_csqrtf_slow_calls);
    const settled r = settle(part::root, x, y, root);
    const settled q = settle(part::quotient, x, y, __libm_internal_abs(quotient));
    double rv = r.v;
    double qv = __builtin_copysign(q.v, static_cast<double>(y));
    if (r.exact & q.exact) {
        // Nothing raised so far but inexact from the evaluation: give the
        // caller back the status it had; the conversions of exact values
        // raise nothing.
        restore_status(csr, rv, qv);
    }
    return place(x, y, rv, qv);
}

// The general case: x and y finite and non-zero, xd and yd the same values in
// binary64.
//
// x^2 and y^2 are exact in binary64 (48-bit products, at least 2^-298); every
// later value is positive and between 2^-215 and 2^129, so no step overflows,
// underflows or divides by zero. With u = 2^-52 bounding the relative error
// of one binary64 operation in any rounding mode: the sum of squares and its
// root give R (1 + e1), |e1| <= 1.5u + u^2; adding |x| >= 0 keeps that
// relative error and adds u; halving is exact; the root then carries at most
// 2.25u + O(u^2), and the quotient 3.25u + O(u^2), both below 2^-50.
[[gnu::always_inline]] inline __m128 general(float x, float y, double xd, double yd) {
    double ax = __libm_internal_abs(xd);
    std::uint32_t csr;
    read_status(csr, ax, yd);
    const double r = __libm_internal_sqrt(ax * ax + yd * yd);
    const double root = __libm_internal_sqrt((ax + r) * 0.5);
    const double quotient = (0.5 * yd) / root;
    // The root part is at least 2^-75, always in the normal binary32 range;
    // the quotient part takes the fast path only from 2^-126 up.
    const std::uint64_t qbits = __libm_internal_bits(quotient) & ~SIGN_BIT;
    if (far_from_boundary(root) & far_from_boundary(quotient) & (qbits >= MIN_NORMALF_AS_DOUBLE)) [[likely]] {
        return place(x, y, root, quotient);
    }
    return decide(x, y, root, quotient, &csr);
}

// A finite float in binary64, exactly, from its bits: unlike cvtss2sd, it
// reads a subnormal as itself even under denormals-are-zero. A normal float
// moves its exponent and fraction into place; a subnormal one is its integer
// fraction times 2^-149, both exact.
inline double widen(float f) {
    const std::uint32_t b = __libm_internal_bits32(f);
    const std::uint32_t magnitude = b & 0x7FFF'FFFFu;
    const double m = magnitude >= 0x0080'0000u
                         ? __libm_internal_from_bits((static_cast<std::uint64_t>(magnitude) << 29) +
                                                     (std::uint64_t{1023 - 127} << 52))
                         : static_cast<double>(static_cast<std::int32_t>(magnitude)) * 0x1p-149;
    return __libm_internal_from_bits(__libm_internal_bits(m) | (static_cast<std::uint64_t>(b >> 31) << 63));
}

// Everything else: y zero, or a part infinite or NaN.
// Everything else: a subnormal part, a part zero, infinite or NaN.
[[gnu::noinline]] __m128 sort_and_compute(float x, float y) {
    if (__libm_internal_isfinitef(x) & __libm_internal_isfinitef(y)) {
        const double xd = widen(x);
        const double yd = widen(y);
        if ((__libm_internal_iszerof(x) | __libm_internal_iszerof(y)) == 0) {
            return general(x, y, xd, yd);  // a subnormal part
        }
        // On an axis each part is zero or one root t: sqrt(|x|) for y = +-0,
        // beside y itself as the quotient part (the parts are then placed by
        // the sign of x as in the general case, x = -0 included, and -sqrt(-x)
        // rounded as the negative value it is); sqrt(|y| / 2) for x = +-0,
        // with the quotient part t with the sign of y. The halving is exact
        // and the root is one binary64 operation, within a relative 2^-53,
        // well inside what the rounding test allows. (+-0, +-0) gives
        // t = 0, exact, settled off the fast path.
        const bool on_real_axis = __libm_internal_iszerof(y);
        double a = on_real_axis ? __libm_internal_abs(xd) : 0.5 * __libm_internal_abs(yd);
        double b = yd;
        std::uint32_t csr;
        read_status(csr, a, b);
        const double t = __libm_internal_sqrt(a);
        const double quotient = on_real_axis ? b : __builtin_copysign(t, b);
        if (far_from_boundary(t)) [[likely]] {
            return place(x, y, t, quotient);
        }
        return decide(x, y, t, quotient, &csr);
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

// The entry. A float _Complex (std::complex<float>) argument arrives in the
// low 8 bytes of xmm0, real part first, and the result is returned there too:
// the very registers of an __m128 argument and result.
[[gnu::always_inline]] inline __m128 entry(__m128 z) {
    const float x = _mm_cvtss_f32(z);
    const float y = _mm_cvtss_f32(_mm_shuffle_ps(z, z, 0x55));
    if (__libm_internal_isnormalf(x) & __libm_internal_isnormalf(y)) [[likely]] {
        return general(x, y, x, y);  // widening a normal float is exact
    }
    return sort_and_compute(x, y);
}

}  // namespace

#if defined(__clang__)
// clang keeps the complex value in xmm0 through these bit casts, so the
// routine is defined with the type the header declares.
#  pragma clang diagnostic push
#  pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#  if defined(QERA_LIBMC_CSQRTF_COUNTED)
#    define QERA_CSQRTF_NAME csqrtf_scalar_counted
#  else
#    define QERA_CSQRTF_NAME csqrtf_scalar
#  endif
extern "C" QERA_LIBMC_API qera_libmc_complexf QERA_CSQRTF_NAME(qera_libmc_complexf z) noexcept;
extern "C" QERA_LIBMC_API qera_libmc_complexf QERA_CSQRTF_NAME(qera_libmc_complexf z) noexcept {
    const __m128 v = _mm_castpd_ps(_mm_set_sd(__builtin_bit_cast(double, z)));
    return __builtin_bit_cast(qera_libmc_complexf, _mm_cvtsd_f64(_mm_castps_pd(entry(v))));
}
#  pragma clang diagnostic pop
#else
// g++ would pass the complex value through the stack (a store and narrower
// loads that the processor cannot forward, tens of cycles), so the symbol the
// header declares is defined here as a function of __m128, passed and
// returned in the same register.
extern "C" QERA_LIBMC_API __m128 __qera_internal_csqrtf_entry(__m128 z) noexcept __asm__(QERA_CSQRTF_SYMBOL);
extern "C" __m128 __qera_internal_csqrtf_entry(__m128 z) noexcept { return entry(z); }
#endif
