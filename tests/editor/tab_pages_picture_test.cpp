// The Tune, Motion and Voices pages drawn offscreen, cut to the page area, and compared with
// committed reference pictures in both themes and in Turkish. After an intended change of their
// drawing, regenerate them with
//   KV_WRITE_REFERENCES=1 build/tests/kv_editor_tests --gtest_filter='*TabPagesPicture*'
#include "editor_harness.h"

#include "engine/telemetry.h"
#include "tests/support/reference_picture.h"
#include "tests/support/test_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kv {
namespace {

// The page area (24, 420, 1112, 285) with its outline, at 1x.
constexpr test::PixelBox kPageArea{23, 419, 1137, 706};
// Knobs ease towards a new value by 0.36 of the distance each paint: 20 paints settle them.
constexpr int kSettlingPaints = 20;

constexpr float kTabY = 443.0f;
float tabX(int tab) { return 38.0f + 125.0f * static_cast<float>(tab) + 62.0f; }

enum class Page { tune = 0, motion = 1, voices = 2 };

struct PictureCase {
    const char* name;
    Page page;
    bool light;
    bool turkish;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

// D major with F added by a click on its key (a Custom scale), E as the engine's target note,
// the G key hovered, and knobs away from their defaults on both sides of a bipolar range.
void tuneState(test::EditorHarness& editor) {
    editor.setPlain(kKey, 2);
    editor.setPlain(kScale, 1);
    editor.click(44.0f + 80.6f * 3 + 39.5f, 682);   // F
    editor.setPlain(kTranspose, 3);
    editor.setPlain(kFormant, -1.5);
    editor.setPlain(kAmount, 80);
    editor.setPlain(kTolerance, 20);
    editor.setPlain(kReference, 442);
    publishTelemetry(editor.tune->telemetry(), {.detectedHz = 329.6f, .inputNote = 64.0f, .outputNote = 64.0f,
                                                .targetNote = 64, .confidence = 0.95f, .outputPeak = 0.3f,
                                                .inputPeak = 0.3f});
    editor.view->displayTick();
    editor.move(44.0f + 80.6f * 4 + 39.5f, 682);   // G
}

// An overshoot, a faster added vibrato, the 1/16 gate and some synth; the Rate knob hovered.
void motionState(test::EditorHarness& editor) {
    editor.setPlain(kOvershoot, 40);
    editor.setPlain(kVibratoDepth, 35);
    editor.setPlain(kVibratoRate, 6.5);
    editor.setPlain(kGate, 2);
    editor.setPlain(kSynth, 30);
    editor.move(645, 540);
}

// Voice 3 muted, Diatonic on, Harmony up; the second voice's Pan slider hovered.
void voicesState(test::EditorHarness& editor) {
    editor.setPlain(voiceLevelId(3), -48);
    editor.setPlain(intervalId(2), -5);
    editor.setPlain(kHarmony, 60);
    editor.click(581, 669);   // Diatonic
    editor.move(49.0f + 268.0f + 150.0f, 560);
}

class TabPagesPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(TabPagesPicture, MatchesItsReference) {
    const PictureCase& c = GetParam();
    test::EditorHarness editor;
    editor.setLook(c.light, c.turkish);
    editor.click(tabX(static_cast<int>(c.page)), kTabY);
    const std::function<void(test::EditorHarness&)> states[] = {tuneState, motionState, voicesState};
    states[static_cast<int>(c.page)](editor);
    for (int i = 0; i < kSettlingPaints; ++i) editor.paint();

    const test::TestImage whole = editor.window();
    test::expectMatchesReference(whole.crop(kPageArea), c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, TabPagesPicture,
    ::testing::Values(PictureCase{"tabs-tune-dark", Page::tune, false, false},
                      PictureCase{"tabs-tune-light", Page::tune, true, false},
                      PictureCase{"tabs-tune-turkish", Page::tune, false, true},
                      PictureCase{"tabs-motion-dark", Page::motion, false, false},
                      PictureCase{"tabs-motion-light", Page::motion, true, false},
                      PictureCase{"tabs-motion-turkish", Page::motion, true, true},
                      PictureCase{"tabs-voices-dark", Page::voices, false, false},
                      PictureCase{"tabs-voices-light", Page::voices, true, false},
                      PictureCase{"tabs-voices-turkish", Page::voices, false, true}),
    test::ReferenceCaseName());

// A voice's header says "Muted" from -47.99 dB down, and its interval above that.
TEST(TabPagesVoiceHeader, ShowsMutedAtTheVoiceLevelsMuteThreshold) {
    test::EditorHarness editor;
    editor.click(tabX(2), kTabY);
    const test::PixelBox status{202, 473, 272, 497};   // voice 1's, right of its header
    const auto statusAt = [&](double levelDb) {
        editor.setPlain(voiceLevelId(1), levelDb);
        return editor.window().crop(status);
    };
    const test::TestImage muted = statusAt(-48);
    const test::TestImage threshold = statusAt(-47.99);
    const test::TestImage audible = statusAt(-47.9);
    const test::TestImage loud = statusAt(0);
    EXPECT_EQ(test::compareImages(threshold, muted, 0).differingPixels, 0);
    EXPECT_GT(test::compareImages(audible, muted, 0).differingPixels, 20);
    EXPECT_EQ(test::compareImages(audible, loud, 0).differingPixels, 0) << "the interval, whatever the level";
}

} // namespace
} // namespace kv
