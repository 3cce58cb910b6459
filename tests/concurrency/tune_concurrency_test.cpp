// The audio thread and the main thread on one effect at the same time, the way a DAW uses it:
// one thread processes a sung phrase with automation and notes through the test host while the
// other writes and reads parameters, reads the telemetry and opens and closes the editor.
// Built with ThreadSanitizer by scripts/tsan.sh, where any data race fails the run; in a normal
// build it checks that both sides stay sane.
#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "component/tune.h"
#include "engine/param_ids.h"
#include "engine/telemetry.h"
#include "host/editor_host.h"
#include "host/module.h"
#include "host/plugin.h"
#include "host/process_lists.h"
#include "host/xtest_input.h"
#include "host/xvfb.h"
#include "tests/support/tune_class_id.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace kv {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double kRate = 48000.0;
constexpr int32 kFrames = 256;
constexpr int kBlocks = 400;
// The main thread keeps going at least this long, so it overlaps the audio thread even when the
// scheduler runs the audio thread first.
constexpr int kMinMainRounds = 200;
constexpr int kRingReadSamples = 2048;
constexpr unsigned kSeed = 20261230;
// How often the main thread saves the project state while audio runs, and loads it back.
constexpr int kSaveEveryRounds = 64;
constexpr int kLoadEveryRounds = 256;

// A sung phrase: a vowel (harmonics shaped by two formants) on notes a little off pitch, with
// vibrato, a slide between the second and third note, and short breaths between notes.
std::vector<float> sungPhrase(size_t frames) {
    struct Note {
        double midi;
        double seconds;
    };
    const Note notes[] = {{57.3, 0.45}, {59.8, 0.40}, {64.2, 0.55}, {62.1, 0.40}, {60.4, 0.50}};
    std::vector<float> out(frames);
    double phase = 0.0;
    double noteStart = 0.0;
    size_t noteIndex = 0;
    for (size_t n = 0; n < frames; ++n) {
        const double t = double(n) / kRate;
        const size_t count = std::size(notes);
        while (t - noteStart >= notes[noteIndex % count].seconds) {
            noteStart += notes[noteIndex % count].seconds;
            ++noteIndex;
        }
        const Note& note = notes[noteIndex % count];
        const Note& next = notes[(noteIndex + 1) % count];
        const double inNote = t - noteStart;
        double midi = note.midi;
        if (noteIndex % count == 1 && inNote > note.seconds - 0.12)
            midi += (next.midi - note.midi) * (inNote - (note.seconds - 0.12)) / 0.12;
        midi += 0.35 * std::sin(2.0 * std::numbers::pi * 5.5 * t) * std::min(1.0, inNote / 0.2);
        const double hz = 440.0 * std::exp2((midi - 69.0) / 12.0);
        // 20 ms fade in and out around a 40 ms breath at the end of each note.
        const double breath = note.seconds - inNote;
        const double envelope = std::clamp(std::min(inNote, breath - 0.04) / 0.02, 0.0, 1.0);
        double sum = 0.0;
        for (int k = 1; k * hz < 0.45 * kRate && k <= 40; ++k) {
            const double f = k * hz;
            const double formants = 1.0 / (1.0 + std::pow((f - 700.0) / 180.0, 2)) +
                                    0.5 / (1.0 + std::pow((f - 1200.0) / 220.0, 2)) + 0.05;
            sum += formants * std::sin(2.0 * std::numbers::pi * k * phase) / k;
        }
        out[n] = static_cast<float>(0.25 * envelope * sum);
        phase += hz / kRate;
        phase -= std::floor(phase);
    }
    return out;
}

// A beat on the side chain: a decaying 90 Hz thump every quarter note at 120 BPM.
float beatSample(size_t frame) {
    const double t = double(frame % 24000) / kRate;
    return static_cast<float>(0.5 * std::exp(-t / 0.04) * std::sin(2.0 * std::numbers::pi * 90.0 * t));
}

// The normalized value lands on a whole plain value of a stepped parameter.
bool onStep(int id, double normalized) {
    return paramSpec(id).stepCount == 0 || normalized == quantizeNormalized(id, normalized);
}

// What the audio thread saw; read by the main thread only after join.
struct AudioResults {
    int refusedBlocks = 0;
    int nonFiniteSamples = 0;
    double peak = 0.0;
};

// Automation the audio thread puts into its own blocks, sample-accurately, beside the notes of
// the "Melody" input.
constexpr int kAutomatedIds[] = {kRetune, kFormant, kScale, kKey, kHarmony, kDouble, kVoiceLevelFirst};

void processPhrase(host::Plugin& plugin, const std::vector<float>& phrase, AudioResults& results) {
    std::vector<float> left(kFrames), right(kFrames), outLeft(kFrames), outRight(kFrames), beat(kFrames);
    const float* in[2] = {left.data(), right.data()};
    const float* sideChain[2] = {beat.data(), beat.data()};
    plugin.setSideChain(sideChain);
    float* out[2] = {outLeft.data(), outRight.data()};
    host::ParameterChanges changes;
    host::EventList events;
    std::mt19937 random(kSeed + 1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int block = 0; block < kBlocks; ++block) {
        const size_t start = static_cast<size_t>(block) * kFrames;
        for (size_t i = 0; i < static_cast<size_t>(kFrames); ++i) {
            left[i] = phrase[start + i];
            right[i] = 0.8f * phrase[start + i];
            beat[i] = beatSample(start + i);
        }
        changes.clear();
        events.clear();
        const int id = kAutomatedIds[block % std::size(kAutomatedIds)];
        changes.add(id, 0, unit(random));
        changes.add(id, 100, unit(random));
        changes.add(kRetune, 180, unit(random));
        const auto pitch = static_cast<int16>(57 + block / 24 % 12);
        if (block % 24 == 0) events.addNoteOn(37, pitch);
        if (block % 24 == 12) events.addNoteOff(200, pitch);
        if (plugin.processBlock(in, out, kFrames, &changes, &events) != kResultOk) ++results.refusedBlocks;
        for (int32 i = 0; i < kFrames; ++i) {
            for (const float sample : {outLeft[static_cast<size_t>(i)], outRight[static_cast<size_t>(i)]}) {
                if (!std::isfinite(sample))
                    ++results.nonFiniteSamples;
                else
                    results.peak = std::max(results.peak, double(std::fabs(sample)));
            }
        }
    }
    plugin.setSideChain(static_cast<const float* const*>(nullptr));
}

// What the main thread writes while audio runs: "Bypass" and other stepped parameters (lists,
// switches, semitones, a pattern step), then continuous ones.
constexpr int kMainThreadIds[] = {kBypass,       kTranspose,    kSource, kVoice,    kDiatonic,     kCustomFirst + 4,
                                  stepNoteId(3), intervalId(2), kMix,    kAmount,   kHumanize,     kStereo,
                                  kVibratoDepth, kTolerance};

struct MainResults {
    int rounds = 0;
    int polledChanges = 0;
    int refusedWrites = 0;
    int readBackMismatches = 0;
    int outOfRangeValues = 0;
    int badTelemetry = 0;
    int nonFiniteRingSamples = 0;
    int failedStateCalls = 0;
};

// The size of a saved component state, 0 when saving fails; every save has the same size.
int64 savedStateSize(IComponent& component) {
    auto stream = owned(new MemoryStream());
    return component.getState(stream) == kResultOk ? stream->getSize() : 0;
}

void runMainThread(Tune& tune, IComponent& component, IEditController& controller, const std::atomic<bool>& audioDone,
                   MainResults& results) {
    const int64 stateSize = savedStateSize(component);
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    TelemetryReader reader(tune.telemetry());
    EngineTelemetry& telemetry = tune.telemetry();
    const TelemetryRing* rings[] = {&telemetry.inputRing, &telemetry.sideChainRing, &telemetry.outputLeftRing,
                                    &telemetry.outputRightRing};
    std::vector<float> newest(kRingReadSamples);
    auto saved = owned(new MemoryStream());

    while (!audioDone.load() || results.rounds < kMinMainRounds) {
        const int id = kMainThreadIds[static_cast<size_t>(results.rounds) % std::size(kMainThreadIds)];
        // "Bypass" goes on and off on alternate turns.
        const int turn = results.rounds / static_cast<int>(std::size(kMainThreadIds));
        const double wanted = id == kBypass ? double(turn % 2) : unit(random);
        if (controller.setParamNormalized(static_cast<ParamID>(id), wanted) != kResultOk) ++results.refusedWrites;
        if (controller.getParamNormalized(static_cast<ParamID>(id)) != quantizeNormalized(id, wanted))
            ++results.readBackMismatches;
        // A knob moved while automation plays the same parameter: either value may win, but it
        // stays in range and on a step, and the parameter objects behind it are the main thread's.
        const int contested = kAutomatedIds[static_cast<size_t>(results.rounds) % std::size(kAutomatedIds)];
        if (controller.setParamNormalized(static_cast<ParamID>(contested), unit(random)) != kResultOk)
            ++results.refusedWrites;
        for (const int automated : kAutomatedIds) {
            const double value = controller.getParamNormalized(static_cast<ParamID>(automated));
            if (!(value >= 0.0 && value <= 1.0) || !onStep(automated, value)) ++results.outOfRangeValues;
        }

        if (results.rounds % 3 == 0) telemetry.editorOpen.exchange(telemetry.editorOpen.load() ? 0 : 1);

        if (reader.poll()) {
            ++results.polledChanges;
            const TelemetryValues v = reader.values();
            const bool sane = std::isfinite(v.block.detectedHz) && v.block.detectedHz >= 0.0f &&
                              v.block.confidence >= 0.0f && v.block.confidence <= 1.0f &&
                              std::isfinite(v.block.inputNote) && std::isfinite(v.block.outputNote) &&
                              v.block.targetNote >= -1 && v.block.targetNote <= 127 && v.block.patternStep >= -1 &&
                              v.block.patternStep < kPatternSteps && std::isfinite(v.block.inputPeak) &&
                              std::isfinite(v.block.outputPeak) && v.ringWritePosition >= 0 &&
                              v.ringWritePosition < kTelemetryRingSize && v.sampleRate == kRate &&
                              v.midiNote >= -1 && v.midiNote <= 127 && v.updateCounter > 0;
            if (!sane) ++results.badTelemetry;
            for (const TelemetryRing* ring : rings) {
                reader.copyNewest(*ring, newest);
                for (const float sample : newest) results.nonFiniteRingSamples += std::isfinite(sample) ? 0 : 1;
            }
        }
        // A host saving the project while it plays, and loading a saved one.
        if (results.rounds % kSaveEveryRounds == 0) {
            saved = owned(new MemoryStream());
            if (component.getState(saved) != kResultOk || stateSize == 0 || saved->getSize() != stateSize)
                ++results.failedStateCalls;
        }
        if (results.rounds % kLoadEveryRounds == kLoadEveryRounds - 1) {
            saved->seek(0, IBStream::kIBSeekSet, nullptr);
            if (component.setState(saved) != kResultOk) ++results.failedStateCalls;
        }

        ++results.rounds;
        std::this_thread::yield();
    }
}

TEST(TuneConcurrency, AudioThreadAndMainThreadShareOnlyAtomicsAndStaySane) {
    const std::string bundle = host::defaultBundlePath();
    if (bundle.empty()) GTEST_SKIP() << "KV_BUNDLE is not set";
    auto plugin = host::Plugin::load(bundle);
    ASSERT_EQ(std::memcmp(plugin->classInfo().cid, test::kTuneClassId, sizeof test::kTuneClassId), 0);
    // The bundle is built from the same sources with the same flags as this program, so the object
    // behind the controller is a Tune of this very layout.
    Tune& tune = *static_cast<Tune*>(&plugin->controller());
    ASSERT_EQ(plugin->activateBus(kAudio, kInput, 1, true), kResultOk);
    plugin->start({kRate, kFrames, false, false});
    std::cout << "seed " << kSeed << "\n";

    const std::vector<float> phrase = sungPhrase(static_cast<size_t>(kBlocks) * kFrames);
    const int counterBefore = tune.telemetry().updateCounter.load();
    AudioResults audio;
    MainResults main;
    std::atomic<bool> audioDone{false};
    std::thread audioThread([&] {
        processPhrase(*plugin, phrase, audio);
        audioDone.store(true);
    });
    runMainThread(tune, plugin->component(), plugin->controller(), audioDone, main);
    audioThread.join();

    EXPECT_EQ(audio.refusedBlocks, 0);
    EXPECT_EQ(audio.nonFiniteSamples, 0);
    EXPECT_GT(audio.peak, 0.01) << "the phrase came out silent";
    EXPECT_LT(audio.peak, 4.0);
    EXPECT_EQ(tune.telemetry().updateCounter.load() - counterBefore, kBlocks);

    EXPECT_GE(main.rounds, kMinMainRounds);
    EXPECT_EQ(main.refusedWrites, 0);
    EXPECT_EQ(main.readBackMismatches, 0) << "a value written on the main thread did not read back";
    EXPECT_EQ(main.outOfRangeValues, 0) << "an automated value read outside 0..1 or between steps";
    EXPECT_EQ(main.badTelemetry, 0);
    EXPECT_EQ(main.nonFiniteRingSamples, 0);
    EXPECT_EQ(main.failedStateCalls, 0);
    std::cout << "main thread rounds " << main.rounds << ", telemetry changes seen " << main.polledChanges << "\n";

    for (int id = 0; id < kParamCount; ++id) {
        const double value = plugin->controller().getParamNormalized(static_cast<ParamID>(id));
        EXPECT_TRUE(value >= 0.0 && value <= 1.0 && onStep(id, value)) << paramTitle(id) << " = " << value;
    }

    // With both threads done, one more block with the editor open moves the ring by its length.
    tune.telemetry().editorOpen.exchange(1);
    const int ringBefore = tune.telemetry().ringWritePosition.load();
    std::vector<float> silence(kFrames), outLeft(kFrames), outRight(kFrames);
    const float* in[2] = {silence.data(), silence.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    ASSERT_EQ(plugin->processBlock(in, out, kFrames), kResultOk);
    EXPECT_EQ(tune.telemetry().ringWritePosition.load(), (ringBefore + kFrames) & kTelemetryRingMask);
}

// The editor open in a host window while the audio thread plays: its display tick reads the
// telemetry and the rings, its paint the parameter values, and a user drags a knob, starts the
// key learning and switches the monitor's views meanwhile. Under ThreadSanitizer any access the
// editor makes to what the audio thread writes, other than through the shared atomics, fails.
TEST(TuneConcurrency, AnOpenEditorReadsOnlyWhatIsSharedWhileAudioRuns) {
    using namespace std::chrono_literals;
    const std::string bundle = host::defaultBundlePath();
    if (bundle.empty()) GTEST_SKIP() << "KV_BUNDLE is not set";
    host::Xvfb server(1400, 900);
    auto plugin = host::Plugin::load(bundle);
    Tune& tune = *static_cast<Tune*>(&plugin->controller());
    // The editor's edits reach the processor through the shared values, as a host's would; the
    // host library's own queue belongs to the audio thread here.
    plugin->handler().setPerformListener({});
    ASSERT_EQ(plugin->activateBus(kAudio, kInput, 1, true), kResultOk);
    plugin->start({kRate, kFrames, false, false});

    host::EditorHost editorHost(server.displayName());
    IPtr<IPlugView> view = owned(plugin->controller().createView("editor"));
    ASSERT_TRUE(view);
    ASSERT_TRUE(editorHost.attach(view));
    host::XTestInput user(server.displayName(), editorHost.parentWindow());

    const std::vector<float> phrase = sungPhrase(static_cast<size_t>(kBlocks) * kFrames);
    AudioResults audio;
    std::atomic<bool> editorDone{false};
    // The phrase plays over and over until the user is done.
    std::thread audioThread([&] {
        do {
            processPhrase(*plugin, phrase, audio);
        } while (!editorDone.load());
    });
    // Design units at 1x are window pixels.
    const auto gestures = std::to_array<std::function<void()>>({
        [&] { user.click(799, 729); },            // "Learn key"
        [&] { user.moveTo(159, 242); user.press(host::MouseButton::left); },
        [&] { user.moveTo(159, 200); },
        [&] { user.release(host::MouseButton::left); },
        [&] { user.click(535, 126); },            // the monitor's view chip
        [&] { user.click(535, 126); },
        [&] { user.click(659, 729); },            // "Studio  +"
        [&] { user.click(850, 445); },            // the Meters section
    });
    for (const auto& gesture : gestures) {
        gesture();
        editorHost.runFor(40ms);
    }
    editorDone.store(true);
    audioThread.join();
    editorHost.runFor(50ms);
    editorHost.remove();

    EXPECT_EQ(audio.refusedBlocks, 0);
    EXPECT_EQ(audio.nonFiniteSamples, 0);
    EXPECT_EQ(tune.telemetry().editorOpen.load(), 0);
    EXPECT_GT(plugin->handler().calls().size(), 0u) << "the drag sent no edits";
}

} // namespace
} // namespace kv
