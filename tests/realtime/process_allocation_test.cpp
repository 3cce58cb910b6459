// After setProcessing(true), process must not touch the heap, whatever the quality, the sample
// size and the layers and effects that run. This program links the allocation counter, which
// counts every call of the global operator new while blocks run.
#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "host/process_lists.h"
#include "tests/component/tune_harness.h"
#include "tests/support/allocation_counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kv {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// A parameter with its value in plain units; the test converts it with toNormalized before setting
// it.
struct PlainSetting {
    int id;
    double plain;
};

// Settings held for the whole run, on top of random automation of every other parameter.
struct AllocationCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    Quality quality;
    bool offline;
    int32 sampleSize;
    std::vector<PlainSetting> settings;
};

// Voices are numbered from 1, and each gets a delay of its own: 10 for the first, 20 for the
// second and so on.
std::vector<PlainSetting> allHarmonyVoices() {
    std::vector<PlainSetting> s{{kHarmony, 100}, {kDiatonic, 1}};
    for (int v = 1; v <= kHarmonyVoices; ++v) {
        s.push_back({voiceLevelId(v), 0});
        s.push_back({voiceDelayId(v), 10.0 * v});
        s.push_back({flutterId(v), 20});
        s.push_back({colorId(v), 1});
    }
    return s;
}

const std::vector<PlainSetting> kEveryEffect{
    {kVocoder, 60}, {kStereo, 160}, {kNoiseGate, -50}, {kRingMod, 40}, {kBody, 4}, {kShine, -3},
    {kDeEss, 50}, {kDcFilter, 1}, {kDrive, 50}, {kBitDepth, 8}, {kCeiling, -3}, {kGate, 2},
    {kRepeat, 30}, {kMix, 80}, {kMorph, 2}, {kVibratoDepth, 40}, {kFormantLock, 100}, {kTranspose, 7}};

std::vector<AllocationCase> allocationCases() {
    return {
        {"StudioDefaults32", Quality::kStudio, false, kSample32, {}},
        {"StudioDefaults64", Quality::kStudio, false, kSample64, {}},
        {"Live", Quality::kLive, false, kSample32, {}},
        {"Ultra", Quality::kUltra, false, kSample32, {}},
        {"Offline", Quality::kStudio, true, kSample64, {}},
        {"FourHarmonyVoices", Quality::kStudio, false, kSample32, allHarmonyVoices()},
        {"DoubleAndSynth", Quality::kStudio, false, kSample32, {{kDouble, 80}, {kSynth, 60}, {kWidth, 100}}},
        {"Vocoder", Quality::kStudio, false, kSample32, {{kVocoder, 100}}},
        {"EveryEffect", Quality::kUltra, false, kSample32, kEveryEffect},
    };
}

class ProcessAllocation : public testing::TestWithParam<AllocationCase> {};

// Several hundred blocks of a sung-like tone with automation, MIDI notes and the editor's rings.
TEST_P(ProcessAllocation, ProcessNeverTouchesTheHeap) {
    const AllocationCase& c = GetParam();
    // Fixed, so that a failing run can be repeated with the same sequence of random numbers.
    const unsigned seed = 20261230;
    std::printf("seed %u\n", seed);
    constexpr int kFrames = 256;
    constexpr double kRate = 48000.0;

    // Creating the component must raise the count. If the counter were not linked in, the
    // difference at the end would be zero whatever process did.
    const std::uint64_t beforeCreate = test::allocationCount();
    auto tune = test::makeTune();
    ASSERT_GT(test::allocationCount(), beforeCreate) << "the counter must see this program's allocations";
    // Quality and settings go in before setupProcessing, so the preparation, which is allowed to
    // allocate, already sees them.
    tune->setParamNormalized(kQuality, toNormalized(kQuality, static_cast<double>(c.quality)));
    for (const PlainSetting& s : c.settings) tune->setParamNormalized(s.id, toNormalized(s.id, s.plain));
    ProcessSetup setup = test::processSetup(kRate, c.sampleSize);
    if (c.offline) setup.processMode = kOffline;
    ASSERT_EQ(tune->setupProcessing(setup), kResultOk);
    tune->setActive(true);
    tune->setProcessing(true);
    // Marks the editor as open, so the blocks also do the work meant for it.
    tune->telemetry().editorOpen.exchange(1);

    // Buffers of both sample sizes are made before the counting starts; only the pair that matches
    // the case is attached below.
    std::vector<float> in32[2], out32[2];
    std::vector<double> in64[2], out64[2];
    float* in32p[2];
    float* out32p[2];
    double* in64p[2];
    double* out64p[2];
    for (int ch = 0; ch < 2; ++ch) {
        in32[ch].resize(kFrames);
        out32[ch].resize(kFrames);
        in64[ch].resize(kFrames);
        out64[ch].resize(kFrames);
        in32p[ch] = in32[ch].data();
        out32p[ch] = out32[ch].data();
        in64p[ch] = in64[ch].data();
        out64p[ch] = out64[ch].data();
    }
    AudioBusBuffers in{}, out{};
    in.numChannels = out.numChannels = 2;
    // In the VST 3 interface the two channel pointers share a union, so only the one for the
    // chosen sample size may be set.
    if (c.sampleSize == kSample64) {
        in.channelBuffers64 = in64p;
        out.channelBuffers64 = out64p;
    } else {
        in.channelBuffers32 = in32p;
        out.channelBuffers32 = out32p;
    }
    // Both lists are refilled inside the counted stretch, so adding to them must not call operator
    // new either.
    host::ParameterChanges changes;
    host::EventList events;
    ProcessContext context{};
    // These flags tell the component which context fields are valid; tempo and musical position
    // are the two filled in here.
    context.state = ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid;
    context.tempo = 128.0;
    ProcessData data{};
    data.processMode = setup.processMode;
    data.symbolicSampleSize = c.sampleSize;
    data.numSamples = kFrames;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    data.inputParameterChanges = &changes;
    data.inputEvents = &events;
    data.processContext = &context;

    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double phase = 0.0;
    // Read last, after the buffers, lists and generator exist, so that only what happens in the
    // loop counts.
    const std::uint64_t before = test::allocationCount();
    for (int block = 0; block < 400; ++block) {
        // A 200 Hz sawtooth-like tone with a slow 30-cent wobble, so the tracker stays voiced.
        for (int i = 0; i < kFrames; ++i) {
            // The sample index runs on across blocks, so the wobble has no seams. 0.3 / 12 octave
            // either way takes the pitch from about 196.6 to 203.5 Hz, roughly three times a
            // second.
            const double hz = 200.0 * std::exp2(0.3 / 12.0 * std::sin(0.0004 * (block * kFrames + i)));
            // Adding up the phase keeps the wave continuous while the frequency moves; the wrap
            // holds it below 1.
            phase = std::fmod(phase + hz / kRate, 1.0);
            const double x = 0.3 * (std::sin(2 * M_PI * phase) + 0.5 * std::sin(4 * M_PI * phase));
            for (int ch = 0; ch < 2; ++ch) {
                in32[ch][static_cast<size_t>(i)] = static_cast<float>(x);
                in64[ch][static_cast<size_t>(i)] = x;
            }
        }
        changes.clear();
        events.clear();
        for (int k = 0; k < 8; ++k) {
            const int id = static_cast<int>(random() % kParamCount);
            // Left out of the automation so that the case runs at the quality it names.
            if (id == kQuality) continue;
            changes.add(static_cast<ParamID>(id), static_cast<int32>(random() % kFrames), unit(random));
        }
        // Two points in every block, at its start and its middle, so a value also changes inside
        // the block.
        changes.add(kOutput, 0, unit(random));
        changes.add(kOutput, 128, unit(random));
        // Pitches run from 40 to 79. The note-off draws its own, so it often ends a note that is
        // not sounding.
        events.addNoteOn(static_cast<int32>(random() % kFrames), static_cast<int16>(40 + random() % 40));
        events.addNoteOff(static_cast<int32>(random() % kFrames), static_cast<int16>(40 + random() % 40));
        // Position in quarter notes: samples times beats per minute, over 60 and the rate. Block 1
        // starts at 256 * 128 / 60 / 48000, about 0.0114.
        context.projectTimeMusic = block * kFrames * context.tempo / 60.0 / kRate;
        ASSERT_EQ(tune->process(data), kResultOk);
    }
    EXPECT_EQ(test::allocationCount() - before, 0u);
}

INSTANTIATE_TEST_SUITE_P(Settings, ProcessAllocation, testing::ValuesIn(allocationCases()),
                         [](const testing::TestParamInfo<AllocationCase>& info) { return info.param.name; });

} // namespace
} // namespace kv
