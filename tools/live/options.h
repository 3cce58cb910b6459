// Command line of kelvora-live: the shared plug-in settings, the audio server and the ports to
// connect, and whether the editor window opens.
#pragma once

#include "common/session_options.h"

#include <string>
#include <vector>

namespace kv::live {

struct LiveOptions {
    tools::SessionOptions session;
    int channels = 1;                      // vocal input ports: 1 or 2
    std::vector<std::string> vocalPeers;   // --in, in the order given
    std::vector<std::string> outputPeers;  // --out
    std::vector<std::string> beatPeers;    // --beat
    std::vector<std::string> midiPeers;    // --midi
    std::string serverName;                // empty: the default server
    std::string clientName = "Kelvora";
    bool noEditor = false;
    bool fresh = false;
    bool help = false;
};

// Throws UsageError for unknown options, malformed values and arguments that are not options,
// ToolError for a factory sound name no sound has.
LiveOptions parseOptions(const std::vector<std::string>& arguments);

std::string usageText();

} // namespace kv::live
