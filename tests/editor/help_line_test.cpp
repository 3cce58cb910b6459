// Which text the status row's help line shows, rule by rule.
#include "editor_harness.h"

#include "editor/texts.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

constexpr float kRetuneX = 159.0f, kRetuneY = 242.0f;
constexpr float kEmptyX = 40.0f, kEmptyY = 36.0f;   // the logo: no target

std::string english(const TextPair& text) { return std::string(text.english); }

TEST(HelpLine, FollowsTheHoveredControlTheSourceTheTabsQualityAndBypassInThatOrder) {
    test::EditorHarness editor;
    EngineTelemetry& telemetry = editor.tune->telemetry();

    editor.move(kEmptyX, kEmptyY);
    EXPECT_EQ(editor.view->helpText(), english(text::kHelpDefault));
    editor.move(kRetuneX, kRetuneY);
    EXPECT_EQ(editor.view->helpText(), english(text::kHelpRetune));
    editor.move(900, 442);
    EXPECT_EQ(editor.view->helpText(), english(text::kHelpSource));
    editor.move(500, 36);
    EXPECT_EQ(editor.view->helpText(), english(text::kHelpLibrary));
    editor.move(915, 36);
    EXPECT_EQ(editor.view->helpText(), english(text::kHelpMorphStrip));

    // MIDI as the source: its status whatever is hovered, unless a later rule applies.
    editor.setPlain(kSource, 1);
    telemetry.midiNote.exchange(-1);
    editor.move(kRetuneX, kRetuneY);
    EXPECT_EQ(editor.view->helpText(), english(text::kHelpMidiWaiting));
    telemetry.midiNote.exchange(61);
    EXPECT_EQ(editor.view->helpText(), "MIDI   /   C#4");

    // The Voices tab shows the harmony text over the hovered control's.
    editor.click(38 + 125 * 2 + 60, 443);
    editor.move(kRetuneX, kRetuneY);
    EXPECT_EQ(editor.view->helpText(), english(text::kHelpHarmony));
    // ... but only while the tab page is on screen.
    editor.click(660, 729);   // "Studio  +"
    editor.move(kRetuneX, kRetuneY);
    EXPECT_EQ(editor.view->helpText(), "MIDI   /   C#4");
    editor.click(660, 729);

    // A "Quality" the engine does not run yet.
    editor.setPlain(kQuality, 1);
    EXPECT_EQ(editor.view->helpText(), english(text::kHelpLatency));
    telemetry.activeQuality.exchange(1);
    EXPECT_EQ(editor.view->helpText(), english(text::kHelpHarmony));

    editor.setPlain(kBypass, 1);
    EXPECT_EQ(editor.view->helpText(), english(text::kHelpBypass));
}

TEST(HelpLine, SpeaksTurkishAfterTheLanguageButton) {
    test::EditorHarness editor;
    editor.click(988, 36);
    editor.move(kRetuneX, kRetuneY);
    EXPECT_EQ(editor.view->helpText(), std::string(text::kHelpRetune.turkish));
}

} // namespace
} // namespace kv
