// Little-endian encoding for the persistent formats (state stream, preset files), written byte by
// byte so the layout never depends on the host's byte order or on struct padding.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {

class ByteWriter {
public:
    explicit ByteWriter(std::size_t expectedSize) { bytes_.reserve(expectedSize); }

    void tag(std::string_view fourChars) {
        for (char c : fourChars) bytes_.push_back(static_cast<std::uint8_t>(c));
    }
    void u8(std::uint8_t value) { bytes_.push_back(value); }
    void u32(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    void f64(double value) {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        for (int shift = 0; shift < 64; shift += 8) bytes_.push_back(static_cast<std::uint8_t>(bits >> shift));
    }

    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

// Reads forward through a block; every read answers nothing once the block is too short.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::optional<std::span<const std::uint8_t>> take(std::size_t count) {
        if (bytes_.size() - position_ < count) return std::nullopt;
        const auto part = bytes_.subspan(position_, count);
        position_ += count;
        return part;
    }
    std::optional<std::uint32_t> u32() {
        const auto part = take(4);
        if (!part) return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = (value << 8) | (*part)[static_cast<std::size_t>(i)];
        return value;
    }
    std::optional<double> f64() {
        const auto part = take(8);
        if (!part) return std::nullopt;
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = (bits << 8) | (*part)[static_cast<std::size_t>(i)];
        return std::bit_cast<double>(bits);
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// Whether the first four bytes of `bytes` spell `fourChars`.
inline bool hasTag(std::span<const std::uint8_t> bytes, std::string_view fourChars) {
    if (bytes.size() < 4) return false;
    for (std::size_t i = 0; i < 4; ++i)
        if (bytes[i] != static_cast<std::uint8_t>(fourChars[i])) return false;
    return true;
}

} // namespace kv
