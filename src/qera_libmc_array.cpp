// SPDX-License-Identifier: MIT
// csqrt_cr_array: csqrt_cr_scalar over an array, on the widest vector unit
// the processor has, with the results and the visible flags of the loop.
#include <cpuid.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qera_libmc.h"
#include "qera_libmc_array.h"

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

// ---- the paths ----------------------------------------------------------------

struct path {
    const char* name;
    block_fn block;  // null for the plain loop
};

constexpr path LOOP{"loop", nullptr};
constexpr path AVX2{"avx2", block_avx2};
#if QERA_LIBMC_HAVE_AVX512
constexpr path AVX512{"avx512", block_avx512};
#endif

std::uint64_t xcr0() {
    std::uint32_t lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (std::uint64_t{hi} << 32) | lo;
}

// What the processor and the operating system support: AVX2 with FMA; and
// AVX-512 F and DQ (with the opmask and upper ZMM state enabled).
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
    f.avx512 = f.avx2 && avx512f && avx512dq && (xcr0() & 0xE6u) == 0xE6u;
    return f;
}

// The path QERA_LIBMC_ARRAY_PATH names ("avx512", "avx2", "loop") when the
// processor has it; otherwise the widest one it has.
const path* choose() {
    const features f = detect();
    const char* forced = std::getenv("QERA_LIBMC_ARRAY_PATH");
    const auto named = [&](const char* name) { return forced != nullptr && std::strcmp(forced, name) == 0; };
#if QERA_LIBMC_HAVE_AVX512
    if (named("avx512") && f.avx512) {
        return &AVX512;
    }
#endif
    if (named("avx2") && f.avx2) {
        return &AVX2;
    }
    if (named("loop")) {
        return &LOOP;
    }
#if QERA_LIBMC_HAVE_AVX512
    if (f.avx512) {
        return &AVX512;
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

// The state of one call: the caller's MXCSR, with the flags raised so far
// by the scalar routine, and the flags of the elements settled by the vector
// unit (raised in MXCSR when the caller's value goes back).
struct call {
    block_fn block;
    unsigned mode;
    std::uint32_t caller;
    raised flags;
};

inline std::uint32_t with_flags(const call& c) {
    return c.caller | (c.flags.inexact ? MXCSR_INEXACT : 0u) | (c.flags.underflow ? MXCSR_UNDERFLOW : 0u);
}

inline qera_libmc_complex scalar(double re, double im) {
    return csqrt_cr_scalar(qera_libmc_complex(re, im));
}

// m <= BLOCK elements from z to w (w may be z), under EVAL_MXCSR on entry
// and on return; the pending elements go to the scalar routine under the
// caller's MXCSR.
void run_block(call& c, const double* z, double* w, std::size_t m) {
    pending list[BLOCK];
    const std::size_t n = c.block(z, w, m, c.mode, list, c.flags);
    if (n == 0) [[likely]] {
        return;
    }
    load_mxcsr(with_flags(c));
    c.flags = {false, false};
    for (std::size_t k = 0; k < n; ++k) {
        const qera_libmc_complex r = scalar(list[k].re, list[k].im);
        w[2 * list[k].index] = r.real();
        w[2 * list[k].index + 1] = r.imag();
    }
    c.caller = read_mxcsr();
    load_mxcsr(EVAL_MXCSR);
}

call begin(const path& p) {
    const call c{p.block, x87_rounding(), read_mxcsr(), {false, false}};
    load_mxcsr(EVAL_MXCSR);
    return c;
}

void end(const call& c) { load_mxcsr(with_flags(c)); }

void contiguous(const double* z, double* w, std::size_t n) {
    const path& p = current();
    if (p.block == nullptr) {
        for (std::size_t i = 0; i < n; ++i) {
            const qera_libmc_complex r = scalar(z[2 * i], z[2 * i + 1]);
            w[2 * i] = r.real();
            w[2 * i + 1] = r.imag();
        }
        return;
    }
    if (n == 0) {
        return;
    }
    call c = begin(p);
    for (std::size_t i = 0; i < n; i += BLOCK) {
        run_block(c, z + 2 * i, w + 2 * i, n - i < BLOCK ? n - i : BLOCK);
    }
    end(c);
}

// Strides in elements, of any sign. Each block is copied in whole before
// any of it is written, so w may be z with the same stride.
void strided(const double* z, std::ptrdiff_t zs, double* w, std::ptrdiff_t ws, std::size_t n) {
    const path& p = current();
    if (p.block == nullptr) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(i);
            const qera_libmc_complex r = scalar(z[2 * k * zs], z[2 * k * zs + 1]);
            w[2 * k * ws] = r.real();
            w[2 * k * ws + 1] = r.imag();
        }
        return;
    }
    if (n == 0) {
        return;
    }
    double buffer[2 * BLOCK];
    call c = begin(p);
    for (std::size_t i = 0; i < n; i += BLOCK) {
        const std::size_t m = n - i < BLOCK ? n - i : BLOCK;
        for (std::size_t k = 0; k < m; ++k) {
            const std::ptrdiff_t at = 2 * static_cast<std::ptrdiff_t>(i + k) * zs;
            buffer[2 * k] = z[at];
            buffer[2 * k + 1] = z[at + 1];
        }
        run_block(c, buffer, buffer, m);
        for (std::size_t k = 0; k < m; ++k) {
            const std::ptrdiff_t at = 2 * static_cast<std::ptrdiff_t>(i + k) * ws;
            w[at] = buffer[2 * k];
            w[at + 1] = buffer[2 * k + 1];
        }
    }
    end(c);
}

}  // namespace
}  // namespace qera::array

// The exported names (the header's, with C's complex type, which is two
// doubles in memory as std::complex<double> is).
extern "C" void qera_libmc_csqrt_cr_array_c(const qera_libmc_c_complex* z, qera_libmc_c_complex* w,
                                            std::size_t n) noexcept {
    qera::array::contiguous(reinterpret_cast<const double*>(z), reinterpret_cast<double*>(w), n);
}

extern "C" void qera_libmc_csqrt_cr_array_strided_c(const qera_libmc_c_complex* z, std::ptrdiff_t z_stride,
                                                    qera_libmc_c_complex* w, std::ptrdiff_t w_stride,
                                                    std::size_t n) noexcept {
    qera::array::strided(reinterpret_cast<const double*>(z), z_stride, reinterpret_cast<double*>(w), w_stride, n);
}

extern "C" const char* qera_libmc_array_path(void) noexcept { return qera::array::current().name; }
