// What keeps full-page redraws cheap on the Linux canvas. Cairo's anti-aliased fills cost about
// half a microsecond per scanline, so a page of knobs redrawn from paths every frame takes far
// longer than the frame allows; yet nearly all of a page looks the same as in the previous
// frame. A primitive drawn identically in two frames in a row is therefore painted once into a
// sprite (a premultiplied image of its device-pixel bounds) and from then on copied with one
// composite. Anything that moves or changes is simply drawn as before and never kept.
//
// Pages stack many layers (a knob is a dozen overlapping discs, rings and dots), and copying
// every layer's pixels costs more than the memory bus allows for a 2x page. So copies of
// sprites that follow each other are held back and, where a run of them repeats the previous
// frame's, copied as one group sprite of the run's bounds, made once. Anything drawn without a
// sprite first lets the held-back copies through, so the order of drawing never changes.
//
// A sprite is keyed by everything that decides the primitive's pixels (kind, design-space
// geometry, colours, opacities, text); the frame's scale is the same for every sprite, and a
// frame at another scale starts an empty cache. The active clip is applied when compositing, so
// it is not part of the key. Editor thread only.
#pragma once

#include "editor/canvas_cairo_handles.h"

#include <pixman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace kv {

// Conservative ink bounds of a primitive in design units (anti-aliasing margin not included).
struct DesignBounds {
    double left;
    double top;
    double right;
    double bottom;
};

// Device pixels: left and top inclusive, right and bottom exclusive.
struct PixelArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct PixmanRelease {
    void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using PixmanPtr = std::unique_ptr<pixman_image_t, PixmanRelease>;

class SpriteCache {
public:
    // The surface frames are drawn on (Cairo RGB24), until the next call.
    void bindTarget(cairo_surface_t* target);
    // Sprites of another scale are dropped.
    void beginFrame(double scaleX, double scaleY);
    // Ages the sprites: one not drawn in this frame or the one before is dropped.
    void endFrame();
    void clear();

    // Where the frame's clip lets sprites be copied straight into the pixels: the area when the
    // clip is a box of whole pixels, nothing when it is not (sprites then go through Cairo).
    void setClipArea(std::optional<PixelArea> area) { clipArea_ = area; }

    // Describes the primitive about to be drawn, replacing the previous description: its kind
    // and every value that decides its pixels.
    template <typename... Values>
    void setKey(std::uint8_t primitive, Values... values) {
        key_.clear();
        key_.push_back(static_cast<char>(primitive));
        (addToKey(values), ...);
    }
    template <typename... Values>
    void appendToKey(Values... values) {
        (addToKey(values), ...);
    }

    // Composites the keyed primitive's sprite onto `frame`; false when it has none.
    bool drawCached(cairo_t* frame);
    // The context to paint the keyed primitive into, with the design transform set: `frame`
    // itself, or a new sprite when the primitive was also drawn in the previous frame.
    cairo_t* paintTarget(cairo_t* frame, DesignBounds bounds);
    // Composites and keeps the sprite that paintTarget handed out, if it did.
    void finishPaint(cairo_t* frame);
    // Lets the held-back copies through; due before anything is drawn on the frame without the
    // cache and before the clip changes.
    void flush();

private:
    struct Sprite {
        CairoPtr<cairo_surface_t> image;
        PixmanPtr pixels;   // the same memory as `image`, for the direct copy
        PixelArea area;
        std::uint64_t lastFrame = 0;
    };
    // Several consecutive sprites in one image.
    struct Group {
        std::vector<const Sprite*> members;
        CairoPtr<cairo_surface_t> image;
        PixmanPtr pixels;
        PixelArea area;
        std::uint64_t lastFrame = 0;
    };
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };

    template <typename Value>
    void addToKey(Value value) {
        static_assert(std::is_arithmetic_v<Value> || std::is_enum_v<Value>, "padding bytes would make keys differ");
        key_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void addToKey(std::string_view bytes) {
        addToKey(bytes.size());
        key_.append(bytes);
    }
    void composite(cairo_t* frame, const Sprite& sprite);
    void copyToTarget(pixman_image_t* pixels, PixelArea area) const;
    void flushRun(std::size_t begin, std::size_t end, PixelArea area);
    bool makeGroup(std::span<const Sprite* const> members, PixelArea area, std::size_t runHash);
    bool fitsBudget(PixelArea area) const;

    // Run hash -> group; a few runs may share a hash, members tell them apart.
    std::unordered_multimap<std::size_t, Group> groups_;
    // Sprites whose copies are held back, in drawing order.
    std::vector<const Sprite*> heldBack_;
    // Hashes of the runs copied sprite by sprite, in the previous frame (sorted) and this one.
    std::vector<std::size_t> runsBefore_;
    std::vector<std::size_t> runsNow_;

    std::unordered_map<std::string, Sprite, KeyHash, std::equal_to<>> sprites_;
    std::string key_;
    // Hashes of the keys drawn without a sprite, in the previous frame (sorted) and this one.
    std::vector<std::size_t> drawnBefore_;
    std::vector<std::size_t> drawnNow_;
    // The sprite being painted between paintTarget and finishPaint.
    CairoPtr<cairo_t> painting_;
    Sprite paintingSprite_;

    cairo_surface_t* target_ = nullptr;
    PixmanPtr targetPixels_;
    std::optional<PixelArea> clipArea_;
    cairo_matrix_t design_{};
    double scaleX_ = 0.0;
    double scaleY_ = 0.0;
    int surfaceWidth_ = 0;
    int surfaceHeight_ = 0;
    std::uint64_t frame_ = 0;
    std::size_t spriteBytes_ = 0;
};

} // namespace kv
