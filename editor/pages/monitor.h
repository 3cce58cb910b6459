// The monitor panel beside the Retune panel (over the page area when expanded) and the display
// tick that feeds it from the telemetry.
#pragma once

namespace kv {

class View;

struct MonitorState {
    int viewMode = 0;   // 0 Pitch, 1 Spectrum, 2 Heatmap
    bool zoom2x = false;
    bool frozen = false;
    bool expanded = false;
    bool outputTrace = false;
    bool ecoDisplay = false;
};

struct MonitorPage {
    static void drawMonitor(View& view);
    // The monitor's commands (view, zoom, freeze and expand chips, the meters' options); false
    // for any other identifier.
    static bool command(View& view, int id);
    // The display tick's part after the settings and values are in step: traces, levels,
    // spectrum, captures and the repaint it asks for.
    static void tick(View& view);
};

} // namespace kv
