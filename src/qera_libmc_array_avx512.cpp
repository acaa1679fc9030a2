// SPDX-License-Identifier: MIT
// The array kernels on AVX-512 (F, DQ): eight lanes of binary64 in 512-bit
// registers, for binary64 and binary32 elements.
#include <immintrin.h>

#include <cstdint>

#if defined(__clang__)
#  pragma clang attribute push(__attribute__((target("avx512f,avx512dq"))), apply_to = function)
#else
#  pragma GCC push_options
#  pragma GCC target("avx512f,avx512dq")
// g++ 12's AVX-512 intrinsics start from an "undefined" vector that is
// initialised from itself, which -Wmaybe-uninitialized reports at every use.
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "qera_libmc_array_kernel.h"

namespace qera::array {
namespace {

struct avx512 {
    static constexpr unsigned W = 8;
    using element = double;
    using vd = __m512d;
    using vm = __mmask8;
    using vi = __m512i;

    static vd loadu(const double* p) { return _mm512_loadu_pd(p); }
    static void storeu(double* p, vd v) { _mm512_storeu_pd(p, v); }
    static vd unpacklo(vd a, vd b) { return _mm512_unpacklo_pd(a, b); }
    static vd unpackhi(vd a, vd b) { return _mm512_unpackhi_pd(a, b); }

    // The W elements at p as two vectors, whose unpacking gives the real
    // parts and the imaginary parts: lane L holds element L / 2 for even L
    // and W / 2 + L / 2 for odd L.
    static void load2(const double* p, vd& v0, vd& v1) {
        v0 = loadu(p);
        v1 = loadu(p + W);
    }
    static void store2(double* p, vd v0, vd v1) {
        storeu(p, v0);
        storeu(p + W, v1);
    }
    static constexpr unsigned element_of_lane(unsigned lane) { return (lane & 1u) ? W / 2 + lane / 2 : lane / 2; }

    static vd zero() { return _mm512_setzero_pd(); }
    static vd set1(double d) { return _mm512_set1_pd(d); }
    static vd bits(std::uint64_t b) { return _mm512_castsi512_pd(_mm512_set1_epi64(static_cast<long long>(b))); }
    static vd add(vd a, vd b) { return _mm512_add_pd(a, b); }
    static vd sub(vd a, vd b) { return _mm512_sub_pd(a, b); }
    static vd mul(vd a, vd b) { return _mm512_mul_pd(a, b); }
    static vd div(vd a, vd b) { return _mm512_div_pd(a, b); }
    static vd sqrt(vd a) { return _mm512_sqrt_pd(a); }
    static vd fmsub(vd a, vd b, vd c) { return _mm512_fmsub_pd(a, b, c); }    // a b - c
    static vd fnmadd(vd a, vd b, vd c) { return _mm512_fnmadd_pd(a, b, c); }  // c - a b
    static vd max(vd a, vd b) { return _mm512_max_pd(a, b); }
    static vd min(vd a, vd b) { return _mm512_min_pd(a, b); }
    static vd and_(vd a, vd b) { return _mm512_and_pd(a, b); }
    static vd xor_(vd a, vd b) { return _mm512_xor_pd(a, b); }
    static vd abs(vd a) { return _mm512_andnot_pd(bits(0x8000'0000'0000'0000u), a); }

    static vm lt(vd a, vd b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
    static vm gt(vd a, vd b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
    static vm eq(vd a, vd b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
    static vm ne(vd a, vd b) { return _mm512_cmp_pd_mask(a, b, _CMP_NEQ_OQ); }
    static vm signbit_set(vd a) { return _mm512_movepi64_mask(_mm512_castpd_si512(a)); }
    static vm none() { return 0; }
    static vm m_and(vm a, vm b) { return static_cast<vm>(a & b); }
    static vm m_or(vm a, vm b) { return static_cast<vm>(a | b); }
    static vm m_andnot(vm a, vm b) { return static_cast<vm>(~a & b); }  // b and not a
    static vm m_not(vm a) { return static_cast<vm>(~a); }
    static vd select(vm m, vd a, vd b) { return _mm512_mask_blend_pd(m, b, a); }
    static unsigned mask_bits(vm m) { return m; }

    static vi as_int(vd a) { return _mm512_castpd_si512(a); }
    static vd as_double(vi a) { return _mm512_castsi512_pd(a); }
    static vi set1_i(long long v) { return _mm512_set1_epi64(v); }
    static vi add_i(vi a, vi b) { return _mm512_add_epi64(a, b); }
    static vi sub_i(vi a, vi b) { return _mm512_sub_epi64(a, b); }
    static vi max_i(vi a, vi b) { return _mm512_max_epi64(a, b); }
    static vi and_i(vi a, vi b) { return _mm512_and_si512(a, b); }
    static vm gt_i(vi a, vi b) { return _mm512_cmpgt_epi64_mask(a, b); }
    template <int N>
    static vi shr(vi a) {
        return _mm512_srli_epi64(a, N);
    }
    template <int N>
    static vi shl(vi a) {
        return _mm512_slli_epi64(a, N);
    }
    static vd add_bits(vd a, vd step) { return as_double(add_i(as_int(a), as_int(step))); }

    // RN to binary32 and back; a binary32 value's pattern stepped by the
    // whole number `step` (0 or +-1).
    static vd to_binary32(vd a) { return _mm512_cvtps_pd(_mm512_cvtpd_ps(a)); }
    static vd add_binary32_bits(vd a, vd step) {
        const __m256i b = _mm256_add_epi32(_mm256_castps_si256(_mm512_cvtpd_ps(a)), _mm512_cvtpd_epi32(step));
        return _mm512_cvtps_pd(_mm256_castsi256_ps(b));
    }
};

// binary32 elements, widened to binary64 lanes as they are loaded.
struct avx512_binary32 : avx512 {
    using element = float;
    static void load2(const float* p, vd& v0, vd& v1) {
        v0 = _mm512_cvtps_pd(_mm256_loadu_ps(p));
        v1 = _mm512_cvtps_pd(_mm256_loadu_ps(p + W));
    }
    static void store2(float* p, vd v0, vd v1) {
        _mm256_storeu_ps(p, _mm512_cvtpd_ps(v0));
        _mm256_storeu_ps(p + W, _mm512_cvtpd_ps(v1));
    }
};

}  // namespace

std::size_t block_avx512(const double* z, double* w, std::size_t m, unsigned mode, pending<double>* out,
                         raised& flags) {
    return block_any_mode<pair_of<avx512>>(z, w, m, mode, out, flags);
}

std::size_t block_avx512(const float* z, float* w, std::size_t m, unsigned mode, pending<float>* out,
                         raised& flags) {
    return block_any_mode<pair_of<avx512_binary32>>(z, w, m, mode, out, flags);
}

}  // namespace qera::array

#if defined(__clang__)
#  pragma clang attribute pop
#else
#  pragma GCC diagnostic pop
#  pragma GCC pop_options
#endif
