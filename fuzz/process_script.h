// What the process fuzzer plays through the component: a set-up, a few parameter writes and a
// few blocks, each with its buses, signal, automation queues, note events and process context.
// The byte layout is defined once, by visit(): the fuzzer reads any bytes through it (missing
// bytes read as 0) and the seed generator writes scripts through it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

namespace kv::fuzz {

// Sample rates a script can choose: the accepted extremes' neighbourhood and the common ones.
inline constexpr std::array<double, 8> kScriptRates = {999.0, 1000.0, 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0};
inline constexpr int kMaxScriptSettings = 24;
inline constexpr int kMaxScriptBlocks = 6;
inline constexpr int kMaxScriptFrames = 2048;
inline constexpr int kMaxScriptQueues = 12;
inline constexpr int kMaxScriptPoints = 8;
inline constexpr int kMaxScriptEvents = 16;
inline constexpr int kMaxScriptSpecials = 16;

struct ScriptSetting {
    std::uint16_t id = 0;   // may lie outside the catalogue
    double normalized = 0.0;
};

struct ScriptBus {
    std::uint8_t channels = 0;      // 0..3 are used as given
    std::uint8_t missing = 0;       // bit 0: no channel array; bit 1 + c: channel c has no buffer
    std::uint8_t silenceFlags = 0;  // input buses: the host's flags; output bus: what it leaves there
};

enum class SignalKind : std::uint8_t { silence, sine, noise, specialsOnly };

// Values a host might hand over, placed at single frames.
enum class SpecialValue : std::uint8_t { nan, plusInfinity, minusInfinity, huge, denormal, minusZero, twoMillion };

struct ScriptSpecial {
    std::uint16_t frame = 0;
    std::uint8_t channel = 0;
    std::uint8_t value = 0;  // a SpecialValue
};

struct ScriptPoint {
    std::int32_t offset = 0;
    double value = 0.0;
};

struct ScriptQueue {
    std::uint32_t id = 0;
    std::uint8_t faults = 0;  // bit 0: the list answers no queue here; bit 1: every second fetch fails
    std::uint8_t pointCount = 0;
    std::array<ScriptPoint, kMaxScriptPoints> points{};
};

struct ScriptEvent {
    std::uint16_t type = 0;  // Event::EventTypes, or anything else
    std::uint8_t fails = 0;  // non-zero: the list fails to fetch this one
    std::int32_t offset = 0;
    std::int16_t pitch = 0;
    std::int16_t channel = 0;
    double velocity = 0.0;
};

struct ScriptContext {
    std::uint8_t present = 0;
    std::uint32_t state = 0;  // ProcessContext::StatesAndFlags
    double tempo = 0.0;
    double projectTimeMusic = 0.0;
};

struct ScriptBlock {
    std::int16_t frames = 0;          // may be negative or past the set-up's maximum
    std::uint8_t sampleSize = 0;      // 0: as set up; otherwise the symbolic size minus 1
    std::uint8_t inputCount = 1;
    std::uint8_t outputCount = 1;
    ScriptBus vocal, beat, output;
    std::uint8_t signal = 0;          // a SignalKind
    double amplitude = 0.0;
    double frequencyHz = 0.0;
    std::uint8_t specialCount = 0;
    std::array<ScriptSpecial, kMaxScriptSpecials> specials{};
    std::uint8_t noChanges = 0;       // non-zero: no parameter change list at all
    std::uint8_t queueCount = 0;
    std::array<ScriptQueue, kMaxScriptQueues> queues{};
    std::uint8_t noEvents = 0;        // non-zero: no event list at all
    std::uint8_t eventCount = 0;
    std::array<ScriptEvent, kMaxScriptEvents> events{};
    ScriptContext context;
};

struct ProcessScript {
    std::uint8_t rate = 5;            // index into kScriptRates
    std::uint8_t sampleSize = 0;      // symbolic size of the set-up
    std::int32_t processMode = 0;
    std::int32_t maxBlockFrames = 512;
    std::uint8_t settingCount = 0;
    std::array<ScriptSetting, kMaxScriptSettings> settings{};
    std::uint8_t blockCount = 1;
    std::array<ScriptBlock, kMaxScriptBlocks> blocks{};
};

// Reads fields from the front of a byte string; past its end every field reads as 0.
class ScriptReader {
public:
    explicit ScriptReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    template <typename T>
    void field(T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        std::uint8_t raw[sizeof(T)] = {};
        for (std::size_t i = 0; i < sizeof(T) && at_ < bytes_.size(); ++i) raw[i] = bytes_[at_++];
        std::memcpy(&value, raw, sizeof(T));
    }
    // Counts are cut to what the script can hold.
    void count(std::uint8_t& value, int limit) {
        field(value);
        value = static_cast<std::uint8_t>(value % (limit + 1));
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

class ScriptWriter {
public:
    template <typename T>
    void field(const T& value) {
        std::uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
    }
    void count(std::uint8_t value, int) { field(value); }
    std::vector<std::uint8_t> bytes;
};

// The one definition of the layout, in reading order. Script is ProcessScript or const
// ProcessScript; only the first `count` entries of each array travel.
template <typename IO, typename Script>
void visit(IO& io, Script& s) {
    io.field(s.rate);
    io.field(s.sampleSize);
    io.field(s.processMode);
    io.field(s.maxBlockFrames);
    io.count(s.settingCount, kMaxScriptSettings);
    for (int i = 0; i < s.settingCount; ++i) {
        io.field(s.settings[i].id);
        io.field(s.settings[i].normalized);
    }
    io.count(s.blockCount, kMaxScriptBlocks);
    for (int b = 0; b < s.blockCount; ++b) {
        auto& block = s.blocks[b];
        io.field(block.frames);
        io.field(block.sampleSize);
        io.field(block.inputCount);
        io.field(block.outputCount);
        for (auto* bus : {&block.vocal, &block.beat, &block.output}) {
            io.field(bus->channels);
            io.field(bus->missing);
            io.field(bus->silenceFlags);
        }
        io.field(block.signal);
        io.field(block.amplitude);
        io.field(block.frequencyHz);
        io.count(block.specialCount, kMaxScriptSpecials);
        for (int i = 0; i < block.specialCount; ++i) {
            io.field(block.specials[i].frame);
            io.field(block.specials[i].channel);
            io.field(block.specials[i].value);
        }
        io.field(block.noChanges);
        io.count(block.queueCount, kMaxScriptQueues);
        for (int q = 0; q < block.queueCount; ++q) {
            auto& queue = block.queues[q];
            io.field(queue.id);
            io.field(queue.faults);
            io.count(queue.pointCount, kMaxScriptPoints);
            for (int p = 0; p < queue.pointCount; ++p) {
                io.field(queue.points[p].offset);
                io.field(queue.points[p].value);
            }
        }
        io.field(block.noEvents);
        io.count(block.eventCount, kMaxScriptEvents);
        for (int e = 0; e < block.eventCount; ++e) {
            auto& event = block.events[e];
            io.field(event.type);
            io.field(event.fails);
            io.field(event.offset);
            io.field(event.pitch);
            io.field(event.channel);
            io.field(event.velocity);
        }
        io.field(block.context.present);
        io.field(block.context.state);
        io.field(block.context.tempo);
        io.field(block.context.projectTimeMusic);
    }
}

inline ProcessScript readScript(std::span<const std::uint8_t> bytes) {
    ProcessScript script;
    ScriptReader reader(bytes);
    visit(reader, script);
    return script;
}

inline std::vector<std::uint8_t> writeScript(const ProcessScript& script) {
    ScriptWriter writer;
    visit(writer, script);
    return std::move(writer.bytes);
}

} // namespace kv::fuzz
