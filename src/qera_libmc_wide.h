// SPDX-License-Identifier: MIT
// Unsigned integers of N 64-bit limbs, least significant first: what the
// exact comparisons add, subtract, multiply and compare (csqrtf_scalar's in
// 896 bits, csqrt_cr_scalar's in 384).
#ifndef QERA_LIBMC_WIDE_H
#define QERA_LIBMC_WIDE_H

#include <cstdint>

namespace qera::wide_int {

template <int N>
struct basic_wide {
    static constexpr int LIMBS = N;
    std::uint64_t w[N] = {};
};

constexpr int LIMBS = 14;  // 896 bits
using wide = basic_wide<LIMBS>;

// m 2^shift, for 0 <= shift < 896; bits shifted past the top are dropped.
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

// a + b, for a sum below 2^(64 N).
template <int N>
inline basic_wide<N> add(const basic_wide<N>& a, const basic_wide<N>& b) {
    basic_wide<N> r;
    unsigned carry = 0;
    for (int i = 0; i < N; ++i) {
        const unsigned __int128 t = static_cast<unsigned __int128>(a.w[i]) + b.w[i] + carry;
        r.w[i] = static_cast<std::uint64_t>(t);
        carry = static_cast<unsigned>(t >> 64);
    }
    return r;
}

// a - b for a >= b.
template <int N>
inline basic_wide<N> sub(const basic_wide<N>& a, const basic_wide<N>& b) {
    basic_wide<N> r;
    std::uint64_t borrow = 0;
    for (int i = 0; i < N; ++i) {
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

// The sign of a - b.
template <int N>
inline int compare(const basic_wide<N>& a, const basic_wide<N>& b) {
    for (int i = N - 1; i >= 0; --i) {
        if (a.w[i] != b.w[i]) {
            return a.w[i] < b.w[i] ? -1 : 1;
        }
    }
    return 0;
}

}  // namespace qera::wide_int

#endif
