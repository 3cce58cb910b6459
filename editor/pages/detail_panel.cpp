// The detail panel: it takes the page area's place while one of its sections is open.
#include "editor/view.h"

#include "editor/commands.h"
#include "editor/layout.h"
#include "editor/texts.h"

namespace kv {

void View::drawDetailPanel() {
    const Palette& p = *palette_;
    canvas_.fillRoundRect(layout::kPageArea, p.panel, 14.0f);
    canvas_.strokeRoundRect(layout::kPageArea, p.line, 14.0f, 1.0f, 1.0f);
    canvas_.line(25, 466, 1135, 466, p.line, 1.0f);
    button(command::kDetailPanel, {975, 428, 147, 31}, local(text::kDetailBack), false, 14.0f);
}

} // namespace kv
