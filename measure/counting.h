// SPDX-License-Identifier: MIT
// The body of a counting front: a routine's classifier counted, then the
// routine itself called, with the caller's environment put back between.
#pragma once

#include <cfenv>

namespace measure {

// The classifier repeats the routine's evaluation and raises inexact; the
// environment is put back before the real call, which gives the result.
template <class Z, class Classify, class Routine>
Z count_then_call(Z z, Classify classify, unsigned long long& slow_calls, unsigned long long& exact_decisions,
                  Routine routine) {
    std::fenv_t env;
    std::fegetenv(&env);
    const auto p = classify(z.real(), z.imag());
    slow_calls += p.slow;
    exact_decisions += static_cast<unsigned long long>(p.exact_comparisons);
    std::fesetenv(&env);
    return routine(z);
}

}  // namespace measure
