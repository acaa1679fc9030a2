// SPDX-License-Identifier: MIT
// Constructed hard inputs for a correctly rounded binary64 complex square
// root, and the check of a routine on many of them in all four modes against
// GNU MPC, with how close each lands to a rounding boundary. Shared by the
// tests and csqrt-cr-hard.
#pragma once

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "accuracy.h"

namespace accuracy_cr {

using accuracy::generator;
using accuracy::input_class;

// Exact squares (S + iQ)^2 whose |z|^2 needs more than 64 bits, and their
// neighbours a few ulps away; a part within 2^-60 ulp of a binary64 number or
// of a midpoint, for the root part and for the quotient part; a quotient part
// next to the subnormal boundaries and to the tininess edges below 2^-1022;
// one part far below the other (the big one an exact square, or twice one,
// half the time); both parts at the extreme exponents; subnormal operands,
// and a subnormal y whose quotient part lies at or near a point of the
// subnormal grid.
const std::vector<input_class>& hard_classes();

using routine = std::complex<double> (*)(std::complex<double>);

// The nearest cases of one class: distance and input.
struct near_case {
    double distance;
    std::complex<double> z;
};

// What `count` inputs of one class gave, all four modes each, every call
// made with the flags clear and again with MXCSR's inexact raised before.
struct class_result {
    std::uint64_t inputs = 0;
    std::uint64_t misrounded = 0;    // calls with a part not correctly rounded
    std::uint64_t wrong_flags = 0;   // calls whose parts are right but whose flags are not
    std::uint64_t slow_calls = 0;    // calls off the fast path, one mode each
    std::uint64_t exact_decisions = 0;
    std::uint64_t exact_parts = 0;   // inputs with a part exactly a binary64 number
    double nearest = 1;              // the least nonzero boundary distance seen, ulps
    double farthest = 0;             // the largest one
    std::vector<near_case> closest;  // the `keep` nearest, nearest first (0 first of all)
    std::vector<std::string> failures;  // the first few mismatches, described

    void merge(const class_result& other);
};

struct run_options {
    std::uint64_t count = 1000;  // inputs per class
    std::uint64_t seed = 1;
    unsigned threads = 1;
    unsigned keep = 0;  // nearest cases kept per class
    bool progress = false;
};

// The routine on `count` inputs of each hard class, each in all four modes
// against MPC; the counted routine is called once per mode too, and the
// counters (read through the two functions, on the calling thread) give the
// calls off the fast path. The same seed gives the same result on any number
// of threads.
std::vector<class_result> check_hard(const run_options& options, routine r, routine counted,
                                     unsigned long long (*slow_calls)(), unsigned long long (*exact_decisions)());

}  // namespace accuracy_cr
