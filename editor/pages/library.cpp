/*
 * Runs the sound library, a dialog over the editor in which sounds are tried out on the live
 * parameters. open stores the live values with the active bank's undo and redo stacks; command
 * then loads sounds, filters the list or starts a file chooser. close leaves the parameters as
 * they are, while cancel first puts the stored state back, so cancel relies on an earlier open.
 * drawLibrary works out the matching sounds afresh on each draw from the search text, favourites
 * filter and category in LibraryState. The preset choosers answer through callbacks that hold a
 * reference to the View.
 */
#include "editor/pages/library.h"

#include "component/banks.h"
#include "component/factory_sounds.h"
#include "component/live_edit.h"
#include "component/param_catalogue.h"
#include "component/param_text.h"
#include "component/preset_file.h"
#include "component/tune.h"
#include "component/utf16.h"
#include "editor/commands.h"
#include "editor/host_edits.h"
#include "editor/pages/library_texts.h"
#include "editor/texts.h"
#include "editor/view.h"
#include "platform/dialogs/dialogs.h"
#include "platform/editor_window.h"

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <utility>

namespace kv {
namespace {

constexpr Rect kDialog{145, 75, 870, 600};
// Two columns of six: the last row ends at 166 + 62 * 5 + 55 = 531, just above the page buttons at
// 541, so a larger page needs a new layout.
constexpr int kCardsPerPage = 12;
constexpr std::string_view kCaret = "│";
constexpr std::string_view kSummarySeparator = "   /   ";

// The preset files' chooser entry and extension are the same in both languages.
const platform::FileFilter kPresetFilter{"Kelvora Preset (*.kelvora)", "*.kelvora"};
constexpr std::string_view kPresetExtension = "kelvora";


struct ResultList {
    std::array<int, kSoundCount> sounds{};
    int count = 0;
};

// The form in which the search text and the names are compared: no spaces at either end, a run
// of spaces as one, ASCII letters in lower case and both Turkish i's ("İ", "ı") as "i". It reads
// no locale: a Turkish one would lower "I" to "ı", and "DRILL" would find nothing.
std::u32string searchKey(std::u32string_view text) {
    std::u32string key;
    for (char32_t c : text) {
        if (c == U' ') {
            if (!key.empty() && key.back() != U' ') key += c;
            continue;
        }
        // Only these letters are folded. Others, such as "Ş" and "ş", stay different, so a search
        // containing them has to match the name's case.
        if (c >= U'A' && c <= U'Z')
            c += U'a' - U'A';
        else if (c == U'İ' || c == U'ı')
            c = U'i';
        key += c;
    }
    // The loop never lets in a leading space or two in a row, so at most one is left to remove: "
    // Deep   VOX " becomes "deep vox", and a text of spaces becomes empty.
    if (!key.empty() && key.back() == U' ') key.pop_back();
    return key;
}

std::u32string decodeUtf8(std::string_view text) {
    const std::u16string units = utf8ToUtf16(text);
    std::u32string out;
    for (size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        // The bound on i + 1 keeps a high surrogate at the very end from reading past the string.
        // A half without its partner is passed on unchanged.
        const bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                          units[i + 1] <= 0xDFFF;
        if (pair) {
            // For D83D DE00, 0x3D shifted by 10 is 0xF400; adding 0x200 and 0x10000 gives 0x1F600.
            out += 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else {
            out += unit;
        }
    }
    return out;
}

// The names never change, so each key is made once for the editor's life.
const std::u32string& soundNameKey(int index) {
    static const std::array<std::u32string, kSoundCount> names = [] {
        std::array<std::u32string, kSoundCount> all;
        for (int i = 0; i < kSoundCount; ++i) all[static_cast<size_t>(i)] = searchKey(decodeUtf8(soundName(i)));
        return all;
    }();
    return names[static_cast<size_t>(index)];
}

ResultList results(const LibraryState& library, const ComponentModel& model) {
    ResultList list;
    const std::u32string query = searchKey(library.searchText);
    for (int i = 0; i < kSoundCount; ++i) {
        const bool favourite = model.favorites[static_cast<size_t>(i)] != 0;
        if (library.favouritesOnly && !favourite) continue;
        // An empty query is tested apart because find would report it in every name. A text
        // searches across all families; without one, the favourites filter also spans all of them,
        // and otherwise only the chosen category passes. Sounds are numbered family by family, so
        // the division gives the family.
        const bool included = !query.empty() ? soundNameKey(i).find(query) != std::u32string::npos
                                             : library.favouritesOnly || i / kSoundsPerFamily == library.category;
        if (included) list.sounds[static_cast<size_t>(list.count++)] = i;
    }
    return list;
}

// Category, shuffle: the family's own list from its first page.
void showWholeFamily(LibraryState& library, int family) {
    library.category = family;
    library.searchText.clear();
    library.favouritesOnly = false;
    library.scroll = 0;
}

} // namespace

std::uint32_t millisecondTicks() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(ms.count());
}

void LibraryPage::open(View& view) {
    const ParamSnapshot live = view.liveValues();
    // A negative result means the live values match no sound; currentSound then keeps its earlier
    // value, which still decides the family shown.
    const int matched = view.matchSound(live);
    if (matched >= 0) view.library_.currentSound = matched;
    view.library_.startingValues = live;
    const int bank = view.tune_.model().activeBank;
    const auto& history = view.history_[static_cast<size_t>(bank)];
    view.library_.startingBank = bank;
    // history is a reference, but these are copies: loading sounds may change the live stacks, and
    // cancel must find them as they were.
    view.library_.startingUndo = history.undo;
    view.library_.startingRedo = history.redo;
    showWholeFamily(view.library_, view.library_.currentSound / kSoundsPerFamily);
    view.library_.libraryOpen = true;
}

void LibraryPage::close(View& view) {
    view.library_.libraryOpen = false;
    // A search entry must end with the dialog, or entryParam would go on naming a field that is no
    // longer drawn. An entry in another field is left alone.
    if (view.interaction_.entryParam == command::kSearchField) view.interaction_.entryParam = -1;
}

void LibraryPage::cancel(View& view) {
    LibraryState& library = view.library_;
    // The values go back first and the stacks after them, so whatever the restore adds to this
    // bank's history is overwritten. startingBank names the bank whose stacks were copied,
    // whichever is active now. The stacks are moved out, so another cancel needs a new open before
    // it.
    view.applyValues(library.startingValues);
    auto& history = view.history_[static_cast<size_t>(library.startingBank)];
    history.undo = std::move(library.startingUndo);
    history.redo = std::move(library.startingRedo);
    close(view);
}

void LibraryPage::useShuffleClock(View& view, std::uint32_t (*clock)()) { view.library_.seedClock = clock; }

void LibraryPage::command(View& view, int id, bool doubleClick) {
    using namespace command;
    LibraryState& library = view.library_;
    if (id >= kSoundFirst && id < kSoundFirst + kSoundCount) {
        view.loadSound(id - kSoundFirst);
        if (doubleClick) close(view);
        return;
    }
    if (id >= kCategoryFirst && id < kCategoryFirst + kSoundFamilies) {
        showWholeFamily(library, id - kCategoryFirst);
        return;
    }
    switch (id) {
    case kLibrary:
    case kKeepSound: close(view); break;
    case kNone:
    case kCancelLibrary: cancel(view); break;
    case kResetAll: {
        const ParamSnapshot live = view.liveValues();
        // "Bypass" is the player's switch, not part of a sound: it stays, as it does when a preset loads.
        ParamSnapshot defaults = defaultPlainValues();
        defaults[kBypass] = live[kBypass];
        // The bulk edit lasts to the end of this block and so encloses the whole reset. Undo is
        // armed with the old values, ahead of the calls that replace them.
        View::BulkEdit bulk(*view.edits_);
        view.edits_->armUndo(live);
        sendChangedValues(view.tune_.model(), defaults, *view.edits_);
        close(view);
        break;
    }
    case kShuffle: {
        if (library.shuffleState == 0) library.shuffleState = library.seedClock();
        library.shuffleState = library.shuffleState * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, the lowest simply
        // alternating, so eight are shifted out before the remainder is taken. The state itself is
        // kept whole for the next step, where unsigned overflow wraps.
        const int sound = static_cast<int>((library.shuffleState >> 8) % static_cast<std::uint32_t>(kSoundCount));
        view.loadSound(sound);
        showWholeFamily(library, sound / kSoundsPerFamily);
        break;
    }
    case kFavourite: toggleFavorite(view.tune_.model(), *view.edits_, library.currentSound); break;
    case kSearchField:
        view.interaction_.entryParam = kSearchField;
        // The search field borrows the value entry, with its command id in place of a parameter
        // id. Starting from searchText lets the user go on editing the last search.
        view.interaction_.entryText = library.searchText;
        if (view.window_) view.window_->takeFocus();
        break;
    case kListPageUp: library.scroll = library.scroll >= 13 ? library.scroll - kCardsPerPage : 0; break;
    // scroll counts cards and has no upper limit here: with 30 matches, 24 becomes 36, and the
    // next drawLibrary turns that into 0.
    case kListPageDown: library.scroll += kCardsPerPage; break;
    case kFavouritesFilter:
        library.favouritesOnly = !library.favouritesOnly;
        library.scroll = 0;
        break;
    case kSavePreset: savePreset(view); break;
    case kOpenPreset: openPreset(view); break;
    default: break;
    }
}

// --- Preset files -----------------------------------------------------------------------------
// The choosers answer later, from the host's run loop; nothing else repaints the editor then.

bool LibraryPage::showPresetFailure(View& view) {
    platform::Dialogs* dialogs = view.dialogs_.get();
    // False, also given when there is no dialogs object, tells both callers to fall back to a
    // notice inside the library.
    return dialogs && dialogs->showWarning(std::string(kPresetFileError), [] {});
}

void LibraryPage::savePreset(View& view) {
    platform::Dialogs* dialogs = view.dialogs_.get();
    // One dialog at a time: the one already open answers for itself.
    if (dialogs && dialogs->busy()) return;
    const platform::SaveFileRequest request{kPresetFilter, std::string(kPresetExtension),
                                            std::string(view.local(text::kReplaceQuestion))};
    // Runs after savePreset has returned, so the View it refers to must still exist then. The
    // values written are those live when the file is chosen, not when the button was pressed.
    const auto answer = [&view](std::optional<std::filesystem::path> chosen) {
        // Each test runs only if those before it held: no chosen file ends the chain, and so does
        // a successful write. The notice is needed only when the warning box was not shown and the
        // library is still open to carry it.
        if (chosen && !writePresetFile(*chosen, view.liveValues()) && !showPresetFailure(view) &&
            view.library_.libraryOpen)
            view.showNotice(std::string(kPresetFileError));
        view.requestRepaint();
    };
    if (!dialogs || !dialogs->available() || !dialogs->saveFile(request, answer))
        view.noticeNoDialogs();
}

void LibraryPage::openPreset(View& view) {
    platform::Dialogs* dialogs = view.dialogs_.get();
    if (dialogs && dialogs->busy()) return;
    const auto answer = [&view](std::optional<std::filesystem::path> chosen) {
        bool failed = false;
        if (chosen) {
            const ComponentModel& model = view.tune_.model();
            // The file is read before undo is armed, so one that cannot be read changes neither
            // the parameters nor the undo state.
            const std::optional<ParamSnapshot> values = readPresetValues(*chosen, view.liveValues()[kBypass]);
            if (values) {
                View::BulkEdit bulk(*view.edits_);
                view.edits_->armUndo(view.liveValues());
                applyPreset(*values, model, *view.edits_);
            } else {
                failed = true;
            }
        }
        // The library closes after the attempt, unless it must stay to tell of a failure that
        // the warning box could not show.
        if (!failed || showPresetFailure(view))
            close(view);
        else if (view.library_.libraryOpen)
            view.showNotice(std::string(kPresetFileError));
        view.requestRepaint();
    };
    if (!dialogs || !dialogs->available() || !dialogs->openFile(kPresetFilter, answer))
        view.noticeNoDialogs();
}

// --- Drawing ----------------------------------------------------------------------------------

void LibraryPage::drawLibrary(View& view) {
    using namespace command;
    const Palette& p = *view.palette_;
    Canvas& canvas = view.canvas_;
    LibraryState& library = view.library_;
    // Dropping the targets collected so far makes the page behind inert; what is registered from
    // here on replaces them.
    view.hitTargets_.clear();
    canvas.fillRoundRect({0, 0, kDesignWidth, kDesignHeight}, 0x040607, 0.0f, 0.72f);
    // Registered before the controls within it. command does nothing for this id, while kNone
    // there cancels, so a click on the bare panel does not count as one outside.
    view.addHitTarget(command::kNotAControl, kDialog);
    canvas.fillRoundRect(kDialog, p.panel, 18.0f);
    canvas.strokeRoundRect(kDialog, p.line, 18.0f, 1.0f, 1.0f);
    canvas.text(view.local(text::kLibraryTitle), {173, 93, 260, 44}, 25.0f, p.text, 650, kAlignLeft, 1.0f, Face::display);

    const bool searching = view.interaction_.entryParam == kSearchField;
    std::string searchLabel;
    if (searching)
        searchLabel = utf32ToUtf8(view.interaction_.entryText) + std::string(kCaret);
    else if (library.searchText.empty())
        searchLabel = std::string(view.local(text::kSearchPlaceholder));
    else
        searchLabel = utf32ToUtf8(library.searchText);
    view.button(kSearchField, {450, 99, 258, 34}, searchLabel, searching, 14.0f);
    view.button(kFavouritesFilter, {719, 99, 128, 34}, view.local(text::kFavouritesFilter), library.favouritesOnly, 14.0f);
    view.button(kShuffle, {858, 99, 124, 34}, view.local(text::kShuffle), false, 14.0f);
    canvas.line(173, 150, 983, 150, p.line, 1.0f);

    drawCategories(view);

    const ResultList list = results(library, view.tune_.model());
    // "›" on the last page comes back to the first.
    if (library.scroll >= list.count) library.scroll = 0;
    for (int n = 0; n < kCardsPerPage && library.scroll + n < list.count; ++n) {
        const int sound = list.sounds[static_cast<size_t>(library.scroll + n)];
        const Rect card{364.0f + 313.0f * static_cast<float>(n % 2), 166.0f + 62.0f * static_cast<float>(n / 2), 304, 55};
        drawCard(view, sound, card);
    }
    if (list.count == 0)
        canvas.text(view.local(text::kNoMatches), {364, 210, 612, 224}, 20.0f, p.textDim, 500, kAlignCentre, 1.0f, Face::ui);
    if (list.count > kCardsPerPage) {
        view.button(kListPageUp, {790, 541, 55, 28}, "‹", false, 14.0f);
        view.button(kListPageDown, {851, 541, 55, 28}, "›", false, 14.0f);
        // Rounded up: 30 matches give (30 + 11) / 12 = 3 pages, and a scroll of 24 is shown as
        // page 3.
        const int pages = (list.count + kCardsPerPage - 1) / kCardsPerPage;
        const std::string pageText = fixedText(library.scroll / kCardsPerPage + 1, 0) + " / " + fixedText(pages, 0);
        canvas.text(pageText, {909, 541, 67, 28}, 13.0f, p.textDim, 500, kAlignCentre, 1.0f, Face::ui);
    }
    canvas.text(view.local(text::kLibraryHelp), {173, 541, 596, 28}, 14.0f, p.textDim, 500, kAlignLeft, 1.0f, Face::ui);
    canvas.line(173, 581, 983, 581, p.line, 1.0f);

    const bool favourite = view.tune_.model().favorites[static_cast<size_t>(library.currentSound)] != 0;
    view.button(kOpenPreset, {173, 602, 96, 41}, view.local(text::kLoadPreset), false, 14.0f);
    view.button(kSavePreset, {276, 602, 98, 41}, view.local(text::kSavePreset), false, 14.0f);
    view.button(kResetAll, {381, 602, 96, 41}, view.local(text::kResetAll), false, 14.0f);
    view.button(kFavourite, {486, 602, 119, 41}, view.local(text::kFavourite), favourite, 14.0f);
    view.button(kCancelLibrary, {707, 602, 120, 41}, view.local(text::kCancel), false, 14.0f);
    view.button(kKeepSound, {835, 602, 147, 41}, view.local(text::kKeepSound), true, 14.0f);
}

void LibraryPage::drawCategories(View& view) {
    const Palette& p = *view.palette_;
    Canvas& canvas = view.canvas_;
    const LibraryState& library = view.library_;
    // A text of spaces only searches for nothing: the family's list stays, highlighted.
    const bool familyShown = searchKey(library.searchText).empty() && !library.favouritesOnly;
    for (int t = 0; t < kSoundFamilies; ++t) {
        const int id = command::kCategoryFirst + t;
        const float y = 163.0f + 20.9f * static_cast<float>(t);
        const Rect row{173, y, 174, 20};
        view.addHitTarget(id, row);
        const bool highlighted = familyShown && t == library.category;
        if (highlighted)
            canvas.fillRoundRect(row, p.accent, 7.0f, 0.11f);
        else if (view.interaction_.hovered == id)
            canvas.fillRoundRect(row, p.line, 7.0f, 0.46f);
        canvas.text(soundFamilyName(t), {186, y, 134, 20}, 13.0f, highlighted ? p.accent : p.text, 600, kAlignLeft, 1.0f,
                    Face::ui);
        canvas.text(fixedText(kSoundsPerFamily, 0), {306, y, 26, 20}, 12.0f, p.textDim, 550, kAlignRight, 1.0f, Face::mono);
    }
}

void LibraryPage::drawCard(View& view, int sound, Rect card) {
    const Palette& p = *view.palette_;
    Canvas& canvas = view.canvas_;
    const int id = command::kSoundFirst + sound;
    const bool current = sound == view.library_.currentSound;
    view.addHitTarget(id, card);
    if (current)
        canvas.fillRoundRect(card, p.accent, 8.0f, 0.1f);
    else
        canvas.fillRoundRect(card, view.interaction_.hovered == id ? p.line : p.control, 8.0f);
    canvas.strokeRoundRect(card, current ? p.accent : p.line, 8.0f, current ? 0.68f : 1.0f, 1.0f);

    // generateSound writes into a copy, so drawing a card leaves the editor's own values alone;
    // the glyph colour and the summary below are read from it.
    ParamSnapshot values = view.values_;
    generateSound(values, sound);
    const Colour glyph = values[kRetune] > 5.0 ? p.accent : p.accent2;
    for (int m = 0; m < 7; ++m) {
        // The height runs from 5 to 25 and depends only on the bar and sound numbers, so a sound
        // keeps its pattern from draw to draw. Bar 2 of sound 1 takes sin(1.68), about 0.99, which
        // makes it about 24.9 high.
        const float height = 20.0f * std::fabs(std::sin(0.7f * static_cast<float>(m) + 0.28f * static_cast<float>(sound))) + 5.0f;
        canvas.fillRoundRect({card.x + 16.0f + 4.0f * static_cast<float>(m), card.y + 28.0f - height / 2.0f, 2.3f, height},
                             glyph, 1.0f);
    }
    canvas.text(soundName(sound), {card.x + 58, card.y + 4, 238, 25}, 15.0f, current ? p.accent : p.text, 650, kAlignLeft,
                1.0f, Face::ui);
    const std::string summary = view.valueLabel(kRetune, values[kRetune]) + std::string(kSummarySeparator) +
                                view.valueLabel(kAmount, values[kAmount]) + std::string(kSummarySeparator) +
                                view.valueLabel(kFormant, values[kFormant]);
    canvas.text(summary, {card.x + 58, card.y + 27, 227, 22}, 12.0f, p.textDim, 550, kAlignLeft, 1.0f, Face::mono);
    if (view.tune_.model().favorites[static_cast<size_t>(sound)] != 0)
        canvas.text("★", {card.x + 272, card.y + 5, 26, 23}, 16.0f, p.accent2, 500, kAlignCentre, 1.0f, Face::ui);
}

// A card over the library in the dialog's own style: the controls behind it dimmed and inert
// until the next click or Esc.
} // namespace kv
