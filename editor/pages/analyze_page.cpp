#include "editor/pages/analyze_page.h"

#include "editor/texts.h"
#include "editor/view.h"

namespace kv {

void AnalyzePage::drawAnalyzePage(View&) {}

std::string AnalyzePage::buttonLabel(const View& view) { return std::string(view.local(text::kAnalysisIdle)); }

bool AnalyzePage::command(View&, int) { return false; }

void AnalyzePage::captureStep(View&) {}

} // namespace kv
