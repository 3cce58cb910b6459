// On Windows the picture is raw data resource KV_BACKGROUND_RESOURCE of the module that holds
// this code; a program without it (a test) gets no picture.
#include "editor/canvas_background.h"
#include "editor/direct2d/background_resource.h"
#include "platform/win32/win32_module.h"

#include <windows.h>

namespace kv {

std::span<const std::uint8_t> embeddedBackgroundPng() {
    const HMODULE module = platform::moduleHolding(reinterpret_cast<const void*>(&embeddedBackgroundPng));
    if (module == nullptr) return {};
    const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(KV_BACKGROUND_RESOURCE), RT_RCDATA);
    if (resource == nullptr) return {};
    const HGLOBAL loaded = LoadResource(module, resource);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) return {};
    // Resources stay mapped as long as the module is loaded.
    return {static_cast<const std::uint8_t*>(bytes), SizeofResource(module, resource)};
}

} // namespace kv
