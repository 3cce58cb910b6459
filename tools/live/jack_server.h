// The audio server through the JACK API: a JACK server, or PipeWire's JACK service, which offers
// the same library interface.
#pragma once

#include "live/audio_server.h"

#include <memory>
#include <string>

namespace kv::live {

// Opens a client on the running server (the default one when serverName is empty); never starts
// a server. Throws ToolError when no server of that name runs or it refuses the client.
std::unique_ptr<AudioServer> openJackClient(const std::string& clientName, const std::string& serverName);

} // namespace kv::live
