// The host's parameter change and event lists, as handed to IAudioProcessor::process.
// Storage is reserved at construction; clear() and the add functions never allocate, so a
// test that counts allocations around process() sees only the plug-in's own.
// These objects are owned by value: reference counting is a no-op and they must outlive
// every process call that refers to them.
#pragma once

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <vector>

namespace kv::host {

class ParamValueQueue final : public Steinberg::Vst::IParamValueQueue {
public:
    explicit ParamValueQueue(Steinberg::int32 maxPoints);

    void reset(Steinberg::Vst::ParamID id) noexcept;

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id_; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32>(points_.size()); }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override;
    // Keeps the points ordered by offset; a second point at the same offset replaces the first.
    // kResultFalse once the reserved capacity is used up.
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    struct Point {
        Steinberg::int32 sampleOffset;
        Steinberg::Vst::ParamValue value;
    };
    Steinberg::Vst::ParamID id_ = 0;
    std::size_t capacity_;
    std::vector<Point> points_;
};

class ParameterChanges final : public Steinberg::Vst::IParameterChanges {
public:
    explicit ParameterChanges(Steinberg::int32 maxQueues = 512, Steinberg::int32 maxPointsPerQueue = 128);

    void clear() noexcept { used_ = 0; }
    bool empty() const noexcept { return used_ == 0; }

    // Convenience for tests and tools: one point, queue created on demand. False when full.
    bool add(Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value) noexcept;
    // Appends every point of another list (any implementation). False when something did not fit.
    bool append(Steinberg::Vst::IParameterChanges& other) noexcept;

    Steinberg::int32 PLUGIN_API getParameterCount() override { return used_; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    // Returns the existing queue when the ID already has one, as hosts do; nullptr when full.
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<ParamValueQueue> queues_;
    Steinberg::int32 used_ = 0;
};

class EventList final : public Steinberg::Vst::IEventList {
public:
    explicit EventList(Steinberg::int32 maxEvents = 2048);

    void clear() noexcept { events_.clear(); }

    // Note helpers; velocity 0..1, channel 0..15.
    bool addNoteOn(Steinberg::int32 sampleOffset, Steinberg::int16 pitch, float velocity = 0.8f,
                   Steinberg::int16 channel = 0, Steinberg::int32 busIndex = 0) noexcept;
    bool addNoteOff(Steinberg::int32 sampleOffset, Steinberg::int16 pitch, float velocity = 0.0f,
                    Steinberg::int16 channel = 0, Steinberg::int32 busIndex = 0) noexcept;

    Steinberg::int32 PLUGIN_API getEventCount() override { return static_cast<Steinberg::int32>(events_.size()); }
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override;
    // Keeps events ordered by sample offset; events at the same offset stay in the order added.
    Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::size_t capacity_;
    std::vector<Steinberg::Vst::Event> events_;
};

} // namespace kv::host
