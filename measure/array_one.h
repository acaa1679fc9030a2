// SPDX-License-Identifier: MIT
// csqrt_cr_array as a routine of one input, for the checks that take one
// input a call: the input goes through whole vectors and the tail.
#pragma once

#include <bit>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>

#include "qera_libmc.h"

namespace measure {

// Two vectors of the widest path (eight elements each on AVX-512) and one
// element past them, which the tail takes.
inline constexpr std::size_t ARRAY_COPIES = 17;

// Both parts of the result when the copies disagree: a quiet NaN with a
// payload of its own, which the root of no finite input is.
inline constexpr std::uint64_t ARRAY_COPIES_DISAGREE = 0x7ff8000000000017;

// csqrt_cr_array on ARRAY_COPIES copies of z: their result when every copy
// gives the same bits, else the NaN above. Equal copies raise what one
// raises, so the call's flags are one element's. The results are compared
// as integers, which raises nothing.
inline std::complex<double> csqrt_cr_array_one(std::complex<double> z) noexcept {
    std::complex<double> in[ARRAY_COPIES];
    std::complex<double> out[ARRAY_COPIES];
    for (std::complex<double>& c : in) {
        c = z;
    }
    csqrt_cr_array(in, out, ARRAY_COPIES);
    const auto re = [&](std::size_t i) { return std::bit_cast<std::uint64_t>(out[i].real()); };
    const auto im = [&](std::size_t i) { return std::bit_cast<std::uint64_t>(out[i].imag()); };
    for (std::size_t i = 1; i < ARRAY_COPIES; ++i) {
        if (re(i) != re(0) || im(i) != im(0)) {
            const double disagree = std::bit_cast<double>(ARRAY_COPIES_DISAGREE);
            return {disagree, disagree};
        }
    }
    return out[0];
}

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
