// The doubler (two slowly modulated, delayed copies of the dry voice with a stereo spread) and the
// synth (a three-harmonic oscillator at the corrected pitch, following the voice's loudness), both
// blended into the lead's wet path.
#pragma once

#include "engine/param_ids.h"

namespace kv {

struct DoubleSynth {
    // Smoothed "Double", "Width" and "Synth" amounts (0..1) and their targets.
    double doubleAmount = 0.0;
    double widthAmount = 0.0;
    double synthAmount = 0.0;
    double doubleTarget = 0.0;
    double widthTarget = 0.0;
    double synthTarget = 0.0;

    double lfoPhase[2]{};       // 0..1, at 0.47 Hz and 0.61 Hz
    double synthPhase = 0.0;    // 0..1
    double synthEnergy = 0.0;   // smoothed square of the delayed analysis sample

    // Worked out once per frame by advance(): the two copies' read offsets (samples from the dry
    // read point) and the oscillator output.
    double nearOffset = 0.0;
    double farOffset = 0.0;
    double synthSample = 0.0;

    // Clears amounts, phases and energy; the targets stay.
    void reset() noexcept;
    void setTargets(const ParamSnapshot& params) noexcept;
    // Per frame, with the 3 ms coefficient.
    void smooth(double c3ms) noexcept;
    // Per frame, before the channels: advances the LFOs, the oscillator and its energy while the
    // wet gain is above 1e-7 and either layer is audible. leadRatio is the smoothed pitch ratio and
    // delayedSample the analysis channel at the dry read point.
    void advance(double wetGain, double leadRatio, double trackedHz, double delayedSample, double sampleRate,
                 double c3ms) noexcept;

    // What the blend of one frame reads: the smoothed amounts and what advance() worked out.
    struct Blend {
        double doubleAmount, widthAmount, synthAmount;
        double nearOffset, farOffset, synthSample;
        bool doubled() const noexcept { return doubleAmount > 1e-5; }
    };
    Blend blend() const noexcept {
        return {doubleAmount, widthAmount, synthAmount, nearOffset, farOffset, synthSample};
    }

    // Blends both layers into channel k's wet sample x. read(channel, offset) returns the
    // interpolated input history at `offset` samples from the dry read point.
    template <class ReadHistory>
    double apply(double x, int channel, ReadHistory&& read) const noexcept {
        const Blend b = blend();
        if (!b.doubled()) return mix(b, x, channel, 0.0, 0.0);
        return mix(b, x, channel, read(channel, b.nearOffset), read(channel, b.farOffset));
    }
    // apply() with the two copies already read: near at nearOffset, far at farOffset (read only
    // while the blend is doubled).
    static double mix(const Blend& b, double x, int channel, double near, double far) noexcept {
        if (b.doubled()) {
            const double side = channel == 0 ? -1.0 : 1.0;
            x += (side * b.widthAmount * (near - far) * 0.5 + (near + far) * 0.5 - x) * b.doubleAmount * 0.47;
        }
        if (b.synthAmount > 1e-5) x += (b.synthSample - x) * b.synthAmount;
        return x;
    }
};

} // namespace kv
