// SPDX-License-Identifier: MIT
// The heat map as plain SVG: rectangles on whole pixels, text and one gradient.
#include "heatmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace accuracy {

// Sorts samples into cells by the binary exponents of x and |y| and draws the grids as one SVG
// document. The left half of the columns holds negative x, mirrored about the centre. Grids filled
// separately can be merged before drawing. heatmap_svg stacks the panels, and cells, legend marks
// and gradient all take their colours or positions from the same scale functions. A grid keeps
// only a pointer to its scale, so the scale must outlive it.
heat_grid::heat_grid(const heat_scale& scale) : scale_(&scale), cells_(2 * scale.bins() * scale.bins()) {}

void heat_grid::add(double x, double y, double error, bool marked) {
    const heat_scale& s = *scale_;
    const auto bin = [&s](double v) {
        // Clamping comes before the subtraction, so the extreme result of ilogb for an infinity
        // cannot overflow; it lands in the top bin. Zero shares bin 0 with the smallest values.
        // With min_exp -10 and bins of 4 exponents, 1.0 has exponent 0 and falls in bin 10 / 4 =
        // 2.
        return v == 0 ? 0 : (std::clamp(std::ilogb(v), s.min_exp, s.max_exp) - s.min_exp) / s.bin;
    };
    // signbit rather than x < 0, so that -0 goes to the left half. With 8 bins, bin 2 is column 5
    // for negative x and column 10 for positive x.
    const int column = std::signbit(x) ? s.bins() - 1 - bin(x) : s.bins() + bin(x);
    heat_cell& c = cells_[column * rows() + bin(y)];
    c.count += 1;
    c.marked += marked;
    // A NaN error leaves the maximum as it was, because the comparison inside std::max is false.
    c.max_error = std::max(c.max_error, error);
}

// Cells are matched by index alone, so both grids must have been built on the same scale. Counts
// add and maxima combine, which gives the same cells as adding all samples to one grid.
void heat_grid::merge(const heat_grid& other) {
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        cells_[i].count += other.cells_[i].count;
        cells_[i].marked += other.cells_[i].marked;
        cells_[i].max_error = std::max(cells_[i].max_error, other.cells_[i].max_error);
    }
}

namespace {

struct rgb {
    int r, g, b;
};
// A perceptually ordered dark-blue to yellow ramp.
constexpr rgb STOPS[] = {{0x1f, 0x0c, 0x48}, {0x2c, 0x5d, 0x9b}, {0x21, 0x91, 0x8c},
                         {0x5e, 0xc9, 0x62}, {0xfd, 0xe7, 0x25}};
// Both colours lie off the ramp, so a cell without samples and a cell with none marked differ from
// each other and from a low value.
constexpr const char* NO_SAMPLE = "#c0c0c0";
constexpr const char* NONE_MARKED = "#ffffff";

std::string colour_at(double t) {  // t in [0, 1]
    t = std::clamp(t, 0.0, 1.0) * (std::size(STOPS) - 1);
    // Capped at the last but one stop so that i + 1 stays in the array: t = 1 scales to 4 and
    // gives i = 3, f = 1, the last colour. t = 0.3 scales to 1.2, a fifth of the way from the
    // second stop to the third.
    const int i = std::min(static_cast<int>(t), static_cast<int>(std::size(STOPS)) - 2);
    const double f = t - i;
    const rgb& a = STOPS[i];
    const rgb& b = STOPS[i + 1];
    const auto mix = [f](int u, int v) { return static_cast<int>(std::lround(u + f * (v - u))); };
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
    return buf;
}

// Where a value falls on a panel's colour scale, from 0 (bottom) to 1: log2
// of the error from -2 to 2, log10 of the share from -4 to 0.
double on_scale(heat_shows shows, double v) {
    if (shows == heat_shows::max_error) {
        // Zero has no logarithm and goes to the bottom. An error of 0.5 ulp gives (-1 + 2) / 4 =
        // 0.25; results outside 0 to 1 are clamped later by colour_at.
        return v <= 0 ? 0 : (std::log2(v) + 2) / 4;
    }
    // A share of 1 % gives (-2 + 4) / 4 = 0.5. A share of zero must not get here; cell_colour
    // answers it first.
    return (std::log10(v) + 4) / 4;
}

// Needs a cell with at least one sample, since the share divides by count; plot skips the empty
// ones.
std::string cell_colour(heat_shows shows, const heat_cell& c) {
    if (shows == heat_shows::share_marked) {
        return c.marked == 0 ? NONE_MARKED : colour_at(on_scale(shows, double(c.marked) / double(c.count)));
    }
    return colour_at(on_scale(shows, c.max_error));
}

// Works one character at a time on the input, so the ampersand of an inserted entity is not
// escaped again. Apply it once, to plain text and not to finished markup.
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

// Output past 255 characters is cut off, so titles and notes are appended to the result instead of
// passed through. The arguments go to a C variadic call: strings need c_str() and integers must
// match the format.
template <class... A>
std::string fmt(const char* f, A... a) {
    char buf[256];
    std::snprintf(buf, sizeof buf, f, a...);
    return buf;
}

// 2 to the power e as SVG text, with a minus sign in front for a negative
// number, the exponent raised.
std::string power_of_two(int e, bool negative) {
    // The result contains tspan markup and must not go through escape. The raised exponent ends
    // the text, so the baseline is never moved back.
    const std::string minus = "\u2212";
    return (negative ? minus : "") + "2<tspan dy=\"-5\" font-size=\"9\">" + (e < 0 ? minus : "") +
           std::to_string(std::abs(e)) + "</tspan>";
}

constexpr int CELL = 10;  // pixels, so that every cell edge is on a whole pixel
constexpr int MARGIN_LEFT = 80;
constexpr int TITLE_HEIGHT = 40;
constexpr int LINE = 16;
// Above a plot: its title, then the summary and the note, if there is one,
// a line each.
int lines(const heat_panel& p) { return p.note.empty() ? 1 : 2; }
// Gives 44 pixels without a note and 60 with one; the text lines in plot are placed upward from
// the plot's top edge to fit this.
int head(const heat_panel& p) { return 28 + LINE * lines(p); }
constexpr int PANEL_FOOT = 60;
constexpr int LEGEND_GAP = 30;
constexpr int LEGEND_WIDTH = 170;
constexpr int BAR = 16;

// One panel's plot, its origin at the plot's top left corner.
std::string plot(const heat_panel& p) {
    const heat_grid& g = *p.grid;
    const heat_scale& sc = g.scale();
    const int width = g.columns() * CELL;
    const int height = g.rows() * CELL;
    const int centre = sc.bins() * CELL;
    std::string s;
    s += fmt("<text x=\"0\" y=\"%d\" font-size=\"14\" font-weight=\"bold\">", -10 - LINE * lines(p)) + escape(p.title) +
         "</text>\n";
    heat_cell all;
    for (int i = 0; i < g.columns(); ++i) {
        for (int j = 0; j < g.rows(); ++j) {
            all.count += g.at(i, j).count;
            all.marked += g.at(i, j).marked;
            all.max_error = std::max(all.max_error, g.at(i, j).max_error);
        }
    }
    // The percentage is guarded against a grid with no samples at all, which prints 0.
    const std::string summary =
        fmt("%llu %s (%.3g %%), largest error %.4f ulp", static_cast<unsigned long long>(all.marked),
            p.marked.c_str(), all.count ? 100.0 * all.marked / all.count : 0.0, all.max_error);
    s += fmt("<text x=\"0\" y=\"%d\">", p.note.empty() ? -10 : -10 - LINE) + escape(summary) + "</text>\n";
    if (!p.note.empty()) {
        s += "<text x=\"0\" y=\"-10\">" + escape(p.note) + "</text>\n";
    }
    // The whole plot is first painted in the no-sample colour, so empty cells need no rectangle of
    // their own.
    s += fmt("<rect width=\"%d\" height=\"%d\" fill=\"%s\"/>\n", width, height, NO_SAMPLE);
    s += "<g shape-rendering=\"crispEdges\">\n";
    const auto range = [&sc](int b) {
        // With min_exp -10 and bins of 4, bin 2 reads "-2 to 1". The last bin may be narrower and
        // is cut at max_exp.
        const int lo = sc.min_exp + b * sc.bin;
        return fmt("%d to %d", lo, std::min(lo + sc.bin - 1, sc.max_exp));
    };
    for (int i = 0; i < g.columns(); ++i) {
        const bool negative = i < sc.bins();
        // Undoes the column mapping of heat_grid::add: the two columns next to the centre both
        // give bin 0.
        const int bx = negative ? sc.bins() - 1 - i : i - sc.bins();
        for (int j = 0; j < g.rows(); ++j) {
            const heat_cell& c = g.at(i, j);
            if (c.count == 0) {
                continue;  // the grey background shows
            }
            // |y| grows upward: row 0 at the bottom.
            s += fmt("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"><title>", i * CELL,
                     height - (j + 1) * CELL, CELL, CELL, cell_colour(p.shows, c).c_str());
            s += std::string(negative ? "x &lt; 0" : "x &gt; 0") + ", exponents " + range(bx) + "; |y|, " +
                 range(j) + ": ";
            s += fmt("%llu of %llu ", static_cast<unsigned long long>(c.marked),
                     static_cast<unsigned long long>(c.count)) +
                 escape(p.marked) + fmt(", largest error %.4f ulp</title></rect>\n", c.max_error);
        }
    }
    s += "</g>\n";
    s += fmt("<rect width=\"%d\" height=\"%d\" fill=\"none\" stroke=\"black\"/>\n", width, height);
    s += fmt("<line x1=\"%d\" y1=\"0\" x2=\"%d\" y2=\"%d\" stroke=\"black\"/>\n", centre, centre, height + 5);
    s += fmt("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">0</text>\n", centre, height + 20);

    // The axes: x mirrored about the centre, |y| upward.
    for (const int t : sc.ticks) {
        // Divides as a double, so a tick inside a bin gets its true place. With min_exp -10 and
        // bins of 4, exponent 0 lies 25 pixels out, which is too near the centre for a label on
        // the x axis but is still drawn on the |y| axis.
        const double along = double(t - sc.min_exp) / sc.bin * CELL;
        if (along >= 40) {  // clear of the centre's label
            for (const bool negative : {true, false}) {
                const double at = negative ? centre - along : centre + along;
                s += fmt("<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"black\"/>", at, height, at,
                         height + 5);
                s += fmt("<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">", at, height + 20) +
                     power_of_two(t, negative) + "</text>\n";
            }
        }
        const double up = height - along;
        s += fmt("<line x1=\"-5\" y1=\"%.1f\" x2=\"0\" y2=\"%.1f\" stroke=\"black\"/>", up, up);
        s += fmt("<text x=\"-8\" y=\"%.1f\" text-anchor=\"end\">", up + 4) + power_of_two(t, false) + "</text>\n";
    }
    s += fmt("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">x, negative on the left, by binary exponent</text>\n",
             centre, height + 42);
    s += fmt("<text transform=\"translate(-58,%d) rotate(-90)\" text-anchor=\"middle\">", height / 2) +
         "|y|, by binary exponent</text>\n";

    // The colour scale, bottom to top, and the swatches below it.
    s += fmt("<g transform=\"translate(%d,0)\">\n", width + LEGEND_GAP);
    s += "<text x=\"0\" y=\"-10\">" + escape(p.shows == heat_shows::max_error ? "largest error" : p.marked) +
         "</text>\n";
    // The ramp gradient is defined once by heatmap_svg, so this markup is only complete inside its
    // document.
    s += fmt("<rect width=\"%d\" height=\"%d\" fill=\"url(#ramp)\" stroke=\"black\"/>\n", BAR, height);
    struct mark {
        double value;
        const char* label;
    };
    const mark errors[] = {{0.25, "0.25 ulp"}, {0.5, "0.5 ulp"}, {1, "1 ulp"}, {2, "2 ulps"}, {4, "4 ulps"}};
    const mark shares[] = {{1e-4, "0.01 %"}, {1e-3, "0.1 %"}, {1e-2, "1 %"}, {1e-1, "10 %"}, {1, "100 %"}};
    // The conditional yields an array to loop over only while both tables have the same length.
    for (const mark& m : p.shows == heat_shows::max_error ? errors : shares) {
        // SVG y runs downward, hence 1 minus the scale: 0.25 ulp sits at the bottom of the bar, 1
        // ulp in the middle and 4 ulps at the top.
        const double y = height * (1 - on_scale(p.shows, m.value));
        s += fmt("<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"black\"/>", BAR, y, BAR + 5, y);
        s += fmt("<text x=\"%d\" y=\"%.1f\">%s</text>\n", BAR + 8, y + 4, m.label);
    }
    const auto swatch = [&s, height](int k, const char* colour, const char* label) {
        s += fmt("<rect y=\"%d\" width=\"%d\" height=\"10\" fill=\"%s\" stroke=\"black\"/>", height + 14 + 18 * k,
                 BAR, colour);
        s += fmt("<text x=\"%d\" y=\"%d\">%s</text>\n", BAR + 8, height + 23 + 18 * k, label);
    };
    // Only a share panel can contain white cells, so only it explains that colour.
    if (p.shows == heat_shows::share_marked) {
        swatch(0, NONE_MARKED, "none");
        swatch(1, NO_SAMPLE, "no sample");
    } else {
        swatch(0, NO_SAMPLE, "no sample");
    }
    s += "</g>\n";
    return s;
}

}  // namespace

std::string heatmap_svg(const std::string& title, const std::vector<heat_panel>& panels) {
    int plot_width = 0;
    int height = TITLE_HEIGHT;
    // This pass sizes the document and must add up the same heights as the drawing loop below. A
    // panel of 20 rows without a note takes 44 + 200 + 60 = 304 pixels.
    for (const heat_panel& p : panels) {
        plot_width = std::max(plot_width, p.grid->columns() * CELL);
        height += head(p) + p.grid->rows() * CELL + PANEL_FOOT;
    }
    const int width = MARGIN_LEFT + plot_width + LEGEND_GAP + LEGEND_WIDTH;
    std::string s;
    s += fmt("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" ", width,
             height, width, height);
    s += "font-family=\"sans-serif\" font-size=\"12\">\n";
    s += fmt("<rect width=\"%d\" height=\"%d\" fill=\"white\"/>\n", width, height);
    // The gradient runs from y 1 to y 0, bottom to top, to agree with the marks beside the bar.
    s += "<defs><linearGradient id=\"ramp\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">";
    for (int k = 0; k <= 10; ++k) {
        s += fmt("<stop offset=\"%.1f\" stop-color=\"%s\"/>", k / 10.0, colour_at(k / 10.0).c_str());
    }
    s += "</linearGradient></defs>\n";
    s += fmt("<text x=\"%d\" y=\"24\" font-size=\"16\" font-weight=\"bold\">", MARGIN_LEFT) + escape(title) +
         "</text>\n";
    int top = TITLE_HEIGHT;
    for (const heat_panel& p : panels) {
        // The head is added before drawing, because plot puts its title lines at negative y, above
        // its own origin.
        top += head(p);
        s += fmt("<g transform=\"translate(%d,%d)\">\n", MARGIN_LEFT, top) + plot(p) + "</g>\n";
        top += p.grid->rows() * CELL + PANEL_FOOT;
    }
    s += "</svg>\n";
    return s;
}

}  // namespace accuracy
