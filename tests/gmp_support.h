// SPDX-License-Identifier: MIT
// GMP integers beside the library's wide integers, for the tests that check
// those against GMP: built from limbs, least significant first, read back
// into them, and printed in hex.
#pragma once

#include <gmp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "qera_libmc_wide.h"

namespace gmp {

// A GMP integer that frees itself.
struct big {
    mpz_t v;
    big() { mpz_init(v); }
    big(const std::uint64_t* w, int limbs) {
        mpz_init(v);
        mpz_import(v, static_cast<std::size_t>(limbs), -1, sizeof w[0], 0, 0, w);
    }
    template <int N>
    explicit big(const qera::wide_int::basic_wide<N>& a) : big(a.w, N) {}
    big(const big&) = delete;
    big& operator=(const big&) = delete;
    ~big() { mpz_clear(v); }
};

// Whether b >= 0 fits `limbs` limbs.
inline bool fits(const big& b, int limbs) {
    return mpz_sgn(b.v) >= 0 && mpz_sizeinbase(b.v, 2) <= static_cast<std::size_t>(64 * limbs);
}

// b into `limbs` limbs, for a b that fits them.
inline void to_limbs(const big& b, std::uint64_t* w, int limbs) {
    std::fill(w, w + limbs, std::uint64_t{0});
    std::size_t count = 0;
    mpz_export(w, &count, -1, sizeof w[0], 0, 0, b.v);
}

template <int N>
qera::wide_int::basic_wide<N> to_wide(const big& b) {
    qera::wide_int::basic_wide<N> r;
    to_limbs(b, r.w, N);
    return r;
}

inline std::string hex(const big& b) {
    char* s = mpz_get_str(nullptr, 16, b.v);
    std::string r = std::string("0x") + s;
    void (*release)(void*, std::size_t);
    mp_get_memory_functions(nullptr, nullptr, &release);
    release(s, std::char_traits<char>::length(s) + 1);
    return r;
}

}  // namespace gmp
