// The editor's X11 window on a private Xvfb, driven the way a user and a host drive it: XTEST
// gestures from another client, the host's run loop, its parent window and screenshots of it.
#include "platform/x11/x11_window.h"

#include "host/editor_host.h"
#include "host/xtest_input.h"
#include "host/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kv::platform {
namespace {

using namespace std::chrono_literals;
using host::MouseButton;

// The tests click, scroll and probe pixels at fixed positions, as far as 201 across and 130 down,
// so the window must stay larger than that or the input would miss it.
constexpr int kWidth = 400;
constexpr int kHeight = 260;
constexpr int kTimerMs = 16;
constexpr auto kEventTimeout = 5s;

// Built on the first call and then shared by every fixture in the process, so the tests meet one
// pointer and one keyboard focus.
host::Xvfb& server() {
    static host::Xvfb xvfb(1024, 768);
    return xvfb;
}

// One callback as a flat record. The callbacks fill it by position in this order, so a new field
// belongs at the end; what a callback does not carry keeps its default.
struct Event {
    enum class Kind { press, release, wheel, captureLost, leave, character, focusLost };
    Kind kind;
    PointerButton button = PointerButton::left;
    float x = 0.0f;
    float y = 0.0f;
    bool doubleClick = false;
    bool shift = false;
    int notches = 0;
    char32_t character = 0;
};

// Records what the window reports; paints a solid colour with a marker square at (20, 10).
class RecordingEvents final : public WindowEvents {
public:
    // Must differ from every fill a test uses, or the screenshot could not tell the square from
    // the background.
    static constexpr std::uint32_t kMarker = 0xFFD700;

    std::vector<Event> events;
    // Presentation sets this back to 0 once the first frames are through, so that it counts only
    // the repaint the test asks for.
    int paints = 0;
    int lastPaintWidth = 0;
    int lastPaintHeight = 0;
    std::uint32_t fill = 0x204080;

    // Returns copies in order of arrival, so a result a test holds does not change when more
    // events come in.
    std::vector<Event> of(Event::Kind kind) const {
        std::vector<Event> found;
        for (const Event& e : events) {
            if (e.kind == kind) found.push_back(e);
        }
        return found;
    }
    std::size_t count(Event::Kind kind) const { return of(kind).size(); }

    void onPaint(const PixelSurface& surface) override {
        ++paints;
        lastPaintWidth = surface.width;
        lastPaintHeight = surface.height;
        for (int y = 0; y < surface.height; ++y) {
            // The stride is in bytes and a row may be longer than its pixels, so the step to row y
            // is made on a char pointer before the cast to 32-bit pixels.
            auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(surface.pixels) + y * surface.strideBytes);
            // The square is half open: it covers x 20 to 39 and y 10 to 29, so (39, 29) is still
            // marker and (40, 30) is fill again.
            for (int x = 0; x < surface.width; ++x) row[x] = (x >= 20 && x < 40 && y >= 10 && y < 30) ? kMarker : fill;
        }
    }
    // Moves are not recorded, so the pointer can be placed before a press without adding to the
    // events a test counts.
    void onPointerMove(float, float, bool) override {}
    void onButtonPress(PointerButton button, float x, float y, bool doubleClick, bool shift) override {
        events.push_back({Event::Kind::press, button, x, y, doubleClick, shift});
    }
    void onButtonRelease(PointerButton button, float x, float y) override {
        events.push_back({Event::Kind::release, button, x, y});
    }
    void onCaptureLost() override { events.push_back({Event::Kind::captureLost}); }
    void onWheel(float x, float y, int notches, bool shift) override {
        // The wheel has no button; left only fills the place before the coordinates.
        Event e{Event::Kind::wheel, PointerButton::left, x, y, false, shift};
        e.notches = notches;
        events.push_back(e);
    }
    void onPointerLeave() override { events.push_back({Event::Kind::leave}); }
    void onCharacter(char32_t character) override {
        Event e{Event::Kind::character};
        e.character = character;
        events.push_back(e);
    }
    void onFocusLost() override { events.push_back({Event::Kind::focusLost}); }
    void onTimer() override {}
};

class X11WindowTest : public ::testing::Test {
protected:
    X11WindowTest()
        : host_(server().displayName(), kWidth, kHeight), input_(server().displayName(), host_.parentWindow()) {}

    // A window whose first frame is on screen.
    std::unique_ptr<X11Window> open(X11WindowOptions options = {}) {
        // A null result is handed back to the test, which asserts on it before using the window.
        auto window = X11Window::create(host_.parentWindow(), kWidth, kHeight, recorder_, host_.runLoop(), kTimerMs, options);
        if (window) {
            // Input sent before the first frame could miss a window that is not on screen yet.
            EXPECT_TRUE(waitFor([&] { return recorder_.paints > 0; }));
        }
        return window;
    }
    bool waitFor(const std::function<bool()>& done) { return host_.runUntil(done, kEventTimeout); }
    // Met by count or more, so a surplus event does not show here; tests that need an exact number
    // compare it after the wait.
    bool waitForCount(Event::Kind kind, std::size_t count) {
        return waitFor([&] { return recorder_.count(kind) >= count; });
    }

    // The order matters: input_ is built from the parent window of host_. The window itself is a
    // local of each test, so it is gone before the run loop and the recorder it was given.
    host::EditorHost host_;
    host::XTestInput input_;
    RecordingEvents recorder_;
};

TEST_F(X11WindowTest, RegistersItsConnectionAndTimerOnTheRunLoopAndUnregistersBoth) {
    auto window = open();
    ASSERT_TRUE(window);
    host::RunLoopRegistrations registered = host_.registrations();
    EXPECT_EQ(registered.fileDescriptors.size(), 1u);
    // Comparing whole lists checks the number of timers along with the period: exactly one, of 16
    // ms.
    EXPECT_EQ(registered.timerIntervalsMs, std::vector<std::uint64_t>{kTimerMs});

    // The new period must replace the old timer: the list has to be {50}, not {16, 50}.
    window->setTimerPeriod(50);
    EXPECT_EQ(host_.registrations().timerIntervalsMs, std::vector<std::uint64_t>{50});

    // A registration that outlived the window would leave the run loop calling into a destroyed
    // object.
    window.reset();
    registered = host_.registrations();
    EXPECT_TRUE(registered.fileDescriptors.empty());
    EXPECT_TRUE(registered.timerIntervalsMs.empty());
}

TEST_F(X11WindowTest, RefusesAParentThatDoesNotExistAndLeavesNothingRegistered) {
    // create reports the refusal as null, and whatever it may have registered by then has to be
    // gone again.
    EXPECT_FALSE(X11Window::create(0x3FFFFF, kWidth, kHeight, recorder_, host_.runLoop(), kTimerMs));
    EXPECT_TRUE(host_.registrations().fileDescriptors.empty());
    EXPECT_TRUE(host_.registrations().timerIntervalsMs.empty());
}

TEST_F(X11WindowTest, AClickArrivesAsPressAndReleaseWhereItHappened) {
    auto window = open();
    ASSERT_TRUE(window);
    for (const auto& [button, reported] : {std::pair{MouseButton::left, PointerButton::left}, std::pair{MouseButton::right, PointerButton::right}}) {
        SCOPED_TRACE(reported == PointerButton::left ? "left" : "right");
        // Without this the second round would also find the left button's press and its count of
        // one would fail.
        recorder_.events.clear();
        input_.click(123, 77, button);
        // The release follows the press, so once it has arrived the press has been recorded too.
        ASSERT_TRUE(waitForCount(Event::Kind::release, 1));
        const auto presses = recorder_.of(Event::Kind::press);
        const auto releases = recorder_.of(Event::Kind::release);
        ASSERT_EQ(presses.size(), 1u);
        EXPECT_EQ(presses[0].button, reported);
        // Small whole numbers are exact in a float, so plain equality is enough.
        EXPECT_EQ(presses[0].x, 123.0f);
        EXPECT_EQ(presses[0].y, 77.0f);
        EXPECT_FALSE(presses[0].shift);
        ASSERT_EQ(releases.size(), 1u);
        EXPECT_EQ(releases[0].button, reported);
        EXPECT_EQ(releases[0].x, 123.0f);
        EXPECT_EQ(releases[0].y, 77.0f);
    }
}

// How the second press differs from a first left click at (100, 100), and whether the pair must
// count as a double click.
struct SecondPress {
    const char* name;
    int dx, dy;
    unsigned long delayMs;   // the server's time stamp moves on by this much
    MouseButton button;
    bool doubleClick;
};

// GoogleTest finds this overload by argument lookup and prints the case's name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const SecondPress& c, std::ostream* os) { *os << c.name; }

class DoubleClick : public X11WindowTest, public ::testing::WithParamInterface<SecondPress> {};

TEST_P(DoubleClick, TheSecondPressIsADoubleClickOnlyWithin500MsAnd4Pixels) {
    const SecondPress& c = GetParam();
    auto window = open();
    ASSERT_TRUE(window);
    input_.click(100, 100);
    // The case {4, -4} goes to (104, 96), about 5.7 pixels away in a straight line, and still has
    // to count: the limit of 4 applies to each axis by itself.
    input_.moveTo(100 + c.dx, 100 + c.dy);
    input_.press(c.button, c.delayMs);
    input_.release(c.button);
    ASSERT_TRUE(waitForCount(Event::Kind::press, 2));
    const auto presses = recorder_.of(Event::Kind::press);
    EXPECT_FALSE(presses[0].doubleClick);
    EXPECT_EQ(presses[1].doubleClick, c.doubleClick);
}

// The cases lie on both sides of the limits: 4 pixels pass and 5 do not, no delay passes and 600
// ms does not. A press of another button does not pair even at the same place and time.
INSTANTIATE_TEST_SUITE_P(Presses, DoubleClick,
                         ::testing::Values(SecondPress{"same place at once", 0, 0, 0, MouseButton::left, true},
                                           SecondPress{"4 pixels off diagonally", 4, -4, 0, MouseButton::left, true},
                                           SecondPress{"5 pixels off", 5, 0, 0, MouseButton::left, false},
                                           SecondPress{"after 600 ms", 0, 0, 600, MouseButton::left, false},
                                           SecondPress{"other button", 0, 0, 0, MouseButton::right, false}));

TEST_F(X11WindowTest, AThirdQuickPressIsAnOrdinaryPressAgain) {
    auto window = open();
    ASSERT_TRUE(window);
    // The second press pairs with the first and uses it up, so the third has nothing to pair with:
    // false, true, false.
    for (int i = 0; i < 3; ++i) input_.click(60, 60);
    ASSERT_TRUE(waitForCount(Event::Kind::press, 3));
    const auto presses = recorder_.of(Event::Kind::press);
    EXPECT_FALSE(presses[0].doubleClick);
    EXPECT_TRUE(presses[1].doubleClick);
    EXPECT_FALSE(presses[2].doubleClick);
}

TEST_F(X11WindowTest, WheelNotchesArriveOneByOneUpPositiveWithShift) {
    auto window = open();
    ASSERT_TRUE(window);
    // Two notches in one gesture must come as two events of +1, not one of +2; with the single
    // notch down that makes the three awaited below.
    input_.wheel(200, 50, 2);
    input_.holdShift(true);
    input_.wheel(201, 51, -1);
    input_.holdShift(false);
    ASSERT_TRUE(waitForCount(Event::Kind::wheel, 3));
    const auto notches = recorder_.of(Event::Kind::wheel);
    ASSERT_EQ(notches.size(), 3u);
    EXPECT_EQ(notches[0].notches, 1);
    EXPECT_EQ(notches[1].notches, 1);
    EXPECT_FALSE(notches[1].shift);
    EXPECT_EQ(notches[2].notches, -1);
    EXPECT_TRUE(notches[2].shift);
    EXPECT_EQ(notches[2].x, 201.0f);
    EXPECT_EQ(notches[2].y, 51.0f);
    // X delivers wheel notches as presses and releases of buttons 4 and 5; they must not also show
    // up as clicks.
    EXPECT_EQ(recorder_.count(Event::Kind::press), 0u);
    EXPECT_EQ(recorder_.count(Event::Kind::release), 0u);
}

class X11WindowKeys : public X11WindowTest {
protected:
    std::unique_ptr<X11Window> openFocused() {
        auto window = open();
        if (!window) return window;
        // X sends keys to the window that has the focus, and the change is only complete when the
        // server has made it, so typing before hasFocus holds could lose the first characters.
        window->takeFocus();
        EXPECT_TRUE(waitFor([&] { return window->hasFocus(); }));
        return window;
    }
    std::u32string typed() const {
        std::u32string text;
        for (const Event& e : recorder_.of(Event::Kind::character)) text.push_back(e.character);
        return text;
    }
};

TEST_F(X11WindowKeys, TurkishLettersAndDigitsArriveAsTheirCharacters) {
    auto window = openFocused();
    ASSERT_TRUE(window);
    // One element per character, so size() is 16, the number of events to wait for; the UTF-8 text
    // typed below has more bytes than that.
    const std::u32string expected = U"çğıİöşüÇĞÖŞÜ 1,5";
    input_.typeText("çğıİöşüÇĞÖŞÜ 1,5");
    ASSERT_TRUE(waitForCount(Event::Kind::character, expected.size()));
    EXPECT_EQ(typed(), expected);
}

TEST_F(X11WindowKeys, ControlKeysAndTheKeypadGiveTheirCodes) {
    struct KeyCase {
        const char* keysym;
        char32_t character;
    };
    // Return and KP_Enter must be indistinguishable to the editor, and the keypad's decimal key
    // must give a point.
    const KeyCase cases[] = {{"Escape", kCharEscape}, {"Return", kCharEnter}, {"KP_Enter", kCharEnter},
                             {"BackSpace", kCharBackspace}, {"KP_7", U'7'}, {"KP_Decimal", U'.'}};
    auto window = openFocused();
    ASSERT_TRUE(window);
    std::u32string expected;
    for (const KeyCase& c : cases) {
        // A key that cannot be tapped stops the test here with its name, not later as a timeout
        // that does not say which key was missing.
        ASSERT_TRUE(input_.tapKey(c.keysym)) << c.keysym;
        expected.push_back(c.character);
    }
    ASSERT_TRUE(waitForCount(Event::Kind::character, expected.size()));
    EXPECT_EQ(typed(), expected);
}

TEST_F(X11WindowKeys, FocusTakenAwayIsReported) {
    auto window = openFocused();
    ASSERT_TRUE(window);
    // A second connection, so that the focus is taken by a client other than the one that made the
    // earlier gestures.
    host::XTestInput otherClient(server().displayName(), host_.parentWindow());
    otherClient.focusRootWindow();
    ASSERT_TRUE(waitForCount(Event::Kind::focusLost, 1));
    EXPECT_FALSE(window->hasFocus());
}

// X refuses another client's pointer grab while a press holds the implicit grab; what ends a
// press without its release is the window becoming unviewable or the focus going elsewhere.
struct CaptureLoss {
    const char* name;
    // Receives the host and a second input client; each case uses the one it needs.
    std::function<void(host::EditorHost&, host::XTestInput& otherClient)> interrupt;
};

void PrintTo(const CaptureLoss& c, std::ostream* os) { *os << c.name; }

// Built on the focused fixture because focus can only be taken from a window that has it.
class LostCapture : public X11WindowKeys, public ::testing::WithParamInterface<CaptureLoss> {};

TEST_P(LostCapture, IsReportedOnceAndTheLateReleaseIsDropped) {
    auto window = openFocused();
    ASSERT_TRUE(window);
    input_.moveTo(150, 120);
    input_.press(MouseButton::left);
    // The window must have seen the press before the interruption, or there would be no capture to
    // lose.
    ASSERT_TRUE(waitForCount(Event::Kind::press, 1));

    host::XTestInput otherClient(server().displayName(), host_.parentWindow());
    GetParam().interrupt(host_, otherClient);
    ASSERT_TRUE(waitForCount(Event::Kind::captureLost, 1));
    // Shown again before the release, so that in the hidden case the release is really made over a
    // visible window. Otherwise its absence would prove nothing.
    host_.setParentVisible(true);
    input_.moveTo(160, 130);
    input_.release(MouseButton::left);
    // An event that must not come cannot be waited for, so the loop runs for a fixed time in which
    // a stray one would arrive.
    host_.runFor(100ms);
    EXPECT_EQ(recorder_.count(Event::Kind::captureLost), 1u);
    EXPECT_EQ(recorder_.count(Event::Kind::release), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Interruptions, LostCapture,
    ::testing::Values(CaptureLoss{"parent hidden", [](host::EditorHost& h, host::XTestInput&) { h.setParentVisible(false); }},
                      CaptureLoss{"focus taken", [](host::EditorHost&, host::XTestInput& other) { other.focusRootWindow(); }}));

// With the run loop turned, the window learns that it went with its parent; without, its own
// requests meet a window that no longer exists. Neither may end the host, and the errors of
// the window's connection must not reach the host's error handler.
class ParentDestroyedFirst : public X11WindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ParentDestroyedFirst, TheWindowGoesQuietlyAndOtherClientsErrorsStillReachTheHost) {
    const bool loopTurnsBetween = GetParam();
    auto window = open();
    ASSERT_TRUE(window);
    // The count belongs to the whole process and carries over from earlier tests, so only its
    // change is compared.
    const unsigned hostErrorsBefore = host::EditorHost::xErrorsReported();
    host_.destroyParentWindow();
    if (loopTurnsBetween) host_.runFor(100ms);
    window->invalidate();
    window->setCursor(PointerShape::hand);
    window->takeFocus();
    window->resize(kWidth / 2, kHeight / 2);
    host_.runFor(50ms);
    // Destroyed before the comparison, so that errors from the window's own teardown would be
    // counted as well.
    window.reset();
    EXPECT_EQ(host::EditorHost::xErrorsReported(), hostErrorsBefore);

    // The window's error handler is gone or passes on what is not its own: an error of the
    // input client (its window is gone) reaches the host's handler.
    input_.moveTo(1, 1);
    EXPECT_GT(host::EditorHost::xErrorsReported(), hostErrorsBefore);
}

INSTANTIATE_TEST_SUITE_P(RunLoop, ParentDestroyedFirst, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Turned" : "NotTurned"; });

TEST_F(X11WindowTest, AnotherClientsErrorsReachTheHostWhileAWindowIsOpen) {
    auto window = open();
    ASSERT_TRUE(window);
    const unsigned hostErrorsBefore = host::EditorHost::xErrorsReported();
    // Xlib has one error handler for the whole process. This client's window does not exist, so
    // its request fails, and an open window must let that error through to the host.
    host::XTestInput strayClient(server().displayName(), 0x3FFFFF);
    strayClient.moveTo(1, 1);
    EXPECT_GT(host::EditorHost::xErrorsReported(), hostErrorsBefore);
}

class Presentation : public X11WindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Presentation, InvalidatePaintsOnceAndTheFrameIsOnScreen) {
    const bool sharedMemory = GetParam();
    auto window = open({.sharedMemory = sharedMemory});
    ASSERT_TRUE(window);
    // Lets repaints left over from opening run out; a late one would otherwise be counted with
    // those of invalidate.
    host_.runFor(100ms);
    recorder_.paints = 0;
    // A colour other than the first frame's, so the screenshot can only match if the new frame was
    // shown.
    recorder_.fill = 0x3C8C50;
    // Two requests before the loop turns must end in a single paint.
    window->invalidate();
    window->invalidate();
    ASSERT_TRUE(waitFor([&] { return recorder_.paints > 0; }));
    // Gives a second paint time to appear before the count is compared exactly.
    host_.runFor(100ms);
    EXPECT_EQ(recorder_.paints, 1);
    // Checked both ways: a window asked for shared memory must not quietly fall back, and one told
    // to do without must not use it.
    EXPECT_EQ(window->presentsThroughSharedMemory(), sharedMemory);

    const host::Screenshot shot = host_.screenshot();
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);
    // The first and last pixels, two opposite corners of the marker and the pixel just outside it:
    // a wrong stride or offset in the transfer would move at least one of them.
    EXPECT_EQ(shot.at(0, 0), 0x3C8C50u);
    EXPECT_EQ(shot.at(kWidth - 1, kHeight - 1), 0x3C8C50u);
    EXPECT_EQ(shot.at(20, 10), RecordingEvents::kMarker);
    EXPECT_EQ(shot.at(39, 29), RecordingEvents::kMarker);
    EXPECT_EQ(shot.at(40, 30), 0x3C8C50u);
}

TEST_P(Presentation, AResizedWindowPaintsAtItsNewSize) {
    auto window = open({.sharedMemory = GetParam()});
    ASSERT_TRUE(window);
    // Becomes 200 by 86, since 260 / 3 is cut to a whole number; the checks repeat the same
    // division.
    window->resize(kWidth / 2, kHeight / 3);
    // Waiting for the width is enough, because onPaint stores width and height in the same call.
    ASSERT_TRUE(waitFor([&] { return recorder_.lastPaintWidth == kWidth / 2; }));
    EXPECT_EQ(recorder_.lastPaintHeight, kHeight / 3);
    EXPECT_EQ(window->width(), kWidth / 2);
    EXPECT_EQ(window->height(), kHeight / 3);
}

INSTANTIATE_TEST_SUITE_P(Paths, Presentation, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "SharedMemory" : "PutImage"; });

} // namespace
} // namespace kv::platform
