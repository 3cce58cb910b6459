// The page area with its tab strip and the six tab pages: Tune, Motion and Voices drawn here,
// Pattern and Scale lab by the pattern editor, Analyze by its page.
#pragma once

namespace kv {

class View;

struct TabPages {
    static void drawTabPage(View& view);
    // The tabs (select a page, leaving the expanded monitor); false for other identifiers. The
    // pages' controls are parameters and follow the view's generic rules.
    static bool command(View& view, int id);

private:
    struct Painter;
};

} // namespace kv
