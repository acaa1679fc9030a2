// SPDX-License-Identifier: MIT
// The exact root for csqrt --compare, from GNU MPC when the tool has it.
#include "system_compare.h"

#if CSQRT_WITH_MPC
#include "accuracy.h"
#include "accuracy_float.h"
#endif

namespace csqrt_cli {

#if CSQRT_WITH_MPC

namespace {

// One oracle of each format for the process: the tool runs in one thread.
template <class T>
ulp_errors measured(T x, T y, int fe_mode, std::complex<T> ours, std::complex<T> system) {
    static measure::oracle<T> exact;
    exact.compute(x, y);
    const measure::outcome<T> rounded = exact.expected(fe_mode);
    const auto against = [&](std::complex<T> r) {
        return part_errors{{exact.ulp_error(0, r.real()), exact.ulp_error(1, r.imag())},
                           {measure::bits_of<T>(r.real()) == rounded.re, measure::bits_of<T>(r.imag()) == rounded.im}};
    };
    return {against(ours), against(system)};
}

}  // namespace

std::optional<ulp_errors> errors_of(double x, double y, int fe_mode, std::complex<double> ours,
                                    std::complex<double> system) {
    return measured(x, y, fe_mode, ours, system);
}

std::optional<ulp_errors> errors_of(float x, float y, int fe_mode, std::complex<float> ours,
                                    std::complex<float> system) {
    return measured(x, y, fe_mode, ours, system);
}

#else

std::optional<ulp_errors> errors_of(double, double, int, std::complex<double>, std::complex<double>) {
    return std::nullopt;
}

std::optional<ulp_errors> errors_of(float, float, int, std::complex<float>, std::complex<float>) {
    return std::nullopt;
}

#endif

}  // namespace csqrt_cli
