#include "platform/x11/x11_window.h"

namespace kv::platform {

struct X11Window::Impl {};

std::unique_ptr<X11Window> X11Window::create(unsigned long, int, int, WindowEvents&, Steinberg::Linux::IRunLoop&, int) {
    return nullptr;
}
X11Window::X11Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11Window::~X11Window() = default;
unsigned long X11Window::windowId() const { return 0; }
int X11Window::width() const { return 0; }
int X11Window::height() const { return 0; }
void X11Window::resize(int, int) {}
void X11Window::invalidate() {}
void X11Window::setTimerPeriod(int) {}
void X11Window::setCursor(CursorShape) {}
void X11Window::takeFocus() {}
bool X11Window::hasFocus() const { return false; }
void X11Window::releaseCapture() {}

} // namespace kv::platform
