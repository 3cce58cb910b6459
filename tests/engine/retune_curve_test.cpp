#include "engine/retune_curve.h"

#include "component/param_catalogue.h"
#include "engine/vibrato_detector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kv {
namespace {

// Drives the curve hop by hop on a steady input note, the way the engine does after a note choice.
struct CurveRun {
    ParamSnapshot params = defaultPlainValues();
    RetuneCurve curve;
    VibratoDetector vibrato;
    RetuneHop hop;
    int currentNote = -1;

    CurveRun() {
        vibrato.reset();
        hop.hopSamples = 144;  // 3 ms at 48 kHz
        hop.sampleRate = 48000.0;
        hop.confidence = 1.0;
    }

    double step(double inputNote, int target) {
        hop.inputNote = inputNote;
        hop.targetNote = target;
        hop.targetPitch = target;
        hop.noteWasCurrent = currentNote >= 0;
        if (target != currentNote) curve.startNote(inputNote, target, target, currentNote);
        const double ratio = curve.advance(params, hop, vibrato);
        currentNote = target;
        return ratio;
    }
    double shiftSemitones(double ratio) const { return 12.0 * std::log2(ratio); }
};

TEST(RetuneCurve, RetuneZeroWithoutHumanizeIsAHardTune) {
    CurveRun run;
    run.params[kRetune] = 0.0;
    run.params[kHumanize] = 0.0;
    run.params[kTransition] = 0.0;
    // Every hop lands exactly on the target, including the hop of each change.
    const struct {
        double input;
        int target;
    } hops[] = {{56.7, 57}, {56.7, 57}, {56.72, 57}, {60.2, 60}, {60.2, 60}, {63.6, 64}, {56.55, 57}};
    for (const auto& h : hops) {
        const double shift = run.shiftSemitones(run.step(h.input, h.target));
        EXPECT_NEAR(h.input + shift, h.target, 1e-9) << h.input << " -> " << h.target;
    }
}

// With a steady target the gap to it shrinks by exp(-hopMs / T) per hop.
double gapRatio(const RetuneCurve& before, double target, double after) {
    return (target - after) / (target - before.correctionSemitones);
}

TEST(RetuneCurve, DefaultsGiveTheDocumentedTimeConstants) {
    const double hopMs = 3.0;
    {
        // First 60 ms after a change at a confidence below 0.72: hw = 0, y = 0, so
        // T = e * q3 = 4000 * 0.0058 = 23.2 ms. "Drift" 0 keeps z = 0; hops 12..19 lie after the
        // 32 ms glide and before the humanize ramp.
        CurveRun run;
        run.params[kDrift] = 0.0;
        run.hop.confidence = 0.7;
        double previousGap = 0.0;
        for (int hop = 1; hop <= 19; ++hop) {
            run.step(59.7, 60);
            // Correction target: t = 0.3 scaled by the far-from-target factor
            // 1 - 0.3 * ((0.3 - 0.26) * 4) = 0.952.
            const double gap = 0.3 * 0.952 - run.curve.correctionSemitones;
            if (hop >= 13) {
                EXPECT_NEAR(gap / previousGap, std::exp(-hopMs / 23.2), 1e-9) << "hop " << hop;
            }
            previousGap = gap;
        }
    }
    {
        // Steady, confident note, long after the change: hw = 0.4, p = 1, y = 1, z = 0, so
        // T = (e q2 hw + e q3 - (e q4 hw + e q5) * 72) + 28 hw
        //   = (15.04 + 23.2 - (0.094752 + 0.14616) * 72) + 11.2 = 32.0943 ms.
        // Halving "Amount" there makes the correction release towards a new target at that rate.
        CurveRun run;
        run.params[kDrift] = 0.0;
        for (int hop = 0; hop < 120; ++hop) run.step(59.9, 60);
        run.params[kAmount] = 50.0;
        // Correction target: 0.1 * 0.5, then the humanize share 1 - 0.45 * 0.4 = 0.82 of it.
        const double target = 0.1 * 0.5 * 0.82;
        const double expectedT = (15.04 + 23.2 - (0.094752 + 0.14616) * 72.0) + 11.2;
        for (int hop = 0; hop < 10; ++hop) {
            const RetuneCurve before = run.curve;
            run.step(59.9, 60);
            EXPECT_NEAR(gapRatio(before, target, run.curve.correctionSemitones), std::exp(-hopMs / expectedT), 1e-9);
        }
    }
}

TEST(RetuneCurve, MotionTermsShapeTheShift) {
    {
        // "Transpose" +12 on a +8 correction is limited to +18 in all.
        CurveRun run;
        run.params[kRetune] = 0.0;
        run.params[kHumanize] = 0.0;
        run.params[kTranspose] = 12.0;
        run.hop.externalNote = true;
        EXPECT_NEAR(run.shiftSemitones(run.step(52.0, 60)), 18.0, 1e-9);
    }
    {
        // Overshoot +50 ct on a step up bends up by up to half a semitone within 95 ms; on a step
        // down it bends down.
        for (int direction : {1, -1}) {
            CurveRun run;
            run.params[kRetune] = 0.0;
            run.params[kHumanize] = 0.0;
            run.params[kTransition] = 0.0;
            run.params[kOvershoot] = 50.0;
            run.step(60.0, 60);
            const int next = 60 + 4 * direction;
            double extreme = 0.0;
            for (int hop = 0; hop < 40; ++hop) {
                const double bend = run.shiftSemitones(run.step(next, next));
                extreme = direction > 0 ? std::max(extreme, bend) : std::min(extreme, bend);
                if (hop * 3.0 >= 96.0) {
                    EXPECT_NEAR(bend, 0.0, 1e-9);
                }
            }
            EXPECT_NEAR(extreme, 0.5 * direction, 0.01);
        }
    }
    {
        // "Vibrato depth" 50 ct at 5.5 Hz after "Delay" 145 ms: nothing before, +-0.5 st from
        // 225 ms on (an 80 ms fade).
        CurveRun run;
        run.params[kAmount] = 0.0;
        run.params[kVibratoDepth] = 50.0;
        double early = 0.0, late = 0.0;
        for (int hop = 1; hop <= 400; ++hop) {
            const double shift = std::fabs(run.shiftSemitones(run.step(60.0, 60)));
            if (hop * 3.0 <= 145.0) early = std::max(early, shift);
            if (hop * 3.0 >= 225.0) late = std::max(late, shift);
        }
        EXPECT_LT(early, 1e-12);
        EXPECT_NEAR(late, 0.5, 0.01);
    }
    {
        // "Key amount" 0 for the target's class: no correction at all.
        CurveRun run;
        run.params[kKeyAmountFirst + 0] = 0.0;
        for (int hop = 0; hop < 50; ++hop) EXPECT_NEAR(run.shiftSemitones(run.step(59.7, 60)), 0.0, 1e-12);
    }
    {
        // Dead zone 20 ct: a voice 15 ct off is left alone, one 30 ct off is corrected fully.
        CurveRun run;
        run.params[kRetune] = 0.0;
        run.params[kHumanize] = 0.0;
        run.params[kDeadZone] = 20.0;
        EXPECT_NEAR(run.shiftSemitones(run.step(59.85, 60)), 0.0, 1e-12);
        EXPECT_NEAR(run.shiftSemitones(run.step(59.7, 60)), 0.3, 1e-9);
    }
}

} // namespace
} // namespace kv
