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

// Another exponent range on the same grid: exponents from min_exp in bins of
// `bin`, `bins` of them (at most HEAT_BINS), and the ticks on the axes. The
// default is binary64's.
struct heat_scale {
    int min_exp;
    int bin;
    int bins;
    std::vector<int> ticks;
    int bin_of(int exponent) const { return (exponent - min_exp) / bin; }
};
inline const heat_scale BINARY64_HEAT{HEAT_MIN_EXP, HEAT_BIN, HEAT_BINS, {-1000, -500, 0, 500, 1000}};
// binary32: -149 (the smallest subnormal) to 127, in bins of 9.
inline const heat_scale BINARY32_HEAT{-149, 9, 31, {-100, -50, 0, 50, 100}};

// grid.add for a grid on another scale.
inline void add_on_scale(heat_grid& grid, const heat_scale& scale, int exponent_x, int exponent_y, double error) {
    double& cell = grid.max_error[scale.bin_of(exponent_x)][scale.bin_of(exponent_y)];
    cell = error > cell ? error : cell;
}

struct heat_panel {
    std::string title;
    const heat_grid* grid;
};

// A self-contained SVG document: one panel per routine, side by side, with
// labelled axes and a shared colour scale.
std::string heatmap_svg(const std::string& title, const std::vector<heat_panel>& panels,
                        const heat_scale& scale = BINARY64_HEAT);

}  // namespace accuracy
