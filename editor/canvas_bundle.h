// Where the editor finds the files it ships with: the Resources folder of the bundle that holds
// the loaded module (KelvoraV1.vst3/Contents/x86_64-linux/KelvoraV1.so, or on Windows
// KelvoraV1.vst3/Contents/x86_64-win/KelvoraV1.vst3 -> KelvoraV1.vst3/Contents/Resources). Paths
// are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// The Resources folder for the module file `modulePath`; empty when the file does not lie in a
// bundle's Contents/x86_64-linux (Windows: x86_64-win) folder.
std::string bundleResourceDirectory(std::string_view modulePath);

// The Resources folder of the bundle this code was loaded from, found through the module that
// holds this function; empty for a program that is not inside a bundle.
std::string loadedBundleResourceDirectory();

} // namespace kv
