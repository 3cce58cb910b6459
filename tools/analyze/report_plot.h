// The report as a picture: the pitch before (and after) against a note grid of the key in force,
// the sung notes coloured by how far off they were, a time axis, and the figures underneath, in
// the editor's palette and fonts, drawn with the editor's canvas on the editor's 1160 x 752 page.
#pragma once

#include "analyze/report.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kv::analyze {

inline constexpr int kDefaultPlotWidth = 1600;

struct PlotOptions {
    int width = kDefaultPlotWidth;  // pixels; the height keeps the page's proportions
    bool darkTheme = true;
    std::string resourceDirectory;  // the bundle's Resources folder, for the fonts
};

// Where the picture put what a reader may want to find in it, in pixels.
struct PlotGridLine {
    int note = 0;
    double y = 0.0;
};

// The plotting area: time 0 at the left edge, the file's end at the right.
struct PlotArea {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

struct Plot {
    int width = 0;
    int height = 0;
    PlotArea area;
    std::vector<PlotGridLine> grid;  // one line per scale note, lowest note first
    std::vector<std::uint8_t> png;
};

// Throws ToolError when the picture cannot be drawn or encoded.
Plot drawPlot(const Report& report, const PlotOptions& options);

// Picture height for a width: the editor page's proportions.
int plotHeightFor(int width);

} // namespace kv::analyze
