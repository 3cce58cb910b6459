#include "component/preset_file.h"

#include "component/atomic_file.h"
#include "component/byte_order.h"
#include "component/live_edit.h"
#include "component/stored_values.h"

#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace kv {
namespace {

constexpr std::string_view kCurrentTag = "KVV1";

struct PresetVersion {
    std::string_view tag;
    int storedParams;
};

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
    ParamSnapshot values = storedBlockBase();
    for (int id = 0; id < version->storedParams; ++id) {
        const std::optional<double> value = reader.f64();
        if (!value) return std::nullopt;
        values[static_cast<size_t>(id)] = *value;
    }
    if (!allInRange(values)) return std::nullopt;
    values[kBypass] = liveBypass;
    return values;
}

std::optional<ParamSnapshot> readPresetValues(const std::filesystem::path& path, double liveBypass) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // Only the longest version's bytes matter; anything after them is ignored unread.
    std::array<std::uint8_t, kPresetFileSize> buffer{};
    size_t filled = 0;
    bool readFailed = false;
    while (filled < buffer.size()) {
        const ssize_t got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) readFailed = true;
        if (got <= 0) break;
        filled += static_cast<size_t>(got);
    }
    const bool closed = ::close(fd) == 0;
    if (readFailed || !closed) return std::nullopt;
    return readPresetValues(std::span<const std::uint8_t>(buffer.data(), filled), liveBypass);
}

void applyPreset(const ParamSnapshot& values, const ComponentModel& model, EditSink& sink) {
    sendChangedValues(model, values, sink);
}

} // namespace kv
