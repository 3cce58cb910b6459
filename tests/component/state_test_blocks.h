// Hand-built stored blocks for the state and preset tests, written independently of the
// component's own encoder so that a byte-order or offset mistake there cannot cancel out.
#pragma once

#include "component/component_model.h"
#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "tests/support/model_bytes.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace kv {

// The builders copy numbers as they lie in memory.
static_assert(std::endian::native == std::endian::little);

struct TestBlock {
    std::vector<std::uint8_t> bytes;

    TestBlock& tag(std::string_view fourChars) {
        for (char c : fourChars) bytes.push_back(static_cast<std::uint8_t>(c));
        return *this;
    }
    TestBlock& u32(std::uint32_t value) { return raw(&value, sizeof value); }
    TestBlock& f64(double value) { return raw(&value, sizeof value); }
    TestBlock& values(const ParamSnapshot& snapshot, int count) {
        for (int id = 0; id < count; ++id) f64(snapshot[static_cast<size_t>(id)]);
        return *this;
    }
    TestBlock& fill(std::uint8_t byte, std::size_t count) {
        bytes.insert(bytes.end(), count, byte);
        return *this;
    }
    TestBlock& raw(const void* data, std::size_t size) {
        const auto* first = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), first, first + size);
        return *this;
    }
};

inline double readDoubleAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    double value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

inline void writeDoubleAt(std::vector<std::uint8_t>& bytes, std::size_t offset, double value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

} // namespace kv
