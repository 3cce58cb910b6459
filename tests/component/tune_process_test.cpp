// The block driver on a Tune driven directly: automation, MIDI, buses, telemetry and the host's
// hostile cases.
#include "component/tune.h"

#include "component/param_text.h"
#include "tests/component/tune_harness.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kv {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using test::Block;
using test::makeTune;

constexpr double kRate = 48000.0;

// Writes the same sine to each channel. Passing the number of frames already played as startFrame
// keeps the phase continuous across blocks.
void fillSine(Block& block, double hz, double amplitude, int startFrame = 0) {
    for (size_t c = 0; c < block.input.size(); ++c)
        for (size_t i = 0; i < block.input[c].size(); ++i)
            block.input[c][i] = static_cast<float>(
                amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(startFrame + static_cast<int>(i)) / kRate));
}

TEST(TuneProcess, BlockWithoutSamplesAppliesEveryPointAndEventButPublishesNothing) {
    auto tune = makeTune();
    test::start(*tune, kRate);
    Block block(0);
    // With zero frames no offset lies inside the block, yet the points are applied in order, so
    // the 0.4 at offset 500 replaces the 0.1 at offset 0.
    block.points = {{kRetune, 0, 0.1}, {kRetune, 500, 0.4}, {kTranspose, 900, 1.0}};
    block.events.addNoteOn(300, 60);
    const int counter = tune->telemetry().updateCounter.load();
    ASSERT_EQ(block.run(*tune), kResultOk);
    EXPECT_NEAR(tune->getParamNormalized(kRetune), 0.4, 1e-12);
    EXPECT_EQ(tune->getParamNormalized(kTranspose), 1.0);
    EXPECT_EQ(tune->telemetry().midiNote.load(), 60);
    EXPECT_EQ(tune->telemetry().updateCounter.load(), counter);
}

TEST(TuneProcess, AutomationLandsInTheLiveValuesQuantized) {
    auto tune = makeTune();
    test::start(*tune, kRate);
    Block block(256);
    const double mixBefore = tune->getParamNormalized(kMix);
    // A 256-frame block has offsets 0 to 255, so 256 is the first one past the end. For kTranspose
    // the point at 100 wins over the one at 0, and 0.52 snaps to 0.5.
    block.points = {{kTranspose, 0, 0.2}, {kTranspose, 100, 0.52}, {kMix, 256, 0.0}, {kMix, 400, 0.0}};
    ASSERT_EQ(block.run(*tune), kResultOk);
    EXPECT_EQ(tune->getParamNormalized(kTranspose), 0.5) << "the last point, quantized to a whole semitone";
    EXPECT_EQ(tune->getParamNormalized(kMix), mixBefore) << "points at or beyond the block's end are never applied";
}

TEST(TuneProcess, NonFinitePointsAndUnknownQueuesAreSkipped) {
    auto tune = makeTune();
    test::start(*tune, kRate);
    Block block(128);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double before = tune->getParamNormalized(kHumanize);
    // A NaN is skipped by itself: the 0.3 after it for the same parameter still applies.
    // kParamCount is the first ID past the valid range, and kAmount, listed after the unknown IDs,
    // shows that they don't stop the remaining changes.
    block.points = {{kRetune, 0, nan},     {kRetune, 10, 0.3},    {kHumanize, 5, nan},
                    {kParamCount, 0, 0.5}, {100000, 0, 0.5},     {kAmount, 20, 0.25}};
    ASSERT_EQ(block.run(*tune), kResultOk);
    EXPECT_NEAR(tune->getParamNormalized(kRetune), 0.3, 1e-12);
    EXPECT_EQ(tune->getParamNormalized(kHumanize), before);
    EXPECT_NEAR(tune->getParamNormalized(kAmount), 0.25, 1e-12);
}

// One event and the note that must be active after it; -1 means none.
struct NoteStep {
    bool on;
    int pitch;
    float velocity;
    int expected;
};

TEST(TuneProcess, HeldNotesFollowTheLastKeyStillDown) {
    // One Tune receives all steps, so each expectation depends on the earlier ones. Releasing 64
    // falls back to 60, which is still down, and releasing 60 leaves -1. A note-on with velocity 0
    // counts as a release, so the second 67 ends the first. Pitch 200 is above the MIDI limit of
    // 127 and is ignored.
    const NoteStep steps[] = {
        {true, 60, 0.8f, 60}, {true, 64, 0.8f, 64},  {false, 64, 0.0f, 60}, {false, 60, 0.0f, -1},
        {true, 67, 0.5f, 67}, {true, 67, 0.0f, -1},  {true, 200, 0.8f, -1}, {false, 200, 0.0f, -1},
    };
    auto tune = makeTune();
    test::start(*tune, kRate);
    Block block(64);
    for (const NoteStep& step : steps) {
        // run() leaves the event list alone, so without this the previous step's event would be
        // sent again.
        block.events.clear();
        if (step.on)
            block.events.addNoteOn(10, static_cast<int16>(step.pitch), step.velocity);
        else
            block.events.addNoteOff(10, static_cast<int16>(step.pitch));
        ASSERT_EQ(block.run(*tune), kResultOk);
        EXPECT_EQ(tune->telemetry().midiNote.load(), step.expected) << (step.on ? "on " : "off ") << step.pitch;
        EXPECT_EQ(tune->engine().activeMidiNote(), step.expected);
    }
    block.events.clear();
    block.events.addNoteOn(0, 50);
    block.run(*tune);
    tune->setProcessing(false);
    tune->setProcessing(true);
    EXPECT_EQ(tune->telemetry().midiNote.load(), -1);
    block.events.clear();
    // Key 72 isn't held, so its release should change nothing. If 50 were still remembered,
    // falling back to the last key down could bring it back here.
    block.events.addNoteOff(0, 72);
    block.run(*tune);
    EXPECT_EQ(tune->telemetry().midiNote.load(), -1) << "setProcessing(true) forgot the key held before";
}

TEST(TuneProcess, TelemetryRingsMoveOnlyWhileTheEditorIsOpen) {
    auto tune = makeTune();
    test::start(*tune, kRate);
    EngineTelemetry& t = tune->telemetry();
    Block block(512);
    fillSine(block, 440.0, 0.5);
    // A constant right channel differs from the sine on the left, so the ring can only match if it
    // holds the average of both.
    block.input[1].assign(block.input[1].size(), 0.25f);

    const int counter = t.updateCounter.load();
    ASSERT_EQ(block.run(*tune), kResultOk);
    // The update counter advances even while the editor is closed; only the rings wait for
    // editorOpen.
    EXPECT_EQ(t.updateCounter.load(), counter + 1);
    EXPECT_EQ(t.ringWritePosition.load(), 0);
    EXPECT_EQ(t.inputRing[100].load(), 0.0f);

    t.editorOpen.exchange(1);
    ASSERT_EQ(block.run(*tune), kResultOk);
    EXPECT_EQ(t.updateCounter.load(), counter + 2);
    EXPECT_EQ(t.ringWritePosition.load(), 512);
    for (int i : {0, 100, 511}) {
        const float mix = (block.input[0][static_cast<size_t>(i)] + block.input[1][static_cast<size_t>(i)]) * 0.5f;
        EXPECT_FLOAT_EQ(t.inputRing[static_cast<size_t>(i)].load(), mix) << i;
        EXPECT_EQ(t.outputLeftRing[static_cast<size_t>(i)].load(), block.output[0][static_cast<size_t>(i)]) << i;
        EXPECT_EQ(t.outputRightRing[static_cast<size_t>(i)].load(), block.output[1][static_cast<size_t>(i)]) << i;
        EXPECT_EQ(t.sideChainRing[static_cast<size_t>(i)].load(), 0.0f) << "no side chain given";
    }
    EXPECT_NEAR(t.inputPeak.load(), 0.5, 0.01);
}

// What the editor reads after each block: the voice's pitch while it sings (a 30-cent-flat A3
// corrected to A3 in the default C major), the input note as output note under "Bypass", and
// cleared pitch values once the voice has stopped for more than one hop.
TEST(TuneProcess, TelemetryCarriesTheHopAnalysisToTheEditor) {
    auto tune = makeTune();
    test::start(*tune, kRate);
    TelemetryReader reader(tune->telemetry());
    Block block(480);
    // 30 cents is 30/1200 of an octave, which gives about 216.2 Hz.
    const double flatA3 = 220.0 * std::exp2(-30.0 / 1200.0);
    int frame = 0;
    // Each block is 480 frames, or 10 ms, and frame carries the phase from call to call, since a
    // jump between blocks would break the steady tone. A failed ASSERT leaves only this lambda,
    // not the test.
    auto sing = [&](int blocks) {
        for (int b = 0; b < blocks; ++b, frame += 480) {
            fillSine(block, flatA3, 0.4, frame);
            ASSERT_EQ(block.run(*tune), kResultOk);
        }
    };

    sing(50);
    ASSERT_TRUE(reader.poll());
    TelemetryBlock v = reader.values().block;
    EXPECT_NEAR(v.detectedHz, flatA3, 0.5);
    // A3 is MIDI note 57 and 30 cents is 0.30 of a semitone, so the sung note reads 56.70 while
    // the target is 57.
    EXPECT_NEAR(v.inputNote, 57.0 - 0.30, 0.02);
    EXPECT_EQ(v.targetNote, 57);
    EXPECT_NEAR(v.outputNote, 57.0, 0.15) << "defaults keep part of the deviation (Humanize)";
    EXPECT_GT(v.confidence, 0.9f);

    tune->setParamNormalized(kBypass, 1.0);
    sing(10);
    ASSERT_TRUE(reader.poll());
    v = reader.values().block;
    EXPECT_EQ(v.outputNote, v.inputNote);

    // The analysis looks about 17 ms back over a 14 ms window, so 50 ms of silence are well past
    // the second unvoiced hop.
    block.input[0].assign(block.input[0].size(), 0.0f);
    block.input[1].assign(block.input[1].size(), 0.0f);
    for (int b = 0; b < 5; ++b) ASSERT_EQ(block.run(*tune), kResultOk);
    ASSERT_TRUE(reader.poll());
    v = reader.values().block;
    EXPECT_EQ(v.detectedHz, 0.0f);
    EXPECT_EQ(v.confidence, 0.0f);
    EXPECT_EQ(v.inputNote, 0.0f);
    EXPECT_EQ(v.outputNote, 0.0f);
    // 0 is a valid MIDI note number, so a missing target is reported as -1, while the other fields
    // clear to 0.
    EXPECT_EQ(v.targetNote, -1);
    EXPECT_FALSE(reader.poll()) << "nothing new without another block";
}

TEST(TuneProcess, SideChainReachesItsRingWhenPresentAndAudible) {
    auto tune = makeTune();
    test::start(*tune, kRate);
    EngineTelemetry& t = tune->telemetry();
    t.editorOpen.exchange(1);
    Block block(64);
    std::vector<float> beatLeft(64, 0.75f), beatRight(64, -0.75f);
    float* beatPointers[2] = {beatLeft.data(), beatRight.data()};
    // Copies the main input bus, whose channel pointers still refer to block's buffers, and leaves
    // room for the side chain as a second bus. The array must live as long as block.data is used
    // with it.
    AudioBusBuffers buses[2] = {block.inBus, {}};
    buses[1].numChannels = 2;
    buses[1].channelBuffers32 = beatPointers;
    block.data.inputs = buses;
    block.data.numInputs = 2;
    ASSERT_EQ(block.run(*tune), kResultOk);
    // The two channels would cancel if averaged, so 0.75 shows that the ring takes the left one.
    EXPECT_EQ(t.sideChainRing[10].load(), 0.75f);

    // Bit 0 marks the left channel silent though its buffer still holds 0.75, so the flag must
    // win. The ring moves on by 64 per block, which puts this block's frame 10 at index 74 and the
    // next block's frame 5 at 133.
    buses[1].silenceFlags = 1;
    ASSERT_EQ(block.run(*tune), kResultOk);
    EXPECT_EQ(t.sideChainRing[64 + 10].load(), 0.0f) << "a silent side chain reads as 0";
    beatLeft[5] = std::numeric_limits<float>::quiet_NaN();
    buses[1].silenceFlags = 0;
    ASSERT_EQ(block.run(*tune), kResultOk);
    EXPECT_EQ(t.sideChainRing[128 + 5].load(), 0.0f) << "a non-finite side-chain sample reads as 0";
}

TEST(TuneProcess, MonoFeedsBothEngineChannelsAndWritesOnlyTheLeft) {
    auto tune = makeTune();
    test::start(*tune, kRate);
    tune->telemetry().editorOpen.exchange(1);
    Block block(2048, 1);
    fillSine(block, 300.0, 0.5);
    ASSERT_EQ(block.run(*tune), kResultOk);
    const EngineTelemetry& t = tune->telemetry();
    for (int i : {0, 1000, 2047}) {
        EXPECT_FLOAT_EQ(t.inputRing[static_cast<size_t>(i)].load(), block.input[0][static_cast<size_t>(i)]);
        EXPECT_EQ(t.outputLeftRing[static_cast<size_t>(i)].load(), block.output[0][static_cast<size_t>(i)]);
        EXPECT_EQ(t.outputRightRing[static_cast<size_t>(i)].load(), t.outputLeftRing[static_cast<size_t>(i)].load());
    }
    EXPECT_EQ(block.data.outputs[0].silenceFlags, 0u);
}

TEST(TuneProcess, SilenceFlagsMarkChannelsThatStayExactlyZero) {
    auto tune = makeTune();
    test::start(*tune, kRate);
    Block block(256);
    block.outBus.silenceFlags = 0;
    ASSERT_EQ(block.run(*tune), kResultOk);
    // One bit per channel: 1 for the left plus 2 for the right.
    EXPECT_EQ(block.outBus.silenceFlags, 3u);

    Block loud(4096);
    fillSine(loud, 200.0, 0.5);
    ASSERT_EQ(loud.run(*tune), kResultOk);
    EXPECT_EQ(loud.outBus.silenceFlags, 0u);

    // The dry input at -18 dB comes out below the smallest normal float, which the block writes as
    // 0 (flush to zero): the flags describe the written samples.
    auto quiet = makeTune();
    quiet->setParamNormalized(kMix, 0.0);
    quiet->setParamNormalized(kOutput, 0.0);
    test::start(*quiet, kRate);
    Block tiny(4096);
    // 1.2e-38 is just above the smallest normal float, about 1.18e-38, so the input itself is
    // still normal. A gain of -18 dB is about 0.126 and takes it to roughly 1.5e-39, which is
    // flushed to 0.
    for (auto& channel : tiny.input) std::fill(channel.begin(), channel.end(), 1.2e-38f);
    ASSERT_EQ(tiny.run(*quiet), kResultOk);
    for (const auto& channel : tiny.output)
        for (float x : channel) ASSERT_EQ(x, 0.0f);
    EXPECT_EQ(tiny.outBus.silenceFlags, 3u);
}

TEST(TuneProcess, InputSilenceFlagOverridesTheBufferAndAllowsItMissing) {
    auto reference = makeTune();
    auto flagged = makeTune();
    test::start(*reference, kRate);
    test::start(*flagged, kRate);
    Block quiet(2048), marked(2048);
    fillSine(quiet, 250.0, 0.5);
    // The reference gets real zeros on the right; the other Tune gets a sine there with bit 1 of
    // the flags set. Exactly equal output over three blocks shows that a flagged channel is
    // processed as zeros, whatever its buffer holds.
    quiet.input[1].assign(2048, 0.0f);
    fillSine(marked, 250.0, 0.5);
    marked.inBus.silenceFlags = 2;
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(quiet.run(*reference), kResultOk);
        ASSERT_EQ(marked.run(*flagged), kResultOk);
        EXPECT_EQ(quiet.output, marked.output);
    }
    // With its flag still set the right channel needs no buffer, unlike the unflagged null pointer
    // refused in the next test.
    marked.inPointers[1] = nullptr;
    EXPECT_EQ(marked.run(*flagged), kResultOk);
}

TEST(TuneProcess, RefusesMissingBuffersAndMismatchedChannels) {
    auto tune = makeTune();
    test::start(*tune, kRate);
    const double before = tune->getParamNormalized(kRetune);

    Block missingOut(64);
    // Each block here carries a point for kRetune, so the final check fails if one is refused only
    // after its changes were applied.
    missingOut.points = {{kRetune, 0, 0.9}};
    missingOut.outPointers[1] = nullptr;
    EXPECT_EQ(missingOut.run(*tune), kInvalidArgument);
    missingOut.outBus.channelBuffers32 = nullptr;
    EXPECT_EQ(missingOut.run(*tune), kInvalidArgument);

    Block missingIn(64);
    missingIn.points = {{kRetune, 0, 0.9}};
    missingIn.inPointers[0] = nullptr;
    EXPECT_EQ(missingIn.run(*tune), kInvalidArgument);

    Block mismatched(64);
    mismatched.points = {{kRetune, 0, 0.9}};
    mismatched.outBus.numChannels = 1;
    // A wrong channel layout gives kResultFalse, while a missing buffer gives kInvalidArgument.
    // Equal counts aren't enough: 3 in and 3 out is refused, and so is 0 and 0.
    EXPECT_EQ(mismatched.run(*tune), kResultFalse);
    mismatched.inBus.numChannels = mismatched.outBus.numChannels = 3;
    EXPECT_EQ(mismatched.run(*tune), kResultFalse);
    mismatched.inBus.numChannels = mismatched.outBus.numChannels = 0;
    EXPECT_EQ(mismatched.run(*tune), kResultFalse);

    EXPECT_EQ(tune->getParamNormalized(kRetune), before) << "a refused block applies none of its changes";
}

TEST(TuneProcess, GarbageInputGivesFiniteOutputAndMeters) {
    auto tune = makeTune();
    test::start(*tune, kRate);
    Block block(1024);
    fillSine(block, 220.0, 0.5);
    block.input[0][10] = std::numeric_limits<float>::quiet_NaN();
    block.input[1][20] = std::numeric_limits<float>::infinity();
    // Finite but far outside the usual range of -1 to 1, so a check for non-finite samples alone
    // wouldn't catch it.
    block.input[0][30] = 2.0e6f;
    // Repeating the block lets a bad value kept in the engine's state from one round show up in
    // the next.
    for (int round = 0; round < 4; ++round) ASSERT_EQ(block.run(*tune), kResultOk);
    for (const auto& channel : block.output)
        for (float x : channel) ASSERT_TRUE(std::isfinite(x));
    EXPECT_TRUE(std::isfinite(tune->telemetry().inputPeak.load()));
    EXPECT_TRUE(std::isfinite(tune->telemetry().outputPeak.load()));
}

TEST(TuneProcess, DoublePrecisionBuffersGiveTheSameResult) {
    auto single = makeTune();
    auto dual = makeTune();
    test::start(*single, kRate, kSample32);
    test::start(*dual, kRate, kSample64);
    Block block(1500);
    fillSine(block, 330.0, 0.4);
    std::vector<double> in64[2], out64[2];
    double* inPointers[2];
    double* outPointers[2];
    for (int c = 0; c < 2; ++c) {
        in64[c].assign(block.input[static_cast<size_t>(c)].begin(), block.input[static_cast<size_t>(c)].end());
        out64[c].assign(1500, 0.0);
        inPointers[c] = in64[c].data();
        outPointers[c] = out64[c].data();
    }
    AudioBusBuffers in{}, out{};
    in.numChannels = out.numChannels = 2;
    in.channelBuffers64 = inPointers;
    out.channelBuffers64 = outPointers;
    // Filled by hand because Block supplies only 32-bit buffers. The change and event lists stay
    // null, which process() must accept.
    ProcessData data{};
    data.symbolicSampleSize = kSample64;
    data.numSamples = 1500;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(block.run(*single), kResultOk);
        ASSERT_EQ(dual->process(data), kResultOk);
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < 1500; i += 50)
                ASSERT_NEAR(out64[c][i], block.output[static_cast<size_t>(c)][i], 1e-5) << round << " " << c << " " << i;
    }
}

TEST(TuneProcess, TempoAndPositionComeFromTheValidContextFields) {
    auto tune = makeTune();
    test::start(*tune, kRate);
    Block block(32);
    ProcessContext context{};
    block.data.processContext = &context;

    struct TempoCase {
        uint32 state;
        double tempo;
        double expected;
    };
    // Cases run in order on one Tune, and a rejected tempo keeps the last accepted one: 0 and 1000
    // leave 90, then 999 is taken. Without the valid flag 140 is ignored and 999 stays.
    const TempoCase cases[] = {
        {ProcessContext::kTempoValid, 90.0, 90.0},   {ProcessContext::kTempoValid, 0.0, 90.0},
        {ProcessContext::kTempoValid, 1000.0, 90.0}, {ProcessContext::kTempoValid, 999.0, 999.0},
        {0, 140.0, 999.0},                           {ProcessContext::kTempoValid, 1.5, 1.5},
    };
    for (const TempoCase& c : cases) {
        context.state = c.state;
        context.tempo = c.tempo;
        ASSERT_EQ(block.run(*tune), kResultOk);
        EXPECT_EQ(tune->engine().tempo(), c.expected) << c.tempo;
    }

    Block empty(0);
    empty.data.processContext = &context;
    context.state = ProcessContext::kProjectTimeMusicValid;
    context.projectTimeMusic = 17.25;
    ASSERT_EQ(empty.run(*tune), kResultOk);
    EXPECT_EQ(tune->engine().beatPosition(), 17.25);
    context.projectTimeMusic = std::numeric_limits<double>::infinity();
    ASSERT_EQ(empty.run(*tune), kResultOk);
    EXPECT_EQ(tune->engine().beatPosition(), 17.25) << "a non-finite position is ignored";
    context.state = 0;
    context.projectTimeMusic = 3.0;
    ASSERT_EQ(empty.run(*tune), kResultOk);
    EXPECT_EQ(tune->engine().beatPosition(), 17.25) << "a position without its flag is ignored";
}

TEST(TuneProcess, RestoresTheCallersFloatingPointControlState) {
    auto tune = makeTune();
    test::start(*tune, kRate);
    Block block(64);
    // This register holds the calling thread's flush-to-zero mode, which a block may change while
    // it runs but must put back. The whole value is compared, including the sticky exception
    // flags.
    const unsigned before = _mm_getcsr();
    ASSERT_EQ(block.run(*tune), kResultOk);
    EXPECT_EQ(_mm_getcsr(), before);
}

} // namespace
} // namespace kv
