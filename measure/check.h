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
// flags; x and y finite, and o holding the root of z (o.compute).
template <class T, class F>
comparison<T> compare(oracle<T>& o, F routine, std::complex<T> z, int fe_mode) {
    return {observe(routine, z.real(), z.imag(), fe_mode), o.expected(fe_mode)};
}

// "csqrt(0x..., 0x...) under upward: got (..) flags .., want (..) flags ..
// [real part differs; flags differ]"
template <class T>
std::string describe_mismatch(std::complex<T> z, int fe_mode, const comparison<T>& c) {
    std::string s = "(";
    for (const std::string& piece : {fp_bits<T>::of(z.real()).hex(), std::string(", "), fp_bits<T>::of(z.imag()).hex(),
                                     std::string(") = ("), hex_float(z.real()), std::string(", "), hex_float(z.imag()),
                                     std::string(") under "), std::string(mode_name(fe_mode)),
                                     std::string(":\n  got  "), describe(c.got), std::string("\n  want "),
                                     describe(c.want), std::string("\n ")}) {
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

// The same in all four modes, one description per mode that differs.
template <class T, class F>
std::string check(oracle<T>& o, F routine, std::complex<T> z) {
    o.compute(z.real(), z.imag());
    std::string s;
    for (const auto& m : ROUNDING_MODES) {
        const comparison<T> c = compare(o, routine, z, m.mode);
        if (!c.matches()) {
            if (!s.empty()) s += '\n';
            s += describe_mismatch(z, m.mode, c);
        }
    }
    return s;
}

}  // namespace measure
