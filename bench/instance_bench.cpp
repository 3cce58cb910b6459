// What one more Kelvora instance costs a host with many vocal tracks: the time from
// createInstance to its first processed block (initialize, setupProcessing, setActive,
// setProcessing and one 512-frame stereo block), and the resident memory it adds once active.
// Each iteration is one more instance, kept alive until the run ends. The calls go straight to
// the component, so that no host-side buffer counts; the module is loaded once before, as a host
// loads it once. Run one rate per process (--benchmark_filter=/48000 or /192000): memory freed
// by one run would be reused by the next. KV_BUNDLE names the built bundle.
#include "host/module.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

std::shared_ptr<kv::host::Module>& loadedModule() {
    static std::shared_ptr<kv::host::Module> module = kv::host::Module::load(kv::host::defaultBundlePath());
    return module;
}

// Resident set size of this process, in KiB.
double residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long total = 0, resident = 0;
    statm >> total >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// createInstance to the first block, as a host calls them.
IPtr<IComponent> startInstance(IPluginFactory& factory, const TUID classId, double sampleRate, ProcessData& block) {
    IComponent* created = nullptr;
    if (factory.createInstance(classId, IComponent::iid, reinterpret_cast<void**>(&created)) != kResultOk)
        throw std::runtime_error("createInstance failed");
    IPtr<IComponent> component = owned(created);
    FUnknownPtr<IAudioProcessor> processor(component);
    ProcessSetup setup{kRealtime, kSample32, 512, sampleRate};
    if (component->initialize(nullptr) != kResultOk || processor->setupProcessing(setup) != kResultOk ||
        component->setActive(true) != kResultOk || processor->setProcessing(true) != kResultOk ||
        processor->process(block) != kResultOk)
        throw std::runtime_error("the instance refused a start-up call");
    return component;
}

void instanceStartUp(benchmark::State& state) {
    kv::host::Module& module = *loadedModule();
    const kv::host::ClassInfo effect = module.classes().front();
    std::vector<float> left(512, 0.1f), right(512, 0.1f), outLeft(512), outRight(512);
    float* in[] = {left.data(), right.data()};
    float* out[] = {outLeft.data(), outRight.data()};
    AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = in;
    outBus.channelBuffers32 = out;
    ProcessData block{};
    block.symbolicSampleSize = kSample32;
    block.numSamples = 512;
    block.numInputs = block.numOutputs = 1;
    block.inputs = &inBus;
    block.outputs = &outBus;

    std::vector<IPtr<IComponent>> instances;
    instances.reserve(static_cast<std::size_t>(state.max_iterations));
    const double residentBefore = residentKiB();
    for (auto _ : state)
        instances.push_back(startInstance(module.factory(), effect.cid, static_cast<double>(state.range(0)), block));
    state.counters["resident_KiB_per_instance"] =
        (residentKiB() - residentBefore) / static_cast<double>(instances.size());
    for (auto& instance : instances) {
        FUnknownPtr<IAudioProcessor>(instance)->setProcessing(false);
        instance->setActive(false);
        instance->terminate();
    }
}

BENCHMARK(instanceStartUp)->Arg(48000)->Arg(192000)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (kv::host::defaultBundlePath().empty()) {
        std::fprintf(stderr, "%s: set KV_BUNDLE to the built bundle (build/KelvoraV1.vst3)\n", argv[0]);
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
