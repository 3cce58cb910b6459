// What a Linux DAW gives a plug-in's editor: a top-level parent window on the host's own display
// connection, a plug-in frame that resizes it, and a run loop (poll() over the descriptors the
// plug-in registers, plus its timers) that the plug-in finds by querying the frame. The run loop
// only turns while runFor or runUntil is called, on the calling thread, which is the editor's
// user-interface thread. Calls into the plug-in are guarded: an exception or a refusal from it is
// answered, never passed on.
#pragma once

#include "pluginterfaces/gui/iplugview.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv::host {

// Pixels of a window as 0x00RRGGBB, row after row.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};

// What the plug-in has registered on the run loop right now.
struct RunLoopRegistrations {
    std::vector<int> fileDescriptors;
    std::vector<std::uint64_t> timerIntervalsMs;
};

class EditorHost {
public:
    // Opens `displayName` (empty: $DISPLAY) and makes a mapped top-level parent window of the
    // given size. Plug-ins open $DISPLAY themselves, so it is set to this display. Throws
    // HostError when the display cannot be opened.
    explicit EditorHost(const std::string& displayName = {}, int width = 1160, int height = 752);
    ~EditorHost();
    EditorHost(const EditorHost&) = delete;
    EditorHost& operator=(const EditorHost&) = delete;

    const std::string& displayName() const;
    unsigned long parentWindow() const;
    int parentWidth() const;
    int parentHeight() const;

    Steinberg::IPlugFrame& frame();
    Steinberg::Linux::IRunLoop& runLoop();
    RunLoopRegistrations registrations() const;

    // setFrame, attached(parent, "X11EmbedWindowID") with the parent sized to the view's size,
    // then the content scale when given. False (and the view left without a frame) when the
    // view refuses the platform or the attach, or a view is already attached.
    bool attach(Steinberg::IPlugView* view, std::optional<float> contentScale = std::nullopt);
    // removed, then setFrame(nullptr). Nothing without an attached view.
    void remove();
    Steinberg::IPlugView* view() const;

    // Turns the run loop for this long.
    void runFor(std::chrono::milliseconds duration);
    // Turns the run loop until `done` answers true (checked between callbacks) or the time is up.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    // The parent window's pixels, children included; empty when the server refuses.
    Screenshot screenshot();
    // A host that hides its window (unmaps it) with the view attached, and shows it again.
    void setParentVisible(bool visible);
    // A host that closes its window before removing the view.
    void destroyParentWindow();

    // Makes the parent an application's own main window rather than a DAW's: `title` in the
    // window manager's frame, a size the user cannot drag away from the view's, and the close
    // button reported through closeRequested() instead of ending the connection.
    void becomeApplicationWindow(const std::string& title);
    // True once the window manager has asked to close an application window.
    bool closeRequested() const;

    // X errors that reached the host's error handler, from any connection of the process.
    static unsigned xErrorsReported();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace kv::host
