// The sound library: a modal dialog over the whole editor. A click outside the dialog cancels.
#include "editor/view.h"

#include "editor/texts.h"

namespace kv {
namespace {

constexpr Rect kDialog{145, 75, 870, 600};
// A click inside the dialog on no control hits this target, which does nothing.
constexpr int kDialogBackground = -2;

} // namespace

void View::drawLibrary() {
    const Palette& p = *palette_;
    hitTargets_.clear();
    canvas_.fillRoundRect({0, 0, kDesignWidth, kDesignHeight}, 0x040607, 0.0f, 0.72f);
    addHitTarget(kDialogBackground, kDialog);
    canvas_.fillRoundRect(kDialog, p.panel, 18.0f);
    canvas_.strokeRoundRect(kDialog, p.line, 18.0f, 1.0f, 1.0f);
    canvas_.text(local(text::kLibraryTitle), {173, 93, 260, 44}, 25.0f, p.text, 650, kAlignLeft, 1.0f, Face::display);
}

} // namespace kv
