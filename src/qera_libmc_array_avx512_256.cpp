// SPDX-License-Identifier: MIT
// The array kernels on AVX-512 (F, DQ, VL) in 256-bit registers: four lanes
// of binary64, as on AVX2, with AVX-512's mask registers and its 32 vector
// registers, for binary64 and binary32 elements. g++ is told to prefer
// 256-bit vectors here too, so that no copy it writes uses 512-bit ones.
#include <immintrin.h>

#include <cstdint>

#if defined(__clang__)
#  pragma clang attribute push(__attribute__((target("avx512f,avx512dq,avx512vl,avx2,fma"))), apply_to = function)
#else
#  pragma GCC push_options
#  pragma GCC target("avx512f,avx512dq,avx512vl,avx2,fma,prefer-vector-width=256")
// g++ 12's AVX-512 intrinsics start from an "undefined" vector that is
// initialised from itself, which -Wmaybe-uninitialized reports at every use.
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "qera_libmc_array_kernel.h"
#include "qera_libmc_array_ymm.h"

namespace qera::array {
namespace {

// Four lanes as on AVX2, with comparisons into mask registers: the low four
// bits are the lanes, and every operation keeps the high four clear.
struct avx512_256 : avx2 {
    using vm = __mmask8;

    static vm lt(vd a, vd b) { return _mm256_cmp_pd_mask(a, b, _CMP_LT_OQ); }
    static vm gt(vd a, vd b) { return _mm256_cmp_pd_mask(a, b, _CMP_GT_OQ); }
    static vm eq(vd a, vd b) { return _mm256_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
    static vm ne(vd a, vd b) { return _mm256_cmp_pd_mask(a, b, _CMP_NEQ_OQ); }
    static vm signbit_set(vd a) { return _mm256_movepi64_mask(_mm256_castpd_si256(a)); }
    static vm none() { return 0; }
    static vm m_and(vm a, vm b) { return static_cast<vm>(a & b); }
    static vm m_or(vm a, vm b) { return static_cast<vm>(a | b); }
    static vm m_andnot(vm a, vm b) { return static_cast<vm>(~a & b); }  // b and not a
    static vm m_not(vm a) { return static_cast<vm>(a ^ 0xFu); }
    static vd select(vm m, vd a, vd b) { return _mm256_mask_blend_pd(m, b, a); }
    static unsigned mask_bits(vm m) { return m; }

    static vi max_i(vi a, vi b) { return _mm256_max_epi64(a, b); }
    static vm gt_i(vi a, vi b) { return _mm256_cmpgt_epi64_mask(a, b); }
};

}  // namespace

std::size_t block_avx512_256(const double* z, double* w, std::size_t m, unsigned mode, pending<double>* out,
                             raised& flags) {
    return block_any_mode<pair_of<avx512_256>>(z, w, m, mode, out, flags);
}

std::size_t block_avx512_256(const float* z, float* w, std::size_t m, unsigned mode, pending<float>* out,
                             raised& flags) {
    return block_any_mode<pair_of<ymm_binary32<avx512_256>>>(z, w, m, mode, out, flags);
}

}  // namespace qera::array

#if defined(__clang__)
#  pragma clang attribute pop
#else
#  pragma GCC diagnostic pop
#  pragma GCC pop_options
#endif
