// Writes the seed corpus of the state, preset, value-text and process fuzzers: a few valid blocks
// of every version and a few broken ones, and a few process scripts from ordinary to hostile, so
// fuzzing starts deep inside each reader and inside every stage of the engine.
// Usage: kv_fuzz_seeds <fuzz/corpus folder>
#include "component/byte_order.h"
#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "component/state_stream.h"
#include "fuzz/process_script.h"
#include "tests/support/model_bytes.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Opening with trunc means a second run replaces a seed completely, with no old bytes left behind
// a shorter one. If the file cannot be opened, the stream is already failed, the write does
// nothing and the result is false.
bool writeSeed(const fs::path& folder, const std::string& name, const Bytes& bytes) {
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// An older state block: both banks' leading `count` values, then the tail as given.
Bytes olderState(std::string_view tag, std::uint32_t activeBank, int count, const Bytes& tail) {
    // Eight bytes hold the tag and the active bank, and each ID takes 16 because both banks store
    // it as an 8-byte double. With count 28 and no tail that is 8 + 448 = 456 bytes.
    kv::ByteWriter out(8 + 16 * static_cast<std::size_t>(count) + tail.size());
    out.tag(tag);
    out.u32(activeBank);
    // The banks follow one another whole: all values from seed 0.2 first, then all from seed 0.7.
    for (double seed : {0.2, 0.7}) {
        const kv::ParamSnapshot values = kv::distinctValues(seed);
        for (int id = 0; id < count; ++id) out.f64(values[static_cast<std::size_t>(id)]);
    }
    for (std::uint8_t b : tail) out.u8(b);
    return out.take();
}

// One set of values straight after the tag, with no bank word and no tail, so count 141 gives 4 +
// 1128 = 1132 bytes. A count below kParamCount writes the leading IDs only; it must not exceed the
// snapshot, which is indexed by ID.
Bytes preset(std::string_view tag, int count, const kv::ParamSnapshot& values) {
    kv::ByteWriter out(4 + 8 * static_cast<std::size_t>(count));
    out.tag(tag);
    for (int id = 0; id < count; ++id) out.f64(values[static_cast<std::size_t>(id)]);
    return out.take();
}

// The ID goes low byte first because the text fuzzer rebuilds it as data[0] | data[1] << 8; ID 300
// becomes 0x2C, 0x01. The text needs no length or terminator, since the fuzzer takes everything
// after the second byte.
Bytes valueText(int id, std::string_view text) {
    Bytes bytes{static_cast<std::uint8_t>(id & 0xff), static_cast<std::uint8_t>(id >> 8)};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

using kv::fuzz::ProcessScript;
using kv::fuzz::ScriptBlock;
using Steinberg::Vst::Event;
using Steinberg::Vst::ProcessContext;

// Callers give values in the parameter's own units; they are stored normalized because the process
// fuzzer hands them to setParamNormalized as they are. The count is not checked here, so a script
// must stay within kMaxScriptSettings (24); the largest one below adds 16.
void addSetting(ProcessScript& script, int id, double plain) {
    script.settings[script.settingCount++] = {static_cast<std::uint16_t>(id), kv::toNormalized(id, plain)};
}

// A block of a sung-like tone on matching buses, with the tempo and position given.
ScriptBlock toneBlock(int frames, int channels, double hz) {
    ScriptBlock block;
    block.frames = static_cast<std::int16_t>(frames);
    block.vocal.channels = block.output.channels = static_cast<std::uint8_t>(channels);
    block.signal = static_cast<std::uint8_t>(kv::fuzz::SignalKind::sine);
    block.amplitude = 0.5;
    block.frequencyHz = hz;
    block.context.present = 1;
    // Both flags are set while the musical position stays at its default of 0, so each block
    // claims to start at the same place unless the caller changes it.
    block.context.state = ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid;
    block.context.tempo = 120.0;
    return block;
}

// Points for one ID share a queue and keep the order of the calls, which is how a script gets
// unsorted offsets. A new ID opens the next queue, so queue indices follow the order of first use.
// Callers must stay within 12 queues and 8 points per queue.
void addPoint(ScriptBlock& block, std::uint32_t id, std::int32_t offset, double value) {
    for (int q = 0; q < block.queueCount; ++q) {
        auto& queue = block.queues[static_cast<std::size_t>(q)];
        if (queue.id == id) {
            queue.points[queue.pointCount++] = {offset, value};
            return;
        }
    }
    auto& queue = block.queues[block.queueCount++];
    queue.id = id;
    queue.points[queue.pointCount++] = {offset, value};
}

// The two zeros are the "fails" flag and the channel. Events also keep call order, whatever their
// offsets.
void addNote(ScriptBlock& block, std::uint16_t type, std::int32_t offset, std::int16_t pitch, double velocity) {
    block.events[block.eventCount++] = {type, 0, offset, pitch, 0, velocity};
}

// Each pair is a seed's file name and its script. The later scripts start as copies of the first,
// so whatever they leave alone is still the plain stereo tone.
std::vector<std::pair<std::string, ProcessScript>> processScripts() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<std::pair<std::string, ProcessScript>> scripts;

    // The rate stays at its default index 5, 48000 Hz, and the 512-frame blocks exactly fill the
    // default maxBlockFrames.
    ProcessScript defaults;
    defaults.blockCount = 4;
    for (int b = 0; b < 4; ++b) defaults.blocks[static_cast<std::size_t>(b)] = toneBlock(512, 2, 233.0);
    scripts.emplace_back("defaults-stereo-48k", defaults);

    ProcessScript midi = defaults;
    // Index 4 of kScriptRates is 44100 Hz, so the 441-frame blocks below last 10 ms each.
    midi.rate = 4;
    addSetting(midi, kv::kSource, 1);
    for (int b = 0; b < 4; ++b) midi.blocks[static_cast<std::size_t>(b)] = toneBlock(441, 1, 190.0);
    // The later note is listed first, so the events arrive out of time order.
    addNote(midi.blocks[0], Event::kNoteOnEvent, 300, 60, 0.8);
    addNote(midi.blocks[0], Event::kNoteOnEvent, 100, 64, 0.8);
    addNote(midi.blocks[1], Event::kNoteOffEvent, 20, 64, 0.0);
    // A note-on with velocity 0, which MIDI treats as a note-off.
    addNote(midi.blocks[1], Event::kNoteOnEvent, 40, 67, 0.0);
    // Offsets -5 and 9000 both lie outside the 441-frame block, and pitches 300 and -3 outside
    // MIDI's 0..127.
    addNote(midi.blocks[2], Event::kNoteOnEvent, -5, 300, 1.0);
    addNote(midi.blocks[2], Event::kNoteOnEvent, 9000, -3, nan);
    scripts.emplace_back("mono-midi-notes-44k", midi);

    ProcessScript automation = defaults;
    ScriptBlock& a = automation.blocks[1];
    // The offsets run 300, 100, -40 within one queue: backwards, and finally before the block
    // starts.
    addPoint(a, kv::kRetune, 300, 0.1);
    addPoint(a, kv::kRetune, 100, 0.9);
    addPoint(a, kv::kRetune, -40, nan);
    addPoint(a, kv::kOutput, 600, inf);
    addPoint(a, kv::kTranspose, 5000, 1.0);
    // kParamCount is the first ID past the catalogue, and the next one is the largest a 32-bit ID
    // can hold.
    addPoint(a, kv::kParamCount, 0, 0.5);
    addPoint(a, 0xFFFFFFFFu, 10, 0.5);
    addPoint(a, kv::kCeiling, 256, 0.5);
    // Index 1 is the second queue opened above, the one for kOutput; adding a point for a new ID
    // before it would move this fault to another queue.
    a.queues[1].faults = 2;
    automation.blocks[2].noChanges = 1;
    // The list announces one queue but answers null when asked for it.
    automation.blocks[3].queueCount = 1;
    automation.blocks[3].queues[0].faults = 1;
    scripts.emplace_back("automation-hostile", automation);

    ProcessScript everything = defaults;
    everything.sampleSize = Steinberg::Vst::kSample64;
    for (auto [id, plain] : std::initializer_list<std::pair<int, double>>{
             {kv::kHarmony, 100}, {kv::kDouble, 100}, {kv::kSynth, 100}, {kv::kVocoder, 60}, {kv::kRingMod, 40},
             {kv::kDrive, 50}, {kv::kBitDepth, 8}, {kv::kCeiling, -6}, {kv::kNoiseGate, -50}, {kv::kDeEss, 50},
             {kv::kBody, 4}, {kv::kShine, -3}, {kv::kDcFilter, 1}, {kv::kStereo, 150}, {kv::kGate, 2}, {kv::kRepeat, 40}})
        addSetting(everything, id, plain);
    // A peak of 4.0 is about 12 dB above full scale, well over the -6 dB ceiling (about 0.5), so
    // the fuzzer's ceiling check is put to work.
    for (int b = 0; b < 4; ++b) everything.blocks[static_cast<std::size_t>(b)].amplitude = 4.0;
    scripts.emplace_back("every-layer-and-effect-64bit-ceiling", everything);

    ProcessScript buffers = defaults;
    buffers.blockCount = 6;
    // Bit 1 + c removes channel c, so 4 takes away the second channel. Block 0 also flags that
    // channel as silent, while block 1 leaves it unflagged.
    buffers.blocks[0].vocal.missing = 4;
    buffers.blocks[0].vocal.silenceFlags = 2;
    buffers.blocks[1].vocal.missing = 4;
    // Here bit 1 removes the first output channel; the next block instead offers one output
    // channel for two vocal ones.
    buffers.blocks[2].output.missing = 2;
    buffers.blocks[3].output.channels = 1;
    // A call with no frames and no input bus that still carries a parameter change, at an offset
    // far past its end.
    buffers.blocks[4] = toneBlock(0, 2, 233.0);
    buffers.blocks[4].inputCount = 0;
    addPoint(buffers.blocks[4], kv::kMix, 4000, 0.25);
    buffers.blocks[5] = toneBlock(-64, 3, 233.0);
    scripts.emplace_back("hostile-buffers", buffers);

    ProcessScript specials = defaults;
    specials.blocks[0].specialCount = 4;
    specials.blocks[0].specials[0] = {3, 0, static_cast<std::uint8_t>(kv::fuzz::SpecialValue::nan)};
    specials.blocks[0].specials[1] = {7, 1, static_cast<std::uint8_t>(kv::fuzz::SpecialValue::minusInfinity)};
    specials.blocks[0].specials[2] = {11, 0, static_cast<std::uint8_t>(kv::fuzz::SpecialValue::huge)};
    specials.blocks[0].specials[3] = {13, 1, static_cast<std::uint8_t>(kv::fuzz::SpecialValue::denormal)};
    // The tempo flag set by toneBlock stays on, so the NaN is presented as a valid tempo.
    specials.blocks[1].context.tempo = nan;
    specials.blocks[1].context.projectTimeMusic = -1e9;
    specials.blocks[2].context.projectTimeMusic = 1e300;
    specials.blocks[3].beat.channels = 2;
    specials.blocks[3].inputCount = 2;
    // Four times the announced maximum of 512 frames, yet not above kMaxScriptFrames, so the
    // fuzzer plays it uncut.
    specials.blocks[3].frames = 2048;
    scripts.emplace_back("special-samples-and-context", specials);

    ProcessScript ultra = defaults;
    ultra.rate = 6;
    ultra.processMode = Steinberg::Vst::kOffline;
    addSetting(ultra, kv::kQuality, 2);
    addSetting(ultra, kv::kSource, 2);
    scripts.emplace_back("ultra-offline-96k-pattern", ultra);

    ProcessScript lowRate = defaults;
    // Index 1 is 1000 Hz; the 233 Hz tone still fits below half that rate.
    lowRate.rate = 1;
    addSetting(lowRate, kv::kQuality, 1);
    scripts.emplace_back("live-1000hz", lowRate);
    return scripts;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    bool ok = true;

    const fs::path state = root / "state_reader_fuzz";
    kv::ComponentModel fresh;
    kv::ComponentModel busy;
    kv::makeBusy(busy);
    Bytes version4Tail(264, 0);
    // The three bytes set are 0, 9 and 146; the others stay 0. The 141 in the last index is the
    // value count per bank passed for KVN4 below.
    version4Tail[0] = 1;
    version4Tail[2 + 7] = 1;
    version4Tail[2 + 141 + 3] = 1;
    // The &= does not short-circuit, so the remaining seeds are still written after one fails.
    ok &= writeSeed(state, "kvn5-defaults", kv::encodeState(fresh));
    ok &= writeSeed(state, "kvn5-busy-bank-b", kv::encodeState(busy));
    ok &= writeSeed(state, "kvn4", olderState("KVN4", 1, 141, version4Tail));
    ok &= writeSeed(state, "kvn2", olderState("KVN2", 0, 28, {}));
    ok &= writeSeed(state, "kvn1", olderState("KVN1", 1, 24, {}));
    // Differs from the KVN2 seed in its tag alone.
    ok &= writeSeed(state, "kvn3-refused", olderState("KVN3", 0, 28, {}));
    Bytes truncated = kv::encodeState(busy);
    truncated.resize(kv::kStateSize - 1);
    ok &= writeSeed(state, "kvn5-short", truncated);
    Bytes bankTwo = kv::encodeState(fresh);
    // Byte 4 comes right after the four-byte tag; the active bank is 0 or 1 in the older blocks
    // above.
    bankTwo[4] = 2;
    ok &= writeSeed(state, "kvn5-bank-2", bankTwo);

    const fs::path presets = root / "preset_reader_fuzz";
    const kv::ParamSnapshot sound = kv::distinctValues(0.45);
    kv::ParamSnapshot outOfRange = kv::defaultPlainValues();
    // A single value differs from the defaults, so any difference from the kvv1-defaults seed
    // comes down to it.
    outOfRange[kv::kTranspose] = 13;
    kv::ParamSnapshot notANumber = kv::defaultPlainValues();
    notANumber[kv::kMix] = std::numeric_limits<double>::quiet_NaN();
    ok &= writeSeed(presets, "kvv1-defaults", preset("KVV1", kv::kParamCount, kv::defaultPlainValues()));
    ok &= writeSeed(presets, "kvv1-sound", preset("KVV1", kv::kParamCount, sound));
    ok &= writeSeed(presets, "kv04", preset("KV04", 141, sound));
    ok &= writeSeed(presets, "kv02", preset("KV02", 28, sound));
    ok &= writeSeed(presets, "kv01", preset("KV01", 24, sound));
    // One value, or eight bytes, shorter than the other KVV1 seeds.
    ok &= writeSeed(presets, "kvv1-349-values", preset("KVV1", kv::kParamCount - 1, sound));
    ok &= writeSeed(presets, "kvv1-transpose-13", preset("KVV1", kv::kParamCount, outOfRange));
    ok &= writeSeed(presets, "kvv1-nan", preset("KVV1", kv::kParamCount, notANumber));
    ok &= writeSeed(presets, "unknown-tag", preset("KV03", kv::kParamCount, sound));

    const fs::path texts = root / "param_text_fuzz";
    ok &= writeSeed(texts, "retune-ms", valueText(kv::kRetune, "40 ms"));
    ok &= writeSeed(texts, "output-db", valueText(kv::kOutput, "12 dB"));
    ok &= writeSeed(texts, "output-word", valueText(kv::kOutput, "loud"));
    ok &= writeSeed(texts, "bit-depth-off", valueText(kv::kBitDepth, "off"));
    ok &= writeSeed(texts, "voice-level-mute", valueText(kv::voiceLevelId(3), "MUTE"));
    ok &= writeSeed(texts, "step-note", valueText(kv::stepNoteId(1), "c#4"));
    ok &= writeSeed(texts, "step-note-auto", valueText(kv::stepNoteId(40), "Auto"));
    ok &= writeSeed(texts, "scale-name", valueText(kv::kScale, "minor pentatonic"));
    ok &= writeSeed(texts, "gate-number", valueText(kv::kGate, "2"));
    ok &= writeSeed(texts, "length", valueText(kv::kLength, "64"));
    // Combines a leading space, a sign, an exponent and a unit: -15 st. The next text overflows a
    // double.
    ok &= writeSeed(texts, "transpose-exponent", valueText(kv::kTranspose, " -1.5e1 st"));
    ok &= writeSeed(texts, "reference-huge", valueText(kv::kReference, "1e999"));

    const fs::path process = root / "process_fuzz";
    // writeScript goes through the same visit() as the fuzzer's reader, so after a layout change
    // these seeds must be generated again to keep their meaning.
    for (const auto& [name, script] : processScripts()) ok &= writeSeed(process, name, kv::fuzz::writeScript(script));

    if (!ok) std::fprintf(stderr, "could not write every seed under %s\n", root.c_str());
    return ok ? 0 : 1;
}
