/*
 * Feeds the whole file through one engine a sample at a time and discards the audio, keeping only
 * what the engine reports. The same loop collects both lists right after processSample: a timed
 * pitch whenever the hop count has moved, and a telemetry reading whenever a display tick is due.
 */
#include "analyze/pitch_track.h"

#include "engine/engine.h"
#include "engine/target_note.h"

#include <cmath>
#include <memory>

namespace kv::analyze {

PitchTrack trackPitch(const tools::AudioData& audio, const ParamSnapshot& params) {
    const double rate = audio.info.samplerate;
    auto engine = std::make_unique<Engine>();
    engine->prepare(rate, Quality::kUltra, true);
    engine->applyParameters(params);

    PitchTrack track;
    track.hopSeconds = engine->hopSize() / rate;
    const std::int64_t frames = audio.frames();
    const double duration = static_cast<double>(frames) / rate;
    // In a mono file front and back are the same channel, so both engine inputs get the same
    // signal.
    const std::vector<double>& left = audio.channels.front();
    const std::vector<double>& right = audio.channels.back();
    // The analysis looks back by about the latency, so the file's last stretch is only analysed
    // once that much silence has followed it.
    const std::int64_t total = frames + engine->latencySamples();
    // At 44100 Hz a tick is 705.6 samples: the first is read after sample 706, the second after
    // 1412. Counting from the ticks already stored keeps the fraction from adding up to a drift.
    const double tickSamples = kDisplayTickSeconds * rate;
    long long hopsSeen = 0;
    for (std::int64_t n = 0; n < total; ++n) {
        double l = 0.0, r = 0.0;
        if (n < frames) {
            l = left[static_cast<std::size_t>(n)];
            r = right[static_cast<std::size_t>(n)];
        }
        engine->processSample(l, r, params);
        const HopPitch& hop = engine->lastHop();
        if (hop.hops != hopsSeen) {
            hopsSeen = hop.hops;
            // By now n + 1 samples have gone in. Hops that land before the file's start or at or
            // past its end are dropped.
            const double time = static_cast<double>(n + 1) / rate - hop.lookbackMs / 1000.0;
            if (time >= 0.0 && time < duration)
                track.hops.push_back({time, hop.frequencyHz > 0.0 ? inputNoteOf(hop.frequencyHz, params[kReference]) : 0.0});
        }
        if (n < frames && static_cast<double>(n + 1) >= (static_cast<double>(track.ticks.size()) + 1.0) * tickSamples) {
            const EngineReadout& readout = engine->readout();
            track.ticks.push_back({readout.detectedHz, readout.confidence, readout.inputNote});
        }
    }
    return track;
}

} // namespace kv::analyze
