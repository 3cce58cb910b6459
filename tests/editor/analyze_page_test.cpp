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

// A phrase as notes, `semitones` higher.
std::vector<int> transposed(const int (&notes)[15], int semitones = 0) {
    std::vector<int> result;
    for (int note : notes) result.push_back(note + semitones);
    return result;
}

double hzOf(double note, double referenceHz = 440.0) { return referenceHz * std::exp2((note - 69.0) / 12.0); }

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

// Triads (MIDI notes, note 69 at `referenceHz`) of `chordSeconds` each, in turn, as sines with
// their octave.
std::vector<double> chords(const std::vector<std::vector<int>>& triads, double chordSeconds, double totalSeconds,
                           double referenceHz = 440.0) {
    const auto frames = static_cast<size_t>(totalSeconds * kRate);
    std::vector<double> beat(frames);
    for (size_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / kRate;
        const auto& triad = triads[static_cast<size_t>(t / chordSeconds) % triads.size()];
        double sum = 0.0;
        for (int note : triad) {
            const double phase = 2.0 * std::numbers::pi * hzOf(note, referenceHz) * t;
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
    // One host group edit was sent, and the "Voice" edit lies inside it.
    bool voiceEditInsideOneGroup() const {
        if (editor.count(Kind::startGroupEdit) != 1 || editor.count(Kind::finishGroupEdit) != 1) return false;
        bool open = false, inside = false;
        for (const host::HandlerCall& call : editor.calls()) {
            if (call.kind == Kind::startGroupEdit) open = true;
            if (call.kind == Kind::finishGroupEdit) open = false;
            if (call.kind == Kind::performEdit && call.id == kVoice) inside = open;
        }
        return inside;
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
    render(sung(c.notes, 0.0, kNoteSeconds, kVocalSeconds));
    EXPECT_EQ(label(), c.label);
}

INSTANTIATE_TEST_SUITE_P(
    Analyze, SungPhrase,
    ::testing::Values(SungCase{"CMajorUpAndDown", transposed(kCMajorUpAndDown), "Use  C maj"},
                      SungCase{"AMinorUpAndDown", transposed(kAMinorUpAndDown), "Use  A min"},
                      // Three classes are too few for any key.
                      SungCase{"OnlyACAndE", {57, 60, 64, 60, 57, 60, 64, 60, 57, 60, 64, 60, 57, 60, 64}, "Try again"},
                      SungCase{"SingleA4", std::vector<int>(15, 69), "Try again"}),
    [](const ::testing::TestParamInfo<SungCase>& info) { return std::string(info.param.name); });

TEST_F(AnalyzePageCapture, ApplyingTheFoundKeySetsKeyAndScaleWithOneUndoStep) {
    editor.setPlain(kKey, 5);
    editor.setPlain(kScale, 2);
    editor.click(kLearnX, kButtonY);
    render(sung(transposed(kCMajorUpAndDown), 0.0, kNoteSeconds, kVocalSeconds));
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
    render(sung(transposed(kCMajorUpAndDown), 20.0, kNoteSeconds, kVocalSeconds));
    const std::string deviation = statistic(1);
    ASSERT_EQ(deviation.substr(deviation.size() - 3), " ct");
    EXPECT_NEAR(std::stod(deviation), 20.0, 1.0) << deviation;
    // Only the frames that catch a step between two notes lie more than 35 cents off.
    EXPECT_LE(std::stod(statistic(2)), 5.0) << statistic(2);
    EXPECT_EQ(statistic(0), "C4 – C5");
    EXPECT_EQ(label(), "Use  C maj");
}

struct SuggestionCase {
    const char* name;
    std::vector<int> notes;
    double cents;
    int sound;
    int voice;
};

void PrintTo(const SuggestionCase& c, std::ostream* os) { *os << c.name; }

class Suggestion : public AnalyzePageCapture, public ::testing::WithParamInterface<SuggestionCase> {};

// The sound, the range and their undo are one step.
TEST_P(Suggestion, LoadsTheSoundAndTheVoiceRangeAsOneUndoStep) {
    const SuggestionCase& c = GetParam();
    editor.click(kLearnX, kButtonY);
    EXPECT_FALSE(suggestionShown());
    render(sung(c.notes, c.cents, kNoteSeconds, kVocalSeconds));
    ASSERT_TRUE(suggestionShown());
    const ParamSnapshot before = live();

    editor.clearCalls();
    editor.click(kSuggestionX, kButtonY);
    EXPECT_EQ(matchSound(live()), c.sound) << soundName(c.sound);
    EXPECT_EQ(editor.plain(kVoice), c.voice);
    EXPECT_TRUE(voiceEditInsideOneGroup()) << "the host sees the sound and the range as one change";

    editor.click(kUndoX, kHeaderY);
    EXPECT_EQ(live(), before);
}

// A steady voice on the notes gets "Acoustic Silk", one 30 cents off them the firmer
// "Studio  Dawn"; C4 to C5 lies above B3 ("High"), A2 to A3 below E4 ("Low"), A3 to A4 spans
// both ("Full Range").
INSTANTIATE_TEST_SUITE_P(
    Analyze, Suggestion,
    ::testing::Values(SuggestionCase{"SteadyHighVoice", transposed(kCMajorUpAndDown), 0.0, 5, 3},
                      SuggestionCase{"SteadyLowVoice", transposed(kAMinorUpAndDown, -12), 0.0, 5, 1},
                      SuggestionCase{"SteadyFullRange", transposed(kAMinorUpAndDown), 0.0, 5, 0},
                      SuggestionCase{"OffTheNotes", transposed(kCMajorUpAndDown), 30.0, 12, 3}),
    [](const ::testing::TestParamInfo<SuggestionCase>& info) { return std::string(info.param.name); });

// "Learn key" from the status row and the page, Stop before the capture ends, "Try again",
// "Clear" and the source toggle, as the state machine moves between them.
TEST_F(AnalyzePageCapture, ButtonsMoveTheAnalysisBetweenItsStates) {
    constexpr float kFooterLearnX = 799.0f, kFooterY = 729.0f, kFreezeX = 948.0f, kFreezeY = 126.0f;
    editor.click(kFreezeX, kFreezeY);
    ASSERT_TRUE(editor.view->monitorState().frozen);
    editor.click(kFooterLearnX, kFooterY);
    EXPECT_EQ(label(), "■   Stop");
    EXPECT_FALSE(editor.view->monitorState().frozen) << "a frozen monitor would hold the capture";

    // The whole scale, 20 ticks short of the capture's end: Stop estimates at once.
    render(sung(transposed(kCMajorUpAndDown), 0.0, kNoteSeconds, 3.95));
    EXPECT_EQ(label(), "■   Stop");
    editor.click(kLearnX, kButtonY);
    EXPECT_EQ(label(), "Use  C maj");
    EXPECT_EQ(statistic(0), "C4 – C5");

    editor.click(kClearX, kButtonY);
    EXPECT_EQ(label(), "Learn key");
    EXPECT_EQ(statistic(0), "—");
    EXPECT_FALSE(suggestionShown());

    // Stopped after one held note: enough to show, too little for a key.
    editor.click(kLearnX, kButtonY);
    render(sung({60}, 0.0, 0.8, 0.9));
    editor.click(kLearnX, kButtonY);
    EXPECT_EQ(label(), "Try again");
    EXPECT_EQ(statistic(0), "C4 – C4");
    editor.click(kLearnX, kButtonY);
    EXPECT_EQ(label(), "■   Stop");
    EXPECT_EQ(statistic(0), "—") << "a new capture starts from fresh statistics";

    editor.click(kSourceX, kButtonY);
    EXPECT_EQ(label(), "Learn key") << "the source toggle clears a running capture";
    editor.click(kLearnX, kButtonY);
    render(sung(transposed(kCMajorUpAndDown), 0.0, kNoteSeconds, 3.95));
    editor.click(kLearnX, kButtonY);
    EXPECT_EQ(label(), "Try again") << "in beat mode the sung scale is not heard";
    editor.click(kSourceX, kButtonY);
    EXPECT_EQ(label(), "Learn key");
}

struct BeatCase {
    const char* name;
    std::vector<std::vector<int>> triads;
    double referenceHz;   // the beat's tuning and the "Reference" set
    const char* label;
    const char* key;
};

void PrintTo(const BeatCase& c, std::ostream* os) { *os << c.name; }

class BeatChords : public AnalyzePageCapture, public ::testing::WithParamInterface<BeatCase> {};

TEST_P(BeatChords, OnTheSideChainGiveTheirKey) {
    const BeatCase& c = GetParam();
    editor.setPlain(kReference, c.referenceHz);
    editor.click(kSourceX, kButtonY);
    editor.click(kLearnX, kButtonY);
    const std::vector<double> silence(static_cast<size_t>(kBeatSeconds * kRate));
    render(silence, chords(c.triads, 0.5, kBeatSeconds, c.referenceHz));
    EXPECT_EQ(label(), c.label);
    EXPECT_EQ(statistic(3), c.key);
    EXPECT_EQ(statistic(0), "—") << "a beat has no vocal statistics";
}

// Am, Dm and Em hold the seven classes of A minor and C major, with A and E in two chords each;
// E in place of Em brings the leading note G# and the key stays A minor. At 425 Hz every note
// lies 60 cents below its 440 Hz pitch: named from 440 Hz, each A would read as G#.
INSTANTIATE_TEST_SUITE_P(
    Analyze, BeatChords,
    ::testing::Values(
        BeatCase{"AmDmEm", {{57, 60, 64}, {62, 65, 69}, {64, 67, 71}}, 440.0, "Use  A min", "A Natural Minor"},
        BeatCase{"AmDmE", {{57, 60, 64}, {62, 65, 69}, {64, 68, 71}}, 440.0, "Use  A min", "A Natural Minor"},
        BeatCase{"AmDmEmAtReference425Hz", {{57, 60, 64}, {62, 65, 69}, {64, 67, 71}}, 425.0, "Use  A min",
                 "A Natural Minor"}),
    [](const ::testing::TestParamInfo<BeatCase>& info) { return std::string(info.param.name); });

// The vocal on the main input must not be taken for the beat.
TEST_F(AnalyzePageCapture, SilentSideChainGivesTryAgainWhateverIsSung) {
    editor.click(kSourceX, kButtonY);
    editor.click(kLearnX, kButtonY);
    std::vector<double> vocal;
    for (int repeat = 0; repeat < 2; ++repeat) {
        const std::vector<double> scale = sung(transposed(kCMajorUpAndDown), 0.0, kNoteSeconds, kBeatSeconds / 2.0);
        vocal.insert(vocal.end(), scale.begin(), scale.end());
    }
    render(vocal, {}, true);
    EXPECT_EQ(label(), "Try again");
}

} // namespace
} // namespace kv
