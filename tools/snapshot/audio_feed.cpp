/*
 * Runs a thread that hands the plug-in one fixed-size block after another, paced by the steady
 * clock. Each round fills the input buffers from the looped sources, moves the edits queued since
 * the last round into the block's parameter changes, adds the notes that fall inside the block and
 * then processes it. The queue is shared with the thread that calls the perform listener and is
 * guarded by a mutex; the running flag and the first failure are atomics.
 */
#include "snapshot/audio_feed.h"

#include <algorithm>
#include <chrono>

namespace kv::snapshot {

using namespace Steinberg;
using namespace Steinberg::Vst;

AudioFeed::AudioFeed(host::Plugin& plugin, FeedSources sources) : plugin_(plugin), sources_(std::move(sources)) {
    plugin_.handler().setPerformListener([this](ParamID id, ParamValue value) {
        const std::lock_guard lock(editsMutex_);
        edits_.emplace_back(id, value);
    });
    // Started last, once the listener is in place; run() uses the plug-in and the sources from its
    // first line.
    thread_ = std::thread([this] { run(); });
}

AudioFeed::~AudioFeed() {
    // The flag is read once per block, so join() waits for the block in progress and its sleep.
    // The listener goes last because it captures this.
    running_ = false;
    thread_.join();
    plugin_.handler().setPerformListener({});
}

// Loops the file; a mono file feeds every channel.
void AudioFeed::fill(std::vector<std::vector<float>>& channels, const tools::AudioData* source, std::int64_t position,
                     int frames) const {
    for (std::size_t c = 0; c < channels.size(); ++c) {
        std::vector<float>& channel = channels[c];
        if (source == nullptr || source->frames() == 0) {
            std::fill(channel.begin(), channel.end(), 0.0f);
            continue;
        }
        // Channels beyond the file's last repeat that last one: a stereo file on four channels
        // gives 0, 1, 1, 1.
        const auto& samples = source->channels[std::min(c, source->channels.size() - 1)];
        const std::int64_t length = source->frames();
        // The modulo is taken per sample, so the loop point may fall inside a block: with length
        // 1000 and position 512, i = 488 reads sample 0 again.
        for (int i = 0; i < frames; ++i)
            channel[static_cast<std::size_t>(i)] = static_cast<float>(samples[static_cast<std::size_t>((position + i) % length)]);
    }
}

void AudioFeed::run() {
    const host::ProcessConfig& config = plugin_.config();
    const int frames = config.maxBlockFrames;
    // 512 frames at 48000 Hz last about 10.67 ms.
    const auto block = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(frames / config.sampleRate));
    auto buffers = [&](int channels) {
        return std::vector<std::vector<float>>(static_cast<std::size_t>(std::max(channels, 0)), std::vector<float>(static_cast<std::size_t>(frames)));
    };
    auto pointers = [](std::vector<std::vector<float>>& channels) {
        std::vector<float*> list;
        for (auto& channel : channels) list.push_back(channel.data());
        return list;
    };
    auto in = buffers(plugin_.channelCount(kInput, 0));
    auto out = buffers(plugin_.channelCount(kOutput, 0));
    auto side = buffers(plugin_.channelCount(kInput, 1));
    // These point into the channel vectors' storage, so in, out and side must not be resized from
    // here on.
    const std::vector<float*> inPointers = pointers(in);
    const std::vector<float*> outPointers = pointers(out);
    const std::vector<float*> sidePointers = pointers(side);
    plugin_.setSideChain(sidePointers.empty() ? nullptr : sidePointers.data());

    host::ParameterChanges changes;
    host::EventList events;
    std::vector<std::pair<ParamID, ParamValue>> taken;
    std::size_t nextNote = 0;
    std::int64_t position = 0;
    auto due = std::chrono::steady_clock::now();
    while (running_) {
        fill(in, sources_.vocal, position, frames);
        fill(side, sources_.beat, position, frames);
        {
            // Swapping keeps the lock short, and the empty vector left behind collects the edits
            // for the next block.
            const std::lock_guard lock(editsMutex_);
            taken.swap(edits_);
        }
        changes.clear();
        for (const auto& [id, value] : taken) changes.add(id, 0, value);
        taken.clear();
        events.clear();
        const std::int64_t end = position + frames;
        // nextNote carries over between blocks and never goes back, so the notes must be sorted by
        // frame. A note at frame 1000 falls in the block 512 to 1024, at offset 488.
        for (; nextNote < sources_.notes.size() && sources_.notes[nextNote].frame < end; ++nextNote) {
            const tools::TimedNote& note = sources_.notes[nextNote];
            const auto offset = static_cast<int32>(std::max<std::int64_t>(note.frame - position, 0));
            if (note.on) events.addNoteOn(offset, note.pitch, 0.8f, 0, sources_.eventBus);
            else events.addNoteOff(offset, note.pitch, 0.0f, 0, sources_.eventBus);
        }
        const tresult result = plugin_.processBlock(reinterpret_cast<const float* const*>(inPointers.data()), outPointers.data(),
                                                    frames, &changes, sources_.notes.empty() ? nullptr : &events);
        if (result != kResultOk) {
            // Succeeds only while failure_ is still ok, so later failures don't replace the first.
            tresult expected = kResultOk;
            failure_.compare_exchange_strong(expected, result);
        }
        position = end;
        // The deadline moves on by whole blocks, not from the current time, so one late block is
        // caught up instead of delaying all that follow.
        due += block;
        std::this_thread::sleep_until(due);
    }
    // The side buffers die with this function, so the plug-in must let go of their pointers first.
    plugin_.setSideChain(static_cast<const float* const*>(nullptr));
}

} // namespace kv::snapshot
