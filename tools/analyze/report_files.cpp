/*
 * Finds the fonts for the picture and writes the picture and the texts, turning each failure it
 * detects into a ToolError that names the path or stream concerned.
 */
#include "analyze/report_files.h"

#include "common/tool_error.h"

#include "component/atomic_file.h"
#include "editor/canvas_bundle.h"
#include "host/module.h"

#include <cstdio>
#include <filesystem>
#include <span>

namespace kv::analyze {

using tools::ToolError;

std::string fontDirectoryOf(const std::string& bundleOrModule) {
    std::string module;
    try {
        // A path that resolves to a module can still lie outside a bundle, so the resource folder
        // is tested separately below.
        module = host::resolveModuleBinary(bundleOrModule);
    } catch (const host::HostError& error) {
        throw ToolError(std::string(error.what()) + " (the picture takes its fonts from the plug-in's bundle)");
    }
    const std::string resources = bundleResourceDirectory(module);
    if (resources.empty()) throw ToolError(bundleOrModule + " is not inside a VST 3 bundle, which holds the picture's fonts");
    return resources;
}

Plot writePlotFile(const Report& report, const PlotOptions& options, const std::string& path) {
    // Drawing comes first, so a failure there leaves `path` untouched. The plot is returned
    // because reportJson can describe its grid and area.
    Plot plot = drawPlot(report, options);
    if (!writeFileAtomically(std::filesystem::path(path), plot.png)) throw ToolError("cannot write " + path);
    return plot;
}

void writeTextFile(const std::string& text, const std::string& path) {
    if (path == "-") {
        // fwrite may only fill the buffer; an error such as a full disk can first show when it is
        // flushed.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
            throw ToolError("cannot write to standard output");
        return;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (!writeFileAtomically(std::filesystem::path(path), std::span(bytes, text.size()))) throw ToolError("cannot write " + path);
}

} // namespace kv::analyze
