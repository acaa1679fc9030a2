// SPDX-License-Identifier: MIT
// The four IEEE rounding modes, by the names the tools and data files use.
#pragma once

#include <cfenv>
#include <string_view>

namespace measure {

struct rounding_mode {
    const char* name;         // as the csqrt tool and the data files spell it
    int mode;                 // the <cfenv> mode
    const char* description;  // as a report heads its table
};

inline constexpr rounding_mode ROUNDING_MODES[] = {
    {"nearest", FE_TONEAREST, "round to nearest"},
    {"upward", FE_UPWARD, "round upward"},
    {"downward", FE_DOWNWARD, "round downward"},
    {"towardzero", FE_TOWARDZERO, "round toward zero"},
};
inline constexpr int MODE_COUNT = 4;

// The entry of a <cfenv> mode, or nullptr.
inline const rounding_mode* mode_of(int fe) {
    for (const auto& m : ROUNDING_MODES) {
        if (m.mode == fe) return &m;
    }
    return nullptr;
}

inline const rounding_mode* mode_named(std::string_view name) {
    for (const auto& m : ROUNDING_MODES) {
        if (name == m.name) return &m;
    }
    return nullptr;
}

inline const char* mode_name(int fe) {
    const rounding_mode* m = mode_of(fe);
    return m ? m->name : "?";
}

}  // namespace measure
