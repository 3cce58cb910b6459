// The Scale lab page as a user drives it: the key buttons choose what the sliders edit, the makam
// presets and "Zero offsets" write the tuning table, and "Import .scl" goes through the file
// dialog and, for a refused file, the warning box.
#include "editor_harness.h"

#include "component/scala_import.h"
#include "tests/support/recording_dialogs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kv {
namespace {

using Kind = test::EditorHarness::Kind;
using Dialogs = test::RecordingDialogs;

// Positions below are in editor units at 1x, the same units editor.click and editor.move take.
constexpr float kTabY = 443.0f;
constexpr float kScaleLabTabX = 38.0f + 125.0f * 4 + 62.0f;
constexpr float kButtonRowY = 655.0f;
constexpr float kImportX = 299.0f, kZeroOffsetsX = 484.0f;
constexpr float kUndoX = 290.0f, kHeaderY = 36.0f;
// The "Offset" slider's track: the value jumps to (x - 53) / 305 of -100..100 cents.
constexpr float kOffsetTrackLeft = 53.0f, kOffsetTrackWidth = 305.0f, kOffsetTrackY = 585.0f;

// Key buttons sit 89.7 apart from x = 46, and the extra 40 lands near the middle of a button. E
// (4) gives 46 + 358.8 + 40 = 444.8.
float keyX(int k) { return 46.0f + 89.7f * static_cast<float>(k) + 40.0f; }
constexpr float kKeyY = 509.0f;
float makamX(int i) { return 615.0f + 167.0f * static_cast<float>(i) + 75.0f; }

// Pitch classes count semitones up from C. The same number is a value of kKey and an index added
// to kCustomFirst and kOffsetFirst, so these must stay 0..11 in this order.
constexpr int C = 0, Cs = 1, D = 2, Ds = 3, E = 4, F = 5, Fs = 6, G = 7, Gs = 8, A = 9, As = 10, B = 11;

// The pitch classes a tuning switches on, with their offsets in cents.
using Tuning = std::map<int, double>;

// GoogleTest builds a new fixture for each test, so parameters and undo history start fresh, and
// the Scale lab tab is opened before the test body runs.
class ScaleLab : public ::testing::Test {
protected:
    void SetUp() override { editor.click(kScaleLabTabX, kTabY); }

    // Scale is "Custom" with exactly `expected` on, every offset as given (0 elsewhere).
    void expectTuning(const Tuning& expected, double toleranceCents) const {
        // 11 is the "Custom" entry of kScale.
        EXPECT_EQ(editor.plain(kScale), 11);
        for (int p = 0; p < kPitchClasses; ++p) {
            SCOPED_TRACE(p);
            const auto found = expected.find(p);
            // Pitch classes missing from `expected` are checked too, so a note left on or an
            // offset left over from an earlier tuning fails here.
            EXPECT_EQ(editor.plain(kCustomFirst + p), found != expected.end() ? 1 : 0);
            EXPECT_NEAR(editor.plain(kOffsetFirst + p), found != expected.end() ? found->second : 0.0, toleranceCents);
        }
    }

    test::EditorHarness editor;
};

TEST_F(ScaleLab, TheKeyButtonsChooseWhichKeyTheSlidersEdit) {
    editor.click(keyX(E), kKeyY);
    // Three quarters along the track is 0.75 * 200 - 100 = 50 cents. One unit of track is about
    // 0.66 cent, hence the half-cent tolerance.
    editor.click(kOffsetTrackLeft + 0.75f * kOffsetTrackWidth, kOffsetTrackY);
    EXPECT_NEAR(editor.plain(kOffsetFirst + E), 50.0, 0.5);
    editor.click(keyX(B), kKeyY);
    editor.click(kOffsetTrackLeft + 0.25f * kOffsetTrackWidth, kOffsetTrackY);
    EXPECT_NEAR(editor.plain(kOffsetFirst + B), -50.0, 0.5);
    // E must keep its value after B is edited, which shows that choosing a key retargets the
    // slider without writing to the key chosen before.
    EXPECT_NEAR(editor.plain(kOffsetFirst + E), 50.0, 0.5);
    for (const int p : {C, Cs, D, Ds, F, Fs, G, Gs, A, As}) EXPECT_EQ(editor.plain(kOffsetFirst + p), 0.0);
}

// Each case names a preset, a key and the whole tuning expected. Notes wrap round the octave:
// preset 1 has -15.09 four semitones above its key, so on A it falls on (9 + 4) mod 12 = 1, Cs.
TEST_F(ScaleLab, MakamPresetsSetTheirSevenNotesWithFiftyThreeDivisionOffsetsOnTheKey) {
    struct Case {
        int makam;
        int key;
        Tuning tuning;
    };
    // Offsets to 0.01 cent, as the degrees 12 d / 53 semitones give them; on D every pitch class
    // moves up two semitones with its offset.
    const Case cases[] = {
        {0, C, {{C, 0}, {D, 3.77}, {E, -15.09}, {F, -1.89}, {G, 1.89}, {A, 5.66}, {B, -13.21}}},
        {1, C, {{C, 0}, {Cs, 13.21}, {E, -15.09}, {F, -1.89}, {G, 1.89}, {Gs, -7.55}, {As, -3.77}}},
        {2, C, {{C, 0}, {Cs, 13.21}, {Ds, 16.98}, {F, -1.89}, {Fs, 11.32}, {Gs, 15.09}, {As, 18.87}}},
        {0, D, {{D, 0}, {E, 3.77}, {Fs, -15.09}, {G, -1.89}, {A, 1.89}, {B, 5.66}, {Cs, -13.21}}},
        {1, A, {{A, 0}, {As, 13.21}, {Cs, -15.09}, {D, -1.89}, {E, 1.89}, {F, -7.55}, {G, -3.77}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.makam);
        editor.setPlain(kKey, c.key);
        // Start from a different scale with 40 cents on all twelve pitch classes, so the preset
        // passes only if it also clears the notes it doesn't use.
        editor.setPlain(kScale, 1);
        for (int p = 0; p < kPitchClasses; ++p) editor.setPlain(kOffsetFirst + p, 40);
        // Drop the calls recorded during setup, so the group count below covers the button press
        // alone.
        editor.clearCalls();
        editor.move(makamX(c.makam), kButtonRowY);
        EXPECT_EQ(editor.view->hovered(), 375 + c.makam) << "the makam buttons are targets 375, 376 and 377";
        editor.click(makamX(c.makam), kButtonRowY);
        expectTuning(c.tuning, 0.0051);
        EXPECT_EQ(editor.count(Kind::startGroupEdit), 1);
    }
    // Stored unrounded: 9 steps are 2.0377358 semitones.
    editor.setPlain(kKey, C);
    // The key goes back to C because the last case left it on A. The tolerance of 1e-6 cent would
    // reject an offset stored as 3.77 instead of 3.77358, which the looser check above accepts.
    editor.click(makamX(0), kButtonRowY);
    EXPECT_NEAR(editor.plain(kOffsetFirst + D), (9 * 12.0 / 53 - 2) * 100, 1e-6);
}

TEST_F(ScaleLab, ZeroOffsetsAfterHicazKeepsItsCustomScaleAndUndoesInOneStep) {
    editor.click(makamX(1), kButtonRowY);
    // Read after the preset, so the difference measures only what "Zero offsets" adds.
    const int undoBefore = editor.view->undoDepth(0);
    editor.click(kZeroOffsetsX, kButtonRowY);
    // The zeros still matter: a listed pitch class must be on, while an omitted one must be off.
    expectTuning({{C, 0}, {Cs, 0}, {E, 0}, {F, 0}, {G, 0}, {Gs, 0}, {As, 0}}, 1e-9);
    EXPECT_EQ(editor.view->undoDepth(0), undoBefore + 1);
    editor.click(kUndoX, kHeaderY);
    // The first undo brings back the preset's offsets. The second removes the preset itself,
    // returning to scale 0 with no offset.
    EXPECT_NEAR(editor.plain(kOffsetFirst + Cs), 13.21, 0.0051);
    editor.click(kUndoX, kHeaderY);
    EXPECT_EQ(editor.plain(kScale), 0);
    EXPECT_EQ(editor.plain(kOffsetFirst + Cs), 0);
}

// The key buttons show each offset as "%+.0f": one that rounds to zero reads "+0" as an offset
// of exactly 0 does, never "-0".
TEST_F(ScaleLab, AKeyWhoseOffsetRoundsToZeroReadsPlusZero) {
    // Copies the pixels inside key button k, converting its edges to window pixels first. The
    // right and bottom edges are excluded, and the index is row * width + column.
    auto keyButton = [&](int k) {
        const auto left = static_cast<size_t>(editor.px(46.0f + 89.7f * static_cast<float>(k)));
        const auto right = static_cast<size_t>(editor.px(46.0f + 89.7f * static_cast<float>(k) + 81.0f));
        const auto top = static_cast<size_t>(editor.py(487.0f)), bottom = static_cast<size_t>(editor.py(532.0f));
        std::vector<std::uint32_t> pixels;
        for (size_t y = top; y < bottom; ++y)
            for (size_t x = left; x < right; ++x)
                pixels.push_back(editor.pixels[y * static_cast<size_t>(editor.width()) + x]);
        return pixels;
    };
    // Park the pointer away from the keys so that hover drawing can't differ between the captures.
    editor.move(600, 300);
    const std::vector<std::uint32_t> zero = keyButton(E);
    editor.setPlain(kOffsetFirst + E, -0.3);
    EXPECT_EQ(keyButton(E), zero);
    editor.setPlain(kOffsetFirst + E, -0.6);
    // Guards the equality above: the comparison must notice a changed label, or it would prove
    // nothing.
    EXPECT_NE(keyButton(E), zero) << "-0.6 reads -1";
}

class ScaleLabImport : public ScaleLab {
protected:
    void SetUp() override {
        ScaleLab::SetUp();
        auto recording = std::make_unique<Dialogs>();
        // Keep a plain pointer before ownership moves to the view. It is valid only while the view
        // holds these dialogs.
        dialogs = recording.get();
        editor.view->useDialogs(std::move(recording));
        // The process id keeps test processes running at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("kv_scale_lab_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path write(const char* name, const std::string& text) const {
        const std::filesystem::path path = folder / name;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned. Writing the same name again replaces the file.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Presses "Import .scl" and checks that the chooser asks for Scala files.
    void pressImport() {
        const size_t before = dialogs->requests.size();
        editor.click(kImportX, kButtonRowY);
        // Stops the helper before lastRequest() is read when no new request was recorded. A fatal
        // failure here returns from this helper only, not from the calling test.
        ASSERT_EQ(dialogs->requests.size(), before + 1);
        EXPECT_EQ(dialogs->lastRequest().kind, Dialogs::Kind::openFile);
        EXPECT_EQ(dialogs->lastRequest().filter.name, "Scala tuning");
        EXPECT_EQ(dialogs->lastRequest().filter.pattern, "*.scl");
    }

    Dialogs* dialogs = nullptr;
    std::filesystem::path folder;
};

// In Scala format, lines starting with "!" are comments, then come a description, the note count
// and the pitches. The starting 1/1 is implied and the last pitch is the octave, so seven entries
// make seven notes.
constexpr const char* kJustMajor = "! just.scl\nJust major\n 7\n!\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n";

TEST_F(ScaleLabImport, AChosenFileBecomesTheCustomScaleOnTheKeyAsOneUndoableGroup) {
    editor.setPlain(kKey, D);
    // An offset the import must overwrite and undo must restore.
    editor.setPlain(kOffsetFirst + Cs, 33);
    pressImport();
    editor.clearCalls();
    dialogs->choose(write("just.scl", kJustMajor));
    editor.paint();
    // 9/8 is 203.9 cents, so two semitones above D, E gets +3.9. 15/8 is 1088.3 cents, eleven
    // semitones up, which wraps to Cs with -11.7.
    expectTuning({{D, 0}, {E, 3.9}, {Fs, -13.7}, {G, -2.0}, {A, 2.0}, {B, -15.6}, {Cs, -11.7}}, 0.051);
    EXPECT_EQ(editor.count(Kind::startGroupEdit), 1);
    EXPECT_EQ(editor.count(Kind::finishGroupEdit), 1);
    // The setPlain calls above add no undo step, so the single entry is the import.
    EXPECT_EQ(editor.view->undoDepth(0), 1);
    // Still just the chooser: an accepted file raises no warning box.
    EXPECT_EQ(dialogs->requests.size(), 1u);
    editor.click(kUndoX, kHeaderY);
    EXPECT_EQ(editor.plain(kScale), 0);
    EXPECT_EQ(editor.plain(kOffsetFirst + Cs), 33);
}

TEST_F(ScaleLabImport, ARefusedFileChangesNothingAndSaysWhyInTheEditorsLanguage) {
    struct Case {
        const char* file;
        bool turkish;
    };
    // The first has thirteen notes for twelve pitch classes, the second repeats at 4/1 (2400
    // cents) instead of one octave, and the third has neither description nor count.
    const Case cases[] = {
        {"Thirteen\n13\n100.\n200.\n300.\n400.\n500.\n600.\n700.\n800.\n900.\n1000.\n1100.\n1150.\n2/1\n", false},
        {"Two octaves\n2\n700.\n4/1\n", true},
        {"! only comments\n!\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        editor.tune->model().uiTurkish = c.turkish ? 1 : 0;
        // The tick follows the change of uiTurkish so that the view works in the new language
        // before the warning is raised.
        editor.view->displayTick();
        pressImport();
        editor.clearCalls();
        dialogs->choose(write("refused.scl", c.file));
        EXPECT_EQ(editor.count(Kind::performEdit), 0);
        EXPECT_EQ(editor.plain(kScale), 0);
        ASSERT_EQ(dialogs->lastRequest().kind, Dialogs::Kind::warning);
        EXPECT_EQ(dialogs->lastRequest().text, c.turkish ? kTuningRefusedText.turkish : kTuningRefusedText.english);
        // Close the warning before the next round opens its chooser.
        dialogs->dismiss();
    }
    // A file that vanished before it was read is refused the same way.
    pressImport();
    dialogs->choose(folder / "missing.scl");
    EXPECT_EQ(dialogs->lastRequest().kind, Dialogs::Kind::warning);
    EXPECT_EQ(editor.view->undoDepth(0), 0);
}

TEST_F(ScaleLabImport, ACancelledChooserDoesNothing) {
    pressImport();
    editor.clearCalls();
    dialogs->dismiss();
    // Cancelling must make no host call at all, not even an empty edit group.
    EXPECT_EQ(editor.calls().size(), 0u);
    EXPECT_EQ(dialogs->requests.size(), 1u);
    EXPECT_EQ(editor.view->undoDepth(0), 0);
}

// Where no chooser or warning box can be shown, the editor's own notice says so, and the next
// click only takes it away.
TEST_F(ScaleLabImport, WithoutADialogToolTheEditorSaysSoItself) {
    dialogs->toolAvailable = false;
    editor.click(kImportX, kButtonRowY);
    EXPECT_TRUE(dialogs->requests.empty());
    ASSERT_NE(editor.target(command::kNoticeOk), nullptr);
    // While the notice is up, only two targets remain, so the page's own controls can't be hit.
    EXPECT_EQ(editor.view->hitTargets().all().size(), 2u);
    // Same spot as the Import button. Had the click reached it, the notice would have been raised
    // again, since the tool is still unavailable.
    editor.click(kImportX, kButtonRowY);
    EXPECT_EQ(editor.target(command::kNoticeOk), nullptr);
    EXPECT_TRUE(dialogs->requests.empty());

    dialogs->toolAvailable = true;
    pressImport();
    dialogs->toolAvailable = false;   // the tool went away while its chooser was open
    editor.clearCalls();
    // The chooser's answer still arrives, the file is refused for having no content, and the
    // warning falls back to the editor's notice.
    dialogs->choose(write("refused.scl", "! empty\n"));
    editor.paint();
    EXPECT_NE(editor.target(command::kNoticeOk), nullptr);
    EXPECT_EQ(editor.count(Kind::performEdit), 0);
}

} // namespace
} // namespace kv
