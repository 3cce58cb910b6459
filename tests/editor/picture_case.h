// One reference picture of the editor: the name of its reference file, the look it is drawn in
// and what a user did before it was taken.
#pragma once

#include "editor_harness.h"

#include <functional>
#include <ostream>

namespace kv::test {

struct PictureCase {
    const char* name;
    bool light = false;
    bool turkish = false;
    std::function<void(EditorHarness&)> gestures;
    double zoom = 1.0;
};

inline void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

} // namespace kv::test
