// The detail panel's six sections drawn offscreen, cut to the page area, and compared with
// committed reference pictures in both themes and in Turkish. After an intended change of their
// drawing, regenerate them with
//   KV_WRITE_REFERENCES=1 build/tests/kv_editor_tests --gtest_filter='*DetailPanelPicture*'
// and look at every picture before committing it.
#include "monitor_harness.h"

#include "tests/support/reference_picture.h"
#include "tests/support/test_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kv {
namespace {

// The page area (24, 420, 1112, 285) with its outline, at 1x.
constexpr test::PixelBox kPageArea{23, 419, 1137, 706};
// The Meters section's processor line (810, 614, 289, 43) inside that crop: it names the
// processor the test runs on, so it is left out of the comparison.
constexpr test::PixelBox kProcessorLine{810 - 23, 614 - 419, 810 - 23 + 289, 614 - 419 + 43};

constexpr float kSectionTabY = 445.0f;
float sectionTabX(int section) { return 39.0f + 148.0f * static_cast<float>(section) + 71.0f; }

enum class Section { tracking = 0, vocalTone = 1, effects = 2, layers = 3, noteMap = 4, meters = 5 };

struct PictureCase {
    const char* name;
    Section section;
    bool light;
    bool turkish;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

// Values set straight in the component, then one paint: the pictures show the values, not how
// they were edited (the controls tests do that).
void setValues(test::EditorHarness& editor, std::initializer_list<std::pair<int, double>> values) {
    for (const auto& [id, plain] : values)
        editor.tune->setParamNormalized(static_cast<Steinberg::Vst::ParamID>(id), toNormalized(id, plain));
    editor.paint();
}

// Onset and dead zone raised, attack added, the Drift slider hovered.
void trackingState(test::MonitorHarness& editor) {
    setValues(editor, {{kOnset, 30}, {kDeadZone, 12}, {kAttack, 20}, {kTracking, 40}});
    editor.move(55 + 269 * 3 + 113, 515);
}

// DC filter on, body raised and shine lowered (bipolar fills), the gate and the ceiling in use.
void vocalToneState(test::MonitorHarness& editor) {
    setValues(editor,
              {{kDcFilter, 1}, {kBody, 3.5}, {kShine, -2}, {kNoiseGate, -60}, {kCeiling, -3}, {kVocalSize, -15}});
}

// The triangle LFO, a ring modulator with its rate, reduced bits and a repeat; LFO hovered.
void effectsState(test::MonitorHarness& editor) {
    setValues(editor,
              {{kLfoShape, 1}, {kRingMod, 40}, {kRingRate, 300}, {kBitDepth, 10}, {kRepeat, 20}, {kStereo, 150}});
    editor.move(55 + 269 + 113, 597);
}

// A detuned second voice, a delayed third, a darker fourth with flutter.
void layersState(test::MonitorHarness& editor) {
    setValues(editor, {{detuneId(2), 12}, {voiceDelayId(3), 20}, {colorId(4), -1.5}, {flutterId(4), 10},
                       {detuneId(1), -8}});
}

// Key E chosen in the note map, with all five of its values away from their defaults.
void noteMapState(test::MonitorHarness& editor) {
    editor.click(46 + 89.7f * 4 + 40, 511);
    setValues(editor, {{kOffsetFirst + 4, -14}, {kKeyAmountFirst + 4, 60}, {kKeySpeedFirst + 4, 150},
                       {kHumanScaleFirst + 4, 50}, {kGlideScaleFirst + 4, 180}});
}

// The output clipped once on a full-scale A3 with the output pitch trace on, a 5.5 Hz vibrato.
// At 44.1 kHz every 200th sample of 220.5 Hz is a crest at exactly full scale: a clip.
void clippedMeters(test::MonitorHarness& editor) {
    editor.click(290 + 124, 635);   // Output pitch trace
    TelemetryBlock block;
    block.outputPeak = 1.0f;
    block.vibratoRate = 5.5f;
    const test::RingSignals signals{{}, {}, test::sine(220.5, 1.0), test::sine(220.5, 1.0)};
    for (int i = 0; i < 3; ++i) editor.tick(block, signals);
    editor.paint();
}

// Eco display on with the output trace chosen before it: the trace button is not selected.
void ecoMeters(test::MonitorHarness& editor) {
    editor.click(290 + 124, 635);   // Output pitch trace
    editor.click(53 + 109, 635);    // Eco display
    TelemetryBlock block;
    block.outputPeak = 0.5f;
    const test::RingSignals signals{{}, {}, test::sine(330.0, 0.5), test::sine(330.0, -0.25)};
    for (int i = 0; i < 3; ++i) editor.tick(block, signals);
    editor.paint();
}

// Nothing measured yet: every readout that needs a signal shows its dash.
void emptyMeters(test::MonitorHarness&) {}

std::function<void(test::MonitorHarness&)> stateOf(const PictureCase& c) {
    switch (c.section) {
    case Section::tracking: return trackingState;
    case Section::vocalTone: return vocalToneState;
    case Section::effects: return effectsState;
    case Section::layers: return layersState;
    case Section::noteMap: return noteMapState;
    case Section::meters: break;
    }
    if (c.turkish) return emptyMeters;
    return c.light ? ecoMeters : clippedMeters;
}

class DetailPanelPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(DetailPanelPicture, MatchesItsReference) {
    const PictureCase& c = GetParam();
    test::MonitorHarness editor;
    editor.setLook(c.light, c.turkish);
    editor.click(603 + 56, 729);   // "Studio  +"
    editor.click(sectionTabX(static_cast<int>(c.section)), kSectionTabY);
    editor.move(300, 411);         // between the panels: nothing hovered
    stateOf(c)(editor);

    const test::TestImage whole = editor.window();
    test::TestImage page = whole.crop(kPageArea);
    if (c.section == Section::meters)
        for (int y = kProcessorLine.top; y < kProcessorLine.bottom; ++y)
            for (int x = kProcessorLine.left; x < kProcessorLine.right; ++x) page.setPixel(x, y, 0);
    test::expectMatchesReference(page, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Sections, DetailPanelPicture,
    ::testing::Values(PictureCase{"detail-tracking-dark", Section::tracking, false, false},
                      PictureCase{"detail-tracking-light", Section::tracking, true, false},
                      PictureCase{"detail-tracking-turkish", Section::tracking, false, true},
                      PictureCase{"detail-vocal-tone-dark", Section::vocalTone, false, false},
                      PictureCase{"detail-vocal-tone-light", Section::vocalTone, true, false},
                      PictureCase{"detail-vocal-tone-turkish", Section::vocalTone, true, true},
                      PictureCase{"detail-effects-dark", Section::effects, false, false},
                      PictureCase{"detail-effects-light", Section::effects, true, false},
                      PictureCase{"detail-effects-turkish", Section::effects, false, true},
                      PictureCase{"detail-layers-dark", Section::layers, false, false},
                      PictureCase{"detail-layers-light", Section::layers, true, false},
                      PictureCase{"detail-layers-turkish", Section::layers, true, true},
                      PictureCase{"detail-note-map-dark", Section::noteMap, false, false},
                      PictureCase{"detail-note-map-light", Section::noteMap, true, false},
                      PictureCase{"detail-note-map-turkish", Section::noteMap, false, true},
                      PictureCase{"detail-meters-dark", Section::meters, false, false},
                      PictureCase{"detail-meters-light", Section::meters, true, false},
                      PictureCase{"detail-meters-turkish", Section::meters, true, true}),
    test::ReferenceCaseName());

} // namespace
} // namespace kv
