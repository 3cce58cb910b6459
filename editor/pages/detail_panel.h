// The detail panel: the studio parameters that have no place on the tab pages, in six
// sections, over the page area while one is open.
#pragma once

#include <array>
#include <string>

namespace kv {

class View;
struct MonitorState;

struct DetailPanelState {
    int detailSection = -1;   // -1 closed, 0..5 the open section
};

struct DetailPanel {
    static constexpr int kMeterCount = 6;

    static void drawDetailPanel(View& view);
    // The panel's commands (section tabs, "Reset selected key"); false for others.
    static bool command(View& view, int id);
    // The Meters section's values, left to right: peak, RMS, correlation, clips, output note,
    // vibrato rate; "—" for what does not exist yet.
    static std::array<std::string, kMeterCount> meterValues(const MonitorState& monitor);

private:
    struct Painter;
};

} // namespace kv
