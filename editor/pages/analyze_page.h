// The Analyze page: listening to a sung phrase or a beat on the side-chain and suggesting a key
// and a sound; its button also sits in the status row. The learning itself is key_learning's;
// the page runs it on the telemetry from the display tick and shows and applies its results.
#pragma once

#include "engine/key_learning.h"

#include <array>
#include <string>

namespace kv {

class View;

// The capture in progress or its result; the vocal statistics and the beat chroma it fills live
// beside the spectrum analyser (MonitorState::analyzer.statistics). Reset when the editor opens.
struct AnalyzeState : KeyAnalysis {
    bool beatMode = false;   // analyse the side-chain instead of the vocal
};

struct AnalyzePage {
    static void drawAnalyzePage(View& view);
    // The "Learn key" button's text for the current state.
    static std::string buttonLabel(const View& view);
    // "Learn key", "Clear", the source toggle and the suggestion; false for any other identifier.
    static bool command(View& view, int id);
    // One display tick with a new engine block while a capture runs.
    static void captureStep(View& view);
    // The four statistic columns' values as the page shows them: range, mean deviation, share
    // over 35 cents, suggested key; "—" while there is too little to show.
    static std::array<std::string, 4> statisticTexts(const View& view);

private:
    struct Actions;
};

} // namespace kv
