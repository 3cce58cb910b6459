// Following the voice of a sound file with the engine's own tracker: the plug-in's engine,
// prepared offline in "Ultra" quality, runs over the file and is read after every hop analysis
// and at every display tick, the way the editor reads its telemetry.
#pragma once

#include "common/audio_file.h"

#include "engine/key_learning.h"
#include "engine/param_ids.h"

#include <vector>

namespace kv::analyze {

// The editor's display tick, at which the Analyze page feeds its key learning.
inline constexpr double kDisplayTickSeconds = 0.016;

struct PitchFrame {
    double timeSeconds = 0.0;  // centre of the analysed window, on the file's time line
    double note = 0.0;         // fractional MIDI note, 0 when the hop is unvoiced
    bool voiced() const { return note > 0.0; }
};

struct PitchTrack {
    double hopSeconds = 0.0;
    std::vector<PitchFrame> hops;     // every hop analysis, in time order
    std::vector<VocalFrame> ticks;    // what the telemetry showed at each display tick
};

// Mono and stereo files (the engine analyses the louder channel). `params` are the plug-in
// settings the tracker reads ("Voice", "Reference", "Tracking", "Breath", "Retune").
PitchTrack trackPitch(const tools::AudioData& audio, const ParamSnapshot& params);

} // namespace kv::analyze
