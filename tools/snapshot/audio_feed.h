// The tool's audio thread: processes the plug-in block by block at real-time pace while the
// editor is open, as a DAW's audio thread does, with a sound file looped on the vocal input, a
// second one on the side-chain and the MIDI notes of the command line. Edits the editor makes
// reach the processor as parameter changes at the start of the next block, handed over from the
// user-interface thread through a locked queue of the tool's own.
#pragma once

#include "common/audio_file.h"
#include "common/plugin_session.h"

#include "host/plugin.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace kv::snapshot {

struct FeedSources {
    const tools::AudioData* vocal = nullptr;   // nullptr: silence
    const tools::AudioData* beat = nullptr;    // nullptr: the side-chain stays silent
    std::vector<tools::TimedNote> notes;
    Steinberg::int32 eventBus = 0;
};

class AudioFeed {
public:
    // The plug-in must be processing; the sources must outlive the feed. Takes over the
    // handler's perform listener until the feed ends.
    AudioFeed(host::Plugin& plugin, FeedSources sources);
    ~AudioFeed();
    AudioFeed(const AudioFeed&) = delete;
    AudioFeed& operator=(const AudioFeed&) = delete;

    // The first process call that did not answer ok, or ok.
    Steinberg::tresult failure() const { return failure_.load(); }

private:
    void run();
    void fill(std::vector<std::vector<float>>& channels, const tools::AudioData* source, std::int64_t position, int frames) const;

    host::Plugin& plugin_;
    FeedSources sources_;
    std::mutex editsMutex_;
    std::vector<std::pair<Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue>> edits_;
    std::atomic<bool> running_{true};
    std::atomic<Steinberg::tresult> failure_{Steinberg::kResultOk};
    std::thread thread_;
};

} // namespace kv::snapshot
