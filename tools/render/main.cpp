// kelvora-render: renders a sound file through the Kelvora plug-in (or any VST 3 effect) the
// way a host does. See usageText() in options.cpp.
#include "render/options.h"
#include "render/render.h"
#include "render/settings.h"

#include "common/audio_file.h"
#include "common/plugin_session.h"
#include "common/setup_steps.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <unistd.h>

namespace {

// The temporary files go first, then the default action is restored and the same signal raised
// again, so the process still ends by that signal and its parent can tell.
void onSignal(int signalNumber) {
    kv::tools::removeTemporaryFiles();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGHUP, onSignal);
    try {
        const kv::render::RenderOptions options = kv::render::parseOptions({argv + 1, argv + argc});
        if (options.help) {
            std::fputs(kv::render::usageText().c_str(), stdout);
            return 0;
        }
        // Help and the sound list are answered before a plug-in is opened, so neither depends on
        // one being found.
        if (options.listSounds) {
            kv::render::listSounds(stdout);
            return 0;
        }
        const auto plugin = kv::tools::openPlugin(kv::tools::locatePlugin(options.session.pluginPath, kv::tools::executablePath()));
        if (options.listParameters) {
            kv::render::listParameters(*plugin, stdout);
            return 0;
        }
        // An empty input path is how parseOptions marks a command line that only saves settings.
        // The setup steps must run before the capture, or the files would hold the values from
        // before the options.
        if (options.inputPath.empty()) {
            kv::tools::applySetupSteps(*plugin, options.session.setupSteps);
            kv::render::writeSettingsFiles(kv::render::captureSettingsFiles(*plugin, options), options);
            return 0;
        }
        kv::render::renderFile(*plugin, options);
        return 0;
    } catch (const kv::tools::UsageError& error) {
        std::fprintf(stderr, "kelvora-render: %s (see kelvora-render --help)\n", error.what());
        // Status 2 marks a command line that cannot be used, status 1 any other reported failure.
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kelvora-render: %s\n", error.what());
        return 1;
    }
}
