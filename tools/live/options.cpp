/*
 * Turns the command line into LiveOptions by way of one table of rows, each with a name, a value
 * hint, a help text and a function that stores the value. The table joins rows shared with other
 * tools, which fill the session member, with rows for ports, server and window. Parsing and the
 * help text both read this table, so a new row shows up in both.
 */
#include "live/options.h"

namespace kv::live {

using tools::OptionRow;
using tools::UsageError;

namespace {

// Appends rather than replaces, which makes the option repeatable. The order is kept because it
// decides which channel each port is connected to.
void addPeer(std::vector<std::string>& peers, const std::string& option, const std::string& port) {
    if (port.empty()) throw UsageError(option + " expects a port name (client:port)");
    peers.push_back(port);
}

const std::vector<OptionRow<LiveOptions>>& optionTable() {
    // Built on the first call and kept for the rest of the process, so both users share one table.
    static const std::vector<OptionRow<LiveOptions>> table = [] {
        std::vector<OptionRow<LiveOptions>> rows;
        // The shared rows work on a SessionOptions; the member pointer directs them to the one
        // inside LiveOptions.
        tools::appendRows(rows, tools::settingsOptionRows(), &LiveOptions::session);
        // --midi names a port here; notes come from it, not from the command line.
        std::vector<OptionRow<tools::SessionOptions>> playback = tools::playbackOptionRows();
        // Dropped before the live rows are added, so that the table holds a single --midi, the one
        // that names a port.
        std::erase_if(playback, [](const OptionRow<tools::SessionOptions>& row) { return row.name == "--midi"; });
        tools::appendRows(rows, playback, &LiveOptions::session);
        rows.insert(rows.end(), {
            {"--channels", "1|2", "vocal input ports: 1 (a microphone, the default) or 2",
             [](LiveOptions& o, const std::string& v) {
                 // The text is compared as it stands, so "01" or "2.0" is refused too.
                 if (v != "1" && v != "2") throw UsageError("--channels expects 1 or 2, not \"" + v + "\"");
                 o.channels = v == "1" ? 1 : 2;
             }},
            {"--in", "PORT", "connect the vocal input to PORT (repeatable; default: the first capture port)",
             [](LiveOptions& o, const std::string& v) { addPeer(o.vocalPeers, "--in", v); }},
            {"--out", "PORT", "connect the output to PORT (repeatable; default: the first two playback ports)",
             [](LiveOptions& o, const std::string& v) { addPeer(o.outputPeers, "--out", v); }},
            {"--beat", "PORT", "connect the side-chain input \"Beat\" to PORT (repeatable)",
             [](LiveOptions& o, const std::string& v) { addPeer(o.beatPeers, "--beat", v); }},
            {"--midi", "PORT", "connect the MIDI input \"Melody\" to PORT (repeatable)",
             [](LiveOptions& o, const std::string& v) { addPeer(o.midiPeers, "--midi", v); }},
            {"--server", "NAME", "the JACK server of that name (default: the default server)",
             [](LiveOptions& o, const std::string& v) {
                 // An empty name means the default server further on, so an empty argument,
                 // perhaps from an unset shell variable, is refused here rather than quietly taken
                 // for that.
                 if (v.empty()) throw UsageError("--server expects a server name");
                 o.serverName = v;
             }},
            {"--name", "NAME", "the client's name on the server, which prefixes its ports (default Kelvora)",
             [](LiveOptions& o, const std::string& v) {
                 if (v.empty()) throw UsageError("--name expects a client name");
                 o.clientName = v;
             }},
            {"--no-editor", "", "no window: run until interrupted (Ctrl+C, SIGTERM)",
             [](LiveOptions& o, const std::string&) { o.noEditor = true; }},
            {"--fresh", "", "start from the defaults instead of the state saved by the last run",
             [](LiveOptions& o, const std::string&) { o.fresh = true; }},
            {"--help", "", "show this help", [](LiveOptions& o, const std::string&) { o.help = true; }},
        });
        return rows;
    }();
    return table;
}

} // namespace

LiveOptions parseOptions(const std::vector<std::string>& arguments) {
    LiveOptions options;
    const std::vector<std::string> others = tools::parseCommandLine(optionTable(), arguments, options);
    // Help wins over stray arguments: "kelvora-live foo --help" shows the help, while
    // "kelvora-live foo" is an error.
    if (!options.help && !others.empty()) throw UsageError("unexpected argument \"" + others.front() + "\"");
    return options;
}

std::string usageText() {
    return "usage: kelvora-live [options]\n\n"
           "Runs the plug-in live between the audio server (JACK, or PipeWire's JACK service) and\n"
           "your microphone, with its editor in a window of its own, at the server's sample rate\n"
           "and buffer size, in \"Live\" quality unless --quality says otherwise. The settings of\n"
           "the last run are restored ($XDG_CONFIG_HOME/kelvora/live.state, by default\n"
           "~/.config/kelvora/live.state) before the options below apply; they are saved a few\n"
           "seconds after every change and on exit.\n\n"
           "Ports named once connect to both channels of their side; named several times, they\n"
           "go to the left and right channels in turn.\n\noptions:\n" +
           tools::optionsHelp(optionTable());
}

} // namespace kv::live
