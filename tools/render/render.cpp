/*
 * Runs a sound file through the plug-in block by block and writes the result lined up with the
 * input. renderFile drives the order: read the file, apply the settings, capture what is to be
 * saved or reported, negotiate buses, set up and activate, then render, stop and write the files.
 * runRender does the block loop for either sample type, feeding silence after the file's end to
 * push out the plug-in's latency and dropping as many frames at the start. listParameters stands
 * apart and needs no processing set-up.
 */
#include "render/render.h"

#include "render/settings.h"

#include "common/audio_file.h"
#include "common/plugin_session.h"
#include "common/setup_steps.h"

#include "analyze/report.h"
#include "analyze/report_files.h"
#include "analyze/report_text.h"

#include "host/strings.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace kv::render {

using namespace Steinberg;
using namespace Steinberg::Vst;
using tools::AudioData;
using tools::AudioFileWriter;
using tools::ToolError;

namespace {

// Draws on one line of stderr by returning to its start each time. The destructor ends that line,
// so when a render throws, the error message starts on a fresh one.
class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}
    ~ProgressBar() { finish(); }
    void update(double fraction) {
        if (!enabled_) return;
        const int percent = std::clamp(static_cast<int>(fraction * 100.0), 0, 100);
        // Redraws only when the whole percentage changes, however small the blocks. shown_ starts
        // at -1 so that 0% is drawn too.
        if (percent == shown_) return;
        shown_ = percent;
        constexpr int width = 40;
        // Integer division rounds down: 37% gives 37 * 40 / 100 = 14 marks and 26 dots.
        const int filled = percent * width / 100;
        std::fprintf(stderr, "\rkelvora-render: [%s%s] %3d%%", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(width - filled), '.').c_str(), percent);
        std::fflush(stderr);
    }
    void finish() {
        if (enabled_ && shown_ >= 0) std::fputc('\n', stderr);
        // Makes a second call harmless: the destructor runs after an explicit finish() and must
        // not add another newline.
        enabled_ = false;
    }

private:
    bool enabled_;
    int shown_ = -1;
};

// Sample must match the sample size the plug-in was set up with, float for 32-bit and double for
// 64-bit. Results are kept as double for the writer in both cases.
template <typename Sample>
void runRender(host::Plugin& plugin, const RenderOptions& options, const AudioData& audio, AudioFileWriter& writer,
               int32 bus) {
    const int fileChannels = audio.info.channels;
    const int inChannels = plugin.channelCount(kInput, 0);
    const int outChannels = plugin.channelCount(kOutput, 0);
    // More input channels than the file has are filled below; fewer would lose part of the file.
    if (inChannels < fileChannels || outChannels < 1) throw ToolError("the plug-in's buses do not fit the file");

    const std::int64_t frames = audio.frames();
    const std::int64_t latency = plugin.latencySamples();
    // With 1000 frames, a latency of 300 and blocks of 512, total is 1300 and the blocks are 512,
    // 512 and 276. The first keeps 212 frames, the others all of theirs: 212 + 512 + 276 = 1000,
    // the input's length.
    const std::int64_t total = frames + latency;
    const auto block = static_cast<std::size_t>(options.blockFrames);
    const double sampleRate = audio.info.samplerate;

    std::vector<std::vector<Sample>> in(static_cast<std::size_t>(inChannels), std::vector<Sample>(block));
    std::vector<std::vector<Sample>> out(static_cast<std::size_t>(outChannels), std::vector<Sample>(block));
    std::vector<const Sample*> inPointers;
    std::vector<Sample*> outPointers;
    // The pointers stay valid because the buffers are never resized after this.
    for (auto& channel : in) inPointers.push_back(channel.data());
    for (auto& channel : out) outPointers.push_back(channel.data());
    std::vector<std::vector<double>> result(static_cast<std::size_t>(fileChannels), std::vector<double>(block));
    std::vector<const double*> resultPointers;
    for (auto& channel : result) resultPointers.push_back(channel.data());

    const std::vector<tools::TimedNote> notes = tools::scheduleNotes(options.session.notes, sampleRate);
    std::size_t nextNote = 0;
    host::EventList events;

    // Shown only on a terminal and for more than three seconds of sound, which is over 144000
    // frames at 48 kHz.
    ProgressBar progress(!options.quiet && isatty(STDERR_FILENO) && frames > static_cast<std::int64_t>(3.0 * sampleRate));
    for (std::int64_t position = 0; position < total;) {
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(block), total - position));
        // The file's frames, then silence while the latency runs out.
        const auto fromFile = static_cast<std::size_t>(std::clamp<std::int64_t>(frames - position, 0, static_cast<std::int64_t>(count)));
        for (int c = 0; c < inChannels; ++c) {
            // Input channels beyond the file's repeat its last one, so a mono file feeds both
            // sides of a stereo bus. During the latency tail position can pass the file's end; the
            // minimum stops the pointer at the end, where fromFile is 0 and nothing is read.
            const double* source = audio.channels[static_cast<std::size_t>(std::min(c, fileChannels - 1))].data() + std::min(position, frames);
            Sample* target = in[static_cast<std::size_t>(c)].data();
            for (std::size_t i = 0; i < fromFile; ++i) target[i] = static_cast<Sample>(source[i]);
            std::fill(target + fromFile, target + count, Sample(0));
        }
        events.clear();
        const std::int64_t end = position + static_cast<std::int64_t>(count);
        // nextNote carries over between blocks, so each event is sent once. This relies on the
        // notes being in order of frame.
        for (; nextNote < notes.size() && notes[nextNote].frame < end; ++nextNote) {
            const tools::TimedNote& note = notes[nextNote];
            // Event offsets count from the start of the block: frame 700 in the block that begins
            // at 512 gets offset 188.
            const auto offset = static_cast<int32>(std::max<std::int64_t>(note.frame - position, 0));
            note.on ? events.addNoteOn(offset, note.pitch, 0.8f, 0, bus) : events.addNoteOff(offset, note.pitch, 0.0f, 0, bus);
        }

        const tresult status = plugin.processBlock(inPointers.data(), outPointers.data(), static_cast<int32>(count), nullptr,
                                                   notes.empty() ? nullptr : &events);
        if (status != kResultOk) throw ToolError("the plug-in failed to process a block (result " + std::to_string(status) + ")");

        // Only frames after the latency belong to the input's timeline.
        const std::int64_t skip = std::clamp<std::int64_t>(latency - position, 0, static_cast<std::int64_t>(count));
        const auto keep = static_cast<std::size_t>(static_cast<std::int64_t>(count) - skip);
        for (int c = 0; c < fileChannels; ++c) {
            double* target = result[static_cast<std::size_t>(c)].data();
            const Sample* first = out[static_cast<std::size_t>(std::min(c, outChannels - 1))].data() + skip;
            // A mono file takes the average of the first two output channels, so 0.6 and 0.2 give
            // 0.4. In the other direction, a single output channel is copied to both channels of a
            // stereo file.
            if (fileChannels == 1 && outChannels > 1) {
                const Sample* second = out[1].data() + skip;
                for (std::size_t i = 0; i < keep; ++i)
                    target[i] = 0.5 * (static_cast<double>(first[i]) + static_cast<double>(second[i]));
            } else {
                for (std::size_t i = 0; i < keep; ++i) target[i] = static_cast<double>(first[i]);
            }
        }
        if (keep > 0) writer.write(resultPointers, static_cast<std::int64_t>(keep));
        position = end;
        progress.update(static_cast<double>(position) / static_cast<double>(total));
    }
    progress.finish();
}

// What --report needs from the plug-in, taken before rendering so that it fails early: the
// settings the render corrects with, and the bundle's fonts.
struct ReportSetup {
    ParamSnapshot tuning;
    std::string fontDirectory;
};

// Reads the rendered file back from disk, so it may run only after the writer has committed it.
void writeReport(const ReportSetup& setup, const RenderOptions& options, const AudioData& input) {
    const AudioData output = tools::readAudioFile(options.outputPath);
    const analyze::KeyChoice key{static_cast<int>(setup.tuning[kKey]), static_cast<int>(setup.tuning[kScale])};
    const analyze::Report report = analyze::analyseFiles(options.inputPath, input, options.outputPath, &output, setup.tuning, key);
    analyze::writePlotFile(report, {analyze::kDefaultPlotWidth, true, setup.fontDirectory}, options.reportPath);
    std::fputs(analyze::reportText(report, true).c_str(), stdout);
}

} // namespace

void listParameters(host::Plugin& plugin, std::FILE* out) {
    IEditController& controller = plugin.controller();
    for (int32 i = 0; i < plugin.parameterCount(); ++i) {
        const auto info = plugin.parameterInfo(i);
        if (!info) continue;
        const std::string title = host::toUtf8(info->title, 128);
        const std::string unit = host::toUtf8(info->units, 128);
        // The ends of the normalized range, 0 and 1, are converted by the controller to give the
        // range in plain units.
        const double low = controller.normalizedParamToPlain(info->id, 0.0);
        const double high = controller.normalizedParamToPlain(info->id, 1.0);
        std::fprintf(out, "%4u  %-22s %-4s %10g .. %-10g (%s .. %s)  default %s\n", info->id, title.c_str(),
                     unit.empty() ? "-" : unit.c_str(), low, high, plugin.valueText(info->id, 0.0).c_str(),
                     plugin.valueText(info->id, 1.0).c_str(), plugin.valueText(info->id, info->defaultNormalizedValue).c_str());
    }
}

void renderFile(host::Plugin& plugin, const RenderOptions& options) {
    const AudioData audio = tools::readAudioFile(options.inputPath);
    const int channels = audio.info.channels;
    if (channels != 1 && channels != 2)
        throw ToolError(options.inputPath + ": " + std::to_string(channels) + " channels; only mono and stereo files are supported");

    // Everything set before set-up, so that settings read at preparation (such as "Quality") count.
    tools::applySetupSteps(plugin, options.session.setupSteps);
    // Captured before any audio runs, so the saved settings are those the options produced, and a
    // failure here costs no render time.
    const SettingsFiles settingsFiles = captureSettingsFiles(plugin, options);
    std::optional<ReportSetup> report;
    if (!options.reportPath.empty())
        report = ReportSetup{tools::mirrorOf(plugin, "--report")->plainSnapshot(), analyze::fontDirectoryOf(plugin.module().binaryPath())};
    // Must precede runRender, which sizes its buffers from the channel counts in force.
    tools::negotiateBuses(plugin, channels);
    if (options.session.tempoBpm) plugin.setTempo(*options.session.tempoBpm);
    // The 0 is a filler: without notes no event is added and runRender passes no event list.
    const int32 bus = options.session.notes.empty() ? 0 : tools::activateEventBus(plugin);

    host::ProcessConfig config;
    config.sampleRate = audio.info.samplerate;
    config.maxBlockFrames = options.blockFrames;
    config.offline = options.offline;
    config.use64Bit = options.use64Bit;
    // Asked separately so that the message names the sample size; the set-up failure below is
    // reported as a matter of sample rate.
    if (config.use64Bit && plugin.processor().canProcessSampleSize(kSample64) != kResultOk)
        throw ToolError("the plug-in cannot process 64-bit samples");
    if (plugin.setupProcessing(config) != kResultOk)
        throw ToolError("the plug-in does not accept a sample rate of " + std::to_string(audio.info.samplerate) + " Hz");
    if (plugin.setActive(true) != kResultOk) throw ToolError("the plug-in refused to activate");
    // Only kResultFalse counts as a refusal, since plug-ins that do not need this call commonly
    // answer kNotImplemented.
    if (plugin.setProcessing(true) == kResultFalse) throw ToolError("the plug-in refused to start processing");

    // Created only once the plug-in has accepted the format and started, so a refusal above never
    // gets as far as the output file.
    AudioFileWriter writer(options.outputPath, audio.info);
    if (config.use64Bit)
        runRender<double>(plugin, options, audio, writer, bus);
    else
        runRender<float>(plugin, options, audio, writer, bus);
    plugin.stop();
    // Reached only when every block was processed. If writing the settings throws, commit() is not
    // called; the report comes last because it needs the committed file.
    writeSettingsFiles(settingsFiles, options);
    writer.commit();
    if (report) writeReport(*report, options, audio);
}

} // namespace kv::render
