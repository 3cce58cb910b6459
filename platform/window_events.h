// What a native editor window reports to the editor that owns it. Positions are client pixels
// (the editor maps them to design units). Every call comes on the host's user-interface thread,
// from inside the host's run loop; none of them may block.
#pragma once

#include "platform/pixel_surface.h"

namespace kv::platform {

enum class PointerButton { left, right };

// (Not "CursorShape": X.h defines that name as a macro.)
enum class PointerShape { arrow, hand, verticalResize, horizontalResize };

// Characters that are not text arrive as their control codes.
inline constexpr char32_t kCharBackspace = 8;
inline constexpr char32_t kCharEnter = 13;
inline constexpr char32_t kCharEscape = 27;

class WindowEvents {
public:
    // Draw the whole window into `surface` (its size is the window's client size).
    virtual void onPaint(const PixelSurface& surface) = 0;
    virtual void onPointerMove(float x, float y, bool shift) = 0;
    // `doubleClick`: the second of two presses of the same button within 500 ms and 4 pixels.
    virtual void onButtonPress(PointerButton button, float x, float y, bool doubleClick, bool shift) = 0;
    virtual void onButtonRelease(PointerButton button, float x, float y) = 0;
    // The implicit pointer grab between press and release ended without a release (another
    // client grabbed, the window was unmapped, focus went away).
    virtual void onCaptureLost() = 0;
    // Positive notches scroll up (away from the user).
    virtual void onWheel(float x, float y, int notches, bool shift) = 0;
    virtual void onPointerLeave() = 0;
    // One typed character, or kCharBackspace, kCharEnter, kCharEscape.
    virtual void onCharacter(char32_t character) = 0;
    virtual void onFocusLost() = 0;
    // The window timer.
    virtual void onTimer() = 0;

protected:
    ~WindowEvents() = default;
};

} // namespace kv::platform
