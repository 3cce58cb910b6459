#include "editor/pages/monitor.h"

#include "editor/commands.h"
#include "editor/layout.h"
#include "editor/view.h"

namespace kv {

void MonitorPage::drawMonitor(View& view) {
    const Rect panel = view.monitor_.expanded ? layout::kMonitorExpanded : layout::kMonitor;
    view.canvas_.fillGradient(panel, 0x11182B, 0x090D19, 14.0f, false, 1.0f, 1.0f, false);
    view.canvas_.strokeRoundRect(panel, view.darkTheme_ ? 0x343F48 : 0x63707B, 14.0f, 1.0f, 1.0f);
}

bool MonitorPage::command(View&, int) { return false; }

void MonitorPage::tick(View&) {}

} // namespace kv
