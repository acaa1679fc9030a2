// SPDX-License-Identifier: MIT
// The exported csqrtf_scalar, defined on the routine's register entry
// qera::csqrtf::entry(__m128), which the including file defines first.
//
// A float _Complex (std::complex<float>) argument arrives in the low 8 bytes
// of xmm0, real part first, and the result is returned there too: the very
// registers of an __m128 argument and result, so the two signatures are the
// same function at the machine level.
//
// The entry starts a 64-byte line, so that its classifying tests and the fast
// path's first instructions share lines however the program is linked: left to
// the link, the placement alone moved the time of the infinities and NaNs by
// a tenth (bench/compare).
#ifndef QERA_LIBMC_CSQRTF_ENTRY_H
#define QERA_LIBMC_CSQRTF_ENTRY_H

#include <emmintrin.h>

#include "qera_libmc.h"

#if defined(__clang__)
// clang keeps the complex value in xmm0 through these bit casts, so the
// routine is defined with the type the header declares.
#  pragma clang diagnostic push
#  pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
// The assembler name makes it the header's csqrtf_scalar, declared there with
// C's complex type, which std::complex<float> matches bit for bit.
extern "C" QERA_LIBMC_API qera_libmc_complexf csqrtf_scalar_entry(qera_libmc_complexf z) noexcept __asm__("csqrtf_scalar");
extern "C" [[gnu::aligned(64)]] qera_libmc_complexf csqrtf_scalar_entry(qera_libmc_complexf z) noexcept {
    const __m128 v = _mm_castpd_ps(_mm_set_sd(__builtin_bit_cast(double, z)));
    return __builtin_bit_cast(qera_libmc_complexf, _mm_cvtsd_f64(_mm_castps_pd(qera::csqrtf::entry(v))));
}
#  pragma clang diagnostic pop
#else
// g++ would pass the complex value through the stack, whatever the casts (a
// store and narrower loads that the processor cannot forward, tens of
// cycles), so the symbol the header declares is defined here as a function
// of __m128, passed and returned in the same register; the assembler name
// makes it the header's csqrtf_scalar.
extern "C" QERA_LIBMC_API __m128 __qera_internal_csqrtf_entry(__m128 z) noexcept __asm__("csqrtf_scalar");
extern "C" [[gnu::aligned(64)]] __m128 __qera_internal_csqrtf_entry(__m128 z) noexcept { return qera::csqrtf::entry(z); }
#endif

#endif
