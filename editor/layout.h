// Layout constants shared by more than one painter or by painting and input.
#pragma once

#include "editor/canvas.h"

#include <array>

namespace kv::layout {

inline constexpr Rect kHeader{0, 0, 1160, 72};
inline constexpr Rect kRetunePanel{24, 96, 271, 306};
inline constexpr Rect kPageArea{24, 420, 1112, 285};
inline constexpr float kStatusTop = 709.0f;

// The monitor panel: beside the Retune panel, or over the page area when expanded.
inline constexpr Rect kMonitor{313, 96, 823, 306};
inline constexpr Rect kMonitorExpanded{24, 96, 1112, 602};

inline constexpr float kPopupItemHeight = 31.0f;
inline constexpr int kContextMenuItems = 4;
inline constexpr std::array<int, 8> kZoomPercents{65, 75, 90, 100, 110, 125, 150, 200};

} // namespace kv::layout
