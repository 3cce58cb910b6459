#include "editor/pages/detail_panel.h"

#include "editor/commands.h"
#include "editor/layout.h"
#include "editor/texts.h"
#include "editor/view.h"

namespace kv {

void DetailPanel::drawDetailPanel(View& view) {
    const Palette& p = *view.palette_;
    view.canvas_.fillRoundRect(layout::kPageArea, p.panel, 14.0f);
    view.canvas_.strokeRoundRect(layout::kPageArea, p.line, 14.0f, 1.0f, 1.0f);
    view.canvas_.line(25, 466, 1135, 466, p.line, 1.0f);
    view.button(command::kDetailPanel, {975, 428, 147, 31}, view.local(text::kDetailBack), false, 14.0f);
}

bool DetailPanel::command(View&, int) { return false; }

} // namespace kv
