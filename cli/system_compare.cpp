// SPDX-License-Identifier: MIT
// The exact root for csqrt --compare, from GNU MPC when the tool has it.
#include "system_compare.h"

#if CSQRT_WITH_MPC
#include "accuracy.h"
#include "accuracy_float.h"
#endif

namespace csqrt_cli {

#if CSQRT_WITH_MPC

// One oracle of each format for the process: the tool runs in one thread.
std::optional<ulp_errors> errors_of(double x, double y, std::complex<double> ours, std::complex<double> system) {
    static measure::oracle<double> exact;
    exact.compute(x, y);
    return ulp_errors{{exact.ulp_error(0, ours.real()), exact.ulp_error(1, ours.imag())},
                      {exact.ulp_error(0, system.real()), exact.ulp_error(1, system.imag())}};
}

std::optional<ulp_errors> errors_of(float x, float y, std::complex<float> ours, std::complex<float> system) {
    static measure::oracle<float> exact;
    exact.compute(x, y);
    return ulp_errors{{exact.ulp_error(0, ours.real()), exact.ulp_error(1, ours.imag())},
                      {exact.ulp_error(0, system.real()), exact.ulp_error(1, system.imag())}};
}

#else

std::optional<ulp_errors> errors_of(double, double, std::complex<double>, std::complex<double>) { return std::nullopt; }

std::optional<ulp_errors> errors_of(float, float, std::complex<float>, std::complex<float>) { return std::nullopt; }

#endif

}  // namespace csqrt_cli
