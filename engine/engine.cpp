#include "engine/engine.h"

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

constexpr double kInputLimit = 1000000.0;

double guardInput(double x) { return (std::isfinite(x) && std::fabs(x) <= kInputLimit) ? x : 0.0; }

int smallestPowerOfTwoAtLeast(double n) {
    int size = 1;
    while (size < n) size <<= 1;
    return size;
}

} // namespace

double onePoleCoefficient(double k, double sampleRate) { return 1.0 - std::exp(-k / sampleRate); }

void Engine::prepare(double sampleRate, Quality quality, bool offline) {
    sampleRate_ = sampleRate;
    quality_ = quality;
    offline_ = offline;
    const double latencySeconds = quality == Quality::kLive ? 0.01 : 0.02;
    latencySamples_ = static_cast<int>(std::lround(latencySeconds * sampleRate));
    const double hopSeconds = quality == Quality::kUltra ? 0.0015 : 0.003;
    hopSize_ = std::max(1, static_cast<int>(std::lround(hopSeconds * sampleRate)));
    const double minimumHistory = 0.4 * sampleRate;
    const int historySize = minimumHistory <= 1.0 ? 1 : smallestPowerOfTwoAtLeast(minimumHistory);
    indexMask_ = historySize - 1;
    for (HistoryBuffer& h : history_) h.assign(static_cast<size_t>(historySize), 0.0);
    reset();
}

void Engine::release() {
    for (HistoryBuffer& h : history_) HistoryBuffer().swap(h);
    indexMask_ = 0;
}

void Engine::reset() noexcept {
    for (HistoryBuffer& h : history_) std::fill(h.begin(), h.end(), 0.0);
    previousAnalysisSample_ = 0.0;
    analysisEnergy_ = differenceEnergy_ = 0.0;
    writeIndex_ = hopCounter_ = silenceCount_ = patternStep_ = 0;
    activeMidiNote_ = -1;
    readout_ = EngineReadout{};
    tempo_ = 120.0;
    beatPosition_ = 0.0;
    beatIncrement_ = 2.0 / sampleRate_;
    voicingTarget_ = voicing_ = 0.0;
    channelEnergy_[0] = channelEnergy_[1] = 0.0;
    analyseRight_ = false;
    firstApply_ = true;

    c5ms_ = onePoleCoefficient(200.0, sampleRate_);
    c3ms_ = onePoleCoefficient(333.3333333333333, sampleRate_);
    c1_8ms_ = onePoleCoefficient(555.5555555555555, sampleRate_);
    c0_85ms_ = onePoleCoefficient(1176.4705882352941, sampleRate_);
}

void Engine::setTempo(double beatsPerMinute) {
    tempo_ = beatsPerMinute;
    beatIncrement_ = beatsPerMinute / (60.0 * sampleRate_);
}

void Engine::applyParameters(const ParamSnapshot& p) noexcept {
    if (p[kBypass] != 0.0) {
        mixTarget_ = 0.0;
        outputGainTarget_ = 1.0;
    } else {
        mixTarget_ = p[kMix] / 100.0;
        outputGainTarget_ = std::pow(10.0, p[kOutput] / 20.0);
    }
    formantRatioTarget_ = std::exp2(p[kFormant] / 12.0) * std::exp2(-p[kVocalSize] / 100.0);
    if (firstApply_) {
        mix_ = mixTarget_;
        outputGain_ = outputGainTarget_;
        formantRatio_ = formantRatioTarget_;
        firstApply_ = false;
    }
}

void Engine::runHop(const ParamSnapshot&) noexcept {}

void Engine::processSample(double& left, double& right, const ParamSnapshot& params) noexcept {
    left = guardInput(left);
    right = guardInput(right);

    if (left == 0.0 && right == 0.0) {
        if (silenceCount_ > indexMask_ && voicing_ == 0.0) {
            if (silenceCount_ == indexMask_ + 1) {
                channelEnergy_[0] = channelEnergy_[1] = 0.0;
                ++silenceCount_;
            }
            beatPosition_ += beatIncrement_;
            return;
        }
        ++silenceCount_;
    } else {
        silenceCount_ = 0;
    }

    history_[0][static_cast<size_t>(writeIndex_)] = left;
    history_[1][static_cast<size_t>(writeIndex_)] = right;

    channelEnergy_[0] += (left * left - channelEnergy_[0]) * c3ms_;
    channelEnergy_[1] += (right * right - channelEnergy_[1]) * c3ms_;
    const double other = analyseRight_ ? channelEnergy_[0] : channelEnergy_[1];
    const double current = analyseRight_ ? channelEnergy_[1] : channelEnergy_[0];
    if (other >= 4.0 * current && other != current) analyseRight_ = !analyseRight_;
    const double x = analyseRight_ ? right : left;

    analysisEnergy_ += (x * x - analysisEnergy_) * c5ms_;
    const double difference = x - previousAnalysisSample_;
    differenceEnergy_ += (difference * difference - differenceEnergy_) * c5ms_;
    previousAnalysisSample_ = x;

    ++hopCounter_;
    beatPosition_ += beatIncrement_;
    if (hopCounter_ >= hopSize_) {
        hopCounter_ = 0;
        if (sampleRate_ >= 8000.0) runHop(params);
    }

    mix_ += (mixTarget_ - mix_) * c3ms_;
    outputGain_ += (outputGainTarget_ - outputGain_) * c3ms_;
    formantRatio_ += (formantRatioTarget_ - formantRatio_) * c3ms_;
    voicing_ += (voicingTarget_ - voicing_) * c1_8ms_;

    const size_t dryIndex = static_cast<size_t>((writeIndex_ - latencySamples_) & indexMask_);
    left = history_[0][dryIndex] * outputGain_;
    right = history_[1][dryIndex] * outputGain_;

    writeIndex_ = (writeIndex_ + 1) & indexMask_;
}

} // namespace kv
