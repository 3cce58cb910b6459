#include "editor/pages/pattern_editor.h"

#include "editor/view.h"

namespace kv {

void PatternEditor::drawPatternPage(View&) {}

void PatternEditor::drawScaleLab(View&) {}

bool PatternEditor::command(View&, int) { return false; }

void PatternEditor::startErase(View&, int) {}

void PatternEditor::dragTo(View&, int) {}

void PatternEditor::endDrag(View&) {}

void PatternEditor::captureStep(View&) {}

} // namespace kv
