/*
 * Computes, hop by hop, the pitch ratio that moves a sung note towards its target. startNote
 * zeroes the change clocks that advance counts up, so on a new note it has to run before that
 * hop's advance. advance forms a wanted correction in semitones, eases correctionSemitones towards
 * it with a time constant built from the speed settings, then adds glide, overshoot, LFO and
 * transpose and converts the sum to a ratio. endVoice clears the correction and the voicing clock,
 * so the onset and vibrato fades start over with the next voice.
 */
#include "engine/retune_curve.h"

#include "engine/target_note.h"
#include "engine/vibrato_detector.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {
namespace {

constexpr double kPi = std::numbers::pi;

// Speed constants of the time-constant formula, in ms per (percent * ms) of retune product.
constexpr double kQ1 = 0.000625;
// kQ2 and kQ4 count only as far as humanize has grown; kQ4 and kQ5 are what adapt takes off the
// time constant.
constexpr double kQ2 = 0.0094;
constexpr double kQ3 = 0.0058;
constexpr double kQ4 = 0.00005922;
constexpr double kQ5 = 0.00003654;

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

double lfoValue(int shape, double phase) {
    switch (shape) {
    case 1: return 1.0 - 4.0 * std::fabs(phase - 0.5);
    case 2: return phase < 0.5 ? 1.0 : -1.0;
    case 3: return 2.0 * phase - 1.0;
    default: return std::sin(2.0 * kPi * phase);
    }
}

} // namespace

void RetuneCurve::startNote(double inputNote, int targetNote, double targetPitch, int previousNote) noexcept {
    hopsSinceChange = 0;
    timeSinceChangeMs = 0.0;
    // Equal trackers make the deviation start at 0, so the jump between notes is not taken for
    // vibrato.
    slowPitch = fastPitch = inputNote;
    if (previousNote < 0) {
        stepDirection = 0;
        glideStart = targetPitch;
    } else {
        stepDirection = std::clamp(targetNote - previousNote, -1, 1);
        // A change in mid-glide carries on from the point reached, without a jump.
        glideStart = glideValue;
    }
}

void RetuneCurve::endVoice() noexcept {
    timeSinceVoicingMs = 0.0;
    vibratoLock = 0.0;
    pitchChangeRate = 0.0;
    stepDirection = 0;
    hopsSinceChange = 0;
    correctionSemitones = 0.0;
}

double RetuneCurve::advance(const ParamSnapshot& p, const RetuneHop& hop, VibratoDetector& vibrato) noexcept {
    const double hopMs = hop.hopSamples * 1000.0 / hop.sampleRate;
    const double n = hop.inputNote;
    const double target = hop.targetPitch;
    const int pitchClass = pitchClassOf(hop.targetNote);
    const auto perClass = [&](int first) { return p[static_cast<size_t>(first + pitchClass)]; };
    // A pattern note scales the amount and the speed by its step's settings.
    const double amountScale = hop.patternNote ? p[static_cast<size_t>(stepAmountId(hop.patternStep + 1))] / 100.0 : 1.0;
    // patternStep counts from 0, the ID helpers from 1.
    const double stepScale = hop.patternNote ? p[static_cast<size_t>(stepSpeedId(hop.patternStep + 1))] / 100.0 : 1.0;

    timeSinceChangeMs = std::min(1000.0, timeSinceChangeMs + hopMs);

    const double glideMs = perClass(kGlideScaleFirst) * p[kTransition] * 0.01;
    const double glidePosition = glideMs > 0.01 ? clamp01(timeSinceChangeMs / glideMs) : 1.0;
    glideValue = glideStart + (target - glideStart) * (3.0 - 2.0 * glidePosition) * glidePosition * glidePosition;

    // The trackers' coefficients depend on the hop alone: worked out again only when it changes.
    if (hopMs != trackerHopMs) {
        trackerHopMs = hopMs;
        slowTrackerCoefficient = 1.0 - std::exp(-hopMs / 74.0);
        fastTrackerCoefficient = 1.0 - std::exp(-hopMs / 9.0);
    }
    slowPitch += slowTrackerCoefficient * (n - slowPitch);
    fastPitch += fastTrackerCoefficient * (n - fastPitch);

    hopsSinceChange = std::min(2000, hopsSinceChange + 1);
    const double secondsSinceChange = hopsSinceChange * hop.hopSamples / hop.sampleRate;

    // Humanize grows from 0 at 60 ms to full at 240 ms after a change.
    const double humanize = clamp01((secondsSinceChange - 0.06) * 5.555555555555555) *
                            clamp01(perClass(kHumanScaleFirst) * p[kHumanize] * 0.0001);

    // The voice's own deviation, kept from 55 ms after a change and full from 160 ms.
    const double deviation = std::clamp(fastPitch - slowPitch, -0.55, 0.55);
    const double keptDeviation = deviation * clamp01((hopsSinceChange * hopMs - 55.0) / 105.0);

    const double amount = perClass(kKeyAmountFirst) * p[kAmount] * 0.0001 * amountScale;
    const double q1 = kQ1 * stepScale, q2 = kQ2 * stepScale, q3 = kQ3 * stepScale;
    const double q4 = kQ4 * stepScale, q5 = kQ5 * stepScale;
    const double retuneProduct = perClass(kKeySpeedFirst) * p[kRetune];

    timeSinceVoicingMs = std::min(20000.0, timeSinceVoicingMs + hopMs);

    // Without a current note previousInputNote is stale, so the change counts as 0.
    const double change = hop.noteWasCurrent ? std::min(1.0, std::fabs(n - previousInputNote) * 3.0 / hopMs) : 0.0;
    previousInputNote = n;
    pitchChangeRate += (change - pitchChangeRate) * 0.32;
    const double stability = clamp01(1.0 - 6.0 * pitchChangeRate);

    // Confidence 0.72 gives 0 and 0.95 gives full weight.
    const double confidenceWeight = clamp01((hop.confidence - 0.72) * 4.3478260869565215);
    const double adaptWeight = confidenceWeight * p[kAdapt];

    vibratoLock = vibrato.push(std::clamp(fastPitch - slowPitch, -0.65, 0.65), hopMs) * p[kVibratoLock] / 100.0;

    const double drift = clamp01(1.0 - 5.0 * pitchChangeRate) * clamp01(p[kDrift] / 100.0) * (1.0 - vibratoLock);

    const double keptShare = p[kVibrato] / 100.0;
    // Adding the deviation back leaves it uncorrected: 0.4 above the target with 0.2 kept at a
    // share of 0.5 and no lock asks for -0.3 at full amount.
    double correctionTarget =
        amount * ((target - n) + keptDeviation * (keptShare + (1.0 - keptShare) * vibratoLock));

    // Fades in over the 4 cents past the dead zone, so there is no step at its edge: with 20 set,
    // 22 cents off gets half the correction.
    if (p[kDeadZone] > 0.001)
        correctionTarget *= clamp01((std::fabs(target - n) * 100.0 - p[kDeadZone]) * 0.25);
    if (p[kOnset] > 0.01) correctionTarget *= clamp01((timeSinceVoicingMs - p[kOnset]) * 0.125);

    // Reaches 1 at a product of 1600 when the step scale is 1.
    const double slowness = clamp01(retuneProduct * q1);

    const double e = retuneProduct;
    // Attack applies while the correction has to grow, release while it shrinks; this is chosen
    // before the reductions of correctionTarget below.
    double timeConstantMs =
        (e * q2 * humanize + e * q3 - (e * q4 * humanize + e * q5) * adaptWeight * stability) *
            (1.0 - 0.62 * drift) +
        28.0 * humanize +
        (std::fabs(correctionTarget) > std::fabs(correctionSemitones) ? p[kAttack] : p[kRelease]);
    if (glideMs > hopsSinceChange * hopMs) timeConstantMs += glideMs * slowness * (1.0 - glidePosition) * 0.22;

    // startNote's 0 has just become 1, so this runs once per change and sheds up to 70 % of the
    // correction meant for the old note.
    if (hopsSinceChange == 1 && hop.noteWasCurrent) correctionSemitones *= 1.0 - 0.7 * slowness;

    if (!hop.externalNote && slowness > 0.0) {
        // The hold or the tolerance keeps the voice on a note other than the one it sings.
        const int sungNote = static_cast<int>(std::lround(n));
        if (sungNote != hop.targetNote && isAllowed(hop.mask, sungNote)) correctionTarget *= 1.0 - 0.88 * slowness;
        // Starts 0.26 semitones from the target and is full at 0.51.
        const double far = clamp01((std::fabs(n - target) - 0.26) * 4.0);
        correctionTarget *= 1.0 - (0.3 - 0.17 * drift) * slowness * far;
    }

    // A time constant near 0 applies the whole correction at once and avoids the division.
    const double step =
        timeConstantMs > 0.01 ? 1.0 - std::exp(-hop.hopSamples * 1000.0 / (timeConstantMs * hop.sampleRate)) : 1.0;
    if (!hop.noteWasCurrent) correctionSemitones = 0.0;
    // Full humanize without drift settles at 55 % of the wanted correction.
    correctionSemitones += ((1.0 - (0.45 - 0.18 * drift) * humanize) * correctionTarget - correctionSemitones) * step;

    lfoPhase = std::fmod(lfoPhase + hopMs * p[kVibratoRate] * 0.001, 1.0);
    const double lfo = lfoValue(static_cast<int>(p[kLfoShape]), lfoPhase);

    const double glideFollow = hop.externalNote ? 1.0 : 1.0 - slowness;
    const double vibratoFade = clamp01((timeSinceVoicingMs - p[kVibratoDelay]) * 0.0125);
    // Half a sine over 95 ms; the cap at pi holds it at practically 0 afterwards.
    const double overshootEnvelope = std::sin(std::min(timeSinceChangeMs * kPi / 95.0, kPi));
    // The glide term is only the distance still to go, since the correction already aims at the
    // final target.
    const double motion = overshootEnvelope * p[kOvershoot] * stepDirection * 0.01 +
                          vibratoFade * p[kVibratoDepth] * lfo * 0.01 + (glideValue - target) * amount * glideFollow;

    lfoFormantRatio = p[kMorph] != 0.0 ? std::exp2(p[kMorph] * lfo / 12.0) : 1.0;

    // The limit covers the whole sum, so a large transpose leaves less room for correction.
    const double shift = std::clamp(motion + correctionSemitones + p[kTranspose], -18.0, 18.0);
    return std::exp2(shift / 12.0);
}

} // namespace kv
