// SPDX-License-Identifier: MIT
// The array routines beside their scalar routines, for the checks: the
// loop they must equal, a call's flags, and an array call of one input that
// goes through whole vectors and the tail.
#pragma once

#include <bit>
#include <cfenv>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "observe.h"
#include "qera_libmc.h"

namespace measure {

// csqrt_cr_array and csqrtf_array with their scalar routines and the bits
// of their parts.
template <class T>
struct array_routine;

template <>
struct array_routine<double> {
    using bits = std::uint64_t;
    static constexpr const char* NAME = "csqrt_cr_array";
    static constexpr const char* SCALAR = "csqrt_cr_scalar";
    static std::complex<double> scalar(std::complex<double> z) { return csqrt_cr_scalar(z); }
    static void array(const std::complex<double>* z, std::complex<double>* w, std::size_t n) {
        csqrt_cr_array(z, w, n);
    }
    static void strided(const std::complex<double>* z, std::ptrdiff_t zs, std::complex<double>* w, std::ptrdiff_t ws,
                        std::size_t n) {
        csqrt_cr_array_strided(z, zs, w, ws, n);
    }
};

template <>
struct array_routine<float> {
    using bits = std::uint32_t;
    static constexpr const char* NAME = "csqrtf_array";
    static constexpr const char* SCALAR = "csqrtf_scalar";
    static std::complex<float> scalar(std::complex<float> z) { return csqrtf_scalar(z); }
    static void array(const std::complex<float>* z, std::complex<float>* w, std::size_t n) { csqrtf_array(z, w, n); }
    static void strided(const std::complex<float>* z, std::ptrdiff_t zs, std::complex<float>* w, std::ptrdiff_t ws,
                        std::size_t n) {
        csqrtf_array_strided(z, zs, w, ws, n);
    }
};

// The loop the array routine must equal: the scalar routine on each element,
// its operands through volatile so that nothing moves past a flag test.
template <class T>
void scalar_loop(const std::complex<T>* z, std::complex<T>* w, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        volatile T re = z[i].real();
        volatile T im = z[i].imag();
        w[i] = array_routine<T>::scalar(std::complex<T>(re, im));
    }
}

// The IEEE flags fn() raises from clear flags under `mode`; the mode is
// back to nearest on return.
template <class F>
int flags_of(int mode, F fn) {
    std::fesetround(mode);
    std::feclearexcept(FE_ALL_EXCEPT);
    fn();
    const int f = std::fetestexcept(IEEE_FLAGS);
    std::fesetround(FE_TONEAREST);
    return f;
}

template <class T>
bool same_bits(std::complex<T> a, std::complex<T> b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// "0x3ff0000000000000, 0x0000000000000000"
template <class T>
std::string hex(std::complex<T> z) {
    return fp_bits<T>{bits_of<T>(z.real())}.hex() + ", " + fp_bits<T>{bits_of<T>(z.imag())}.hex();
}

// Two vectors of the widest path (eight elements each on AVX-512) and one
// element past them, which the tail takes.
inline constexpr std::size_t ARRAY_COPIES = 17;

// Both parts of the result when the copies disagree: a quiet NaN with a
// payload of its own, which the root of no finite input is.
inline constexpr std::uint64_t ARRAY_COPIES_DISAGREE = 0x7ff8000000000017;

// The array routine on ARRAY_COPIES copies of z: their result when every
// copy gives the same bits, else the NaN above. Equal copies raise what one
// raises, so the call's flags are one element's. The results are compared
// as bits, which raises nothing.
template <class T>
std::complex<T> through_copies(std::complex<T> z) noexcept {
    std::complex<T> in[ARRAY_COPIES];
    std::complex<T> out[ARRAY_COPIES];
    for (std::complex<T>& c : in) {
        c = z;
    }
    array_routine<T>::array(in, out, ARRAY_COPIES);
    for (std::size_t i = 1; i < ARRAY_COPIES; ++i) {
        if (!same_bits(out[i], out[0])) {
            const T disagree = static_cast<T>(std::bit_cast<double>(ARRAY_COPIES_DISAGREE));
            return {disagree, disagree};
        }
    }
    return out[0];
}

inline std::complex<double> csqrt_cr_array_one(std::complex<double> z) noexcept { return through_copies(z); }

// A routine's name as a report heads it: for one that runs on a path of the
// processor's (runs_on, such as qera_libmc_array_path), "NAME (PATH path)".
inline std::string heading_name(const char* name, const char* (*runs_on)()) {
    std::string s = name;
    if (runs_on != nullptr) {
        s += " (";
        s += runs_on();
        s += " path)";
    }
    return s;
}

}  // namespace measure
