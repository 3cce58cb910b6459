// After setProcessing(true), process must not touch the heap. This program replaces the global
// allocation functions to count calls while blocks run, so it lives in its own test program.
#include "component/param_text.h"
#include "host/plugin.h"
#include "host/process_lists.h"
#include "tests/component/tune_harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void* countedAllocate(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* countedAllocateAligned(std::size_t size, std::size_t alignment) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    if (void* p = std::aligned_alloc(alignment, rounded ? rounded : alignment)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return countedAllocate(size); }
void* operator new[](std::size_t size) { return countedAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a) { return countedAllocateAligned(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return countedAllocateAligned(size, static_cast<std::size_t>(a)); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace kv {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

class AllocationCount {
public:
    AllocationCount() {
        gAllocations.store(0);
        gCounting.store(true);
    }
    ~AllocationCount() { gCounting.store(false); }
    long value() const { return gAllocations.load(); }
};

// Several hundred blocks with automation on many parameters, MIDI notes and the editor's rings.
template <typename Process>
long allocationsWhileProcessing(unsigned seed, host::ParameterChanges& changes, host::EventList& events,
                                Process&& process) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    AllocationCount count;
    for (int block = 0; block < 400; ++block) {
        changes.clear();
        events.clear();
        for (int k = 0; k < 12; ++k) {
            const int id = static_cast<int>(random() % kParamCount);
            if (id == kQuality) continue;
            changes.add(static_cast<ParamID>(id), static_cast<int32>(random() % 256), unit(random));
        }
        changes.add(kOutput, 0, unit(random));
        changes.add(kOutput, 128, unit(random));
        events.addNoteOn(static_cast<int32>(random() % 256), static_cast<int16>(40 + random() % 40));
        events.addNoteOff(static_cast<int32>(random() % 256), static_cast<int16>(40 + random() % 40));
        process(block);
    }
    return count.value();
}

TEST(ProcessAllocation, TuneProcessesWithoutTouchingTheHeap) {
    const unsigned seed = 20261230;
    std::printf("seed %u\n", seed);
    for (const int32 sampleSize : {kSample32, kSample64}) {
        auto tune = test::makeTune();
        test::start(*tune, 48000.0, sampleSize);
        tune->telemetry().editorOpen.exchange(1);

        std::vector<float> in32[2], out32[2];
        std::vector<double> in64[2], out64[2];
        float* in32p[2];
        float* out32p[2];
        double* in64p[2];
        double* out64p[2];
        for (int c = 0; c < 2; ++c) {
            in32[c].resize(256);
            out32[c].resize(256);
            in64[c].resize(256);
            out64[c].resize(256);
            for (int i = 0; i < 256; ++i) in32[c][static_cast<size_t>(i)] = static_cast<float>(0.4 * std::sin(0.05 * i));
            in64[c].assign(in32[c].begin(), in32[c].end());
            in32p[c] = in32[c].data();
            out32p[c] = out32[c].data();
            in64p[c] = in64[c].data();
            out64p[c] = out64[c].data();
        }
        AudioBusBuffers in{}, out{};
        in.numChannels = out.numChannels = 2;
        if (sampleSize == kSample64) {
            in.channelBuffers64 = in64p;
            out.channelBuffers64 = out64p;
        } else {
            in.channelBuffers32 = in32p;
            out.channelBuffers32 = out32p;
        }
        host::ParameterChanges changes;
        host::EventList events;
        ProcessContext context{};
        context.state = ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid;
        context.tempo = 128.0;
        ProcessData data{};
        data.symbolicSampleSize = sampleSize;
        data.numSamples = 256;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        data.inputParameterChanges = &changes;
        data.inputEvents = &events;
        data.processContext = &context;

        const long allocations = allocationsWhileProcessing(seed, changes, events, [&](int block) {
            context.projectTimeMusic = block * 256.0 * 128.0 / 60.0 / 48000.0;
            tune->process(data);
        });
        EXPECT_EQ(allocations, 0) << "sample size " << sampleSize;
    }
}

TEST(ProcessAllocation, BundleProcessesWithoutTouchingTheHeap) {
    const std::string bundle = host::defaultBundlePath();
    if (bundle.empty()) GTEST_SKIP() << "KV_BUNDLE is not set";
    auto plugin = host::Plugin::load(bundle);
    {
        // The counter must see the bundle's own allocations for the check below to mean anything.
        AllocationCount creating;
        auto second = host::Plugin::load(bundle);
        ASSERT_GT(creating.value(), 0);
    }
    plugin->start({48000.0, 256, false, false});
    std::vector<float> left(256), right(256), outLeft(256), outRight(256);
    for (int i = 0; i < 256; ++i) left[static_cast<size_t>(i)] = right[static_cast<size_t>(i)] = static_cast<float>(0.4 * std::sin(0.07 * i));
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    host::ParameterChanges changes;
    host::EventList events;
    const long allocations = allocationsWhileProcessing(7u, changes, events, [&](int) {
        plugin->processBlock(in, out, 256, &changes, &events);
    });
    EXPECT_EQ(allocations, 0);
}

} // namespace
} // namespace kv
