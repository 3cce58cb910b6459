/*
 * Supplies the editor's parameter names and value texts in either language. English comes straight
 * from the catalogue and from valueText(); Turkish is laid over it, by ID range for names and by
 * list index, switch state or the English wording for values. What has no Turkish entry falls back
 * to the English text, so a missing translation stays readable.
 */
#include "editor/texts.h"

#include "component/param_catalogue.h"
#include "component/param_text.h"

#include <array>
#include <span>

namespace kv {
namespace {

// Both ends are inclusive. One entry can serve a whole table of parameters, as 45 to 48 do for the
// intervals of the four voices.
struct NameRange {
    int first;
    int last;
    std::string_view turkish;   // empty: the catalogue name serves both languages
};

// Turkish names by ID range; the pitch-class switches 12..23 keep their note names.
constexpr NameRange kTurkishNames[] = {
    {0, 0, "Düzeltme"},        {1, 1, "Miktar"},          {2, 2, "Doğallık"},        {3, 3, "Formant"},
    {4, 4, "Karışım"},         {5, 5, "Çıkış"},           {6, 6, "Ton"},             {7, 7, "Gam"},
    {8, 8, "Vokal"},           {9, 9, "Referans"},        {10, 10, "Taşı"},          {11, 11, "Devre dışı"},
    {12, 23, ""},              {24, 24, "Geçiş"},         {25, 25, "Tolerans"},      {26, 26, "Bekleme"},
    {27, 27, "Vibrato"},       {28, 28, "Uyum"},          {29, 29, "Hava"},          {30, 30, "Koruma"},
    {31, 31, "Derinlik"},      {32, 32, "Hız"},           {33, 33, "Gecikme"},       {34, 34, "Sekme"},
    {35, 35, "Dönüşüm"},       {36, 36, "Çiftleme"},      {37, 37, "Genişlik"},      {38, 38, "Kapı"},
    {39, 39, "Sentez"},        {40, 40, "Kalite"},        {41, 41, "Kaynak"},        {42, 42, "Adım"},
    {43, 43, "Armoni"},        {44, 44, "Gama uydur"},    {45, 48, "Aralık"},        {49, 52, "Pan"},
    {53, 56, "Seviye"},        {57, 68, "İnce akort"},    {69, 80, "Nota miktarı"},  {81, 92, "Hız çarpanı"},
    {93, 108, "Adım notası"},  {109, 124, "Adım miktarı"}, {125, 140, "Adım hızı"},  {141, 141, "Takip"},
    {142, 142, "Nefes"},       {143, 143, "Başlangıç"},   {144, 144, "Kayma"},       {145, 145, "Atak"},
    {146, 146, "Bırakma"},     {147, 147, "Ölü bölge"},   {148, 148, "Vibrato kilidi"}, {149, 149, "Formant kilidi"},
    {150, 150, "Vokal boyutu"}, {151, 151, "Gövde"},      {152, 152, "Parlaklık"},   {153, 153, "De-ess"},
    {154, 154, "Gürültü eşiği"}, {155, 155, "DC filtresi"}, {156, 156, "Tavan"},     {157, 157, "Vocoder"},
    {158, 158, "Ring mod"},    {159, 159, "Frekans"},     {160, 160, "Bit derinliği"}, {161, 161, "Doygunluk"},
    {162, 162, "LFO"},         {163, 163, "Stereo"},      {164, 164, "Tekrar"},      {165, 165, "Uzunluk"},
    {166, 177, "Doğallık"},    {178, 189, "Geçiş çarpanı"}, {190, 193, "İnce akort"}, {194, 197, "Gecikme"},
    {198, 201, "Renk"},        {202, 205, "Salınım"},     {206, 253, "Adım notası"}, {254, 301, "Adım miktarı"},
    {302, 349, "Adım hızı"},
};

// The position in this list and the ones below is the parameter's plain value, so the order must
// follow the catalogue's. The fixed array size does not catch a missing name: the remaining
// entries would be empty strings.
constexpr std::array<std::string_view, 12> kTurkishScales{
    "Kromatik", "Majör", "Doğal minör", "Armonik minör", "Melodik minör", "Majör pentatonik",
    "Minör pentatonik", "Doryen", "Miksolidyen", "Frigyen", "Blues", "Özel"};
constexpr std::array<std::string_view, 4> kTurkishVoices{"Tüm sesler", "Pes", "Orta", "Tiz"};
constexpr std::array<std::string_view, 3> kTurkishQualities{"Stüdyo", "Canlı", "Ultra"};
constexpr std::array<std::string_view, 3> kTurkishSources{"Gam", "MIDI", "Desen"};
constexpr std::array<std::string_view, 4> kTurkishLfoShapes{"Sinüs", "Üçgen", "Kare", "Rampa"};

constexpr std::string_view kTurkishOn = "Açık";
constexpr std::string_view kTurkishOff = "Kapalı";

// Looks a name up by plain value, dropping any fraction: 2.0 gives the third name. An index
// outside the list gives an empty string instead of reading past its end.
std::string entry(std::span<const std::string_view> names, double plain) {
    const int index = static_cast<int>(plain);
    if (index < 0 || index >= static_cast<int>(names.size())) return {};
    return std::string(names[static_cast<size_t>(index)]);
}

// Relies on the bypass switch and the twelve pitch-class switches having consecutive IDs; a
// parameter inserted between them would be shown as on or off too.
bool isToggle(int id) { return (id >= kBypass && id <= kCustomFirst + 11) || id == kDiatonic || id == kDcFilter; }

} // namespace

// An invalid ID gives an empty name. The scan takes the first range that holds the ID and has a
// Turkish name; the pitch-class switches match a range with an empty one and so reach the
// catalogue name.
std::string_view editorParamName(int id, bool turkish) {
    if (!isValidParamId(id)) return {};
    if (turkish)
        for (const NameRange& range : kTurkishNames)
            if (id >= range.first && id <= range.last && !range.turkish.empty()) return range.turkish;
    return paramSpec(id).name;
}

std::string editorValueText(int id, double plain, bool turkish) {
    if (!isValidParamId(id)) return {};
    // Worked out even for Turkish, because the later rules compare its wording.
    std::string english = valueText(id, plain, true);
    if (!turkish) return english;
    if (id == kLfoShape) return entry(kTurkishLfoShapes, plain);
    if (isToggle(id)) return std::string(plain != 0.0 ? kTurkishOn : kTurkishOff);
    // Comes before the list lookups, so a value that reads "Off" is translated whichever parameter
    // it belongs to. This and the two comparisons at the end depend on the exact English words: if
    // valueText() changed one, its translation would silently stop.
    if (english == "Off") return std::string(kTurkishOff);
    switch (id) {
    case kScale: return entry(kTurkishScales, plain);
    case kVoice: return entry(kTurkishVoices, plain);
    case kQuality: return entry(kTurkishQualities, plain);
    case kSource: return entry(kTurkishSources, plain);
    default: break;
    }
    if (english == "Mute") return "Sessiz";
    if (english == "Auto") return "Otomatik";
    return english;
}

} // namespace kv
