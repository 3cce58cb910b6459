// A Tune and its editor in this process, with a recording component handler, an offscreen
// surface of the view's size and gestures given in design units, as the window would report
// them at the current zoom.
#pragma once

#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "component/tune.h"
#include "editor/commands.h"
#include "editor/view.h"
#include "host/component_handler.h"
#include "tests/support/bundle_resources.h"
#include "tests/support/test_image.h"

#include "pluginterfaces/base/smartpointer.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace kv::test {

class EditorHarness {
public:
    using Kind = host::HandlerCall::Kind;

    EditorHarness() : tune(Steinberg::owned(new Tune())), handler(Steinberg::owned(new host::ComponentHandler())) {
        tune->initialize(nullptr);
        tune->setComponentHandler(handler);
        view = Steinberg::owned(new View(*tune, bundleResources()));
        paint();
    }
    ~EditorHarness() {
        view = nullptr;
        tune->setComponentHandler(nullptr);
        tune->terminate();
    }

    // The view's current size in pixels.
    int width() const {
        Steinberg::ViewRect r;
        view->getSize(&r);
        return r.getWidth();
    }
    int height() const {
        Steinberg::ViewRect r;
        view->getSize(&r);
        return r.getHeight();
    }

    // Paints into a fresh surface of the view's size, as the window does after every event.
    void paint() {
        pixels.assign(static_cast<size_t>(width()) * static_cast<size_t>(height()), 0);
        view->paint({pixels.data(), width(), height(), width() * 4});
    }

    // The colour theme and language as the component's saved settings, taken up by the view.
    void setLook(bool light, bool turkish) {
        tune->model().uiLightTheme = light ? 1 : 0;
        tune->model().uiTurkish = turkish ? 1 : 0;
        view->displayTick();
    }

    // The whole window as the next paint draws it.
    TestImage window() {
        TestImage image(width(), height());
        view->paint(image.surface());
        return image;
    }

    float px(float designX) const { return designX * static_cast<float>(width()) / kDesignWidth; }
    float py(float designY) const { return designY * static_cast<float>(height()) / kDesignHeight; }

    void move(float x, float y, bool shift = false) {
        view->onPointerMove(px(x), py(y), shift);
        paint();
    }
    void press(float x, float y, bool doubleClick = false, platform::PointerButton button = platform::PointerButton::left,
               bool shift = false) {
        view->onPointerMove(px(x), py(y), shift);
        view->onButtonPress(button, px(x), py(y), doubleClick, shift);
        paint();
    }
    void release(float x, float y, platform::PointerButton button = platform::PointerButton::left) {
        view->onButtonRelease(button, px(x), py(y));
        paint();
    }
    void click(float x, float y) {
        press(x, y);
        release(x, y);
    }
    void doubleClick(float x, float y) {
        click(x, y);
        press(x, y, true);
        release(x, y);
    }
    void rightClick(float x, float y) {
        press(x, y, false, platform::PointerButton::right);
        release(x, y, platform::PointerButton::right);
    }
    // Press, move in `steps` equal moves, release.
    void drag(float x0, float y0, float x1, float y1, bool shift = false, int steps = 10) {
        press(x0, y0, false, platform::PointerButton::left, shift);
        for (int i = 1; i <= steps; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            move(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, shift);
        }
        release(x1, y1);
    }
    void wheel(float x, float y, int notches, bool shift = false) {
        view->onPointerMove(px(x), py(y), shift);
        view->onWheel(px(x), py(y), notches, shift);
        paint();
    }
    // A click on a slider's track at `share` (0..1) of its length: the track is the bottom of
    // the slider and its ends lie 5 units inside the rectangle.
    void clickTrack(const Rect& slider, double share) {
        click(slider.x + 5.0f + static_cast<float>(share) * (slider.w - 10.0f), slider.y + slider.h - 6.0f);
    }
    // A click on item `item` of the open pop-up list; false when the list has no such item.
    bool chooseItem(int item) {
        const HitTarget* target = this->target(command::kPopupItemFirst + item);
        if (!target) return false;
        click(target->x + target->w / 2.0f, target->y + target->h / 2.0f);
        return true;
    }
    void type(std::u32string_view text) {
        for (char32_t c : text) view->onCharacter(c);
        paint();
    }

    // A key the host passes on (IPlugView::onKeyDown); answers the view's result.
    Steinberg::tresult hostKey(Steinberg::char16 key, Steinberg::int16 keyCode = 0) {
        const Steinberg::tresult result = view->onKeyDown(key, keyCode, 0);
        paint();
        return result;
    }
    void loseFocus() {
        view->onFocusLost();
        paint();
    }

    // The first target the last paint registered for `id`, or null.
    const HitTarget* target(int id) const {
        for (const HitTarget& candidate : view->hitTargets().all())
            if (candidate.id == id) return &candidate;
        return nullptr;
    }

    double plain(int id) const { return toPlain(id, tune->model().normalized(id)); }
    void setPlain(int id, double value) {
        tune->setParamNormalized(static_cast<Steinberg::Vst::ParamID>(id), toNormalized(id, value));
        paint();
    }

    // The recorded host calls of one kind (for edits: of one parameter, or every one with -1).
    int count(Kind kind, int id = -1) const {
        int n = 0;
        for (const host::HandlerCall& call : handler->calls())
            if (call.kind == kind && (id < 0 || static_cast<int>(call.id) == id)) ++n;
        return n;
    }
    std::vector<host::HandlerCall> calls() const { return handler->calls(); }

    // After one gesture on the control of `id` (calls cleared before it): that parameter alone
    // was performed, in balanced begin and end edits, and now holds `expected`.
    void expectOnlyEdited(int id, double expected) const {
        // Pointer positions are single-precision floats.
        EXPECT_NEAR(plain(id), expected, 1e-4);
        EXPECT_GT(count(Kind::performEdit, id), 0);
        EXPECT_EQ(count(Kind::performEdit), count(Kind::performEdit, id)) << "another parameter moved";
        EXPECT_EQ(count(Kind::beginEdit), count(Kind::endEdit));
    }
    void clearCalls() { handler->clearCalls(); }

    Steinberg::IPtr<Tune> tune;
    Steinberg::IPtr<host::ComponentHandler> handler;
    Steinberg::IPtr<View> view;
    std::vector<std::uint32_t> pixels;
};

} // namespace kv::test
