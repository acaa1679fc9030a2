// SPDX-License-Identifier: MIT
// The array kernels on AVX2 with FMA: four lanes of binary64, for binary64
// and binary32 elements.
#include <immintrin.h>

#if defined(__clang__)
#  pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#  pragma GCC push_options
#  pragma GCC target("avx2,fma")
#endif

#include "qera_libmc_array_kernel.h"
#include "qera_libmc_array_ymm.h"

namespace qera::array {

std::size_t block_avx2(const double* z, double* w, std::size_t m, unsigned mode, pending<double>* out,
                       raised& flags) {
    return block_any_mode<pair_of<avx2>>(z, w, m, mode, out, flags);
}

std::size_t block_avx2(const float* z, float* w, std::size_t m, unsigned mode, pending<float>* out, raised& flags) {
    return block_any_mode<pair_of<ymm_binary32<avx2>>>(z, w, m, mode, out, flags);
}

}  // namespace qera::array

#if defined(__clang__)
#  pragma clang attribute pop
#else
#  pragma GCC pop_options
#endif
