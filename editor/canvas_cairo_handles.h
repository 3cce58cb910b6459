// Owning handles for the Cairo objects the Linux canvas and the drawing tests hold.
#pragma once

#include <cairo.h>

#include <memory>

namespace kv {

struct CairoRelease {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
template <typename CairoObject>
using CairoPtr = std::unique_ptr<CairoObject, CairoRelease>;

} // namespace kv
