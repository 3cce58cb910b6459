// The editor in a real X11 window inside a host's parent window on a private Xvfb, driven by
// XTEST gestures from another client while the host's run loop turns.
#include "editor_harness.h"

#include "host/editor_host.h"
#include "host/xtest_input.h"
#include "host/xvfb.h"
#include "tests/support/test_image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace kv {
namespace {

using namespace std::chrono_literals;
using host::MouseButton;
using Kind = test::EditorHarness::Kind;

constexpr auto kTimeout = 5s;
// The canvas copies drawings it keeps from frame to frame; at rounded edges they may differ from
// a fresh drawing by a few levels.
constexpr int kCachedDrawingTolerance = 8;

host::Xvfb& server() {
    static host::Xvfb xvfb(2560, 1600);
    return xvfb;
}

// An editor attached to a host window, with a user at its mouse and keyboard.
class WindowedEditor {
public:
    explicit WindowedEditor(std::optional<float> contentScale = std::nullopt)
        : host_(server().displayName()), input_(server().displayName(), host_.parentWindow()) {
        attached = host_.attach(editor.view, contentScale);
        settle();
    }

    // Design units to the parent window's pixels at the view's size.
    int px(float x) const { return static_cast<int>(std::lround(x * editor.width() / kDesignWidth)); }
    int py(float y) const { return static_cast<int>(std::lround(y * editor.height() / kDesignHeight)); }

    void settle() { host_.runFor(60ms); }
    bool waitFor(const std::function<bool()>& done) { return host_.runUntil(done, kTimeout); }

    void click(float x, float y, MouseButton button = MouseButton::left) {
        input_.click(px(x), py(y), button);
        settle();
    }

    test::EditorHarness editor;   // destroyed after the host has removed the view
    host::EditorHost host_;
    host::XTestInput input_;
    bool attached = false;
};

TEST(ViewWindow, AttachRegistersOnTheRunLoopAndEveryOpenEditorKeepsTheDisplayDataComing) {
    WindowedEditor first;
    ASSERT_TRUE(first.attached);
    Tune& tune = *first.editor.tune;
    EXPECT_EQ(tune.telemetry().editorOpen.load(), 1);
    const host::RunLoopRegistrations registered = first.host_.registrations();
    EXPECT_EQ(registered.fileDescriptors.size(), 1u);
    ASSERT_EQ(registered.timerIntervalsMs.size(), 1u);
    EXPECT_EQ(registered.timerIntervalsMs[0], 16u);
    EXPECT_EQ(first.editor.view->attached(reinterpret_cast<void*>(first.host_.parentWindow()), "X11EmbedWindowID"),
              Steinberg::kResultFalse);

    // A second editor of the same instance in another host window.
    auto second = Steinberg::owned(new View(tune, test::bundleResources()));
    host::EditorHost secondHost(server().displayName());
    ASSERT_TRUE(secondHost.attach(second));
    secondHost.remove();
    EXPECT_EQ(tune.telemetry().editorOpen.load(), 1);
    EXPECT_TRUE(secondHost.attach(second));   // attach, remove, attach
    secondHost.remove();

    first.host_.remove();
    EXPECT_EQ(tune.telemetry().editorOpen.load(), 0);
    EXPECT_TRUE(first.host_.registrations().fileDescriptors.empty());
    EXPECT_TRUE(first.host_.registrations().timerIntervalsMs.empty());
}

TEST(ViewWindow, AViewDestroyedWhileAttachedClosesItsWindowAndClearsEditorOpen) {
    test::EditorHarness owner;
    host::EditorHost host(server().displayName());
    {
        auto view = Steinberg::owned(new View(*owner.tune, test::bundleResources()));
        view->setFrame(&host.frame());
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(host.parentWindow()), "X11EmbedWindowID"), Steinberg::kResultOk);
        host.runFor(30ms);
        EXPECT_EQ(owner.tune->telemetry().editorOpen.load(), 1);
    }
    EXPECT_EQ(owner.tune->telemetry().editorOpen.load(), 0);
    EXPECT_TRUE(host.registrations().fileDescriptors.empty());
    EXPECT_TRUE(host.registrations().timerIntervalsMs.empty());
    host.runFor(30ms);
}

TEST(ViewWindow, TheWindowShowsWhatThePaintDraws) {
    WindowedEditor windowed;
    ASSERT_TRUE(windowed.attached);
    windowed.input_.moveTo(1300, 900);   // outside the editor: nothing hovered
    ASSERT_TRUE(windowed.waitFor([&] { return windowed.editor.view->hovered() == -1; }));
    windowed.editor.paint();
    // The server shows a frame once it has taken the window's image from the other connection.
    const auto differingPixels = [&] {
        const host::Screenshot shot = windowed.host_.screenshot();
        if (shot.width != windowed.editor.width() || shot.height != windowed.editor.height()) return -1;
        int differing = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                if (test::channelDifference(shot.at(x, y), windowed.editor.pixels[static_cast<size_t>(y * shot.width + x)]) >
                    kCachedDrawingTolerance)
                    ++differing;
        return differing;
    };
    EXPECT_TRUE(windowed.waitFor([&] { return differingPixels() == 0; })) << differingPixels() << " pixels differ";
}

TEST(ViewWindow, ClicksAndDragsThroughTheWindowBecomeHostEdits) {
    WindowedEditor windowed;
    ASSERT_TRUE(windowed.attached);
    test::EditorHarness& editor = windowed.editor;
    windowed.click(1100, 36);   // power
    EXPECT_TRUE(windowed.waitFor([&] { return editor.plain(kBypass) == 1.0; }));

    editor.clearCalls();
    editor.setPlain(kRetune, 0);
    windowed.input_.moveTo(windowed.px(159), windowed.py(242));
    windowed.input_.press(MouseButton::left);
    for (int step = 1; step <= 8; ++step) {
        windowed.input_.moveTo(windowed.px(159), windowed.py(242 - 10.3125f * static_cast<float>(step)));
        windowed.settle();
    }
    windowed.input_.release(MouseButton::left);
    EXPECT_TRUE(windowed.waitFor([&] { return editor.count(Kind::endEdit, kRetune) == 1; }));
    EXPECT_EQ(editor.count(Kind::beginEdit, kRetune), 1);
    EXPECT_NEAR(editor.plain(kRetune), 100, 1.5);   // 82.5 units of a 165-unit range
}

TEST(ViewWindow, ALostGrabEndsTheDragWithItsOneEndEdit) {
    WindowedEditor windowed;
    ASSERT_TRUE(windowed.attached);
    test::EditorHarness& editor = windowed.editor;
    windowed.input_.moveTo(windowed.px(159), windowed.py(242));
    windowed.input_.press(MouseButton::left);
    windowed.input_.moveTo(windowed.px(159), windowed.py(200));
    windowed.settle();
    windowed.host_.setParentVisible(false);   // the host hides its window mid-drag
    EXPECT_TRUE(windowed.waitFor([&] { return editor.count(Kind::endEdit) == 1; }));
    windowed.host_.setParentVisible(true);
    windowed.input_.moveTo(windowed.px(159), windowed.py(100));
    windowed.input_.release(MouseButton::left);
    windowed.settle();
    EXPECT_EQ(editor.count(Kind::beginEdit), 1);
    EXPECT_EQ(editor.count(Kind::endEdit), 1);
}

TEST(ViewWindow, TypedValuesReachTheEntryBoxThroughTheWindowsFocus) {
    WindowedEditor windowed;
    ASSERT_TRUE(windowed.attached);
    test::EditorHarness& editor = windowed.editor;
    windowed.click(159, 242, MouseButton::right);
    ASSERT_TRUE(windowed.waitFor([&] { return editor.view->popup() >= 0; }));
    windowed.click(150, 275);   // "Enter value…"
    ASSERT_TRUE(windowed.waitFor([&] { return editor.view->entryParam() == kRetune; }));
    windowed.input_.typeText("1,5");
    windowed.input_.tapKey("Return");
    EXPECT_TRUE(windowed.waitFor([&] { return editor.view->entryParam() == -1; }));
    EXPECT_NEAR(editor.plain(kRetune), 1.5, 1e-9);
    // The host passes keys on while the window has the focus: they are not typed twice.
    EXPECT_EQ(editor.view->onKeyDown(27, 0, 0), Steinberg::kResultFalse);
}

TEST(ViewWindow, AtTwiceTheSizeTheSameDesignPointHitsTheSameControl) {
    WindowedEditor windowed(2.0f);
    ASSERT_TRUE(windowed.attached);
    EXPECT_EQ(windowed.editor.width(), 2320);
    EXPECT_EQ(windowed.host_.parentWidth(), 2320);
    EXPECT_EQ(windowed.host_.parentHeight(), 1504);
    windowed.click(1100, 36);
    EXPECT_TRUE(windowed.waitFor([&] { return windowed.editor.plain(kBypass) == 1.0; }));
    const host::Screenshot shot = windowed.host_.screenshot();
    EXPECT_EQ(shot.width, 2320);
}

} // namespace
} // namespace kv
