// The page area with its tab strip; the pages of the six tabs draw inside it.
#include "editor/view.h"

#include "editor/commands.h"
#include "editor/layout.h"
#include "editor/texts.h"

namespace kv {

void View::drawTabPage() {
    const Palette& p = *palette_;
    canvas_.fillRoundRect(layout::kPageArea, p.panel, 14.0f);
    canvas_.strokeRoundRect(layout::kPageArea, p.line, 14.0f, 1.0f, 1.0f);
    for (int i = 0; i < command::kTabCount; ++i) {
        const int id = command::kTabFirst + i;
        const Rect tab{38.0f + 125.0f * static_cast<float>(i), 422, 124, 43};
        addHitTarget(id, tab);
        const bool selected = selectedTab_ == i;
        const Colour colour = selected ? p.accent : interaction_.hovered == id ? p.text : p.textDim;
        canvas_.text(local(text::kTabs[i]), tab, 15.0f, colour, 650, kAlignCentre, 1.0f, Face::ui);
        if (selected) canvas_.fillRoundRect({tab.x + 9.0f, 462.0f, 105.0f, 2.6f}, p.accent, 1.0f);
    }
    canvas_.line(25, 465, 1135, 465, p.line, 1.0f);
    valueBox(kSource, {817, 427, 151, 31}, 64.0f);
    valueBox(kQuality, {977, 427, 145, 31}, 58.0f);
}

} // namespace kv
