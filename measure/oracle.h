// SPDX-License-Identifier: MIT
// The exact square root of a binary32 or binary64 complex value from GNU MPC:
// each part correctly rounded in each rounding mode with the flags that
// rounding raises, and the error of a given result in ulps.
#pragma once

#include <complex>

#include "fp_bits.h"
#include "observe.h"

namespace measure {

// One per thread (it holds MPFR numbers); T is float or double.
template <class T>
class oracle {
public:
    oracle();
    ~oracle();
    oracle(const oracle&) = delete;
    oracle& operator=(const oracle&) = delete;

    // For finite x and y.
    void compute(T x, T y);

    // Both parts of the root rounded once to T in the <cfenv> mode, with the
    // flags a correctly rounded operation raises on x86-64 for each part:
    // inexact when the part is not a T, and underflow when it is inexact and
    // tiny after rounding (below the smallest normal once rounded to T's
    // precision with an unbounded exponent). Decided from MPC's ternary
    // value, so it is right however close the part lies to a boundary.
    outcome<T> expected(int fe_mode);

    // The same, one part (0 real, 1 imaginary) as a value.
    T rounded(int part, int fe_mode) { return from_bits<T>(part ? expected(fe_mode).im : expected(fe_mode).re); }

    // |got - exact| in ulps of T at the exact value's binade (the ulp of the
    // subnormal range below the normal one); a NaN or infinite got counts as
    // infinity.
    double ulp_error(int part, T got);

    // How far the exact root lies from the nearest rounding boundary of T (a
    // number of T or a midpoint between two), in ulps of the part's binade,
    // the nearer of the two parts; 0 when a part is exactly a number of T or
    // zero. Known to 2^-200 ulp (closer reads as 0).
    double boundary_distance();

private:
    struct impl;
    impl* p_;
};

extern template class oracle<float>;
extern template class oracle<double>;

// One real value correctly rounded to T, as expected() rounds each part.
template <class T>
struct rounded_value {
    typename fp_bits<T>::bits_type bits;
    int flags;
    bool operator==(const rounded_value&) const = default;
};

// M 2^E (M below 2^128, not zero), negated when negative, rounded once to T
// in the <cfenv> mode, with the flags of that rounding on x86-64.
template <class T>
rounded_value<T> rounded_dyadic(unsigned __int128 M, long E, bool negative, int fe_mode);

extern template rounded_value<float> rounded_dyadic<float>(unsigned __int128, long, bool, int);
extern template rounded_value<double> rounded_dyadic<double>(unsigned __int128, long, bool, int);

}  // namespace measure
