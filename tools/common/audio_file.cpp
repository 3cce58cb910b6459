/*
 * Reads a whole sound file into one vector of doubles per channel, and writes such channels back
 * through a temporary file. Integer PCM travels as 32-bit integers in both directions and is
 * scaled here by powers of two; other subtypes go through libsndfile's doubles. A writer is
 * constructed, takes any number of write() calls and ends with one commit(), which closes and
 * renames the file; otherwise discard() deletes it. The temporary path is mirrored in a global so
 * that removeTemporaryFiles() can delete it without touching the writer object.
 */
#include "common/audio_file.h"

#include "common/tool_error.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace kv::tools {

namespace {

// Bits of integer PCM subtypes whose samples sf_readf_int returns left-justified in 32 bits.
int integerBits(int format) {
    // The mask strips the container type and byte order, leaving the sample encoding. Zero sends a
    // format down the double path in both reading and writing.
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    case SF_FORMAT_PCM_32: return 32;
    default: return 0;
    }
}

// Dividing by a power of two is exact in a double. A 16-bit sample of 1 arrives as 65536 and
// becomes 2^-15; write() multiplies by 2^15 and shifts by 16, which gives 65536 again.
constexpr double kIntScale = 2147483648.0;  // 2^31: sf_readf_int's full scale

// The one temporary file a render writes, for the signal handler. A plain array so that
// removing it needs nothing but unlink.
std::array<char, 4096> gTemporaryPath{};
// Raised only after the path is copied and terminated, so a handler that sees true finds a
// complete string.
std::atomic<bool> gTemporaryActive{false};

} // namespace

AudioData readAudioFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw ToolError("no such file: " + path);
    AudioData data;
    // data.info is zeroed by its initializer, as libsndfile requires of the format field before
    // opening for reading; the call then fills it in.
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &data.info);
    if (file == nullptr) throw ToolError("cannot read " + path + ": " + sf_strerror(nullptr));
    const int channelCount = data.info.channels;
    const int bits = integerBits(data.info.format);
    data.channels.assign(static_cast<std::size_t>(channelCount), {});
    // The frame count only sizes the reservation, with a negative count taken as 0 before the
    // unsigned cast. The real length comes from the read loop.
    for (auto& channel : data.channels) channel.reserve(static_cast<std::size_t>(std::max<sf_count_t>(data.info.frames, 0)));

    constexpr sf_count_t chunkFrames = 8192;
    std::vector<int> ints(static_cast<std::size_t>(chunkFrames * channelCount));
    std::vector<double> doubles(ints.size());
    for (;;) {
        const sf_count_t got = bits != 0 ? sf_readf_int(file, ints.data(), chunkFrames) : sf_readf_double(file, doubles.data(), chunkFrames);
        if (got <= 0) break;
        // Each chunk is taken apart channel by channel into storage reserved for the whole file.
        const auto count = static_cast<std::size_t>(got);
        for (int c = 0; c < channelCount; ++c) {
            auto& channel = data.channels[static_cast<std::size_t>(c)];
            const std::size_t start = channel.size();
            channel.resize(start + count);
            double* target = channel.data() + start;
            const auto stride = static_cast<std::size_t>(channelCount);
            if (bits != 0) {
                const int* source = ints.data() + c;
                for (std::size_t f = 0; f < count; ++f) target[f] = source[f * stride] / kIntScale;
            } else {
                const double* source = doubles.data() + c;
                for (std::size_t f = 0; f < count; ++f) target[f] = source[f * stride];
            }
        }
    }
    // A count of 0 ends the loop at the end of the file and on an error alike, so the two are told
    // apart here. The code must be fetched before sf_close() frees the handle.
    const int error = sf_error(file);
    sf_close(file);
    if (error != SF_ERR_NO_ERROR) throw ToolError("cannot read " + path + ": " + sf_error_number(error));
    return data;
}

AudioFileWriter::AudioFileWriter(const std::string& path, const SF_INFO& format) : path_(path), info_(format) {
    namespace fs = std::filesystem;
    // These fields describe an existing file, so values carried over from a source are cleared;
    // rate, channels and format are what define the new one.
    info_.frames = 0;
    info_.sections = 0;
    info_.seekable = 0;
    if (!sf_format_check(&info_)) throw ToolError("cannot write this file format: " + path);
    integerBits_ = integerBits(info_.format);

    fs::path folder = fs::path(path).parent_path();
    // A bare name such as "out.wav" has an empty parent, which stands for the working directory.
    if (folder.empty()) folder = ".";
    // Staying in the target's folder keeps the later rename within one directory. "mix/out.wav"
    // gives "mix/.out.wav.partial-XXXXXX", and mkstemp replaces the X's in place.
    std::string pattern = (folder / std::string(".").append(fs::path(path).filename().string()).append(".partial-XXXXXX")).string();
    // Equality is refused too, because the global array needs one more byte for the terminating
    // zero.
    if (pattern.size() >= gTemporaryPath.size()) throw ToolError("output path too long: " + path);
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) throw ToolError("cannot write to " + folder.string() + ": " + std::strerror(errno));
    temporaryPath_ = pattern;
    // mkstemp creates the file private; give it the permissions a plain create would.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so the old one is restored at once. With a mask of
    // 022 the file gets mode 0644.
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
    std::copy(temporaryPath_.begin(), temporaryPath_.end(), gTemporaryPath.begin());
    gTemporaryPath[temporaryPath_.size()] = '\0';
    gTemporaryActive = true;

    file_ = sf_open_fd(descriptor, SFM_WRITE, &info_, SF_TRUE);
    if (file_ == nullptr) {
        const std::string reason = sf_strerror(nullptr);
        // The destructor does not run for a constructor that throws, so cleanup is explicit. The
        // reason is copied first, since closing or other library calls could change it.
        discard();
        throw ToolError("cannot write " + path + ": " + reason);
    }
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AudioFileWriter::~AudioFileWriter() { discard(); }

void AudioFileWriter::write(const std::vector<const double*>& channels, std::int64_t frames) {
    const auto channelCount = static_cast<std::size_t>(info_.channels);
    const auto total = static_cast<std::size_t>(frames) * channelCount;
    sf_count_t written = 0;
    if (integerBits_ != 0) {
        // Round to the file's own step, then left-justify as sf_writef_int expects.
        const double steps = std::ldexp(1.0, integerBits_ - 1);
        const int shift = 32 - integerBits_;
        interleavedInt_.resize(total);
        for (std::int64_t f = 0; f < frames; ++f) {
            for (std::size_t c = 0; c < channelCount; ++c) {
                double x = channels[c][f];
                // NaN would pass through the clamp and make the integer cast undefined, so
                // non-finite samples become silence.
                if (!std::isfinite(x)) x = 0.0;
                const double q = std::clamp(std::nearbyint(x * steps), -steps, steps - 1.0);
                const auto value = static_cast<std::int64_t>(q) * (std::int64_t(1) << shift);
                interleavedInt_[static_cast<std::size_t>(f) * channelCount + c] = static_cast<int>(value);
            }
        }
        written = sf_writef_int(file_, interleavedInt_.data(), frames);
    } else if (channelCount == 1) {
        written = sf_writef_double(file_, channels[0], frames);
    } else {
        interleavedDouble_.resize(total);
        double* interleaved = interleavedDouble_.data();
        for (std::size_t c = 0; c < channelCount; ++c) {
            const double* source = channels[c];
            for (std::size_t f = 0; f < static_cast<std::size_t>(frames); ++f) interleaved[f * channelCount + c] = source[f];
        }
        written = sf_writef_double(file_, interleaved, frames);
    }
    if (written != frames) throw ToolError("cannot write " + path_ + ": " + sf_strerror(file_));
}

void AudioFileWriter::commit() {
    // Closing can still report a failed write, so it comes before the rename. file_ is null from
    // here on, so neither write() nor a second commit() may follow.
    const int error = sf_close(file_);
    file_ = nullptr;
    if (error != 0) throw ToolError("cannot write " + path_ + ": " + sf_error_number(error));
    std::error_code ec;
    std::filesystem::rename(temporaryPath_, path_, ec);
    // temporaryPath_ is still set at this point, so the destructor removes the file after a failed
    // rename.
    if (ec) throw ToolError("cannot write " + path_ + ": " + ec.message());
    temporaryPath_.clear();
    gTemporaryActive = false;
}

// Does nothing to the finished file after a commit(), because file_ is null and temporaryPath_
// empty by then.
void AudioFileWriter::discard() noexcept {
    if (file_ != nullptr) sf_close(file_);
    file_ = nullptr;
    if (!temporaryPath_.empty()) std::remove(temporaryPath_.c_str());
    temporaryPath_.clear();
    gTemporaryActive = false;
}

void removeTemporaryFiles() noexcept {
    // The exchange lets only one caller see true, so the path is unlinked at most once per writer.
    if (gTemporaryActive.exchange(false)) unlink(gTemporaryPath.data());
}

} // namespace kv::tools
