#include "render/render.h"

#include "render/audio_file.h"
#include "render/settings.h"

#include "host/strings.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace kv::render {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr const char* kBundleName = "KelvoraV1.vst3";
// The build tree's bundle, set by the build (KV_BUILD_BUNDLE).
constexpr const char* kBuildBundle = KV_BUILD_BUNDLE;

SpeakerArrangement currentArrangement(host::Plugin& plugin, BusDirection direction, int32 index) {
    SpeakerArrangement arrangement = SpeakerArr::kEmpty;
    plugin.processor().getBusArrangement(direction, index, arrangement);
    return arrangement;
}

// Main input and output both get the file's layout, or stereo when the plug-in only takes that
// and the file is mono. Other buses keep what they have.
void negotiateBuses(host::Plugin& plugin, int fileChannels) {
    const int32 inputs = plugin.busCount(kAudio, kInput);
    const int32 outputs = plugin.busCount(kAudio, kOutput);
    if (inputs < 1 || outputs < 1) throw RenderError("the plug-in has no audio input or no audio output");
    auto offer = [&](SpeakerArrangement main) {
        std::vector<SpeakerArrangement> in{main}, out{main};
        for (int32 i = 1; i < inputs; ++i) in.push_back(currentArrangement(plugin, kInput, i));
        for (int32 i = 1; i < outputs; ++i) out.push_back(currentArrangement(plugin, kOutput, i));
        return plugin.setBusArrangements(in, out) == kResultOk;
    };
    const bool accepted = fileChannels == 1 ? offer(SpeakerArr::kMono) || offer(SpeakerArr::kStereo) : offer(SpeakerArr::kStereo);
    if (!accepted)
        throw RenderError(std::string("the plug-in does not accept ") + (fileChannels == 1 ? "mono" : "stereo") + " input");
    plugin.activateBus(kAudio, kInput, 0, true);
    plugin.activateBus(kAudio, kOutput, 0, true);
}

struct TimedNote {
    std::int64_t frame;
    bool on;
    int16 pitch;
};

std::vector<TimedNote> scheduleNotes(const std::vector<MidiNote>& notes, double sampleRate) {
    std::vector<TimedNote> timed;
    for (const MidiNote& note : notes) {
        const auto pitch = static_cast<int16>(note.pitch);
        timed.push_back({std::llround(note.startSeconds * sampleRate), true, pitch});
        timed.push_back({std::llround(note.endSeconds * sampleRate), false, pitch});
    }
    // A note ending where another starts is released first.
    std::stable_sort(timed.begin(), timed.end(), [](const TimedNote& a, const TimedNote& b) {
        return a.frame != b.frame ? a.frame < b.frame : (!a.on && b.on);
    });
    return timed;
}

int32 eventBus(host::Plugin& plugin) {
    if (const auto melody = plugin.findBus(kEvent, kInput, "Melody")) return *melody;
    return 0;
}

class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}
    ~ProgressBar() { finish(); }
    void update(double fraction) {
        if (!enabled_) return;
        const int percent = std::clamp(static_cast<int>(fraction * 100.0), 0, 100);
        if (percent == shown_) return;
        shown_ = percent;
        constexpr int width = 40;
        const int filled = percent * width / 100;
        std::fprintf(stderr, "\rkelvora-render: [%s%s] %3d%%", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(width - filled), '.').c_str(), percent);
        std::fflush(stderr);
    }
    void finish() {
        if (enabled_ && shown_ >= 0) std::fputc('\n', stderr);
        enabled_ = false;
    }

private:
    bool enabled_;
    int shown_ = -1;
};

template <typename Sample>
void runRender(host::Plugin& plugin, const RenderOptions& options, const AudioData& audio, AudioFileWriter& writer) {
    const int fileChannels = audio.info.channels;
    const int inChannels = plugin.channelCount(kInput, 0);
    const int outChannels = plugin.channelCount(kOutput, 0);
    if (inChannels < fileChannels || outChannels < 1) throw RenderError("the plug-in's buses do not fit the file");

    const std::int64_t frames = audio.frames();
    const std::int64_t latency = plugin.latencySamples();
    const std::int64_t total = frames + latency;
    const auto block = static_cast<std::size_t>(options.blockFrames);
    const double sampleRate = audio.info.samplerate;

    std::vector<std::vector<Sample>> in(static_cast<std::size_t>(inChannels), std::vector<Sample>(block));
    std::vector<std::vector<Sample>> out(static_cast<std::size_t>(outChannels), std::vector<Sample>(block));
    std::vector<const Sample*> inPointers;
    std::vector<Sample*> outPointers;
    for (auto& channel : in) inPointers.push_back(channel.data());
    for (auto& channel : out) outPointers.push_back(channel.data());
    std::vector<std::vector<double>> result(static_cast<std::size_t>(fileChannels), std::vector<double>(block));
    std::vector<const double*> resultPointers;
    for (auto& channel : result) resultPointers.push_back(channel.data());

    const std::vector<TimedNote> notes = scheduleNotes(options.notes, sampleRate);
    std::size_t nextNote = 0;
    const int32 bus = eventBus(plugin);
    host::EventList events;

    ProgressBar progress(!options.quiet && isatty(STDERR_FILENO) && frames > static_cast<std::int64_t>(3.0 * sampleRate));
    for (std::int64_t position = 0; position < total;) {
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(block), total - position));
        for (int c = 0; c < inChannels; ++c) {
            const auto& source = audio.channels[static_cast<std::size_t>(std::min(c, fileChannels - 1))];
            for (std::size_t i = 0; i < count; ++i) {
                const std::int64_t frame = position + static_cast<std::int64_t>(i);
                in[static_cast<std::size_t>(c)][i] = frame < frames ? static_cast<Sample>(source[static_cast<std::size_t>(frame)]) : Sample(0);
            }
        }
        events.clear();
        const std::int64_t end = position + static_cast<std::int64_t>(count);
        for (; nextNote < notes.size() && notes[nextNote].frame < end; ++nextNote) {
            const TimedNote& note = notes[nextNote];
            const auto offset = static_cast<int32>(std::max<std::int64_t>(note.frame - position, 0));
            note.on ? events.addNoteOn(offset, note.pitch, 0.8f, 0, bus) : events.addNoteOff(offset, note.pitch, 0.0f, 0, bus);
        }

        const tresult status = plugin.processBlock(inPointers.data(), outPointers.data(), static_cast<int32>(count), nullptr,
                                                   notes.empty() ? nullptr : &events);
        if (status != kResultOk) throw RenderError("the plug-in failed to process a block (result " + std::to_string(status) + ")");

        // Only frames after the latency belong to the input's timeline.
        const std::int64_t skip = std::clamp<std::int64_t>(latency - position, 0, static_cast<std::int64_t>(count));
        const auto keep = static_cast<std::size_t>(static_cast<std::int64_t>(count) - skip);
        for (int c = 0; c < fileChannels; ++c) {
            auto& target = result[static_cast<std::size_t>(c)];
            for (std::size_t i = 0; i < keep; ++i) {
                const std::size_t from = static_cast<std::size_t>(skip) + i;
                if (fileChannels == 1 && outChannels > 1)
                    target[i] = 0.5 * (static_cast<double>(out[0][from]) + static_cast<double>(out[1][from]));
                else
                    target[i] = static_cast<double>(out[static_cast<std::size_t>(std::min(c, outChannels - 1))][from]);
            }
        }
        if (keep > 0) writer.write(resultPointers, static_cast<std::int64_t>(keep));
        position = end;
        progress.update(static_cast<double>(position) / static_cast<double>(total));
    }
    progress.finish();
}

} // namespace

std::string locatePlugin(const RenderOptions& options, const std::string& executablePath) {
    namespace fs = std::filesystem;
    if (!options.pluginPath.empty()) return options.pluginPath;
    std::vector<fs::path> candidates;
    if (!executablePath.empty()) candidates.push_back(fs::path(executablePath).parent_path().parent_path() / kBundleName);
    candidates.emplace_back(kBuildBundle);
    if (const char* home = std::getenv("HOME")) candidates.push_back(fs::path(home) / ".vst3" / kBundleName);
    std::error_code ec;
    for (const fs::path& candidate : candidates) {
        if (fs::is_directory(candidate, ec)) return candidate.string();
    }
    std::string looked;
    for (const fs::path& candidate : candidates) looked += (looked.empty() ? "" : ", ") + candidate.string();
    throw RenderError("no " + std::string(kBundleName) + " found (looked in " + looked + "); use --plugin PATH");
}

std::unique_ptr<host::Plugin> openPlugin(const std::string& path) {
    try {
        return host::Plugin::load(path);
    } catch (const host::HostError& error) {
        throw RenderError(error.what());
    }
}

void listParameters(host::Plugin& plugin, std::FILE* out) {
    IEditController& controller = plugin.controller();
    for (int32 i = 0; i < plugin.parameterCount(); ++i) {
        const auto info = plugin.parameterInfo(i);
        if (!info) continue;
        const std::string title = host::toUtf8(info->title, 128);
        const std::string unit = host::toUtf8(info->units, 128);
        const double low = controller.normalizedParamToPlain(info->id, 0.0);
        const double high = controller.normalizedParamToPlain(info->id, 1.0);
        std::fprintf(out, "%4u  %-22s %-4s %10g .. %-10g (%s .. %s)  default %s\n", info->id, title.c_str(),
                     unit.empty() ? "-" : unit.c_str(), low, high, plugin.valueText(info->id, 0.0).c_str(),
                     plugin.valueText(info->id, 1.0).c_str(), plugin.valueText(info->id, info->defaultNormalizedValue).c_str());
    }
}

void renderFile(host::Plugin& plugin, const RenderOptions& options) {
    const AudioData audio = readAudioFile(options.inputPath);
    const int channels = audio.info.channels;
    if (channels != 1 && channels != 2)
        throw RenderError(options.inputPath + ": " + std::to_string(channels) + " channels; only mono and stereo files are supported");

    // Everything set before set-up, so that settings read at preparation (such as "Quality") count.
    applySetupSteps(plugin, options.setupSteps);
    const SettingsFiles settingsFiles = captureSettingsFiles(plugin, options);
    negotiateBuses(plugin, channels);
    if (options.tempoBpm) plugin.setTempo(*options.tempoBpm);
    if (!options.notes.empty()) {
        if (plugin.busCount(kEvent, kInput) < 1) throw RenderError("--midi: the plug-in has no event input");
        plugin.activateBus(kEvent, kInput, eventBus(plugin), true);
    }

    host::ProcessConfig config;
    config.sampleRate = audio.info.samplerate;
    config.maxBlockFrames = options.blockFrames;
    config.offline = options.offline;
    config.use64Bit = options.use64Bit;
    if (config.use64Bit && plugin.processor().canProcessSampleSize(kSample64) != kResultOk)
        throw RenderError("the plug-in cannot process 64-bit samples");
    if (plugin.setupProcessing(config) != kResultOk)
        throw RenderError("the plug-in does not accept a sample rate of " + std::to_string(audio.info.samplerate) + " Hz");
    if (plugin.setActive(true) != kResultOk) throw RenderError("the plug-in refused to activate");
    if (plugin.setProcessing(true) == kResultFalse) throw RenderError("the plug-in refused to start processing");

    AudioFileWriter writer(options.outputPath, audio.info);
    if (config.use64Bit)
        runRender<double>(plugin, options, audio, writer);
    else
        runRender<float>(plugin, options, audio, writer);
    plugin.stop();
    writeSettingsFiles(settingsFiles, options);
    writer.commit();
}

} // namespace kv::render
