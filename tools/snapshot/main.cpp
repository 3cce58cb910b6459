// kelvora-snapshot: shows and drives the plug-in's editor as a DAW does and writes a screenshot
// of it. See usageText() in options.cpp.
#include "snapshot/options.h"
#include "snapshot/session.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    try {
        const kv::snapshot::SnapshotOptions options = kv::snapshot::parseOptions({argv + 1, argv + argc});
        if (options.help) {
            std::fputs(kv::snapshot::usageText().c_str(), stdout);
            return 0;
        }
        kv::snapshot::takeSnapshot(options);
        return 0;
    } catch (const kv::tools::UsageError& error) {
        std::fprintf(stderr, "kelvora-snapshot: %s (see kelvora-snapshot --help)\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kelvora-snapshot: %s\n", error.what());
        return 1;
    }
}
