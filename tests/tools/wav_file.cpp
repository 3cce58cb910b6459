/*
 * Converts between a Wav in memory and the bytes of a RIFF file. Both directions go through put
 * and get, which handle little-endian integers, and through bytesPerSample, which sets the sample
 * width. The writer builds the whole file in memory with one fmt and one data chunk. The reader
 * walks the chunks in order, needs fmt ahead of data, and returns at the first data chunk. PCM
 * samples stay unscaled integers held in doubles, so they can be compared exactly.
 */
#include "wav_file.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kv::tools::testing {

namespace {

// Lowest byte first, for at most 4 bytes: the value 16 in 4 bytes becomes 10 00 00 00 in hex.
// Higher bytes that do not fit are dropped.
void put(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t get(const std::string& in, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    // The step through unsigned char stops a byte such as FF from being sign-extended over the
    // higher bits. There is no bounds check here, so the caller must know the bytes exist.
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)])) << (8 * i);
    return value;
}

int bytesPerSample(WavFormat format) { return format == WavFormat::pcm16 ? 2 : format == WavFormat::pcm24 ? 3 : 4; }

} // namespace

void writeWav(const std::string& path, const Wav& wav) {
    const auto channels = static_cast<std::uint32_t>(wav.channels.size());
    // The first channel sets the length, so the others must hold at least as many samples.
    const std::size_t frames = wav.channels.empty() ? 0 : wav.channels[0].size();
    const auto width = static_cast<std::uint32_t>(bytesPerSample(wav.format));
    std::string data;
    for (std::size_t f = 0; f < frames; ++f) {
        for (const auto& channel : wav.channels) {
            if (wav.format == WavFormat::float32) {
                const float x = static_cast<float>(channel[f]);
                std::uint32_t bits = 0;
                // Copies the bit pattern of the float rather than converting its value.
                std::memcpy(&bits, &x, 4);
                put(data, bits, 4);
            } else {
                // Samples are rounded to the nearest integer, not scaled or clamped, so they must
                // already fit the format. A 24-bit -1 is stored as FF FF FF.
                put(data, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(channel[f]))), static_cast<int>(width));
            }
        }
    }
    std::string file = "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the fmt chunk and 8
    // for the data header make 36.
    put(file, static_cast<std::uint32_t>(36 + data.size()), 4);
    file += "WAVEfmt ";
    put(file, 16, 4);
    // Format tag 3 is IEEE float and 1 is integer PCM.
    put(file, wav.format == WavFormat::float32 ? 3 : 1, 2);
    put(file, channels, 2);
    put(file, static_cast<std::uint32_t>(wav.sampleRate), 4);
    // Bytes per second, then bytes per frame: 48 kHz mono at 24 bits gives 144000 and 3.
    put(file, static_cast<std::uint32_t>(wav.sampleRate) * channels * width, 4);
    put(file, channels * width, 2);
    put(file, width * 8, 2);
    file += "data";
    put(file, static_cast<std::uint32_t>(data.size()), 4);
    file += data;
    std::ofstream out(path, std::ios::binary);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    // This also catches a failed open, since writing to a stream that did not open leaves it
    // failed.
    if (!out) throw std::runtime_error("cannot write " + path);
}

Wav readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The length is tested first so that both comparisons have bytes to look at.
    if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0) throw std::runtime_error("not a WAV file: " + path);
    Wav wav;
    int channels = 0;
    int bits = 0;
    std::uint32_t tag = 0;
    // Starts after the 12-byte RIFF header and goes on while a full 8-byte chunk header remains.
    // Chunks other than fmt and data are skipped.
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::string id = file.substr(at, 4);
        const std::uint32_t size = get(file, at + 4, 4);
        const std::size_t body = at + 8;
        // Guarantees that the sample reads below stay inside the file.
        if (body + size > file.size()) throw std::runtime_error("truncated chunk in " + path);
        if (id == "fmt ") {
            tag = get(file, body, 2);
            channels = static_cast<int>(get(file, body + 2, 2));
            wav.sampleRate = static_cast<int>(get(file, body + 4, 4));
            bits = static_cast<int>(get(file, body + 14, 2));
            if (tag == 0xFFFE && size >= 26) tag = get(file, body + 24, 2);  // extensible: the subformat's tag
        } else if (id == "data") {
            // channels stays 0 until a fmt chunk is read, so this also rejects a fmt that declares
            // no channels, before the division by the frame size.
            if (channels <= 0) throw std::runtime_error("data before fmt in " + path);
            if (tag == 3 && bits == 32) wav.format = WavFormat::float32;
            else if (tag == 1 && bits == 16) wav.format = WavFormat::pcm16;
            else if (tag == 1 && bits == 24) wav.format = WavFormat::pcm24;
            else throw std::runtime_error("unexpected sample format in " + path);
            const int width = bytesPerSample(wav.format);
            // Rounds down, so a partial frame at the end is ignored: 7 bytes of 24-bit mono give 2
            // frames.
            const std::size_t frames = size / static_cast<std::size_t>(width * channels);
            wav.channels.assign(static_cast<std::size_t>(channels), std::vector<double>(frames));
            for (std::size_t f = 0; f < frames; ++f) {
                for (int c = 0; c < channels; ++c) {
                    const std::size_t where = body + (f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)) * static_cast<std::size_t>(width);
                    const std::uint32_t raw = get(file, where, width);
                    double value = 0.0;
                    if (wav.format == WavFormat::float32) {
                        float x = 0.0f;
                        std::memcpy(&x, &raw, 4);
                        value = x;
                    } else {
                        // Moves the sample's sign bit to bit 31, then shifts back to extend it.
                        // For 24 bits the shift is 8: FFFFFF becomes FFFFFF00 and then -1.
                        const int shift = 32 - 8 * width;
                        value = static_cast<double>(static_cast<std::int32_t>(raw << shift) >> shift);
                    }
                    wav.channels[static_cast<std::size_t>(c)][f] = value;
                }
            }
            return wav;
        }
        // RIFF chunks start on even offsets, so an odd size is followed by a pad byte: a 3-byte
        // body advances by 4.
        at = body + size + (size & 1);
    }
    throw std::runtime_error("no data chunk in " + path);
}

} // namespace kv::tools::testing
