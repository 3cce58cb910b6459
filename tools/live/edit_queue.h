// The editor's performed edits on their way from the user-interface thread to the audio thread:
// a single-producer, single-consumer ring of fixed size. Both ends are wait-free and allocate
// nothing, so the audio thread can drain it inside the server's callback.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace kv::live {

struct ParameterEdit {
    Steinberg::Vst::ParamID id = 0;
    Steinberg::Vst::ParamValue normalized = 0.0;
};

class EditQueue {
public:
    // A gesture that moves every parameter at once (a factory sound, a morph step) fits several
    // times over; the audio thread drains the whole ring every cycle.
    static constexpr std::size_t kCapacity = 4096;

    // Producer thread only. False when the ring is full; the edit is then dropped, which loses
    // nothing for this plug-in because it also reads its own stored value every block.
    bool push(const ParameterEdit& edit) noexcept {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head - tail_.load(std::memory_order_acquire) == kCapacity) return false;
        slots_[head % kCapacity] = edit;
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    // Consumer thread only. False when the ring is empty.
    bool pop(ParameterEdit& edit) noexcept {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) return false;
        edit = slots_[tail % kCapacity];
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

private:
    static_assert((kCapacity & (kCapacity - 1)) == 0, "the index wraps with the counters");

    std::array<ParameterEdit, kCapacity> slots_{};
    // Apart, so that the two threads do not share a cache line.
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
};

} // namespace kv::live
