// The editor with telemetry the test publishes itself, block by block, as the engine would, and
// one display tick after each block; plus a sung phrase that fills every view of the monitor.
#pragma once

#include "editor_harness.h"
#include "tests/support/telemetry_feed.h"

#include <cmath>
#include <memory>

namespace kv::test {

// Centres of the header chips; the view chip's is that of the normal panel (it moves with the
// panel's left edge when expanded).
inline constexpr float kMonitorChipY = 126.0f;
inline constexpr float kViewChipX = 313.0f + 164.0f + 58.0f;
inline constexpr float kZoomChipX = 834.0f + 28.0f;
inline constexpr float kFreezeChipX = 899.0f + 49.0f;
inline constexpr float kExpandChipX = 1006.0f + 54.0f;

class MonitorHarness : public EditorHarness {
public:
    MonitorHarness() : feed(tune->telemetry()) {}

    const MonitorState& monitor() const { return view->monitorState(); }
    // One block of audio reaches the telemetry, then the window timer fires.
    void tick(const TelemetryBlock& block, const RingSignals& signals = {}) {
        feed.publish(block, signals);
        view->displayTick();
    }
    // The timer fires with nothing new published (the host stopped).
    void idleTick() { view->displayTick(); }

    TelemetryFeed feed;
};

// About 3.5 s of a sung line (200 ticks): notes sung a little sharp with vibrato and slides,
// short breaths between them, the guide on the scale notes keeping part of the vibrato, and the
// output following the guide. The last 160 ticks fill the pitch history.
inline void singPhrase(MonitorHarness& editor) {
    struct Note {
        int ticks;
        float start;   // sung pitch at the start, MIDI
        float end;     // at the end (a slide when different)
        float guide;   // scale note steered to
    };
    constexpr Note kPhrase[] = {{30, 63.7f, 64.3f, 64}, {5, 0, 0, 0},        {36, 67.2f, 67.2f, 67},
                                {24, 67.4f, 69.1f, 69}, {8, 0, 0, 0},        {40, 71.3f, 71.1f, 71},
                                {22, 70.6f, 68.8f, 69}, {35, 68.8f, 68.6f, 69}};
    auto input = std::make_unique<Voice>(44100.0);
    auto output = std::make_unique<Voice>(44100.0);
    const RingSignals signals{input->signal(), {}, output->signal(0.9), output->signal(0.85)};
    int tick = 0;
    for (const Note& note : kPhrase) {
        for (int i = 0; i < note.ticks; ++i, ++tick) {
            if (note.guide == 0) {
                input->setPitch(0.0, 0.0);
                output->setPitch(0.0, 0.0);
                editor.tick(unvoicedBlock(0.02f), signals);
                continue;
            }
            const float progress = static_cast<float>(i) / static_cast<float>(note.ticks);
            const float vibrato = 0.28f * std::sin(static_cast<float>(tick) * 0.55f);
            const float sung = note.start + (note.end - note.start) * progress + vibrato;
            const float guide = note.guide + 0.35f * vibrato;
            input->setPitch(noteHz(sung), 0.22);
            output->setPitch(noteHz(guide), 0.26);
            TelemetryBlock block = voicedBlock(sung, guide, 0.42f + 0.1f * progress);
            block.outputPeak = 0.55f + 0.15f * progress;
            block.targetNote = static_cast<int>(note.guide);
            editor.tick(block, signals);
        }
    }
}

} // namespace kv::test
