// make-demo: writes a short sung-like phrase for trying the plug-in, the same bytes on every run.
// A band-limited sawtooth voice shaped by the formants of an open /a/, singing notes of C major
// 15 to 40 cents off pitch, with one slide, vibrato on the long note, soft onsets, a gap of
// silence and a little breath noise. 48 kHz, mono, 24-bit WAV.
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kSampleRate = 48000;
constexpr double kSeconds = 7.0;

struct Note {
    double midi;        // intended note of C major
    double centsOff;    // how far the singer misses it
    double startSeconds;
    double endSeconds;
    bool slideIn;       // glide from the previous (joined) note instead of a quick step
    bool vibrato;
};

// Two phrases around a 0.45 s gap. The third note slides up from the second; the sixth is the
// long note with vibrato.
constexpr std::array<Note, 8> kNotes{{
    {64, +25, 0.30, 0.85, false, false},  // E4
    {67, -18, 0.85, 1.40, false, false},  // G4
    {69, +35, 1.40, 1.95, true, false},   // A4, slid into from G4
    {67, -30, 1.95, 2.70, false, false},  // G4
    {72, +22, 3.15, 3.70, false, false},  // C5
    {71, -40, 3.70, 5.30, false, true},   // B4, long, with vibrato
    {69, +28, 5.30, 5.85, false, false},  // A4
    {67, -15, 5.85, 6.60, false, false},  // G4
}};

constexpr double kSlideSeconds = 0.22;
constexpr double kStepSeconds = 0.035;   // a sung step between notes is quick but not instant
constexpr double kAttackSeconds = 0.07;
constexpr double kReleaseSeconds = 0.09;
constexpr double kVibratoHz = 5.5;
constexpr double kVibratoCents = 38.0;
constexpr double kVibratoDelaySeconds = 0.35;

// Open /a/: centre frequency, bandwidth (Hz) and level of each formant.
struct Formant {
    double hz, bandwidthHz, gain;
};
constexpr std::array<Formant, 5> kFormants{{
    {730, 90, 1.0}, {1090, 110, 0.5}, {2440, 160, 0.25}, {3400, 250, 0.1}, {4200, 300, 0.05}}};

double formantEnvelope(double hz) {
    double sum = 0.02;  // floor between formants
    for (const Formant& f : kFormants) {
        const double x = (hz - f.hz) / (0.5 * f.bandwidthHz);
        sum += f.gain / (1.0 + x * x);
    }
    return sum;
}

double smoothStep(double x) {
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

// Sung pitch in MIDI semitones at time t, or a negative value outside every note.
double pitchAt(double t) {
    for (std::size_t i = 0; i < kNotes.size(); ++i) {
        const Note& note = kNotes[i];
        if (t < note.startSeconds || t >= note.endSeconds) continue;
        double pitch = note.midi + note.centsOff / 100.0;
        if (i > 0) {
            const Note& previous = kNotes[i - 1];
            const double from = previous.midi + previous.centsOff / 100.0;
            const double span = note.slideIn ? kSlideSeconds : kStepSeconds;
            if (previous.endSeconds == note.startSeconds) pitch = from + (pitch - from) * smoothStep((t - note.startSeconds) / span);
        }
        if (note.vibrato) {
            const double age = t - note.startSeconds;
            const double depth = kVibratoCents / 100.0 * smoothStep((age - kVibratoDelaySeconds) / 0.3);
            pitch += depth * std::sin(2.0 * std::numbers::pi * kVibratoHz * age);
        }
        return pitch;
    }
    return -1.0;
}

// Loudness envelope: soft onset at the start of a phrase, soft release before a gap, a small
// dip where notes join.
double levelAt(double t) {
    double level = 0.0;
    for (std::size_t i = 0; i < kNotes.size(); ++i) {
        const Note& note = kNotes[i];
        if (t < note.startSeconds || t >= note.endSeconds) continue;
        const bool phraseStart = i == 0 || kNotes[i - 1].endSeconds != note.startSeconds;
        const bool phraseEnd = i + 1 == kNotes.size() || kNotes[i + 1].startSeconds != note.endSeconds;
        level = 1.0;
        if (phraseStart) level *= smoothStep((t - note.startSeconds) / kAttackSeconds);
        else level *= 1.0 - 0.15 * (1.0 - smoothStep((t - note.startSeconds) / kStepSeconds));
        if (phraseEnd) level *= smoothStep((note.endSeconds - t) / kReleaseSeconds);
    }
    return level;
}

// Deterministic noise: a 64-bit linear congruential generator mapped to -1..1.
struct Noise {
    std::uint64_t state = 0x4b656c766f7261ULL;
    double next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }
};

} // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "out/demo-input.wav";
    if (argc > 2 || path == "--help") {
        std::fprintf(stderr, "usage: make-demo [OUT.wav]   (default out/demo-input.wav)\n");
        return argc > 2 ? 2 : 0;
    }

    const auto frames = static_cast<std::size_t>(kSeconds * kSampleRate);
    std::vector<double> voice(frames, 0.0);
    Noise noise;
    double phase = 0.0;  // fundamental phase in cycles
    double breathState = 0.0;
    constexpr std::size_t kAmplitudeHop = 16;
    std::vector<double> amplitudes;
    double amplitudeNorm = 1.0;

    for (std::size_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / kSampleRate;
        const double pitch = pitchAt(t);
        const double level = levelAt(t);
        if (pitch < 0.0 || level <= 0.0) {
            phase = 0.0;
            continue;
        }
        const double f0 = 440.0 * std::pow(2.0, (pitch - 69.0) / 12.0);
        phase += f0 / kSampleRate;
        phase -= std::floor(phase);

        // Harmonic amplitudes follow the formant envelope; refreshed every few samples since
        // the pitch moves slowly. Only harmonics below 20 kHz keep the voice band-limited.
        if (n % kAmplitudeHop == 0 || amplitudes.empty()) {
            const auto harmonics = static_cast<std::size_t>(std::floor(20000.0 / f0));
            amplitudes.assign(harmonics, 0.0);
            double energy = 0.0;
            for (std::size_t k = 1; k <= harmonics; ++k) {
                amplitudes[k - 1] = formantEnvelope(f0 * static_cast<double>(k)) / static_cast<double>(k);
                energy += amplitudes[k - 1] * amplitudes[k - 1];
            }
            // Equal loudness on every note, whichever harmonics meet the formants.
            amplitudeNorm = energy > 0.0 ? 1.0 / std::sqrt(energy) : 1.0;
        }
        double sample = 0.0;
        for (std::size_t k = 1; k <= amplitudes.size(); ++k)
            sample += amplitudes[k - 1] * std::sin(2.0 * std::numbers::pi * static_cast<double>(k) * phase);

        // Breath: high-passed noise riding on the voice.
        const double white = noise.next();
        breathState += (white - breathState) * 0.25;
        const double breath = (white - breathState) * 0.04;
        voice[n] = level * (sample * amplitudeNorm + breath);
    }

    double peak = 0.0;
    for (double x : voice) peak = std::max(peak, std::abs(x));
    const double gain = peak > 0.0 ? 0.5 / peak : 0.0;  // peak at -6 dBFS
    std::vector<int> pcm(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        const double q = std::clamp(std::nearbyint(voice[n] * gain * 8388608.0), -8388608.0, 8388607.0);
        pcm[n] = static_cast<int>(q) * 256;
    }

    std::error_code ec;
    const auto folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "make-demo: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return 1;
    }
    const sf_count_t written = sf_writef_int(file, pcm.data(), static_cast<sf_count_t>(frames));
    const int closed = sf_close(file);
    if (written != static_cast<sf_count_t>(frames) || closed != 0) {
        std::fprintf(stderr, "make-demo: cannot write %s\n", path.c_str());
        std::filesystem::remove(path, ec);
        return 1;
    }
    std::printf("make-demo: wrote %s (%.1f s, 48 kHz mono 24-bit)\n", path.c_str(), kSeconds);
    return 0;
}
