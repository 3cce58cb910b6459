// Fuzzes the Scala reader with any text and key. An accepted tuning, applied to a model, must
// leave "Custom" selected and every value in range, and touch nothing but the scale, the custom
// switches and the note offsets; a refused one must leave the model exactly as it was.
// Input: first byte the key (any signed value, to cover keys outside the octave), then the text.
#include "component/component_model.h"
#include "component/edit_sink.h"
#include "component/param_text.h"
#include "component/scala_import.h"
#include "tests/support/model_bytes.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

class StoringSink final : public kv::EditSink {
public:
    explicit StoringSink(kv::ComponentModel& model) : model_(model) {}
    void setParameter(int id, double normalized) override { model_.storeNormalized(id, normalized); }
    void markDirty() override {}

private:
    kv::ComponentModel& model_;
};

void require(bool condition) {
    if (!condition) std::abort();
}

bool isTuned(int id) {
    return id == kv::kScale || (id >= kv::kCustomFirst && id < kv::kCustomFirst + kv::kPitchClasses) ||
           (id >= kv::kOffsetFirst && id < kv::kOffsetFirst + kv::kPitchClasses);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int key = static_cast<std::int8_t>(data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    static kv::ComponentModel model;
    const auto bytesBefore = kv::modelBytes(model);
    const kv::ParamSnapshot before = model.plainSnapshot();

    const std::optional<kv::ScalaTuning> tuning = kv::readScalaTuning(text, key);
    if (!tuning) {
        require(kv::modelBytes(model) == bytesBefore);
        return 0;
    }

    const int root = ((key % kv::kPitchClasses) + kv::kPitchClasses) % kv::kPitchClasses;
    require(tuning->pitchClassOn[static_cast<std::size_t>(root)]);
    require(tuning->offsetCents[static_cast<std::size_t>(root)] == 0.0);
    for (int p = 0; p < kv::kPitchClasses; ++p) {
        const double cents = tuning->offsetCents[static_cast<std::size_t>(p)];
        // A degree is anchored on its nearest semitone, so it can never be more than 50 cents off.
        require(std::isfinite(cents) && std::fabs(cents) <= 50.0);
        if (!tuning->pitchClassOn[static_cast<std::size_t>(p)]) require(cents == 0.0);
    }

    StoringSink sink(model);
    kv::applyTuning(*tuning, model, sink);
    const kv::ParamSnapshot after = model.plainSnapshot();
    require(after[kv::kScale] == 11);
    require(kv::modelIsConsistent(model));
    for (int id = 0; id < kv::kParamCount; ++id) {
        const auto i = static_cast<std::size_t>(id);
        require(kv::isStorablePlain(id, after[i]));
        if (!isTuned(id)) require(after[i] == before[i]);
    }
    return 0;
}
