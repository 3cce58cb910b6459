/*
 * Stores the live values as a four-byte tag followed by one 64-bit float per parameter in ID
 * order, and reads this layout and three shorter ones. Reading picks the layout by tag, lays the
 * stored values over a base snapshot, range-checks the whole and keeps the live "Bypass". Nothing
 * live changes until applyPreset passes the result on as edits.
 */
#include "component/preset_file.h"

#include "component/atomic_file.h"
#include "component/byte_order.h"
#include "component/live_edit.h"
#include "component/stored_values.h"

#include <array>
#include <fstream>
#include <string>
#include <vector>

namespace kv {
namespace {

constexpr std::string_view kCurrentTag = "KVV1";

struct PresetVersion {
    std::string_view tag;
    int storedParams;
};

// Each layout holds the first storedParams IDs, so IDs must keep their numbers for older files to
// read correctly. "KV01" needs 4 + 8 * 24 = 196 bytes.
constexpr std::array<PresetVersion, 4> kVersions{{
    {"KV01", 24},
    {"KV02", 28},
    {"KV04", 141},
    {kCurrentTag, kParamCount},
}};

static_assert(4 + 8 * kParamCount == kPresetFileSize);

} // namespace

bool writePresetFile(const std::filesystem::path& path, const ParamSnapshot& liveValues) {
    ByteWriter out(kPresetFileSize);
    out.tag(kCurrentTag);
    for (double value : liveValues) out.f64(value);
    return writeFileAtomically(path, out.take());
}

std::optional<ParamSnapshot> readPresetValues(std::span<const std::uint8_t> bytes, double liveBypass) {
    const PresetVersion* version = nullptr;
    for (const PresetVersion& candidate : kVersions)
        if (hasTag(bytes, candidate.tag)) version = &candidate;
    if (version == nullptr) return std::nullopt;

    ByteReader reader(bytes.subspan(4));
    // IDs beyond the stored ones keep the base's values.
    ParamSnapshot values = storedBlockBase();
    for (int id = 0; id < version->storedParams; ++id) {
        const std::optional<double> value = reader.f64();
        if (!value) return std::nullopt;
        values[static_cast<size_t>(id)] = *value;
    }
    // Checked before "Bypass" is replaced, so an out-of-range value there refuses the file too.
    if (!allInRange(values)) return std::nullopt;
    values[kBypass] = liveBypass;
    return values;
}

std::optional<ParamSnapshot> readPresetValues(const std::filesystem::path& path, double liveBypass) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    // Only the longest version's bytes matter; anything after them is ignored unread.
    std::array<std::uint8_t, kPresetFileSize> buffer{};
    file.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    const auto filled = static_cast<size_t>(file.gcount());
    // A short file ends the read with eof; only a failure of the stream itself is an error.
    if (file.bad()) return std::nullopt;
    return readPresetValues(std::span<const std::uint8_t>(buffer.data(), filled), liveBypass);
}

void applyPreset(const ParamSnapshot& values, const ComponentModel& model, EditSink& sink) {
    sendChangedValues(model, values, sink);
}

} // namespace kv
