// An owning handle for the Pango (GObject) objects of the Linux canvas.
#pragma once

#include <glib-object.h>

#include <memory>

namespace kv {

struct GObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename GObject>
using GObjectPtr = std::unique_ptr<GObject, GObjectRelease>;

} // namespace kv
