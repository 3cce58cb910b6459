// Command line of kelvora-snapshot: the shared plug-in settings, the audio to play while the
// editor is open, the editor's zoom, theme and language, and the gestures to make, in design
// units of the 1160 x 752 editor page, applied in the order given.
#pragma once

#include "common/session_options.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::snapshot {

struct Gesture {
    enum class Kind { click, doubleClick, rightClick, drag, shiftDrag, wheel, key, wait };
    Kind kind = Kind::click;
    double x = 0.0, y = 0.0;         // design units; the start of a drag
    double toX = 0.0, toY = 0.0;     // the end of a drag
    int notches = 0;                 // wheel: positive scrolls up
    std::string text;                // key: the text typed, or a key name
    int waitMs = 0;
};

struct SnapshotOptions {
    std::string outputPath;
    tools::SessionOptions session;
    std::string audioPath;   // empty: silence on the vocal input
    std::string beatPath;    // empty: the side-chain stays off
    std::optional<double> zoomPercent;
    std::optional<bool> lightTheme;
    std::optional<bool> turkish;
    std::string dumpPath;    // empty: none; "-": standard output
    std::vector<Gesture> gestures;
    bool privateDisplay = false;
    bool help = false;
};

// Throws UsageError for unknown options, malformed values or a missing OUT.png, ToolError for
// a factory sound name no sound has.
SnapshotOptions parseOptions(const std::vector<std::string>& arguments);

std::string usageText();

// The X keysym name a --key key name (Escape, Enter, Backspace) taps; nothing for a text.
std::optional<std::string_view> keysymOfKeyName(std::string_view name);

} // namespace kv::snapshot
