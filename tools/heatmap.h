// An SVG heat map of the largest error over the plane of binary exponents.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace accuracy {

// Binary exponents from -1074 (the smallest subnormal) to 1023, in bins of 64.
constexpr int HEAT_MIN_EXP = -1074;
constexpr int HEAT_BIN = 64;
constexpr int HEAT_BINS = (1023 - HEAT_MIN_EXP) / HEAT_BIN + 1;  // 33

// The largest error in ulps seen per cell, x's exponent bin first; a negative
// value marks a cell without samples.
struct heat_grid {
    std::array<std::array<double, HEAT_BINS>, HEAT_BINS> max_error;
    heat_grid();
    static int bin(int exponent) { return (exponent - HEAT_MIN_EXP) / HEAT_BIN; }
    void add(int exponent_x, int exponent_y, double error);
    void merge(const heat_grid& other);
};

struct heat_panel {
    std::string title;
    const heat_grid* grid;
};

// A self-contained SVG document: one panel per routine, side by side, with
// labelled axes and a shared colour scale.
std::string heatmap_svg(const std::string& title, const std::vector<heat_panel>& panels);

}  // namespace accuracy
