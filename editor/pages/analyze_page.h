// The Analyze page: listening to a sung phrase or a beat on the side-chain and suggesting a key
// and a sound; its button also sits in the status row.
#pragma once

#include <string>

namespace kv {

class View;

struct AnalyzeState {
    int state = 0;   // 0 idle, 1 capturing, 2 key found, 3 failed
};

struct AnalyzePage {
    static void drawAnalyzePage(View& view);
    // The "Learn key" button's text for the current state.
    static std::string buttonLabel(const View& view);
    static bool command(View& view, int id);
    // One display tick with a new engine block while a capture runs.
    static void captureStep(View& view);
};

} // namespace kv
