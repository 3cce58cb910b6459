// A minimal WAV reader and writer for the tool tests, written apart from libsndfile so that the
// files kelvora-render produces are checked by an independent reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::tools::testing {

enum class WavFormat { pcm16, pcm24, float32 };

struct Wav {
    WavFormat format = WavFormat::pcm24;
    int sampleRate = 48000;
    // Samples as stored: integers for PCM (full scale 2^15 or 2^23), floats widened to double.
    std::vector<std::vector<double>> channels;
};

// Throws std::runtime_error on I/O failure.
void writeWav(const std::string& path, const Wav& wav);
// Throws std::runtime_error when the file is missing or not a WAV file of the three formats.
Wav readWav(const std::string& path);

} // namespace kv::tools::testing
