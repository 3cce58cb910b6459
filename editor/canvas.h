// The editor's only drawing layer. Every page draws in the fixed design space of 1160 x 752
// units; the canvas maps it onto whatever pixel size the window has, so no page deals with pixels
// or scaling. The interface names no renderer type: the Linux backend is Cairo with Pango
// (canvas_cairo.cpp), another platform brings its own backend behind the same declarations.
// Editor thread only; holds no lock.
#pragma once

#include "platform/pixel_surface.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kv {

inline constexpr float kDesignWidth = 1160.0f;
inline constexpr float kDesignHeight = 752.0f;

// 0xRRGGBB; opacity is always a separate 0..1 argument.
using Colour = std::uint32_t;

// Rectangles in design units; one with no width or height covers nothing.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
};

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

// One cell of a grid drawn by Canvas::fillCells; opacity 0 leaves it empty.
struct Cell {
    Colour colour = 0;
    float opacity = 0.0f;
};

enum class Face : int { ui = 0, display = 1, mono = 2 };

// Text alignment inside its rectangle: negative left, 0 centred, positive right.
enum TextAlign : int { kAlignLeft = -1, kAlignCentre = 0, kAlignRight = 1 };

struct GradientStop {
    float position;   // 0..1
    Colour colour;
    float opacity;
};

class Canvas {
public:
    // Fonts are read from `resourceDirectory`/fonts (the bundle's Contents/Resources). A missing
    // folder or font still gives a working canvas: text then draws in whichever loaded face has
    // its characters, or not at all. The background picture is the one embedded in the editor.
    explicit Canvas(std::string resourceDirectory);
    // The same with the background picture decoded from the PNG bytes `backgroundPng` (read
    // once, not kept); empty or undecodable bytes give a canvas without a picture.
    Canvas(std::string resourceDirectory, std::span<const std::uint8_t> backgroundPng);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Prepares a frame on `surface` (cleared to 0x111218, the design-space transform set);
    // false when nothing may be drawn (no pixels, zero width or height).
    bool beginFrame(const PixelSurface& surface);
    // Ends the frame; after a renderer failure the device resources are dropped and rebuilt by
    // the next beginFrame.
    void endFrame();

    void fillRoundRect(Rect r, Colour colour, float radius, float opacity = 1.0f);
    void strokeRoundRect(Rect r, Colour colour, float radius, float opacity, float strokeWidth);
    // Two-stop linear gradient from the top-left corner to the top-right (horizontal) or
    // bottom-left corner; with `ellipse` the inscribed ellipse is filled, else the rounded rect.
    void fillGradient(Rect r, Colour a, Colour b, float radius, bool horizontal, float opacityA, float opacityB,
                      bool ellipse);
    // A disc of `radius` at (cx, cy) filled with a radial gradient whose origin is offset by
    // (originDx, originDy) from the centre. False when the renderer cannot make the gradient
    // (the caller then draws its fallback); nothing is drawn in that case.
    bool fillRadialDisc(float cx, float cy, float radius, float originDx, float originDy,
                        std::span<const GradientStop> stops);
    // Straight line, flat ends.
    void line(float x0, float y0, float x1, float y1, Colour colour, float strokeWidth, float opacity = 1.0f);
    // Line with a filled circle of radius strokeWidth / 2 at both ends.
    void segment(float x0, float y0, float x1, float y1, Colour colour, float strokeWidth, float opacity = 1.0f);

    // For what changes every frame (traces, meters, spectra): one path each, so a hundred pieces
    // cost about one fill, and nothing is kept from frame to frame.
    // Straight lines through `points` as one stroke with round joins and ends: where the lines
    // overlap they are covered once, so a wide translucent line stays even.
    void polyline(std::span<const Point> points, Colour colour, float strokeWidth, float opacity = 1.0f);
    // Rounded rectangles of one colour filled together; overlapping ones are covered once.
    void fillRoundRects(std::span<const Rect> rects, Colour colour, float radius, float opacity = 1.0f);
    // A grid of `columns` x `rows` equal cells stretched over `r`, row by row from the top left
    // (`cells` holds columns x rows entries). Cell edges fall on whole pixels, so neighbouring
    // cells meet without seams.
    void fillCells(Rect r, int columns, int rows, std::span<const Cell> cells);
    void fillCircle(float cx, float cy, float radius, Colour colour, float opacity = 1.0f);
    void strokeCircle(float cx, float cy, float radius, Colour colour, float strokeWidth, float opacity = 1.0f);
    // Angles in radians clockwise from 12 o'clock; drawn clockwise from the smaller to the
    // larger angle with rounded ends; nothing when they differ by less than 0.0005.
    void arc(float cx, float cy, float radius, float angle0, float angle1, Colour colour, float strokeWidth,
             float opacity = 1.0f);
    // Small arrow head: direction -1 left, +1 right, 0 down; width 1.6, opaque.
    void chevron(float x, float y, int direction, Colour colour);
    // One line of UTF-8 text, centred vertically in `r`, clipped to it, never wrapped. `size` in
    // design units, `weight` a font weight (500..700). False when the text format could not be
    // made (nothing is drawn).
    bool text(std::string_view utf8, Rect r, float size, Colour colour, int weight, int align, float opacity = 1.0f,
              Face face = Face::ui);

    // Clipping for the page painters: every primitive until the matching popClip is clipped to
    // the rounded rectangle. Pairs nest.
    void pushClip(Rect r, float radius = 0.0f);
    void popClip();

    // The embedded background picture stretched to `destination`, clipped to `clip`, with
    // linear filtering. Nothing when the picture could not be decoded.
    void drawBackground(Rect clip, Rect destination, float opacity);
    bool hasBackground() const;

    // Drops what is kept for the pixels drawn last (the bound surface, the cached drawings, the
    // resampled picture); the next frame rebuilds them. Text formats stay. Outside a frame only.
    void releaseDeviceResources();

    // Number of cached text formats (size, weight, face): steady after the first frames.
    int textFormatCount() const;

    struct Backend;

private:
    std::unique_ptr<Backend> backend_;
};

} // namespace kv
