// The monitor's texts in English and Turkish. Numbers, units and the ladder and meter labels are
// the same in both languages and stay at their place of use.
#pragma once

#include "component/text_pair.h"

namespace kv::text {

// By view: Pitch, Spectrum, Heatmap.
inline constexpr TextPair kMonitorTitles[] = {
    {"MONITOR", "İZLEME"},
    {"SPECTRUM", "SPEKTRUM"},
    {"SPECTROGRAM", "SPEKTROGRAM"},
};
inline constexpr TextPair kMonitorViewChips[] = {
    {"Pitch  ›", "Perde  ›"},
    {"Spectrum  ›", "Spektrum  ›"},
    {"Heatmap  ›", "Isı haritası  ›"},
};

inline constexpr TextPair kMonitorInput{"Input", "Giriş"};
inline constexpr TextPair kMonitorGuide{"Guide", "Hedef"};
inline constexpr TextPair kMonitorOutput{"Output", "Çıkış"};
inline constexpr TextPair kMonitorSpectrumSubtitle{"INPUT    /    FFT  2048", "GİRİŞ    /    FFT  2048"};
inline constexpr TextPair kMonitorFreeze{"Ⅱ   Freeze", "Ⅱ   Dondur"};
inline constexpr TextPair kMonitorResume{"▶  Resume", "▶  Sürdür"};
inline constexpr TextPair kMonitorExpand{"↗   Expand", "↗   Büyüt"};
inline constexpr TextPair kMonitorRestore{"↙   Restore", "↙   Küçült"};
inline constexpr TextPair kMonitorTarget{"TARGET", "HEDEF"};
inline constexpr TextPair kMonitorTrack{"TRACK", "TAKİP"};

} // namespace kv::text
