// SPDX-License-Identifier: MIT
// An SVG heat map over the plane of x, by sign and binary exponent, and of |y|, by binary exponent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace accuracy {

// One format's exponent axis: binary exponents from min_exp (the smallest
// subnormal's) to max_exp (the largest finite's) in bins of `bin`, and the
// exponents marked on the axes.
struct heat_scale {
    int min_exp;
    int max_exp;
    int bin;
    std::vector<int> ticks;
    int bins() const { return (max_exp - min_exp) / bin + 1; }
};
inline const heat_scale BINARY64_HEAT{-1074, 1023, 64, {-1000, -500, 0, 500, 1000}};  // 33 bins
inline const heat_scale BINARY32_HEAT{-149, 127, 9, {-100, -50, 0, 50, 100}};         // 31 bins

// What one routine did on the samples of one cell: how many there were, how
// many had the property its panel counts (not correctly rounded, say), and
// the largest error of either part in ulps.
struct heat_cell {
    std::uint64_t count = 0;
    std::uint64_t marked = 0;
    double max_error = 0;
};

// The cells of one routine. Columns run from the most negative x on the left
// through -0 and +0 to the most positive x on the right (the negative half
// mirrored), rows from the smallest |y| at the bottom; a zero part counts in
// the bin of the smallest subnormal.
class heat_grid {
public:
    explicit heat_grid(const heat_scale& scale = BINARY64_HEAT);
    // x and y finite; a binary32 input is passed as it converts, exactly.
    void add(double x, double y, double error, bool marked);
    void merge(const heat_grid& other);

    const heat_scale& scale() const { return *scale_; }
    int columns() const { return 2 * scale_->bins(); }
    int rows() const { return scale_->bins(); }
    const heat_cell& at(int column, int row) const { return cells_[column * rows() + row]; }

private:
    const heat_scale* scale_;
    std::vector<heat_cell> cells_;
};

// What a panel's colours show: the largest error on a log scale from 1/4 to
// 4 ulps, or the share of a cell's samples that are marked, on a log scale
// from 10^-4 to 1 with none marked in a colour of its own.
enum class heat_shows { max_error, share_marked };

// A panel's line under its title gives the samples marked and the largest
// error over the whole grid, then the note if there is one.
struct heat_panel {
    std::string title;
    const heat_grid* grid;
    heat_shows shows;
    std::string marked;  // what a marked sample is, say "not correctly rounded"
    std::string note;
};

// A self-contained SVG document: the panels one above the other, each with
// labelled axes and its own colour scale.
std::string heatmap_svg(const std::string& title, const std::vector<heat_panel>& panels);

}  // namespace accuracy
