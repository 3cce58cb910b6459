// Writes the seed corpus of the state, preset and value-text fuzzers: a few valid blocks of every
// version and a few broken ones, so fuzzing starts deep inside each reader.
// Usage: kv_fuzz_seeds <fuzz/corpus folder>
#include "component/byte_order.h"
#include "component/param_catalogue.h"
#include "component/state_stream.h"
#include "tests/support/model_bytes.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

bool writeSeed(const fs::path& folder, const std::string& name, const Bytes& bytes) {
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// An older state block: both banks' leading `count` values, then the tail as given.
Bytes olderState(std::string_view tag, std::uint32_t activeBank, int count, const Bytes& tail) {
    kv::ByteWriter out(8 + 16 * static_cast<std::size_t>(count) + tail.size());
    out.tag(tag);
    out.u32(activeBank);
    for (double seed : {0.2, 0.7}) {
        const kv::ParamSnapshot values = kv::distinctValues(seed);
        for (int id = 0; id < count; ++id) out.f64(values[static_cast<std::size_t>(id)]);
    }
    for (std::uint8_t b : tail) out.u8(b);
    return out.take();
}

Bytes preset(std::string_view tag, int count, const kv::ParamSnapshot& values) {
    kv::ByteWriter out(4 + 8 * static_cast<std::size_t>(count));
    out.tag(tag);
    for (int id = 0; id < count; ++id) out.f64(values[static_cast<std::size_t>(id)]);
    return out.take();
}

Bytes valueText(int id, std::string_view text) {
    Bytes bytes{static_cast<std::uint8_t>(id & 0xff), static_cast<std::uint8_t>(id >> 8)};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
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
    version4Tail[0] = 1;
    version4Tail[2 + 7] = 1;
    version4Tail[2 + 141 + 3] = 1;
    ok &= writeSeed(state, "kvn5-defaults", kv::encodeState(fresh));
    ok &= writeSeed(state, "kvn5-busy-bank-b", kv::encodeState(busy));
    ok &= writeSeed(state, "kvn4", olderState("KVN4", 1, 141, version4Tail));
    ok &= writeSeed(state, "kvn2", olderState("KVN2", 0, 28, {}));
    ok &= writeSeed(state, "kvn1", olderState("KVN1", 1, 24, {}));
    ok &= writeSeed(state, "kvn3-refused", olderState("KVN3", 0, 28, {}));
    Bytes truncated = kv::encodeState(busy);
    truncated.resize(kv::kStateSize - 1);
    ok &= writeSeed(state, "kvn5-short", truncated);
    Bytes bankTwo = kv::encodeState(fresh);
    bankTwo[4] = 2;
    ok &= writeSeed(state, "kvn5-bank-2", bankTwo);

    const fs::path presets = root / "preset_reader_fuzz";
    const kv::ParamSnapshot sound = kv::distinctValues(0.45);
    kv::ParamSnapshot outOfRange = kv::defaultPlainValues();
    outOfRange[kv::kTranspose] = 13;
    kv::ParamSnapshot notANumber = kv::defaultPlainValues();
    notANumber[kv::kMix] = std::numeric_limits<double>::quiet_NaN();
    ok &= writeSeed(presets, "kvv1-defaults", preset("KVV1", kv::kParamCount, kv::defaultPlainValues()));
    ok &= writeSeed(presets, "kvv1-sound", preset("KVV1", kv::kParamCount, sound));
    ok &= writeSeed(presets, "kv04", preset("KV04", 141, sound));
    ok &= writeSeed(presets, "kv02", preset("KV02", 28, sound));
    ok &= writeSeed(presets, "kv01", preset("KV01", 24, sound));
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
    ok &= writeSeed(texts, "transpose-exponent", valueText(kv::kTranspose, " -1.5e1 st"));
    ok &= writeSeed(texts, "reference-huge", valueText(kv::kReference, "1e999"));

    if (!ok) std::fprintf(stderr, "could not write every seed under %s\n", root.c_str());
    return ok ? 0 : 1;
}
