// SPDX-License-Identifier: MIT
// csqrt_cr_array and csqrtf_array: csqrt_cr_scalar and csqrtf_scalar over
// arrays, on the vector unit chosen for the processor, with the results and
// the visible flags of the loops.
#include <cpuid.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qera_libmc.h"
#include "qera_libmc_array.h"
#include "qera_libmc_cpu.h"

namespace qera::array {
namespace {

// ---- the environment ----------------------------------------------------------

// Round to nearest, every exception masked, flags clear, no flush-to-zero
// and no denormals-are-zero: what the vector units compute under.
constexpr std::uint32_t EVAL_MXCSR = 0x1F80;
constexpr std::uint32_t MXCSR_INEXACT = 0x20;
constexpr std::uint32_t MXCSR_UNDERFLOW = 0x10;

inline std::uint32_t read_mxcsr() {
    std::uint32_t v;
    __asm__ volatile("stmxcsr %0" : "=m"(v));
    return v;
}

inline void load_mxcsr(std::uint32_t v) { __asm__ volatile("ldmxcsr %0" : : "m"(v) : "memory"); }

// The x87 control word's rounding control, the caller's mode for
// csqrt_cr_scalar: 0 nearest, 1 downward, 2 upward, 3 toward zero.
inline unsigned x87_rounding() {
    std::uint16_t cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return (cw >> 10) & 3u;
}

// The rounding control of MXCSR, the mode of csqrtf_scalar.
inline unsigned mxcsr_rounding(std::uint32_t mxcsr) { return (mxcsr >> 13) & 3u; }

// ---- the paths ----------------------------------------------------------------

struct path {
    const char* name;
    block_fn<double> binary64;  // both null for the plain loop
    block_fn<float> binary32;
};

constexpr path LOOP{"loop", nullptr, nullptr};
constexpr path AVX2{"avx2", block_avx2, block_avx2};
#if QERA_LIBMC_HAVE_AVX512
constexpr path AVX512{"avx512", block_avx512, block_avx512};
constexpr path AVX512_256{"avx512-256", block_avx512_256, block_avx512_256};
#endif

std::uint64_t xcr0() {
    std::uint32_t lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (std::uint64_t{hi} << 32) | lo;
}

// What the processor and the operating system support: AVX2 with FMA; and
// AVX-512 F, DQ and VL (with the opmask and upper ZMM state enabled).
struct features {
    bool avx2 = false;
    bool avx512 = false;
};

features detect() {
    features f;
    unsigned a, b, c, d;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) {
        return f;
    }
    const bool fma = (c >> 12) & 1u;
    const bool osxsave = (c >> 27) & 1u;
    const bool avx = (c >> 28) & 1u;
    if (!(fma && osxsave && avx) || (xcr0() & 0x6u) != 0x6u || __get_cpuid_max(0, nullptr) < 7) {
        return f;
    }
    __cpuid_count(7, 0, a, b, c, d);
    f.avx2 = (b >> 5) & 1u;
    const bool avx512f = (b >> 16) & 1u;
    const bool avx512dq = (b >> 17) & 1u;
    const bool avx512vl = (b >> 31) & 1u;
    f.avx512 = f.avx2 && avx512f && avx512dq && avx512vl && (xcr0() & 0xE6u) == 0xE6u;
    return f;
}

// The path QERA_LIBMC_ARRAY_PATH names ("avx512", "avx512-256", "avx2",
// "loop") when the processor has it; otherwise the one chosen below.
const path* choose() {
    const features f = detect();
    const char* forced = std::getenv("QERA_LIBMC_ARRAY_PATH");
    const auto named = [&](const char* name) { return forced != nullptr && std::strcmp(forced, name) == 0; };
#if QERA_LIBMC_HAVE_AVX512
    if (named("avx512") && f.avx512) {
        return &AVX512;
    }
    if (named("avx512-256") && f.avx512) {
        return &AVX512_256;
    }
#endif
    if (named("avx2") && f.avx2) {
        return &AVX2;
    }
    if (named("loop")) {
        return &LOOP;
    }
#if QERA_LIBMC_HAVE_AVX512
    // On Intel processors a 512-bit division or square root takes twice the
    // cycles of a 256-bit one (no fewer per element), and 512-bit code of
    // that kind runs the core at a lower clock: the 256-bit path there. On
    // AMD's Zen 4 the 512-bit path takes fewer cycles per element.
    if (f.avx512) {
        return this_processor().made_by == maker::intel ? &AVX512_256 : &AVX512;
    }
#endif
    return f.avx2 ? &AVX2 : &LOOP;
}

// Chosen at the first call, by any thread: every thread chooses the same.
const path* chosen = nullptr;

const path& current() {
    const path* p = __atomic_load_n(&chosen, __ATOMIC_ACQUIRE);
    if (p == nullptr) [[unlikely]] {
        p = choose();
        __atomic_store_n(&chosen, p, __ATOMIC_RELEASE);
    }
    return *p;
}

// ---- the driver -----------------------------------------------------------------

// What differs between the two element types: the scalar routine, its
// rounding control, and the path's block function.
//
// Elements are read whole (a binary32 complex is one 8-byte word, passed
// as one) and results written by parts (a binary64 one comes back in two
// registers): a value stored in pieces and read back whole waits for the
// stores to drain.
template <class T>
struct routine;

template <>
struct routine<double> {
    static std::complex<double> scalar(std::complex<double> z) { return csqrt_cr_scalar(z); }
    static unsigned mode(std::uint32_t) { return x87_rounding(); }
    static block_fn<double> block(const path& p) { return p.binary64; }
};

template <>
struct routine<float> {
    static std::complex<float> scalar(std::complex<float> z) { return csqrtf_scalar(z); }
    static unsigned mode(std::uint32_t mxcsr) { return mxcsr_rounding(mxcsr); }
    static block_fn<float> block(const path& p) { return p.binary32; }
};

template <class T>
std::complex<T> get(const T* p) {
    std::complex<T> z;
    std::memcpy(static_cast<void*>(&z), p, sizeof z);
    return z;
}

template <class T>
void put(T* p, std::complex<T> z) {
    p[0] = z.real();
    p[1] = z.imag();
}

// The state of one call: the caller's MXCSR, with the flags raised so far
// by the scalar routine, and the flags of the elements settled by the vector
// unit (raised in MXCSR when the caller's value goes back).
template <class T>
struct call {
    block_fn<T> block;
    unsigned mode;
    std::uint32_t caller;
    raised flags;
};

template <class T>
std::uint32_t with_flags(const call<T>& c) {
    return c.caller | (c.flags.inexact ? MXCSR_INEXACT : 0u) | (c.flags.underflow ? MXCSR_UNDERFLOW : 0u);
}

// m <= BLOCK elements from z to w (w may be z), under EVAL_MXCSR on entry
// and on return; the pending elements go to the scalar routine under the
// caller's MXCSR.
template <class T>
[[gnu::noinline]] void run_block(call<T>& c, const T* z, T* w, std::size_t m) {
    pending<T> list[BLOCK];
    const std::size_t n = c.block(z, w, m, c.mode, list, c.flags);
    if (n == 0) [[likely]] {
        return;
    }
    load_mxcsr(with_flags(c));
    c.flags = {false, false};
    for (std::size_t k = 0; k < n; ++k) {
        put(w + 2 * list[k].index, routine<T>::scalar(get(list[k].z)));
    }
    c.caller = read_mxcsr();
    load_mxcsr(EVAL_MXCSR);
}

template <class T>
call<T> begin(const path& p) {
    const std::uint32_t caller = read_mxcsr();
    const call<T> c{routine<T>::block(p), routine<T>::mode(caller), caller, {false, false}};
    load_mxcsr(EVAL_MXCSR);
    return c;
}

template <class T>
void end(const call<T>& c) {
    load_mxcsr(with_flags(c));
}

// Calls on fewer elements take the scalar routine one by one: one vector's
// evaluation takes longer than three scalar calls.
constexpr std::size_t SHORT = 4;

// Element i of a strided view, strides in elements, of any sign.
template <class T>
T* at(T* base, std::ptrdiff_t stride, std::size_t i) {
    return base + 2 * static_cast<std::ptrdiff_t>(i) * stride;
}

// The scalar routine on each element, strides in elements.
template <class T>
void scalar_loop(const T* z, std::ptrdiff_t zs, T* w, std::ptrdiff_t ws, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        put(at(w, ws, i), routine<T>::scalar(get(at(z, zs, i))));
    }
}

template <class T>
void contiguous(const T* z, T* w, std::size_t n) {
    if (n < SHORT) {
        return scalar_loop(z, 1, w, 1, n);
    }
    const path& p = current();
    if (routine<T>::block(p) == nullptr) {
        return scalar_loop(z, 1, w, 1, n);
    }
    call<T> c = begin<T>(p);
    for (std::size_t i = 0; i < n; i += BLOCK) {
        run_block(c, z + 2 * i, w + 2 * i, n - i < BLOCK ? n - i : BLOCK);
    }
    end(c);
}

template <class T>
void strided_blocks(const path& p, const T* z, std::ptrdiff_t zs, T* w, std::ptrdiff_t ws, std::size_t n);

// Each block is copied in whole before any of it is written, so w may be z
// with the same stride.
template <class T>
void strided(const T* z, std::ptrdiff_t zs, T* w, std::ptrdiff_t ws, std::size_t n) {
    if (n < SHORT) {
        return scalar_loop(z, zs, w, ws, n);
    }
    const path& p = current();
    if (routine<T>::block(p) == nullptr) {
        return scalar_loop(z, zs, w, ws, n);
    }
    strided_blocks(p, z, zs, w, ws, n);
}

// n >= SHORT strided elements through the vector unit of p, a block at a
// time through a buffer (off the short calls' stack frame).
template <class T>
[[gnu::noinline]] void strided_blocks(const path& p, const T* z, std::ptrdiff_t zs, T* w, std::ptrdiff_t ws,
                                      std::size_t n) {
    T buffer[2 * BLOCK];
    call<T> c = begin<T>(p);
    for (std::size_t i = 0; i < n; i += BLOCK) {
        const std::size_t m = n - i < BLOCK ? n - i : BLOCK;
        for (std::size_t k = 0; k < m; ++k) {
            buffer[2 * k] = at(z, zs, i + k)[0];
            buffer[2 * k + 1] = at(z, zs, i + k)[1];
        }
        run_block(c, buffer, buffer, m);
        for (std::size_t k = 0; k < m; ++k) {
            at(w, ws, i + k)[0] = buffer[2 * k];
            at(w, ws, i + k)[1] = buffer[2 * k + 1];
        }
    }
    end(c);
}

}  // namespace
}  // namespace qera::array

// The exported names (the header's, with C's complex types, which are two
// parts in memory as std::complex is).
extern "C" void qera_libmc_csqrt_cr_array_c(const qera_libmc_c_complex* z, qera_libmc_c_complex* w,
                                            std::size_t n) noexcept {
    qera::array::contiguous(reinterpret_cast<const double*>(z), reinterpret_cast<double*>(w), n);
}

extern "C" void qera_libmc_csqrt_cr_array_strided_c(const qera_libmc_c_complex* z, std::ptrdiff_t z_stride,
                                                    qera_libmc_c_complex* w, std::ptrdiff_t w_stride,
                                                    std::size_t n) noexcept {
    qera::array::strided(reinterpret_cast<const double*>(z), z_stride, reinterpret_cast<double*>(w), w_stride, n);
}

extern "C" void qera_libmc_csqrtf_array_c(const qera_libmc_c_complexf* z, qera_libmc_c_complexf* w,
                                          std::size_t n) noexcept {
    qera::array::contiguous(reinterpret_cast<const float*>(z), reinterpret_cast<float*>(w), n);
}

extern "C" void qera_libmc_csqrtf_array_strided_c(const qera_libmc_c_complexf* z, std::ptrdiff_t z_stride,
                                                  qera_libmc_c_complexf* w, std::ptrdiff_t w_stride,
                                                  std::size_t n) noexcept {
    qera::array::strided(reinterpret_cast<const float*>(z), z_stride, reinterpret_cast<float*>(w), w_stride, n);
}

extern "C" const char* qera_libmc_array_path(void) noexcept { return qera::array::current().name; }
