/*
 * Draws the frame and tab strip of the page area, then the page that the view's selectedTab_
 * names: Tune, Motion and Voices through Painter, the rest through PatternEditor and AnalyzePage.
 * While drawing, the tabs and scale keys register their hit targets from the same rectangles as
 * their pixels, so the two cannot drift apart. command() closes the loop by turning a tab's
 * identifier back into selectedTab_ for the next draw. Coordinates are design units, the space
 * View::toDesign maps window positions into.
 */
#include "editor/pages/tab_pages.h"

#include "component/param_catalogue.h"
#include "editor/commands.h"
#include "editor/layout.h"
#include "editor/pages/tab_pages_texts.h"
#include "editor/texts.h"
#include "editor/view.h"
#include "engine/target_note.h"

#include <array>
#include <string>

namespace kv {
namespace {

// These indices are what selectedTab_ holds and also the positions in text::kTabs. Reordering the
// tabs means changing both, or a tab opens a page that does not match its label.
constexpr int kTuneTab = 0;
constexpr int kMotionTab = 1;
constexpr int kVoicesTab = 2;
constexpr int kPatternTab = 3;
constexpr int kScaleLabTab = 4;
constexpr int kAnalyzeTab = 5;

// The Tune page's knobs from left to right, 116 units apart.
constexpr std::array<int, 7> kTuneKnobs{kTransition, kAmount, kHumanize, kFormant, kTranspose, kMix, kOutput};
// The Motion page's knobs from left to right, 135 units apart.
constexpr std::array<int, 8> kMotionKnobs{kAdapt,        kProtection,  kAir,      kVibratoDepth,
                                          kVibratoRate, kVibratoDelay, kOvershoot, kMorph};

// Where each pitch class sits on the scale keyboard: its white-key slot 0..6 (a black key
// straddles the right edge of its slot) and whether it is a black key.
struct KeyPlace {
    int slot;
    bool black;
};
// Indexed by pitch class from 0. Slot 3 has no black entry, because no black key lies between
// pitch classes 4 and 5.
constexpr std::array<KeyPlace, kPitchClasses> kKeyPlaces{{{0, false}, {1, true},  {1, false}, {2, true},
                                                          {2, false}, {3, false}, {4, true},  {4, false},
                                                          {5, true},  {5, false}, {6, true},  {6, false}}};
// 1.6 units more than the 79-unit white key, which leaves a narrow gap between neighbours.
constexpr float kKeySlotWidth = 80.6f;
constexpr float kKeyTop = 624.0f;

// A black key is centred on the left edge of the white key with the same slot number. Pitch class
// 1 has slot 1, so it starts at 22 + 80.6 = 102.6 and its centre is 124.6, exactly where the white
// key of pitch class 2 begins (44 + 80.6).
Rect keyRect(int pitchClass) {
    const KeyPlace place = kKeyPlaces[static_cast<size_t>(pitchClass)];
    const float slotX = kKeySlotWidth * static_cast<float>(place.slot);
    return place.black ? Rect{22.0f + slotX, kKeyTop, 44, 44} : Rect{44.0f + slotX, kKeyTop, 79, 68};
}

// Fixed colours of the keyboard: it looks the same in both themes.
constexpr Colour kKeyboardPanel = 0x0A0D10;
constexpr Colour kBlackKeyShadow = 0x080A0C;
constexpr Colour kDimNoteName = 0xA2A9BC;
constexpr Colour kWhiteKeyInScaleMark = 0x008270;

struct KeyGradient {
    Colour top;
    Colour bottom;
};
constexpr KeyGradient kTargetKey{0xB8A4FF, 0xFFDAA3};
// Black keys have one gradient whether or not they are in the scale; their name colour and mark
// carry that difference.
constexpr KeyGradient kBlackKey{0x353C43, 0x080B0D};
constexpr KeyGradient kWhiteKeyInScale{0xB9C2CC, 0xF8FBFF};
constexpr KeyGradient kWhiteKeyOutOfScale{0x59646E, 0x9EAAB8};

} // namespace

// The header only declares this struct, so page functions can be added or changed here without
// touching it.
struct TabPages::Painter {
    // The mask decides which classes count as in the scale; targetClass is -1 when no key is to be
    // lit.
    static void drawKey(View& view, int pitchClass, int mask, int targetClass) {
        Canvas& canvas = view.canvas_;
        const Rect r = keyRect(pitchClass);
        const bool black = kKeyPlaces[static_cast<size_t>(pitchClass)].black;
        const bool inScale = isAllowed(mask, pitchClass);
        const bool target = pitchClass == targetClass;
        const int id = kCustomFirst + pitchClass;

        // Painted before the key, which then covers all but a rim of 2 units on either side and 3
        // below.
        if (black) canvas.fillRoundRect({r.x - 2.0f, kKeyTop, r.w + 4.0f, r.h + 3.0f}, kBlackKeyShadow, 4.0f, 0.65f);
        // The order matters: the target colour wins over the key's own colour, so a sounding
        // target shows even on a black key or one outside the scale.
        const KeyGradient fill = target  ? kTargetKey
                                 : black   ? kBlackKey
                                 : inScale ? kWhiteKeyInScale
                                           : kWhiteKeyOutOfScale;
        canvas.fillGradient(r, fill.top, fill.bottom, 4.0f, false, 1.0f, 1.0f, false);
        if (view.interaction_.hovered == id) canvas.strokeRoundRect(r, kBrightAccent, 4.0f, 1.0f, 2.2f);

        const Colour name = !black || target ? kDarkOnColour : inScale ? kLightOnColour : kDimNoteName;
        // The name starts 21 units above the key's lower edge, since 603 is kKeyTop - 21. A white
        // key (height 68) gets it at 671, a black one (height 44) at 647; the mark below sits 6
        // units higher.
        canvas.text(noteName(pitchClass), {r.x, 603.0f + r.h, r.w, 18}, 13.0f, name, 650, kAlignCentre, 1.0f, Face::ui);
        if (inScale) {
            const Colour mark = target ? kDarkOnColour : black ? kBrightAccent : kWhiteKeyInScaleMark;
            canvas.fillRoundRect({r.x + r.w / 2.0f - 7.0f, 597.0f + r.h, 14, 3}, mark, 1.5f);
        }
        // The identifier is that of the pitch-class switch itself, so a hit on the key addresses
        // the parameter directly.
        view.addHitTarget(id, r);
    }

    // White keys first so that the black keys lie over them, for the eye and for hit testing.
    static void drawKeyboard(View& view) {
        view.canvas_.fillRoundRect({40, 621, 572, 74}, kKeyboardPanel, 7.0f);
        const int mask = scaleMask(view.values_);
        // The target note the monitor shows, -1 while none.
        const int targetNote = view.monitor_.targetNote;
        // Without the test, -1 would be folded into a real pitch class and light a key while there
        // is no target.
        const int targetClass = targetNote >= 0 ? pitchClassOf(targetNote) : -1;
        for (const bool black : {false, true})
            for (int k = 0; k < kPitchClasses; ++k)
                if (kKeyPlaces[static_cast<size_t>(k)].black == black) drawKey(view, k, mask, targetClass);
    }

    static void drawTunePage(View& view) {
        const Palette& p = *view.palette_;
        Canvas& canvas = view.canvas_;
        for (size_t i = 0; i < kTuneKnobs.size(); ++i)
            view.knob(kTuneKnobs[i], 96.0f + 116.0f * static_cast<float>(i), 537, 30);
        // The lines fall between knob centres (96, 212, 328, then 444, 560, then 676, 792),
        // grouping them three, two and two; the last one sets off the sliders.
        for (const float x : {387.0f, 620.0f, 850.0f}) canvas.line(x, 486, x, 589, p.line, 1.0f);
        canvas.line(43, 610, 1116, 610, p.line, 1.0f);
        view.slider(kTolerance, {875, 475, 239, 39}, p.accent);
        view.slider(kHold, {875, 518, 239, 39}, p.accent);
        view.slider(kVibrato, {875, 561, 239, 39}, p.accent2);
        drawKeyboard(view);
        view.valueBox(kKey, {632, 621, 133, 33}, 52.0f);
        view.valueBox(kScale, {775, 621, 340, 33}, 63.0f);
        view.valueBox(kVoice, {632, 661, 226, 33}, 63.0f);
        view.valueBox(kReference, {868, 661, 247, 33}, 87.0f);
    }

    static void drawMotionPage(View& view) {
        const Palette& p = *view.palette_;
        Canvas& canvas = view.canvas_;
        for (size_t j = 0; j < kMotionKnobs.size(); ++j)
            view.knob(kMotionKnobs[j], 105.0f + 135.0f * static_cast<float>(j), 540, 33);
        // Splits the eight knobs three, three and two, so the vibrato depth, rate and delay stand
        // together in the middle.
        for (const float x : {440.0f, 843.0f}) canvas.line(x, 489, x, 593, p.line, 1.0f);
        canvas.line(43, 612, 1116, 612, p.line, 1.0f);
        view.valueBox(kGate, {46, 636, 186, 40}, 72.0f);
        view.slider(kSynth, {268, 629, 222, 46}, p.accent2);
        view.slider(kDouble, {563, 629, 217, 46}, p.accent);
        view.slider(kWidth, {859, 629, 244, 46}, p.accent);
    }

    static void drawVoicesPage(View& view) {
        const Palette& p = *view.palette_;
        Canvas& canvas = view.canvas_;
        for (int v = 1; v <= kHarmonyVoices; ++v) {
            // Columns start at 49, 317, 585 and 853; each separator lies 20 units left of its
            // column, and the first column has none.
            const float x = 49.0f + 268.0f * static_cast<float>(v - 1);
            const Colour accent = v % 2 == 1 ? p.accent : p.accent2;
            if (v > 1) canvas.line(x - 20.0f, 484, x - 20.0f, 629, p.line, 1.0f);
            const std::string header = std::string(view.local(text::kVoiceHeader)) + std::to_string(v);
            canvas.text(header, {x, 473, 151, 24}, 12.0f, accent, 700, kAlignLeft, 1.0f, Face::ui);
            // The level is a floating-point value, so the test sits a hair above the -48 dB at
            // which a voice is muted instead of comparing for equality. A muted voice shows that
            // word in place of its interval.
            const bool muted = view.value(voiceLevelId(v)) <= -47.99;
            const std::string status = muted ? std::string(view.local(text::kVoiceMuted))
                                             : view.valueLabel(intervalId(v), view.value(intervalId(v)));
            canvas.text(status, {x + 153.0f, 473, 70, 24}, 13.0f, p.textDim, 600, kAlignRight, 1.0f, Face::mono);
            const int sliders[] = {intervalId(v), panId(v), voiceLevelId(v)};
            for (int j = 0; j < 3; ++j)
                view.slider(sliders[j], {x, 498.0f + 44.0f * static_cast<float>(j), 227, 40}, accent);
        }
        canvas.line(43, 636, 1116, 636, p.line, 1.0f);
        view.slider(kHarmony, {49, 645, 397, 42}, p.accent);
        const std::string diatonic = std::string(view.paramLabel(kDiatonic)) + "  ·  " +
                                     view.valueLabel(kDiatonic, view.value(kDiatonic));
        view.button(kDiatonic, {490, 652, 183, 35}, diatonic, view.value(kDiatonic) != 0.0, 14.0f);
        // The same parameter as the slider on the Motion page, so a change on either page shows on
        // both.
        view.slider(kDouble, {736, 645, 348, 42}, p.accent2);
    }
};

void TabPages::drawTabPage(View& view) {
    const Palette& p = *view.palette_;
    Canvas& canvas = view.canvas_;
    canvas.fillRoundRect(layout::kPageArea, p.panel, 14.0f);
    canvas.strokeRoundRect(layout::kPageArea, p.line, 14.0f, 1.0f, 1.0f);
    // Indexes text::kTabs without a bound of its own, so command::kTabCount must not exceed the
    // number of names there.
    for (int i = 0; i < command::kTabCount; ++i) {
        const int id = command::kTabFirst + i;
        const Rect tab{38.0f + 125.0f * static_cast<float>(i), 422, 124, 43};
        view.addHitTarget(id, tab);
        const bool selected = view.selectedTab_ == i;
        const Colour colour = selected ? p.accent : view.interaction_.hovered == id ? p.text : p.textDim;
        canvas.text(view.local(text::kTabs[i]), tab, 15.0f, colour, 650, kAlignCentre, 1.0f, Face::ui);
        // Ends at 464.6, just above the separator at 465, so the two do not overlap.
        if (selected) canvas.fillRoundRect({tab.x + 9.0f, 462.0f, 105.0f, 2.6f}, p.accent, 1.0f);
    }
    canvas.line(25, 465, 1135, 465, p.line, 1.0f);
    view.valueBox(kSource, {817, 427, 151, 31}, 64.0f);
    view.valueBox(kQuality, {977, 427, 145, 31}, 58.0f);
    // An index without a case leaves the frame, the tabs and the two value boxes with an empty
    // page below them.
    switch (view.selectedTab_) {
    case kTuneTab: Painter::drawTunePage(view); break;
    case kMotionTab: Painter::drawMotionPage(view); break;
    case kVoicesTab: Painter::drawVoicesPage(view); break;
    case kPatternTab: PatternEditor::drawPatternPage(view); break;
    case kScaleLabTab: PatternEditor::drawScaleLab(view); break;
    case kAnalyzeTab: AnalyzePage::drawAnalyzePage(view); break;
    default: break;
    }
}

// The range check comes first because the subtraction below would otherwise store an index that no
// page has. For example, kTabFirst + 3 selects index 3, the Pattern page.
bool TabPages::command(View& view, int id) {
    if (id < command::kTabFirst || id >= command::kTabFirst + command::kTabCount) return false;
    view.selectedTab_ = id - command::kTabFirst;
    view.monitor_.expanded = false;
    return true;
}

} // namespace kv
