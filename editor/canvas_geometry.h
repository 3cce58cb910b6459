// Geometry every canvas backend shares, so that each renderer draws the same shapes: rounded
// rectangles, ellipses and arcs as the same cubic Bézier segments, the arc's angle convention, the
// chevron's strokes and the colour channels. A backend passes a path sink of its own with
// moveTo(x, y), lineTo(x, y), cubicTo(x1, y1, x2, y2, x, y) and close(); every coordinate is in
// design units.
#pragma once

#include "editor/canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace kv::geometry {

inline constexpr double kPi = std::numbers::pi;
// Angles closer than this give no arc at all.
inline constexpr float kShortestArc = 0.0005f;
inline constexpr float kChevronWidth = 1.6f;
inline constexpr Colour kClearColour = 0x111218;

struct Channels {
    double red;
    double green;
    double blue;
};

inline Channels channels(Colour colour) {
    constexpr double kChannel = 1.0 / 255.0;
    return {((colour >> 16) & 0xFF) * kChannel, ((colour >> 8) & 0xFF) * kChannel, (colour & 0xFF) * kChannel};
}

// A grid cell as one native-endian premultiplied 0xAARRGGBB word, the pixel of Cairo's ARGB32
// and of Direct2D's premultiplied B8G8R8A8 bitmaps.
inline std::uint32_t premultipliedPixel(const Cell& cell) {
    const auto alpha = static_cast<std::uint32_t>(std::lround(std::clamp(cell.opacity, 0.0f, 1.0f) * 255.0f));
    const auto scaled = [alpha](std::uint32_t channel) { return (channel * alpha + 127) / 255; };
    return alpha << 24 | scaled((cell.colour >> 16) & 0xFF) << 16 | scaled((cell.colour >> 8) & 0xFF) << 8 |
           scaled(cell.colour & 0xFF);
}

// The corner radius is limited to half the shorter side, so a large radius gives a pill.
inline double clampedCorner(Rect r, float radius) {
    return std::clamp(static_cast<double>(radius), 0.0, 0.5 * std::min(r.w, r.h));
}

// The point at `angle` radians clockwise from 12 o'clock.
inline double arcX(double cx, double radius, double angle) { return cx + radius * std::sin(angle); }
inline double arcY(double cy, double radius, double angle) { return cy - radius * std::cos(angle); }

// An elliptical arc from angle `from` to `to` (radians clockwise from 12 o'clock, from <= to) as
// cubic Béziers of at most a quarter turn each; the sink's current point must already be the
// start (call moveTo or lineTo with arcX / arcY of `from` first).
template <typename Sink>
void appendArc(Sink& sink, double cx, double cy, double rx, double ry, double from, double to) {
    const int pieces = std::max(1, static_cast<int>(std::ceil((to - from) / (0.5 * kPi) - 1e-9)));
    const double step = (to - from) / pieces;
    // Handle length of the cubic that best follows a circular arc of `step` radians.
    const double handle = 4.0 / 3.0 * std::tan(0.25 * step);
    for (int i = 0; i < pieces; ++i) {
        const double a0 = from + i * step;
        const double a1 = a0 + step;
        const double x0 = std::sin(a0);
        const double y0 = -std::cos(a0);
        const double x1 = std::sin(a1);
        const double y1 = -std::cos(a1);
        // The tangent of a clockwise sweep at angle a is (cos a, sin a).
        sink.cubicTo(cx + rx * (x0 + handle * std::cos(a0)), cy + ry * (y0 + handle * std::sin(a0)),
                     cx + rx * (x1 - handle * std::cos(a1)), cy + ry * (y1 - handle * std::sin(a1)), cx + rx * x1,
                     cy + ry * y1);
    }
}

// A closed rounded rectangle, clockwise from the end of the top-left corner; a plain rectangle
// when the radius is 0; nothing when the rectangle is empty.
template <typename Sink>
void roundRectPath(Sink& sink, Rect r, float radius) {
    if (r.w <= 0.0f || r.h <= 0.0f) return;
    const double corner = clampedCorner(r, radius);
    const double left = r.x;
    const double top = r.y;
    const double right = static_cast<double>(r.x) + r.w;
    const double bottom = static_cast<double>(r.y) + r.h;
    if (corner <= 0.0) {
        sink.moveTo(left, top);
        sink.lineTo(right, top);
        sink.lineTo(right, bottom);
        sink.lineTo(left, bottom);
        sink.close();
        return;
    }
    sink.moveTo(left + corner, top);
    sink.lineTo(right - corner, top);
    appendArc(sink, right - corner, top + corner, corner, corner, 0.0, 0.5 * kPi);
    sink.lineTo(right, bottom - corner);
    appendArc(sink, right - corner, bottom - corner, corner, corner, 0.5 * kPi, kPi);
    sink.lineTo(left + corner, bottom);
    appendArc(sink, left + corner, bottom - corner, corner, corner, kPi, 1.5 * kPi);
    sink.lineTo(left, top + corner);
    appendArc(sink, left + corner, top + corner, corner, corner, 1.5 * kPi, 2.0 * kPi);
    sink.close();
}

// The ellipse inscribed in `r`, closed, clockwise from 12 o'clock.
template <typename Sink>
void ellipsePath(Sink& sink, Rect r) {
    if (r.w <= 0.0f || r.h <= 0.0f) return;
    const double cx = r.x + 0.5 * r.w;
    const double cy = r.y + 0.5 * r.h;
    sink.moveTo(cx, static_cast<double>(r.y));
    appendArc(sink, cx, cy, 0.5 * r.w, 0.5 * r.h, 0.0, 2.0 * kPi);
    sink.close();
}

template <typename Sink>
void circlePath(Sink& sink, double cx, double cy, double radius) {
    sink.moveTo(cx, cy - radius);
    appendArc(sink, cx, cy, radius, radius, 0.0, 2.0 * kPi);
    sink.close();
}

// The open arc of Canvas::arc, clockwise from the smaller angle to the larger.
template <typename Sink>
void arcPath(Sink& sink, double cx, double cy, double radius, double low, double high) {
    sink.moveTo(arcX(cx, radius, low), arcY(cy, radius, low));
    appendArc(sink, cx, cy, radius, radius, low, high);
}

// The chevron's two strokes, each from .first to .second.
struct Stroke {
    Point first;
    Point second;
};

inline std::array<Stroke, 2> chevronStrokes(float x, float y, int direction) {
    const float d = direction < 0 ? -1.0f : direction > 0 ? 1.0f : 0.0f;
    if (d == 0.0f) return {{{{x - 4.0f, y - 2.0f}, {x, y + 2.0f}}, {{x, y + 2.0f}, {x + 4.0f, y - 2.0f}}}};
    return {{{{x - 2.0f * d, y - 4.0f}, {x + 2.0f * d, y}}, {{x + 2.0f * d, y}, {x - 2.0f * d, y + 4.0f}}}};
}

} // namespace kv::geometry
