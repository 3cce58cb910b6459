// What the libFuzzer harnesses share: a failed property aborts, so libFuzzer records the input.
#pragma once

#include "component/component_model.h"
#include "component/edit_sink.h"
#include "tests/support/model_bytes.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace kv::fuzz {

inline void require(bool condition) {
    if (!condition) std::abort();
}

// Stores each edit straight into the model, as the component's setter would.
class StoringSink final : public EditSink {
public:
    explicit StoringSink(ComponentModel& model) : model_(model) {}
    void setParameter(int id, double normalized) override {
        require(isValidId(id));
        model_.storeNormalized(id, normalized);
    }
    void markDirty() override {}

private:
    static bool isValidId(int id) { return id >= 0 && id < kParamCount; }
    ComponentModel& model_;
};

// One busy model shared by all inputs, with its bytes taken once; an input that changes it puts
// it back with restore(), so each input starts from the same model without rebuilding it.
struct BusyModel {
    BusyModel() {
        makeBusy(model);
        bytes = modelBytes(model);
    }
    bool unchanged() const { return modelBytes(model) == bytes; }
    void restore() { makeBusy(model); }

    ComponentModel model;
    std::vector<std::uint8_t> bytes;
};

} // namespace kv::fuzz
