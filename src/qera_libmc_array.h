// SPDX-License-Identifier: MIT
// What the array driver and its vector units share: the block interface.
//
// A vector unit computes csqrt_cr_scalar's result for every element of a
// block whose lanes pass its rounding test, and hands back the others
// (inexact zero-free results needing the scalar routine, non-finite parts)
// with their inputs, which it reads before it stores anything, so that the
// block may be computed in place.
#ifndef QERA_LIBMC_ARRAY_H
#define QERA_LIBMC_ARRAY_H

#include <cstddef>

namespace qera::array {

// Elements per block: the driver sets MXCSR once per block that needs the
// scalar routine, and the pending list lives on its stack.
inline constexpr std::size_t BLOCK = 256;

// An element the vector unit left to the scalar routine: its index in the
// block and its input's parts (T is double or float). Trivial, so that the
// driver's list of a block's worth costs nothing to create.
template <class T>
struct pending {
    std::size_t index;
    T z[2];
};

// The flags the elements settled by a vector unit raise.
struct raised {
    bool inexact;
    bool underflow;
};

// z and w hold m <= BLOCK elements as (re, im) pairs; w may be z. Runs under
// MXCSR 0x1F80 (round to nearest, every exception masked, no flush-to-zero,
// no denormals-are-zero), which the driver sets; `mode` is the scalar
// routine's rounding control (0 nearest, 1 downward, 2 upward, 3 toward
// zero): the x87 one for binary64, MXCSR's for binary32. Stores
// every element, returns the number of pending ones written to `out`, and
// sets the flags its settled elements raise in `flags` (it never clears
// them). Its own status flags mean nothing: the driver puts MXCSR back.
template <class T>
using block_fn = std::size_t (*)(const T* z, T* w, std::size_t m, unsigned mode, pending<T>* out, raised& flags);

std::size_t block_avx2(const double* z, double* w, std::size_t m, unsigned mode, pending<double>* out,
                       raised& flags);
std::size_t block_avx2(const float* z, float* w, std::size_t m, unsigned mode, pending<float>* out, raised& flags);
#if QERA_LIBMC_HAVE_AVX512
std::size_t block_avx512(const double* z, double* w, std::size_t m, unsigned mode, pending<double>* out,
                         raised& flags);
std::size_t block_avx512(const float* z, float* w, std::size_t m, unsigned mode, pending<float>* out,
                         raised& flags);
std::size_t block_avx512_256(const double* z, double* w, std::size_t m, unsigned mode, pending<double>* out,
                             raised& flags);
std::size_t block_avx512_256(const float* z, float* w, std::size_t m, unsigned mode, pending<float>* out,
                             raised& flags);
#endif

}  // namespace qera::array

#endif  // QERA_LIBMC_ARRAY_H
