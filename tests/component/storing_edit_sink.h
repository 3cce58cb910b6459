// An edit sink for tests: stores each edit into the model the way the component's setter would
// and records what it was sent.
#pragma once

#include "component/component_model.h"
#include "component/edit_sink.h"

#include <utility>
#include <vector>

namespace kv {

class StoringEditSink final : public EditSink {
public:
    explicit StoringEditSink(ComponentModel& model) : model_(model) {}

    void setParameter(int id, double normalized) override {
        edits.emplace_back(id, normalized);
        model_.storeNormalized(id, normalized);
    }
    void markDirty() override { ++dirtyMarks; }

    std::vector<std::pair<int, double>> edits;
    int dirtyMarks = 0;

private:
    ComponentModel& model_;
};

} // namespace kv
