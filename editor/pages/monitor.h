// The monitor panel beside the Retune panel (over the page area when expanded) and the display
// tick that feeds it from the telemetry: pitch traces on a note grid, the input spectrum as bars
// or a heat map, the target readouts, level ladders and meters, and the output analysis that the
// detail panel's meters show.
#pragma once

#include "editor/canvas.h"
#include "editor/pages/spectrum_analyzer.h"
#include "engine/analysis_front_end.h"

#include <array>
#include <span>
#include <string>

namespace kv {

class View;

// One display tick of pitch, MIDI notes; 0 = no value.
struct PitchEntry {
    float input = 0.0f;
    float guide = 0.0f;
    float output = 0.0f;
};
inline constexpr int kPitchHistoryLength = 160;
using PitchHistory = std::array<PitchEntry, kPitchHistoryLength>;
// The heat map view shows the newest of the analyser's columns.
inline constexpr int kHeatmapShownColumns = 144;

struct MonitorState {
    int lastCounter = 0;   // telemetry update counter seen at the previous tick
    int idleTicks = 0;     // ticks since the counter last changed, 0..100
    int clipHold = 0;      // ticks the clip indication stays lit
    int readoutHold = 0;   // ticks the target readouts stay after the voice stops
    int targetNote = -1;   // shown under TARGET, -1 none
    int historyIndex = 0;  // next slot of `history`
    float outputLevel = 0.0f;   // linear peak of the OUT ladder
    float inputLevel = 0.0f;    // linear peak of the IN ladder
    float frequency = 0.0f;     // Hz, 0 none
    float cents = 0.0f;         // (output note - input note) x 100
    float confidence = 0.0f;    // 0..1, the TRACK meter
    float vibratoRate = 0.0f;   // Hz, the sung vibrato as the last analysed block had it
    float centre = 60.0f;       // smoothed vertical centre of the pitch view, MIDI note
    float activity = 0.0f;      // 0..1, how much voice was seen lately
    PitchHistory history{};
    double outputPitch = 0.0;     // MIDI note detected in the output, 0 none
    double outputRmsDb = -120.0;  // output RMS of the last 40 ms; -120 before the first analysis
    double correlation = 0.0;     // of the two output channels over the last 40 ms, -1..1
    double peakHold = 0.0;        // highest output sample since the last reset, linear
    int clipCount = 0;            // clip events since the last reset
    int lastOutputPosition = -1;  // ring write position at the last output analysis, -1 none yet

    int viewMode = 0;   // 0 Pitch, 1 Spectrum, 2 Heatmap
    bool zoom2x = false;
    bool frozen = false;
    bool expanded = false;
    bool outputTrace = false;
    bool ecoDisplay = false;

    SpectrumAnalyzer analyzer;
    // The editor's own pitch analysis of the output, and what it reads of both channels: the
    // 40 ms window, or all samples new since the last analysis where those are more.
    AnalysisFrontEnd outputFrontEnd;
    std::array<float, kTelemetryRingSize> outputLeft{};
    std::array<float, kTelemetryRingSize> outputRight{};
    // The heat map as the paint hands it to the canvas.
    std::array<Cell, kHeatmapShownColumns * SpectrumAnalyzer::kHeatmapRows> heatmapCells{};
};

// The history entry of the last tick.
inline const PitchEntry& newestEntry(const MonitorState& monitor) {
    return monitor.history[static_cast<std::size_t>((monitor.historyIndex + kPitchHistoryLength - 1) % kPitchHistoryLength)];
}

// A MIDI note as the monitor and the pages that follow it name it: pitch class and octave, so
// that 60 reads "C4".
std::string noteWithOctave(int note);

struct MonitorPage {
    static void drawMonitor(View& view);
    // The monitor's commands (view, zoom, freeze and expand chips, the meters' options); false
    // for any other identifier.
    static bool command(View& view, int id);
    // The display tick's part after the settings and values are in step: traces, levels,
    // spectrum, captures and the repaint it asks for.
    static void tick(View& view);
    // The analyser step on the newest samples: in display mode 2048 of the input into the bands
    // and the heat map; in beat mode 8192 of the side-chain for the key learning. Answers the
    // magnitudes |X[k]| / N, k < N / 2, valid until the next call.
    static std::span<const double> analyseSpectrum(View& view, bool beatMode);
};

} // namespace kv
