// The page area with its tab strip and the six tab pages: Tune, Motion and Voices drawn here,
// Pattern and Scale lab by the pattern editor, Analyze by its page.
#pragma once

namespace kv {

class View;

struct TabPages {
    static void drawTabPage(View& view);
    // Commands of the Tune, Motion and Voices pages; false for others.
    static bool command(View& view, int id);
};

} // namespace kv
