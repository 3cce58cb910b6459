/*
 * Tests the host's containers for parameter points, parameter changes and events. Items are added
 * out of order, then read back through the VST 3 getters to check sorting by offset, the handling
 * of equal offsets and the refusal of items beyond a fixed capacity. Equal offsets differ by
 * container: a parameter point replaces the earlier one, while events are all kept in insertion
 * order.
 */
#include "host/process_lists.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kv::host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Reads a queue through its interface into pairs that compare in one step. The starting -1 values
// make a getPoint that writes nothing stand out.
std::vector<std::pair<int32, double>> pointsOf(IParamValueQueue& queue) {
    std::vector<std::pair<int32, double>> points;
    for (int32 i = 0; i < queue.getPointCount(); ++i) {
        int32 offset = -1;
        ParamValue value = -1.0;
        EXPECT_EQ(queue.getPoint(i, offset, value), kResultOk);
        points.emplace_back(offset, value);
    }
    return points;
}

TEST(ParamValueQueue, PointsAddedOutOfOrderComeOutByOffsetAndSameOffsetReplaces) {
    ParamValueQueue queue(8);
    queue.reset(42);
    int32 index = -1;
    ASSERT_EQ(queue.addPoint(100, 0.5, index), kResultOk);
    // An earlier offset goes in front, so index reports 0 although this is the second point added.
    ASSERT_EQ(queue.addPoint(0, 0.1, index), kResultOk);
    EXPECT_EQ(index, 0);
    ASSERT_EQ(queue.addPoint(50, 0.3, index), kResultOk);
    EXPECT_EQ(index, 1);
    // Offset 100 is present already: its value changes from 0.5 to 0.9, and index names the
    // existing slot 2.
    ASSERT_EQ(queue.addPoint(100, 0.9, index), kResultOk);
    EXPECT_EQ(index, 2);

    EXPECT_EQ(queue.getParameterId(), 42u);
    const std::vector<std::pair<int32, double>> expected{{0, 0.1}, {50, 0.3}, {100, 0.9}};
    EXPECT_EQ(pointsOf(queue), expected);

    int32 offset = 0;
    ParamValue value = 0.0;
    // Three points occupy 0 to 2, so 3 is the first index past the end.
    EXPECT_EQ(queue.getPoint(3, offset, value), kResultFalse);
    EXPECT_EQ(queue.getPoint(-1, offset, value), kResultFalse);
}

TEST(ParamValueQueue, RefusesPointsBeyondItsCapacity) {
    ParamValueQueue queue(2);
    int32 index = 0;
    EXPECT_EQ(queue.addPoint(0, 0.0, index), kResultOk);
    EXPECT_EQ(queue.addPoint(1, 0.0, index), kResultOk);
    EXPECT_EQ(queue.addPoint(2, 0.0, index), kResultFalse);
    EXPECT_EQ(queue.addPoint(1, 0.7, index), kResultOk) << "replacing a point needs no room";
    EXPECT_EQ(queue.getPointCount(), 2);
}

TEST(ParameterChanges, OneQueuePerIdInOrderOfFirstUseAndClearKeepsCapacity) {
    ParameterChanges changes(3, 4);
    EXPECT_TRUE(changes.add(9, 10, 0.2));
    EXPECT_TRUE(changes.add(4, 0, 0.4));
    // ID 9 has a queue already, so this point joins it ahead of offset 10 and the count stays at
    // two.
    EXPECT_TRUE(changes.add(9, 5, 0.1));
    ASSERT_EQ(changes.getParameterCount(), 2);
    EXPECT_EQ(changes.getParameterData(0)->getParameterId(), 9u);
    EXPECT_EQ(changes.getParameterData(1)->getParameterId(), 4u);
    const std::vector<std::pair<int32, double>> nine{{5, 0.1}, {10, 0.2}};
    EXPECT_EQ(pointsOf(*changes.getParameterData(0)), nine);

    int32 index = -1;
    // A known ID returns its existing queue. The new ID 1 below takes the third and last one.
    EXPECT_EQ(changes.addParameterData(4, index), changes.getParameterData(1));
    EXPECT_EQ(index, 1);
    EXPECT_NE(changes.addParameterData(1, index), nullptr);
    EXPECT_EQ(changes.addParameterData(2, index), nullptr) << "a fourth ID exceeds the three queues";
    EXPECT_EQ(changes.getParameterData(3), nullptr);

    changes.clear();
    EXPECT_TRUE(changes.empty());
    // Takes over the slot that held ID 9 with two points, so leftovers would show in the count
    // below.
    EXPECT_TRUE(changes.add(2, 0, 1.0));
    EXPECT_EQ(changes.getParameterData(0)->getPointCount(), 1) << "a reused queue starts empty";
}

TEST(ParameterChanges, AppendMergesPointsOfTheSameIdByOffset) {
    ParameterChanges first, second;
    first.add(1, 0, 0.5);
    second.add(1, 0, 0.25);
    // Offset 0 exists in both lists and is replaced; offset 64 is new and is added. ID 2 is
    // unknown to first and gets a queue of its own.
    second.add(1, 64, 0.75);
    second.add(2, 32, 1.0);
    EXPECT_TRUE(first.append(second));
    ASSERT_EQ(first.getParameterCount(), 2);
    const std::vector<std::pair<int32, double>> one{{0, 0.25}, {64, 0.75}};
    EXPECT_EQ(pointsOf(*first.getParameterData(0)), one) << "the appended point at offset 0 wins";
    EXPECT_EQ(first.getParameterData(1)->getParameterId(), 2u);
}

TEST(EventList, EventsComeOutByOffsetAndKeepTheirOrderWithinOneOffset) {
    EventList events(8);
    EXPECT_TRUE(events.addNoteOn(200, 64));
    // The two events at offset 10 are added as note-off 60, then note-on 62, and must come out in
    // that order.
    EXPECT_TRUE(events.addNoteOff(10, 60));
    EXPECT_TRUE(events.addNoteOn(10, 62, 0.5f, 3, 1));
    EXPECT_TRUE(events.addNoteOn(0, 60));
    ASSERT_EQ(events.getEventCount(), 4);

    struct Expected {
        int32 offset;
        uint16 type;
        int16 pitch;
    };
    const Expected expected[] = {{0, Event::kNoteOnEvent, 60}, {10, Event::kNoteOffEvent, 60},
                                 {10, Event::kNoteOnEvent, 62}, {200, Event::kNoteOnEvent, 64}};
    for (int32 i = 0; i < 4; ++i) {
        Event e{};
        ASSERT_EQ(events.getEvent(i, e), kResultOk);
        EXPECT_EQ(e.sampleOffset, expected[i].offset) << "event " << i;
        EXPECT_EQ(e.type, expected[i].type) << "event " << i;
        // Note-on and note-off data share a union, so the type decides which member may be read.
        EXPECT_EQ(e.type == Event::kNoteOnEvent ? e.noteOn.pitch : e.noteOff.pitch, expected[i].pitch) << "event " << i;
    }
    Event third{};
    // Index 2 is the note-on added with velocity 0.5, channel 3 and bus 1. No note ID was passed,
    // hence -1.
    events.getEvent(2, third);
    EXPECT_EQ(third.busIndex, 1);
    EXPECT_EQ(third.noteOn.channel, 3);
    EXPECT_FLOAT_EQ(third.noteOn.velocity, 0.5f);
    EXPECT_EQ(third.noteOn.noteId, -1);

    Event outside{};
    EXPECT_EQ(events.getEvent(4, outside), kResultFalse);
}

TEST(EventList, RefusesEventsBeyondItsCapacityAndClearEmptiesIt) {
    EventList events(2);
    EXPECT_TRUE(events.addNoteOn(0, 60));
    EXPECT_TRUE(events.addNoteOff(5, 60));
    EXPECT_FALSE(events.addNoteOn(6, 61));
    events.clear();
    EXPECT_EQ(events.getEventCount(), 0);
    // The same event was refused while the list was full, so clear must have freed the room.
    EXPECT_TRUE(events.addNoteOn(6, 61));
}

} // namespace
} // namespace kv::host
