/*
 * Turns repeated drawing into pixel copies: a primitive is first drawn from paths, in the next
 * frame painted into a sprite, and after that composited from it, alone or merged with its
 * neighbours into a group. For each primitive the caller sets a key and tries drawCached; on a
 * miss it paints into the context from paintTarget and ends with finishPaint. While a clip box is
 * set, copies wait in heldBack_ as pointers into sprites_, and flush writes them to the target in
 * drawing order. Sprites and groups share one byte budget.
 */
#include "editor/canvas_sprites.h"

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

// Larger sprites gain nothing: compositing that many pixels costs about as much as drawing them.
constexpr long kLargestSpritePixels = 512L * 512L;
// All sprites and groups of a busy page at 2x zoom fit with room to spare.
constexpr std::size_t kSpriteBudgetBytes = std::size_t{64} << 20;
// A run of sprites becomes one group while its bounds hold at most this share more pixels than
// its sprites do together; sprites far apart stay separate copies.
constexpr double kGroupSlack = 1.25;

long pixelsOf(PixelArea area) { return static_cast<long>(area.right - area.left) * (area.bottom - area.top); }

PixelArea unite(PixelArea a, PixelArea b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// For ARGB32 the stride is four bytes per pixel, which matches the estimate fitsBudget makes
// before an image exists.
std::size_t bytesOf(cairo_surface_t* image) {
    return static_cast<std::size_t>(cairo_image_surface_get_stride(image)) * cairo_image_surface_get_height(image);
}

// Wraps the surface's memory without copying or owning it, so the surface must live longer. Sprite
// and Group declare `pixels` after `image`, so the wrapper is destroyed first.
PixmanPtr wrapPixels(cairo_surface_t* image, pixman_format_code_t format) {
    return PixmanPtr(pixman_image_create_bits(
        format, cairo_image_surface_get_width(image), cairo_image_surface_get_height(image),
        reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(image)), cairo_image_surface_get_stride(image)));
}

} // namespace

// Must come before beginFrame, which reads the target's size. The surface is borrowed, not owned.
void SpriteCache::bindTarget(cairo_surface_t* target) {
    target_ = target;
    targetPixels_ = wrapPixels(target, PIXMAN_x8r8g8b8);
}

void SpriteCache::beginFrame(double scaleX, double scaleY) {
    const int width = cairo_image_surface_get_width(target_);
    const int height = cairo_image_surface_get_height(target_);
    // The size matters as well as the scale: sprite areas are cut at the surface edge, so a sprite
    // cut by a small surface would stay cut on a larger one.
    if (scaleX != scaleX_ || scaleY != scaleY_ || width != surfaceWidth_ || height != surfaceHeight_) {
        clear();
        scaleX_ = scaleX;
        scaleY_ = scaleY;
        surfaceWidth_ = width;
        surfaceHeight_ = height;
        cairo_matrix_init_scale(&design_, scaleX, scaleY);
    }
}

void SpriteCache::endFrame() {
    // heldBack_ points into sprites_, so the copies have to be made before the erasing below can
    // free a sprite.
    flush();
    // A group is used only when all its members are, so both go in the same pass and no group
    // outlives a member it points to.
    const auto stale = [this](std::uint64_t lastFrame) { return lastFrame + 1 < frame_; };
    // In frame 10 an entry last used in frame 9 stays and one last used in frame 8 goes.
    std::erase_if(sprites_, [&](const auto& entry) {
        if (!stale(entry.second.lastFrame)) return false;
        spriteBytes_ -= bytesOf(entry.second.image.get());
        return true;
    });
    std::erase_if(groups_, [&](const auto& entry) {
        if (!stale(entry.second.lastFrame)) return false;
        spriteBytes_ -= bytesOf(entry.second.image.get());
        return true;
    });
    // paintTarget and flushRun search these lists with binary_search, which needs them sorted.
    std::sort(drawnNow_.begin(), drawnNow_.end());
    drawnBefore_.swap(drawnNow_);
    drawnNow_.clear();
    std::sort(runsNow_.begin(), runsNow_.end());
    runsBefore_.swap(runsNow_);
    runsNow_.clear();
    ++frame_;
}

void SpriteCache::clear() {
    // Copies still held back are discarded, not drawn, because the sprites they point to go as
    // well.
    heldBack_.clear();
    groups_.clear();
    sprites_.clear();
    drawnBefore_.clear();
    drawnNow_.clear();
    runsBefore_.clear();
    runsNow_.clear();
    spriteBytes_ = 0;
}

bool SpriteCache::drawCached(cairo_t* frame) {
    const auto found = sprites_.find(std::string_view(key_));
    if (found == sprites_.end()) return false;
    found->second.lastFrame = frame_;
    composite(frame, found->second);
    return true;
}

// An empty area, such as that of a primitive wholly off the surface, is refused. The largest
// sprite, 512 by 512 pixels, takes 1 MiB, so 64 of them fill the budget.
bool SpriteCache::fitsBudget(PixelArea area) const {
    const long pixels = pixelsOf(area);
    return area.right > area.left && area.bottom > area.top && pixels <= kLargestSpritePixels &&
           spriteBytes_ + static_cast<std::size_t>(pixels) * 4 <= kSpriteBudgetBytes;
}

// At scale 2, bounds from 10.3 to 20.2 become pixels 19 to 42: 20.6 is floored to 20 less 1, and
// 40.4 is raised to 41 plus 1.
cairo_t* SpriteCache::paintTarget(cairo_t* frame, DesignBounds bounds) {
    const std::size_t hash = KeyHash{}(key_);
    // Recorded before the choice below, so a primitive refused for lack of budget is a candidate
    // again in the next frame.
    drawnNow_.push_back(hash);
    // One pixel more on every side for anti-aliasing; nothing beyond the surface.
    const PixelArea area{std::max(0, static_cast<int>(std::floor(bounds.left * scaleX_)) - 1),
                         std::max(0, static_cast<int>(std::floor(bounds.top * scaleY_)) - 1),
                         std::min(surfaceWidth_, static_cast<int>(std::ceil(bounds.right * scaleX_)) + 1),
                         std::min(surfaceHeight_, static_cast<int>(std::ceil(bounds.bottom * scaleY_)) + 1)};
    // A hash collision here merely gives a primitive its sprite a frame early; sprites_ compares
    // whole keys, so it cannot show the wrong picture.
    if (!std::binary_search(drawnBefore_.begin(), drawnBefore_.end(), hash) || !fitsBudget(area)) {
        flush();
        return frame;
    }

    CairoPtr<cairo_surface_t> image(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, area.right - area.left, area.bottom - area.top));
    painting_.reset(cairo_create(image.get()));
    // Cairo reports failure through the status, not a null pointer, so this also catches an image
    // that could not be created. With painting_ empty, finishPaint then does nothing.
    if (cairo_status(painting_.get()) != CAIRO_STATUS_SUCCESS) {
        painting_.reset();
        flush();
        return frame;
    }
    cairo_matrix_t shifted = design_;
    // Moves the area's corner to pixel (0, 0) of the sprite. The shift is a whole number of
    // pixels, so edges are anti-aliased as they would be on the frame.
    shifted.x0 = -area.left;
    shifted.y0 = -area.top;
    cairo_set_matrix(painting_.get(), &shifted);
    paintingSprite_ = {std::move(image), nullptr, area, frame_};
    return painting_.get();
}

void SpriteCache::finishPaint(cairo_t* frame) {
    if (!painting_) return;
    const bool painted = cairo_status(painting_.get()) == CAIRO_STATUS_SUCCESS;
    painting_.reset();
    Sprite sprite = std::move(paintingSprite_);
    cairo_surface_flush(sprite.image.get());
    if (!painted || cairo_surface_status(sprite.image.get()) != CAIRO_STATUS_SUCCESS) return;
    sprite.pixels = wrapPixels(sprite.image.get(), PIXMAN_a8r8g8b8);
    if (!sprite.pixels) return;
    spriteBytes_ += bytesOf(sprite.image.get());
    // paintTarget is reached only for a key without a sprite, so this adds a new entry.
    const auto added = sprites_.emplace(key_, std::move(sprite)).first;
    composite(frame, added->second);
}

void SpriteCache::composite(cairo_t* frame, const Sprite& sprite) {
    if (clipArea_ && targetPixels_) {
        // Elements of an unordered_map keep their address when it rehashes, so sprites added later
        // in the frame leave this pointer valid.
        heldBack_.push_back(&sprite);
        return;
    }
    // Whole device pixels, unscaled: a plain copy through the frame's clip.
    cairo_identity_matrix(frame);
    cairo_set_source_surface(frame, sprite.image.get(), sprite.area.left, sprite.area.top);
    cairo_paint(frame);
    cairo_set_matrix(frame, &design_);
}

void SpriteCache::flush() {
    if (heldBack_.empty()) return;
    // Cairo has to finish its own drawing before pixman writes to the same memory; the mark_dirty
    // call afterwards tells it that the pixels changed.
    cairo_surface_flush(target_);
    for (std::size_t begin = 0; begin < heldBack_.size();) {
        PixelArea area = heldBack_[begin]->area;
        long ownPixels = pixelsOf(area);
        std::size_t end = begin + 1;
        for (; end < heldBack_.size(); ++end) {
            const PixelArea next = heldBack_[end]->area;
            // Two 100 by 100 sprites with a gap of 20 pixels unite to 22000 pixels, under 1.25
            // times 20000, and join; with a gap of 60 they need 26000 and stay apart. Overlapping
            // pixels count once per sprite, so stacked layers join easily.
            const PixelArea united = unite(area, next);
            if (pixelsOf(united) > kLargestSpritePixels ||
                static_cast<double>(pixelsOf(united)) > kGroupSlack * static_cast<double>(ownPixels + pixelsOf(next))) {
                break;
            }
            area = united;
            ownPixels += pixelsOf(next);
        }
        if (end - begin == 1) {
            copyToTarget(heldBack_[begin]->pixels.get(), heldBack_[begin]->area);
        } else {
            flushRun(begin, end, area);
        }
        begin = end;
    }
    cairo_surface_mark_dirty(target_);
    heldBack_.clear();
}

void SpriteCache::flushRun(std::size_t begin, std::size_t end, PixelArea area) {
    const auto members = std::span(heldBack_).subspan(begin, end - begin);
    // The hash depends on the order of the members as well as their addresses, since the same
    // sprites stacked differently give another picture.
    std::size_t runHash = members.size();
    for (const Sprite* member : members) {
        runHash ^= std::hash<const void*>{}(member) + 0x9E3779B97F4A7C15ULL + (runHash << 6) + (runHash >> 2);
    }
    const auto [first, last] = groups_.equal_range(runHash);
    for (auto group = first; group != last; ++group) {
        if (std::ranges::equal(group->second.members, members)) {
            group->second.lastFrame = frame_;
            copyToTarget(group->second.pixels.get(), group->second.area);
            return;
        }
    }
    // A run copied sprite by sprite in the previous frame too is worth a group.
    if (std::binary_search(runsBefore_.begin(), runsBefore_.end(), runHash) && makeGroup(members, area, runHash)) {
        return;
    }
    // Also reached when makeGroup fails, so a run that repeats is tried again in the next frame.
    runsNow_.push_back(runHash);
    for (const Sprite* member : members) copyToTarget(member->pixels.get(), member->area);
}

bool SpriteCache::makeGroup(std::span<const Sprite* const> members, PixelArea area, std::size_t runHash) {
    if (!fitsBudget(area)) return false;
    Group group{{members.begin(), members.end()},
                CairoPtr<cairo_surface_t>(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, area.right - area.left,
                                                                     area.bottom - area.top)),
                nullptr,
                area,
                frame_};
    if (cairo_surface_status(group.image.get()) != CAIRO_STATUS_SUCCESS) return false;
    group.pixels = wrapPixels(group.image.get(), PIXMAN_a8r8g8b8);
    if (!group.pixels) return false;
    // The new image starts transparent. Stacking the members in drawing order and then laying the
    // result over the target gives, apart from rounding, the same pixels as copying them one by
    // one.
    for (const Sprite* member : members) {
        pixman_image_composite32(PIXMAN_OP_OVER, member->pixels.get(), nullptr, group.pixels.get(), 0, 0, 0, 0,
                                 member->area.left - area.left, member->area.top - area.top,
                                 member->area.right - member->area.left, member->area.bottom - member->area.top);
    }
    cairo_surface_mark_dirty(group.image.get());
    spriteBytes_ += bytesOf(group.image.get());
    // Has to come before the move below, which leaves group.pixels empty.
    copyToTarget(group.pixels.get(), area);
    groups_.emplace(runHash, std::move(group));
    return true;
}

// Needs clipArea_ to be set, which holds because composite holds copies back only while there is a
// clip box.
void SpriteCache::copyToTarget(pixman_image_t* pixels, PixelArea area) const {
    // Only the part inside the clip box: the same result as Cairo's paint through that clip, at
    // a fraction of Cairo's cost per call.
    const int left = std::max(area.left, clipArea_->left);
    const int top = std::max(area.top, clipArea_->top);
    const int right = std::min(area.right, clipArea_->right);
    const int bottom = std::min(area.bottom, clipArea_->bottom);
    if (right <= left || bottom <= top) return;
    // For a sprite covering columns 10 to 50 and a clip starting at 20, copying begins at the
    // sprite's column 10, lands at 20 and is 30 wide.
    pixman_image_composite32(PIXMAN_OP_OVER, pixels, nullptr, targetPixels_.get(), left - area.left, top - area.top,
                             0, 0, left, top, right - left, bottom - top);
}

} // namespace kv
