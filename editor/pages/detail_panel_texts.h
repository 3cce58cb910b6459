// The detail panel's texts in English and Turkish. Units, "—" and the processor line are the
// same in both languages and stay at their place of use.
#pragma once

#include "component/text_pair.h"

namespace kv::text {

// By section: Tracking, Vocal tone, Effects, Layers, Note map, Meters.
inline constexpr TextPair kDetailSections[] = {
    {"Tracking", "Takip"},  {"Vocal tone", "Tını"}, {"Effects", "Efektler"},
    {"Layers", "Katmanlar"}, {"Note map", "Nota ayarı"}, {"Meters", "Ölçüm"},
};

// The hints under the controls of the Tracking, Vocal tone and Effects sections.
inline constexpr TextPair kDetailHints[] = {
    {"Use onset for consonants, drift for sustained notes and dead zone to leave small deviations intact.",
     "Başlangıç ünsüzleri korur. Kayma uzun notaları toparlar. "
     "Ölü bölge küçük sapmaları serbest bırakır."},
    {"Formant lock compensates for large shifts. A ceiling below 0 dB activates peak limiting.",
     "Formant kilidi büyük taşımalarda tınıyı dengeler. 0 dB altındaki tavan tepe sınırlamayı açar."},
    {"The vocoder follows your voice. Repeat loops short grains. LFO sets the shape of vibrato and morph.",
     "Vocoder sesini izler. Tekrar kısa parçaları döngüler. LFO vibrato ve dönüşümün şeklini belirler."},
};

inline constexpr TextPair kResetSelectedKey{"Reset selected key", "Seçili notayı sıfırla"};
inline constexpr TextPair kNoteMapHint{
    "0% amount disables pitch correction on this note. 100% speed keeps the master retune time.",
    "%0 miktar bu notanın akordunu kapatır. %100 hız ana düzeltme süresini korur."};

// The Meters readouts' labels, left to right.
inline constexpr TextPair kMeterLabels[] = {
    {"PEAK", "TEPE"},   {"RMS", "RMS"},       {"CORRELATION", "KORELASYON"},
    {"CLIPS", "TAŞMA"}, {"OUTPUT", "ÇIKIŞ"}, {"VIBRATO", "VIBRATO"},
};

inline constexpr TextPair kEcoDisplay{"Eco display", "Eko ekran"};
inline constexpr TextPair kSmoothDisplay{"Smooth display", "Akıcı ekran"};
inline constexpr TextPair kOutputPitchTrace{"Output pitch trace", "Çıkış perdesi"};
inline constexpr TextPair kResetMeters{"Reset peak & clips", "Ölçümleri sıfırla"};

} // namespace kv::text
