#include "editor/canvas.h"

namespace kv {

struct Canvas::Backend {};

Canvas::Canvas(std::string) : backend_(std::make_unique<Backend>()) {}
Canvas::~Canvas() = default;
bool Canvas::beginFrame(const PixelSurface&) { return false; }
void Canvas::endFrame() {}
void Canvas::fillRoundRect(Rect, Colour, float, float) {}
void Canvas::strokeRoundRect(Rect, Colour, float, float, float) {}
void Canvas::fillGradient(Rect, Colour, Colour, float, bool, float, float, bool) {}
bool Canvas::fillRadialDisc(float, float, float, float, float, std::span<const GradientStop>) { return false; }
void Canvas::line(float, float, float, float, Colour, float, float) {}
void Canvas::segment(float, float, float, float, Colour, float, float) {}
void Canvas::fillCircle(float, float, float, Colour, float) {}
void Canvas::strokeCircle(float, float, float, Colour, float, float) {}
void Canvas::arc(float, float, float, float, float, Colour, float, float) {}
void Canvas::chevron(float, float, int, Colour) {}
bool Canvas::text(std::string_view, Rect, float, Colour, int, int, float, Face) { return false; }
void Canvas::pushClip(Rect, float) {}
void Canvas::popClip() {}
void Canvas::drawBackground(Rect, Rect, float) {}
bool Canvas::hasBackground() const { return false; }
int Canvas::textFormatCount() const { return 0; }

} // namespace kv
