// The Tune page's scale keyboard: which key a point hits, what left and right clicks do to the
// custom scale, the Key list carrying custom notes and per-note settings along, and the key
// colours that stay the same in both themes.
#include "editor_harness.h"

#include "editor/commands.h"
#include "engine/telemetry.h"
#include "tests/support/test_image.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace kv {
namespace {

using Kind = test::EditorHarness::Kind;

constexpr int C = 0, Cs = 1, D = 2, E = 4, F = 5, Fs = 6, G = 7, A = 9, B = 11;

int maskOf(std::initializer_list<int> pitchClasses) {
    int mask = 0;
    for (const int p : pitchClasses) mask |= 1 << p;
    return mask;
}

// A point on each key where no other key lies: white keys below the black ones, black keys at
// their middle. White key slot s spans x 44 + 80.6 s .. + 79; a black key 44 units wide is
// centred on the right edge of its slot.
struct KeyPoint {
    float x, y;
};
constexpr float kWhiteY = 682.0f;
constexpr float kBlackY = 646.0f;
KeyPoint whiteKey(int slot) { return {83.5f + 80.6f * static_cast<float>(slot), kWhiteY}; }
KeyPoint blackKey(int slot) { return {44.0f + 80.6f * static_cast<float>(slot), kBlackY}; }
const KeyPoint kKeyPoints[kPitchClasses] = {whiteKey(0), blackKey(1), whiteKey(1), blackKey(2),
                                            whiteKey(2), whiteKey(3), blackKey(4), whiteKey(4),
                                            blackKey(5), whiteKey(5), blackKey(6), whiteKey(6)};

// Sets the switches as the host would, painting once.
void setCustomMask(test::EditorHarness& editor, int mask) {
    for (int p = 0; p < kPitchClasses; ++p)
        editor.tune->setParamNormalized(static_cast<Steinberg::Vst::ParamID>(kCustomFirst + p), (mask >> p) & 1);
    editor.paint();
}

int customMask(const test::EditorHarness& editor) {
    int mask = 0;
    for (int p = 0; p < kPitchClasses; ++p)
        if (editor.plain(kCustomFirst + p) != 0.0) mask |= 1 << p;
    return mask;
}

TEST(TabPageKeyboard, EachPointHitsItsKeyAndBlackKeysLieOverWhiteOnes) {
    struct Case {
        float x, y;
        int pitchClass;
    };
    const Case cases[] = {
        {110, 646, Cs},   // over the right end of C
        {110, 682, C},    // below C#
        {150, 646, D},    // between C# (ends at 146.6) and D#
        {140, 690, D},    // D's lower part reaches under C#
        {605, 650, B},    // the last key's right end
    };
    test::EditorHarness editor;
    for (int p = 0; p < kPitchClasses; ++p) {
        editor.move(kKeyPoints[p].x, kKeyPoints[p].y);
        EXPECT_EQ(editor.view->hovered(), kCustomFirst + p) << "pitch class " << p;
    }
    for (const Case& c : cases) {
        editor.move(c.x, c.y);
        EXPECT_EQ(editor.view->hovered(), kCustomFirst + c.pitchClass) << c.x << "," << c.y;
    }
    editor.move(620, 650);   // right of the panel
    EXPECT_FALSE(editor.view->hovered() >= kCustomFirst && editor.view->hovered() < kCustomFirst + kPitchClasses);
}

TEST(TabPageKeyboard, ClicksToggleAndRightClicksSoloIntoACustomScale) {
    struct Case {
        const char* name;
        int key;
        int scale;
        int customMask;   // the switches before the gesture
        bool right;
        int pitchClass;
        int expectedMask;
    };
    const int cMajor = maskOf({C, D, E, F, G, A, B});
    const int dMajor = maskOf({D, E, Fs, G, A, B, Cs});
    const Case cases[] = {
        {"C major, C# added", C, 1, 0xFFF, false, Cs, cMajor | maskOf({Cs})},
        {"C# taken out again", C, kCustomScale, cMajor | maskOf({Cs}), false, Cs, cMajor},
        {"D major, F added", D, 1, 0xFFF, false, F, dMajor | maskOf({F})},
        {"D major, D taken out", D, 1, 0xFFF, false, D, dMajor & ~maskOf({D})},
        {"no switch on is all twelve", C, kCustomScale, 0, false, D, 0xFFF & ~maskOf({D})},
        {"the only note stays", C, kCustomScale, maskOf({E}), false, E, maskOf({E})},
        {"solo from a custom scale", C, kCustomScale, maskOf({E}), true, G, maskOf({G})},
        {"solo from D major", D, 1, 0xFFF, true, C, maskOf({C})},
    };
    test::EditorHarness editor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.setPlain(kKey, c.key);
        editor.setPlain(kScale, c.scale);
        setCustomMask(editor, c.customMask);
        const bool changes = c.expectedMask != c.customMask || c.scale != kCustomScale;
        editor.clearCalls();

        const KeyPoint at = kKeyPoints[c.pitchClass];
        if (c.right)
            editor.rightClick(at.x, at.y);
        else
            editor.click(at.x, at.y);
        EXPECT_EQ(customMask(editor), c.expectedMask);
        EXPECT_EQ(editor.plain(kScale), kCustomScale);
        EXPECT_EQ(editor.plain(kKey), c.key);
        EXPECT_EQ(editor.view->popup(), -1) << "a right click on a key opens no menu";
        EXPECT_EQ(editor.view->undoDepth(0), changes ? 1 : 0);
        EXPECT_EQ(editor.count(Kind::startGroupEdit), changes ? 1 : 0);
        if (!changes) {
            EXPECT_EQ(editor.count(Kind::performEdit), 0);
        }

        // One undo step brings the scale and every switch back.
        editor.click(290, 36);
        EXPECT_EQ(customMask(editor), c.customMask);
        EXPECT_EQ(editor.plain(kScale), c.scale);
    }
}

TEST(TabPageKeyboard, ChangingTheKeyMovesCustomNotesAndPerNoteSettingsWithTheirDegrees) {
    test::EditorHarness editor;
    editor.setPlain(kScale, kCustomScale);
    setCustomMask(editor, maskOf({C, E, G}));
    editor.setPlain(kOffsetFirst + C, 30);
    editor.setPlain(kKeyAmountFirst + E, 50);
    editor.setPlain(kKeySpeedFirst + G, 150);
    editor.setPlain(kHumanScaleFirst + C, 80);
    editor.setPlain(kGlideScaleFirst + B, 120);

    editor.click(698, 637);   // the "Key" box
    ASSERT_EQ(editor.view->popup(), kKey);
    const HitTarget* itemD = nullptr;
    for (const HitTarget& target : editor.view->hitTargets().all())
        if (target.id == command::kPopupItemFirst + D) itemD = &target;
    ASSERT_NE(itemD, nullptr);
    editor.click(itemD->x + 20, itemD->y + itemD->h / 2);

    EXPECT_EQ(editor.plain(kKey), D);
    EXPECT_EQ(editor.plain(kScale), kCustomScale);
    EXPECT_EQ(customMask(editor), maskOf({D, Fs, A}));
    EXPECT_NEAR(editor.plain(kOffsetFirst + D), 30, 1e-6);
    EXPECT_NEAR(editor.plain(kOffsetFirst + C), 0, 1e-6);   // took A#'s
    EXPECT_NEAR(editor.plain(kKeyAmountFirst + Fs), 50, 1e-6);
    EXPECT_NEAR(editor.plain(kKeyAmountFirst + E), 100, 1e-6);
    EXPECT_NEAR(editor.plain(kKeySpeedFirst + A), 150, 1e-6);
    EXPECT_NEAR(editor.plain(kHumanScaleFirst + D), 80, 1e-6);
    EXPECT_NEAR(editor.plain(kGlideScaleFirst + Cs), 120, 1e-6);   // B wraps round to C#
    EXPECT_NEAR(editor.plain(kGlideScaleFirst + B), 100, 1e-6);
    EXPECT_EQ(editor.count(Kind::startGroupEdit), 1);

    editor.click(290, 36);   // undo: all of it at once
    EXPECT_EQ(editor.plain(kKey), C);
    EXPECT_EQ(customMask(editor), maskOf({C, E, G}));
    EXPECT_NEAR(editor.plain(kGlideScaleFirst + B), 120, 1e-6);
}

// The colour of one pixel at design point (x, y) of a 1x paint.
std::uint32_t pixelAt(const test::TestImage& image, float x, float y) {
    return image.pixel(static_cast<int>(x), static_cast<int>(y));
}

test::TestImage paintOf(test::EditorHarness& editor) {
    test::TestImage image(editor.width(), editor.height());
    editor.view->paint(image.surface());
    return image;
}

TEST(TabPageKeyboard, KeysShowTheScaleAndTheTargetNoteInTheirOwnColoursInEitherTheme) {
    test::EditorHarness editor;
    editor.setPlain(kKey, D);
    editor.setPlain(kScale, 1);   // D major
    // A block of a voice sung on E4 as the engine publishes it; the monitor shows its target.
    EngineTelemetry& telemetry = editor.tune->telemetry();
    publishTelemetry(telemetry, {.detectedHz = 329.6f, .inputNote = 64.0f, .outputNote = 64.0f, .targetNote = 64,
                                 .confidence = 0.95f, .outputPeak = 0.3f, .inputPeak = 0.3f});
    editor.view->displayTick();
    editor.move(800, 600);   // hovering nothing on the keyboard

    // Two units below the keys' top edge the vertical gradients are still at their top colour.
    struct Case {
        const char* key;
        float x, y;
        std::uint32_t colour;
    };
    const Case cases[] = {
        {"C, white, not in D major", 60, 626, 0x59646E},
        {"D, white, in the scale", 165, 626, 0xB9C2CC},
        {"E, the target note", 250, 626, 0xB8A4FF},
        {"C#, black", 124, 626, 0x353C43},
        {"D#, black, not in the scale", 205, 626, 0x353C43},
    };
    const test::TestImage dark = paintOf(editor);
    editor.tune->model().uiLightTheme = 1;
    editor.view->displayTick();
    ASSERT_FALSE(editor.view->darkTheme());
    const test::TestImage light = paintOf(editor);
    for (const Case& c : cases) {
        EXPECT_LE(test::channelDifference(pixelAt(dark, c.x, c.y), c.colour), 10) << c.key;
        EXPECT_LE(test::channelDifference(pixelAt(light, c.x, c.y), c.colour), 10) << c.key;
    }
    // The whole keyboard inside its panel is drawn the same in both themes.
    const test::PixelBox keyboard{44, 624, 607, 692};
    EXPECT_EQ(test::compareImages(dark.crop(keyboard), light.crop(keyboard), 0).differingPixels, 0);
    // ... while the page around it follows the theme.
    const test::PixelBox page{30, 600, 38, 608};
    EXPECT_GT(test::compareImages(dark.crop(page), light.crop(page), 0).differingPixels, 0);

    // Once the voice has stopped long enough for the monitor to drop its target, E is an
    // ordinary key of the scale.
    for (int tick = 0; tick < 20; ++tick) {
        publishTelemetry(telemetry, {.targetNote = -1, .outputPeak = 0.3f, .inputPeak = 0.3f});
        editor.view->displayTick();
    }
    EXPECT_LE(test::channelDifference(pixelAt(paintOf(editor), 250, 626), 0xB9C2CC), 10);
}

} // namespace
} // namespace kv
