// SPDX-License-Identifier: MIT
// A routine's result and flags on one input, bit for bit against the
// correctly rounded ones from the oracle: in one mode, or in all four at once.
#pragma once

#include <complex>
#include <string>

#include "observe.h"
#include "oracle.h"

namespace measure {

// What one call gave beside what it should have given.
template <class T>
struct comparison {
    outcome<T> got;
    outcome<T> want;
    bool matches() const { return got == want; }
};

// routine(z) under fe_mode against the correctly rounded parts and their
// flags; x and y finite, and o holding the root of z (o.compute). With
// mxcsr_before, those flags are raised in MXCSR before the call and expected
// after it beside the result's own.
template <class T, class F>
comparison<T> compare(oracle<T>& o, F routine, std::complex<T> z, int fe_mode, int mxcsr_before = 0) {
    outcome<T> want = o.expected(fe_mode);
    want.flags |= mxcsr_before & IEEE_FLAGS;
    return {observe(routine, z.real(), z.imag(), fe_mode, mxcsr_before), want};
}

// "csqrt(0x..., 0x...) under upward: got (..) flags .., want (..) flags ..
// [real part differs; flags differ]"; "under upward, inexact raised in MXCSR
// before" when it was.
template <class T>
std::string describe_mismatch(std::complex<T> z, int fe_mode, const comparison<T>& c, int mxcsr_before = 0) {
    std::string mode = mode_name(fe_mode);
    if (mxcsr_before != 0) {
        mode += ", ";
        mode += flag_names(mxcsr_before);
        mode += " raised in MXCSR before";
    }
    std::string s = "(";
    for (const std::string& piece : {fp_bits<T>::of(z.real()).hex(), std::string(", "), fp_bits<T>::of(z.imag()).hex(),
                                     std::string(") = ("), hex_float(z.real()), std::string(", "), hex_float(z.imag()),
                                     std::string(") under "), mode, std::string(":\n  got  "), describe(c.got),
                                     std::string("\n  want "), describe(c.want), std::string("\n ")}) {
        s += piece;
    }
    if (c.got.re != c.want.re) s += " real part differs;";
    if (c.got.im != c.want.im) s += " imaginary part differs;";
    if (c.got.flags != c.want.flags) s += " flags differ;";
    s.pop_back();
    return s;
}

// Empty when routine gives the correctly rounded parts and flags on z in
// fe_mode, else a description of what differs.
template <class T, class F>
std::string check(oracle<T>& o, F routine, std::complex<T> z, int fe_mode) {
    o.compute(z.real(), z.imag());
    const comparison<T> c = compare(o, routine, z, fe_mode);
    return c.matches() ? std::string() : describe_mismatch(z, fe_mode, c);
}

// The flags a caller may have raised before the call that the checks of all
// four modes try besides none: MXCSR's inexact, after which a routine may
// take a path of its own.
inline constexpr int MXCSR_BEFORE[] = {0, FE_INEXACT};

// The same in all four modes, each with the flags clear and with each of
// MXCSR_BEFORE raised, one description per call that differs.
template <class T, class F>
std::string check(oracle<T>& o, F routine, std::complex<T> z) {
    o.compute(z.real(), z.imag());
    std::string s;
    for (const auto& m : ROUNDING_MODES) {
        for (const int before : MXCSR_BEFORE) {
            const comparison<T> c = compare(o, routine, z, m.mode, before);
            if (!c.matches()) {
                if (!s.empty()) s += '\n';
                s += describe_mismatch(z, m.mode, c, before);
            }
        }
    }
    return s;
}

}  // namespace measure
