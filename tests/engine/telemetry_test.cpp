/*
 * Plays both sides of the telemetry exchange on one thread: values and samples are written into an
 * EngineTelemetry and read back through a TelemetryReader. A published block is noticed through
 * poll(), which reports a change once, while the sample rings are copied up to a write position
 * that names the next slot to be written.
 */
#include "engine/telemetry.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kv {
namespace {

TEST(TelemetryReader, SeesABlockOnlyAfterTheCounterMoves) {
    auto telemetry = std::make_unique<EngineTelemetry>();
    TelemetryReader reader(*telemetry);
    EXPECT_FALSE(reader.poll());
    TelemetryBlock block;
    block.detectedHz = 220.0f;
    block.targetNote = 57;
    block.patternStep = 3;
    publishTelemetry(*telemetry, block);
    EXPECT_TRUE(reader.poll());
    // The first poll used up the change, so a second one without a new block reports nothing.
    EXPECT_FALSE(reader.poll());
    const TelemetryValues v = reader.values();
    EXPECT_EQ(v.block.detectedHz, 220.0f);
    EXPECT_EQ(v.block.targetNote, 57);
    EXPECT_EQ(v.block.patternStep, 3);
    EXPECT_EQ(v.updateCounter, 1);
    EXPECT_EQ(v.midiNote, -1);
    EXPECT_EQ(v.sampleRate, 44100.0);
}

TEST(TelemetryReader, CopiesTheNewestSamplesOldestFirstAcrossTheWrap) {
    auto telemetry = std::make_unique<EngineTelemetry>();
    // Samples 0..9999 written one after another; the ring holds the last 8192 of them.
    int position = 0;
    for (int n = 0; n < 10000; ++n) telemetry->inputRing[static_cast<size_t>(position++ & kTelemetryRingMask)].store(float(n));
    // 10000 & 8191 = 1808, the slot due to be written next, which at this point holds the oldest
    // sample, number 1808.
    telemetry->ringWritePosition.store(position & kTelemetryRingMask);

    TelemetryReader reader(*telemetry);
    std::vector<float> newest(2048);
    reader.copyNewest(telemetry->inputRing, newest);
    for (size_t i = 0; i < newest.size(); ++i) ASSERT_EQ(newest[i], float(10000 - 2048 + static_cast<int>(i)));

    // Ten places more than the ring has, so the excess can be seen to keep its -1.
    std::vector<float> all(kTelemetryRingSize + 10, -1.0f);
    reader.copyNewest(telemetry->inputRing, all);
    EXPECT_EQ(all[0], float(10000 - kTelemetryRingSize));
    EXPECT_EQ(all[kTelemetryRingSize - 1], 9999.0f);
    EXPECT_EQ(all[kTelemetryRingSize], -1.0f) << "never more than the ring holds";
}

TEST(TelemetryReader, MasksAnyWritePositionIntoTheRing) {
    auto telemetry = std::make_unique<EngineTelemetry>();
    // Each slot holds its own index, so the 300 samples that end before slot 100 read 7992 to 8191
    // and then 0 to 99.
    for (int n = 0; n < kTelemetryRingSize; ++n) telemetry->outputLeftRing[static_cast<size_t>(n)].store(float(n));
    // Slot 100 is next: 8192 + 100 unmasked, or 100 - 8192 as a negative count would give it.
    for (const int position : {100, kTelemetryRingSize + 100, 100 - kTelemetryRingSize}) {
        std::vector<float> newest(300);
        TelemetryReader::copyEndingAt(telemetry->outputLeftRing, position, newest);
        for (size_t i = 0; i < newest.size(); ++i)
            ASSERT_EQ(newest[i], float((kTelemetryRingSize - 200 + static_cast<int>(i)) & kTelemetryRingMask)) << position;
    }
}

} // namespace
} // namespace kv
