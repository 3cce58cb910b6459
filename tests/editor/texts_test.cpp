/*
 * Checks parameter names and value texts against tables of expected strings in English and
 * Turkish. A row goes through editorParamName or editorValueText twice, with the language flag
 * false and then true, and a failure prints the parameter id. The functions are called directly,
 * with no editor open.
 */
#include "editor/texts.h"

#include "component/param_catalogue.h"
#include "engine/param_ids.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(EditorTexts, ParameterNamesInBothLanguages) {
    struct Case {
        int id;
        std::string_view english;
        std::string_view turkish;
    };
    // Step notes share one name whatever their number, while a custom switch is named after its
    // own note: kCustomFirst + 1 is C#.
    const Case cases[] = {
        {kRetune, "Retune", "Düzeltme"},         {kRingRate, "Ring rate", "Frekans"},
        {kVibratoDepth, "Vibrato depth", "Derinlik"}, {kIntervalFirst + 2, "Interval", "Aralık"},
        {kCustomFirst + 1, "C#", "C#"},           {kStepNoteFirst, "Step note", "Adım notası"},
        {stepNoteId(40), "Step note", "Adım notası"}, {stepSpeedId(64), "Step speed", "Adım hızı"},
        {kHumanScaleFirst + 3, "Human scale", "Doğallık"}, {kFlutterFirst + 3, "Flutter", "Salınım"},
        {kOffsetFirst, "Offset", "İnce akort"},  {kBypass, "Bypass", "Devre dışı"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(editorParamName(c.id, false), c.english) << c.id;
        EXPECT_EQ(editorParamName(c.id, true), c.turkish) << c.id;
    }
    // The table is only a sample, so this loop walks the whole id range; a parameter without a
    // Turkish name fails here.
    for (int id = 0; id < kParamCount; ++id) EXPECT_FALSE(editorParamName(id, true).empty()) << id;
}

TEST(EditorTexts, ValueTextsInBothLanguages) {
    struct Case {
        int id;
        double plain;
        std::string_view english;
        std::string_view turkish;
    };
    // Special plain values read as a word: -90 on kNoiseGate is Off, while -40 is "-40 dB". Units,
    // note names and the decimal point stay the same in Turkish.
    const Case cases[] = {
        {kScale, 1, "Major", "Majör"},
        {kScale, 11, "Custom", "Özel"},
        {kVoice, 0, "Full Range", "Tüm sesler"},
        {kQuality, 1, "Live", "Canlı"},
        {kSource, 2, "Pattern", "Desen"},
        {kLfoShape, 1, "Triangle", "Üçgen"},
        {kDcFilter, 1, "On", "Açık"},
        {kDiatonic, 0, "Off", "Kapalı"},
        {kBypass, 1, "On", "Açık"},
        {kGate, 0, "Off", "Kapalı"},
        {kGate, 2, "1/16", "1/16"},
        {kStep, 0, "1/16", "1/16"},
        {kKey, 1, "C#", "C#"},
        {kNoiseGate, -90, "Off", "Kapalı"},
        {kNoiseGate, -40, "-40 dB", "-40 dB"},
        {kReference, 440, "440.0 Hz", "440.0 Hz"},
        {kVoiceLevelFirst, -48, "Mute", "Sessiz"},
        {kStepNoteFirst, -1, "Auto", "Otomatik"},
        {kStepNoteFirst, 60, "C4", "C4"},
        {kRetune, 40, "40 ms", "40 ms"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(editorValueText(c.id, c.plain, false), c.english) << c.id;
        EXPECT_EQ(editorValueText(c.id, c.plain, true), c.turkish) << c.id;
    }
}

} // namespace
} // namespace kv
