// The host's IComponentHandler: records every call from the controller so tests can check the
// order of edits, and forwards performed values to the processor like a host does.
// Main-thread object; recording allocates.
#pragma once

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

namespace kv::host {

struct HandlerCall {
    enum class Kind { beginEdit, performEdit, endEdit, restartComponent, setDirty, startGroupEdit, finishGroupEdit };
    Kind kind;
    Steinberg::Vst::ParamID id = 0;      // edits only
    Steinberg::Vst::ParamValue value = 0.0;  // performEdit: the normalized value
    Steinberg::int32 flags = 0;          // restartComponent: RestartFlags; setDirty: 0 or 1
};

class ComponentHandler final : public Steinberg::Vst::IComponentHandler, public Steinberg::Vst::IComponentHandler2 {
public:
    using PerformListener = std::function<void(Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue)>;

    ComponentHandler();

    const std::vector<HandlerCall>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    // Restart flags requested since the last takeRestartFlags().
    Steinberg::int32 takeRestartFlags() { return std::exchange(pendingRestartFlags_, 0); }
    void setPerformListener(PerformListener listener) { performListener_ = std::move(listener); }

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

    Steinberg::tresult PLUGIN_API setDirty(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API requestOpenEditor(Steinberg::FIDString name) override;
    Steinberg::tresult PLUGIN_API startGroupEdit() override;
    Steinberg::tresult PLUGIN_API finishGroupEdit() override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    ~ComponentHandler() = default;

    std::atomic<Steinberg::uint32> refCount_{1};
    std::vector<HandlerCall> calls_;
    Steinberg::int32 pendingRestartFlags_ = 0;
    PerformListener performListener_;
};

} // namespace kv::host
