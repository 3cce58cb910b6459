// The view's host calls given what a careless host might pass: each answers as Part 3.1 says
// (or false where it is silent) and leaves the view's size and zoom as they were.
#include "tests/editor/editor_harness.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace kv {
namespace {

using namespace Steinberg;

// One row of the table: a label for the failure message, the call to make and the answer it must
// give. A call may also inspect what the view wrote and return kInternalError, which no row
// expects, to make its own row fail.
struct HostileViewCall {
    const char* what;
    std::function<tresult(View&)> call;
    tresult expected;
};

TEST(ViewHostile, CallsOutsideTheContractAreRefusedAndChangeNothing) {
    // One editor serves the whole table, so a call that left the view changed would also affect
    // the rows after it.
    test::EditorHarness editor;
    const TUID unknownId = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    const HostileViewCall calls[] = {
        {"getSize without a rectangle", [](View& v) { return v.getSize(nullptr); }, kInvalidArgument},
        {"onSize without a rectangle", [](View& v) { return v.onSize(nullptr); }, kResultFalse},
        {"onSize with a negative width", [](View& v) { ViewRect r(100, 0, 50, 300); return v.onSize(&r); }, kResultFalse},
        {"checkSizeConstraint without a rectangle", [](View& v) { return v.checkSizeConstraint(nullptr); }, kResultFalse},
        {"isPlatformTypeSupported without a type", [](View& v) { return v.isPlatformTypeSupported(nullptr); }, kResultFalse},
        {"isPlatformTypeSupported HWND", [](View& v) { return v.isPlatformTypeSupported(kPlatformTypeHWND); }, kResultFalse},
        {"attached without a parent", [](View& v) { return v.attached(nullptr, kPlatformTypeX11EmbedWindowID); }, kResultFalse},
        {"attached without a type", [](View& v) { return v.attached(&v, nullptr); }, kResultFalse},
        {"removed before attached", [](View& v) { return v.removed(); }, kResultFalse},
        {"onKeyDown with nothing to type into", [](View& v) { return v.onKeyDown(u'x', 0, 0); }, kResultFalse},
        {"onKeyUp", [](View& v) { return v.onKeyUp(u'x', 0, 0); }, kResultFalse},
        // View's own onWheel (the window's) hides the host's one.
        {"onWheel", [](View& v) { return static_cast<IPlugView&>(v).onWheel(3.0f); }, kResultFalse},
        {"onFocus", [](View& v) { return v.onFocus(true); }, kResultFalse},
        {"content scale 0", [](View& v) { return v.setContentScaleFactor(0.0f); }, kResultFalse},
        {"content scale -1", [](View& v) { return v.setContentScaleFactor(-1.0f); }, kResultFalse},
        {"content scale infinite", [](View& v) { return v.setContentScaleFactor(std::numeric_limits<float>::infinity()); }, kResultFalse},
        {"content scale not a number", [](View& v) { return v.setContentScaleFactor(std::numeric_limits<float>::quiet_NaN()); }, kResultFalse},
        {"queryInterface of an unknown ID", [&](View& v) { void* o = &v; const tresult r = v.queryInterface(unknownId, &o); return o ? kInternalError : r; }, kNoInterface},
        {"queryInterface without a result pointer", [](View& v) { return v.queryInterface(IPlugView::iid, nullptr); }, kInvalidArgument},
        {"queryInterface without an ID", [](View& v) { void* o = &v; const tresult r = v.queryInterface(nullptr, &o); return o ? kInternalError : r; }, kNoInterface},
        {"onSize wider than the view ever asks", [](View& v) { ViewRect r(0, 0, 100000, 64827); return v.onSize(&r); }, kResultFalse},
        {"onSize spanning the whole coordinate range", [](View& v) { ViewRect r(kMinInt32, 0, kMaxInt32, 500); return v.onSize(&r); }, kResultFalse},
        {"onSize near the end of the coordinate range", [](View& v) { ViewRect r(0, kMaxInt32 - 10, 800, kMinInt32); return v.onSize(&r); }, kResultFalse},
        {"checkSizeConstraint whose corner would overflow", [](View& v) {
             // The rectangle is 100 wide, under the 696 minimum. Widening it from left = kMaxInt32
             // - 100 would put the right edge 596 past kMaxInt32, so the call has to refuse.
             ViewRect r(kMaxInt32 - 100, 0, kMaxInt32, 300);
             const tresult result = v.checkSizeConstraint(&r);
             // A refusal must also leave the rectangle as it was; a moved edge is reported as
             // kInternalError.
             return r.left == kMaxInt32 - 100 && r.right == kMaxInt32 ? result : kInternalError;
         }, kResultFalse},
        {"checkSizeConstraint spanning the whole range", [](View& v) {
             // Right minus left is 4294967295 here, which wraps to -1 in 32 bits. A wrapped width
             // would clamp to the 696 minimum, so getting 2900 shows that the width was worked out
             // without wrapping.
             ViewRect r(kMinInt32, kMinInt32, kMaxInt32, kMaxInt32);
             const tresult result = v.checkSizeConstraint(&r);
             // Unlike the refused rows, this one has a valid answer: the largest size, 2900 by
             // 1880, fits when counted from kMinInt32.
             return r.getWidth() == 2900 && r.getHeight() == 1880 ? result : kInternalError;
         }, kResultOk},
    };
    for (const HostileViewCall& c : calls) {
        // Read before each call, so that a mismatch is charged to the row that caused it and not
        // to a later one.
        const int width = editor.width(), height = editor.height();
        const double zoom = editor.view->zoomFactor();
        // EXPECT and not ASSERT, so one failing row does not hide the others.
        EXPECT_EQ(c.call(*editor.view), c.expected) << c.what;
        EXPECT_EQ(editor.width(), width) << c.what;
        EXPECT_EQ(editor.height(), height) << c.what;
        // Compared exactly: even a rounding difference would mean that the call had touched the
        // zoom.
        EXPECT_EQ(editor.view->zoomFactor(), zoom) << c.what;
    }
}

} // namespace
} // namespace kv
