// SPDX-License-Identifier: MIT
// What each routine is held to, as data: the error bound of each part in each
// rounding mode, and how many of its results must be correctly rounded.
#pragma once

#include <cfenv>

namespace measure {

// The root part is sqrt((|x| + |z|) / 2), the real part unless x has its
// sign bit set; the quotient part is (y / 2) / root, the other one.
inline constexpr int ROOT_PART = 0;
inline constexpr int QUOTIENT_PART = 1;

struct mode_limit {
    int fe_mode;  // named by measure::mode_name
    double root;  // ulps
    double quotient;
};

struct routine_limits {
    const char* routine;
    mode_limit modes[4];
    // Every result and its flags exactly the correctly rounded ones.
    bool correctly_rounded;
    // Otherwise the share of correctly rounded results in round to nearest
    // that the routine reaches: a statistic, tested with a confidence bound.
    double nearest_share;
};

// csqrt_scalar: the proven bounds, derived in doc/csqrt-error-analysis.md and
// rounded up in the seventh decimal; the search tool, the data file of worst
// cases and the README state these same figures.
inline constexpr routine_limits CSQRT_LIMITS = {
    "csqrt_scalar",
    {
        {FE_TONEAREST, 0.5007621, 0.5014649},
        {FE_UPWARD, 2.0003663, 1.0024415},
        {FE_DOWNWARD, 1.0010359, 2.0014649},
        {FE_TOWARDZERO, 1.0010359, 1.0000000},
    },
    false,
    0.999,
};

// A routine whose every part is correctly rounded, with the flags of one
// correctly rounded operation per part: below half an ulp to nearest and
// one ulp directed.
constexpr routine_limits correctly_rounded(const char* routine) {
    return {routine,
            {
                {FE_TONEAREST, 0.5, 0.5},
                {FE_UPWARD, 1, 1},
                {FE_DOWNWARD, 1, 1},
                {FE_TOWARDZERO, 1, 1},
            },
            true,
            1.0};
}

inline constexpr routine_limits CSQRTF_LIMITS = correctly_rounded("csqrtf_scalar");
inline constexpr routine_limits CSQRT_CR_LIMITS = correctly_rounded("csqrt_cr_scalar");

// The bound of one part in one mode, 0 for a mode not in the table.
inline double limit_of(const routine_limits& r, int fe_mode, int part) {
    for (const auto& m : r.modes) {
        if (m.fe_mode == fe_mode) return part == ROOT_PART ? m.root : m.quotient;
    }
    return 0;
}

}  // namespace measure
