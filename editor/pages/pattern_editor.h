// The Pattern page (a 64-step target-note sequencer on a piano-roll grid, with capture) and the
// Scale lab page (per-key offsets, amounts and speeds, makam presets, Scala import).
#pragma once

#include <array>

namespace kv {

class View;

struct PatternEditorState {
    int patternPage = 0;
    int selectedStep = 0;
    int lowNote = 48;    // the grid's bottom row; a multiple of 12 in 12..96
    int dragNote = -2;   // -2 no drag, -1 erasing, else the note a drag draws
    std::array<std::array<double, 16>, 3> clipboard{};   // note, amount, speed of a copied page
    bool clipboardFull = false;
    bool snapToScale = false;
    bool capturing = false;
    bool captureStarted = false;
    int stepsTravelled = 0;   // forward steps since the first boundary; a pass is the pattern's length
    int captureStep = -1;
    double pitchSum = 0.0;
    double weightSum = 0.0;
};

struct ScaleLabState {
    int editedKey = 0;   // pitch class shown; the detail panel's note map shares it
};

struct PatternEditor {
    static void drawPatternPage(View& view);
    static void drawScaleLab(View& view);
    // Commands of both pages and of the pattern toolbar in the status row; false for others.
    static bool command(View& view, int id);
    // A right press on a grid column starts an erase drag.
    static void startErase(View& view, int id);
    // The pointer moved during a draw or erase drag.
    static void dragTo(View& view, int hovered);
    static void endDrag(View& view);
    // One display tick with a new engine block while capturing.
    static void captureStep(View& view);

private:
    struct Actions;
};

} // namespace kv
