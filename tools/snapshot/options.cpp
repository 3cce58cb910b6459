/*
 * Turns the command line into a SnapshotOptions through one table of rows, each pairing an
 * option's name, value form and help text with a function that checks the value and stores it. The
 * parser and the help text both read this table, so a new option needs just a new row. Gesture
 * options append to one shared list, which keeps the order they were given in, while the other
 * options of this tool set a field, where a later use replaces an earlier one. Bad values end in a
 * UsageError that names the option.
 */
#include "snapshot/options.h"

#include <tuple>
#include <utility>

namespace kv::snapshot {

using tools::OptionRow;
using tools::UsageError;

namespace {

// The key names --key understands, with the X keysym each one taps.
struct KeyName {
    std::string_view name;
    std::string_view keysym;
};
constexpr KeyName kKeyNames[] = {{"Escape", "Escape"}, {"Enter", "Return"}, {"Backspace", "BackSpace"}};

// Splits at the first comma, so "580,376" gives X 580 and Y 376. Any further comma ends up in the
// Y text, for parseNumber to judge. The point is not checked against the page size.
std::pair<double, double> parsePoint(const std::string& text, const std::string& option) {
    const auto comma = text.find(',');
    if (comma == std::string::npos) throw UsageError(option + " expects X,Y, not \"" + text + "\"");
    return {tools::parseNumber(text.substr(0, comma), option + " X"), tools::parseNumber(text.substr(comma + 1), option + " Y")};
}

// Fills in just the kind and the start point; the end point, notches, text and wait keep their
// defaults for the callers to set.
Gesture pointGesture(Gesture::Kind kind, const std::string& text, const std::string& option) {
    Gesture gesture;
    gesture.kind = kind;
    std::tie(gesture.x, gesture.y) = parsePoint(text, option);
    return gesture;
}

// Splits at the colon before the commas: "10,20:30,40" starts at 10,20 and ends at 30,40. Both
// halves go through parsePoint, so an error in either one names the same option.
Gesture dragGesture(Gesture::Kind kind, const std::string& text, const std::string& option) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) throw UsageError(option + " expects X0,Y0:X1,Y1, not \"" + text + "\"");
    Gesture gesture = pointGesture(kind, text.substr(0, colon), option);
    std::tie(gesture.toX, gesture.toY) = parsePoint(text.substr(colon + 1), option);
    return gesture;
}

Gesture wheelGesture(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) throw UsageError("--wheel expects X,Y:NOTCHES, not \"" + text + "\"");
    Gesture gesture = pointGesture(Gesture::Kind::wheel, text.substr(0, colon), "--wheel");
    const long notches = tools::parseInteger(text.substr(colon + 1), "--wheel NOTCHES");
    // The range is checked while the value is still a long, so the cast to int below can't lose
    // anything. Zero is refused because it would turn the wheel by nothing.
    if (notches == 0 || notches < -100 || notches > 100) throw UsageError("--wheel NOTCHES must be -100 to 100 and not 0");
    gesture.notches = static_cast<int>(notches);
    return gesture;
}

const std::vector<OptionRow<SnapshotOptions>>& optionTable() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. Rows keep the order in which they are added here.
    static const std::vector<OptionRow<SnapshotOptions>> table = [] {
        using Kind = Gesture::Kind;
        std::vector<OptionRow<SnapshotOptions>> rows;
        // These rows come from the tools' shared option tables and are written for the session
        // part, so the member pointer tells appendRows which field of SnapshotOptions they belong
        // to.
        tools::appendRows(rows, tools::settingsOptionRows(), &SnapshotOptions::session);
        tools::appendRows(rows, tools::playbackOptionRows(), &SnapshotOptions::session);
        rows.insert(rows.end(), {
            {"--audio", "FILE", "play a 48 kHz sound file through the effect, looped, while the editor is open",
             [](SnapshotOptions& o, const std::string& v) { o.audioPath = v; }},
            {"--beat", "FILE", "likewise on the side-chain input \"Beat\"",
             [](SnapshotOptions& o, const std::string& v) { o.beatPath = v; }},
            {"--zoom", "PERCENT", "editor zoom, 65 to 250 (the host's content scale)",
             [](SnapshotOptions& o, const std::string& v) {
                 const double percent = tools::parseNumber(v, "--zoom");
                 // Both limits are allowed. Without the option the optional stays unset, and the
                 // editor is then opened with no scale passed at all, which is not the same as
                 // asking for 100.
                 if (percent < 65.0 || percent > 250.0) throw UsageError("--zoom must be 65 to 250");
                 o.zoomPercent = percent;
             }},
            {"--theme", "light|dark", "the editor's colour theme, saved in the component state",
             [](SnapshotOptions& o, const std::string& v) {
                 // Only the two exact words pass, so the comparison below can treat whatever isn't
                 // "light" as dark. An unset optional leaves the plug-in's own theme alone.
                 if (v != "light" && v != "dark") throw UsageError("--theme expects light or dark, not \"" + v + "\"");
                 o.lightTheme = v == "light";
             }},
            {"--lang", "en|tr", "the editor's language, saved in the component state",
             [](SnapshotOptions& o, const std::string& v) {
                 if (v != "en" && v != "tr") throw UsageError("--lang expects en or tr, not \"" + v + "\"");
                 o.turkish = v == "tr";
             }},
            {"--click", "X,Y", "left click at a point of the 1160 x 752 page",
             [](SnapshotOptions& o, const std::string& v) { o.gestures.push_back(pointGesture(Kind::click, v, "--click")); }},
            {"--double-click", "X,Y", "left double-click",
             [](SnapshotOptions& o, const std::string& v) {
                 // Clicks, drags, wheel turns, keys and waits go into the same vector, so a wait
                 // placed between two clicks really falls between them.
                 o.gestures.push_back(pointGesture(Kind::doubleClick, v, "--double-click"));
             }},
            {"--right-click", "X,Y", "right click",
             [](SnapshotOptions& o, const std::string& v) {
                 o.gestures.push_back(pointGesture(Kind::rightClick, v, "--right-click"));
             }},
            {"--drag", "X0,Y0:X1,Y1", "press at the first point, move to the second, release",
             [](SnapshotOptions& o, const std::string& v) { o.gestures.push_back(dragGesture(Kind::drag, v, "--drag")); }},
            {"--shift-drag", "X0,Y0:X1,Y1", "the same with Shift held (fine adjustment)",
             [](SnapshotOptions& o, const std::string& v) {
                 o.gestures.push_back(dragGesture(Kind::shiftDrag, v, "--shift-drag"));
             }},
            {"--wheel", "X,Y:NOTCHES", "wheel notches at a point, positive up",
             [](SnapshotOptions& o, const std::string& v) { o.gestures.push_back(wheelGesture(v)); }},
            {"--key", "TEXT", "type TEXT, or press Escape, Enter or Backspace",
             [](SnapshotOptions& o, const std::string& v) {
                 // The text is stored as given; whether it names a key is decided when the gesture
                 // is played, through keysymOfKeyName().
                 if (v.empty()) throw UsageError("--key expects a text or a key name");
                 Gesture gesture;
                 gesture.kind = Kind::key;
                 gesture.text = v;
                 o.gestures.push_back(gesture);
             }},
            {"--wait", "MS", "let the editor run for MS milliseconds",
             [](SnapshotOptions& o, const std::string& v) {
                 const long ms = tools::parseInteger(v, "--wait");
                 // The upper limit is ten minutes, and checking it first keeps the cast to int in
                 // range. A wait of 0 is allowed.
                 if (ms < 0 || ms > 600'000) throw UsageError("--wait must be 0 to 600000");
                 Gesture gesture;
                 gesture.kind = Kind::wait;
                 gesture.waitMs = static_cast<int>(ms);
                 o.gestures.push_back(gesture);
             }},
            {"--dump", "FILE", "write the values, value texts, host edits, bank, theme and language as JSON (- for stdout)",
             [](SnapshotOptions& o, const std::string& v) {
                 // An empty dumpPath means that no dump is wanted, so an empty value must not get
                 // through here.
                 if (v.empty()) throw UsageError("--dump expects a file or -");
                 o.dumpPath = v;
             }},
            {"--xvfb", "", "use a private Xvfb even when DISPLAY is set",
             [](SnapshotOptions& o, const std::string&) { o.privateDisplay = true; }},
            {"--help", "", "show this help", [](SnapshotOptions& o, const std::string&) { o.help = true; }},
        });
        return rows;
    }();
    return table;
}

} // namespace

// The match is exact, case included: "Enter" gives "Return", while "enter" gives nothing and so
// counts as text to type. The view returned points at a string literal and never dangles.
std::optional<std::string_view> keysymOfKeyName(std::string_view name) {
    for (const KeyName& key : kKeyNames) {
        if (key.name == name) return key.keysym;
    }
    return std::nullopt;
}

SnapshotOptions parseOptions(const std::vector<std::string>& arguments) {
    SnapshotOptions options;
    const std::vector<std::string> files = tools::parseCommandLine(optionTable(), arguments, options);
    // Comes before the check for OUT.png, so that --help works on its own.
    if (options.help) return options;
    if (files.size() != 1) throw UsageError("expected one OUT.png");
    options.outputPath = files[0];
    return options;
}

std::string usageText() {
    return "usage: kelvora-snapshot [options] OUT.png\n\n"
           "Opens the plug-in's editor as a DAW does (under a private Xvfb when there is no\n"
           "DISPLAY), processes audio meanwhile (48 kHz, blocks of 512), makes the gestures in\n"
           "the order given and writes a screenshot of the editor window. Points are design\n"
           "units of the 1160 x 752 editor page, whatever the zoom.\n\noptions:\n" +
           tools::optionsHelp(optionTable());
}

} // namespace kv::snapshot
