// SPDX-License-Identifier: MIT
// One call of a complex routine under a rounding mode, seen as bit patterns
// and the status flags it raised.
#pragma once

#include <xmmintrin.h>

#include <cfenv>
#include <complex>
#include <string>
#include <type_traits>

#include "fp_bits.h"
#include "rounding.h"

namespace measure {

inline constexpr int IEEE_FLAGS = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW | FE_INEXACT;

// "underflow inexact", or "none".
inline std::string flag_names(int f) {
    std::string s;
    if (f & FE_INVALID) s += "invalid ";
    if (f & FE_DIVBYZERO) s += "divide-by-zero ";
    if (f & FE_OVERFLOW) s += "overflow ";
    if (f & FE_UNDERFLOW) s += "underflow ";
    if (f & FE_INEXACT) s += "inexact ";
    return s.empty() ? "none" : s.substr(0, s.size() - 1);
}

// Both parts as bit patterns and the flags of the call.
template <class T>
struct outcome {
    typename fp_bits<T>::bits_type re;
    typename fp_bits<T>::bits_type im;
    int flags;
    bool operator==(const outcome&) const = default;
};

// "(0x3ff0000000000000, 0x0000000000000000) flags none"
template <class T>
std::string describe(const outcome<T>& o) {
    std::string s = "(";  // built by appending: g++ 12 warns falsely on "(" + std::string
    s += fp_bits<T>{o.re}.hex();
    s += ", ";
    s += fp_bits<T>{o.im}.hex();
    s += ") flags ";
    s += flag_names(o.flags);
    return s;
}

// Calls f under `mode` with all flags clear, but for the IEEE flags in
// mxcsr_before raised in MXCSR alone (the FE_ bits are MXCSR's on x86-64),
// and returns what it gave, those flags among them; f takes a
// std::complex<T> or the two parts. The operands go through volatile so the
// compiler cannot see them, and the rounding mode is back to nearest on
// return. A routine can take another path once a flag is raised: MXCSR's
// inexact, for one, is what a caller's earlier inexact operations in SSE
// leave behind.
template <class T, class F>
outcome<T> observe(F f, T x, T y, int mode, int mxcsr_before = 0) {
    volatile T vx = x;
    volatile T vy = y;
    std::fesetround(mode);
    std::feclearexcept(FE_ALL_EXCEPT);
    if (mxcsr_before != 0) {
        _mm_setcsr(_mm_getcsr() | static_cast<unsigned>(mxcsr_before & IEEE_FLAGS));
    }
    // The parts go through volatile too: an inlined f's arithmetic could
    // otherwise sink past the flag test and the change of mode.
    volatile T re;
    volatile T im;
    if constexpr (std::is_invocable_v<F, std::complex<T>>) {
        const std::complex<T> r = f(std::complex<T>(vx, vy));
        re = r.real();
        im = r.imag();
    } else {
        const std::complex<T> r = f(vx, vy);
        re = r.real();
        im = r.imag();
    }
    const int raised = std::fetestexcept(IEEE_FLAGS);
    std::fesetround(FE_TONEAREST);
    return {bits_of<T>(re), bits_of<T>(im), raised};
}

}  // namespace measure
