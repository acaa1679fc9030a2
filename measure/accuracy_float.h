// SPDX-License-Identifier: MIT
// The input classes of binary32 for measuring csqrtf against GNU MPC: the
// random ones of binary64 on binary32's range, and constructed hard cases.
// Shared by csqrt-accuracy, the tests and the fuzz target.
#pragma once

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "accuracy.h"

namespace accuracy_float {

using accuracy::generator;

struct input_class {
    const char* name;
    const char* description;
    std::complex<float> (*draw)(generator&);
};

// The classes of the binary64 report on binary32's range: all four quadrants
// with random exponents; near the negative and the positive real axis; |x|
// close to |y|; both parts at the extremes; one part subnormal and the other
// huge.
const std::vector<input_class>& classes();

// Constructed hard cases: exact roots (the squares of short Gaussian
// numbers) and their neighbours one ulp away, roots within 2^-40 of a
// binary32 midpoint, quotient parts next to 2^-126 and to the subnormal
// midpoints near it. Most of them are decided by the exact comparison.
const std::vector<input_class>& hard_classes();

// The classes of accuracy::path_classes() in binary32: exactly on the axes,
// exact roots and boundaries on them, subnormal parts, small exact squares,
// small integers, infinities and NaNs.
const std::vector<input_class>& path_classes();

// A binary32 in [2^e, 2^(e+1)) with a random fraction, e in [-149, 127];
// below 2^-126 it is subnormal.
float float_with_exponent(generator& g, int e);

}  // namespace accuracy_float
