// The audio-thread entry: one host block in segments between sample-accurate parameter points
// and MIDI events. Everything here lives on the stack for one call; nothing allocates or locks.
#include "component/tune.h"

#include "component/param_catalogue.h"
#include "component/param_text.h"

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kv {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// MXCSR flush-to-zero (0x8000) and denormals-are-zero (0x0040): the engine's many one-pole
// filters would otherwise crawl through denormals on decaying signals.
constexpr unsigned kFlushDenormals = 0x8040;

// ORs its two bits into the control word it found, so the host's rounding mode and exception masks
// stay as they were. The destructor writes the whole saved word back, which covers the early
// return on a bus error too.
class DenormalGuard {
public:
    DenormalGuard() noexcept : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushDenormals); }
    ~DenormalGuard() { _mm_setcsr(saved_); }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
    unsigned saved_;
};

// Larger than any segment end, so taking the minimum with it in runBlock changes nothing: a
// finished cursor needs no test of its own there.
constexpr int32 kNoPoint = INT_MAX;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Frames handed to the engine per call: its per-call cost spread thin, two small stack arrays.
constexpr int32 kRunFrames = 64;
// Both tempo bounds are exclusive.
constexpr double kMinTempo = 1.0;
constexpr double kMaxTempo = 1000.0;

} // namespace

// The pending automation of one host queue. Trivial, so that the block's array of them costs
// nothing until a cursor is made (start()).
struct ParamChangeCursor {
    // Borrowed from the host and used only while process() runs.
    IParamValueQueue* queue;
    int id;
    int32 pointCount;
    int32 nextIndex;
    // Offset of the point at nextIndex - 1, or kNoPoint once the queue is used up; pendingValue
    // counts only while this is a real offset.
    int32 pendingOffset;
    double pendingValue;

    // Sets every field, because the cursor array starts out uninitialised, and then loads the
    // first point.
    void start(IParamValueQueue* q, int paramId) noexcept {
        queue = q;
        id = paramId;
        pointCount = q->getPointCount();
        nextIndex = 0;
        pendingValue = 0.0;
        fetchNext();
    }

    // A point that cannot be read ends the cursor just as the end of the queue does: runBlock
    // stops asking at kNoPoint, so nothing behind that point is read.
    void fetchNext() noexcept {
        int32 offset = 0;
        ParamValue value = 0.0;
        if (nextIndex < pointCount && queue->getPoint(nextIndex, offset, value) == kResultOk) {
            pendingOffset = offset;
            pendingValue = value;
            ++nextIndex;
        } else {
            pendingOffset = kNoPoint;
        }
    }
};

// What process() works out and hands to runBlock. The snapshot is a reference to the member, so
// automated values are still there after the block.
struct BlockContext {
    BlockContext(ProcessData& processData, ParamSnapshot& values) noexcept : data(processData), snapshot(values) {}

    ProcessData& data;
    ParamSnapshot& snapshot;
    bool audio = false;
    int channels = 0;
    // Stays 0 without audio, even if the host passed a sample count.
    int32 sampleCount = 0;
    int cursorCount = 0;
    // Only the first cursorCount are made.
    ParamChangeCursor cursors[kParamCount];
};

// The snapshot rule (clamp, scale, round stepped values) is the same as toPlain. An entry is
// worked out again only when its live value has changed since it was last.
void Tune::refreshSnapshot() noexcept {
    for (size_t id = 0; id < kParamCount; ++id) {
        // Reads the live value once and works from those bits, so the remembered bits and the
        // plain value belong together even if another thread writes in between. Comparing bits
        // also lets a NaN equal itself, which a comparison of doubles would not.
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(model_.normalized(static_cast<int>(id)));
        if (bits == snapshotSourceBits_[id]) continue;
        snapshotSourceBits_[id] = bits;
        snapshot_[id] = toPlain(static_cast<int>(id), std::bit_cast<double>(bits));
    }
}

namespace {

// Any bit but the sign's: non-zero exactly when the sample is not 0 (either zero).
template <typename Sample>
uint64 nonZeroBits(Sample x) noexcept {
    // The shift pushes the sign out at the top: -0.0f is 0x80000000 and gives 0, while the
    // smallest denormal, 0x00000001, gives 2.
    if constexpr (sizeof(Sample) == sizeof(std::uint32_t))
        return static_cast<std::uint32_t>(std::bit_cast<std::uint32_t>(x) << 1);
    else
        return std::bit_cast<uint64>(x) << 1;
}

// Has no general definition, so only the two sample types specialised below can be used. The two
// pointers share a union in the bus struct, and the type chosen must match the block's
// symbolicSampleSize.
template <typename Sample>
Sample** channelBuffers(const AudioBusBuffers& bus) noexcept;

template <>
Sample32** channelBuffers<Sample32>(const AudioBusBuffers& bus) noexcept {
    return bus.channelBuffers32;
}

template <>
Sample64** channelBuffers<Sample64>(const AudioBusBuffers& bus) noexcept {
    return bus.channelBuffers64;
}

// The channel count (1 or 2) when the buses carry audio, 0 when they carry none, or the error.
template <typename Sample>
tresult validateBuses(const ProcessData& data, int& channels) noexcept {
    channels = 0;
    // Not an error: a call without buses or samples can still bring parameter changes and events,
    // so it reports success with 0 channels and process() carries on.
    if (data.numInputs <= 0 || data.numOutputs <= 0 || !data.inputs || !data.outputs || data.numSamples <= 0)
        return kResultOk;
    const AudioBusBuffers& in = data.inputs[0];
    const AudioBusBuffers& out = data.outputs[0];
    // Only the first bus on each side is checked, and both need the same channel count. The side
    // chain on input bus 1 is optional and is looked at in runBlock.
    if (in.numChannels < 1 || in.numChannels > 2 || in.numChannels != out.numChannels) return kResultFalse;
    Sample** inBuffers = channelBuffers<Sample>(in);
    Sample** outBuffers = channelBuffers<Sample>(out);
    for (int32 ch = 0; ch < in.numChannels; ++ch) {
        if (!outBuffers || !outBuffers[ch]) return kInvalidArgument;
        // A channel flagged silent may come without a buffer, because runBlock feeds zeros for it
        // and never reads the pointer. An output buffer is needed in every case.
        const bool silent = (in.silenceFlags >> ch) & 1;
        if (!silent && (!inBuffers || !inBuffers[ch])) return kInvalidArgument;
    }
    channels = in.numChannels;
    return kResultOk;
}

} // namespace

tresult PLUGIN_API Tune::process(ProcessData& data) {
    const DenormalGuard denormalGuard;

    // Has to come before the automation: runBlock overwrites single entries as their points fall
    // due, on top of the values taken here.
    refreshSnapshot();
    BlockContext block(data, snapshot_);

    if (IParameterChanges* changes = data.inputParameterChanges) {
        const int32 queueCount = changes->getParameterCount();
        // The second condition keeps the cursors inside their fixed array; queues beyond
        // kParamCount are ignored.
        for (int32 i = 0; i < queueCount && block.cursorCount < kParamCount; ++i) {
            IParamValueQueue* queue = changes->getParameterData(i);
            if (!queue) continue;
            const ParamID id = queue->getParameterId();
            // Checked before the cast, since the id later indexes the snapshot and the live
            // values.
            if (!isValidParamId(id)) continue;
            block.cursors[block.cursorCount++].start(queue, static_cast<int>(id));
        }
    }

    const bool doublePrecision = data.symbolicSampleSize == kSample64;
    const tresult busResult =
        doublePrecision ? validateBuses<Sample64>(data, block.channels) : validateBuses<Sample32>(data, block.channels);
    if (busResult != kResultOk) return busResult;
    block.audio = block.channels > 0;
    block.sampleCount = block.audio ? data.numSamples : 0;

    if (const ProcessContext* context = data.processContext) {
        // An unknown tempo becomes 0, which fails the range test below, so the engine keeps the
        // tempo it has. A NaN fails both comparisons and ends the same way.
        const double tempo = (context->state & ProcessContext::kTempoValid) ? context->tempo : 0.0;
        if (context->state & ProcessContext::kProjectTimeMusicValid) {
            if (std::isfinite(context->projectTimeMusic)) engine_.setBeatPosition(context->projectTimeMusic);
        }
        engine_.setTempo(tempo > kMinTempo && tempo < kMaxTempo ? tempo : engine_.tempo());
    }

    if (doublePrecision)
        runBlock<Sample64>(block);
    else
        runBlock<Sample32>(block);

    if (block.audio) {
        const EngineReadout& r = engine_.readout();
        TelemetryBlock published;
        published.vibratoRate = static_cast<float>(r.vibratoRateHz);
        published.detectedHz = static_cast<float>(r.detectedHz);
        published.inputNote = static_cast<float>(r.inputNote);
        published.outputNote = static_cast<float>(r.outputNote);
        published.targetNote = r.targetNote;
        published.confidence = static_cast<float>(r.confidence);
        published.outputPeak = static_cast<float>(outputPeak_);
        published.inputPeak = static_cast<float>(inputPeak_);
        published.patternStep = engine_.patternStep();
        publishTelemetry(telemetry_, published);
    }
    return kResultOk;
}

// Each pass applies what is due at position, finds the next offset where something changes and
// renders up to it. With 256 samples, a parameter point at 100 and a note at 180, the segments are
// 0-100, 100-180 and 180-256.
template <typename Sample>
void Tune::runBlock(BlockContext& block) noexcept {
    ProcessData& data = block.data;
    ParamSnapshot& snapshot = block.snapshot;
    const bool audio = block.audio;
    const int channels = block.channels;
    const int32 sampleCount = block.sampleCount;

    Sample* in[2] = {nullptr, nullptr};
    Sample* out[2] = {nullptr, nullptr};
    uint64 inSilence = 0;
    const Sample* sideChain = nullptr;
    if (audio) {
        const AudioBusBuffers& inBus = data.inputs[0];
        inSilence = inBus.silenceFlags;
        for (int ch = 0; ch < channels; ++ch) {
            // The pointer stays null for a silent channel, which then reads as 0 whatever its
            // buffer holds.
            if (!((inSilence >> ch) & 1)) in[ch] = channelBuffers<Sample>(inBus)[ch];
            out[ch] = channelBuffers<Sample>(data.outputs[0])[ch];
        }
        if (data.numInputs > 1) {
            const AudioBusBuffers& beat = data.inputs[1];
            Sample** beatBuffers = channelBuffers<Sample>(beat);
            // Only the first side-chain channel is used, and only for the editor's ring; null
            // there means zeros are recorded.
            if (beat.numChannels > 0 && beatBuffers && !(beat.silenceFlags & 1)) sideChain = beatBuffers[0];
        }
    }

    // Read once, so an editor that opens or closes during the block takes effect at the next one
    // and the ring position stays consistent within this one.
    const bool editorOpen = telemetry_.editorOpen.load(std::memory_order_relaxed) != 0;
    int ringPosition = telemetry_.ringWritePosition.load(std::memory_order_relaxed);
    // Starts with every channel marked silent (binary 11 for stereo); a segment that writes a
    // non-zero sample clears that channel's bit for the whole block.
    uint64 silenceMask = (uint64(1) << channels) - 1;

    IEventList* events = data.inputEvents;
    const int32 eventCount = events ? events->getEventCount() : 0;
    int32 eventIndex = 0;

    int32 position = 0;
    // The body runs at least once, so parameters and notes still reach the engine in a call with
    // no samples.
    do {
        int32 segmentEnd = sampleCount;

        for (int c = 0; c < block.cursorCount; ++c) {
            ParamChangeCursor& cursor = block.cursors[c];
            // Takes all points up to position, the last one winning. Without audio every point is
            // due at once. Afterwards the pending offset lies beyond position, so the segment
            // cannot be empty and the outer loop moves on.
            while (cursor.pendingOffset != kNoPoint && !(audio && cursor.pendingOffset > position)) {
                if (std::isfinite(cursor.pendingValue)) {
                    // Goes to the plain value and back, so the stored live value is the clamped
                    // and rounded one the engine plays, not the raw host value. A value that is
                    // not finite is skipped and the previous one stays.
                    const double plain = toPlain(cursor.id, cursor.pendingValue);
                    snapshot[static_cast<size_t>(cursor.id)] = plain;
                    model_.normalizedValues[static_cast<size_t>(cursor.id)].store(toNormalized(cursor.id, plain),
                                                                                  std::memory_order_relaxed);
                    // The next block takes the plain value from the live one again, as it reads back.
                    snapshotSourceBits_[static_cast<size_t>(cursor.id)] = kStaleSnapshotBits;
                }
                cursor.fetchNext();
            }
            segmentEnd = std::min(segmentEnd, cursor.pendingOffset);
        }

        // Events are taken in list order and the first one still ahead ends the search, so later
        // entries wait behind it even if their offsets are smaller.
        while (eventIndex < eventCount) {
            Event event{};
            if (events->getEvent(eventIndex, event) != kResultOk) {
                ++eventIndex;
                continue;
            }
            if (audio && event.sampleOffset > position) {
                segmentEnd = std::min(segmentEnd, event.sampleOffset);
                break;
            }
            ++eventIndex;
            bool known = false;
            if (event.type == Event::kNoteOnEvent)
                known = heldNotes_.noteEvent(event.noteOn.pitch, event.noteOn.velocity > 0.0f);
            else if (event.type == Event::kNoteOffEvent)
                known = heldNotes_.noteEvent(event.noteOff.pitch, false);
            if (known) {
                const int note = heldNotes_.activeMidiNote();
                engine_.setActiveMidiNote(note);
                telemetry_.midiNote.exchange(note);
            }
        }

        // Comes after all changes due at position and before any of the segment is rendered, so
        // the segment starts with its new values.
        engine_.applyParameters(snapshot);

        // The engine takes the segment in runs of up to kRunFrames; the meters live in registers
        // for the segment, and the channel count is fixed per loop.
        double inputPeak = inputPeak_;
        double outputPeak = outputPeak_;
        const double decay = peakDecay_;
        uint64 leftBits = 0;
        uint64 rightBits = 0;
        // The channel count is a template argument, so the per-sample loops carry no run-time test
        // for it.
        auto runSegment = [&]<int kChannels>() {
            double left[kRunFrames];
            double right[kRunFrames];
            // A segment of 100 samples goes out as runs of 64 and 36.
            for (int32 runStart = position; runStart < segmentEnd; runStart += kRunFrames) {
                const int count = static_cast<int>(std::min<int32>(kRunFrames, segmentEnd - runStart));
                for (int i = 0; i < count; ++i) {
                    const int32 s = runStart + i;
                    // The whole run is copied before any output is written, so a host may pass the
                    // same buffer for input and output.
                    const double l = in[0] ? static_cast<double>(in[0][s]) : 0.0;
                    double r = l;
                    if constexpr (kChannels == 2) r = in[1] ? static_cast<double>(in[1][s]) : 0.0;
                    left[i] = l;
                    if constexpr (kChannels == 2) right[i] = r;
                    // A level that is not below infinity is infinite or not a number: it counts as 0.
                    const double inputLevel = kChannels == 2 ? std::max(std::fabs(l), std::fabs(r)) : std::fabs(l);
                    inputPeak = std::max(inputPeak * decay, inputLevel < kInfinity ? inputLevel : 0.0);
                    if (editorOpen) {
                        // Uses the same slot as the output loop below, which keeps input, side
                        // chain and output aligned; that is why ringPosition moves only after both
                        // loops.
                        const size_t slot = static_cast<size_t>((ringPosition + i) & kTelemetryRingMask);
                        const double beat = sideChain ? static_cast<double>(sideChain[s]) : 0.0;
                        const double mix = (l + r) * 0.5;
                        telemetry_.sideChainRing[slot].store(std::isfinite(beat) ? static_cast<float>(beat) : 0.0f,
                                                             std::memory_order_relaxed);
                        telemetry_.inputRing[slot].store(std::isfinite(mix) ? static_cast<float>(mix) : 0.0f,
                                                         std::memory_order_relaxed);
                    }
                }

                // In mono nothing has been put into right, yet the loop below reads it, so
                // processMonoFrames has to fill both arrays.
                if constexpr (kChannels == 2)
                    engine_.processFrames(left, right, count, snapshot);
                else
                    engine_.processMonoFrames(left, right, count, snapshot);

                for (int i = 0; i < count; ++i) {
                    const int32 s = runStart + i;
                    const double l = left[i];
                    const double r = right[i];
                    if (editorOpen) {
                        const size_t slot = static_cast<size_t>((ringPosition + i) & kTelemetryRingMask);
                        telemetry_.outputLeftRing[slot].store(static_cast<float>(l), std::memory_order_relaxed);
                        telemetry_.outputRightRing[slot].store(static_cast<float>(r), std::memory_order_relaxed);
                    }
                    outputPeak = std::max(outputPeak * decay, std::max(std::fabs(l), std::fabs(r)));
                    // The flags describe the samples as written: a value too small for the sample
                    // type is written as 0.
                    const Sample leftOut = static_cast<Sample>(l);
                    out[0][s] = leftOut;
                    leftBits |= nonZeroBits(leftOut);
                    // In mono the right result still counts for the peak and the ring, but there
                    // is no second buffer to write it to.
                    if constexpr (kChannels == 2) {
                        const Sample rightOut = static_cast<Sample>(r);
                        out[1][s] = rightOut;
                        rightBits |= nonZeroBits(rightOut);
                    }
                }
                if (editorOpen) ringPosition += count;
            }
        };
        // A call without audio has 0 channels and takes the mono branch, where the empty segment
        // leaves the null buffers untouched.
        if (channels == 2)
            runSegment.template operator()<2>();
        else
            runSegment.template operator()<1>();
        inputPeak_ = inputPeak;
        outputPeak_ = outputPeak;
        if (leftBits != 0) silenceMask &= ~uint64(1);
        if (rightBits != 0) silenceMask &= ~uint64(2);
        position = segmentEnd;
    } while (position < sampleCount);

    // Stored after the samples with the default sequentially consistent order, so a reader that
    // acquires the new position also sees the samples written before it.
    if (editorOpen) telemetry_.ringWritePosition.exchange(ringPosition & kTelemetryRingMask);
    // Without audio the output array may be null, so it is not touched.
    if (audio) data.outputs[0].silenceFlags = silenceMask;
}

} // namespace kv
