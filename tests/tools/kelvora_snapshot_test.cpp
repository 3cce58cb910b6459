// kelvora-snapshot end to end: the built tool opening the built bundle's editor on a private
// Xvfb, driving it with gestures and writing the screenshot and the state record.
#include "tool_runner.h"
#include "wav_file.h"

#include "host/module.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace kv::tools::testing {
namespace {

// Every run of the tool in this group goes through here, so each one gets its own virtual display
// and the built bundle, followed by the caller's arguments in their order.
RunResult snapshot(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--xvfb", "--plugin", host::defaultBundlePath()});
    return run(toolPath("kelvora-snapshot"), arguments);
}

// A file that is missing reads as an empty string, which pngSize turns into 0 by 0 and values()
// into an empty list, so the size checks in the tests catch it.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct PngSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The signature, then the IHDR chunk: its big-endian width and height at bytes 16 and 20.
PngSize pngSize(const std::string& bytes) {
    // The length test has to come first: the later steps look at bytes up to 23, and compare
    // throws when its start lies past the end. Anything that is not a PNG gives 0 by 0.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0) return {};
    auto word = [&](std::size_t at) {
        std::uint32_t value = 0;
        // The cast keeps bytes above 127 from being sign-extended where char is signed. Width 1160
        // is stored as 00 00 04 88, and 4 * 256 + 136 gives it back.
        for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return {word(16), word(20)};
}

// The numbers of the record's "values" array.
std::vector<double> values(const std::string& json) {
    std::vector<double> found;
    const auto from = json.find("\"values\": [");
    if (from == std::string::npos) return found;
    const auto to = json.find(']', from);
    // 11 is the length of the searched text, from the opening quote to the bracket, so the list
    // starts at the first number. stod skips leading white space, so line breaks between items do
    // no harm.
    std::istringstream list(json.substr(from + 11, to - from - 11));
    for (std::string item; std::getline(list, item, ',');) found.push_back(std::stod(item));
    return found;
}

// One recorded parameter call; id stays -1 when the record gives none.
struct Edit {
    std::string call;
    int id = -1;
};

std::vector<Edit> edits(const std::string& json) {
    std::vector<Edit> found;
    // The call has to be the first key of its object and the id, if present, the next one. The raw
    // string needs its own delimiter because the pattern itself contains a bracket followed by a
    // quote.
    const std::regex edit(R"re(\{"call": "(\w+)"(?:, "id": (\d+))?)re");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), edit); it != std::sregex_iterator(); ++it)
        found.push_back({(*it)[1].str(), (*it)[2].matched ? std::stoi((*it)[2].str()) : -1});
    return found;
}

// Returns the first match as written, so text keeps its quotes ("dark" with them, 0 without), and
// a missing field gives an empty string. The value must consist of word characters.
std::string field(const std::string& json, const std::string& name) {
    const std::regex pattern("\"" + name + "\": (\"?[\\w]+\"?)");
    std::smatch match;
    return std::regex_search(json, match, pattern) ? match[1].str() : std::string();
}

TEST(Snapshot, WithoutGesturesWritesTheEditorPageAndTheWholeState) {
    ScratchFolder folder;
    const RunResult result = snapshot({"--dump", folder.file("state.json"), folder.file("editor.png")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const PngSize size = pngSize(readFile(folder.file("editor.png")));
    EXPECT_EQ(size.width, 1160u);
    EXPECT_EQ(size.height, 752u);
    const std::string json = readFile(folder.file("state.json"));
    EXPECT_EQ(values(json).size(), 350u);
    // Opening the editor and taking the picture must not change a parameter by itself.
    EXPECT_TRUE(edits(json).empty());
    EXPECT_EQ(field(json, "bank"), "0");
    EXPECT_EQ(field(json, "theme"), "\"dark\"");
    EXPECT_EQ(field(json, "lang"), "\"en\"");
}

TEST(Snapshot, ZoomThemeAndLanguageReachTheWindowAndTheState) {
    ScratchFolder folder;
    // A dash sends the record to standard output, which is why the checks below read result.out
    // and not a file.
    const RunResult result = snapshot({"--zoom", "200", "--theme", "light", "--lang", "tr", "--dump", "-", folder.file("editor.png")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const PngSize size = pngSize(readFile(folder.file("editor.png")));
    // Both sides double at 200 percent: 1160 by 752 becomes 2320 by 1504.
    EXPECT_EQ(size.width, 2320u);
    EXPECT_EQ(size.height, 1504u);
    EXPECT_EQ(field(result.out, "theme"), "\"light\"");
    EXPECT_EQ(field(result.out, "lang"), "\"tr\"");
}

// 165 design units of upward drag cover a parameter's whole range, so 80 units raise Retune's
// normalized value by 80 / 165 in one gesture: one begin, the performs, one end.
TEST(Snapshot, DraggingTheRetuneKnobUpRaisesItInOneGesture) {
    ScratchFolder folder;
    const RunResult before = snapshot({"--dump", folder.file("before.json"), folder.file("before.png")});
    ASSERT_EQ(before.exitCode, 0) << before.err;
    // Window coordinates grow downwards, so going from y 242 to y 162 is 80 units up; x stays the
    // same.
    const RunResult after = snapshot({"--drag", "159,242:159,162", "--dump", folder.file("after.json"), folder.file("after.png")});
    ASSERT_EQ(after.exitCode, 0) << after.err;

    const std::vector<double> start = values(readFile(folder.file("before.json")));
    const std::string json = readFile(folder.file("after.json"));
    const std::vector<double> end = values(json);
    ASSERT_EQ(start.size(), 350u);
    ASSERT_EQ(end.size(), 350u);
    // Retune is ID 0 and the record holds normalized values, so the expected rise is 80 / 165,
    // about 0.485. The start value comes from a separate run without gestures.
    EXPECT_NEAR(end[0] - start[0], 80.0 / 165.0, 0.01);

    const std::vector<Edit> calls = edits(json);
    // Three calls are the least a drag can give, with one perform between begin and end; the
    // checks of the first and last call need a list that is not empty.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().call, "begin");
    EXPECT_EQ(calls.back().call, "end");
    for (std::size_t i = 1; i + 1 < calls.size(); ++i) EXPECT_EQ(calls[i].call, "perform") << i;
    for (const Edit& call : calls) EXPECT_EQ(call.id, 0);
}

// A refused command line with the exact exit code: in the cases below, 2 goes with a malformed or
// incomplete command line, and 1 with a well-formed one that names a missing file or parameter.
struct SnapshotFailure {
    const char* name;
    std::vector<std::string> arguments;   // OUT stands for the picture's path
    int exitCode;
    std::string message;
};

void PrintTo(const SnapshotFailure& c, std::ostream* os) { *os << c.name; }

class SnapshotRefusal : public ::testing::TestWithParam<SnapshotFailure> {};

TEST_P(SnapshotRefusal, ExitsWithOneLineAndWritesNoPicture) {
    const SnapshotFailure& c = GetParam();
    ScratchFolder folder;
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) arguments.push_back(argument == "OUT" ? folder.file("editor.png") : argument);
    const RunResult result = snapshot(arguments);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.err.rfind("kelvora-snapshot: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    // The folder starts empty and no inputs are put in it, so a single leftover, picture or
    // temporary file, fails the test.
    EXPECT_TRUE(folder.entries().empty());
}

// DragWithoutEnd gives one point where two are needed, and NoPicture passes no arguments of its
// own, so only the display and bundle options reach the tool.
INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotRefusal,
    ::testing::Values(SnapshotFailure{"NoPicture", {}, 2, "expected one OUT.png"},
                      SnapshotFailure{"ZoomOutOfRange", {"--zoom", "300", "OUT"}, 2, "--zoom must be 65 to 250"},
                      SnapshotFailure{"DragWithoutEnd", {"--drag", "10,10", "OUT"}, 2, "--drag expects X0,Y0:X1,Y1"},
                      SnapshotFailure{"UnknownTheme", {"--theme", "blue", "OUT"}, 2, "--theme expects light or dark"},
                      SnapshotFailure{"MissingAudio", {"--audio", "nowhere.wav", "OUT"}, 1, "no such file: nowhere.wav"},
                      SnapshotFailure{"UnknownParameter", {"--set", "Kee=C", "OUT"}, 1, "unknown parameter \"Kee\""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kv::tools::testing
