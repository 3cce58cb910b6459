#include "editor/view.h"

#include "component/tune.h"
#include "platform/x11/x11_window.h"

namespace kv {

using namespace Steinberg;

View::View(Tune& tune, std::string resourceDirectory)
    : EditorView(&tune), tune_(tune), canvas_(std::move(resourceDirectory)) {}

View::~View() = default;

tresult PLUGIN_API View::isPlatformTypeSupported(FIDString) { return kResultFalse; }
tresult PLUGIN_API View::attached(void*, FIDString) { return kResultFalse; }
tresult PLUGIN_API View::removed() { return kResultOk; }
tresult PLUGIN_API View::onKeyDown(char16, int16, int16) { return kResultFalse; }
tresult PLUGIN_API View::onSize(ViewRect*) { return kResultFalse; }
tresult PLUGIN_API View::canResize() { return kResultTrue; }
tresult PLUGIN_API View::checkSizeConstraint(ViewRect*) { return kResultFalse; }
tresult PLUGIN_API View::setContentScaleFactor(ScaleFactor) { return kResultFalse; }
void View::onPointerMove(float, float, bool) {}
void View::onButtonPress(platform::PointerButton, float, float, bool, bool) {}
void View::onButtonRelease(platform::PointerButton, float, float) {}
void View::onCaptureLost() {}
void View::onWheel(float, float, int, bool) {}
void View::onPointerLeave() {}
void View::onCharacter(char32_t) {}
void View::onFocusLost() {}
void View::paint(const PixelSurface&) {}
void View::displayTick() {}
void View::setZoom(double) {}

IPlugView* createEditor(Tune& tune) { return new View(tune, {}); }

} // namespace kv
