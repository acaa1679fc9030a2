// SPDX-License-Identifier: MIT
// The error in ulps of two results of csqrt --compare against the exact root.
#ifndef QERA_LIBMC_CSQRT_SYSTEM_COMPARE_H
#define QERA_LIBMC_CSQRT_SYSTEM_COMPARE_H

#include <complex>
#include <optional>

namespace csqrt_cli {

// One result against the exact root, real part then imaginary: its error in
// ulps of the format, and whether it is the exact part correctly rounded in
// the rounding mode of the call, bit for bit (its sign included).
struct part_errors {
    double ulps[2];
    bool correctly_rounded[2];
};

// Our result's and the C library's.
struct ulp_errors {
    part_errors ours;
    part_errors system;
};

// |got - exact| for both results of one input with finite parts, in ulps at
// the exact part's binade (the subnormal ulp below the normal range); a NaN
// or infinite part counts as infinity. fe_mode is the <cfenv> mode the calls
// were made in. The exact root comes from GNU MPC; a tool built without it
// has none and gives nothing.
std::optional<ulp_errors> errors_of(double x, double y, int fe_mode, std::complex<double> ours,
                                    std::complex<double> system);
std::optional<ulp_errors> errors_of(float x, float y, int fe_mode, std::complex<float> ours,
                                    std::complex<float> system);

}  // namespace csqrt_cli

#endif
