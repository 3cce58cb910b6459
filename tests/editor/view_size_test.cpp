/*
 * Checks how the view's size, zoom and attachment answer the host, using a stub frame that records
 * each size asked for and either grants or refuses it. Sizes follow from a base of 1160 by 752:
 * the width sets the zoom and the height is derived from it. A granted request comes back into the
 * view as onSize during the same call, while a refused one must leave size and zoom alone. Tests
 * that set a frame clear it again before the frame goes out of scope.
 */
#include "editor_harness.h"

#include "pluginterfaces/gui/iplugview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kv {
namespace {

using namespace Steinberg;

// A host frame that records the sizes asked for and, when accepting, resizes the view as hosts
// do (onSize in the same call).
class RecordingFrame final : public IPlugFrame {
public:
    explicit RecordingFrame(bool accepts) : accepts_(accepts) {}

    // The view is still inside its own request when onSize arrives here, so it has to cope with
    // being re-entered.
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override {
        // Stored as a copy and before the decision, so refused requests are recorded too.
        asked.push_back(*newSize);
        if (!accepts_) return kResultFalse;
        view->onSize(newSize);
        return kResultTrue;
    }
    // Knows only FUnknown and IPlugFrame. Asking it for a run loop gives kNoInterface, which the
    // attach test depends on.
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        QUERY_INTERFACE(iid, obj, FUnknown::iid, IPlugFrame)
        QUERY_INTERFACE(iid, obj, IPlugFrame::iid, IPlugFrame)
        *obj = nullptr;
        return kNoInterface;
    }
    // The count is fixed because the frame lives on the test's stack and is not freed by release.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    std::vector<ViewRect> asked;

private:
    bool accepts_;
};

TEST(ViewSize, SizeConstraintClampsTheWidthAndFixesTheAspect) {
    test::EditorHarness editor;
    struct Case {
        int32 width;
        int32 expectedWidth;
        int32 expectedHeight;
    };
    for (const Case c : {Case{500, 696, 451}, Case{3000, 2900, 1880}, Case{1160, 1160, 752}, Case{-20, 696, 451}}) {
        // The height of 5 is wrong on purpose: it is ignored and replaced from the width, as in
        // 696 * 752 / 1160 = 451.2, giving 451. A width of -20 puts right before left and is
        // treated as too small.
        ViewRect r(10, 20, 10 + c.width, 20 + 5);
        EXPECT_EQ(editor.view->checkSizeConstraint(&r), kResultOk);
        EXPECT_EQ(r.left, 10);
        EXPECT_EQ(r.getWidth(), c.expectedWidth) << c.width;
        EXPECT_EQ(r.getHeight(), c.expectedHeight) << c.width;
    }
    EXPECT_EQ(editor.view->checkSizeConstraint(nullptr), kResultFalse);
}

TEST(ViewSize, OnSizeRefusesEmptyRectanglesAndKeepsTheSize) {
    test::EditorHarness editor;
    ViewRect flat(0, 0, 800, 0);
    EXPECT_EQ(editor.view->onSize(&flat), kResultFalse);
    EXPECT_EQ(editor.view->onSize(nullptr), kResultFalse);
    EXPECT_EQ(editor.width(), 1160);
    ViewRect wide(0, 0, 1740, 1128);
    EXPECT_EQ(editor.view->onSize(&wide), kResultOk);
    EXPECT_EQ(editor.width(), 1740);
    // 1740 / 1160 = 1.5.
    EXPECT_DOUBLE_EQ(editor.view->zoomFactor(), 1.5);
}

TEST(ViewSize, ContentScaleAsksTheHostForTheScaledSize) {
    test::EditorHarness editor;
    RecordingFrame frame(true);
    editor.view->setFrame(&frame);
    struct Case {
        float factor;
        tresult result;
        int32 width;
        int32 height;
    };
    // The factor applies to the base width, not the current one: 0.5 after 2900 would otherwise
    // give 1450. Factor 3 is held at 2.5 times, or 2900, and 0.5 at 0.65 times, or 754, while 5 is
    // refused outright.
    const Case cases[] = {{2.0f, kResultOk, 2320, 1504},
                          {3.0f, kResultOk, 2900, 1880},
                          {0.0f, kResultFalse, 0, 0},
                          {5.0f, kResultFalse, 0, 0},
                          {std::numeric_limits<float>::quiet_NaN(), kResultFalse, 0, 0},
                          {0.5f, kResultOk, 754, 489}};
    for (const Case& c : cases) {
        frame.asked.clear();
        EXPECT_EQ(editor.view->setContentScaleFactor(c.factor), c.result) << c.factor;
        if (c.result != kResultOk) {
            // A refused factor must not reach the host as a request.
            EXPECT_TRUE(frame.asked.empty()) << c.factor;
            continue;
        }
        ASSERT_EQ(frame.asked.size(), 1u);
        EXPECT_EQ(frame.asked[0].getWidth(), c.width);
        EXPECT_EQ(frame.asked[0].getHeight(), c.height);
        // The new width arrived through the frame's onSize call.
        EXPECT_EQ(editor.width(), c.width);
    }
    // The frame was declared after the editor and is destroyed first, so the view must let go of
    // it here.
    editor.view->setFrame(nullptr);
}

TEST(ViewSize, ARefusingHostKeepsTheZoomOfTheCurrentSize) {
    test::EditorHarness editor;
    RecordingFrame frame(false);
    editor.view->setFrame(&frame);
    // The factor itself is accepted even though the host then declines the resize.
    EXPECT_EQ(editor.view->setContentScaleFactor(2.0f), kResultOk);
    EXPECT_EQ(frame.asked.size(), 1u);
    EXPECT_EQ(editor.width(), 1160);
    EXPECT_DOUBLE_EQ(editor.view->zoomFactor(), 1.0);
    editor.view->setFrame(nullptr);
}

TEST(ViewSize, ZoomListWithoutAFrameStoresTheSize) {
    test::EditorHarness editor;
    editor.click(1090, 729);   // zoom button
    ASSERT_EQ(editor.view->popup(), 358);
    editor.click(1040, 481);   // first item: 65 %
    EXPECT_EQ(editor.width(), 754);
    EXPECT_EQ(editor.height(), 489);
    // The zoom matches the width, 754 / 1160 = 0.65; the rounded height would give 489 / 752,
    // about 0.6503.
    EXPECT_NEAR(editor.view->zoomFactor(), 0.65, 1e-9);
}

TEST(ViewAttach, RefusesWrongTypesMissingParentsAndHostsWithoutARunLoop) {
    test::EditorHarness editor;
    EXPECT_EQ(editor.view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(editor.view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
    EXPECT_EQ(editor.view->isPlatformTypeSupported(nullptr), kResultFalse);
    // Only its address matters, as a parent that is not null; both attempts using it must be
    // refused.
    int parent = 0;
    EXPECT_EQ(editor.view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ(editor.view->attached(&parent, kPlatformTypeHWND), kResultFalse);
    // A frame without IRunLoop: nothing to drive the window with.
    RecordingFrame frame(true);
    editor.view->setFrame(&frame);
    EXPECT_EQ(editor.view->attached(&parent, kPlatformTypeX11EmbedWindowID), kResultFalse);
    editor.view->setFrame(nullptr);
    // No failed attempt may leave the view half attached, so there is nothing to remove.
    EXPECT_EQ(editor.view->removed(), kResultFalse);
    EXPECT_EQ(editor.tune->telemetry().editorOpen.load(), 0);
}

TEST(ViewAttach, CreateViewMakesAnEditorOnlyForTheEditorType) {
    // owned takes over the reference from new, so the instance is released at the end of the test.
    auto tune = owned(new Tune(&createEditor));
    tune->initialize(nullptr);
    IPlugView* view = tune->createView("editor");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(tune->createView("other"), nullptr);
    EXPECT_EQ(tune->createView(nullptr), nullptr);
    void* scaling = nullptr;
    EXPECT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid, &scaling), kResultOk);
    ASSERT_NE(scaling, nullptr);
    // Gives back the reference that queryInterface added; the one from createView is released
    // separately below.
    static_cast<IPlugViewContentScaleSupport*>(scaling)->release();
    ViewRect size;
    EXPECT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), 1160);
    EXPECT_EQ(size.getHeight(), 752);
    // The view goes before terminate, while the instance it belongs to is still initialized.
    view->release();
    tune->terminate();
}

} // namespace
} // namespace kv
