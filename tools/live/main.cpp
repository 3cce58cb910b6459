// kelvora-live: the plug-in live between the audio server and a microphone, with its editor in a
// window of its own. See usageText() in options.cpp.
#include "live/live_session.h"
#include "live/options.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    try {
        const kv::live::LiveOptions options = kv::live::parseOptions({argv + 1, argv + argc});
        if (options.help) {
            std::fputs(kv::live::usageText().c_str(), stdout);
            return 0;
        }
        return kv::live::runLive(options);
    } catch (const kv::tools::UsageError& error) {
        std::fprintf(stderr, "kelvora-live: %s (see kelvora-live --help)\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kelvora-live: %s\n", error.what());
        return 1;
    }
}
