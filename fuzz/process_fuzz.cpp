// Drives the component's process call with a script of hostile blocks (fuzz/process_script.h):
// block sizes from negative to past the set-up's maximum, either sample size, any channel counts
// and missing buffers, silence flags, queues of any ID with points in and out of the block, out
// of order and not finite, note events of any pitch, channel and offset, odd process contexts and
// samples that are NaN, infinite, huge or denormal. Besides the sanitizers it checks that
// - every call answers OK, false or invalid argument and restores the floating-point control word;
// - a refused block, or one without audio, leaves the output buffers and flags as they were;
// - a processed block writes only finite samples, no louder than "Ceiling" where it is in force,
//   and flags exactly the output channels that stayed zero.
#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "component/tune.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/process_script.h"

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

using namespace kv;
using namespace Steinberg;
using namespace Steinberg::Vst;
using kv::fuzz::require;

namespace {

// Host lists whose reference counts do nothing: they live on the stack for one block.
template <typename Interface>
class Unowned : public Interface {
public:
    // Refuses each interface asked for, and clears the caller's pointer first so that it never
    // holds a stale address.
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        if (obj) *obj = nullptr;
        return kNoInterface;
    }
    // A constant count never reaches zero, so no release can try to delete an object that lives on
    // the stack.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// Plays one scripted queue back to the component. It keeps a reference, so the script must outlive
// it.
class ScriptQueue final : public Unowned<IParamValueQueue> {
public:
    explicit ScriptQueue(const fuzz::ScriptQueue& script) : script_(script) {}
    ParamID PLUGIN_API getParameterId() override { return script_.id; }
    int32 PLUGIN_API getPointCount() override { return script_.pointCount; }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, ParamValue& value) override {
        if (index < 0 || index >= script_.pointCount) return kInvalidArgument;
        // The counter moves only when fault bit 1 is set and the index is valid. Fetching points
        // 0, 1, 2, 3 in turn fails for 1 and 3, and a failed fetch leaves the caller's offset and
        // value untouched.
        if ((script_.faults & 2) && ++fetches_ % 2 == 0) return kResultFalse;
        offset = script_.points[static_cast<std::size_t>(index)].offset;
        value = script_.points[static_cast<std::size_t>(index)].value;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32, ParamValue, int32&) override { return kResultFalse; }

private:
    const fuzz::ScriptQueue& script_;
    int fetches_ = 0;
};

class ScriptChanges final : public Unowned<IParameterChanges> {
public:
    // A queue is made for each script entry, even one the list will refuse to return, so indices
    // match the script's. The vector is full before the component sees the list, so the pointers
    // handed out are not moved by later growth.
    explicit ScriptChanges(const fuzz::ScriptBlock& block) : block_(block) {
        for (int q = 0; q < block.queueCount; ++q) queues_.emplace_back(block.queues[static_cast<std::size_t>(q)]);
    }
    int32 PLUGIN_API getParameterCount() override { return block_.queueCount; }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override {
        if (index < 0 || index >= block_.queueCount) return nullptr;
        // getParameterCount still includes this queue, so the component meets a null inside the
        // announced range.
        if (block_.queues[static_cast<std::size_t>(index)].faults & 1) return nullptr;
        return &queues_[static_cast<std::size_t>(index)];
    }
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID&, int32&) override { return nullptr; }

private:
    const fuzz::ScriptBlock& block_;
    std::vector<ScriptQueue> queues_;
};

class ScriptEvents final : public Unowned<IEventList> {
public:
    explicit ScriptEvents(const fuzz::ScriptBlock& block) : block_(block) {}
    int32 PLUGIN_API getEventCount() override { return block_.eventCount; }
    tresult PLUGIN_API getEvent(int32 index, Event& e) override {
        if (index < 0 || index >= block_.eventCount) return kInvalidArgument;
        const fuzz::ScriptEvent& s = block_.events[static_cast<std::size_t>(index)];
        // Fails before e is written, so the caller's event keeps whatever it held.
        if (s.fails) return kResultFalse;
        e = Event{};
        e.sampleOffset = s.offset;
        e.type = s.type;
        // The payloads share a union and have different layouts, so each must be filled through
        // its own member. Any type other than note-off, including an unknown one, gets note-on
        // fields.
        if (s.type == Event::kNoteOffEvent) {
            e.noteOff.channel = s.channel;
            e.noteOff.pitch = s.pitch;
            e.noteOff.velocity = static_cast<float>(s.velocity);
        } else {
            e.noteOn.channel = s.channel;
            e.noteOn.pitch = s.pitch;
            e.noteOn.velocity = static_cast<float>(s.velocity);
        }
        return kResultOk;
    }
    tresult PLUGIN_API addEvent(Event&) override { return kResultFalse; }

private:
    const fuzz::ScriptBlock& block_;
};

double specialValue(std::uint8_t kind) {
    // The modulo maps any byte onto the seven kinds; 9 becomes 2, minusInfinity. A new kind needs
    // a new modulus as well as a case.
    switch (static_cast<fuzz::SpecialValue>(kind % 7)) {
    case fuzz::SpecialValue::nan: return std::numeric_limits<double>::quiet_NaN();
    case fuzz::SpecialValue::plusInfinity: return std::numeric_limits<double>::infinity();
    case fuzz::SpecialValue::minusInfinity: return -std::numeric_limits<double>::infinity();
    case fuzz::SpecialValue::huge: return 1e30;
    // Subnormal only as a double; in a 32-bit buffer it becomes 0.
    case fuzz::SpecialValue::denormal: return 1e-310;
    case fuzz::SpecialValue::minusZero: return -0.0;
    case fuzz::SpecialValue::twoMillion: return 2e6;
    }
    return 0.0;
}

// One bus's buffers for a block: channels × frames samples and the pointer array the host hands
// over, with the script's gaps.
int channelCount(const fuzz::ScriptBus& bus) { return bus.channels % 4; }

// The pointers lead into this object's own samples, so it must stay in place and alive while the
// component uses its buffers; a copy would still point at the original.
template <typename Sample>
struct BusStorage {
    BusStorage(const fuzz::ScriptBus& bus, int frames, Sample fill)
        : samples(static_cast<std::size_t>(channelCount(bus)), std::vector<Sample>(static_cast<std::size_t>(frames), fill)),
          pointers(samples.size()) {
        // Bit 0 concerns the whole array, so channel c is tested at bit c + 1. A missing channel
        // keeps its samples here; only its pointer is withheld.
        for (std::size_t c = 0; c < samples.size(); ++c)
            pointers[c] = (bus.missing >> (c + 1)) & 1 ? nullptr : samples[c].data();
        // The full count is announced even when channels or the whole array are missing.
        buffers.numChannels = channelCount(bus);
        buffers.silenceFlags = bus.silenceFlags;
        Sample** array = (bus.missing & 1) || pointers.empty() ? nullptr : pointers.data();
        // Both pointer arrays share a union in AudioBusBuffers, so only the one matching the
        // sample type is set.
        if constexpr (sizeof(Sample) == sizeof(Sample64))
            buffers.channelBuffers64 = array;
        else
            buffers.channelBuffers32 = array;
    }
    // Must be declared before pointers, whose initializer reads samples.size(); members are
    // initialized in declaration order.
    std::vector<std::vector<Sample>> samples;
    std::vector<Sample*> pointers;
    AudioBusBuffers buffers{};
};

// The clock counts frames across the blocks of a script and advances even through silence, so a
// sine of unchanged frequency continues in phase from block to block.
void fillSignal(std::vector<std::vector<double>>& channels, const fuzz::ScriptBlock& block, double rate,
                long long& clock) {
    // Seeding from the clock keeps a run repeatable: the same input bytes give the same noise, as
    // a recorded failure needs.
    std::uint64_t noise = 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(clock);
    for (std::size_t i = 0; i < (channels.empty() ? 0 : channels[0].size()); ++i, ++clock) {
        double x = 0.0;
        switch (static_cast<fuzz::SignalKind>(block.signal % 4)) {
        case fuzz::SignalKind::sine:
            x = block.amplitude * std::sin(2.0 * std::numbers::pi * block.frequencyHz * static_cast<double>(clock) / rate);
            break;
        case fuzz::SignalKind::noise:
            noise = noise * 6364136223846793005ull + 1442695040888963407ull;
            // The shift leaves 53 bits, which scaled by 2^-53 give 0 up to but not including 1;
            // less 0.5 the noise is centred, so amplitude 1 peaks at 0.5.
            x = block.amplitude * (static_cast<double>(noise >> 11) * 0x1p-53 - 0.5);
            break;
        case fuzz::SignalKind::silence:
        case fuzz::SignalKind::specialsOnly: break;
        }
        for (auto& channel : channels) channel[i] = x;
    }
    // Written after the signal so that it cannot overwrite them. Positions wrap into the block:
    // frame 700 of a 512-frame block lands on 188.
    for (int s = 0; s < block.specialCount; ++s) {
        const fuzz::ScriptSpecial& special = block.specials[static_cast<std::size_t>(s)];
        // A block without frames would make the modulo below divide by zero.
        if (channels.empty() || channels[0].empty()) break;
        auto& channel = channels[special.channel % channels.size()];
        channel[special.frame % channel.size()] = specialValue(special.value);
    }
}

// Counts a queue even if it is empty or faulty, so the ceiling check is dropped whenever the value
// might move.
bool anyQueueFor(const fuzz::ScriptBlock& block, int id) {
    for (int q = 0; q < block.queueCount; ++q)
        if (block.queues[static_cast<std::size_t>(q)].id == static_cast<std::uint32_t>(id)) return true;
    return false;
}

template <typename Sample>
void runBlock(Tune& tune, const fuzz::ScriptBlock& block, int32 symbolicSize, double rate, long long& clock) {
    // Negative counts go to the component as they are; the buffers hold what a positive one asks.
    const int32 sampleCount = std::min<int32>(block.frames, fuzz::kMaxScriptFrames);
    // A negative count gets empty buffers, while data.numSamples still carries the negative
    // number.
    const int frames = std::max(0, sampleCount);
    std::vector<std::vector<double>> signal(2, std::vector<double>(static_cast<std::size_t>(frames)));
    fillSignal(signal, block, rate, clock);

    BusStorage<Sample> vocal(block.vocal, frames, Sample(0));
    // The signal has two channels, so a third vocal channel repeats the first.
    for (std::size_t c = 0; c < vocal.samples.size(); ++c)
        for (int i = 0; i < frames; ++i)
            vocal.samples[c][static_cast<std::size_t>(i)] = static_cast<Sample>(signal[c % 2][static_cast<std::size_t>(i)]);
    BusStorage<Sample> beat(block.beat, frames, Sample(0.25));
    // A value no processed block leaves behind, so an untouched buffer shows.
    const Sample untouched = Sample(-7.5);
    BusStorage<Sample> output(block.output, frames, untouched);
    // Offered as the second output bus when the script asks for two; it must come back untouched
    // whatever the result.
    BusStorage<Sample> spare(block.output, frames, untouched);

    // These are copies: the sample pointers are shared, but flags the component sets appear in
    // outputs[0], not in output.buffers.
    AudioBusBuffers inputs[2] = {vocal.buffers, beat.buffers};
    AudioBusBuffers outputs[2] = {output.buffers, spare.buffers};
    ScriptChanges changes(block);
    ScriptEvents events(block);
    ProcessContext context{};
    context.state = block.context.state;
    context.tempo = block.context.tempo;
    context.projectTimeMusic = block.context.projectTimeMusic;
    context.sampleRate = rate;

    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = symbolicSize;
    data.numSamples = sampleCount;
    // At most two buses, since the arrays above hold two.
    data.numInputs = block.inputCount % 3;
    data.numOutputs = block.outputCount % 3;
    data.inputs = data.numInputs > 0 ? inputs : nullptr;
    data.outputs = data.numOutputs > 0 ? outputs : nullptr;
    data.inputParameterChanges = block.noChanges ? nullptr : &changes;
    data.inputEvents = block.noEvents ? nullptr : &events;
    data.processContext = block.context.present ? &context : nullptr;

    // Read before the call, because processing may itself change the parameters.
    const double ceilingDb = toPlain(kCeiling, tune.getParamNormalized(kCeiling));
    const bool bypassed = toPlain(kBypass, tune.getParamNormalized(kBypass)) != 0.0;
    // The limit is checked only when it is fixed for the whole block: below 0 dB, not bypassed,
    // and with no queue for either parameter.
    const bool ceilingHolds = ceilingDb < -0.001 && !bypassed && !anyQueueFor(block, kCeiling) && !anyQueueFor(block, kBypass);

    const unsigned controlWord = _mm_getcsr();
    const tresult result = tune.process(data);
    // The whole register is compared, so the sticky exception flags must be restored along with
    // the rounding and denormal modes.
    require(_mm_getcsr() == controlWord);
    require(result == kResultOk || result == kResultFalse || result == kInvalidArgument);

    // The Part's condition for audio being present; the channel checks then decide the result.
    const bool audio = result == kResultOk && data.numInputs > 0 && data.numOutputs > 0 && sampleCount > 0;
    // The checks below read one output pointer per vocal channel, so an OK answer with audio must
    // mean the output has that many channels, each with a buffer. Without audio this is 0, and the
    // next loop expects the entire output to be untouched.
    const int channels = audio ? channelCount(block.vocal) : 0;
    for (int c = 0; c < channelCount(block.output); ++c) {
        if (c < channels) continue;
        const Sample* samples = output.pointers[static_cast<std::size_t>(c)];
        if (samples)
            for (int i = 0; i < frames; ++i) require(samples[i] == untouched);
    }
    for (const auto& channel : spare.samples)
        for (Sample x : channel) require(x == untouched);
    if (!audio) {
        require(outputs[0].silenceFlags == block.output.silenceFlags);
        return;
    }

    // Converts decibels to a linear peak, -6 dB being about 0.501, with a relative margin of 1e-6
    // for rounding.
    const double ceiling = std::pow(10.0, ceilingDb / 20.0) * (1.0 + 1e-6);
    std::uint64_t silent = 0;
    for (int c = 0; c < channels; ++c) {
        const Sample* samples = output.pointers[static_cast<std::size_t>(c)];
        bool allZero = true;
        for (int i = 0; i < frames; ++i) {
            require(std::isfinite(samples[i]));
            if (ceilingHolds) require(std::fabs(static_cast<double>(samples[i])) <= ceiling);
            allZero = allZero && samples[i] == Sample(0);
        }
        if (allZero) silent |= std::uint64_t(1) << c;
    }
    // An exact comparison: a flag missing on a zero channel fails just as one set on a sounding
    // channel does. Negative zero counts as zero.
    require(outputs[0].silenceFlags == silent);
}

} // namespace

// Each input gets a new component, so a failure depends on its own bytes alone. The calls follow
// the VST 3 life cycle: initialize, set up, activate, process, then the same steps undone in
// reverse.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const fuzz::ProcessScript script = fuzz::readScript(std::span<const std::uint8_t>(bytes, size));
    // owned() takes over the reference that new created without adding another, so the component
    // is freed when the pointer goes out of scope.
    auto tune = owned(new Tune());
    tune->initialize(nullptr);
    // Results are ignored here and in the set-up calls below, so unknown IDs and refused set-ups
    // still lead on to the blocks.
    for (int i = 0; i < script.settingCount; ++i) {
        const fuzz::ScriptSetting& s = script.settings[static_cast<std::size_t>(i)];
        tune->setParamNormalized(s.id, s.normalized);
    }
    const double rate = fuzz::kScriptRates[script.rate % fuzz::kScriptRates.size()];
    // Gives 0, 1 or 2: 32-bit, 64-bit, or a size that is neither.
    const int32 setUpSize = script.sampleSize % 3;
    ProcessSetup setup{script.processMode, setUpSize, script.maxBlockFrames, rate};
    tune->setupProcessing(setup);
    tune->setActive(true);
    tune->setProcessing(true);

    long long clock = 0;
    for (int b = 0; b < script.blockCount; ++b) {
        const fuzz::ScriptBlock& block = script.blocks[static_cast<std::size_t>(b)];
        // Zero inherits the set-up's size; otherwise 1 means 32-bit and 2 means 64-bit, so a block
        // can contradict the set-up.
        const int32 size = block.sampleSize == 0 ? setUpSize : static_cast<int32>(block.sampleSize - 1);
        // The component reads 64-bit buffers for kSample64 and 32-bit ones for anything else.
        if (size == kSample64)
            runBlock<Sample64>(*tune, block, size, rate, clock);
        else
            runBlock<Sample32>(*tune, block, size, rate, clock);
    }
    tune->setProcessing(false);
    tune->setActive(false);
    tune->terminate();
    return 0;
}
