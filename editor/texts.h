// Every text the editor frame shows, as its English and Turkish pair, and the editor's names and
// value texts of the parameters. The host-facing titles and value texts stay English
// (component/param_text); only the editor is translated.
#pragma once

#include "component/text_pair.h"

#include <string>
#include <string_view>

namespace kv {

// Copies no characters: the result points at the text of the pair, which for the constants below
// lasts as long as the program.
inline std::string_view pick(const TextPair& text, bool turkish) { return turkish ? text.turkish : text.english; }

// The parameter's name as the editor shows it: the catalogue's base name in English.
std::string_view editorParamName(int id, bool turkish);
// A plain value as the editor shows it, with its unit.
std::string editorValueText(int id, double plain, bool turkish);

namespace text {

inline constexpr TextPair kCustomSound{"Custom", "Özel"};
inline constexpr TextPair kNatural{"Natural", "Doğal"};
inline constexpr TextPair kRobot{"Robot", "Robot"};
// The spaces between the letters are part of the text and give the title its wide setting, so a
// search for the plain word does not find it.
inline constexpr TextPair kRetuneTitle{"R E T U N E", "D Ü Z E L T M E"};
// Picked like any other pair, so it reads "EN" while the editor is English and "TR" while it is
// Turkish: the language in use, not the one to change to.
inline constexpr TextPair kLanguageButton{"EN", "TR"};
inline constexpr TextPair kStudioOpen{"Studio  +", "Stüdyo  +"};
inline constexpr TextPair kStudioClose{"‹  Controls", "‹  Kontroller"};

// The order is the tab index that TabPages uses for selecting and drawing. A new name needs a page
// index there and a higher command::kTabCount; a changed order needs the page constants changed as
// well.
inline constexpr TextPair kTabs[] = {
    {"Tune", "Akort"},      {"Motion", "Hareket"},       {"Voices", "Sesler"},
    {"Pattern", "Desen"},   {"Scale lab", "Gam atölyesi"}, {"Analyze", "Analiz"},
};

inline constexpr TextPair kPatternCopy{"Copy", "Kopyala"};
inline constexpr TextPair kPatternPaste{"Paste", "Yapıştır"};
inline constexpr TextPair kPatternSnap{"Snap", "Gama al"};
// The round and square signs belong to the text, so both languages must carry them.
inline constexpr TextPair kPatternCapture{"●  Capture", "●  Yakala"};
inline constexpr TextPair kPatternStop{"■  Stop", "■  Durdur"};

inline constexpr TextPair kDetailBack{"‹  Back", "‹  Geri"};
inline constexpr TextPair kLibraryTitle{"Sound library", "Ses kitaplığı"};

inline constexpr TextPair kAnalysisIdle{"Learn key", "Ton öğren"};

inline constexpr TextPair kMenuEnterValue{"Enter value…", "Değer gir…"};
inline constexpr TextPair kMenuLock{"Lock for presets", "Hazır ayarlarda kilitle"};
inline constexpr TextPair kMenuUnlock{"Unlock", "Kilidi kaldır"};
inline constexpr TextPair kMenuReset{"Reset control", "Ayarı sıfırla"};
inline constexpr TextPair kMenuTakeOther{"Take from other bank", "Diğer bankadan al"};

// The editor's own notice where the desktop cannot show a file chooser.
inline constexpr TextPair kNoDialogTitle{"No file dialog available", "Dosya penceresi açılamıyor"};
// The two program names are what the user has to install, so they stay untranslated.
inline constexpr TextPair kNoDialogBody{"Opening and saving files needs zenity or kdialog.",
                                        "Dosya açmak ve kaydetmek için zenity veya kdialog gerekir."};
inline constexpr TextPair kNoticeOk{"OK", "Tamam"};

// Names the keys that hostKeyCharacter() in the view turns into kCharEnter and kCharEscape; the
// numeric pad's Enter counts as the same key.
inline constexpr TextPair kEntryHint{"Enter to apply   ·   Esc to cancel", "Enter ile uygula   ·   Esc ile iptal et"};

// The help line.
inline constexpr TextPair kHelpDefault{
    "Drag to adjust    ·    Shift for precision    ·    Right-click for options",
    "Sürükleyerek ayarla   ·   Shift ile ince ayar   ·   Sağ tıkla değer gir veya kilitle"};
// The two gestures are those of withNoteToggled() and withNoteSoloed(). The first leaves the scale
// as it is when the clicked class is the last one allowed.
inline constexpr TextPair kHelpNotes{"Toggle a pitch class. Right-click to solo a key.",
                                     "Notayı açıp kapat. Sağ tıkla yalnızca bu notayı kullan."};
inline constexpr TextPair kHelpRetune{"Retune sets correction time. Use 0 ms for a tight, stepped sound.",
                                      "Düzeltme süresini ayarla. Keskin nota basamakları için 0 ms kullan."};
inline constexpr TextPair kHelpAnalysis{"Play a phrase. Stop to see the suggestion, then click to apply.",
                                        "Vokali çal. Öneriyi görmek için durdur, uygulamak için tekrar tıkla."};
// Opens with the same characters as kHelpMidiPrefix, spaces included, so the line does not shift
// between waiting and showing notes. Change both together.
inline constexpr TextPair kHelpMidiWaiting{"MIDI   /   Waiting for notes. The selected scale is active.",
                                           "MIDI   /   Nota bekleniyor. Seçili gam etkin."};
// A single string instead of a pair, since it reads the same in both languages.
inline constexpr std::string_view kHelpMidiPrefix = "MIDI   /   ";
// Names the three choices in the order of the source list: scale, MIDI, pattern.
inline constexpr TextPair kHelpSource{"Follow the scale, live MIDI input or the pattern.",
                                      "Gamı, canlı MIDI girişini veya deseni izle."};
inline constexpr TextPair kHelpFormant{"Change the vocal color without directly changing the target note.",
                                       "Hedef notayı değiştirmeden sesin rengini ayarla."};
inline constexpr TextPair kHelpTransition{
    "Smooth the path between targets. Short times produce sharper steps.",
    "Hedefler arasındaki geçişi yumuşat. Kısa süreler daha belirgin basamaklar verir."};
inline constexpr TextPair kHelpTolerance{
    "Extend each note boundary to prevent rapid switching between targets.",
    "İki nota arasında gidip gelmeyi azaltmak için geçiş sınırını genişlet."};
inline constexpr TextPair kHelpHold{"Require the next note to remain stable before switching.",
                                    "Komşu notaya geçmeden önce ne kadar beklenmesi gerektiğini belirle."};
// Refers to the Motion tab by its name in each language, so a new name in kTabs has to be repeated
// here.
inline constexpr TextPair kHelpVibrato{
    "Retain pitch movement on held notes. Add new vibrato in Motion.",
    "Uzun notalarda doğal salınımı koru. Yeni vibrato için Hareket sekmesini kullan."};
inline constexpr TextPair kHelpAdapt{"Speed up stable vowels and resist brief target changes.",
                                     "Kararlı seslerde düzeltmeyi hızlandır, kısa nota değişimlerini azalt."};
inline constexpr TextPair kHelpAir{"Restore original high frequencies during small corrections.",
                                   "Küçük düzeltmelerde orijinal yüksek frekansları geri kat."};
inline constexpr TextPair kHelpProtection{"Protect sudden attacks and consonants.",
                                          "Ani hece başlangıçlarını ve ünsüzleri koru."};
// Concerns the Morph knob of the Motion page; the strip that blends A and B has its own text,
// kHelpMorphStrip.
inline constexpr TextPair kHelpMorph{"Modulate the formant at the selected vibrato rate.",
                                     "Formantı seçili vibrato hızında değiştir."};
inline constexpr TextPair kHelpSynth{"Blend in a pitched oscillator that follows the vocal envelope.",
                                     "Vokal seviyesini takip eden sentez sesini karıştır."};
// The −48 dB stated here is the level at which the Voices page shows a voice as muted; the two
// have to agree.
inline constexpr TextPair kHelpHarmony{"Raise Harmony to hear the four voices. At −48 dB a voice is muted.",
                                       "Dört sesi duymak için Armoni’yi yükselt. −48 dB sesi kapatır."};
// The number of sounds and the file extension are written out in both languages, and nothing here
// ties them to the library, so they must be updated by hand when either changes.
inline constexpr TextPair kHelpLibrary{"Browse and preview 216 sounds, save a preset or open a .kelvora file.",
                                       "216 sesi dinle, kendi ayarını kaydet veya .kelvora dosyası aç."};
inline constexpr TextPair kHelpMorphStrip{"Drag horizontally to blend A and B. Click for a 50% mix.",
                                          "Yatay sürükleyerek A ile B arasında geç. Tek tıkla %50 karıştır."};
// The Turkish text calls the source "Desen", as the value list in texts.cpp does; the user has to
// find that same word in the Source box.
inline constexpr TextPair kHelpPattern{
    "Choose Pattern as source. Draw notes, Shift-drag to extend, right-drag to erase.",
    "Kaynak olarak Desen’i seç. Çiz, Shift ile uzat, sağ tuşla sil."};
// The percentage sign follows the number in English and precedes it in Turkish, here as in
// kHelpMorphStrip.
inline constexpr TextPair kHelpScaleLab{
    "Choose a key to edit it. Amount 0% skips correction. Makams are fixed approximations.",
    "Bir nota seç. %0 miktar düzeltmeyi atlar. Makamlar sabit aralıklı yaklaşımlardır."};
// The times are fixed text, not read from the engine, so a change of latency in any quality has to
// be carried over here. The quality names match those in the value lists.
inline constexpr TextPair kHelpLatency{
    "Live 10 ms   ·   Studio / Ultra 20 ms. Reactivate the plug-in if a change is pending.",
    "Canlı 10 ms   ·   Stüdyo / Ultra 20 ms. Bekleyen değişiklik için eklentiyi yeniden etkinleştir."};
inline constexpr TextPair kHelpAnalysisFailed{"Not enough stable notes. Try a longer phrase.",
                                              "Yeterli kararlı nota yok. Daha uzun bir cümle dene."};
inline constexpr TextPair kHelpBypass{"Bypass active. Press power to enable tuning.",
                                      "İşleme kapalı. Etkinleştirmek için güç simgesine bas."};

} // namespace text
} // namespace kv
