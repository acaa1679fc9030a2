// SPDX-License-Identifier: MIT
// The heat map's cells: where a sample lands, and that the drawn cells tile each plot on whole pixels.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <utility>

#include "heatmap.h"

namespace {

using accuracy::heat_grid;

// The one cell that holds samples.
std::pair<int, int> only_cell(const heat_grid& g) {
    std::pair<int, int> found{-1, -1};
    for (int i = 0; i < g.columns(); ++i) {
        for (int j = 0; j < g.rows(); ++j) {
            if (g.at(i, j).count != 0) {
                EXPECT_EQ(found.first, -1) << "a second cell " << i << ", " << j;
                found = {i, j};
            }
        }
    }
    return found;
}

struct placement {
    double x, y;
    int column, row;
};

// Negative x on the left, mirrored: the most negative x in column 0, -0 and
// +0 on either side of the centre; |y| by magnitude, zero with the smallest
// subnormal.
TEST(HeatGrid, PlacesSamplesBySignAndExponent) {
    const placement binary64[] = {
        {-0.0, 0.0, 32, 0},           {0.0, -0.0, 33, 0},           {0x1p-1074, 0x1p-1074, 33, 0},
        {-0x1p-1074, 1, 32, 16},      {0x1.fp-1011, -1, 33, 16},    {0x1p-1010, DBL_MAX, 34, 32},
        {1, -DBL_MAX, 49, 32},        {-1, 0x1p-1022, 16, 0},       {DBL_MAX, 0x1p-1010, 65, 1},
        {-DBL_MAX, 0x1p1023, 0, 32},
    };
    for (const placement& p : binary64) {
        heat_grid g(accuracy::BINARY64_HEAT);
        g.add(p.x, p.y, 0.25, false);
        EXPECT_EQ(only_cell(g), std::make_pair(p.column, p.row)) << std::hexfloat << p.x << " " << p.y;
    }
    const placement binary32[] = {
        {-0.0, 0x1p-149, 30, 0}, {0x1p-149, 0, 31, 0}, {1, 1, 47, 16}, {-1, -1, 14, 16},
        {FLT_MAX, 0x1p-140, 61, 1}, {-FLT_MAX, -FLT_MAX, 0, 30},
    };
    for (const placement& p : binary32) {
        heat_grid g(accuracy::BINARY32_HEAT);
        g.add(p.x, p.y, 0.25, false);
        EXPECT_EQ(only_cell(g), std::make_pair(p.column, p.row)) << std::hexfloat << p.x << " " << p.y;
    }
}

TEST(HeatGrid, MergeAddsCountsAndKeepsTheLargestError) {
    heat_grid a, b;
    a.add(-3, 5, 0.5, true);
    b.add(-3.5, 7, 0.75, false);
    b.add(-2.5, 6, 0.25, true);
    a.merge(b);
    const accuracy::heat_cell& c = a.at(only_cell(a).first, only_cell(a).second);
    EXPECT_EQ(c.count, 3u);
    EXPECT_EQ(c.marked, 2u);
    EXPECT_EQ(c.max_error, 0.75);
}

// Every cell with samples drawn on whole pixels, all of one size, each in a
// place of its own on that lattice: together they cover the plot without a
// gap or an overlap. Each panel has its own colour scale.
TEST(HeatMapSvg, CellsTileThePlotOnWholePixels) {
    for (const accuracy::heat_scale* scale : {&accuracy::BINARY64_HEAT, &accuracy::BINARY32_HEAT}) {
        heat_grid g(*scale);
        const int bins = scale->bins();
        for (int i = 0; i < 2 * bins; ++i) {
            const int bx = i < bins ? bins - 1 - i : i - bins;
            for (int j = 0; j < bins; ++j) {
                const double x = std::ldexp(i < bins ? -1.0 : 1.0, scale->min_exp + bx * scale->bin);
                g.add(x, std::ldexp(1.0, scale->min_exp + j * scale->bin), 0.5, j % 2 == 0);
            }
        }
        const std::string svg = accuracy::heatmap_svg(
            "t", {{"share", &g, accuracy::heat_shows::share_marked, "marked", ""},
                  {"error", &g, accuracy::heat_shows::max_error, "marked", ""}});
        EXPECT_NE(svg.find("shape-rendering=\"crispEdges\""), std::string::npos);

        const std::regex cell(
            R"re(<rect x="([^"]*)" y="([^"]*)" width="([^"]*)" height="([^"]*)" fill="[^"]*"><title>)re");
        std::set<std::pair<long, long>> places;
        long width = 0, height = 0;
        int cells = 0;
        for (auto it = std::sregex_iterator(svg.begin(), svg.end(), cell); it != std::sregex_iterator(); ++it) {
            const auto& m = *it;
            for (int k = 1; k <= 4; ++k) {
                ASSERT_EQ(m[k].str().find_first_not_of("0123456789"), std::string::npos) << m[0];
            }
            const long x = std::stol(m[1]), y = std::stol(m[2]), w = std::stol(m[3]), h = std::stol(m[4]);
            if (cells++ == 0) {
                width = w;
                height = h;
            }
            ASSERT_TRUE(w == width && h == height && x % w == 0 && y % h == 0) << m[0];
            places.insert({x / w, y / h});
        }
        EXPECT_EQ(cells, 2 * 2 * bins * bins);
        EXPECT_EQ(places.size(), static_cast<std::size_t>(2 * bins * bins));  // both panels on the same places
        long scales = 0;
        for (std::size_t at = 0; (at = svg.find("fill=\"url(#ramp)\"", at)) != std::string::npos; ++at) {
            ++scales;
        }
        EXPECT_EQ(scales, 2);
    }
}

}  // namespace
