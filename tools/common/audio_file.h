// Sound files through libsndfile. Integer PCM is converted by this code, not by libsndfile, so
// that a file read and written unchanged comes back bit for bit.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kv::tools {

struct AudioData {
    SF_INFO info{};                             // format, channels, sample rate of the source
    std::vector<std::vector<double>> channels;  // full scale = 1.0
    std::int64_t frames() const { return channels.empty() ? 0 : static_cast<std::int64_t>(channels[0].size()); }
};

// Throws ToolError for a missing or unreadable file.
AudioData readAudioFile(const std::string& path);

// Writes a file by way of a temporary file in the same folder, renamed over the target by
// commit(). Destroying the writer without commit() removes the temporary file, so a failed
// render never leaves a partial output behind.
class AudioFileWriter {
public:
    // Throws ToolError when the folder is not writable or the format cannot be written.
    AudioFileWriter(const std::string& path, const SF_INFO& format);
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // Frames of planar data, channels as given at construction.
    void write(const std::vector<const double*>& channels, std::int64_t frames);
    void commit();

private:
    void discard() noexcept;

    std::string path_;
    std::string temporaryPath_;
    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
    int integerBits_ = 0;  // bits of an integer PCM format, else 0
    std::vector<int> interleavedInt_;
    std::vector<double> interleavedDouble_;
};

// Removes the temporary file of any writer still open; safe to call from a signal handler.
void removeTemporaryFiles() noexcept;

} // namespace kv::tools
