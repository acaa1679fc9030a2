// SPDX-License-Identifier: MIT
// Measuring csqrt against GNU MPC: classes of inputs that stress a complex
// square root, and the bookkeeping of errors against the routine's limits.
// Shared by the csqrt-accuracy tool and the accuracy tests.
#pragma once

#include <cfenv>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "fp_bits.h"
#include "oracle.h"
#include "routine_limits.h"

namespace accuracy {

// ---- inputs -----------------------------------------------------------------

// A small, fast, reproducible generator (splitmix64); one per sample, seeded
// from the run's seed, the class and the sample's index, so a run's inputs do
// not depend on how the work is shared out between threads.
struct generator {
    std::uint64_t state;
    std::uint64_t next();
    int uniform(int lo, int hi);  // in [lo, hi]
    bool coin() { return next() >> 63; }
};
generator generator_for(std::uint64_t seed, int input_class, std::uint64_t index);

struct input_class {
    const char* name;
    const char* description;
    std::complex<double> (*draw)(generator&);
};

// All four quadrants with random exponents; near the negative real axis;
// near the positive real axis; |x| close to |y|; both parts at the extremes;
// one part subnormal and the other huge.
const std::vector<input_class>& classes();

// The inputs a routine may send down paths of their own: exactly on each
// axis, with a normal or a subnormal part; on an axis with an exact root or
// one next to a rounding boundary; subnormal parts; small exact squares;
// small integers; infinities and NaNs, signalling ones too.
const std::vector<input_class>& path_classes();

// A binary64 in [2^e, 2^(e+1)) with a random fraction, e in [-1074, 1023];
// below 2^-1022 it is subnormal.
double with_exponent(generator& g, int e);

// ---- bookkeeping ------------------------------------------------------------

// What one routine did on one class under one rounding mode. The worst
// input is the one with the largest error and, among equal errors, the
// smallest index, so that it does not depend on the order the samples were
// measured or merged in (nor on the number of threads).
struct tally {
    double max_error[2] = {0, 0};       // real, imaginary
    double max_part_error[2] = {0, 0};  // root, quotient
    double worst_error = -1;
    std::complex<double> worst_input;
    std::uint64_t worst_index = 0;
    std::uint64_t count = 0;
    std::uint64_t correctly_rounded = 0;  // both parts

    void add(std::complex<double> z, double err_re, double err_im, bool cr, std::uint64_t index = 0);
    void merge(const tally& other);
    double share_correctly_rounded() const { return count ? double(correctly_rounded) / double(count) : 1.0; }
};

// Which part of the result (0 real, 1 imaginary) is the root part for a
// given x: the real one, unless x has its sign bit set.
inline int root_index(double x) { return std::signbit(x) ? 1 : 0; }

// Empty when t holds the bounds of both parts for fe_mode, otherwise what it
// breaks. These hold for every input, so they are checked per class.
std::string broken_error_bound(const tally& t, int fe_mode, const measure::routine_limits& r = measure::CSQRT_LIMITS);

// The confidence of the test of the share of correctly rounded results.
constexpr double SHARE_CONFIDENCE = 0.99;

// Whether t shows, at SHARE_CONFIDENCE, that the routine's true share of
// correctly rounded results lies below `share`: t.correctly_rounded of
// t.count is too few if a routine that reached exactly `share` would give
// so few or fewer with a probability below 1 - SHARE_CONFIDENCE (the one-sided
// Clopper-Pearson upper bound of the true share is below `share`). A small
// sample needs many: of 600 results, 4 wrong ones show it, 3 do not.
bool shows_share_below(const tally& t, double share);

// For round to nearest, a message when t shows a shortfall of r's share,
// otherwise empty; in the directed modes no share is required.
std::string broken_share_bound(const tally& t, int fe_mode, const measure::routine_limits& r = measure::CSQRT_LIMITS);

}  // namespace accuracy
