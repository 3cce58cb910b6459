/*
 * Writes the input into one ring buffer per channel and rebuilds it at a corrected pitch by
 * crossfading two moving read points, then mixes that with the equally delayed dry signal. Frames
 * are handled in spans that end where a hop completes: the input stage fills the rings and
 * measures energies, the hop analysis turns a pitch estimate into new targets, and the control,
 * wet and layer stages produce the output. A SpanRecord carries per-frame values from stage to
 * stage, while members carry the smoothers and grains from span to span. The rings, the
 * interpolation kernel and the smoothing coefficients are set up by prepare(), so it has to come
 * before any processing.
 */
#include "engine/engine.h"

#include "engine/history_interpolation.h"
#include "engine/pitch_detector.h"
#include "engine/smoothing.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace kv {
namespace {

// A sample beyond this magnitude is replaced by zero, not clipped to the limit.
constexpr double kInputLimit = 1000000.0;

// Not a number and infinity fail the comparison too.
double guardInput(double x) { return std::fabs(x) <= kInputLimit ? x : 0.0; }

// Doubles from 1 until n is reached, so 19200 gives 32768. n must not exceed 2^30, the largest
// power of two an int holds.
int smallestPowerOfTwoAtLeast(double n) {
    int size = 1;
    while (size < n) size <<= 1;
    return size;
}

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

// Band of pitch ratios in which the grain shifter keeps the formants by itself.
constexpr double kFormantBandLow = 0.87;
constexpr double kFormantBandHigh = 1.15;

// Hops without pitch after which the voice is considered gone.
constexpr int kUnvoicedHoldHops = 4;

} // namespace

// k is the inverse of the time constant in seconds: 200 means 5 ms, which at 48 kHz gives about
// 0.00416. For positive arguments the result lies between 0 and 1, so a step x += (target - x) * c
// cannot overshoot.
double onePoleCoefficient(double k, double sampleRate) { return 1.0 - std::exp(-k / sampleRate); }

// Sets all that depends on the sample rate, the quality and the offline mode. The closing reset()
// derives its coefficients from sampleRate_, so the rate has to be stored before it.
void Engine::prepare(double sampleRate, Quality quality, bool offline) {
    // The buffers come first: when they cannot be had, the engine stays as it was.
    const double minimumHistory = 0.4 * sampleRate;
    // A power of two lets "& indexMask_" stand in for the modulo, for negative indices too. At 48
    // kHz the minimum of 19200 samples becomes 32768.
    const int historySize = minimumHistory <= 1.0 ? 1 : smallestPowerOfTwoAtLeast(minimumHistory);
    HistoryBuffer left(static_cast<size_t>(historySize), 0.0);
    HistoryBuffer right(static_cast<size_t>(historySize), 0.0);
    // Both allocations have succeeded by here, so the two channels always change size together.
    history_[0].swap(left);
    history_[1].swap(right);
    indexMask_ = historySize - 1;

    sampleRate_ = sampleRate;
    quality_ = quality;
    offline_ = offline;
    sincTable_.build();
    // At 48 kHz this gives 480 samples of latency for kLive and 960 for the other qualities.
    const double latencySeconds = quality == Quality::kLive ? 0.01 : 0.02;
    latencySamples_ = static_cast<int>(std::lround(latencySeconds * sampleRate));
    const double hopSeconds = quality == Quality::kUltra ? 0.0015 : 0.003;
    // At 48 kHz a hop is 72 samples for kUltra and 144 otherwise. The minimum of one sample keeps
    // the hop clock moving at very low rates.
    hopSize_ = std::max(1, static_cast<int>(std::lround(hopSeconds * sampleRate)));

    // The sinc kernel reaches 8 samples ahead of its base, the others at most 4.
    headroomSamples_ = latencySamples_ - (offline ? 8 : 4);
    // The wider kernels read further ahead, so they are chosen only where the latency leaves room
    // for them; very low sample rates fall through to the cubic one. Offline mode takes the sinc
    // kernel whatever the quality.
    if (offline && latencySamples_ > 24)
        kernel_ = HistoryKernel::kSinc;
    else if (quality == Quality::kUltra && latencySamples_ >= 13)
        kernel_ = HistoryKernel::kLagrange8;
    else
        kernel_ = HistoryKernel::kCubic;
    reset();
}

// Swapping with an empty temporary gives the memory back, which clearing alone would not. The
// rings have no element afterwards, so prepare() must run again before any frame is processed.
void Engine::release() {
    for (HistoryBuffer& h : history_) HistoryBuffer().swap(h);
    indexMask_ = 0;
}

// Clears the signal state but not the parameter targets, nor mix_, outputGain_ and formantRatio_.
// Those keep their old values until the next applyParameters(), which snaps them because
// firstApply_ is set here.
void Engine::reset() noexcept {
    for (HistoryBuffer& h : history_) std::fill(h.begin(), h.end(), 0.0);
    frontEnd_.reset(sampleRate_);
    vibrato_.reset();
    formantLock_.reset();

    breathRatio_ = 0.0;
    previousAnalysisSample_ = 0.0;
    analysisEnergy_ = differenceEnergy_ = 0.0;
    writeIndex_ = hopCounter_ = silenceCount_ = patternStep_ = 0;
    voicingGate_.reset();
    currentNote_ = -1;
    activeMidiNote_ = -1;
    unvoicedHops_ = 0;
    noteHold_.clear();
    readout_ = EngineReadout{};
    lastHop_ = HopPitch{};

    tempo_ = 120.0;
    beatPosition_ = 0.0;
    // 120 beats per minute are 2 beats per second. A host tempo set earlier is lost here, so
    // setTempo() has to follow a reset.
    beatIncrement_ = 2.0 / sampleRate_;

    retune_.reset();
    transientFast_ = transientSlow_ = transient_ = 0.0;
    air_ = 0.0;
    airLowPass_[0] = airLowPass_[1] = 0.0;

    resetHarmonyVoices(harmony_);
    doubleSynth_.reset();
    rhythmicGate_.reset();
    repeat_.reset();
    // The flags start on the "still moving" side, so each stage runs at least once and finds out
    // from its real values whether it may rest.
    harmonyAudible_ = gainsSettled_ = false;
    doubleSynthSettling_ = doubleSynthAudible_ = repeatActive_ = gateActive_ = true;
    effects_.reset(sampleRate_);

    // Has to be positive even before a voice is found, since the control stage divides the sample
    // rate by it.
    trackedHz_ = 220.0;
    ratioTarget_ = ratio_ = 1.0;
    // A full phase makes the next control frame start a grain, which sets outputPeriod_ and its
    // inverse before the read offsets use them.
    grainPhase_ = 1.0;
    firstGrain_ = secondGrain_ = 0.0;
    grainRead_ = GrainRead{};
    voicingTarget_ = voicing_ = 0.0;
    channelEnergy_[0] = channelEnergy_[1] = 0.0;
    analyseRight_ = false;
    firstApply_ = true;

    // The first arguments are inverse time constants: 200 is 5 ms, 1666.67 is 0.6 ms and 71.43 is
    // 14 ms.
    c5ms_ = onePoleCoefficient(200.0, sampleRate_);
    cTransientFast_ = onePoleCoefficient(1666.6666666666667, sampleRate_);
    cTransientSlow_ = onePoleCoefficient(71.42857142857143, sampleRate_);
    cAirLowPass_ = onePoleCoefficient(38955.748904513435, sampleRate_);
    c3ms_ = onePoleCoefficient(333.3333333333333, sampleRate_);
    c1_8ms_ = onePoleCoefficient(555.5555555555555, sampleRate_);
    c0_85ms_ = onePoleCoefficient(1176.4705882352941, sampleRate_);
}

// Beats per minute over samples per minute: 120 at 48 kHz gives 1/24000 beat per sample. The beat
// position itself stays, so a tempo change does not make the pattern jump.
void Engine::setTempo(double beatsPerMinute) {
    tempo_ = beatsPerMinute;
    beatIncrement_ = beatsPerMinute / (60.0 * sampleRate_);
}

// Mostly sets targets; the per-sample smoothers in the control and wet stages move towards them.
// Bypass is a mix of 0 at unity gain, so it fades in like any other change and the dry signal
// keeps its latency.
void Engine::applyParameters(const ParamSnapshot& p) noexcept {
    if (p[kBypass] != 0.0) {
        mixTarget_ = 0.0;
        outputGainTarget_ = 1.0;
    } else {
        mixTarget_ = p[kMix] / 100.0;
        // Decibels to a linear gain: -6 becomes about 0.501.
        outputGainTarget_ = std::pow(10.0, p[kOutput] / 20.0);
    }
    // The first parameter counts 12 to the octave, the second 100 to the octave in the opposite
    // direction. Values of 12 and 100 therefore cancel to a ratio of 1.
    formantRatioTarget_ = std::exp2(p[kFormant] / 12.0) * std::exp2(-p[kVocalSize] / 100.0);
    airTarget_ = p[kAir] / 100.0;
    protection_ = p[kProtection] / 100.0;
    setHarmonyParameterTargets(harmony_, p, sampleRate_);
    doubleSynth_.setTargets(p);
    harmonyOn_ = p[kHarmony] > 0.0;
    scaleMask_ = scaleMask(p);
    // New targets may concern stages that had come to rest, so their flags wake them again. Each
    // stage puts its own flag back once it finds nothing left to move.
    doubleSynthSettling_ = true;
    gainsSettled_ = false;
    repeatActive_ = true;
    gateActive_ = true;
    effects_.setTargets(p);
    // The first snapshot after a reset takes effect at once; smoothing from stale values would be
    // heard as a fade at the start.
    if (firstApply_) {
        mix_ = mixTarget_;
        outputGain_ = outputGainTarget_;
        formantRatio_ = formantRatioTarget_;
        effects_.snapToTargets();
        firstApply_ = false;
    }
}

void Engine::updatePatternStep(const ParamSnapshot& p) noexcept { patternStep_ = patternStepAt(p, beatPosition_); }

// With a full phase the next control frame moves the zero offset into the first grain's slot and
// starts a new grain from it, so both begin close to the dry read point.
void Engine::restartGrains() noexcept {
    secondGrain_ = 0.0;
    grainPhase_ = 1.0;
}

// Lets go of a voice in steps, so one missed hop does not break a note. The second hop in a row
// clears the readout and starts the fade to dry, the fourth forgets the note and returns the ratio
// to 1. With 3 ms hops that is after 6 and 12 ms.
void Engine::unvoicedHop() noexcept {
    // The cap stops the count from overflowing in a long pause; the thresholds below need only
    // small values.
    unvoicedHops_ = std::min(100, unvoicedHops_ + 1);
    if (unvoicedHops_ >= 2) {
        readout_ = EngineReadout{};
        voicingTarget_ = 0.0;
    }
    if (unvoicedHops_ >= kUnvoicedHoldHops) {
        currentNote_ = -1;
        vibrato_.reset();
        retune_.endVoice();
        ratioTarget_ = 1.0;
    }
}

// Runs between two control stages, when the newest frame is in the ring but not yet rendered. It
// finds the pitch, decides on voicing, chooses the note and then sets targets; it renders nothing
// itself, and an unvoiced result leaves early through unvoicedHop().
void Engine::analyseHop(const ParamSnapshot& p) noexcept {
    const double hopMs = hopSize_ * 1000.0 / sampleRate_;
    const bool live = quality_ == Quality::kLive;
    const bool ultra = quality_ == Quality::kUltra;
    const bool fastRetune = p[kRetune] < 6.0;

    // Look far enough back that the analysed window is centred near the dry read point.
    const double latencyMs = latencySamples_ * 1000.0 / sampleRate_;
    // With the 20 ms latency this is 17.1 ms for kUltra, 16 ms for a fast retune and 16.9 ms
    // otherwise. kLive uses a fixed 13.6 ms, which is longer than its 10 ms latency.
    const double lookbackMs = live ? 13.6 : latencyMs - (ultra ? 2.9 : fastRetune ? 4.0 : 3.1);
    const double windowSeconds = fastRetune ? 0.012 : 0.014;
    const bool noteCurrent = currentNote_ >= 0;
    // Passes on only a pitch found in the hop just before. After a single unvoiced hop it is 0,
    // even though the note itself is still held.
    const double previousHz = noteCurrent && unvoicedHops_ == 0 ? trackedHz_ : 0.0;
    const int range = static_cast<int>(p[kVoice]);

    PitchEstimate estimate = PitchDetector::detect(frontEnd_, range, lookbackMs, previousHz, live, windowSeconds,
                                                   p[kTracking] / 100.0);
    double frequency = estimate.frequencyHz;
    const double confidence = estimate.confidence;
    // A second look 2.4 ms further back steadies the estimate. It counts only within 1.8 percent
    // of the first and then pulls it by 28 percent: 200 Hz and 202 Hz give 200.56 Hz, while 204 Hz
    // is ignored.
    if (ultra && frequency > 0.0 && confidence > 0.76) {
        const PitchEstimate second =
            PitchDetector::detect(frontEnd_, range, lookbackMs + 2.4, frequency, false, 0.015, 0.75);
        if (second.confidence > 0.8 && std::fabs(second.frequencyHz / frequency - 1.0) < 0.018)
            frequency += (second.frequencyHz - frequency) * 0.28;
    }

    // Noise differs more from sample to sample than a low voice of equal energy, so the ratio
    // rises with breath. The small constant keeps the division defined in silence.
    breathRatio_ = differenceEnergy_ / (analysisEnergy_ + 1e-10);
    const double breath = breathiness(breathRatio_, p[kBreath]);
    // trackedHz_ is still the value of an earlier hop here; it is updated only after the note has
    // been chosen.
    const bool voiced = voicingGate_.decide(frequency, confidence, breath, noteCurrent, trackedHz_);
    lastHop_ = {lastHop_.hops + 1, voiced ? frequency : 0.0, confidence, lookbackMs};
    // Leaving here keeps trackedHz_ and, until the hold runs out, ratioTarget_. The fading wet
    // signal thus stays at its last pitch instead of sliding while it is still audible.
    if (!voiced) {
        unvoicedHop();
        readout_.vibratoRateHz = vibrato_.lastRateHz();
        return;
    }

    const double inputNote = inputNoteOf(frequency, p[kReference]);
    const int mask = scaleMask_;
    NoteChoiceInput choiceInput;
    choiceInput.inputNote = inputNote;
    choiceInput.confidence = confidence;
    choiceInput.currentNote = currentNote_;
    choiceInput.activeMidiNote = activeMidiNote_;
    choiceInput.patternStep = patternStep_;
    choiceInput.mask = mask;
    choiceInput.hopMs = hopMs;
    choiceInput.timeSinceVoicingMs = retune_.timeSinceVoicingMs;
    const NoteChoice choice = chooseTargetNote(p, choiceInput, noteHold_);
    // currentNote_ still names the note being left, or -1 for none. It is replaced at the very end
    // of the hop for this reason.
    if (choice.note != currentNote_) retune_.startNote(inputNote, choice.note, choice.pitchSemitones, currentNote_);

    RetuneHop hop;
    hop.inputNote = inputNote;
    hop.confidence = confidence;
    hop.targetNote = choice.note;
    hop.targetPitch = choice.pitchSemitones;
    hop.externalNote = choice.externalNote;
    hop.patternNote = choice.patternNote;
    hop.noteWasCurrent = noteCurrent;
    hop.patternStep = patternStep_;
    hop.mask = mask;
    hop.hopSamples = hopSize_;
    hop.sampleRate = sampleRate_;
    ratioTarget_ = retune_.advance(p, hop, vibrato_);

    // Follow small moves smoothly; a jump or a new voice takes the new frequency at once, and a
    // shifter that has faded out starts its grains afresh on it.
    if (noteCurrent && std::fabs(std::log2(frequency / trackedHz_)) <= 0.35) {
        // The limit of 0.35 is in octaves, so from 200 Hz an estimate up to about 255 Hz counts as
        // a small move. 210 Hz then moves the tracked value to 207.5 Hz, or all the way when the
        // retune is below 1.
        trackedHz_ += (frequency - trackedHz_) * (p[kRetune] < 1.0 ? 1.0 : 0.75);
    } else {
        trackedHz_ = frequency;
        if (voicing_ < 0.005) restartGrains();
    }
    unvoicedHops_ = 0;

    voicingTarget_ = voicingTarget(confidence, breath);

    // Keeps only what lies outside the formant band: a ratio of 1.3 gives 1.3 / 1.15, about 1.13,
    // and a ratio of 1.05 gives 1.
    const double excessRatio = ratioTarget_ / std::clamp(ratioTarget_, kFormantBandLow, kFormantBandHigh);
    // writeIndex_ points at the newest sample here, not one past it: the control stage has run for
    // all frames of the span but the last.
    formantLock_.update(history_[analyseRight_ ? 1 : 0].data(), writeIndex_, indexMask_, sampleRate_, excessRatio,
                        p[kFormantLock] / 100.0);
    updateHarmonyTargets(harmony_, p, choice.note, static_cast<unsigned>(mask), retune_.lfoPhase, ratioTarget_);

    readout_.detectedHz = frequency;
    readout_.inputNote = inputNote;
    // With bypass on or no mix the listener hears the input pitch, so that is shown. Otherwise the
    // ratio is turned into semitones, a ratio of 2 adding 12.
    readout_.outputNote =
        p[kBypass] != 0.0 || p[kMix] == 0.0 ? inputNote : inputNote + 12.0 * std::log2(ratioTarget_);
    readout_.confidence = confidence;
    readout_.targetNote = choice.note;
    readout_.vibratoRateHz = vibrato_.lastRateHz();
    currentNote_ = choice.note;
}

// Offset 0 is the dry read point, one latency behind writeIndex, and positive offsets are newer.
// An offset of -2.25 truncates to -2, is corrected to -3 and leaves a fraction of 0.75, so the
// fraction is always in [0, 1). The mask wraps negative positions as well.
Engine::ReadPoint Engine::readPointAt(int writeIndex, double offset) const noexcept {
    // Offsets stay far inside the int range; truncation corrected downwards is floor().
    int whole = static_cast<int>(offset);
    if (whole > offset) --whole;
    return {(writeIndex + whole - latencySamples_) & indexMask_, offset - whole};
}

// Does the arithmetic of readPointAt() for two offsets at once; the two must stay in step. Offsets
// 2.5 and -0.25 truncate to 2 and 0, only the second lies above its offset, and the result is 2
// and -1 with fractions 0.5 and 0.75.
void Engine::readPointPair(int writeIndex, __m128d offsets, int& base0, int& base1, __m128d& fraction) const noexcept {
    const __m128i truncated = _mm_cvttpd_epi32(offsets);
    // Where the truncation lies above the offset, floor is one less: add the all-ones mask.
    const __m128i above = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(truncated), offsets)),
                                            _MM_SHUFFLE(3, 1, 2, 0));
    // The comparison yields 64-bit masks while the integers are 32 bits wide. The shuffle above
    // has moved one half of each mask into the two low lanes, the only ones read later.
    const __m128i whole = _mm_add_epi32(truncated, above);
    fraction = _mm_sub_pd(offsets, _mm_cvtepi32_pd(whole));
    const __m128i base =
        _mm_and_si128(_mm_add_epi32(whole, _mm_set1_epi32(writeIndex - latencySamples_)), _mm_set1_epi32(indexMask_));
    base0 = _mm_cvtsi128_si32(base);
    base1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(base, 1));
}

// The low lane goes to point0 and the high lane to point1.
void Engine::readPointsAt(int writeIndex, __m128d offsets, ReadPoint& point0, ReadPoint& point1) const noexcept {
    __m128d fraction;
    readPointPair(writeIndex, offsets, point0.base, point1.base, fraction);
    point0.fraction = _mm_cvtsd_f64(fraction);
    point1.fraction = _mm_cvtsd_f64(_mm_unpackhi_pd(fraction, fraction));
}

// The kernel is a template parameter, so the choice is made at compile time and no branch on it is
// left in the sample loops.
template <HistoryKernel kernel>
double Engine::readAt(int channel, ReadPoint point) const noexcept {
    const double* ring = history_[channel].data();
    if constexpr (kernel == HistoryKernel::kSinc)
        return readSinc(sincTable_, ring, indexMask_, point.base, point.fraction);
    else if constexpr (kernel == HistoryKernel::kLagrange8)
        return readLagrange8(ring, indexMask_, point.base, point.fraction);
    else
        return readCubic(ring, indexMask_, point.base, point.fraction);
}

// Only the cubic kernel has a paired form here; the others read one point after the other. Either
// way out0 belongs to channel0 and out1 to channel1.
template <HistoryKernel kernel>
void Engine::readTwo(int channel0, ReadPoint point0, int channel1, ReadPoint point1, double& out0,
                     double& out1) const noexcept {
    if constexpr (kernel == HistoryKernel::kCubic) {
        readCubicPair(history_[channel0].data(), point0.base, point0.fraction, history_[channel1].data(), point1.base,
                      point1.fraction, indexMask_, out0, out1);
    } else {
        out0 = readAt<kernel>(channel0, point0);
        out1 = readAt<kernel>(channel1, point1);
    }
}

// Chooses the kernel at run time for a single read, where the stages have it fixed by their
// template argument.
double Engine::readHistory(int channel, double offset) const noexcept {
    const ReadPoint point = readPoint(offset);
    switch (kernel_) {
    case HistoryKernel::kSinc: return readAt<HistoryKernel::kSinc>(channel, point);
    case HistoryKernel::kLagrange8: return readAt<HistoryKernel::kLagrange8>(channel, point);
    case HistoryKernel::kCubic: break;
    }
    return readAt<HistoryKernel::kCubic>(channel, point);
}

// Turns the two grain reads into a finished frame: crossfade, formant lock, repeat, air, doubler,
// gate, then the dry mix and the output gain. The gate scales only the wet signal, so what wetGain
// leaves of the dry signal is never gated. At a negligible wetGain the reads are skipped
// altogether.
template <HistoryKernel kernel, bool monoInput>
void Engine::shiftChannels(double& left, double& right, const WetFrame& frame, const DoubleSynth::Blend& blend,
                           double gate, double& airLowPassLeft, double& airLowPassRight) noexcept {
    const double wetGain = frame.wetGain;
    if constexpr (monoInput) {
        // Both channels' histories are equal, and so is the wet path up to the doubler, the one
        // stage that treats the channels differently: that part runs once, on channel 0 (the
        // analysis channel of a mono input). The right channel's Air state keeps following, for
        // when the input turns stereo.
        const double dry = frame.analysisDry;
        if (wetGain > 1e-7) {
            double a, b;
            readTwo<kernel>(0, frame.first, 0, frame.second, a, b);
            double x = formantLock_.applyToBoth(a + (b - a) * frame.crossfade);
            if (repeat_.sliceLength > 0) x = repeat_.apply(x, history_[0].data(), indexMask_, sampleRate_);
            // The low pass follows the lows of the difference between wet and dry. The next line
            // removes the remaining highs of that difference in proportion to airKeep: at 1 the
            // result has the lows of the wet signal and the highs of the dry one.
            airLowPassLeft += ((x - dry) - airLowPassLeft) * cAirLowPass_;
            x += (airLowPassLeft - (x - dry)) * frame.airKeep;
            if (blend.doubled()) {
                double near, far;
                readTwo<kernel>(0, readPointAt(frame.writeIndex, blend.nearOffset), 0,
                                readPointAt(frame.writeIndex, blend.farOffset), near, far);
                // The doubler's two reads are shared; only the channel number passed to mix()
                // makes left and right differ.
                left = (dry + (DoubleSynth::mix(blend, x, 0, near, far) * gate - dry) * wetGain) * frame.outputGain;
                right = (dry + (DoubleSynth::mix(blend, x, 1, near, far) * gate - dry) * wetGain) * frame.outputGain;
            } else {
                left = (dry + (DoubleSynth::mix(blend, x, 0, 0.0, 0.0) * gate - dry) * wetGain) * frame.outputGain;
                right = left;
            }
        } else {
            // The same step as above with a difference of zero, so the state decays and no old
            // value is waiting when the wet signal returns.
            airLowPassLeft *= 1.0 - cAirLowPass_;
            left = right = dry * frame.outputGain;
        }
        airLowPassRight = airLowPassLeft;
        return;
    }
    double* const out[2] = {&left, &right};
    double* const airLowPass[2] = {&airLowPassLeft, &airLowPassRight};
    if (wetGain > 1e-7) {
        double wet[2];
        for (int k = 0; k < 2; ++k) {
            double a, b;
            readTwo<kernel>(k, frame.first, k, frame.second, a, b);
            wet[k] = a + (b - a) * frame.crossfade;
        }
        // The repeat stage below comes after the formant lock, in the same order as on the mono
        // path.
        wet[0] = formantLock_.apply(wet[0], 0);
        wet[1] = formantLock_.apply(wet[1], 1);
        if (repeat_.sliceLength > 0)
            for (int k = 0; k < 2; ++k) wet[k] = repeat_.apply(wet[k], history_[k].data(), indexMask_, sampleRate_);
        for (int k = 0; k < 2; ++k) {
            const double dry = history_[k][static_cast<size_t>(frame.dryIndex)];
            double x = wet[k];
            // Air: the wet signal keeps the dry signal's top octave.
            double& lowPass = *airLowPass[k];
            lowPass += ((x - dry) - lowPass) * cAirLowPass_;
            x += (lowPass - (x - dry)) * frame.airKeep;
            double near = 0.0, far = 0.0;
            if (blend.doubled())
                readTwo<kernel>(k, readPointAt(frame.writeIndex, blend.nearOffset), k,
                                readPointAt(frame.writeIndex, blend.farOffset), near, far);
            x = DoubleSynth::mix(blend, x, k, near, far);
            *out[k] = (dry + (x * gate - dry) * wetGain) * frame.outputGain;
        }
    } else {
        for (int k = 0; k < 2; ++k) {
            *airLowPass[k] *= 1.0 - cAirLowPass_;
            *out[k] = history_[k][static_cast<size_t>(frame.dryIndex)] * frame.outputGain;
        }
    }
}

// Picks the kernel once per call and hands it on as a template argument. kernel_ changes only in
// prepare(), so it holds for the whole run.
template <bool monoInput>
void Engine::processRun(double* left, double* right, int count, const ParamSnapshot& params) noexcept {
    switch (kernel_) {
    case HistoryKernel::kSinc: processSpans<HistoryKernel::kSinc, monoInput>(left, right, count, params); return;
    case HistoryKernel::kLagrange8:
        processSpans<HistoryKernel::kLagrange8, monoInput>(left, right, count, params);
        return;
    case HistoryKernel::kCubic: break;
    }
    processSpans<HistoryKernel::kCubic, monoInput>(left, right, count, params);
}

// A run of one frame. hopCounter_ carries over between calls, so hops complete after the same
// number of samples however the caller divides the signal.
void Engine::processSample(double& left, double& right, const ParamSnapshot& params) noexcept {
    processRun<false>(&left, &right, 1, params);
}

void Engine::processMonoSample(double& left, double& right, const ParamSnapshot& params) noexcept {
    processRun<true>(&left, &right, 1, params);
}

void Engine::processFrames(double* left, double* right, int count, const ParamSnapshot& params) noexcept {
    processRun<false>(left, right, count, params);
}

// Reads only the left input and writes both outputs. Everything is taken from channel 0, so both
// rings must hold the same history.
void Engine::processMonoFrames(double* left, double* right, int count, const ParamSnapshot& params) noexcept {
    processRun<true>(left, right, count, params);
}

// The order matters: the control stage fills the record for frames first to end, the wet stage
// overwrites the input with its mix, and the layers work on that result.
template <HistoryKernel kernel, bool monoInput>
void Engine::outputStages(double* left, double* right, int first, int end, const ParamSnapshot& params,
                          SpanRecord& record) noexcept {
    controlStage(first, end, params, record);
    wetStage<kernel, monoInput>(left, right, first, end, params, record);
    layerStage<kernel, monoInput>(left, right, first, end, record);
}

// Cuts the run into spans so that targets change only between stages, never inside their loops.
// With a hop of 144 and a counter at 100, a span has at most 44 frames.
template <HistoryKernel kernel, bool monoInput>
void Engine::processSpans(double* left, double* right, int count, const ParamSnapshot& params) noexcept {
    SpanRecord record;
    for (int done = 0; done < count;) {
        // A span ends with the frame that completes a hop.
        int frames = std::min({count - done, kSpanFrames, std::max(1, hopSize_ - hopCounter_)});
        // The silence idle needs the voicing of the frame before: where the silence count could
        // pass the mask inside the span, frames go one at a time.
        if (silenceCount_ + frames - 1 > indexMask_) frames = 1;
        double* const l = left + done;
        double* const r = right + done;
        done += frames;
        const SpanInput input = inputStage<monoInput>(l, r, frames, params, record);
        // An idle span is a single frame whose buffers already hold zero from the input stage.
        // Nothing else advances, and writeIndex_ may stand still because the whole ring is zero.
        if (input.idle) continue;
        // The frame that completes a hop is held back and rendered after the analysis, so it is
        // the first to use the new targets. With a span of one frame the first pass is empty.
        const int beforeHop = input.hop ? frames - 1 : frames;
        outputStages<kernel, monoInput>(l, r, 0, beforeHop, params, record);
        if (input.hop) {
            // At lower rates no analysis runs, voicingTarget_ stays 0 as reset() left it and the
            // wet signal never fades in.
            if (sampleRate_ >= 8000.0) analyseHop(params);
            outputStages<kernel, monoInput>(l, r, beforeHop, frames, params, record);
        }
    }
}

// Guards the samples in place, writes them to the rings and updates the measurements the analysis
// needs. It leaves writeIndex_ alone; the control stage moves it on once the frames are rendered.
template <bool monoInput>
Engine::SpanInput Engine::inputStage(double* left, double* right, int count, const ParamSnapshot& params,
                                     SpanRecord& record) noexcept {
    // The layer stage runs after writeIndex_ has advanced, so it works out its positions from this
    // start of the span.
    record.writeIndex = writeIndex_;
    SpanInput result{false, false};
    double* const history0 = history_[0].data();
    double* const history1 = history_[1].data();
    const int mask = indexMask_;
    const double c3ms = c3ms_;
    double energy0 = channelEnergy_[0];
    double energy1 = channelEnergy_[1];
    bool analyseRight = analyseRight_;
    int silence = silenceCount_;
    double beatPosition = beatPosition_;
    const double beatIncrement = beatIncrement_;
    double energy = analysisEnergy_;
    double differenceEnergy = differenceEnergy_;
    double previous = previousAnalysisSample_;
    const double c5ms = c5ms_;
    AnalysisFrontEnd::Run frontEnd = frontEnd_.begin();
    int analysed = 0;
    for (int k = 0; k < count; ++k) {
        // 1. Input guard.
        const double l = guardInput(left[k]);
        const double r = monoInput ? l : guardInput(right[k]);
        left[k] = l;
        right[k] = r;

        // 2. Digital silence: after a full history of it, with the wet signal gone, idle.
        if (l == 0.0 && (monoInput || r == 0.0)) {
            // A count above mask means at least mask + 1 zero samples, which is the whole ring.
            // Testing voicing_ against exactly 0 works because the control stage sets it to 0 at
            // the end of a fade.
            if (silence > mask && voicing_ == 0.0) {
                // The increment takes the count past mask + 1, so the clearing is not repeated.
                // While idle the count then stands still and cannot overflow.
                if (silence == mask + 1) {
                    airLowPass_[0] = airLowPass_[1] = 0.0;
                    energy0 = energy1 = 0.0;
                    transientFast_ = transientSlow_ = transient_ = 0.0;
                    ++silence;
                }
                // Musical time goes on in silence, so the gate and the pattern are in the right
                // place when the signal returns. The hop clock does not, as idle frames are not
                // counted as analysed.
                beatPosition += beatIncrement;
                result.idle = true;
                continue;
            }
            ++silence;
        } else {
            silence = 0;
        }

        // 3. History.
        const auto w = static_cast<size_t>((record.writeIndex + k) & mask);
        history0[w] = l;
        history1[w] = r;

        // 4. Analysis channel: the clearly louder one. Equal inputs on equal energies keep them
        // equal, and equal energies never switch.
        const bool equalEnergies = monoInput && energy1 == energy0;
        energy0 += (l * l - energy0) * c3ms;
        if (equalEnergies) {
            energy1 = energy0;
        } else {
            energy1 += (r * r - energy1) * c3ms;
            const double other = analyseRight ? energy0 : energy1;
            const double current = analyseRight ? energy1 : energy0;
            // Four times the energy is twice the amplitude: 0.25 against 0.0625 switches. Going
            // back needs the same lead the other way, which prevents flutter between similar
            // channels. The second condition stops two zero energies from toggling it at every
            // frame.
            if (other >= 4.0 * current && other != current) analyseRight = !analyseRight;
        }
        // A mono input's channels have equal histories: channel 0 stands for either.
        const bool rightChannel = !monoInput && analyseRight;
        record.analysisChannel[k] = rightChannel ? 1 : 0;
        const double x = rightChannel ? r : l;

        // 5. Analysis energies for the breath measure.
        energy += (x * x - energy) * c5ms;
        const double difference = x - previous;
        differenceEnergy += (difference * difference - differenceEnergy) * c5ms;
        previous = x;

        // 6. Decimated analysis signal.
        frontEnd.push(x);

        beatPosition += beatIncrement;
        record.beatPosition[k] = beatPosition;
        ++analysed;
    }
    // Closes the run opened by begin(), and has to come before analyseHop() reads frontEnd_.
    frontEnd.end();
    channelEnergy_[0] = energy0;
    channelEnergy_[1] = energy1;
    analyseRight_ = analyseRight;
    silenceCount_ = silence;
    beatPosition_ = beatPosition;
    analysisEnergy_ = energy;
    differenceEnergy_ = differenceEnergy;
    previousAnalysisSample_ = previous;

    // 7. Hop clock; the span ends with the hop's frame, whose analysis the caller runs.
    hopCounter_ += analysed;
    if (hopCounter_ >= hopSize_) {
        // The step is taken at the beat position of the hop's last frame and has to be current
        // before the analysis uses patternStep_.
        updatePatternStep(params);
        hopCounter_ = 0;
        result.hop = true;
    }
    return result;
}

// Advances the smoothers and grains and records, frame by frame, what the later stages need. This
// is the stage that moves writeIndex_. With first equal to end it leaves the state unchanged.
void Engine::controlStage(int first, int end, const ParamSnapshot& params, SpanRecord& record) noexcept {
    // The smoothed values and the grain state live in locals over the frames. Targets, the
    // tracked frequency and the LFO formant ratio change only in the hop analysis, between two
    // calls.
    double mix = mix_;
    double outputGain = outputGain_;
    bool gainsSettled = gainsSettled_;
    double formantRatio = formantRatio_;
    double ratio = ratio_;
    double transientFast = transientFast_;
    double transientSlow = transientSlow_;
    double transient = transient_;
    double air = air_;
    double voicing = voicing_;
    double grainPhase = grainPhase_;
    double firstGrain = firstGrain_;
    double secondGrain = secondGrain_;
    double outputPeriod = outputPeriod_;
    double inverseOutputPeriod = inverseOutputPeriod_;
    int writeIndex = writeIndex_;
    GrainRead grains = grainRead_;  // the last frame's, for the tests' inspector

    const double mixTarget = mixTarget_;
    const double outputGainTarget = outputGainTarget_;
    const double formantTarget = formantRatioTarget_ * retune_.lfoFormantRatio;
    const double ratioTarget = ratioTarget_;
    const double voicingTarget = voicingTarget_;
    const double airTarget = airTarget_;
    const double protection = protection_;
    const double c3ms = c3ms_;
    const double c0_85ms = c0_85ms_;
    const double c1_8ms = c1_8ms_;
    const double cTransientFast = cTransientFast_;
    const double cTransientSlow = cTransientSlow_;
    const double headroom = headroomSamples_;
    const int latency = latencySamples_;
    const int mask = indexMask_;
    const double trackedHz = trackedHz_;
    const double inputPeriod = sampleRate_ / trackedHz;
    // A near-instant retune takes the new ratio at the grain boundary rather than sliding into it.
    const bool instantRatio = params[kRetune] < 1.0;
    const double* const history[2] = {history_[0].data(), history_[1].data()};

    for (int k = first; k < end; ++k) {
        // 8. Per-sample smoothing and modulators.
        if (!gainsSettled) {
            // The exact comparison below relies on smoothTowards() landing on its target instead
            // of approaching it for ever.
            smoothTowards(mix, mixTarget, c3ms);
            smoothTowards(outputGain, outputGainTarget, c3ms);
            gainsSettled = mix == mixTarget && outputGain == outputGainTarget;
        }
        // A smoother on its target stays there: the step is skipped, as for the voicing below.
        if (formantRatio != formantTarget) formantRatio += (formantTarget - formantRatio) * c3ms;
        ratio += (ratioTarget - ratio) * c0_85ms;

        // The dry signal is read one latency back, the position of grain offset 0, so dry and wet
        // line up in the mix.
        const int dryIndex = (writeIndex - latency) & mask;
        const double analysisDry = history[record.analysisChannel[k]][static_cast<size_t>(dryIndex)];
        const double delayed = std::fabs(analysisDry);
        transientFast += (delayed - transientFast) * cTransientFast;
        transientSlow += (delayed - transientSlow) * cTransientSlow;
        // A rise well above the slow envelope is an onset; the division is skipped when there is none.
        const double rise = transientFast - 2.3 * transientSlow;
        // With the slow envelope at 0.1, a fast one of 0.2 gives no onset, 0.3 gives 0.07 / 0.222,
        // about 0.32, and 0.5 reaches the cap of 1. The constant 0.002 keeps the division finite
        // when the slow envelope is 0.
        const double onset = rise > 0.0 ? std::min(1.0, rise / (2.2 * transientSlow + 0.002)) : 0.0;
        transient += (onset - transient) * cTransientFast;
        air += (airTarget - air) * c3ms;

        if (voicing != voicingTarget) {
            voicing += (voicingTarget - voicing) * c1_8ms;
            // An exponential fade would linger at tiny values, while the silence idle waits for
            // exactly 0. From 1 the threshold is reached after about 11.5 time constants, some 21
            // ms.
            if (voicingTarget == 0.0 && voicing < 1e-5 && voicing != 0.0) {
                // Faded out completely: the grains start afresh when the voice returns.
                voicing = 0.0;
                secondGrain = 0.0;
                grainPhase = 1.0;
            }
        }

        if (grainPhase >= 1.0) {
            // Subtracting 1 instead of setting 0 keeps the part of a sample by which the boundary
            // was passed, so the grain rate stays exact on average.
            grainPhase -= 1.0;
            firstGrain = secondGrain;
            const double grainRatio = instantRatio ? ratioTarget : ratio;
            // At 48 kHz and 200 Hz the input period is 240 samples, and a ratio of 1.2 makes the
            // output period 200. From offset 0 the new one is remainder(-200, 240) = 40: with the
            // 200 samples gone by, the grain lies 240 further on, exactly one input period. The
            // remainder keeps offsets within half an input period of the dry point.
            outputPeriod = inputPeriod / grainRatio;
            inverseOutputPeriod = grainRatio / inputPeriod;
            // The new grain starts a whole number of input periods from the last one, at the output period.
            secondGrain = std::remainder(secondGrain - outputPeriod, inputPeriod);
        }
        // Each factor can bring the output back to dry by itself: an onset under full protection,
        // a mix of 0, or a voice that has faded out.
        const double wetGain = (1.0 - protection * transient) * mix * voicing;

        // Within the formant band only the formant ratio sets the read speed; beyond it the excess of
        // the pitch ratio moves the formants too. The speed is bounded so neither grain passes the
        // headroom.
        const double excess = ratio < kFormantBandLow    ? ratio / kFormantBandLow
                              : ratio > kFormantBandHigh ? ratio / kFormantBandHigh
                                                         : 1.0;
        const double formantSpeed = formantRatio * excess;
        // The second grain is furthest ahead at phase 0 when the speed is below 1, the first at
        // phase 1 when it is above, hence one bound from each. With a headroom of 956, an output
        // period of 200 and firstGrain at 40, the speed may reach 1 + 916 / 200 = 5.58.
        const double lowestSpeed = 1.0 - (headroom - secondGrain) * inverseOutputPeriod;
        const double highestSpeed = (headroom - firstGrain) * inverseOutputPeriod + 1.0;
        const double speed = formantSpeed > highestSpeed ? highestSpeed : std::max(formantSpeed, lowestSpeed);
        const double c = grainPhase;
        // How far a grain drifts from the dry point in one output period. The second grain's
        // factor c - 1 brings it to secondGrain exactly at phase 1, where it becomes the first
        // grain at phase 0, so its read position has no jump.
        const double travel = outputPeriod * (speed - 1.0);
        // Both grains' offsets in one register, lane by lane the scalar arithmetic.
        const __m128d readOffsets = _mm_add_pd(_mm_mul_pd(_mm_set_pd(c - 1.0, c), _mm_set1_pd(travel)),
                                               _mm_set_pd(secondGrain, firstGrain));
        // Rises from 0 to 1 with a flat slope at both ends, so a grain enters and leaves without a
        // kink: a phase of 0.25 gives 0.156. The two weights always add up to 1.
        const double crossfade = (3.0 - 2.0 * c) * c * c;
        if (k == end - 1) {
            _mm_storel_pd(&grains.first, readOffsets);
            _mm_storeh_pd(&grains.second, readOffsets);
            grains.crossfade = crossfade;
        }

        // What the wet path, the layers and the effects take from this frame.
        WetFrame& wet = record.wet[k];
        readPointsAt(writeIndex, readOffsets, wet.first, wet.second);
        wet.crossfade = crossfade;
        wet.wetGain = wetGain;
        // Air fades as the shift grows, since the dry highs then fit the shifted voice less well:
        // a ratio of 1.1 leaves 70 percent, and a third away from 1 leaves none.
        wet.airKeep = air * clamp01(1.0 - 3.0 * std::fabs(ratio - 1.0));
        wet.outputGain = outputGain;
        wet.writeIndex = writeIndex;
        wet.dryIndex = dryIndex;
        wet.analysisDry = analysisDry;
        record.ratio[k] = ratio;
        record.voiceGain[k] = wetGain * outputGain;
        record.formantRatio[k] = formantRatio;
        record.outputPitchHz[k] = std::clamp(ratio * trackedHz, 40.0, 2000.0);
        record.mix[k] = mix;
        record.voicing[k] = voicing;

        writeIndex = (writeIndex + 1) & mask;
        // Advanced after the frame is recorded, so a boundary passed here takes effect at the
        // start of the next frame, even in another span.
        grainPhase += inverseOutputPeriod;
    }

    mix_ = mix;
    outputGain_ = outputGain;
    gainsSettled_ = gainsSettled;
    formantRatio_ = formantRatio;
    ratio_ = ratio;
    transientFast_ = transientFast;
    transientSlow_ = transientSlow;
    transient_ = transient;
    air_ = air;
    voicing_ = voicing;
    grainPhase_ = grainPhase;
    firstGrain_ = firstGrain;
    secondGrain_ = secondGrain;
    outputPeriod_ = outputPeriod;
    inverseOutputPeriod_ = inverseOutputPeriod;
    writeIndex_ = writeIndex;
    grainRead_ = grains;
}

// Runs in two passes, modulators and then audio, joined by the local arrays blends and gates. Only
// entries from first to end are filled and read.
template <HistoryKernel kernel, bool monoInput>
void Engine::wetStage(double* left, double* right, int first, int end, const ParamSnapshot& params,
                      const SpanRecord& record) noexcept {
    const double c3ms = c3ms_;
    // The modulators of every frame first: Double and Synth, the rhythmic gate. They depend only
    // on themselves and the control stage, and apart, one frame's sines do not hold up the next
    // frame's wet path.
    DoubleSynth::Blend blends[kSpanFrames];
    double gates[kSpanFrames];
    for (int k = first; k < end; ++k) {
        // Stages at rest are not called: their smoothers sit on their targets and would not move.
        if (doubleSynthSettling_) {
            doubleSynth_.smooth(c3ms);
            doubleSynthSettling_ = doubleSynth_.doubleAmount != doubleSynth_.doubleTarget ||
                                   doubleSynth_.widthAmount != doubleSynth_.widthTarget ||
                                   doubleSynth_.synthAmount != doubleSynth_.synthTarget;
            // Kept apart from the settling flag: a doubler at rest on a nonzero amount must still
            // be advanced at every frame.
            doubleSynthAudible_ = doubleSynth_.doubleAmount > 1e-5 || doubleSynth_.synthAmount > 1e-5;
        }
        const WetFrame& frame = record.wet[k];
        if (doubleSynthAudible_ && frame.wetGain > 1e-7)
            doubleSynth_.advance(frame.wetGain, record.ratio[k], trackedHz_, frame.analysisDry, sampleRate_, c3ms);
        blends[k] = doubleSynth_.blend();
        // The gate acts on audio one latency old, so it follows that audio's beat position.
        if (gateActive_) {
            // At 48 kHz, 120 beats per minute and 960 samples of latency, the position used below
            // is 0.04 beat behind the input's. With divisions at 0 the gate keeps running until
            // its amount is exactly 1, and only then may it rest.
            const int gateDivisions = static_cast<int>(params[kGate]);
            if (gateDivisions > 0 || rhythmicGate_.amount != 1.0)
                rhythmicGate_.advance(gateDivisions, record.beatPosition[k] - latencySamples_ * beatIncrement_,
                                      c1_8ms_);
            gateActive_ = gateDivisions > 0 || rhythmicGate_.amount != 1.0;
        }
        gates[k] = rhythmicGate_.amount;
    }

    double airLowPassLeft = airLowPass_[0];
    double airLowPassRight = airLowPass_[1];
    for (int k = first; k < end; ++k) {
        const WetFrame& frame = record.wet[k];
        if (formantLock_.active()) formantLock_.smooth(c3ms);
        // beginFrame() has to come before shiftChannels(), which looks at the slice length, and
        // endFrame() after it. The flag is worked out again in between because beginFrame() may
        // have finished the fade, and then endFrame() is not due.
        if (repeatActive_) {
            if (params[kRepeat] >= 1.0 || repeat_.mix != 0.0 || repeat_.sliceLength != 0)
                repeat_.beginFrame(params[kRepeat], sampleRate_, frame.writeIndex, latencySamples_, indexMask_, c3ms);
            repeatActive_ = params[kRepeat] >= 1.0 || repeat_.mix != 0.0 || repeat_.sliceLength != 0;
        }

        // 9. Shifting per channel, then the wet and dry mix and the output gain.
        shiftChannels<kernel, monoInput>(left[k], right[k], frame, blends[k], gates[k], airLowPassLeft,
                                         airLowPassRight);

        // 11. End of frame, but for the effects.
        if (repeatActive_) repeat_.endFrame();
        // Called for every frame, whether or not the lock is active, unlike smooth() above.
        formantLock_.advanceHistory();
    }
    airLowPass_[0] = airLowPassLeft;
    airLowPass_[1] = airLowPassRight;
}

// Works on the mixed output in place: first the harmony voices, which read the rings at their own
// offsets, then the effects on the sum. Both run on the values recorded by the control stage.
template <HistoryKernel kernel, bool monoInput>
void Engine::layerStage(double* left, double* right, int first, int end, const SpanRecord& record) noexcept {
    // 10. Harmony voices, while "Harmony" is above 0 or their gains have not faded out. While
    // they fade, whether a frame has the pass depends on the frame before: one frame at a time.
    const auto harmony = [&](int from, int to) {
        const HarmonyRun run{record.voiceGain + from, record.formantRatio + from, to - from,
                             static_cast<double>(headroomSamples_), sampleRate_, trackedHz_, c3ms_, c0_85ms_};
        // The callback serves two voices at a time, the low lane for the first offset and the high
        // lane for the second. k counts from "from", so both are added to the span's first write
        // index.
        harmonyAudible_ = renderHarmony(harmony_, left + from, right + from, run, [&](int k, __m128d offsets) {
            const int writeIndex = (record.writeIndex + from + k) & indexMask_;
            VoicePairSample sample;
            if constexpr (kernel == HistoryKernel::kCubic) {
                int base0, base1;
                __m128d fraction;
                readPointPair(writeIndex, offsets, base0, base1, fraction);
                const double* const ring = history_[0].data();
                sample.left = readCubicPair(ring, base0, ring, base1, fraction, indexMask_);
                if constexpr (monoInput) {
                    sample.right = sample.left;
                } else {
                    const double* const rightRing = history_[1].data();
                    sample.right = readCubicPair(rightRing, base0, rightRing, base1, fraction, indexMask_);
                }
            } else {
                ReadPoint point0, point1;
                readPointsAt(writeIndex, offsets, point0, point1);
                // _mm_set_pd takes the high lane first, hence point1 before point0.
                sample.left = _mm_set_pd(readAt<kernel>(0, point1), readAt<kernel>(0, point0));
                sample.right = monoInput ? sample.left : _mm_set_pd(readAt<kernel>(1, point1), readAt<kernel>(1, point0));
            }
            return sample;
        });
    };
    if (first < end && harmonyOn_) {
        harmony(first, end);
    } else {
        // Each call updates harmonyAudible_, so the loop stops after the frame in which the voices
        // have faded out.
        for (int k = first; k < end && harmonyAudible_; ++k) harmony(k, k + 1);
    }
    // 11. The effects stage.
    if (!effects_.idle)
        effects_.processFrames(left + first, right + first, record.outputPitchHz + first, record.mix + first,
                               record.voicing + first, end - first);
}

} // namespace kv
