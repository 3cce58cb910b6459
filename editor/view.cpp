/*
 * Implements the editor view between the host and the drawing code: the host attaches, sizes,
 * zooms and removes it, and a platform window exists between attached() and removed().
 * checkSizeConstraint() shapes a proposed size, onSize() adopts one into rect, and the zoom then
 * follows from the width. displayTick() polls the model and the engine's telemetry and asks for a
 * repaint when something shown has changed. Each way of ending an attachment runs closeWindow()
 * before the base class's removed().
 */
#include "editor/view.h"

#include "component/banks.h"
#include "component/host_call.h"
#include "component/tune.h"
#include "editor/canvas_bundle.h"
#include "editor/host_edits.h"
#include "platform/editor_window.h"

#include "pluginterfaces/gui/iplugview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kv {

using namespace Steinberg;

namespace {

// The VST 3 virtual key codes the editor understands (pluginterfaces/base/keycodes.h numbering).
enum HostKeyCode : int16 {
    kKeyBack = 1,
    kKeyReturn = 4,
    kKeyEscape = 6,
    kKeyEnter = 19,
    kKeyNumpad0 = 24,
    kKeyNumpad9 = 33,
    kKeyAdd = 35,
    kKeySubtract = 37,
    kKeyDecimal = 38,
};

// The character a host key-down stands for, or 0.
char32_t hostKeyCharacter(char16 key, int16 keyCode) {
    // A known key code takes precedence over the character the host sent along with it.
    switch (keyCode) {
    case kKeyBack: return platform::kCharBackspace;
    case kKeyReturn:
    case kKeyEnter: return platform::kCharEnter;
    case kKeyEscape: return platform::kCharEscape;
    case kKeyAdd: return U'+';
    case kKeySubtract: return U'-';
    case kKeyDecimal: return U'.';
    default: break;
    }
    // The ten digit codes are consecutive, so code 29 gives '0' + 5, the character '5'.
    if (keyCode >= kKeyNumpad0 && keyCode <= kKeyNumpad9) return static_cast<char32_t>(U'0' + (keyCode - kKeyNumpad0));
    // UTF-16 surrogates cannot stand alone for a character.
    if (key >= 0xD800 && key <= 0xDFFF) return 0;
    return static_cast<char32_t>(key);
}

} // namespace

View::View(Tune& tune, std::string resourceDirectory)
    : EditorView(&tune), tune_(tune), canvas_(std::move(resourceDirectory)), edits_(std::make_unique<HostEdits>(*this, tune)) {
    rect = ViewRect(0, 0, static_cast<int32>(kDesignWidth), static_cast<int32>(kDesignHeight));
    darkTheme_ = tune_.model().uiLightTheme == 0;
    turkish_ = tune_.model().uiTurkish != 0;
    // Starts the comparison in displayTick() from the present values, so the first tick does not
    // take them for a change.
    lastPaintedValues_ = liveValues();
}

// Covers a host that releases the view without calling removed() first.
View::~View() {
    if (isAttached()) {
        closeWindow();
        EditorView::removed();
    }
}

tresult PLUGIN_API View::isPlatformTypeSupported(FIDString type) {
    return type && type == platform::kEditorPlatformType ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API View::attached(void* parent, FIDString type) {
    return guardHostCall([&]() -> tresult {
        // A second attach is refused while a window exists, so the open one is never replaced and
        // lost.
        if (!parent || window_ || isAttached() || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
        window_ = platform::openEditorWindow(parent, plugFrame, clientWidth(), clientHeight(), *this,
                                             monitor_.ecoDisplay ? kEcoTimerMs : kTimerMs);
        if (!window_) return kResultFalse;
        // Dialogs handed in through useDialogs() are kept. The desktop's own are made after the
        // window because they take a reference to it, and the flag tells closeWindow() to drop
        // them with it.
        if (!dialogs_) {
            dialogs_ = platform::makeEditorDialogs(plugFrame, *window_);
            desktopDialogs_ = true;
        }
        return EditorView::attached(parent, type);
    });
}

tresult PLUGIN_API View::removed() {
    return guardHostCall([&]() -> tresult {
        if (!isAttached()) return kResultFalse;
        closeWindow();
        return EditorView::removed();
    });
}

// The order matters: dialogs, drags and the library preview are ended while the window still
// exists, and only then is it destroyed.
void View::closeWindow() {
    // A dialog still open answers nobody; the desktop's own watch the run loop we leave.
    if (dialogs_) dialogs_->cancelAll();
    if (desktopDialogs_) {
        dialogs_.reset();
        desktopDialogs_ = false;
    }
    endDrag();
    PatternEditor::endDrag(*this);
    morph_.dragging = false;
    // Nobody can keep a sound that is only being auditioned.
    if (library_.libraryOpen) LibraryPage::cancel(*this);
    window_.reset();
    // The pixels the canvas drew into went with the window; a later attach starts afresh.
    canvas_.releaseDeviceResources();
}

tresult PLUGIN_API View::onKeyDown(char16 key, int16 keyCode, int16) {
    return guardHostCall([&]() -> tresult {
        const char32_t character = hostKeyCharacter(key, keyCode);
        const bool entryOpen = interaction_.entryParam >= 0;
        const bool escapeActs =
            character == platform::kCharEscape && (notice_ || library_.libraryOpen || interaction_.popup >= 0);
        // Returning false leaves the key to the host, for its own shortcuts. An open entry field
        // claims each key, even one that stands for no character.
        if (!entryOpen && !escapeActs) return kResultFalse;
        // A focused window gets the same key from the X server; acting twice would type it twice.
        if (!(window_ && window_->hasFocus()) && character != 0) onCharacter(character);
        return kResultTrue;
    });
}

tresult PLUGIN_API View::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!iid) return kNoInterface;
    // Announces the content-scale interface, through which a host reaches setContentScaleFactor();
    // other requests go to the base class.
    QUERY_INTERFACE(iid, obj, IPlugViewContentScaleSupport::iid, IPlugViewContentScaleSupport)
    return EditorView::queryInterface(iid, obj);
}

namespace {

// A rectangle's width and height without int32 overflow.
int64_t widthOf(const ViewRect& r) { return static_cast<int64_t>(r.right) - r.left; }
int64_t heightOf(const ViewRect& r) { return static_cast<int64_t>(r.bottom) - r.top; }

// Rounded like the height in checkSizeConstraint(), so the largest size proposed there is still
// accepted by onSize().
constexpr int64_t kMaxHeight = static_cast<int64_t>(View::kMaxWidth * View::kAspect + 0.5);

} // namespace

tresult PLUGIN_API View::checkSizeConstraint(ViewRect* r) {
    if (!r) return kResultFalse;
    // The width alone decides: it is clamped, the height is derived from it, and the requested
    // height is ignored. The top left corner stays put.
    const int64_t width = std::clamp<int64_t>(widthOf(*r), kMinWidth, kMaxWidth);
    const int64_t height = static_cast<int64_t>(static_cast<double>(width) * kAspect + 0.5);
    // A rectangle whose corrected corner would not fit the coordinate range stays as it is.
    constexpr int64_t kLargest = std::numeric_limits<int32>::max();
    if (r->left + width > kLargest || r->top + height > kLargest) return kResultFalse;
    r->right = static_cast<int32>(r->left + width);
    r->bottom = static_cast<int32>(r->top + height);
    return kResultOk;
}

tresult PLUGIN_API View::onSize(ViewRect* newSize) {
    return guardHostCall([&]() -> tresult {
        if (!newSize || widthOf(*newSize) <= 0 || heightOf(*newSize) <= 0) return kResultFalse;
        // Beyond the largest size the view ever asks for, the window's pixels would run to
        // gigabytes; such a host size is refused.
        if (widthOf(*newSize) > kMaxWidth || heightOf(*newSize) > kMaxHeight) return kResultFalse;
        rect = *newSize;
        zoomFactor_ = rect.getWidth() / static_cast<double>(kDesignWidth);
        if (window_) window_->resize(rect.getWidth(), rect.getHeight());
        return kResultOk;
    });
}

tresult PLUGIN_API View::setContentScaleFactor(ScaleFactor factor) {
    return guardHostCall([&]() -> tresult {
        // Written as a negated comparison so that a NaN is refused as well.
        if (!(factor > 0.0f) || factor > 4.0f) return kResultFalse;
        setZoom(factor);
        return kResultOk;
    });
}

void View::setZoom(double scale) {
    // std::clamp would let a NaN through, and converting it to an integer size is undefined.
    if (std::isnan(scale)) return;
    zoomFactor_ = std::clamp(scale, kMinZoom, kMaxZoom);
    ViewRect wanted(0, 0, static_cast<int32>(kDesignWidth * zoomFactor_ + 0.5),
                    static_cast<int32>(kDesignHeight * zoomFactor_ + 0.5));
    if (plugFrame) {
        // An accepting host calls onSize, which takes the new size.
        if (plugFrame->resizeView(this, &wanted) != kResultTrue)
            zoomFactor_ = rect.getWidth() / static_cast<double>(kDesignWidth);
        return;
    }
    // Without a frame there is no host to ask, so the view resizes itself. The zoom is taken again
    // from the rounded width to match the real pixels.
    rect = wanted;
    zoomFactor_ = rect.getWidth() / static_cast<double>(kDesignWidth);
    if (window_) window_->resize(rect.getWidth(), rect.getHeight());
}

// Requests still open on the old dialogs are cancelled before those are destroyed. With the flag
// cleared, the new ones survive closeWindow() and serve a later attach.
void View::useDialogs(std::unique_ptr<platform::Dialogs> dialogs) {
    if (dialogs_) dialogs_->cancelAll();
    dialogs_ = std::move(dialogs);
    desktopDialogs_ = false;
}

int View::clientWidth() const { return std::max(1, static_cast<int>(rect.getWidth())); }
int View::clientHeight() const { return std::max(1, static_cast<int>(rect.getHeight())); }

// Each axis is scaled by itself. In a window twice the design width, x = 200 becomes 100.
void View::toDesign(float x, float y, float& designX, float& designY) const {
    const int width = clientWidth() < 2 ? 1 : clientWidth();
    const int height = clientHeight() < 2 ? 1 : clientHeight();
    designX = x * kDesignWidth / static_cast<float>(width);
    designY = y * kDesignHeight / static_cast<float>(height);
}

void View::requestRepaint() {
    if (window_) window_->invalidate();
}

void View::displayTick() {
    const ComponentModel& model = tune_.model();
    const bool dark = model.uiLightTheme == 0;
    const bool turkish = model.uiTurkish != 0;
    if (dark != darkTheme_ || turkish != turkish_) {
        darkTheme_ = dark;
        turkish_ = turkish;
        requestRepaint();
    }
    // Spends one pending repaint per tick, so a count of 3 keeps the view repainting for three
    // ticks even if no value changes.
    if (pendingRepaints_ > 0) {
        --pendingRepaints_;
        requestRepaint();
    }
    const ParamSnapshot live = liveValues();
    if (live != lastPaintedValues_) {
        lastPaintedValues_ = live;
        requestRepaint();
    }
    // The status row shows the held MIDI note, the engine's quality and its sample rate.
    const EngineTelemetry& telemetry = tune_.telemetry();
    // Each value is loaded once into a local, so the one compared is also the one remembered even
    // if the engine changes it in between.
    const int midiNote = telemetry.midiNote.load();
    const int activeQuality = telemetry.activeQuality.load();
    const double sampleRate = telemetry.sampleRate.load();
    if (midiNote != lastMidiNote_ || activeQuality != lastActiveQuality_ || sampleRate != lastSampleRate_) {
        lastMidiNote_ = midiNote;
        lastActiveQuality_ = activeQuality;
        lastSampleRate_ = sampleRate;
        requestRepaint();
    }
    MonitorPage::tick(*this);
}

ParamSnapshot View::liveValues() const { return tune_.model().plainSnapshot(); }

IPlugView* createEditor(Tune& tune) { return new View(tune, loadedBundleResourceDirectory()); }

} // namespace kv
