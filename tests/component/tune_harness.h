// A Tune driven directly through its SDK interfaces, with the test host's preallocated lists.
#pragma once

#include "component/tune.h"
#include "host/process_lists.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <vector>

namespace kv::test {

inline Steinberg::IPtr<Tune> makeTune(bool initialize = true) {
    // owned() takes over the reference that new created without adding another, so the Tune is
    // released when the last IPtr goes.
    auto tune = Steinberg::owned(new Tune());
    if (initialize) tune->initialize(nullptr);
    return tune;
}

// 4096 is the largest block size announced to the Tune, so a Block run against it should have no
// more frames.
inline Steinberg::Vst::ProcessSetup processSetup(double sampleRate, Steinberg::int32 sampleSize = Steinberg::Vst::kSample32) {
    return {Steinberg::Vst::kRealtime, sampleSize, 4096, sampleRate};
}

// setupProcessing, setActive(true), setProcessing(true).
inline void start(Tune& tune, double sampleRate = 48000.0, Steinberg::int32 sampleSize = Steinberg::Vst::kSample32) {
    auto setup = processSetup(sampleRate, sampleSize);
    tune.setupProcessing(setup);
    tune.setActive(true);
    tune.setProcessing(true);
}

// Buffers and process data for one stereo (or mono) float block on the main buses.
struct Block {
    // channels may be at most 2, since the pointer arrays have two entries. The object holds
    // pointers into its own vectors and buses, so a copy would still point at the original; pass
    // it by reference.
    explicit Block(int frames, int channels = 2)
        : channelCount(channels), input(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames))),
          output(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames))) {
        for (int c = 0; c < channels; ++c) {
            inPointers[c] = input[static_cast<size_t>(c)].data();
            outPointers[c] = output[static_cast<size_t>(c)].data();
        }
        inBus.numChannels = outBus.numChannels = channels;
        inBus.channelBuffers32 = inPointers;
        outBus.channelBuffers32 = outPointers;
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = frames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &changes;
        data.inputEvents = &events;
    }

    // Rebuilds the change list from points on each call, so tests may edit points between runs.
    // Points and events both persist: unless cleared, the same notes are sent again with the next
    // run.
    Steinberg::tresult run(Tune& tune) {
        changes.clear();
        for (const Point& p : points) changes.add(p.id, p.offset, p.value);
        return tune.process(data);
    }

    struct Point {
        Steinberg::Vst::ParamID id;
        Steinberg::int32 offset;
        double value;
    };

    int channelCount;
    std::vector<std::vector<float>> input;
    std::vector<std::vector<float>> output;
    float* inPointers[2]{};
    float* outPointers[2]{};
    Steinberg::Vst::AudioBusBuffers inBus{};
    Steinberg::Vst::AudioBusBuffers outBus{};
    host::ParameterChanges changes;
    host::EventList events;
    std::vector<Point> points;
    // Zeroed, so the process context and the output lists stay null until a test sets them.
    Steinberg::Vst::ProcessData data{};
};

} // namespace kv::test
