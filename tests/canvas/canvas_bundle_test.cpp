// Finding the bundle's Resources folder from the module's own path.
#include "editor/canvas_bundle.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Checks that a module in Contents/x86_64-linux of a .vst3 folder maps to the Resources folder
// beside it, whatever the bundle is called, and that the other layouts listed, the empty path
// included, give an empty string.
TEST(CanvasBundle, ResourcesFolderBelongsToAModuleInsideABundle) {
    const struct {
        const char* modulePath;
        const char* resources;
    } cases[] = {
        {"/home/u/.vst3/KelvoraV1.vst3/Contents/x86_64-linux/KelvoraV1.so",
         "/home/u/.vst3/KelvoraV1.vst3/Contents/Resources"},
        {"/usr/lib/vst3/Renamed.vst3/Contents/x86_64-linux/KelvoraV1.so",
         "/usr/lib/vst3/Renamed.vst3/Contents/Resources"},
        {"/opt/KelvoraV1.vst3/Contents/aarch64-linux/KelvoraV1.so", ""},
        {"/opt/KelvoraV1.vst3/x86_64-linux/KelvoraV1.so", ""},
        {"/usr/bin/kelvora-render", ""},
        {"KelvoraV1.so", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bundleResourceDirectory(c.modulePath), c.resources) << c.modulePath;
    }
}

TEST(CanvasBundle, AProgramOutsideABundleHasNoResourcesFolder) {
    // Takes no path, so the result depends on where the test program itself lies.
    EXPECT_EQ(loadedBundleResourceDirectory(), "");
}

} // namespace
} // namespace kv
