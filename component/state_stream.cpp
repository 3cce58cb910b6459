/*
 * Writes the component state as one fixed-size block and reads it back from any version listed in
 * kVersions. A block is a 4-byte tag, the active bank as a 32-bit number, two banks of doubles
 * and, in the later versions, a tail of settings. The version table drives both stateBlockSize,
 * which tells a caller how many bytes to fetch, and decodeState, which parses into local banks and
 * touches the model only after the last check. encodeState writes the newest layout alone.
 */
#include "component/state_stream.h"

#include "component/byte_order.h"
#include "component/param_text.h"
#include "component/stored_values.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace kv {
namespace {

constexpr std::string_view kCurrentTag = "KVN5";

// One accepted version of the block: how many leading parameters each bank stores and how long
// the settings tail after the banks is (0: no tail, the settings are left alone).
struct StateVersion {
    std::string_view tag;
    int storedParams;
    std::size_t tailBytes;
    int storedLocks;
    int storedFavorites;
};

// KVN1 has no tail: 8 + 2 * 8 * 24 = 392 bytes. KVN4 takes 8 + 2 * 8 * 141 + 264 = 2528, and its
// tail uses 2 + 141 + 120 = 263 bytes, which leaves one of padding. The current version has to
// stay last, because the size assertion below reads back().
constexpr std::array<StateVersion, 4> kVersions{{
    {"KVN1", 24, 0, 0, 0},
    {"KVN2", 28, 0, 0, 0},
    {"KVN4", 141, 264, 141, 120},
    {kCurrentTag, kParamCount, 576, kParamCount, kSoundCount},
}};

// The tail starts with language and theme, then locks, then favourites; the rest is padding.
constexpr std::size_t kTailSettingsBytes = 2;

constexpr bool tailsHoldWhatTheyStore() {
    for (const StateVersion& version : kVersions)
        if (version.tailBytes != 0 &&
            version.tailBytes < kTailSettingsBytes + static_cast<std::size_t>(version.storedLocks + version.storedFavorites))
            return false;
    return true;
}
// decodeState cuts the locks and favourites out of the tail with subspan, which does not report a
// bad range; this keeps both cuts inside.
static_assert(tailsHoldWhatTheyStore());
// 6184 - 8 - 576 leaves 5600 bytes, so two banks of 350 doubles. Changing kParamCount stops the
// build here until the sizes agree again.
static_assert(8 + 2 * 8 * kParamCount + kVersions.back().tailBytes == kStateSize);

const StateVersion* findVersion(std::span<const std::uint8_t> bytes) {
    for (const StateVersion& version : kVersions)
        if (hasTag(bytes, version.tag)) return &version;
    return nullptr;
}

std::optional<ParameterBank> readBank(ByteReader& reader, int storedParams) {
    // Parameters the block does not store keep their base value: for KVN1 those are IDs 24 and up.
    ParameterBank bank = storedBlockBase();
    for (int id = 0; id < storedParams; ++id) {
        const std::optional<double> value = reader.f64();
        if (!value) return std::nullopt;
        bank[static_cast<size_t>(id)] = *value;
    }
    return bank;
}

void quantize(ParameterBank& bank) {
    for (int id = 0; id < kParamCount; ++id) {
        double& value = bank[static_cast<size_t>(id)];
        value = toPlain(id, toNormalized(id, value));
    }
}

std::uint8_t asFlag(std::uint8_t byte) { return byte != 0 ? 1 : 0; }

} // namespace

std::size_t stateBlockSize(std::span<const std::uint8_t> header) {
    const StateVersion* version = findVersion(header);
    if (!version) return 0;
    return kStateHeaderSize + 2 * 8 * static_cast<std::size_t>(version->storedParams) + version->tailBytes;
}

std::vector<std::uint8_t> encodeState(const ComponentModel& model) {
    const int active = model.activeBank;
    std::array<ParameterBank, 2> slots = model.banks;
    // The live values replace the active slot in a local copy, so model.banks itself stays
    // unchanged.
    slots[static_cast<size_t>(active)] = model.plainSnapshot();

    ByteWriter out(kStateSize);
    out.tag(kCurrentTag);
    out.u32(static_cast<std::uint32_t>(active));
    for (const ParameterBank& bank : slots)
        for (double value : bank) out.f64(value);
    out.u8(model.uiTurkish);
    out.u8(model.uiLightTheme);
    for (std::uint8_t lock : model.presetLocks) out.u8(lock);
    for (std::uint8_t favorite : model.favorites) out.u8(favorite);
    for (int i = 0; i < 8; ++i) out.u8(0);
    return out.take();
}

bool decodeState(ComponentModel& model, std::span<const std::uint8_t> bytes) {
    ByteReader reader(bytes);
    // The tag is only stepped over here; findVersion reads it from the start of bytes.
    if (!reader.take(4)) return false;
    const std::optional<std::uint32_t> activeBank = reader.u32();
    if (!activeBank || *activeBank > 1) return false;
    const StateVersion* version = findVersion(bytes);
    if (version == nullptr) return false;

    std::array<ParameterBank, 2> banks;
    for (ParameterBank& bank : banks) {
        std::optional<ParameterBank> read = readBank(reader, version->storedParams);
        if (!read) return false;
        bank = *read;
    }
    for (ParameterBank& bank : banks) {
        // The raw values are checked before the round trip through toNormalized, so a bad number
        // is refused rather than converted.
        if (!allInRange(bank)) return false;
        quantize(bank);
    }

    std::optional<std::span<const std::uint8_t>> tail;
    if (version->tailBytes != 0) {
        tail = reader.take(version->tailBytes);
        if (!tail) return false;
    }

    // Everything is read and checked; from here on the state is accepted.
    if (tail) {
        const std::span<const std::uint8_t> settings = *tail;
        model.uiTurkish = asFlag(settings[0]);
        model.uiLightTheme = asFlag(settings[1]);
        const auto locks = settings.subspan(kTailSettingsBytes, static_cast<size_t>(version->storedLocks));
        const auto favorites = settings.subspan(kTailSettingsBytes + locks.size(), static_cast<size_t>(version->storedFavorites));
        // An older tail can be shorter than the arrays: KVN4 fills 141 locks, and those after them
        // must end at 0 instead of keeping the previous state.
        model.presetLocks.fill(0);
        model.favorites.fill(0);
        std::transform(locks.begin(), locks.end(), model.presetLocks.begin(), asFlag);
        std::transform(favorites.begin(), favorites.end(), model.favorites.begin(), asFlag);
    }
    model.activeBank = static_cast<int>(*activeBank);
    model.banks = banks;
    const ParameterBank& live = banks[*activeBank];
    for (int id = 0; id < kParamCount; ++id)
        model.storeNormalized(id, quantizeNormalized(id, toNormalized(id, live[static_cast<size_t>(id)])));
    return true;
}

} // namespace kv
