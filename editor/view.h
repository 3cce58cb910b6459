// The plug-in's editor: the object a host asks for with createView("editor"). It owns the native
// child window inside the host's window, the canvas that draws the whole page on every paint, the
// list of clickable areas that paint rebuilds, and all editor-side state: interaction, edit
// history, banks' morph and the library. It reads only the component's parameter values, its
// saved editor settings and the telemetry; every change it makes goes to the host as an edit.
// Host user-interface thread only.
#pragma once

#include "editor/canvas.h"
#include "editor/hit_targets.h"
#include "engine/param_ids.h"
#include "engine/telemetry.h"
#include "platform/window_events.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace kv {

class Tune;
struct Palette;

namespace platform {
class X11Window;
}

class View : public Steinberg::Vst::EditorView,
             public Steinberg::IPlugViewContentScaleSupport,
             public platform::WindowEvents {
public:
    using tresult = Steinberg::tresult;

    // `resourceDirectory` holds the fonts (the bundle's Contents/Resources).
    View(Tune& tune, std::string resourceDirectory);

    // IPlugView
    tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) SMTG_OVERRIDE;
    tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) SMTG_OVERRIDE;
    tresult PLUGIN_API removed() SMTG_OVERRIDE;
    tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode, Steinberg::int16 modifiers) SMTG_OVERRIDE;
    tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) SMTG_OVERRIDE;
    tresult PLUGIN_API canResize() SMTG_OVERRIDE;
    tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) SMTG_OVERRIDE;

    // IPlugViewContentScaleSupport
    tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) SMTG_OVERRIDE;

    OBJ_METHODS(View, EditorView)
    DEFINE_INTERFACES
        DEF_INTERFACE(Steinberg::IPlugViewContentScaleSupport)
    END_DEFINE_INTERFACES(EditorView)
    REFCOUNT_METHODS(EditorView)

    // What the window reports; tests call these directly to act as a user would.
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

    // Draws the whole editor into `surface` and rebuilds the hit targets. The window calls it;
    // a test or tool may call it with a surface of its own.
    void paint(const PixelSurface& surface);
    void displayTick();
    void setZoom(double scale);
    double zoomFactor() const { return zoomFactor_; }

    // Read-outs for tests and tools.
    const HitTargets& hitTargets() const { return hitTargets_; }
    int hovered() const { return interaction_.hovered; }
    int popup() const { return interaction_.popup; }
    int entryParam() const { return interaction_.entryParam; }
    bool libraryOpen() const { return library_.open; }
    int selectedTab() const { return selectedTab_; }
    int undoDepth(int bank) const { return static_cast<int>(history_[bank & 1].undo.size()); }
    int redoDepth(int bank) const { return static_cast<int>(history_[bank & 1].redo.size()); }

private:
    ~View() override;

    Tune& tune_;
    Canvas canvas_;
    HitTargets hitTargets_;

    struct EditHistory {
        std::vector<ParamSnapshot> undo;
        std::vector<ParamSnapshot> redo;
    };
    std::array<EditHistory, 2> history_;

    struct Interaction {
        int hovered = -1;
        float pointerX = 0.0f, pointerY = 0.0f;   // design units
        int dragParam = -1;
        bool horizontalDrag = false;
        float dragAnchor = 0.0f;
        double dragValue = 0.0;
        double dragTrack = 0.0;
        int popup = -1;
        float popupX = 0.0f, popupY = 0.0f;
        int menuParam = -1;
        int entryParam = -1;
        std::u32string entryText;
    };
    Interaction interaction_;

    struct Library {
        bool open = false;
        ParamSnapshot savedValues{};
        int selection = 0;
        int category = 0;
        int scroll = 0;
        bool favouritesOnly = false;
        std::u32string searchText;
        std::uint32_t shuffleState = 0;
    };
    Library library_;

    std::unique_ptr<platform::X11Window> window_;
    double zoomFactor_ = 1.0;
    int selectedTab_ = 0;
};

// The factory the module gives the component: a View with the fonts of the loaded bundle.
Steinberg::IPlugView* createEditor(Tune& tune);

} // namespace kv
