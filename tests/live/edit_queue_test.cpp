// The ring that carries the editor's edits to the audio thread: its bound, and every edit
// arriving once and in order while both threads run.
#include "live/edit_queue.h"

#include <gtest/gtest.h>

#include <thread>

namespace kv::live {
namespace {

TEST(EditQueue, TakesItsCapacityRefusesMoreAndTakesOneAgainOnceOneIsRead) {
    EditQueue queue;
    for (std::size_t i = 0; i < EditQueue::kCapacity; ++i) ASSERT_TRUE(queue.push({static_cast<Steinberg::Vst::ParamID>(i % 350), 0.5}));
    EXPECT_FALSE(queue.push({1, 0.5}));
    ParameterEdit edit;
    ASSERT_TRUE(queue.pop(edit));
    EXPECT_EQ(edit.id, 0u);
    EXPECT_TRUE(queue.push({2, 0.25}));
    EXPECT_FALSE(queue.push({3, 0.25}));
}

// Many times round the ring, so that the indices wrap while the other side reads.
TEST(EditQueue, OneProducerAndOneConsumerSeeEveryEditOnceAndInOrder) {
    constexpr int kEdits = 200'000;
    EditQueue queue;
    std::thread producer([&] {
        for (int i = 0; i < kEdits; ++i) {
            while (!queue.push({static_cast<Steinberg::Vst::ParamID>(i % 350), static_cast<double>(i)})) std::this_thread::yield();
        }
    });
    int expected = 0;
    bool inOrder = true;
    while (expected < kEdits) {
        ParameterEdit edit;
        if (!queue.pop(edit)) continue;
        inOrder = inOrder && edit.normalized == static_cast<double>(expected) && edit.id == static_cast<Steinberg::Vst::ParamID>(expected % 350);
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    ParameterEdit extra;
    EXPECT_FALSE(queue.pop(extra));
}

} // namespace
} // namespace kv::live
