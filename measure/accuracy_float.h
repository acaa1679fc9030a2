// Measuring csqrtf against GNU MPC: input classes for binary32, the exact
// value of each part, and what a correctly rounded binary32 operation gives
// and raises for it in each rounding mode. Shared by csqrt-accuracy and the
// tests.
#pragma once

#include <complex>
#include <cstdint>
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

// A binary32 in [2^e, 2^(e+1)) with a random fraction, e in [-149, 127];
// below 2^-126 it is subnormal.
float float_with_exponent(generator& g, int e);

// The exact root of one input (finite parts) from mpc_sqrt, kept so that it
// rounds to binary32 as the exact value does; one per thread.
class oracle {
public:
    oracle();
    ~oracle();
    oracle(const oracle&) = delete;
    oracle& operator=(const oracle&) = delete;

    void compute(float x, float y);

    // The exact part (0 real, 1 imaginary) rounded once to binary32 in the
    // <cfenv> mode, and the flags (FE_INEXACT, FE_UNDERFLOW) that rounding
    // raises on x86-64: inexact when the part is not a binary32 number,
    // underflow when it is also tiny, that is below 2^-126 once rounded to
    // 24 bits with an unbounded exponent.
    float rounded(int part, int fe_mode) const;
    int flags(int part, int fe_mode) const;

    // |got - exact| in ulps of binary32 at the exact value's binade (2^-149
    // below 2^-126); a NaN or infinite got counts as infinity.
    double ulp_error(int part, float got);

private:
    struct impl;
    impl* p_;
};

// Both parts and the flags of the whole call, correctly rounded, for finite
// x and y.
struct expected {
    float re;
    float im;
    int flags;
};
expected correctly_rounded(oracle& o, float x, float y, int fe_mode);

std::string hex(float v);

}  // namespace accuracy_float
