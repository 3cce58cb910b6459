// The plug-in's editor: the object a host asks for with createView("editor"). It owns the native
// child window inside the host's window, the canvas that draws the whole page on every paint, the
// list of clickable areas that paint rebuilds, and all editor-side state: interaction, the edit
// history of both banks, the morph and the library. It reads only the component's parameter
// values, its saved editor settings and the telemetry; every change it makes reaches the host as
// an edit. Host user-interface thread only.
#pragma once

#include "component/banks.h"
#include "component/edit_sink.h"
#include "editor/canvas.h"
#include "editor/hit_targets.h"
#include "editor/palette.h"
#include "editor/pages/analyze_page.h"
#include "editor/pages/detail_panel.h"
#include "editor/pages/library.h"
#include "editor/pages/monitor.h"
#include "editor/pages/pattern_editor.h"
#include "editor/pages/tab_pages.h"
#include "engine/param_ids.h"
#include "platform/editor_window.h"
#include "platform/window_events.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class Tune;
struct TextPair;

namespace platform {
class Dialogs;
}

class View : public Steinberg::Vst::EditorView,
             public Steinberg::IPlugViewContentScaleSupport,
             public platform::WindowEvents {
public:
    using tresult = Steinberg::tresult;

    static constexpr int kMinWidth = 696;
    static constexpr int kMaxWidth = 2900;
    static constexpr double kAspect = 0.6482758620689655;   // 752 / 1160
    static constexpr double kMinZoom = 0.65;
    static constexpr double kMaxZoom = 2.5;
    static constexpr int kTimerMs = 16;
    static constexpr int kEcoTimerMs = 50;
    static constexpr int kUndoDepth = 64;

    // `resourceDirectory` holds the fonts (the bundle's Contents/Resources).
    View(Tune& tune, std::string resourceDirectory);

    // IPlugView
    tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) SMTG_OVERRIDE;
    tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) SMTG_OVERRIDE;
    tresult PLUGIN_API removed() SMTG_OVERRIDE;
    tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode, Steinberg::int16 modifiers) SMTG_OVERRIDE;
    tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) SMTG_OVERRIDE;
    tresult PLUGIN_API canResize() SMTG_OVERRIDE { return Steinberg::kResultTrue; }
    tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) SMTG_OVERRIDE;

    // IPlugViewContentScaleSupport
    tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) SMTG_OVERRIDE;

    // Also refuses a missing result pointer or interface ID, which the SDK's macros would write
    // through or compare.
    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    OBJ_METHODS(View, EditorView)
    REFCOUNT_METHODS(EditorView)

    // What the window reports, in client pixels; tests call these to act as a user would.
    void onPaint(const PixelSurface& surface) override { paint(surface); }
    void onPointerMove(float x, float y, bool shift) override;
    void onButtonPress(platform::PointerButton button, float x, float y, bool doubleClick, bool shift) override;
    void onButtonRelease(platform::PointerButton button, float x, float y) override;
    void onCaptureLost() override;
    void onWheel(float x, float y, int notches, bool shift) override;
    void onPointerLeave() override;
    void onCharacter(char32_t character) override;
    void onFocusLost() override;
    void onTimer() override { displayTick(); }

    // Draws the whole editor into `surface` and rebuilds the hit targets. The window calls it; a
    // test or tool may call it with a surface of its own (of the view's size).
    void paint(const PixelSurface& surface);
    // The window timer: keeps theme and language in step with the component and repaints when
    // something shown changed or a knob is still moving.
    void displayTick();
    // Zoom to `scale` (0.65..2.5) through the host's frame.
    void setZoom(double scale);
    double zoomFactor() const { return zoomFactor_; }
    // The file choosers and message boxes: the desktop's own from the first attach on, unless a
    // test or tool gave its own (kept for the view's life).
    void useDialogs(std::unique_ptr<platform::Dialogs> dialogs);

    // Edit operations: every change the editor makes goes through these.
    // One parameter to `plain` (quantized), optionally inside a begin/end gesture. IDs outside
    // 0..349 are ignored.
    void setParameter(int id, double plain, bool withGesture);
    // Every parameter whose plain value differs from `values` by more than 0.00001 is sent, as
    // one group edit; a "Quality" change asks the host to restart for the new latency.
    void applyValues(const ParamSnapshot& values);
    // An undo snapshot of the live values in the active bank (skipped when it equals the top).
    void pushUndo();
    void loadSound(int index);
    int matchSound(const ParamSnapshot& values) const;
    void morph(double position);

    // The editor's name and value text of a parameter in the current language.
    std::string_view paramLabel(int id) const;
    std::string valueLabel(int id, double plain) const;

    // Read-outs for tests and tools.
    const HitTargets& hitTargets() const { return hitTargets_; }
    int hovered() const { return interaction_.hovered; }
    int popup() const { return interaction_.popup; }
    int entryParam() const { return interaction_.entryParam; }
    std::u32string_view entryText() const { return interaction_.entryText; }
    bool libraryOpen() const { return library_.libraryOpen; }
    const MonitorState& monitorState() const { return monitor_; }
    int selectedTab() const { return selectedTab_; }
    bool turkish() const { return turkish_; }
    bool darkTheme() const { return darkTheme_; }
    int undoDepth(int bank) const { return static_cast<int>(history_[static_cast<size_t>(bank & 1)].undo.size()); }
    int redoDepth(int bank) const { return static_cast<int>(history_[static_cast<size_t>(bank & 1)].redo.size()); }
    double morphPosition() const { return morph_.position; }
    // The help line's text for the current state (what the status row shows).
    std::string helpText() const;

private:
    class HostEdits;
    class BulkEdit;
    // The pages draw with the view's widgets and keep their state in it.
    friend struct AnalyzePage;
    friend struct DetailPanel;
    friend struct LibraryPage;
    friend struct MonitorPage;
    friend struct PatternEditor;
    friend struct TabPages;

    ~View() override;

    // Window and lifecycle (view.cpp).
    void closeWindow();
    void requestRepaint();
    int clientWidth() const;
    int clientHeight() const;
    void toDesign(float x, float y, float& designX, float& designY) const;
    void applyCursor();

    // Interaction (input.cpp).
    void onClick(int id, bool doubleClick);
    void onRightPress(int id);
    void runCommand(int id, bool doubleClick);
    void pressParameter(int id, bool doubleClick);
    void startDrag(int id);
    void endDrag();
    void openPopup(int id);
    int popupItemCount() const;
    Rect popupBox() const;
    void choosePopupItem(int popup, int item);
    void chooseMenuItem(int item);
    void typeCharacter(char32_t character);
    void commitEntry();
    bool escape();
    // What the editor tells the user itself where the desktop cannot: no file dialog tool, or a
    // warning box that could not be shown. Over everything until the next click or Esc.
    void showNotice(std::string title, std::string body = {});
    void noticeNoDialogs();
    // The warning box with `text`, or the notice where it cannot be shown.
    void warn(const std::string& text);
    void drawNotice();
    // The values after an editor write of `plain` into `id`: "Key" and "Scale" carry the custom
    // notes and per-note settings with them.
    ParamSnapshot valuesWith(int id, double plain) const;
    void setWithUndo(int id, double plain);
    void applyValuesWithUndo(const ParamSnapshot& values);

    // Edit history, banks, sounds and library commands (edits.cpp).
    void pushUndoSnapshot(const ParamSnapshot& snapshot);
    void undo();
    void redo();
    void selectBank(int bank);
    void copyBank();
    void startMorph(bool doubleClick);
    ParamSnapshot liveValues() const;

    // Painting (main_page.cpp, controls.cpp, pages/).
    void drawHeader();
    void drawRetunePanel();
    void drawStatusRow();
    void drawPopup();
    void drawEntryBox();
    void button(int id, Rect r, std::string_view label, bool selected, float textSize, bool dropdown = false);
    void knob(int id, float cx, float cy, float radius);
    void valueBox(int id, Rect r, float labelWidth);
    void slider(int id, Rect r, Colour colour = 0);
    void addHitTarget(int id, Rect r, bool horizontal = false);
    bool isActive(int id) const;
    std::string_view local(const TextPair& text) const;
    double value(int id) const { return values_[static_cast<size_t>(id)]; }

    Tune& tune_;
    Canvas canvas_;
    HitTargets hitTargets_;
    std::unique_ptr<HostEdits> edits_;

    struct EditHistory {
        std::vector<ParamSnapshot> undo;   // newest last
        std::vector<ParamSnapshot> redo;
    };
    std::array<EditHistory, 2> history_;   // per bank: A, B

    struct Interaction {
        int hovered = -1;
        float pointerX = 0.0f, pointerY = 0.0f;   // design units
        bool shift = false;
        int dragParam = -1;
        platform::PointerButton dragButton = platform::PointerButton::left;
        bool horizontalDrag = false;
        float dragAnchor = 0.0f;
        double dragValue = 0.0;
        double dragTrack = 0.0;
        int popup = -1;
        float popupX = 0.0f, popupY = 0.0f;
        int menuParam = -1;
        int entryParam = -1;
        std::u32string entryText;
        int wheelParam = -1;   // consecutive notches on one parameter are one undo step
    };
    Interaction interaction_;

    struct Morph {
        bool dragging = false;
        float anchorX = 0.0f;
        MorphGesture gesture{};
        double position = 0.5;
    };
    Morph morph_;

    LibraryState library_;
    MonitorState monitor_;
    DetailPanelState detail_;
    AnalyzeState analysis_;
    PatternEditorState pattern_;
    ScaleLabState scaleLab_;

    std::unique_ptr<platform::EditorWindow> window_;
    std::unique_ptr<platform::Dialogs> dialogs_;
    struct Notice {
        std::string title;
        std::string body;
    };
    std::optional<Notice> notice_;
    bool desktopDialogs_ = false;   // dialogs_ was made for the window and goes with it
    double zoomFactor_ = 1.0;
    int selectedTab_ = 0;
    bool darkTheme_ = true;
    bool turkish_ = false;

    // Per paint: the live plain values, the factory sound they equal (or -1), the palette.
    ParamSnapshot values_{};
    int matchedSound_ = -1;
    const Palette* palette_ = &kDarkPalette;
    mutable ParamSnapshot matchCacheValues_{};
    mutable std::array<std::uint8_t, kParamCount> matchCacheLocks_{};
    mutable int matchCacheSound_ = -2;

    std::array<float, kParamCount> shownKnob_{};
    bool firstFramePainted_ = false;
    int pendingRepaints_ = 0;
    ParamSnapshot lastPaintedValues_{};
    int lastMidiNote_ = -1;
    int lastActiveQuality_ = 0;
    double lastSampleRate_ = 0.0;
};

// The factory the module gives the component: a View with the fonts of the loaded bundle.
Steinberg::IPlugView* createEditor(Tune& tune);

} // namespace kv
