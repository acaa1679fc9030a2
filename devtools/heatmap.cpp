// The heat map as plain SVG: rectangles, text and one gradient.
#include "heatmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace accuracy {

heat_grid::heat_grid() {
    for (auto& column : max_error) {
        column.fill(-1);
    }
}

void heat_grid::add(int exponent_x, int exponent_y, double error) {
    double& cell = max_error[bin(exponent_x)][bin(exponent_y)];
    cell = std::max(cell, error);
}

void heat_grid::merge(const heat_grid& other) {
    for (int i = 0; i < HEAT_BINS; ++i) {
        for (int j = 0; j < HEAT_BINS; ++j) {
            max_error[i][j] = std::max(max_error[i][j], other.max_error[i][j]);
        }
    }
}

namespace {

// The colour scale runs over log2 of the error from 1/4 ulp to 4 ulps, with
// marked stops at 0.25, 0.5, 1, 2 and 4: below half an ulp is correct
// rounding territory, above it is not.
constexpr double SCALE_LO = -2;  // log2(0.25)
constexpr double SCALE_HI = 2;   // log2(4)

struct rgb {
    double r, g, b;
};
// A perceptually ordered dark-blue to yellow ramp.
constexpr rgb STOPS[] = {{0x1f, 0x0c, 0x48}, {0x2c, 0x5d, 0x9b}, {0x21, 0x91, 0x8c},
                         {0x5e, 0xc9, 0x62}, {0xfd, 0xe7, 0x25}};

std::string colour_at(double t) {  // t in [0, 1]
    t = std::clamp(t, 0.0, 1.0) * (std::size(STOPS) - 1);
    const int i = std::min(static_cast<int>(t), static_cast<int>(std::size(STOPS)) - 2);
    const double f = t - i;
    const rgb& a = STOPS[i];
    const rgb& b = STOPS[i + 1];
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(a.r + f * (b.r - a.r)),
                  static_cast<int>(a.g + f * (b.g - a.g)), static_cast<int>(a.b + f * (b.b - a.b)));
    return buf;
}

std::string colour_for(double error) {
    if (error <= 0) {
        return colour_at(0);
    }
    return colour_at((std::log2(error) - SCALE_LO) / (SCALE_HI - SCALE_LO));
}

std::string escape(const std::string& s) {
    std::string out;
    for (const char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string fmt(const char* f, double a, double b = 0, double c = 0, double d = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, f, a, b, c, d);
    return buf;
}

constexpr double CELL = 10;
constexpr double PLOT = CELL * HEAT_BINS;
constexpr double MARGIN_LEFT = 70;
constexpr double MARGIN_TOP = 60;
constexpr double PANEL_GAP = 90;
constexpr double LEGEND_WIDTH = 110;

// x position of binary exponent e on a panel's axis.
double along(double e, const heat_scale& scale) { return (e - scale.min_exp) / scale.bin * (PLOT / scale.bins); }

}  // namespace

std::string heatmap_svg(const std::string& title, const std::vector<heat_panel>& panels, const heat_scale& scale) {
    const double cell = PLOT / scale.bins;  // CELL on the binary64 scale
    const double width = MARGIN_LEFT + panels.size() * (PLOT + PANEL_GAP) + LEGEND_WIDTH;
    const double height = MARGIN_TOP + PLOT + 70;
    std::string s;
    s += fmt("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" ",
             width, height, width, height);
    s += "font-family=\"sans-serif\" font-size=\"12\">\n";
    s += fmt("<rect width=\"%.0f\" height=\"%.0f\" fill=\"white\"/>\n", width, height);
    s += fmt("<text x=\"%.0f\" y=\"24\" font-size=\"16\" font-weight=\"bold\">", MARGIN_LEFT) + escape(title) +
         "</text>\n";

    for (std::size_t p = 0; p < panels.size(); ++p) {
        const double left = MARGIN_LEFT + p * (PLOT + PANEL_GAP);
        const double top = MARGIN_TOP;
        s += fmt("<g transform=\"translate(%.0f,%.0f)\">\n", left, top);
        s += fmt("<text x=\"%.0f\" y=\"-10\" text-anchor=\"middle\" font-size=\"14\">", PLOT / 2) +
             escape(panels[p].title) + "</text>\n";
        s += fmt("<rect width=\"%.0f\" height=\"%.0f\" fill=\"#d9d9d9\"/>\n", PLOT, PLOT);
        for (int i = 0; i < scale.bins; ++i) {
            for (int j = 0; j < scale.bins; ++j) {
                const double e = panels[p].grid->max_error[i][j];
                if (e < 0) {
                    continue;  // no sample: the grey background shows
                }
                // y grows upward: row 0 at the bottom.
                s += fmt("<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" ", i * cell,
                         PLOT - (j + 1) * cell, cell, cell);
                s += "fill=\"" + colour_for(e) + "\"><title>" +
                     fmt("x 2^%.0f..2^%.0f, y 2^%.0f..2^%.0f: ", scale.min_exp + i * scale.bin,
                         scale.min_exp + (i + 1) * scale.bin - 1, scale.min_exp + j * scale.bin,
                         scale.min_exp + (j + 1) * scale.bin - 1) +
                     fmt("%.4f ulp", e) + "</title></rect>\n";
            }
        }
        s += fmt("<rect width=\"%.0f\" height=\"%.0f\" fill=\"none\" stroke=\"black\"/>\n", PLOT, PLOT);
        for (const int t : scale.ticks) {
            const double at = along(t, scale);
            s += fmt("<line x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"black\"/>", at, PLOT, at,
                     PLOT + 5);
            s += fmt("<text x=\"%.1f\" y=\"%.0f\" text-anchor=\"middle\">%.0f</text>\n", at, PLOT + 18, t);
            s += fmt("<line x1=\"-5\" y1=\"%.1f\" x2=\"0\" y2=\"%.1f\" stroke=\"black\"/>", PLOT - at, PLOT - at);
            s += fmt("<text x=\"-8\" y=\"%.1f\" text-anchor=\"end\" dominant-baseline=\"middle\">%.0f</text>\n",
                     PLOT - at, t);
        }
        s += fmt("<text x=\"%.0f\" y=\"%.0f\" text-anchor=\"middle\">binary exponent of x</text>\n", PLOT / 2,
                 PLOT + 38);
        s += fmt("<text transform=\"translate(-48,%.0f) rotate(-90)\" text-anchor=\"middle\">binary exponent of "
                 "y</text>\n",
                 PLOT / 2);
        s += "</g>\n";
    }

    // The colour scale, bottom to top, on a log axis from 1/4 to 4 ulps.
    const double lx = MARGIN_LEFT + panels.size() * (PLOT + PANEL_GAP) - PANEL_GAP / 2;
    s += "<defs><linearGradient id=\"scale\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">";
    for (int k = 0; k <= 10; ++k) {
        s += fmt("<stop offset=\"%.1f\" stop-color=\"", k / 10.0) + colour_at(k / 10.0) + "\"/>";
    }
    s += "</linearGradient></defs>\n";
    s += fmt("<g transform=\"translate(%.0f,%.0f)\">\n", lx, MARGIN_TOP);
    s += fmt("<text x=\"0\" y=\"-22\">max error</text>\n", 0);
    s += fmt("<rect width=\"16\" height=\"%.0f\" fill=\"url(#scale)\" stroke=\"black\"/>\n", PLOT);
    const double marks[] = {0.25, 0.5, 1, 2, 4};
    for (const double m : marks) {
        const double y = PLOT - (std::log2(m) - SCALE_LO) / (SCALE_HI - SCALE_LO) * PLOT;
        s += fmt("<line x1=\"16\" y1=\"%.1f\" x2=\"21\" y2=\"%.1f\" stroke=\"black\"/>", y, y);
        s += fmt("<text x=\"24\" y=\"%.1f\" dominant-baseline=\"middle\">%g ulp</text>\n", y, m);
    }
    s += fmt("<rect y=\"%.0f\" width=\"16\" height=\"10\" fill=\"#d9d9d9\" stroke=\"black\"/>", PLOT + 20);
    s += fmt("<text x=\"24\" y=\"%.0f\" dominant-baseline=\"middle\">no sample</text>\n", PLOT + 25);
    s += "</g>\n</svg>\n";
    return s;
}

}  // namespace accuracy
