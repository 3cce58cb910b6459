// The Linux canvas: Cairo draws into the caller's pixels, Pango lays the text out with the
// bundle's fonts, and primitives that look the same as in the previous frame come from sprites.
#include "editor/canvas.h"

#include "editor/canvas_background.h"
#include "editor/canvas_cairo_handles.h"
#include "editor/canvas_fonts.h"
#include "editor/canvas_geometry.h"
#include "editor/canvas_gobject.h"
#include "editor/canvas_sprites.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace kv {
namespace {

using geometry::arcX;
using geometry::arcY;
using geometry::channels;
using geometry::Channels;
using geometry::kChevronWidth;
using geometry::kClearColour;
using geometry::kPi;
using geometry::kShortestArc;

// Sprite key kinds.
enum Primitive : std::uint8_t {
    kRoundRect,
    kRoundRectOutline,
    kGradient,
    kRadialDisc,
    // kLine and kSegment are keyed with the same list of values, so the kind alone keeps a
    // flat-ended line from being reused for one with round ends.
    kLine,
    kSegment,
    kCircle,
    kCircleOutline,
    kArc,
    kChevron,
    kText,
};

void setColour(cairo_t* cr, Colour colour, float opacity) {
    const Channels c = channels(colour);
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, opacity);
}

void addStop(cairo_pattern_t* pattern, double position, Colour colour, float opacity) {
    const Channels c = channels(colour);
    cairo_pattern_add_color_stop_rgba(pattern, position, c.red, c.green, c.blue, opacity);
}

// The shared geometry (editor/canvas_geometry.h) into the current Cairo path.
class CairoPath {
public:
    // Borrows the context and must not outlive it. Points pass through the context's matrix as
    // they are added, so the scale has to be set before a path is built.
    explicit CairoPath(cairo_t* cr) : cr_(cr) {}
    void moveTo(double x, double y) { cairo_move_to(cr_, x, y); }
    void lineTo(double x, double y) { cairo_line_to(cr_, x, y); }
    void cubicTo(double x1, double y1, double x2, double y2, double x, double y) {
        cairo_curve_to(cr_, x1, y1, x2, y2, x, y);
    }
    void close() { cairo_close_path(cr_); }

private:
    cairo_t* cr_;
};

void roundRectPath(cairo_t* cr, Rect r, float radius) {
    CairoPath path(cr);
    geometry::roundRectPath(path, r, radius);
}

void ellipsePath(cairo_t* cr, Rect r) {
    CairoPath path(cr);
    geometry::ellipsePath(path, r);
}

void circlePath(cairo_t* cr, double cx, double cy, double radius) {
    CairoPath path(cr);
    geometry::circlePath(path, cx, cy, radius);
}

// cairo_fill uses up the current path, as cairo_stroke does in strokePath, so the next primitive
// starts with an empty one. Code that builds a path here relies on that.
void fillPath(cairo_t* cr, Colour colour, float opacity) {
    setColour(cr, colour, opacity);
    cairo_fill(cr);
}

// The width is in design units and is scaled along with everything else: a width of 2 at a scale
// of 1.5 covers 3 pixels. It stays set on the context, so each stroke sets its own.
void strokePath(cairo_t* cr, Colour colour, float width, float opacity) {
    setColour(cr, colour, opacity);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

void fillDisc(cairo_t* cr, double cx, double cy, double radius, Colour colour, float opacity) {
    circlePath(cr, cx, cy, radius);
    fillPath(cr, colour, opacity);
}

void strokeLine(cairo_t* cr, double x0, double y0, double x1, double y1, Colour colour, float width, float opacity) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    strokePath(cr, colour, width, opacity);
}

// The arc's extreme points are its ends and the quarter points it passes.
DesignBounds arcBounds(double cx, double cy, double radius, double low, double high, double margin) {
    DesignBounds b{std::min(arcX(cx, radius, low), arcX(cx, radius, high)),
                   std::min(arcY(cy, radius, low), arcY(cy, radius, high)),
                   std::max(arcX(cx, radius, low), arcX(cx, radius, high)),
                   std::max(arcY(cy, radius, low), arcY(cy, radius, high))};
    // Starts at the first multiple of a quarter turn not below `low`. For low 1.0 and high 4.0 the
    // ceiling is 1, so the loop visits 1.571 and 3.142 and stops before 4.712.
    for (double quarter = std::ceil(low / (0.5 * kPi)) * 0.5 * kPi; quarter <= high; quarter += 0.5 * kPi) {
        b.left = std::min(b.left, arcX(cx, radius, quarter));
        b.right = std::max(b.right, arcX(cx, radius, quarter));
        b.top = std::min(b.top, arcY(cy, radius, quarter));
        b.bottom = std::max(b.bottom, arcY(cy, radius, quarter));
    }
    // The margin is added last, on all four sides, to make room for half the stroke and for the
    // end dots.
    return {b.left - margin, b.top - margin, b.right + margin, b.bottom + margin};
}

DesignBounds rectBounds(Rect r, double margin) {
    return {r.x - margin, r.y - margin, r.x + r.w + margin, r.y + r.h + margin};
}

// Half the width either side covers flat ends and end dots alike.
DesignBounds lineBounds(double x0, double y0, double x1, double y1, double halfWidth) {
    return {std::min(x0, x1) - halfWidth, std::min(y0, y1) - halfWidth, std::max(x0, x1) + halfWidth,
            std::max(y0, y1) + halfWidth};
}

DesignBounds circleBounds(double cx, double cy, double radius) {
    return {cx - radius, cy - radius, cx + radius, cy + radius};
}

// The read position over PNG bytes held elsewhere; the bytes have to stay alive while the picture
// is decoded. `offset` never passes the end of `bytes`, which keeps the subtraction in read() from
// wrapping.
struct PngReader {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;

    static cairo_status_t read(void* closure, unsigned char* data, unsigned int length) {
        auto& reader = *static_cast<PngReader*>(closure);
        // Cairo expects exactly `length` bytes or an error, so a file that ends too early fails
        // here and makes decodePng return null.
        if (reader.bytes.size() - reader.offset < length) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, reader.bytes.data() + reader.offset, length);
        reader.offset += length;
        return CAIRO_STATUS_SUCCESS;
    }
};

CairoPtr<cairo_surface_t> decodePng(std::span<const std::uint8_t> png) {
    if (png.empty()) return nullptr;
    PngReader reader{png};
    CairoPtr<cairo_surface_t> picture(cairo_image_surface_create_from_png_stream(&PngReader::read, &reader));
    // Cairo reports a failed decode through a surface in an error state, not a null pointer, so
    // the status has to be asked. Turning it into null lets the rest of the class test `picture`
    // alone.
    if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return picture;
}

} // namespace

// Holds what outlives a single draw call. Fonts, layouts and the decoded picture last as long as
// the canvas; the target, context, sprites and resampled picture can be dropped and are made again
// when next needed. The drawing methods reach the context through frame(), which makes them do
// nothing outside a frame.
struct Canvas::Backend {
    Backend(const std::string& resourceDirectory, std::span<const std::uint8_t> backgroundPng)
        : fonts(resourceDirectory + "/fonts"), textContext(fonts.newContext()), picture(decodePng(backgroundPng)) {}

    ~Backend() {
        // Layouts hold the context, and the context the font map that `fonts` releases after them.
        for (auto& entry : textFormats) g_object_unref(entry.second);
    }

    // Declared before `textContext` because members are built in this order and the context is
    // made from the library; in reverse, the context is released first.
    FontLibrary fonts;
    GObjectPtr<PangoContext> textContext;
    // Text format key -> the layout that draws every text of that size, weight and face.
    std::map<int, PangoLayout*> textFormats;
    CairoPtr<cairo_surface_t> picture;

    // Device resources, kept from frame to frame while the caller's pixels stay the same and
    // dropped after a failed frame.
    PixelSurface boundPixels;
    CairoPtr<cairo_surface_t> target;
    CairoPtr<cairo_t> context;
    // The picture resampled once for the pixel size it was last drawn at.
    CairoPtr<cairo_surface_t> scaledPicture;
    // The image fillCells paints its grid into, kept while the grid's size stays.
    CairoPtr<cairo_surface_t> cellImage;
    SpriteCache sprites;

    bool inFrame = false;
    // One entry per pushed clip: its pixel box, or nothing when it is not a box of whole pixels.
    std::vector<std::optional<PixelArea>> clipAreas;
    // Device pixels per design unit, set by beginFrame from the surface size. The two axes are
    // independent, so a surface of other proportions stretches the drawing.
    double scaleX = 1.0;
    double scaleY = 1.0;

    // The frame's context, or null outside a frame.
    cairo_t* frame() const { return inFrame ? context.get() : nullptr; }

    // Lets go of the caller's pixel memory. Clearing `boundPixels` along with the handles means no
    // old address is left to compare with. Sprites and the resampled picture are left alone.
    void unbind() {
        context.reset();
        target.reset();
        boundPixels = {};
    }

    // The decoded picture, the fonts and the layouts stay, so the next beginFrame can rebuild the
    // rest without reading anything again. Call it only between frames, since it destroys the
    // context being drawn on.
    void dropDeviceResources() {
        unbind();
        sprites.clear();
        scaledPicture.reset();
    }

    // Sprites and the resampled picture depend on the pixel size only, so they outlive a change
    // of pixel memory.
    bool bind(const PixelSurface& pixels) {
        // All four values have to match: the same memory with another width or stride would put
        // rows in the wrong place. A match keeps the existing context and costs nothing.
        if (target && pixels.pixels == boundPixels.pixels && pixels.width == boundPixels.width &&
            pixels.height == boundPixels.height && pixels.strideBytes == boundPixels.strideBytes) {
            return true;
        }
        unbind();
        target.reset(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.pixels),
                                                         CAIRO_FORMAT_RGB24, pixels.width, pixels.height,
                                                         pixels.strideBytes));
        context.reset(cairo_create(target.get()));
        // An unusable size or stride leaves the surface in an error state, and a context created
        // on it takes that error over, so this one check covers both calls.
        if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) {
            unbind();
            return false;
        }
        // Reached only with a working target. `boundPixels` is recorded last, so a failed bind is
        // not taken for a match on the next call.
        sprites.bindTarget(target.get());
        boundPixels = pixels;
        return true;
    }

    // The clip in force now: the whole surface when nothing is pushed, else the top entry, which
    // is already cut to the clips around it. No value means the clip cannot be described as a
    // pixel box.
    std::optional<PixelArea> clipArea() const {
        if (clipAreas.empty()) return PixelArea{0, 0, boundPixels.width, boundPixels.height};
        return clipAreas.back();
    }

    // The clip `r` (with corner `radius`) inside `outer` as whole device pixels, when it is a
    // box of them.
    std::optional<PixelArea> clipAreaWithin(const std::optional<PixelArea>& outer, Rect r, float radius) const {
        // Once an outer clip is not a pixel box, no clip inside it is treated as one either. A
        // corner radius rules the box out too, except on an empty rectangle, which has no corners
        // to round.
        if (!outer || (radius > 0.0f && r.w > 0.0f && r.h > 0.0f)) return std::nullopt;
        if (r.w <= 0.0f || r.h <= 0.0f) return PixelArea{};
        const double edges[] = {r.x * scaleX, r.y * scaleY, (r.x + r.w) * scaleX, (r.y + r.h) * scaleY};
        for (const double edge : edges) {
            // Edges may miss a whole pixel by a thousandth to absorb rounding in the scaled
            // floats. At a scale of 1.5 an edge at 10 lands on 15 and passes, while one at 11
            // lands on 16.5 and the clip gets no box.
            if (std::abs(edge - std::round(edge)) > 1e-3) return std::nullopt;
        }
        return PixelArea{std::max(outer->left, static_cast<int>(std::round(edges[0]))),
                         std::max(outer->top, static_cast<int>(std::round(edges[1]))),
                         std::min(outer->right, static_cast<int>(std::round(edges[2]))),
                         std::min(outer->bottom, static_cast<int>(std::round(edges[3])))};
    }

    // Draws the primitive that `sprites` holds the key of: from its sprite, or by `paint`.
    template <typename Paint>
    void drawShape(cairo_t* cr, DesignBounds bounds, Paint paint) {
        // The caller must have set the key just before. On a miss, `paint` draws on the context
        // that paintTarget returns, not on `cr`, and finishPaint closes the step. `bounds` has to
        // enclose everything `paint` draws.
        if (sprites.drawCached(cr)) return;
        paint(sprites.paintTarget(cr, bounds));
        sprites.finishPaint(cr);
    }

    // Returns the shared layout for a format, making it on first use, or null when there is no
    // text context or the size rounds to zero or less. The map owns the layout and keeps it until
    // the canvas is destroyed; callers must not release it.
    PangoLayout* textFormat(float size, int weight, Face face) {
        const int roundedSize = static_cast<int>(std::lround(size));
        if (!textContext || roundedSize <= 0) return nullptr;
        // Packs the three values into decimal places: size 12.4 at weight 400 gives 1200000 + 4000
        // + the face number. Keys stay distinct while weights lie between 0 and 9999 and face
        // numbers between 0 and 9.
        const int key = roundedSize * 100000 + weight * 10 + static_cast<int>(face);
        if (const auto found = textFormats.find(key); found != textFormats.end()) return found->second;

        PangoLayout* layout = pango_layout_new(textContext.get());
        PangoFontDescription* description = FontLibrary::newDescription(face, weight, roundedSize);
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
        // Line breaks in the text are then shown as characters and do not start new paragraphs, so
        // a label keeps to one paragraph.
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        textFormats.emplace(key, layout);
        return layout;
    }

    // The image comes back with its earlier contents, so the caller has to write every pixel. One
    // that is in an error state is dropped, and the next call tries afresh.
    cairo_surface_t* cellImageOf(int columns, int rows) {
        if (!cellImage || cairo_image_surface_get_width(cellImage.get()) != columns ||
            cairo_image_surface_get_height(cellImage.get()) != rows) {
            cellImage.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, columns, rows));
        }
        if (cairo_surface_status(cellImage.get()) != CAIRO_STATUS_SUCCESS) {
            cellImage.reset();
            return nullptr;
        }
        return cellImage.get();
    }

    // Needs `picture` to be set. One size is kept: asking for another replaces it, while a failure
    // returns null and leaves the earlier copy in place. A picture 2000 pixels wide drawn at 1500
    // is scaled by 0.75.
    cairo_surface_t* pictureScaledTo(int width, int height) {
        if (scaledPicture && cairo_image_surface_get_width(scaledPicture.get()) == width &&
            cairo_image_surface_get_height(scaledPicture.get()) == height) {
            return scaledPicture.get();
        }
        CairoPtr<cairo_surface_t> scaled(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
        const CairoPtr<cairo_t> painter(cairo_create(scaled.get()));
        cairo_scale(painter.get(), static_cast<double>(width) / cairo_image_surface_get_width(picture.get()),
                    static_cast<double>(height) / cairo_image_surface_get_height(picture.get()));
        cairo_set_source_surface(painter.get(), picture.get(), 0.0, 0.0);
        cairo_pattern_set_filter(cairo_get_source(painter.get()), CAIRO_FILTER_BILINEAR);
        // Edge pixels repeat outwards instead of fading into transparency.
        cairo_pattern_set_extend(cairo_get_source(painter.get()), CAIRO_EXTEND_PAD);
        // Writes the resampled pixels, alpha included, straight into the new image with no
        // blending.
        cairo_set_operator(painter.get(), CAIRO_OPERATOR_SOURCE);
        cairo_paint(painter.get());
        if (cairo_status(painter.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
        scaledPicture = std::move(scaled);
        return scaledPicture.get();
    }
};

// Uses the picture built into the library; the other constructor takes the PNG bytes from the
// caller. Either way the bytes are decoded during construction.
Canvas::Canvas(std::string resourceDirectory) : Canvas(std::move(resourceDirectory), embeddedBackgroundPng()) {}

Canvas::Canvas(std::string resourceDirectory, std::span<const std::uint8_t> backgroundPng)
    : backend_(std::make_unique<Backend>(resourceDirectory, backgroundPng)) {}

Canvas::~Canvas() = default;

// Opens a frame on the caller's pixels, which must stay valid until endFrame. A frame still open
// is ended first. Returns false, with no frame open, when the surface is empty or cannot be bound;
// drawing calls then have no effect.
bool Canvas::beginFrame(const PixelSurface& surface) {
    Backend& backend = *backend_;
    if (backend.inFrame) endFrame();
    if (surface.pixels == nullptr || surface.width <= 0 || surface.height <= 0) return false;
    if (!backend.bind(surface)) return false;

    cairo_t* cr = backend.context.get();
    // Paired with the last cairo_restore in endFrame, which takes the design scale off again so
    // that a reused context does not scale twice.
    cairo_save(cr);
    // The clear replaces whatever the pixels held; the operator then goes back to OVER, because
    // the primitives blend with what lies below them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    setColour(cr, kClearColour, 1.0f);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    backend.scaleX = surface.width / kDesignWidth;
    backend.scaleY = surface.height / kDesignHeight;
    cairo_scale(cr, backend.scaleX, backend.scaleY);
    // Has to follow cairo_scale: Pango takes the matrix and font options from the context, and
    // text is measured for the scale it will be drawn at.
    if (backend.textContext) pango_cairo_update_context(cr, backend.textContext.get());
    backend.sprites.beginFrame(backend.scaleX, backend.scaleY);
    backend.inFrame = true;
    backend.clipAreas.clear();
    // Follows the clearing of the clip stack, so the sprites start from the whole surface and not
    // from a clip left by an earlier frame.
    backend.sprites.setClipArea(backend.clipArea());
    return true;
}

void Canvas::releaseDeviceResources() {
    // Ignored during a frame, when the context is in use. Afterwards the next beginFrame binds the
    // pixels again.
    if (!backend_->inFrame) backend_->dropDeviceResources();
}

// Closes the frame and makes the pixels ready for the caller to read; without an open frame it
// does nothing. A failure is not reported, but the device resources are dropped so that the next
// frame starts on new ones.
void Canvas::endFrame() {
    Backend& backend = *backend_;
    cairo_t* cr = backend.frame();
    if (cr == nullptr) return;
    // Comes before the clips are undone, so any sprites still held back are drawn under the clip
    // they were meant for.
    backend.sprites.flush();
    // Undoes clips the caller pushed and did not pop, one cairo_restore for each, so that the
    // restore below meets the save made in beginFrame.
    for (; !backend.clipAreas.empty(); backend.clipAreas.pop_back()) cairo_restore(cr);
    cairo_restore(cr);
    cairo_surface_flush(backend.target.get());
    backend.sprites.endFrame();
    backend.inFrame = false;
    // A Cairo context keeps its first error and ignores drawing from then on, so one check at the
    // end speaks for the whole frame.
    const bool failed = cairo_status(cr) != CAIRO_STATUS_SUCCESS ||
                        cairo_surface_status(backend.target.get()) != CAIRO_STATUS_SUCCESS;
    if (failed) backend.dropDeviceResources();
}

void Canvas::fillRoundRect(Rect r, Colour colour, float radius, float opacity) {
    Backend& backend = *backend_;
    cairo_t* cr = backend.frame();
    if (cr == nullptr) return;
    const auto paint = [&](cairo_t* target) {
        roundRectPath(target, r, radius);
        fillPath(target, colour, opacity);
    };
    // Cairo fills plain rectangles quickly without a path, sprites would only cost memory.
    if (radius <= 0.0f) {
        // Drawing that goes straight to the frame flushes the sprites first, here and in the other
        // methods that do so, to keep primitives in the order they were called.
        backend.sprites.flush();
        paint(cr);
        return;
    }
    // The key must name every value that changes the pixels. One left out would let a sprite with
    // a different look be reused.
    backend.sprites.setKey(kRoundRect, r.x, r.y, r.w, r.h, colour, radius, opacity);
    backend.drawShape(cr, rectBounds(r, 0.0), paint);
}

void Canvas::strokeRoundRect(Rect r, Colour colour, float radius, float opacity, float strokeWidth) {
    Backend& backend = *backend_;
    cairo_t* cr = backend.frame();
    if (cr == nullptr) return;
    backend.sprites.setKey(kRoundRectOutline, r.x, r.y, r.w, r.h, colour, radius, opacity, strokeWidth);
    // Half of the stroke lies outside the rectangle: with a width of 3 the bounds grow by 1.5 on
    // each side.
    backend.drawShape(cr, rectBounds(r, 0.5 * strokeWidth), [&](cairo_t* target) {
        roundRectPath(target, r, radius);
        strokePath(target, colour, strokeWidth, opacity);
    });
}

void Canvas::fillGradient(Rect r, Colour a, Colour b, float radius, bool horizontal, float opacityA, float opacityB,
                          bool ellipse) {
    Backend& backend = *backend_;
    cairo_t* cr = backend.frame();
    if (cr == nullptr) return;
    backend.sprites.setKey(kGradient, r.x, r.y, r.w, r.h, a, b, radius, horizontal, opacityA, opacityB, ellipse);
    backend.drawShape(cr, rectBounds(r, 0.0), [&](cairo_t* target) {
        // The axis runs from edge to edge: with x 10 and w 40, a horizontal gradient has colour
        // `a` at 10 and `b` at 50. Each end has its own opacity, so a gradient can fade out.
        const CairoPtr<cairo_pattern_t> gradient(
            cairo_pattern_create_linear(r.x, r.y, horizontal ? r.x + r.w : r.x, horizontal ? r.y : r.y + r.h));
        addStop(gradient.get(), 0.0, a, opacityA);
        addStop(gradient.get(), 1.0, b, opacityB);
        if (ellipse) {
            ellipsePath(target, r);
        } else {
            roundRectPath(target, r, radius);
        }
        cairo_set_source(target, gradient.get());
        cairo_fill(target);
    });
}

// Returns true when the disc was drawn, from a sprite or anew, and false without a frame, without
// stops, with a radius that is not above zero, or when the gradient cannot be made.
bool Canvas::fillRadialDisc(float cx, float cy, float radius, float originDx, float originDy,
                            std::span<const GradientStop> stops) {
    Backend& backend = *backend_;
    cairo_t* cr = backend.frame();
    if (cr == nullptr || stops.empty() || !(radius > 0.0f)) return false;
    backend.sprites.setKey(kRadialDisc, cx, cy, radius, originDx, originDy);
    // The number of stops varies, so they are added to the key one by one; this must be finished
    // before drawCached looks the key up.
    for (const GradientStop& stop : stops) backend.sprites.appendToKey(stop.position, stop.colour, stop.opacity);
    if (backend.sprites.drawCached(cr)) return true;

    // Position 0 sits at the offset origin, position 1 on the disc's rim.
    const CairoPtr<cairo_pattern_t> gradient(
        cairo_pattern_create_radial(cx + originDx, cy + originDy, 0.0, cx, cy, radius));
    for (const GradientStop& stop : stops) addStop(gradient.get(), stop.position, stop.colour, stop.opacity);
    // Checked before paintTarget, which is why drawShape is not used here: giving up after it
    // would leave a paint begun without its finishPaint.
    if (cairo_pattern_status(gradient.get()) != CAIRO_STATUS_SUCCESS) return false;
    cairo_t* target = backend.sprites.paintTarget(cr, circleBounds(cx, cy, radius));
    circlePath(target, cx, cy, radius);
    cairo_set_source(target, gradient.get());
    cairo_fill(target);
    backend.sprites.finishPaint(cr);
    return true;
}

void Canvas::line(float x0, float y0, float x1, float y1, Colour colour, float strokeWidth, float opacity) {
    Backend& backend = *backend_;
    cairo_t* cr = backend.frame();
    if (cr == nullptr) return;
    backend.sprites.setKey(kLine, x0, y0, x1, y1, colour, strokeWidth, opacity);
    backend.drawShape(cr, lineBounds(x0, y0, x1, y1, 0.5 * strokeWidth),
                      [&](cairo_t* target) { strokeLine(target, x0, y0, x1, y1, colour, strokeWidth, opacity); });
}

void Canvas::segment(float x0, float y0, float x1, float y1, Colour colour, float strokeWidth, float opacity) {
    Backend& backend = *backend_;
    cairo_t* cr = backend.frame();
    if (cr == nullptr) return;
    const double dotRadius = 0.5 * strokeWidth;
    backend.sprites.setKey(kSegment, x0, y0, x1, y1, colour, strokeWidth, opacity);
    backend.drawShape(cr, lineBounds(x0, y0, x1, y1, dotRadius), [&](cairo_t* target) {
        strokeLine(target, x0, y0, x1, y1, colour, strokeWidth, opacity);
        fillDisc(target, x0, y0, dotRadius, colour, opacity);
        fillDisc(target, x1, y1, dotRadius, colour, opacity);
    });
}

// Goes straight to the frame without a sprite. Fewer than two points draw nothing.
void Canvas::polyline(std::span<const Point> points, Colour colour, float strokeWidth, float opacity) {
    Backend& backend = *backend_;
    cairo_t* cr = backend.frame();
    if (cr == nullptr || points.size() < 2) return;
    backend.sprites.flush();
    // Keeps the round joins and caps to this call. line() and the outlines use the context's
    // default caps and joins, and would change their look if these stayed set.
    cairo_save(cr);
    cairo_move_to(cr, points.front().x, points.front().y);
    for (const Point& point : points.subspan(1)) cairo_line_to(cr, point.x, point.y);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    strokePath(cr, colour, strokeWidth, opacity);
    cairo_restore(cr);
}

void Canvas::fillRoundRects(std::span<const Rect> rects, Colour colour, float radius, float opacity) {
    Backend& backend = *backend_;
    cairo_t* cr = backend.frame();
    if (cr == nullptr || rects.empty()) return;
    backend.sprites.flush();
    // All rectangles go into one path and are filled once, so overlaps do not add up: at opacity
    // 0.5 a shared area stays at 0.5, where two separate fills would reach 0.75.
    for (const Rect& r : rects) roundRectPath(cr, r, radius);
    fillPath(cr, colour, opacity);
}

// Draws a grid as an image with one pixel per cell, stretched over `r`. Cells are read row by row:
// in a grid of 10 columns, row 2, column 3 is cell 23. Too few cells draw nothing, and extra ones
// are ignored.
void Canvas::fillCells(Rect r, int columns, int rows, std::span<const Cell> cells) {
    Backend& backend = *backend_;
    cairo_t* cr = backend.frame();
    if (cr == nullptr || columns <= 0 || rows <= 0 || r.w <= 0.0f || r.h <= 0.0f ||
        cells.size() < static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows)) {
        return;
    }
    cairo_surface_t* image = backend.cellImageOf(columns, rows);
    if (image == nullptr) return;
    // Cairo requires a flush before its pixel memory is touched directly and mark_dirty
    // afterwards; otherwise it may work from an outdated copy.
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int row = 0; row < rows; ++row) {
        // The stride counts bytes and may exceed four per column, so each row's start is found
        // from the stride and not from the column count.
        auto* pixels = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride);
        const std::span<const Cell> rowCells =
            cells.subspan(static_cast<std::size_t>(row) * static_cast<std::size_t>(columns));
        for (int column = 0; column < columns; ++column)
            pixels[column] = geometry::premultipliedPixel(rowCells[static_cast<std::size_t>(column)]);
    }
    cairo_surface_mark_dirty(image);

    backend.sprites.flush();
    cairo_save(cr);
    cairo_translate(cr, r.x, r.y);
    // From here one unit is one cell: 50 columns over a width of 200 make each cell 4 design units
    // wide.
    cairo_scale(cr, r.w / static_cast<double>(columns), r.h / static_cast<double>(rows));
    cairo_set_source_surface(cr, image, 0.0, 0.0);
    // Keeps the cell edges sharp; a smoothing filter would blend neighbouring cells when the image
    // is enlarged.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0.0, 0.0, columns, rows);
    cairo_fill(cr);
    cairo_restore(cr);
}

void Canvas::fillCircle(float cx, float cy, float radius, Colour colour, float opacity) {
    Backend& backend = *backend_;
    cairo_t* cr = backend.frame();
    // Written as a negation so that a radius that is not a number is turned away too.
    if (cr == nullptr || !(radius > 0.0f)) return;
    backend.sprites.setKey(kCircle, cx, cy, radius, colour, opacity);
    backend.drawShape(cr, circleBounds(cx, cy, radius),
                      [&](cairo_t* target) { fillDisc(target, cx, cy, radius, colour, opacity); });
}

void Canvas::strokeCircle(float cx, float cy, float radius, Colour colour, float strokeWidth, float opacity) {
    Backend& backend = *backend_;
    cairo_t* cr = backend.frame();
    if (cr == nullptr || !(radius > 0.0f)) return;
    backend.sprites.setKey(kCircleOutline, cx, cy, radius, colour, strokeWidth, opacity);
    backend.drawShape(cr, circleBounds(cx, cy, radius + 0.5 * strokeWidth), [&](cairo_t* target) {
        circlePath(target, cx, cy, radius);
        strokePath(target, colour, strokeWidth, opacity);
    });
}

void Canvas::arc(float cx, float cy, float radius, float angle0, float angle1, Colour colour, float strokeWidth,
                 float opacity) {
    Backend& backend = *backend_;
    cairo_t* cr = backend.frame();
    const float low = std::min(angle0, angle1);
    const float high = std::max(angle0, angle1);
    // Sorting the angles first gives an arc the same key whichever end is named first. Arcs
    // shorter than the limit, and angles that are not numbers, draw nothing.
    if (cr == nullptr || !(high - low >= kShortestArc)) return;
    const double dotRadius = 0.5 * strokeWidth;
    backend.sprites.setKey(kArc, cx, cy, radius, low, high, colour, strokeWidth, opacity);
    backend.drawShape(cr, arcBounds(cx, cy, radius, low, high, dotRadius), [&](cairo_t* target) {
        CairoPath path(target);
        geometry::arcPath(path, cx, cy, radius, low, high);
        strokePath(target, colour, strokeWidth, opacity);
        fillDisc(target, arcX(cx, radius, low), arcY(cy, radius, low), dotRadius, colour, opacity);
        fillDisc(target, arcX(cx, radius, high), arcY(cy, radius, high), dotRadius, colour, opacity);
    });
}

void Canvas::chevron(float x, float y, int direction, Colour colour) {
    Backend& backend = *backend_;
    cairo_t* cr = backend.frame();
    if (cr == nullptr) return;
    // Only the sign counts, so directions 1 and 5 share a key and a sprite.
    const int pointing = direction < 0 ? -1 : direction > 0 ? 1 : 0;
    backend.sprites.setKey(kChevron, x, y, pointing, colour);
    // Arms reach 4 units out, plus half the stroke.
    constexpr double kReach = 4.0 + 0.5 * kChevronWidth;
    backend.drawShape(cr, {x - kReach, y - kReach, x + kReach, y + kReach}, [&](cairo_t* target) {
        for (const geometry::Stroke& stroke : geometry::chevronStrokes(x, y, pointing)) {
            cairo_move_to(target, stroke.first.x, stroke.first.y);
            cairo_line_to(target, stroke.second.x, stroke.second.y);
        }
        strokePath(target, colour, kChevronWidth, 1.0f);
    });
}

// Returns false only when no layout is available for the format, which is checked before the
// frame, so the answer is the same outside one. Empty text and a missing frame count as success.
bool Canvas::text(std::string_view utf8, Rect r, float size, Colour colour, int weight, int align, float opacity,
                  Face face) {
    Backend& backend = *backend_;
    PangoLayout* layout = backend.textFormat(size, weight, face);
    if (layout == nullptr) return false;
    cairo_t* cr = backend.frame();
    if (cr == nullptr || utf8.empty()) return true;
    const int side = align < 0 ? -1 : align > 0 ? 1 : 0;
    // The layout's address stands for size, weight and face. That works because a layout is not
    // released or replaced while the canvas lives.
    backend.sprites.setKey(kText, reinterpret_cast<std::uintptr_t>(layout), r.x, r.y, r.w, r.h, colour, side,
                           opacity, utf8);
    if (backend.sprites.drawCached(cr)) return true;

    // The layout is shared by every text of its format and still holds the last one painted, so
    // the text is set on each miss, before measuring.
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    PangoRectangle ink;
    PangoRectangle logical;
    pango_layout_get_extents(layout, &ink, &logical);
    constexpr double kUnit = 1.0 / PANGO_SCALE;
    // The room left over, negative when the text is too wide. In a box at 100 with width 80, a
    // text 50 wide leaves 30 and starts at 100, 115 or 130 for left, centre or right.
    const double slack = r.w - logical.width * kUnit;
    const double alignedLeft = side < 0 ? r.x : side == 0 ? r.x + 0.5 * slack : r.x + slack;
    const double originX = alignedLeft - logical.x * kUnit;
    // Placement uses the logical box, which includes the font's line height, so labels of one
    // format sit on the same baseline whether or not their letters have descenders.
    const double originY = r.y + 0.5 * (r.h - logical.height * kUnit) - logical.y * kUnit;

    // The ink box encloses the marks the glyphs make, which can reach past the logical box, so it
    // decides both the painted area and whether clipping is needed.
    DesignBounds inkBounds{originX + ink.x * kUnit, originY + ink.y * kUnit,
                           originX + (ink.x + ink.width) * kUnit, originY + (ink.y + ink.height) * kUnit};
    // Most texts fit; clipping only those that do not keeps the common case cheap.
    const bool clip = inkBounds.left < r.x || inkBounds.top < r.y || inkBounds.right > r.x + r.w ||
                      inkBounds.bottom > r.y + r.h;
    if (clip) {
        inkBounds = {std::max<double>(inkBounds.left, r.x), std::max<double>(inkBounds.top, r.y),
                     std::min<double>(inkBounds.right, r.x + r.w), std::min<double>(inkBounds.bottom, r.y + r.h)};
    }
    cairo_t* target = backend.sprites.paintTarget(cr, inkBounds);
    if (clip) {
        cairo_save(target);
        cairo_rectangle(target, r.x, r.y, std::max(r.w, 0.0f), std::max(r.h, 0.0f));
        cairo_clip(target);
    }
    setColour(target, colour, opacity);
    cairo_move_to(target, originX, originY);
    pango_cairo_show_layout(target, layout);
    // Showing a layout leaves its current point behind; the next primitive starts clean.
    cairo_new_path(target);
    if (clip) cairo_restore(target);
    backend.sprites.finishPaint(cr);
    return true;
}

// Narrows the clip until popClip. Corners are rounded by `radius`, and the new clip only ever
// shrinks the current one.
void Canvas::pushClip(Rect r, float radius) {
    Backend& backend = *backend_;
    cairo_t* cr = backend.frame();
    if (cr == nullptr) return;
    backend.sprites.flush();
    cairo_save(cr);
    roundRectPath(cr, r, radius);
    cairo_clip(cr);
    // An entry is pushed even when there is no pixel box, since the stack's length also counts the
    // cairo_save calls to undo. The outer area is read before the push.
    backend.clipAreas.push_back(backend.clipAreaWithin(backend.clipArea(), r, radius));
    backend.sprites.setClipArea(backend.clipArea());
}

void Canvas::popClip() {
    Backend& backend = *backend_;
    cairo_t* cr = backend.frame();
    // With nothing pushed, a restore would undo the save from beginFrame and take the design scale
    // with it, so an extra pop is ignored.
    if (cr == nullptr || backend.clipAreas.empty()) return;
    backend.sprites.flush();
    cairo_restore(cr);
    backend.clipAreas.pop_back();
    backend.sprites.setClipArea(backend.clipArea());
}

// Draws the picture over `destination`, showing only the part inside `clip`, both in design units.
// Without a picture, or with an empty area, nothing is drawn.
void Canvas::drawBackground(Rect clip, Rect destination, float opacity) {
    Backend& backend = *backend_;
    cairo_t* cr = backend.frame();
    if (cr == nullptr || !backend.picture) return;
    // The size is rounded to whole pixels: a width of 801 at a scale of 1.25 is 1001.25, so the
    // picture is resampled to 1001.
    const int width = static_cast<int>(std::lround(destination.w * backend.scaleX));
    const int height = static_cast<int>(std::lround(destination.h * backend.scaleY));
    if (width <= 0 || height <= 0 || clip.w <= 0.0f || clip.h <= 0.0f) return;
    cairo_surface_t* scaled = backend.pictureScaledTo(width, height);
    if (scaled == nullptr) return;
    backend.sprites.flush();

    cairo_save(cr);
    // The clip is set while the design scale still applies; Cairo keeps it in place when the
    // matrix is reset below.
    cairo_rectangle(cr, clip.x, clip.y, clip.w, clip.h);
    cairo_clip(cr);
    // The resampled picture goes on whole pixels unscaled: a plain copy, no second filtering.
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, scaled, std::round(destination.x * backend.scaleX),
                             std::round(destination.y * backend.scaleY));
    cairo_paint_with_alpha(cr, opacity);
    cairo_restore(cr);
}

// False as well when picture bytes were given but could not be decoded.
bool Canvas::hasBackground() const { return backend_->picture != nullptr; }

// Counts the layouts made so far. Sizes 11.9 and 12.2 both round to 12, so with equal weight and
// face they count once.
int Canvas::textFormatCount() const { return static_cast<int>(backend_->textFormats.size()); }

} // namespace kv
