/*
 * Answers the host's setup, state, parameter and editor calls for the effect. The model holds the
 * live normalized values; the SDK's parameter objects are registered from it and are brought into
 * line by setState and setParamNormalized. The engine is prepared by setupProcessing, which also
 * records rate and mode, and again by setActive when the quality has changed since; setProcessing
 * then clears what belongs to one run. Parameter IDs coming from the host are checked before they
 * reach the catalogue or the model.
 */
#include "component/tune.h"

#include "component/host_call.h"
#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "component/state_stream.h"
#include "component/utf16.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kv {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr double kMinSampleRate = 1000.0;
constexpr double kMaxSampleRate = 2000000.0;
// exp(-1 / (0.22 s * rate)) per sample: 1 / 0.22 = 4.545...
constexpr double kPeakDecayRate = 4.545454545454546;
// The length of a String128, in UTF-16 units.
constexpr size_t kHostStringCapacity = 128;

bool isMainArrangement(SpeakerArrangement a) { return a == SpeakerArr::kStereo || a == SpeakerArr::kMono; }

} // namespace

Tune::Tune(EditorFactory editorFactory) : editorFactory_(editorFactory) {
    processContextRequirements_ = kContextRequirements;
    // Latency and tail are read from the engine, so it is prepared with a default rate, not
    // offline, before a host can ask; setupProcessing replaces this.
    engine_.prepare(44100.0, Quality::kStudio, false);
}

Tune::~Tune() { engine_.release(); }

tresult PLUGIN_API Tune::initialize(FUnknown* context) {
    // Without this early answer a repeated call would add the buses and parameters a second time.
    if (isInitialized()) return kResultOk;
    const tresult result = SingleComponentEffect::initialize(context);
    if (result != kResultOk) return result;
    const tresult built = guardHostCall([&]() -> tresult {
        addAudioInput(STR16("Vocal"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
        addAudioInput(STR16("Beat"), SpeakerArr::kStereo, kAux, 0);
        addEventInput(STR16("Melody"), 16, kMain, BusInfo::kDefaultActive);
        addAudioOutput(STR16("Output"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);

        parameters.init(kParamCount);
        // Parameters are added in ID order, so a parameter's index in the container equals its ID.
        for (int id = 0; id < kParamCount; ++id) {
            const ParamSpec& spec = paramSpec(id);
            const std::u16string title = utf8ToUtf16(paramTitle(id));
            const std::u16string unit = utf8ToUtf16(spec.unit);
            int32 flags = isAutomatable(id) ? ParameterInfo::kCanAutomate : 0;
            if (id == kBypass) flags |= ParameterInfo::kIsBypass;
            if (isListParam(id)) flags |= ParameterInfo::kIsList;
            // TChar is char16_t, or wchar_t on Windows: UTF-16 units either way.
            parameters.addParameter(reinterpret_cast<const TChar*>(title.c_str()),
                                    reinterpret_cast<const TChar*>(unit.c_str()), spec.stepCount, model_.normalized(id), flags,
                                    static_cast<int32>(id), kRootUnitId, nullptr);
        }
        return kResultOk;
    });
    // A half-built object would offer some buses and parameters: go back to uninitialized.
    if (built != kResultOk) terminate();
    return built;
}

int Tune::liveQuality() const { return static_cast<int>(toPlain(kQuality, model_.normalized(kQuality))); }

void Tune::prepareEngine(double sampleRate, bool offline) {
    const int quality = liveQuality();
    engine_.prepare(sampleRate, static_cast<Quality>(quality), offline);
    // Recorded only once prepare has returned: if it throws, the old mark stays and setActive
    // still sees the difference.
    preparedQuality_.exchange(quality);
    telemetry_.activeQuality.exchange(quality);
}

tresult PLUGIN_API Tune::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                            int32 numOuts) {
    // The counts and pointers are checked before any element is read, and inputs[1] is touched
    // only when numIns is 2.
    if (numIns < 1 || numIns > 2 || numOuts != 1 || !inputs || !outputs) return kResultFalse;
    // The main input and output must match: stereo to stereo or mono to mono passes, mono to
    // stereo is refused. The second input is free to be mono, stereo or empty.
    if (inputs[0] != outputs[0] || !isMainArrangement(inputs[0])) return kResultFalse;
    if (numIns == 2 && !isMainArrangement(inputs[1]) && inputs[1] != SpeakerArr::kEmpty) return kResultFalse;
    return SingleComponentEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
}

tresult PLUGIN_API Tune::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Tune::setupProcessing(ProcessSetup& setup) {
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(setup.sampleRate >= kMinSampleRate && setup.sampleRate <= kMaxSampleRate)) return kResultFalse;
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
    // The engine's buffers are the one thing that can fail; nothing else changes until they exist.
    return guardHostCall([&]() -> tresult {
        prepareEngine(setup.sampleRate, setup.processMode == kOffline);
        SingleComponentEffect::setupProcessing(setup);
        sampleRate_.exchange(setup.sampleRate);
        telemetry_.sampleRate.exchange(setup.sampleRate);
        // At 48000 Hz this is exp(-0.0000947), about 0.999905 per sample; after 0.22 s, or 10560
        // samples, a peak has fallen to 1/e, about 0.37.
        peakDecay_ = std::exp(-kPeakDecayRate / setup.sampleRate);
        return kResultOk;
    });
}

tresult PLUGIN_API Tune::setActive(TBool state) {
    return guardHostCall([&]() -> tresult {
        if (state) {
            // A quality chosen after the last prepare takes effect here, with the rate and mode
            // kept from setupProcessing. The reset below runs on every activation, whether or not
            // the engine was prepared again.
            if (liveQuality() != preparedQuality_.load())
                prepareEngine(sampleRate_.load(), processSetup_.processMode == kOffline);
            engine_.reset();
        }
        return kResultOk;
    });
}

tresult PLUGIN_API Tune::setProcessing(TBool state) {
    // Only a start clears: notes held and peaks measured in the previous run must not carry over
    // into the new one. A stop leaves them as they are.
    if (state) {
        engine_.reset();
        heldNotes_.clear();
        telemetry_.midiNote.exchange(-1);
        inputPeak_ = outputPeak_ = 0.0;
    }
    return kResultOk;
}

uint32 PLUGIN_API Tune::getLatencySamples() { return static_cast<uint32>(engine_.latencySamples()); }

// Twelve latencies plus one sample: a latency of 1000 gives 12001. The extra sample keeps the
// answer at 1 for zero latency, where 0 would tell the host there is no tail.
uint32 PLUGIN_API Tune::getTailSamples() { return static_cast<uint32>(engine_.latencySamples()) * 12 + 1; }

namespace {

// Reads up to count bytes onto the end of bytes; false when the stream gave fewer.
bool readBytes(IBStream& stream, std::vector<std::uint8_t>& bytes, std::size_t count) {
    const std::size_t start = bytes.size();
    bytes.resize(start + count);
    // Starts at 0 so that a stream which fails without setting it counts as having delivered
    // nothing.
    int32 read = 0;
    const int32 wanted = static_cast<int32>(count);
    const tresult result = stream.read(bytes.data() + start, wanted, &read);
    // The count comes from the host's stream and is clamped before it sizes the vector: -1 becomes
    // 0, and 20 reported for 8 wanted becomes 8. The unclamped count is what the return compares,
    // so both cases still fail.
    bytes.resize(start + static_cast<std::size_t>(std::clamp(read, 0, wanted)));
    return result == kResultOk && read == wanted;
}

} // namespace

tresult PLUGIN_API Tune::setState(IBStream* stream) {
    if (!stream) return kInvalidArgument;
    return guardHostCall([&]() -> tresult {
        // Exactly one block is taken: a host may keep more of its own data behind it in the stream.
        std::vector<std::uint8_t> bytes;
        // The header alone tells the length: for KVN1 these 8 bytes lead to a block size of 392,
        // and the second read asks for the other 384.
        if (!readBytes(*stream, bytes, kStateHeaderSize)) return kResultFalse;
        const std::size_t blockSize = stateBlockSize(bytes);
        // The zero test has to come first, because 0 - kStateHeaderSize would wrap to a huge
        // unsigned count.
        if (blockSize == 0 || !readBytes(*stream, bytes, blockSize - kStateHeaderSize)) return kResultFalse;
        if (!decodeState(model_, bytes)) return kResultFalse;
        // Calls the base method directly: the model already holds these values, and Tune's own
        // override would quantize and store them again.
        for (int id = 0; id < kParamCount; ++id) EditController::setParamNormalized(id, model_.normalized(id));
        return kResultOk;
    });
}

tresult PLUGIN_API Tune::getState(IBStream* stream) {
    if (!stream) return kInvalidArgument;
    return guardHostCall([&]() -> tresult {
        std::vector<std::uint8_t> bytes = encodeState(model_);
        int32 written = 0;
        const int32 size = static_cast<int32>(bytes.size());
        // A write that stops short counts as a failure even when the stream answers OK, since a
        // truncated block could not be loaded.
        if (stream->write(bytes.data(), size, &written) != kResultOk || written != size) return kResultFalse;
        return kResultOk;
    });
}

tresult PLUGIN_API Tune::getParamStringByValue(ParamID id, ParamValue normalized, String128 text) {
    if (!isValidParamId(id) || !std::isfinite(normalized) || !text) return kInvalidArgument;
    return guardHostCall([&]() -> tresult {
        const int paramId = static_cast<int>(id);
        copyUtf8ToUtf16(valueText(paramId, toPlain(paramId, normalized), false), text, kHostStringCapacity);
        return kResultOk;
    });
}

tresult PLUGIN_API Tune::getParamValueByString(ParamID id, TChar* text, ParamValue& normalized) {
    if (!isValidParamId(id) || !text) return kInvalidArgument;
    return guardHostCall([&]() -> tresult {
        // At most 128 units of the host's text are converted. normalized is written only when the
        // text parses, so a refusal leaves the caller's value alone.
        const std::optional<double> parsed =
            parseValueText(static_cast<int>(id), utf16ToUtf8(text, kHostStringCapacity));
        if (!parsed) return kResultFalse;
        normalized = *parsed;
        return kResultOk;
    });
}

ParamValue PLUGIN_API Tune::normalizedParamToPlain(ParamID id, ParamValue normalized) {
    return isValidParamId(id) ? toPlain(static_cast<int>(id), normalized) : 0.0;
}

ParamValue PLUGIN_API Tune::plainParamToNormalized(ParamID id, ParamValue plain) {
    return isValidParamId(id) ? toNormalized(static_cast<int>(id), plain) : 0.0;
}

ParamValue PLUGIN_API Tune::getParamNormalized(ParamID id) {
    // Answers from the model, not from the SDK's parameter object, so the value is available
    // before initialize as well.
    return isValidParamId(id) ? model_.normalized(static_cast<int>(id)) : 0.0;
}

tresult PLUGIN_API Tune::setParamNormalized(ParamID id, ParamValue normalized) {
    if (!isValidParamId(id) || !std::isfinite(normalized)) return kInvalidArgument;
    const int paramId = static_cast<int>(id);
    // Model and parameter object receive the same quantized value, so they cannot differ by the
    // rounding.
    const double stored = quantizeNormalized(paramId, normalized);
    model_.storeNormalized(paramId, stored);
    // Before initialize there is no parameter object to follow; the live value is what counts.
    return guardHostCall([&]() -> tresult {
        EditController::setParamNormalized(id, stored);
        return kResultOk;
    });
}

IPlugView* PLUGIN_API Tune::createView(FIDString name) {
    if (!name || std::strcmp(name, ViewType::kEditor) != 0 || !editorFactory_) return nullptr;
    try {
        // An exception must not cross into the host, so a failing factory looks like a view that
        // is not offered.
        return editorFactory_(*this);
    } catch (...) {
        return nullptr;
    }
}

void Tune::editorAttached(EditorView*) {
    ++attachedEditors_;
    telemetry_.editorOpen.exchange(1);
}

void Tune::editorRemoved(EditorView*) {
    // The floor at 0 keeps an unmatched removal from upsetting later counts. With two editors
    // attached, removing one leaves the count at 1 and editorOpen set.
    attachedEditors_ = std::max(0, attachedEditors_ - 1);
    if (attachedEditors_ == 0) telemetry_.editorOpen.exchange(0);
}

// Goes through the SDK controller to the host's IComponentHandler2; a host without that interface
// is not told.
void Tune::markDirty() { setDirty(true); }

} // namespace kv
