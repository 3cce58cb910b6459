// MIDI keys held on the "Melody" input, with last-note priority. Audio thread only, apart from
// clear() in setProcessing(true).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kv {

class HeldNoteTable {
public:
    static constexpr int kKeyCount = 128;

    void clear() noexcept {
        stamps_.fill(0);
        counter_ = 0;
    }

    // Records a press or release and answers true, or answers false for a pitch outside 0..127,
    // which changes nothing.
    bool noteEvent(int pitch, bool pressed) noexcept {
        if (pitch < 0 || pitch >= kKeyCount) return false;
        stamps_[static_cast<std::size_t>(pitch)] = pressed ? ++counter_ : 0;
        return true;
    }

    // The most recently pressed key still held, -1 when none.
    int activeMidiNote() const noexcept {
        int best = -1;
        std::uint32_t bestStamp = 0;
        for (int pitch = 0; pitch < kKeyCount; ++pitch) {
            if (stamps_[static_cast<std::size_t>(pitch)] > bestStamp) {
                bestStamp = stamps_[static_cast<std::size_t>(pitch)];
                best = pitch;
            }
        }
        return best;
    }

private:
    std::array<std::uint32_t, kKeyCount> stamps_{};   // 0: not held; else the press order
    std::uint32_t counter_ = 0;
};

} // namespace kv
