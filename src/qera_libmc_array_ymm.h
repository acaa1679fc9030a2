// SPDX-License-Identifier: MIT
// Four lanes of binary64 in a 256-bit register on AVX2 and FMA instructions,
// for the AVX2 unit and, with AVX-512VL's masks, the 256-bit AVX-512 one.
// Included by a unit after it has set its target attributes, so that the
// compiler encodes these operations for that unit's instruction set.
#ifndef QERA_LIBMC_ARRAY_YMM_H
#define QERA_LIBMC_ARRAY_YMM_H

#include <immintrin.h>

#include <cstdint>

namespace qera::array {
namespace {

struct avx2 {
    static constexpr unsigned W = 4;
    using element = double;
    using vd = __m256d;
    using vm = __m256d;  // all ones in the true lanes
    using vi = __m256i;

    static vd loadu(const double* p) { return _mm256_loadu_pd(p); }
    static void storeu(double* p, vd v) { _mm256_storeu_pd(p, v); }
    static vd unpacklo(vd a, vd b) { return _mm256_unpacklo_pd(a, b); }
    static vd unpackhi(vd a, vd b) { return _mm256_unpackhi_pd(a, b); }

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

    static vd zero() { return _mm256_setzero_pd(); }
    static vd set1(double d) { return _mm256_set1_pd(d); }
    static vd bits(std::uint64_t b) { return _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<long long>(b))); }
    static vd add(vd a, vd b) { return _mm256_add_pd(a, b); }
    static vd sub(vd a, vd b) { return _mm256_sub_pd(a, b); }
    static vd mul(vd a, vd b) { return _mm256_mul_pd(a, b); }
    static vd div(vd a, vd b) { return _mm256_div_pd(a, b); }
    static vd sqrt(vd a) { return _mm256_sqrt_pd(a); }
    static vd fmsub(vd a, vd b, vd c) { return _mm256_fmsub_pd(a, b, c); }    // a b - c
    static vd fnmadd(vd a, vd b, vd c) { return _mm256_fnmadd_pd(a, b, c); }  // c - a b
    static vd max(vd a, vd b) { return _mm256_max_pd(a, b); }
    static vd min(vd a, vd b) { return _mm256_min_pd(a, b); }
    static vd and_(vd a, vd b) { return _mm256_and_pd(a, b); }
    static vd xor_(vd a, vd b) { return _mm256_xor_pd(a, b); }
    static vd abs(vd a) { return _mm256_andnot_pd(bits(0x8000'0000'0000'0000u), a); }

    static vm lt(vd a, vd b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static vm gt(vd a, vd b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    static vm eq(vd a, vd b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
    static vm ne(vd a, vd b) { return _mm256_cmp_pd(a, b, _CMP_NEQ_OQ); }
    static vm signbit_set(vd a) {
        return _mm256_castsi256_pd(_mm256_cmpgt_epi64(_mm256_setzero_si256(), _mm256_castpd_si256(a)));
    }
    static vm none() { return _mm256_setzero_pd(); }
    static vm m_and(vm a, vm b) { return _mm256_and_pd(a, b); }
    static vm m_or(vm a, vm b) { return _mm256_or_pd(a, b); }
    static vm m_andnot(vm a, vm b) { return _mm256_andnot_pd(a, b); }  // b and not a
    static vm m_not(vm a) { return _mm256_xor_pd(a, bits(~std::uint64_t{0})); }
    static vd select(vm m, vd a, vd b) { return _mm256_blendv_pd(b, a, m); }
    static unsigned mask_bits(vm m) { return static_cast<unsigned>(_mm256_movemask_pd(m)); }

    static vi as_int(vd a) { return _mm256_castpd_si256(a); }
    static vd as_double(vi a) { return _mm256_castsi256_pd(a); }
    static vi set1_i(long long v) { return _mm256_set1_epi64x(v); }
    static vi add_i(vi a, vi b) { return _mm256_add_epi64(a, b); }
    static vi sub_i(vi a, vi b) { return _mm256_sub_epi64(a, b); }
    static vi max_i(vi a, vi b) { return _mm256_blendv_epi8(b, a, _mm256_cmpgt_epi64(a, b)); }
    static vi and_i(vi a, vi b) { return _mm256_and_si256(a, b); }
    static vm gt_i(vi a, vi b) { return _mm256_castsi256_pd(_mm256_cmpgt_epi64(a, b)); }
    template <int N>
    static vi shr(vi a) {
        return _mm256_srli_epi64(a, N);
    }
    template <int N>
    static vi shl(vi a) {
        return _mm256_slli_epi64(a, N);
    }
    static vd add_bits(vd a, vd step) { return as_double(add_i(as_int(a), as_int(step))); }

    // RN to binary32 and back; a binary32 value's pattern stepped by the
    // whole number `step` (0 or +-1).
    static vd to_binary32(vd a) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(a)); }
    static vd add_binary32_bits(vd a, vd step) {
        const __m128i b = _mm_add_epi32(_mm_castps_si128(_mm256_cvtpd_ps(a)), _mm256_cvtpd_epi32(step));
        return _mm256_cvtps_pd(_mm_castsi128_ps(b));
    }
};

// binary32 elements, widened to binary64 lanes as they are loaded.
template <class O>
struct ymm_binary32 : O {
    using element = float;
    static void load2(const float* p, typename O::vd& v0, typename O::vd& v1) {
        v0 = _mm256_cvtps_pd(_mm_loadu_ps(p));
        v1 = _mm256_cvtps_pd(_mm_loadu_ps(p + O::W));
    }
    static void store2(float* p, typename O::vd v0, typename O::vd v1) {
        _mm_storeu_ps(p, _mm256_cvtpd_ps(v0));
        _mm_storeu_ps(p + O::W, _mm256_cvtpd_ps(v1));
    }
};

}  // namespace
}  // namespace qera::array

#endif  // QERA_LIBMC_ARRAY_YMM_H
