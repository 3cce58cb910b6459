// The texts of the Analyze page and its "Learn key" button. The button's idle text and the help
// line's failure text are the status row's (editor/texts.h): the frame shows them as well.
#pragma once

#include "component/text_pair.h"

#include <array>
#include <string_view>

namespace kv::text {

// Statistic column labels, left to right.
inline constexpr std::array<TextPair, 4> kAnalysisColumns{{
    {"VOCAL RANGE", "VOKAL ARALIĞI"},
    {"MEAN DEVIATION", "ORTALAMA SAPMA"},
    {"OVER 35 CENTS", "35 CENT ÜSTÜ"},
    {"SUGGESTED KEY", "TON ÖNERİSİ"},
}};

inline constexpr TextPair kAnalysisBeatHint{"Play the beat on the auxiliary input. Stop to estimate its key.",
                                            "Yardımcı girişte altyapıyı çal. Ton tahmini için durdur."};
inline constexpr TextPair kAnalysisVocalHint{
    "Play a vocal line, then stop to review its range, pitch and suggested preset.",
    "Vokali çal. Ses aralığını, perde sapmasını ve ayar önerisini görmek için durdur."};

inline constexpr TextPair kAnalysisBeatSource{"Beat • Sidechain", "Altyapı • Sidechain"};
inline constexpr TextPair kAnalysisVocalSource{"Vocal • Main", "Vokal • Ana giriş"};
inline constexpr TextPair kAnalysisClear{"Clear", "Temizle"};
// The suggested sound's name follows.
inline constexpr TextPair kAnalysisUsePreset{"Use preset   /   ", "Öneriyi uygula   /   "};

// The "Learn key" button while capturing, after a failed capture, and with a key found (the key
// follows: "Use  C maj").
inline constexpr TextPair kAnalysisStop{"■   Stop", "■   Durdur"};
inline constexpr TextPair kAnalysisRetry{"Try again", "Yeniden dene"};
inline constexpr TextPair kAnalysisUseKey{"Use  ", "Uygula  "};

// The same in both languages.
inline constexpr std::string_view kAnalysisMajorSuffix = " maj";
inline constexpr std::string_view kAnalysisMinorSuffix = " min";
inline constexpr std::string_view kAnalysisNoValue = "—";

} // namespace kv::text
