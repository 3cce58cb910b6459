/*
 * Answers the calls a plug-in's controller makes on its host. Nearly all of them append one
 * HandlerCall to calls_ in order of arrival; performEdit also passes its value to the listener,
 * and restartComponent also gathers flags that stay pending until takeRestartFlags() collects
 * them. The object lives by its reference count, which starts at one for its creator.
 */
#include "host/component_handler.h"

#include <utility>

namespace kv::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

ComponentHandler::ComponentHandler() { calls_.reserve(1024); }

tresult PLUGIN_API ComponentHandler::beginEdit(ParamID id) {
    calls_.push_back({HandlerCall::Kind::beginEdit, id, 0.0, 0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue valueNormalized) {
    // Recorded before the listener runs, so a listener that reads calls() already finds this edit.
    calls_.push_back({HandlerCall::Kind::performEdit, id, valueNormalized, 0});
    if (performListener_) performListener_(id, valueNormalized);
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(ParamID id) {
    calls_.push_back({HandlerCall::Kind::endEdit, id, 0.0, 0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags) {
    calls_.push_back({HandlerCall::Kind::restartComponent, 0, 0.0, flags});
    // Requests merge until they are taken: flags 2 and then 8 leave 10. clearCalls() does not
    // touch them.
    pendingRestartFlags_ |= flags;
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::setDirty(TBool state) {
    calls_.push_back({HandlerCall::Kind::setDirty, 0, 0.0, state ? 1 : 0});
    return kResultOk;
}

// Refused, and the only handler call that leaves no record.
tresult PLUGIN_API ComponentHandler::requestOpenEditor(FIDString) { return kResultFalse; }

tresult PLUGIN_API ComponentHandler::startGroupEdit() {
    calls_.push_back({HandlerCall::Kind::startGroupEdit, 0, 0.0, 0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::finishGroupEdit() {
    calls_.push_back({HandlerCall::Kind::finishGroupEdit, 0, 0.0, 0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void** obj) {
    // Both bases carry an FUnknown; answering it through IComponentHandler each time gives callers
    // one stable identity pointer.
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IComponentHandler)
    QUERY_INTERFACE(iid, obj, IComponentHandler::iid, IComponentHandler)
    QUERY_INTERFACE(iid, obj, IComponentHandler2::iid, IComponentHandler2)
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API ComponentHandler::addRef() { return ++refCount_; }

uint32 PLUGIN_API ComponentHandler::release() {
    const uint32 left = --refCount_;
    // The count is kept in a local because no member may be read after the delete.
    if (left == 0) delete this;
    return left;
}

} // namespace kv::host
