/* SPDX-License-Identifier: MIT */
/* qera_libmc: complex square roots for x86-64 Linux.
 *
 * csqrt_scalar is the principal square root of one double-precision complex
 * value: the real part is never negative (+0 when zero) and the imaginary part
 * has the sign of the input's imaginary part. Special values follow the csqrt
 * rules of Annex G of ISO C. No errno is set; the only side effect is on the
 * calling thread's floating-point status flags (invalid, underflow, inexact;
 * never divide-by-zero or overflow).
 *
 * csqrt_cr_scalar is the same root with every finite part correctly rounded
 * in the caller's rounding mode, and the flags of one correctly rounded
 * operation per part; special values as csqrt_scalar's.
 *
 * csqrtf_scalar is their single-precision sibling, correctly rounded in every
 * rounding mode, with the flags of one correctly rounded operation per part.
 *
 * csqrt_cr_array and csqrtf_array are csqrt_cr_scalar and csqrtf_scalar over
 * arrays, on the processor's vector units: the same results and, after the
 * call, the same flags as the loops.
 *
 * The four scalar functions are the library's own elementary layer:
 * correctly rounded square roots in binary64 and in the x87 extended format,
 * and the sign operations done on the bits.
 *
 * From C (C11), the complex types are double _Complex and float _Complex.
 * From C++ (C++17 or later) they are std::complex<double> and
 * std::complex<float>, through inline functions that call the same exported
 * symbols as C: the types have the same representation and are passed and
 * returned the same way on x86-64.
 */
#ifndef QERA_LIBMC_H
#define QERA_LIBMC_H

/* Checked before any other header is read, so that the message comes first.
 * The routines compute in the x87 80-bit format, and the C++ declaration
 * below relies on the x86-64 System V calling convention, which passes
 * std::complex<double> exactly as double _Complex; the i386 one and the
 * Microsoft x64 one (Windows, MinGW, Cygwin, which define __x86_64__ too) do
 * not, and x32 (__ILP32__) has other pointers. */
#if !defined(__x86_64__)
#  error "qera_libmc targets x86-64 only (__x86_64__ is not defined for this target)"
#endif
#if defined(_WIN32) || defined(__CYGWIN__) || defined(__ILP32__)
#  error "qera_libmc needs the x86-64 System V ABI with 64-bit pointers (not Windows, Cygwin or x32)"
#endif

/* The library's version. While the major version is 0, a new minor version
 * may change the interface. QERA_LIBMC_VERSION is one comparable number,
 * major * 10000 + minor * 100 + patch. */
#define QERA_LIBMC_VERSION_MAJOR 0
#define QERA_LIBMC_VERSION_MINOR 6
#define QERA_LIBMC_VERSION_PATCH 2
#define QERA_LIBMC_VERSION \
    (QERA_LIBMC_VERSION_MAJOR * 10000 + QERA_LIBMC_VERSION_MINOR * 100 + QERA_LIBMC_VERSION_PATCH)

/* Default visibility only while the shared library itself is built (its
 * build defines QERA_LIBMC_BUILDING_SHARED). In the static archive the names
 * are hidden, so a shared object that links the archive does not re-export
 * them. */
#if defined(QERA_LIBMC_BUILDING_SHARED) && defined(__GNUC__)
#  define QERA_LIBMC_API __attribute__((visibility("default")))
#else
#  define QERA_LIBMC_API
#endif

#include <stddef.h>

#if defined(__cplusplus)
/* C++ linkage for what follows in C++, even where a caller wraps this header
 * in extern "C" { } as C headers often are. */
extern "C++" {
#  include <complex>
#  if __cplusplus >= 202002L
#    include <span>
#  endif
}
#  define QERA_LIBMC_NOEXCEPT noexcept
typedef std::complex<double> qera_libmc_complex;
typedef std::complex<float> qera_libmc_complexf;
/* The exported functions take and return C's complex types in both
 * languages (GNU C++ has them as __complex__), so that the C and the C++
 * callers of one program declare the very same function, as a link-time
 * optimiser checks. C++ callers pass std::complex to the inline functions
 * below, which have the same representation and are passed the same way. */
__extension__ typedef __complex__ double qera_libmc_c_complex;
__extension__ typedef __complex__ float qera_libmc_c_complexf;
extern "C" {
#else
#  define QERA_LIBMC_NOEXCEPT
typedef double _Complex qera_libmc_complex;
typedef float _Complex qera_libmc_complexf;
typedef double _Complex qera_libmc_c_complex;
typedef float _Complex qera_libmc_c_complexf;
#endif

#if defined(__cplusplus)
/* In C++ the names csqrt_scalar, csqrtf_scalar and csqrt_cr_scalar are the inline functions
 * on std::complex at the end of this header; the exported symbols are
 * declared here under other names, with C's types. */
#  define QERA_LIBMC_CSQRT_NAME qera_libmc_csqrt_c
#  define QERA_LIBMC_CSQRTF_NAME qera_libmc_csqrtf_c
#  define QERA_LIBMC_CSQRT_CR_NAME qera_libmc_csqrt_cr_c
#  define QERA_LIBMC_CSQRT_CR_ARRAY_NAME qera_libmc_csqrt_cr_array_c
#  define QERA_LIBMC_CSQRT_CR_ARRAY_STRIDED_NAME qera_libmc_csqrt_cr_array_strided_c
#  define QERA_LIBMC_CSQRTF_ARRAY_NAME qera_libmc_csqrtf_array_c
#  define QERA_LIBMC_CSQRTF_ARRAY_STRIDED_NAME qera_libmc_csqrtf_array_strided_c
#  define QERA_LIBMC_SYMBOL(name) __asm__(name)
#else
#  define QERA_LIBMC_CSQRT_NAME csqrt_scalar
#  define QERA_LIBMC_CSQRTF_NAME csqrtf_scalar
#  define QERA_LIBMC_CSQRT_CR_NAME csqrt_cr_scalar
#  define QERA_LIBMC_CSQRT_CR_ARRAY_NAME csqrt_cr_array
#  define QERA_LIBMC_CSQRT_CR_ARRAY_STRIDED_NAME csqrt_cr_array_strided
#  define QERA_LIBMC_CSQRTF_ARRAY_NAME csqrtf_array
#  define QERA_LIBMC_CSQRTF_ARRAY_STRIDED_NAME csqrtf_array_strided
#  define QERA_LIBMC_SYMBOL(name)
#endif

/* Principal square root of z. */
QERA_LIBMC_API qera_libmc_c_complex QERA_LIBMC_CSQRT_NAME(qera_libmc_c_complex z) QERA_LIBMC_NOEXCEPT
    QERA_LIBMC_SYMBOL("csqrt_scalar");

/* Principal square root of a single-precision z (float _Complex in C,
 * std::complex<float> in C++, both passed and returned in xmm0). Every
 * finite part is correctly rounded in the caller's rounding mode, and the
 * flags are those of one correctly rounded operation per part: inexact
 * exactly when a part is not exact, underflow exactly when a part is tiny
 * (after rounding) and inexact. Special values as for csqrt_scalar. */
QERA_LIBMC_API qera_libmc_c_complexf QERA_LIBMC_CSQRTF_NAME(qera_libmc_c_complexf z) QERA_LIBMC_NOEXCEPT
    QERA_LIBMC_SYMBOL("csqrtf_scalar");

/* Principal square root of z with every finite part correctly rounded in
 * the caller's rounding mode (the x87 control word's, which fesetround sets
 * together with MXCSR's), and the flags of one correctly rounded operation
 * per part, as for csqrtf_scalar. Special values as for csqrt_scalar. Results and flags do
 * not depend on the x87 precision control, flush-to-zero or
 * denormals-are-zero. */
QERA_LIBMC_API qera_libmc_c_complex QERA_LIBMC_CSQRT_CR_NAME(qera_libmc_c_complex z) QERA_LIBMC_NOEXCEPT
    QERA_LIBMC_SYMBOL("csqrt_cr_scalar");

/* w[i] = csqrt_cr_scalar(z[i]) for i from 0 to n - 1, and after the call
 * the flags the loop would leave (inexact, underflow, invalid for a
 * signalling NaN), whatever the order of the elements. w may be z (in
 * place); any other overlap is undefined. Elements need only their type's
 * alignment, and nothing outside the n elements is read or written. Rounds
 * in the caller's mode as csqrt_cr_scalar does; MXCSR and the x87 control
 * word are left as they were, earlier flags kept. Runs on AVX-512, AVX2
 * with FMA or a plain loop, chosen at the first call; see
 * qera_libmc_array_path. */
QERA_LIBMC_API void QERA_LIBMC_CSQRT_CR_ARRAY_NAME(const qera_libmc_c_complex *z, qera_libmc_c_complex *w,
                                                   size_t n) QERA_LIBMC_NOEXCEPT
    QERA_LIBMC_SYMBOL("csqrt_cr_array");

/* The same over strided views: element i is z[i * z_stride] and
 * w[i * w_stride], strides in elements and of any sign. w may be z with the
 * same stride. */
QERA_LIBMC_API void QERA_LIBMC_CSQRT_CR_ARRAY_STRIDED_NAME(const qera_libmc_c_complex *z, ptrdiff_t z_stride,
                                                           qera_libmc_c_complex *w, ptrdiff_t w_stride,
                                                           size_t n) QERA_LIBMC_NOEXCEPT
    QERA_LIBMC_SYMBOL("csqrt_cr_array_strided");

/* w[i] = csqrtf_scalar(z[i]) for i from 0 to n - 1, with the loop's flags
 * after the call, under the same rules as csqrt_cr_array; rounds in MXCSR's
 * mode, as csqrtf_scalar does. */
QERA_LIBMC_API void QERA_LIBMC_CSQRTF_ARRAY_NAME(const qera_libmc_c_complexf *z, qera_libmc_c_complexf *w,
                                                 size_t n) QERA_LIBMC_NOEXCEPT
    QERA_LIBMC_SYMBOL("csqrtf_array");

/* The same over strided views, as csqrt_cr_array_strided. */
QERA_LIBMC_API void QERA_LIBMC_CSQRTF_ARRAY_STRIDED_NAME(const qera_libmc_c_complexf *z, ptrdiff_t z_stride,
                                                         qera_libmc_c_complexf *w, ptrdiff_t w_stride,
                                                         size_t n) QERA_LIBMC_NOEXCEPT
    QERA_LIBMC_SYMBOL("csqrtf_array_strided");

/* The array routines' path: "avx512" (512-bit vectors), "avx512-256"
 * (AVX-512 on 256-bit vectors), "avx2" or "loop". Chosen at the first call
 * among those the processor and the operating system support: on AVX-512,
 * the 256-bit path on Intel processors and the 512-bit one elsewhere; or
 * the one the environment variable QERA_LIBMC_ARRAY_PATH names (read once)
 * when the processor has it. */
QERA_LIBMC_API const char *qera_libmc_array_path(void) QERA_LIBMC_NOEXCEPT;

/* Correctly rounded binary64 square root (the SSE2 sqrtsd instruction). */
QERA_LIBMC_API double sqrt_scalar(double x) QERA_LIBMC_NOEXCEPT;

/* Correctly rounded square root in the x87 extended format (fsqrt), rounded
 * under the x87 unit's current rounding and precision control. */
QERA_LIBMC_API long double sqrtl_scalar(long double x) QERA_LIBMC_NOEXCEPT;

/* x with its sign bit cleared; raises nothing, even for a signalling NaN. */
QERA_LIBMC_API double fabs_scalar(double x) QERA_LIBMC_NOEXCEPT;

/* The magnitude of x with the sign bit of y; raises nothing. */
QERA_LIBMC_API double copysign_scalar(double x, double y) QERA_LIBMC_NOEXCEPT;

#if defined(__cplusplus)
} /* extern "C" */

/* C++ linkage, so that they stay wrappers of the exported symbols (and do not
 * become those symbols) inside a caller's extern "C" { }. */
extern "C++" {
inline std::complex<double> csqrt_scalar(std::complex<double> z) noexcept {
    qera_libmc_c_complex c;
    __real__ c = z.real();
    __imag__ c = z.imag();
    const qera_libmc_c_complex r = qera_libmc_csqrt_c(c);
    return std::complex<double>(__real__ r, __imag__ r);
}

inline std::complex<double> csqrt_cr_scalar(std::complex<double> z) noexcept {
    qera_libmc_c_complex c;
    __real__ c = z.real();
    __imag__ c = z.imag();
    const qera_libmc_c_complex r = qera_libmc_csqrt_cr_c(c);
    return std::complex<double>(__real__ r, __imag__ r);
}

/* std::complex<double> is an array of two doubles, as C's type is. */
inline void csqrt_cr_array(const std::complex<double> *z, std::complex<double> *w, size_t n) noexcept {
    qera_libmc_csqrt_cr_array_c(reinterpret_cast<const qera_libmc_c_complex *>(z),
                                reinterpret_cast<qera_libmc_c_complex *>(w), n);
}

inline void csqrt_cr_array_strided(const std::complex<double> *z, ptrdiff_t z_stride, std::complex<double> *w,
                                   ptrdiff_t w_stride, size_t n) noexcept {
    qera_libmc_csqrt_cr_array_strided_c(reinterpret_cast<const qera_libmc_c_complex *>(z), z_stride,
                                        reinterpret_cast<qera_libmc_c_complex *>(w), w_stride, n);
}

inline void csqrtf_array(const std::complex<float> *z, std::complex<float> *w, size_t n) noexcept {
    qera_libmc_csqrtf_array_c(reinterpret_cast<const qera_libmc_c_complexf *>(z),
                              reinterpret_cast<qera_libmc_c_complexf *>(w), n);
}

inline void csqrtf_array_strided(const std::complex<float> *z, ptrdiff_t z_stride, std::complex<float> *w,
                                 ptrdiff_t w_stride, size_t n) noexcept {
    qera_libmc_csqrtf_array_strided_c(reinterpret_cast<const qera_libmc_c_complexf *>(z), z_stride,
                                      reinterpret_cast<qera_libmc_c_complexf *>(w), w_stride, n);
}

#  if __cplusplus >= 202002L
/* The first min(z.size(), w.size()) elements. */
inline void csqrt_cr_array(std::span<const std::complex<double>> z, std::span<std::complex<double>> w) noexcept {
    csqrt_cr_array(z.data(), w.data(), z.size() < w.size() ? z.size() : w.size());
}

inline void csqrtf_array(std::span<const std::complex<float>> z, std::span<std::complex<float>> w) noexcept {
    csqrtf_array(z.data(), w.data(), z.size() < w.size() ? z.size() : w.size());
}
#  endif

inline std::complex<float> csqrtf_scalar(std::complex<float> z) noexcept {
    qera_libmc_c_complexf c;
    __real__ c = z.real();
    __imag__ c = z.imag();
    const qera_libmc_c_complexf r = qera_libmc_csqrtf_c(c);
    return std::complex<float>(__real__ r, __imag__ r);
}
} /* extern "C++" */
#endif

#endif /* QERA_LIBMC_H */
