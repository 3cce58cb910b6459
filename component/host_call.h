// No C++ exception may leave a call from the host: it would end the host's whole process. The
// main-thread host calls whose work can throw (the SDK's containers, strings, allocation) run
// through guardHostCall, which answers kInternalError instead.
#pragma once

#include "pluginterfaces/base/funknown.h"

namespace kv {

template <typename Call>
Steinberg::tresult guardHostCall(Call&& call) noexcept {
    try {
        return call();
    } catch (...) {
        return Steinberg::kInternalError;
    }
}

} // namespace kv
