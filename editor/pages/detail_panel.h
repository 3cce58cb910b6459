// The detail panel: the studio parameters that have no place on the tab pages, in six
// sections, over the page area while one is open.
#pragma once

namespace kv {

class View;

struct DetailPanelState {
    int detailSection = -1;   // -1 closed, 0..5 the open section
};

struct DetailPanel {
    static void drawDetailPanel(View& view);
    // The panel's commands (section tabs, note map keys, its buttons); false for others.
    static bool command(View& view, int id);
};

} // namespace kv
