// The monitor panel beside the Retune panel, or over the page area when expanded.
#include "editor/view.h"

#include "editor/layout.h"

namespace kv {

void View::drawMonitor() {
    const Rect panel = expandedMonitor_ ? layout::kMonitorExpanded : layout::kMonitor;
    canvas_.fillGradient(panel, 0x11182B, 0x090D19, 14.0f, false, 1.0f, 1.0f, false);
    canvas_.strokeRoundRect(panel, darkTheme_ ? 0x343F48 : 0x63707B, 14.0f, 1.0f, 1.0f);
}

} // namespace kv
