// The Analyze page as a user drives it while the engine runs: a phrase sung into the main input
// or a beat played into the side-chain, rendered block by block through the component with the
// editor open, the display ticking after every block as the window timer would, and the page's
// buttons clicked. The capture reads only what the engine publishes.
#include "editor_harness.h"

#include "component/factory_sounds.h"
#include "editor/commands.h"
#include "editor/pages/analyze_page.h"
#include "tests/component/tune_harness.h"
#include "tests/engine/voice_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace kv {
namespace {

using Kind = test::EditorHarness::Kind;

constexpr double kRate = 44100.0;
// One 16 ms display tick of audio.
constexpr int kTickFrames = 706;

constexpr float kTabY = 443.0f;
constexpr float kAnalyzeTabX = 38.0f + 125.0f * 5 + 62.0f;
constexpr float kButtonY = 653.0f;
constexpr float kSourceX = 158.0f, kLearnX = 382.0f, kClearX = 556.0f, kSuggestionX = 887.0f;
constexpr float kUndoX = 290.0f, kHeaderY = 36.0f;

constexpr int kCMajorUpAndDown[] = {60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62, 60};
constexpr int kAMinorUpAndDown[] = {57, 59, 60, 62, 64, 65, 67, 69, 67, 65, 64, 62, 60, 59, 57};

double hzOf(double note) { return 440.0 * std::exp2((note - 69.0) / 12.0); }

// A voice singing `notes` (MIDI, `cents` off) for `noteSeconds` each, after `leadSeconds` of
// silence and followed by silence up to `totalSeconds`.
std::vector<double> sung(const std::vector<int>& notes, double cents, double noteSeconds, double totalSeconds,
                         double leadSeconds = 0.08) {
    const auto frames = static_cast<size_t>(totalSeconds * kRate);
    std::vector<double> hz(frames, hzOf(notes.front()));
    std::vector<double> gain(frames, 0.0);
    for (size_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / kRate - leadSeconds;
        const auto index = static_cast<long>(std::floor(t / noteSeconds));
        if (t < 0.0 || index >= static_cast<long>(notes.size())) continue;
        hz[f] = hzOf(notes[static_cast<size_t>(index)] + cents / 100.0);
        gain[f] = 1.0;
    }
    std::vector<double> voice = test::sawtooth(hz, kRate, 0.3, 6000.0);
    for (size_t f = 0; f < frames; ++f) voice[f] *= gain[f];
    return voice;
}

// Triads (MIDI notes) of `chordSeconds` each, in turn, as sines with their octave.
std::vector<double> chords(const std::vector<std::vector<int>>& triads, double chordSeconds, double totalSeconds) {
    const auto frames = static_cast<size_t>(totalSeconds * kRate);
    std::vector<double> beat(frames);
    for (size_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / kRate;
        const auto& triad = triads[static_cast<size_t>(t / chordSeconds) % triads.size()];
        double sum = 0.0;
        for (int note : triad) {
            const double phase = 2.0 * std::numbers::pi * hzOf(note) * t;
            sum += 0.12 * std::sin(phase) + 0.04 * std::sin(2.0 * phase);
        }
        beat[f] = sum;
    }
    return beat;
}

class AnalyzePageCapture : public ::testing::Test {
protected:
    void SetUp() override {
        test::start(*editor.tune, kRate);
        // What attaching the window does: the engine fills the rings only for an open editor.
        editor.tune->telemetry().editorOpen.exchange(1);
        buses[0] = block.inBus;
        buses[1].numChannels = 2;
        buses[1].channelBuffers32 = beatPointers;
        editor.click(kAnalyzeTabX, kTabY);
    }

    // Renders the main input and, when given, the side-chain one display tick at a time, the
    // display ticking after each block.
    void render(const std::vector<double>& vocal, const std::vector<double>& beat = {}, bool sideChain = false) {
        block.data.inputs = buses;
        block.data.numInputs = sideChain || !beat.empty() ? 2 : 1;
        for (size_t start = 0; start + kTickFrames <= vocal.size(); start += kTickFrames) {
            for (int i = 0; i < kTickFrames; ++i) {
                const size_t f = start + static_cast<size_t>(i);
                const auto v = static_cast<float>(vocal[f]);
                block.input[0][static_cast<size_t>(i)] = block.input[1][static_cast<size_t>(i)] = v;
                beatLeft[static_cast<size_t>(i)] = beatRight[static_cast<size_t>(i)] =
                    beat.empty() ? 0.0f : static_cast<float>(beat[f]);
            }
            ASSERT_EQ(block.run(*editor.tune), Steinberg::kResultOk);
            editor.view->displayTick();
        }
        editor.paint();
    }

    std::string label() const { return AnalyzePage::buttonLabel(*editor.view); }
    std::string statistic(int column) const {
        return AnalyzePage::statisticTexts(*editor.view)[static_cast<size_t>(column)];
    }
    bool suggestionShown() const {
        for (const HitTarget& target : editor.view->hitTargets().all())
            if (target.id == command::kApplySuggestion) return true;
        return false;
    }
    ParamSnapshot live() const {
        ParamSnapshot values{};
        for (int id = 0; id < kParamCount; ++id) values[static_cast<size_t>(id)] = editor.plain(id);
        return values;
    }

    test::EditorHarness editor;
    test::Block block{kTickFrames};
    std::vector<float> beatLeft = std::vector<float>(kTickFrames), beatRight = std::vector<float>(kTickFrames);
    float* beatPointers[2] = {beatLeft.data(), beatRight.data()};
    Steinberg::Vst::AudioBusBuffers buses[2]{};
};

// 0.25 s a note: the scale up and down takes 3.75 s of the 4.3 s capture.
constexpr double kNoteSeconds = 0.25;
constexpr double kVocalSeconds = 4.6;
constexpr double kBeatSeconds = 7.6;

struct SungCase {
    const char* name;
    std::vector<int> notes;
    double cents;
    const char* label;
};

void PrintTo(const SungCase& c, std::ostream* os) { *os << c.name; }

class SungPhrase : public AnalyzePageCapture, public ::testing::WithParamInterface<SungCase> {};

// Up and down, the scale's tonic is sung three times and every other degree twice, so C major
// and A minor (the same seven classes) are told apart by the tonic's weight.
TEST_P(SungPhrase, EndsWithTheKeyItWasSungInOrTryAgain) {
    const SungCase& c = GetParam();
    editor.click(kLearnX, kButtonY);
    EXPECT_EQ(label(), "■   Stop");
    render(sung(c.notes, c.cents, kNoteSeconds, kVocalSeconds));
    EXPECT_EQ(label(), c.label);
}

INSTANTIATE_TEST_SUITE_P(
    Analyze, SungPhrase,
    ::testing::Values(SungCase{"CMajorUpAndDown", {std::begin(kCMajorUpAndDown), std::end(kCMajorUpAndDown)}, 0.0, "Use  C maj"},
                      SungCase{"AMinorUpAndDown", {std::begin(kAMinorUpAndDown), std::end(kAMinorUpAndDown)}, 0.0, "Use  A min"},
                      // Three classes are too few for any key.
                      SungCase{"OnlyACAndE", {57, 60, 64, 60, 57, 60, 64, 60, 57, 60, 64, 60, 57, 60, 64}, 0.0, "Try again"},
                      SungCase{"SingleA4", std::vector<int>(15, 69), 0.0, "Try again"}),
    [](const ::testing::TestParamInfo<SungCase>& info) { return std::string(info.param.name); });

TEST_F(AnalyzePageCapture, ApplyingTheFoundKeySetsKeyAndScaleWithOneUndoStep) {
    editor.setPlain(kKey, 5);
    editor.setPlain(kScale, 2);
    editor.click(kLearnX, kButtonY);
    render(sung({std::begin(kCMajorUpAndDown), std::end(kCMajorUpAndDown)}, 0.0, kNoteSeconds, kVocalSeconds));
    ASSERT_EQ(label(), "Use  C maj");
    EXPECT_EQ(statistic(3), "C Major");

    editor.clearCalls();
    editor.click(kLearnX, kButtonY);
    EXPECT_EQ(editor.plain(kKey), 0);
    EXPECT_EQ(editor.plain(kScale), 1);
    EXPECT_EQ(editor.count(Kind::performEdit, kKey), 1);
    EXPECT_EQ(editor.count(Kind::performEdit, kScale), 1);
    EXPECT_EQ(label(), "Learn key");
    EXPECT_EQ(statistic(0), "C4 – C5") << "the statistics stay after the key is applied";

    editor.click(kUndoX, kHeaderY);
    EXPECT_EQ(editor.plain(kKey), 5);
    EXPECT_EQ(editor.plain(kScale), 2);
}

// The sung pitch is what the engine tracks on its input, before any correction.
TEST_F(AnalyzePageCapture, ScaleSung20CentsSharpShowsItsMeanDeviation) {
    editor.click(kLearnX, kButtonY);
    render(sung({std::begin(kCMajorUpAndDown), std::end(kCMajorUpAndDown)}, 20.0, kNoteSeconds, kVocalSeconds));
    const std::string deviation = statistic(1);
    ASSERT_EQ(deviation.substr(deviation.size() - 3), " ct");
    EXPECT_NEAR(std::stod(deviation), 20.0, 1.0) << deviation;
    // Only the frames that catch a step between two notes lie more than 35 cents off.
    EXPECT_LE(std::stod(statistic(2)), 5.0) << statistic(2);
    EXPECT_EQ(statistic(0), "C4 – C5");
    EXPECT_EQ(label(), "Use  C maj");
}

// A steady, well-placed voice from C4 to C5 gets "Acoustic Silk" and the high range; the sound,
// the range and their undo are one step.
TEST_F(AnalyzePageCapture, SuggestionLoadsTheSoundAndTheVoiceRangeAsOneUndoStep) {
    editor.click(kLearnX, kButtonY);
    EXPECT_FALSE(suggestionShown());
    render(sung({std::begin(kCMajorUpAndDown), std::end(kCMajorUpAndDown)}, 0.0, kNoteSeconds, kVocalSeconds));
    ASSERT_TRUE(suggestionShown());
    const ParamSnapshot before = live();

    editor.clearCalls();
    editor.click(kSuggestionX, kButtonY);
    EXPECT_EQ(matchSound(live()), 5) << soundName(5);
    EXPECT_EQ(editor.plain(kVoice), 3);
    EXPECT_EQ(editor.count(Kind::startGroupEdit), 1);
    EXPECT_EQ(editor.count(Kind::finishGroupEdit), 1);

    editor.click(kUndoX, kHeaderY);
    EXPECT_EQ(live(), before);
}

TEST_F(AnalyzePageCapture, BeatOfAMinorChordsOnTheSideChainGivesAMinor) {
    editor.click(kSourceX, kButtonY);
    editor.click(kLearnX, kButtonY);
    const std::vector<double> silence(static_cast<size_t>(kBeatSeconds * kRate));
    render(silence, chords({{57, 60, 64}, {62, 65, 69}, {64, 67, 71}}, 0.5, kBeatSeconds));
    EXPECT_EQ(label(), "Use  A min");
    EXPECT_EQ(statistic(3), "A Natural Minor");
    EXPECT_EQ(statistic(0), "—") << "a beat has no vocal statistics";
}

// The vocal on the main input must not be taken for the beat.
TEST_F(AnalyzePageCapture, SilentSideChainGivesTryAgainWhateverIsSung) {
    editor.click(kSourceX, kButtonY);
    editor.click(kLearnX, kButtonY);
    std::vector<double> vocal;
    for (int repeat = 0; repeat < 2; ++repeat) {
        const std::vector<double> scale =
            sung({std::begin(kCMajorUpAndDown), std::end(kCMajorUpAndDown)}, 0.0, kNoteSeconds, kBeatSeconds / 2.0);
        vocal.insert(vocal.end(), scale.begin(), scale.end());
    }
    render(vocal, {}, true);
    EXPECT_EQ(label(), "Try again");
}

} // namespace
} // namespace kv
