/*
 * Holds parameter points and note events in sorted lists of fixed capacity, behind the VST3
 * interfaces. ParameterChanges builds its ParamValueQueue slots up front and hands them out in
 * order of first use; a slot is found by parameter ID and then takes points by sample offset.
 * EventList is one flat list sorted the same way. A full list refuses new entries instead of
 * growing, and the return value tells the caller.
 */
#include "host/process_lists.h"

#include <algorithm>

namespace kv::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

ParamValueQueue::ParamValueQueue(int32 maxPoints) : capacity_(static_cast<std::size_t>(std::max(maxPoints, 1))) {
    // Inserts stay within this reserve and so reuse its memory. The floor of 1 leaves room for one
    // point even when maxPoints is zero or negative.
    points_.reserve(capacity_);
}

void ParamValueQueue::reset(ParamID id) noexcept {
    id_ = id;
    points_.clear();
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
    if (index < 0 || index >= getPointCount()) return kResultFalse;
    const Point& point = points_[static_cast<std::size_t>(index)];
    sampleOffset = point.sampleOffset;
    value = point.value;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
    // Finds the first point at or after the offset. With points at 0 and 64, offset 32 is inserted
    // at index 1, while 64 overwrites the existing value, which works even when the queue is full.
    auto at = std::lower_bound(points_.begin(), points_.end(), sampleOffset,
                               [](const Point& p, int32 offset) { return p.sampleOffset < offset; });
    if (at != points_.end() && at->sampleOffset == sampleOffset) {
        at->value = value;
    } else {
        if (points_.size() >= capacity_) return kResultFalse;
        at = points_.insert(at, Point{sampleOffset, value});
    }
    index = static_cast<int32>(at - points_.begin());
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void** obj) {
    // On a match the macro stores the pointer and returns at once, so the null below is reached
    // only for an interface not listed here.
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IParamValueQueue)
    QUERY_INTERFACE(iid, obj, IParamValueQueue::iid, IParamValueQueue)
    *obj = nullptr;
    return kNoInterface;
}

ParameterChanges::ParameterChanges(int32 maxQueues, int32 maxPointsPerQueue) {
    queues_.reserve(static_cast<std::size_t>(std::max(maxQueues, 1)));
    // The vector is not resized after this loop, so queue pointers handed out later stay valid for
    // the life of this object.
    for (int32 i = 0; i < std::max(maxQueues, 1); ++i) queues_.emplace_back(maxPointsPerQueue);
}

bool ParameterChanges::add(ParamID id, int32 sampleOffset, ParamValue value) noexcept {
    int32 index = 0;
    // A newly claimed slot is empty and has room for at least one point, so add fails only when no
    // slot is free or an existing queue is full.
    IParamValueQueue* queue = addParameterData(id, index);
    return queue != nullptr && queue->addPoint(sampleOffset, value, index) == kResultOk;
}

bool ParameterChanges::append(IParameterChanges& other) noexcept {
    bool complete = true;
    for (int32 q = 0; q < other.getParameterCount(); ++q) {
        IParamValueQueue* source = other.getParameterData(q);
        if (source == nullptr) continue;
        for (int32 p = 0; p < source->getPointCount(); ++p) {
            int32 offset = 0;
            ParamValue value = 0.0;
            // add comes before complete in the condition, so one failed point does not keep later
            // ones from being tried.
            if (source->getPoint(p, offset, value) == kResultOk) complete = add(source->getParameterId(), offset, value) && complete;
        }
    }
    return complete;
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
    if (index < 0 || index >= used_) return nullptr;
    return &queues_[static_cast<std::size_t>(index)];
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
    for (int32 i = 0; i < used_; ++i) {
        if (queues_[static_cast<std::size_t>(i)].getParameterId() == id) {
            index = i;
            return &queues_[static_cast<std::size_t>(i)];
        }
    }
    // Slots below used_ are taken. clear() only sets used_ to 0, so old points stay in a slot
    // until reset() runs here.
    if (used_ >= static_cast<int32>(queues_.size())) return nullptr;
    index = used_++;
    ParamValueQueue& queue = queues_[static_cast<std::size_t>(index)];
    queue.reset(id);
    return &queue;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj) {
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IParameterChanges)
    QUERY_INTERFACE(iid, obj, IParameterChanges::iid, IParameterChanges)
    *obj = nullptr;
    return kNoInterface;
}

EventList::EventList(int32 maxEvents) : capacity_(static_cast<std::size_t>(std::max(maxEvents, 1))) {
    events_.reserve(capacity_);
}

bool EventList::addNoteOn(int32 sampleOffset, int16 pitch, float velocity, int16 channel, int32 busIndex) noexcept {
    Event e{};
    e.busIndex = busIndex;
    e.sampleOffset = sampleOffset;
    e.type = Event::kNoteOnEvent;
    e.noteOn.channel = channel;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = velocity;
    // In VST3 a noteId of -1 means that the note carries no ID.
    e.noteOn.noteId = -1;
    return addEvent(e) == kResultOk;
}

bool EventList::addNoteOff(int32 sampleOffset, int16 pitch, float velocity, int16 channel, int32 busIndex) noexcept {
    Event e{};
    e.busIndex = busIndex;
    e.sampleOffset = sampleOffset;
    e.type = Event::kNoteOffEvent;
    e.noteOff.channel = channel;
    e.noteOff.pitch = pitch;
    e.noteOff.velocity = velocity;
    e.noteOff.noteId = -1;
    return addEvent(e) == kResultOk;
}

tresult PLUGIN_API EventList::getEvent(int32 index, Event& e) {
    if (index < 0 || index >= getEventCount()) return kResultFalse;
    e = events_[static_cast<std::size_t>(index)];
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Event& e) {
    if (events_.size() >= capacity_) return kResultFalse;
    // Steps past equal offsets: with events at 0, 64 and 64, a new one at 64 goes to index 3 and
    // one at 32 to index 1.
    const auto at = std::upper_bound(events_.begin(), events_.end(), e.sampleOffset,
                                     [](int32 offset, const Event& other) { return offset < other.sampleOffset; });
    events_.insert(at, e);
    return kResultOk;
}

tresult PLUGIN_API EventList::queryInterface(const TUID iid, void** obj) {
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IEventList)
    QUERY_INTERFACE(iid, obj, IEventList::iid, IEventList)
    *obj = nullptr;
    return kNoInterface;
}

} // namespace kv::host
