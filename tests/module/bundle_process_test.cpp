// The built bundle processing audio through the test host: what any VST 3 host can observe.
#include "component/param_text.h"
#include "engine/param_ids.h"
#include "host/module.h"
#include "host/plugin.h"
#include "host/process_lists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace kv {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Rate and block length shared by startPlugin and the buffers; a block longer than kFrames would
// exceed what the plug-in was started for.
constexpr double kRate = 48000.0;
constexpr int32 kFrames = 256;

// Gives null when no bundle path is set, so a test must pass the first result through
// REQUIRE_BUNDLE before using it. Later calls in the same test see the same path and need no
// second check.
std::unique_ptr<host::Plugin> startPlugin() {
    const std::string bundle = host::defaultBundlePath();
    if (bundle.empty()) return nullptr;
    auto plugin = host::Plugin::load(bundle);
    plugin->start({kRate, kFrames, false, false});
    return plugin;
}

// A stereo sine source that continues across blocks.
struct Sine {
    // The frame counter carries the phase from block to block, so copying a Sine copies its
    // position and both then produce the same samples.
    double hz;
    double amplitude;
    long long frame = 0;

    void next(std::vector<float>& left, std::vector<float>& right) {
        for (size_t i = 0; i < left.size(); ++i, ++frame)
            left[i] = right[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * double(frame) / kRate));
    }
};

// The pointers aim at this object's own vectors and are taken once, at construction. The vectors
// must be declared first, must not be resized, and a copied object would still point into the
// original. Tests refill the inputs by assigning vectors of the same length, which keeps the
// storage in place.
struct StereoBuffers {
    std::vector<float> in[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    std::vector<float> out[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    const float* inPointers[2] = {in[0].data(), in[1].data()};
    float* outPointers[2] = {out[0].data(), out[1].data()};
};

// GTEST_SKIP returns from the enclosing function, so this has to stand in the test body; inside a
// helper it would leave just the helper.
#define REQUIRE_BUNDLE(plugin)                                     \
    if (!(plugin)) GTEST_SKIP() << "KV_BUNDLE is not set";

// Three instances get identical audio and differ in automation alone: points at 0 and 100, the
// point at 0, or none. Comparing the first two shows where the second point takes hold, and
// comparing with the third shows that the first point acts at once.
TEST(BundleProcess, AutomationPointSplitsTheBlockAtItsOffset) {
    auto changed = startPlugin();
    REQUIRE_BUNDLE(changed);
    auto firstValueOnly = startPlugin();
    auto untouched = startPlugin();
    StereoBuffers a, b, c;
    Sine source{440.0, 0.3};
    // Twenty blocks are 5120 frames, well past the 960 frames of latency, so the tone has reached
    // the outputs before the automation is sent.
    for (int block = 0; block < 20; ++block) {
        // Copied before source advances, so b receives the same samples as a.
        Sine copy = source;
        source.next(a.in[0], a.in[1]);
        copy.next(b.in[0], b.in[1]);
        c.in[0] = a.in[0];
        c.in[1] = a.in[1];
        ASSERT_EQ(changed->processBlock(a.inPointers, a.outPointers, kFrames), kResultOk);
        ASSERT_EQ(firstValueOnly->processBlock(b.inPointers, b.outPointers, kFrames), kResultOk);
        ASSERT_EQ(untouched->processBlock(c.inPointers, c.outPointers, kFrames), kResultOk);
    }
    source.next(a.in[0], a.in[1]);
    b.in[0] = c.in[0] = a.in[0];
    b.in[1] = c.in[1] = a.in[1];
    host::ParameterChanges twoPoints, onePoint;
    twoPoints.add(kOutput, 0, toNormalized(kOutput, -6.0));
    twoPoints.add(kOutput, 100, toNormalized(kOutput, -12.0));
    onePoint.add(kOutput, 0, toNormalized(kOutput, -6.0));
    ASSERT_EQ(changed->processBlock(a.inPointers, a.outPointers, kFrames, &twoPoints), kResultOk);
    ASSERT_EQ(firstValueOnly->processBlock(b.inPointers, b.outPointers, kFrames, &onePoint), kResultOk);
    ASSERT_EQ(untouched->processBlock(c.inPointers, c.outPointers, kFrames), kResultOk);

    EXPECT_NE(a.out[0][0], c.out[0][0]) << "the first point applies from sample 0";
    int firstDifference = -1;
    // Samples 0 to 99 must match bit for bit, as both instances run the same gain over the same
    // input there. A result of -1 would mean that the second point had no effect.
    for (int i = 0; i < kFrames && firstDifference < 0; ++i)
        if (a.out[0][static_cast<size_t>(i)] != b.out[0][static_cast<size_t>(i)]) firstDifference = i;
    EXPECT_EQ(firstDifference, 100);
    // The last point of the block is the value that remains.
    EXPECT_EQ(changed->normalizedValue(kOutput), toNormalized(kOutput, -12.0));
}

TEST(BundleProcess, BypassGivesTheInputDelayedByExactlyTheLatency) {
    auto plugin = startPlugin();
    REQUIRE_BUNDLE(plugin);
    const int latency = static_cast<int>(plugin->latencySamples());
    ASSERT_EQ(latency, 960);
    ASSERT_EQ(plugin->setParameter(kBypass, 1.0), kResultOk);

    StereoBuffers io;
    Sine source{1000.0, 0.5};
    std::vector<float> input, output;
    for (int block = 0; block < 100; ++block) {
        source.next(io.in[0], io.in[1]);
        ASSERT_EQ(plugin->processBlock(io.inPointers, io.outPointers, kFrames), kResultOk);
        input.insert(input.end(), io.in[0].begin(), io.in[0].end());
        output.insert(output.end(), io.out[0].begin(), io.out[0].end());
    }
    // Skip the first 0.2 s while the wet share and the gain settle.
    const size_t start = static_cast<size_t>(0.2 * kRate);
    // Root mean square difference between the output and the input delayed by the given number of
    // frames, relative to the input's level. The index cannot go below zero, since start is 9600
    // and the largest delay tried is 961.
    auto errorAt = [&](int delay) {
        double error = 0.0, power = 0.0;
        for (size_t n = start; n < output.size(); ++n) {
            const double e = output[n] - input[n - static_cast<size_t>(delay)];
            error += e * e;
            power += double(input[n]) * input[n];
        }
        return std::sqrt(error / power);
    };
    EXPECT_LT(errorAt(latency), 0.01);
    // At 1000 Hz a period is 48 samples, so being one sample off gives an error of about 2 sin(pi
    // / 48) = 0.13, clear of the 0.05 limit.
    EXPECT_GT(errorAt(latency - 1), 0.05);
    EXPECT_GT(errorAt(latency + 1), 0.05);
}

TEST(BundleProcess, ExactlySilentOutputIsFlaggedSilent) {
    auto plugin = startPlugin();
    REQUIRE_BUNDLE(plugin);
    StereoBuffers io;
    ASSERT_EQ(plugin->processBlock(io.inPointers, io.outPointers, kFrames), kResultOk);
    // The flags hold one bit per channel, so 3 means left and right are both silent.
    EXPECT_EQ(plugin->outputSilenceFlags(), 3u);
    Sine source{300.0, 0.5};
    // Eight blocks are 2048 frames, enough for the tone to pass the latency and clear both bits.
    for (int block = 0; block < 8; ++block) {
        source.next(io.in[0], io.in[1]);
        ASSERT_EQ(plugin->processBlock(io.inPointers, io.outPointers, kFrames), kResultOk);
    }
    EXPECT_EQ(plugin->outputSilenceFlags(), 0u);
}

// Hand-built process data for the hostile cases.
struct RawBlock {
    // The members initialise in declaration order: left is filled first, the other three copy it,
    // and then the pointers are taken. Since data points into this object, it must stay where it
    // was built while process runs.
    explicit RawBlock(int32 frames) : left(static_cast<size_t>(frames), 0.25f), right(left), outLeft(left), outRight(left) {
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = inPointers;
        outBus.channelBuffers32 = outPointers;
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &changes;
        data.inputEvents = &events;
    }
    std::vector<float> left, right, outLeft, outRight;
    float* inPointers[2] = {left.data(), right.data()};
    float* outPointers[2] = {outLeft.data(), outRight.data()};
    AudioBusBuffers inBus{}, outBus{};
    host::ParameterChanges changes;
    host::EventList events;
    ProcessData data{};
};

TEST(BundleProcess, SurvivesHostileBlocks) {
    auto plugin = startPlugin();
    REQUIRE_BUNDLE(plugin);
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // A block of no frames with no buses is how a host sends parameter changes without audio. The
    // retune value must still arrive although its offset, 5000, lies beyond the block, while the
    // two unknown ids and the late note must do no harm.
    RawBlock empty(0);
    empty.changes.add(kRetune, 5000, 0.75);
    empty.changes.add(kParamCount, 0, 0.5);
    empty.changes.add(4000000000u, 0, 0.5);
    empty.events.addNoteOn(9999, 60);
    empty.data.inputs = nullptr;
    empty.data.outputs = nullptr;
    EXPECT_EQ(plugin->process(empty.data), kResultOk);
    EXPECT_NEAR(plugin->normalizedValue(kRetune), 0.75, 1e-12);

    RawBlock nanPoints(64);
    nanPoints.changes.add(kRetune, 0, nan);
    nanPoints.changes.add(kHumanize, 10, std::numeric_limits<double>::infinity());
    // Read before the block runs, so that the infinite point can be shown to leave it unchanged.
    // The NaN point must likewise leave retune at the 0.75 set by the empty block above.
    const double humanize = plugin->normalizedValue(kHumanize);
    EXPECT_EQ(plugin->process(nanPoints.data), kResultOk);
    EXPECT_NEAR(plugin->normalizedValue(kRetune), 0.75, 1e-12);
    EXPECT_EQ(plugin->normalizedValue(kHumanize), humanize);

    RawBlock silentMissing(64);
    silentMissing.inPointers[1] = nullptr;
    // Bit 1 marks the second channel, the one without a buffer, as silent, so the plug-in can
    // accept the block without reading it.
    silentMissing.inBus.silenceFlags = 2;
    EXPECT_EQ(plugin->process(silentMissing.data), kResultOk);

    RawBlock loudMissing(64);
    // The same missing buffer without the silence bit claims to hold sound, and the block is
    // refused.
    loudMissing.inPointers[1] = nullptr;
    EXPECT_EQ(plugin->process(loudMissing.data), kInvalidArgument);

    RawBlock noOutput(64);
    noOutput.outPointers[0] = nullptr;
    EXPECT_EQ(plugin->process(noOutput.data), kInvalidArgument);

    RawBlock mismatch(64);
    // Two channels in and one out is answered with kResultFalse, unlike the kInvalidArgument for a
    // missing buffer.
    mismatch.outBus.numChannels = 1;
    EXPECT_EQ(plugin->process(mismatch.data), kResultFalse);

    RawBlock garbage(256);
    garbage.left[3] = std::numeric_limits<float>::quiet_NaN();
    garbage.right[7] = -std::numeric_limits<float>::infinity();
    // Finite but enormous, so a check for NaN and infinity alone would let it through.
    garbage.left[11] = 3.0e7f;
    // Ten rounds are 2560 frames, so whatever the bad samples leave inside the plug-in has time to
    // pass the latency and show at the output.
    for (int round = 0; round < 10; ++round) {
        ASSERT_EQ(plugin->process(garbage.data), kResultOk);
        for (float x : garbage.outLeft) ASSERT_TRUE(std::isfinite(x));
        for (float x : garbage.outRight) ASSERT_TRUE(std::isfinite(x));
    }
}

} // namespace
} // namespace kv
