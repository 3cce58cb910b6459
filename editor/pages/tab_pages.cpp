#include "editor/pages/tab_pages.h"

#include "editor/commands.h"
#include "editor/layout.h"
#include "editor/texts.h"
#include "editor/view.h"

namespace kv {

void TabPages::drawTabPage(View& view) {
    const Palette& p = *view.palette_;
    Canvas& canvas = view.canvas_;
    canvas.fillRoundRect(layout::kPageArea, p.panel, 14.0f);
    canvas.strokeRoundRect(layout::kPageArea, p.line, 14.0f, 1.0f, 1.0f);
    for (int i = 0; i < command::kTabCount; ++i) {
        const int id = command::kTabFirst + i;
        const Rect tab{38.0f + 125.0f * static_cast<float>(i), 422, 124, 43};
        view.addHitTarget(id, tab);
        const bool selected = view.selectedTab_ == i;
        const Colour colour = selected ? p.accent : view.interaction_.hovered == id ? p.text : p.textDim;
        canvas.text(view.local(text::kTabs[i]), tab, 15.0f, colour, 650, kAlignCentre, 1.0f, Face::ui);
        if (selected) canvas.fillRoundRect({tab.x + 9.0f, 462.0f, 105.0f, 2.6f}, p.accent, 1.0f);
    }
    canvas.line(25, 465, 1135, 465, p.line, 1.0f);
    view.valueBox(kSource, {817, 427, 151, 31}, 64.0f);
    view.valueBox(kQuality, {977, 427, 145, 31}, 58.0f);
    switch (view.selectedTab_) {
    case 3: PatternEditor::drawPatternPage(view); break;
    case 4: PatternEditor::drawScaleLab(view); break;
    case 5: AnalyzePage::drawAnalyzePage(view); break;
    default: break;
    }
}

bool TabPages::command(View&, int) { return false; }

} // namespace kv
