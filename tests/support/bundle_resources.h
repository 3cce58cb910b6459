// The built bundle's Resources folder (its fonts), for tests that draw with the shipped faces.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kv::test {

inline std::string bundleResources() {
    const char* bundle = std::getenv("KV_BUNDLE");
    if (bundle == nullptr) {
        ADD_FAILURE() << "KV_BUNDLE names the built .vst3 folder";
        return {};
    }
    return std::string(bundle) + "/Contents/Resources";
}

} // namespace kv::test
