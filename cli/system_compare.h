// SPDX-License-Identifier: MIT
// The error in ulps of two results of csqrt --compare against the exact root.
#ifndef QERA_LIBMC_CSQRT_SYSTEM_COMPARE_H
#define QERA_LIBMC_CSQRT_SYSTEM_COMPARE_H

#include <complex>
#include <optional>

namespace csqrt_cli {

// The error of each part, real then imaginary, of our result and of the C
// library's, in ulps of the format.
struct ulp_errors {
    double ours[2];
    double system[2];
};

// |got - exact| for both results of one input with finite parts, in ulps at
// the exact part's binade (the subnormal ulp below the normal range); a NaN
// or infinite part counts as infinity. The exact root comes from GNU MPC;
// a tool built without it has none and gives nothing.
std::optional<ulp_errors> errors_of(double x, double y, std::complex<double> ours, std::complex<double> system);
std::optional<ulp_errors> errors_of(float x, float y, std::complex<float> ours, std::complex<float> system);

}  // namespace csqrt_cli

#endif
