// SPDX-License-Identifier: MIT
// Unsigned integers of N 64-bit limbs, least significant first: what the
// exact comparisons make, add, subtract, multiply and compare (csqrtf_scalar's
// in 896 bits, csqrt_cr_scalar's in 256 and 384).
#ifndef QERA_LIBMC_WIDE_H
#define QERA_LIBMC_WIDE_H

#include <cstdint>

namespace qera::wide_int {

template <int N>
struct basic_wide {
    static constexpr int LIMBS = N;
    std::uint64_t w[N] = {};
};

// v 2^shift in N limbs, for 0 <= shift < 64 N; bits shifted past the top
// are dropped.
template <int N, int M>
inline basic_wide<N> shifted(const basic_wide<M>& v, int shift) {
    basic_wide<N> r;
    const int limb = shift / 64;
    const int bit = shift % 64;
    for (int i = 0; i < M && i + limb < N; ++i) {
        r.w[i + limb] |= v.w[i] << bit;
        if (bit != 0 && i + limb + 1 < N) {
            r.w[i + limb + 1] |= v.w[i] >> (64 - bit);
        }
    }
    return r;
}

// m 2^shift in N limbs, for 0 <= shift < 64 N; bits shifted past the top
// are dropped.
template <int N>
inline basic_wide<N> make_wide(std::uint64_t m, int shift) {
    basic_wide<N> r;
    const int limb = shift / 64;
    const int bit = shift % 64;
    r.w[limb] = m << bit;
    if (bit != 0 && limb + 1 < N) {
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

// a * b in N limbs, by default as many as a has, for a product below
// 2^(64 N).
template <int N = 0, int A, int B>
inline basic_wide<(N != 0 ? N : A)> mul(const basic_wide<A>& a, const basic_wide<B>& b) {
    constexpr int R = N != 0 ? N : A;
    basic_wide<R> r;
    for (int i = 0; i < R; ++i) {
        const std::uint64_t ai = i < A ? a.w[i] : 0;
        if (ai == 0) {
            continue;
        }
        std::uint64_t carry = 0;
        for (int j = 0; i + j < R; ++j) {
            const unsigned __int128 t =
                static_cast<unsigned __int128>(ai) * (j < B ? b.w[j] : 0) + r.w[i + j] + carry;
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

// One past the position of the leading bit, 0 for 0: a < 2^bit_length(a) <= 2 a.
template <int N>
inline int bit_length(const basic_wide<N>& a) {
    for (int i = N - 1; i >= 0; --i) {
        if (a.w[i] != 0) {
            return 64 * i + 64 - __builtin_clzll(a.w[i]);
        }
    }
    return 0;
}

// The same for a 128-bit integer.
inline int bit_length(unsigned __int128 v) {
    return bit_length(basic_wide<2>{{static_cast<std::uint64_t>(v), static_cast<std::uint64_t>(v >> 64)}});
}

}  // namespace qera::wide_int

#endif
