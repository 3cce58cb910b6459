// The sound library driven as a user would: search, favourites, categories, paging, shuffle,
// audition with Cancel and Keep, and the preset files through a recording double of the file
// dialogs (save, load, refusals, a desktop without a dialog tool).
#include "editor_harness.h"

#include "component/factory_sounds.h"
#include "component/preset_file.h"
#include "component/utf16.h"
#include "editor/commands.h"
#include "editor/hit_targets.h"
#include "editor/pages/library.h"
#include "host/editor_host.h"
#include "host/xvfb.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/test_image.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kv {
namespace {

using Kind = test::EditorHarness::Kind;
using DialogKind = test::RecordingDialogs::Kind;

// Points to click, in design units; the harness scales them to the view's size. They mirror the
// page's layout, so moving a control there means changing its point here.
constexpr float kPresetBoxX = 530.0f, kPresetBoxY = 36.0f;
constexpr float kButtonRowY = 622.0f;
constexpr float kLoadX = 221.0f, kSaveX = 325.0f, kResetX = 429.0f, kFavouriteX = 545.0f;
constexpr float kCancelX = 767.0f, kKeepX = 908.0f;
constexpr float kTopRowY = 116.0f;
constexpr float kSearchX = 579.0f, kFilterX = 783.0f, kShuffleX = 920.0f;
constexpr float kPageY = 555.0f, kPageUpX = 817.0f, kPageDownX = 878.0f;
constexpr float kOutsideX = 60.0f, kOutsideY = 400.0f;
constexpr float kDialogBlankX = 600.0f, kDialogBlankY = 660.0f;   // inside the dialog, on no control
constexpr float kNoticeOkX = 774.0f, kNoticeOkY = 423.0f;
constexpr float kHeaderY = 36.0f, kUndoX = 290.0f, kRedoX = 330.0f, kNextSoundX = 680.0f;

// The n-th card of the page (0..11), two to a row.
float cardX(int n) { return 364.0f + 313.0f * static_cast<float>(n % 2) + 152.0f; }
// The integer division gives the row: card 5 is in row 2, at 166 + 124 + 27 = 317, and card 11 in
// row 5, at 166 + 310 + 27 = 503.
float cardY(int n) { return 166.0f + 62.0f * static_cast<float>(n / 2) + 27.0f; }
float categoryY(int family) { return 163.0f + 20.9f * static_cast<float>(family) + 10.0f; }

// A failed ASSERT leaves only this helper, not the test that called it, so the test would carry on
// with the library closed.
void openLibrary(test::EditorHarness& editor) {
    editor.click(kPresetBoxX, kPresetBoxY);
    ASSERT_TRUE(editor.view->libraryOpen());
}

// Looks among the targets the last paint registered. The harness paints after each gesture, but a
// change made past it needs a paint() before this answers for the new state.
bool hasTarget(const test::EditorHarness& editor, int id) {
    for (const HitTarget& t : editor.view->hitTargets().all())
        if (t.id == id) return true;
    return false;
}

// The sounds on the cards of the page shown, in order.
std::vector<int> shownSounds(const test::EditorHarness& editor) {
    // Card targets carry the sound's index on top of kSoundFirst. The upper bound keeps out other
    // commands whose ids lie beyond the sounds.
    std::vector<int> sounds;
    for (const HitTarget& t : editor.view->hitTargets().all())
        if (t.id >= command::kSoundFirst && t.id < command::kSoundFirst + kSoundCount) sounds.push_back(t.id - command::kSoundFirst);
    return sounds;
}

// Every result, page by page with "›" until the list comes back to its first page.
std::vector<int> allResults(test::EditorHarness& editor) {
    // Expects the list to stand on its first page, since the first sound seen here is what later
    // marks the wrap.
    std::vector<int> all = shownSounds(editor);
    // Without a page-down button the results fit on one page.
    if (all.empty() || !hasTarget(editor, command::kListPageDown)) return all;
    // The bound only keeps the loop finite should the paging never wrap; normally the break below
    // ends it.
    for (int page = 0; page < kSoundCount; ++page) {
        editor.click(kPageDownX, kPageY);
        const std::vector<int> next = shownSounds(editor);
        // A sound is listed once, so meeting the first result again means the list is back on its
        // first page.
        if (next.empty() || next.front() == all.front()) break;
        all.insert(all.end(), next.begin(), next.end());
    }
    return all;
}

// A family is a run of consecutive indices: family 1 is 12 to 23 and family 17 is 204 to 215.
std::vector<int> family(int index) {
    std::vector<int> sounds;
    for (int i = 0; i < kSoundsPerFamily; ++i) sounds.push_back(index * kSoundsPerFamily + i);
    return sounds;
}

// The click opens the entry on whatever text the field has kept, so a repeated search in one
// editor does not start from an empty field.
void search(test::EditorHarness& editor, std::u32string_view text) {
    editor.click(kSearchX, kTopRowY);
    editor.type(text);
}

// Found by comparing the live values with the factory sounds, so it tells what is really set and
// not which card was last clicked.
int loadedSound(const test::EditorHarness& editor) { return kv::matchSound(editor.tune->model().plainSnapshot()); }

// Values that went through the host's normalized form agree up to its rounding.
void expectValues(const test::EditorHarness& editor, const ParamSnapshot& expected, const std::string& what) {
    const ParamSnapshot live = editor.tune->model().plainSnapshot();
    for (int id = 0; id < kParamCount; ++id)
        EXPECT_NEAR(live[static_cast<size_t>(id)], expected[static_cast<size_t>(id)], 1e-9) << what << ", ID " << id;
}

// --- Browsing ---------------------------------------------------------------------------------

std::vector<int> dawnSounds() {   // variant 0 of families 1..17
    // Starts at family 1 because family 0 has names of its own, such as "Glass Lock". The result
    // is 12, 24, ... 204, which is 17 sounds and therefore two pages.
    std::vector<int> sounds;
    for (int f = 1; f < kSoundFamilies; ++f) sounds.push_back(f * kSoundsPerFamily);
    return sounds;
}

// The search compares texts trimmed, with runs of spaces as one space, ASCII letters in either
// case and both Turkish i's as "i". The factory names put two spaces before the variant word.
TEST(LibrarySearch, ListsEverySoundWhoseNameContainsTheTextInIndexOrder) {
    // `expected` is in index order, the order in which the list has to show its results.
    struct Case {
        std::u32string typed;
        std::vector<int> expected;
    };
    // Indices are family times 12 plus variant: "Studio  Quartz" is 1 * 12 + 1 = 13, and the two
    // Turkish Rap sounds are 10 * 12 + 0 = 120 and 10 * 12 + 11 = 131.
    const Case cases[] = {
        {U"dawn", dawnSounds()},
        {U"Dawn", dawnSounds()},
        {U"DAWN", dawnSounds()},
        {U"dawn ", dawnSounds()},
        {U"   dAwN", dawnSounds()},
        {U"studio", family(1)},
        {U"lock", {1}},                     // "Glass Lock"
        {U"studio quartz", {13}},           // "Studio  Quartz"
        {U"Studio  Quartz", {13}},
        {U"turkish   rap  d", {120, 131}},  // "Dawn" and "Dusk"
        {U"r&b", {4}},
        {U"TURKİSH", family(10)},           // capitals typed on a Turkish keyboard
        {U"DRİLL", family(11)},
        {U"drıll", family(11)},             // the dotless "ı" too
        {U"Ş", {}},                         // no name holds it, in either case
        {U" ", family(0)},                  // nothing left to search for: the category's list
        {U"xyz", {}},
    };
    // A new editor for each case, since the search text outlives the closing of its entry.
    for (const Case& c : cases) {
        test::EditorHarness editor;
        openLibrary(editor);
        search(editor, c.typed);
        EXPECT_EQ(allResults(editor), c.expected) << "typed \"" << utf32ToUtf8(c.typed) << "\"";
        // The paging buttons appear only above twelve results: the 17 dawns have them, while a
        // full family of exactly 12 does not.
        EXPECT_EQ(hasTarget(editor, command::kListPageDown), c.expected.size() > 12);
    }
}

// Sets the process's locale to Turkish for the scope, building it into a private folder when the
// system has none (glibc reads LOCPATH on every setlocale).
class TurkishLocale {
public:
    // Tries the installed locale first and builds one only if that fails. A failed build is not
    // reported here: setlocale then leaves the old locale in force, and active() tells the caller.
    TurkishLocale() {
        // Copied into a string at once, because the buffer setlocale returns may be overwritten by
        // the next call.
        previous_ = std::setlocale(LC_ALL, nullptr);
        if (std::setlocale(LC_ALL, kName)) return;
        // The process id keeps test processes running side by side out of each other's folders. A
        // non-empty folder_ also tells the destructor that there is something to undo.
        folder_ = std::filesystem::temp_directory_path() / ("kv-locale-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        // The output folder bears the locale's own name, since glibc looks for a folder of that
        // name under LOCPATH. Given a path with a slash, localedef writes there and not into the
        // system's archive.
        const std::string target = (folder_ / kName).string();
        const char* arguments[] = {"localedef", "-i", "tr_TR", "-f", "UTF-8", target.c_str(), nullptr};
        pid_t child = 0;
        int status = 0;
        // posix_spawnp returns nonzero when it cannot start the tool, and then there is no child
        // to wait for. Otherwise the wait is needed, as the locale files must be complete before
        // setlocale reads them.
        if (::posix_spawnp(&child, "localedef", nullptr, nullptr, const_cast<char* const*>(arguments), environ) == 0)
            ::waitpid(child, &status, 0);
        ::setenv("LOCPATH", folder_.c_str(), 1);
        // Has to follow the setenv, since LOCPATH is what leads this second attempt to the new
        // folder.
        std::setlocale(LC_ALL, kName);
    }
    // Puts the earlier locale back before the built one is deleted, so the process does not go on
    // with a locale whose files are gone.
    ~TurkishLocale() {
        std::setlocale(LC_ALL, previous_.c_str());
        // Empty when the system had the locale; LOCPATH was then never set and must be left alone.
        if (!folder_.empty()) {
            ::unsetenv("LOCPATH");
            std::filesystem::remove_all(folder_);
        }
    }
    // Whether the locale took effect: it lowers "I" to the dotless "ı".
    static bool active() { return std::towlower(L'I') == L'ı'; }

private:
    static constexpr const char* kName = "tr_TR.UTF-8";
    std::string previous_;
    std::filesystem::path folder_;
};

TEST(LibrarySearch, CapitalsFindTheirSoundsUnderATurkishLocaleToo) {
    // Has to live until the end of the test, because its destructor switches the locale back. That
    // also happens when the next line skips the test.
    const TurkishLocale turkish;
    if (!TurkishLocale::active()) GTEST_SKIP() << "no Turkish locale could be made here";
    // Under this locale towlower turns "I" into "ı", so a search that folds case through the
    // locale could treat "DRILL" unlike "drill". All three spellings must give family 11, sounds
    // 132 to 143.
    for (const std::u32string_view typed : {U"DRILL", U"drill", U"Drill"}) {
        test::EditorHarness editor;
        openLibrary(editor);
        search(editor, typed);
        EXPECT_EQ(allResults(editor), family(11)) << utf32ToUtf8(typed);
    }
}

// The entry and the search text are separate: the text filters while the entry is still open, and
// survives when it closes.
TEST(LibrarySearch, TypingFiltersAtOnceAndClosingTheEntryKeepsTheText) {
    test::EditorHarness editor;
    openLibrary(editor);
    search(editor, U"dus");
    // 23 is variant 11 of family 1, the first Dusk in index order.
    EXPECT_EQ(shownSounds(editor).front(), 23);    // "Studio  Dusk": the list follows each key
    EXPECT_EQ(editor.view->entryParam(), command::kSearchField);
    editor.type(U"k");
    EXPECT_EQ(editor.view->entryText(), U"dusk");
    // With an entry open, a click outside goes to the entry. The same click with no entry open
    // cancels the library, which the audition tests rely on.
    editor.click(kOutsideX, kOutsideY);            // closes the entry only
    EXPECT_TRUE(editor.view->libraryOpen());
    EXPECT_EQ(editor.view->entryParam(), -1);
    std::vector<int> dusk;
    // Dusk is variant 11, the last of each family, so the results run from 23 to 215 and need a
    // second page.
    for (int f = 1; f < kSoundFamilies; ++f) dusk.push_back(f * kSoundsPerFamily + 11);
    EXPECT_EQ(allResults(editor), dusk);
    editor.click(kSearchX, kTopRowY);              // reopened on the kept text
    EXPECT_EQ(editor.view->entryText(), U"dusk");
}

TEST(LibraryFavourites, MarksAreSavedBytesAndTheFilterListsThemFromEveryFamily) {
    test::EditorHarness editor;
    openLibrary(editor);
    // The filter button is a toggle: this click switches it on and the one before the first
    // audition switches it off again.
    editor.click(kFilterX, kTopRowY);
    EXPECT_TRUE(shownSounds(editor).empty());   // no favourites yet: "No matches"
    EXPECT_FALSE(hasTarget(editor, command::kListPageDown));
    editor.click(kFilterX, kTopRowY);

    editor.click(cardX(5), cardY(5));          // audition sound 5, then mark it
    editor.clearCalls();
    editor.click(kFavouriteX, kButtonRowY);
    // A favourite is a byte in the model and not a parameter, so the host hears setDirty and no
    // edit.
    EXPECT_EQ(editor.tune->model().favorites[5], 1);
    EXPECT_EQ(editor.count(Kind::setDirty), 1);
    EXPECT_EQ(editor.count(Kind::performEdit), 0);
    // Each mark is made in another family, to show later that the filter looks beyond the chosen
    // category: 8 * 12 + 4 = 100 and 17 * 12 + 11 = 215.
    editor.click(260, categoryY(8));
    editor.click(cardX(4), cardY(4));          // sound 100
    editor.click(kFavouriteX, kButtonRowY);
    editor.click(260, categoryY(17));
    editor.click(cardX(11), cardY(11));        // sound 215
    editor.click(kFavouriteX, kButtonRowY);

    editor.click(kFilterX, kTopRowY);
    EXPECT_EQ(shownSounds(editor), (std::vector<int>{5, 100, 215}));
    search(editor, U"analog");
    EXPECT_EQ(shownSounds(editor), (std::vector<int>{215}));   // a search within the favourites
    // Unmarking goes by the current sound, which is still 215 because neither the filter nor the
    // search loads anything.
    editor.click(kFavouriteX, kButtonRowY);    // the current sound, 215, is unmarked
    // Six backspaces, one for each letter of "analog".
    search(editor, U"\b\b\b\b\b\b");           // back to no search text
    EXPECT_EQ(shownSounds(editor), (std::vector<int>{5, 100}));
    // With no text and no filter the list falls back to the category clicked last, 17.
    editor.click(kFilterX, kTopRowY);          // off again: the family of the category
    EXPECT_EQ(shownSounds(editor), family(17));
}

// The favourites filter with no favourite draws the result area exactly as a search that finds
// nothing: "No matches" and neither cards nor paging buttons.
TEST(LibraryFavourites, TheFilterWithNoFavouritesShowsNoMatches) {
    // Spans the card grid and the row of paging buttons, but not the search field and the filter
    // button above, which differ between the two editors.
    constexpr test::PixelBox kResults{364, 166, 977, 570};
    const auto resultArea = [&](test::EditorHarness& editor) {
        test::TestImage page(editor.width(), editor.height());
        editor.view->paint(page.surface());
        return page.crop(kResults);
    };
    test::EditorHarness searched;
    openLibrary(searched);
    search(searched, U"xyz\r");
    test::EditorHarness filtered;
    openLibrary(filtered);
    filtered.click(kFilterX, kTopRowY);
    ASSERT_TRUE(shownSounds(filtered).empty());
    const test::TestImage shown = resultArea(filtered);
    // No differing pixel is allowed, so a stray card or paging button in either picture would
    // fail.
    EXPECT_EQ(compareImages(shown, resultArea(searched), 0).differingPixels, 0);
    // Two blank areas would be equal as well. This asks for something drawn that stands out from
    // the background at the corner.
    EXPECT_TRUE(test::inkBounds(shown, shown.pixel(0, 0), 40).has_value());
}

TEST(LibraryCategories, OpeningShowsTheLoadedSoundsFamilyAndACategoryClearsSearchAndFilter) {
    test::EditorHarness editor;
    openLibrary(editor);
    EXPECT_EQ(shownSounds(editor), family(0));
    // Auditions a sound outside family 0, so that the next opening has a family other than the
    // initial one to show.
    editor.click(260, categoryY(1));
    editor.click(cardX(0), cardY(0));          // sound 12, "Studio  Dawn"
    editor.click(kKeepX, kButtonRowY);
    EXPECT_FALSE(editor.view->libraryOpen());

    // Changes one value directly in the component, which makes the live values differ from each
    // factory sound.
    editor.setPlain(kHumanize, 3);             // now no sound matches: the last one stays current
    openLibrary(editor);
    EXPECT_EQ(shownSounds(editor), family(1));
    // The mark lands on favorites[12], which proves that sound 12 is still the current one
    // although its values no longer match.
    editor.click(kFavouriteX, kButtonRowY);
    EXPECT_EQ(editor.tune->model().favorites[12], 1);

    // Search and filter are both active before the category is clicked, so the full family below
    // shows that both were cleared.
    search(editor, U"mist");
    editor.click(kFilterX, kTopRowY);
    editor.click(260, categoryY(13));
    EXPECT_EQ(shownSounds(editor), family(13));
    editor.click(kSearchX, kTopRowY);
    EXPECT_EQ(editor.view->entryText(), U"");
}

// The 17 dawns fill one page of 12, sounds 12 to 144, and leave 5 for the second, 156 to 204.
TEST(LibraryPaging, PagesOfTwelveWrapFromTheLastToTheFirst) {
    test::EditorHarness editor;
    openLibrary(editor);
    search(editor, U"dawn");                   // 17 results: pages 1 / 2 and 2 / 2
    // Paging wraps in one direction only: "›" goes from the last page to the first, while "‹" does
    // not go from the first to the last.
    editor.click(kPageUpX, kPageY);            // on the first page "‹" stays there
    EXPECT_EQ(shownSounds(editor).front(), 12);
    EXPECT_EQ(shownSounds(editor).size(), 12u);
    editor.click(kPageDownX, kPageY);
    EXPECT_EQ(shownSounds(editor), (std::vector<int>{156, 168, 180, 192, 204}));
    editor.click(kPageDownX, kPageY);
    EXPECT_EQ(shownSounds(editor).front(), 12);
    editor.click(kPageDownX, kPageY);
    editor.click(kPageUpX, kPageY);
    EXPECT_EQ(shownSounds(editor).front(), 12);
}

// Kept outside the test because the clock is a plain function with no state of its own. The test
// sets it to zero before use.
int clockReads = 0;
std::uint32_t tickCountOne() {
    ++clockReads;
    return 1;
}

TEST(LibraryShuffle, FromASeedOfOneTheFirstShufflesLoadSoundsNineAndTwentyOne) {
    test::EditorHarness editor;
    // Installed before the first shuffle, since that is when the seed is read. With the clock
    // fixed at 1 the sequence is the same in each run.
    LibraryPage::useShuffleClock(*editor.view, tickCountOne);
    clockReads = 0;
    openLibrary(editor);
    // Leaves a search text and the filter on, so that the first shuffle has something to clear.
    search(editor, U"x");
    editor.click(kFilterX, kTopRowY);
    editor.click(kShuffleX, kTopRowY);
    EXPECT_EQ(loadedSound(editor), 9);
    EXPECT_EQ(shownSounds(editor), family(0));   // search and filter are gone
    editor.click(kShuffleX, kTopRowY);
    EXPECT_EQ(loadedSound(editor), 21);
    // Sound 21 lies in family 21 / 12 = 1, so the category follows the sound that was loaded.
    EXPECT_EQ(shownSounds(editor), family(1));
    EXPECT_EQ(clockReads, 1);                    // seeded once, then the sequence goes on
    EXPECT_EQ(editor.view->undoDepth(0), 2);     // each shuffle is an undoable sound load
}

// --- Audition, keep and cancel ----------------------------------------------------------------

TEST(LibraryAudition, CancelClickOutsideAndEscRestoreTheStartingValuesLockedOnesIncluded) {
    // `cancel` is a plain function pointer, which the lambdas below can convert to because they
    // capture nothing.
    struct Case {
        const char* name;
        void (*cancel)(test::EditorHarness&);
    };
    // Esc is tried on both its routes, as a typed character and as a key passed on by the host.
    // For the second, the view must also answer that it has used the key.
    const Case cases[] = {
        {"Cancel", [](test::EditorHarness& e) { e.click(kCancelX, kButtonRowY); }},
        {"click outside", [](test::EditorHarness& e) { e.click(kOutsideX, kOutsideY); }},
        {"Esc", [](test::EditorHarness& e) { e.type(U"\x1b"); }},
        {"host Esc", [](test::EditorHarness& e) { EXPECT_EQ(e.hostKey(0, 6), Steinberg::kResultTrue); }},
    };
    for (const Case& c : cases) {
        test::EditorHarness editor;
        // One undo step and one redo step before the library opens.
        editor.click(kNextSoundX, kHeaderY);
        // Two sound loads and one undo leave exactly one step on each side of the history.
        editor.click(kNextSoundX, kHeaderY);
        editor.click(kUndoX, kHeaderY);
        // These go straight to the component and add no undo steps, so both depths stay at 1 while
        // the values differ from any step in the history.
        editor.setPlain(kRetune, 77);
        editor.setPlain(kMix, 61);
        editor.setPlain(kKey, 4);
        editor.tune->model().presetLocks[kMix] = 1;
        const ParamSnapshot before = editor.tune->model().plainSnapshot();
        openLibrary(editor);
        for (int n : {1, 3, 8}) editor.click(cardX(n), cardY(n));
        // The lock held Mix during the first three auditions. Lifting it lets the next two move
        // Mix, so Cancel has to restore a value that was locked when the library opened.
        editor.tune->model().presetLocks[kMix] = 0;   // the locked Mix moves with these two
        editor.click(260, categoryY(4));
        editor.click(cardX(2), cardY(2));
        editor.click(cardX(7), cardY(7));
        editor.click(kDialogBlankX, kDialogBlankY);   // on no control: nothing happens
        ASSERT_TRUE(editor.view->libraryOpen()) << c.name;
        // Makes sure that Mix really moved; otherwise finding 61 after the cancel would prove
        // nothing.
        ASSERT_NE(editor.plain(kMix), 61) << c.name;

        c.cancel(editor);
        EXPECT_FALSE(editor.view->libraryOpen()) << c.name;
        expectValues(editor, before, c.name);
        // Checking the values alone would miss auditions left behind in the history, or a redo
        // step lost when the first audition was loaded.
        EXPECT_EQ(editor.view->undoDepth(0), 1) << c.name << ": the auditions are no undo steps";
        EXPECT_EQ(editor.view->redoDepth(0), 1) << c.name << ": and the redo step is back";
    }
}

// With the undo history full, auditions push its oldest steps out; "Cancel" brings them back.
TEST(LibraryAudition, CancelKeepsEveryUndoStepMadeBeforeTheLibraryOpened) {
    // After filling the history and undoing once there are 63 undo steps and 1 redo step. Three
    // auditions would make 66, so at the limit of 64 the two oldest fall out and the redo step is
    // gone.
    test::EditorHarness editor;
    const ParamSnapshot first = editor.tune->model().plainSnapshot();
    for (int i = 0; i < View::kUndoDepth; ++i) editor.click(kNextSoundX, kHeaderY);   // sounds 1..64
    editor.click(kUndoX, kHeaderY);
    ASSERT_EQ(loadedSound(editor), 63);
    openLibrary(editor);
    for (int n : {2, 5, 9}) editor.click(cardX(n), cardY(n));
    // These two lines confirm that the history really overflowed, which is the situation the test
    // is about.
    ASSERT_EQ(editor.view->undoDepth(0), View::kUndoDepth);
    ASSERT_EQ(editor.view->redoDepth(0), 0);
    editor.click(kCancelX, kButtonRowY);

    EXPECT_EQ(editor.view->undoDepth(0), View::kUndoDepth - 1);
    EXPECT_EQ(editor.view->redoDepth(0), 1);
    editor.click(kRedoX, kHeaderY);
    EXPECT_EQ(loadedSound(editor), 64);
    // One undo for each of the 64 steps. The starting values come back only if the two oldest
    // steps that the auditions pushed out were restored.
    for (int i = 0; i < View::kUndoDepth; ++i) editor.click(kUndoX, kHeaderY);
    expectValues(editor, first, "back at the first step");
}

TEST(LibraryAudition, ClosingTheEditorWithTheLibraryOpenCancels) {
    static host::Xvfb server(1400, 900);
    test::EditorHarness editor;
    host::EditorHost host(server.displayName());
    // Needs a real window on the virtual display, because closing the editor is tested through the
    // host removing the view.
    ASSERT_TRUE(host.attach(editor.view));
    editor.click(kNextSoundX, kHeaderY);
    editor.setPlain(kMix, 61);
    const ParamSnapshot before = editor.tune->model().plainSnapshot();
    openLibrary(editor);
    editor.click(cardX(6), cardY(6));
    editor.click(cardX(7), cardY(7));
    // Removing the view ends the audition as Cancel does: the values go back to `before` and only
    // the step made by the header's button remains.
    host.remove();

    EXPECT_FALSE(editor.view->libraryOpen());
    expectValues(editor, before, "closed while auditioning");
    EXPECT_EQ(editor.view->undoDepth(0), 1);
    ASSERT_TRUE(host.attach(editor.view));
    // The targets still date from the last paint, so the check for the Cancel button needs a new
    // one.
    editor.paint();
    EXPECT_FALSE(hasTarget(editor, command::kCancelLibrary));   // opened again on the main page
    host.remove();
}

TEST(LibraryAudition, DoubleClickLoadsAndClosesKeepAndResetClose) {
    test::EditorHarness editor;
    openLibrary(editor);
    // Family 6, card 3 is sound 6 * 12 + 3 = 75. The double click sends an ordinary click first,
    // so the sound is auditioned before the second press keeps it and closes the library.
    editor.click(260, categoryY(6));
    editor.doubleClick(cardX(3), cardY(3));
    EXPECT_FALSE(editor.view->libraryOpen());
    EXPECT_EQ(loadedSound(editor), 75);

    // The library opens on the family of sound 75, so card 5 is 6 * 12 + 5 = 77.
    openLibrary(editor);
    editor.click(cardX(5), cardY(5));
    editor.click(kKeepX, kButtonRowY);
    EXPECT_FALSE(editor.view->libraryOpen());
    EXPECT_EQ(loadedSound(editor), 77);

    // Key shows that Reset reaches values beyond the sound's own: sound 77 is still recognised
    // with Key at 5, as the last check after the undo confirms.
    editor.setPlain(kKey, 5);
    editor.setPlain(kBypass, 1);
    openLibrary(editor);
    editor.click(kResetX, kButtonRowY);
    EXPECT_FALSE(editor.view->libraryOpen());
    // Reset keeps "Bypass", as loading a preset does.
    ParamSnapshot defaultsBypassed = defaultPlainValues();
    defaultsBypassed[kBypass] = 1;
    expectValues(editor, defaultsBypassed, "Reset");
    editor.click(290, 36);                      // undo
    EXPECT_EQ(editor.plain(kKey), 5);
    EXPECT_EQ(loadedSound(editor), 77);
}

// --- Preset files -----------------------------------------------------------------------------

class LibraryPresets : public ::testing::Test {
protected:
    // Puts the recording double in place of the desktop's dialogs before the test touches the
    // library, so no chooser window opens.
    void SetUp() override {
        auto recording = std::make_unique<test::RecordingDialogs>();
        // Taken before the move, since the view then owns the object. The pointer stays good for
        // as long as the view keeps these dialogs.
        dialogs = recording.get();
        editor.view->useDialogs(std::move(recording));
        // Process id and test name together give each test its own folder, even when several test
        // processes run at once.
        folder = std::filesystem::temp_directory_path() /
                 ("kv-library-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Writes the tag and then the doubles as they lie in memory, with no count or padding. The tag
    // "KVV1" and 350 values make 4 + 350 * 8 = 2804 bytes.
    void writeFile(const std::filesystem::path& path, std::string_view tag, const std::vector<double>& values) {
        std::ofstream out(path, std::ios::binary);
        out.write(tag.data(), static_cast<std::streamsize>(tag.size()));
        for (double v : values) out.write(reinterpret_cast<const char*>(&v), sizeof v);
    }

    test::EditorHarness editor;
    // Not owned; it points into the view held by `editor`.
    test::RecordingDialogs* dialogs = nullptr;
    std::filesystem::path folder;
};

TEST_F(LibraryPresets, SaveThenLoadRestoresEveryValueButBypassAndLocksDoNotApply) {
    editor.setPlain(kRetune, 77);
    editor.setPlain(kFormant, -1.25);
    editor.setPlain(kTranspose, 5);
    editor.setPlain(kScale, 2);
    editor.setPlain(kMix, 60);
    editor.setPlain(kReference, 432);   // no sound writes it
    editor.tune->model().presetLocks[kMix] = 1;
    const ParamSnapshot saved = editor.tune->model().plainSnapshot();

    openLibrary(editor);
    editor.click(kSaveX, kButtonRowY);
    ASSERT_EQ(dialogs->requests.size(), 1u);
    const test::RecordingDialogs::Request save = dialogs->lastRequest();
    EXPECT_EQ(save.kind, DialogKind::saveFile);
    EXPECT_EQ(save.filter.name, "Kelvora Preset (*.kelvora)");
    EXPECT_EQ(save.filter.pattern, "*.kelvora");
    EXPECT_EQ(save.defaultExtension, "kelvora");
    EXPECT_EQ(save.replaceQuestion, "A file with this name already exists. Replace it?");
    // Plays the user's answer to the open chooser, and only then is the file written.
    const std::filesystem::path file = folder / "Mine.kelvora";
    dialogs->choose(file);
    EXPECT_EQ(std::filesystem::file_size(file), kPresetFileSize);
    EXPECT_TRUE(editor.view->libraryOpen());   // Save keeps the library open
    editor.click(kKeepX, kButtonRowY);

    // Four of the saved values are changed and Formant and Scale are left alone, which is what the
    // count of performed edits relies on later.
    editor.setPlain(kRetune, 10);
    editor.setPlain(kTranspose, -3);
    editor.setPlain(kMix, 20);
    editor.setPlain(kBypass, 1);
    editor.setPlain(kReference, 445);
    const ParamSnapshot changed = editor.tune->model().plainSnapshot();
    openLibrary(editor);
    editor.clearCalls();
    editor.click(kLoadX, kButtonRowY);
    ASSERT_EQ(dialogs->requests.size(), 2u);
    EXPECT_EQ(dialogs->lastRequest().kind, DialogKind::openFile);
    EXPECT_EQ(dialogs->lastRequest().filter.name, "Kelvora Preset (*.kelvora)");
    EXPECT_EQ(dialogs->lastRequest().filter.pattern, "*.kelvora");
    EXPECT_TRUE(editor.view->libraryOpen());   // until the chooser answers
    dialogs->choose(file);
    // choose() answers past the harness's gestures, so nothing has painted the result yet.
    editor.paint();

    EXPECT_FALSE(editor.view->libraryOpen());
    EXPECT_EQ(dialogs->requests.size(), 2u);   // no warning
    // Mix is expected back at 60 although it is still locked: locks apply to sounds and not to
    // preset files. Only Bypass keeps its present value.
    ParamSnapshot expected = saved;
    expected[kBypass] = 1;
    expectValues(editor, expected, "loaded");
    EXPECT_EQ(editor.count(Kind::startGroupEdit), 1);
    EXPECT_EQ(editor.count(Kind::performEdit), 4);   // Retune, Transpose, Mix and Reference
    editor.click(290, 36);                           // undo: the values before the load
    EXPECT_NEAR(editor.plain(kRetune), changed[kRetune], 1e-9);
    EXPECT_NEAR(editor.plain(kMix), changed[kMix], 1e-9);
}

TEST_F(LibraryPresets, TheReplaceQuestionIsAskedInTheEditorsLanguage) {
    // Sets the saved language directly; the tick is what makes the view take it up.
    editor.tune->model().uiTurkish = 1;
    editor.view->displayTick();
    openLibrary(editor);
    editor.click(kSaveX, kButtonRowY);
    EXPECT_EQ(dialogs->lastRequest().replaceQuestion, "Bu adda bir dosya zaten var. Değiştirilsin mi?");
    EXPECT_EQ(dialogs->lastRequest().filter.name, "Kelvora Preset (*.kelvora)");
}

TEST_F(LibraryPresets, ABrokenFileShowsTheWarningClosesTheLibraryAndChangesNothing) {
    // The lambda gives the snapshot a name, so that begin() and end() come from the same object
    // and not from two temporaries.
    std::vector<double> good = [] {
        const ParamSnapshot defaults = defaultPlainValues();
        return std::vector<double>(defaults.begin(), defaults.end());
    }();
    std::vector<double> shortByOne(good.begin(), good.end() - 1);
    std::vector<double> transposeThirteen = good;
    // One value out of range has to refuse the whole file. The other values are defaults, so
    // Retune at 77 would show a partial load.
    transposeThirteen[kTranspose] = 13;
    // A null `values` means that no file is written, which is not the same as an empty file.
    struct Case {
        const char* name;
        std::string_view tag;
        const std::vector<double>* values;
    };
    // Has to outlive the cases, as they keep only its address.
    const std::vector<double> none;
    const Case cases[] = {{"unknown tag", "KVX1", &good},
                          {"empty file", "", &none},
                          {"three bytes", "KVV", &none},
                          {"349 doubles", "KVV1", &shortByOne},
                          {"Transpose 13", "KVV1", &transposeThirteen},
                          {"no such file", "", nullptr}};
    editor.setPlain(kRetune, 77);
    const ParamSnapshot before = editor.tune->model().plainSnapshot();
    for (const Case& c : cases) {
        const std::filesystem::path file = folder / (std::string(c.name) + ".kelvora");
        if (c.values) writeFile(file, c.tag, *c.values);
        // Opened anew for each case, because a failed load closes the library.
        openLibrary(editor);
        editor.clearCalls();
        editor.click(kLoadX, kButtonRowY);
        dialogs->choose(file);
        editor.paint();
        EXPECT_EQ(dialogs->lastRequest().kind, DialogKind::warning) << c.name;
        EXPECT_EQ(dialogs->lastRequest().text, "Could not read or write this preset.") << c.name;
        EXPECT_FALSE(editor.view->libraryOpen()) << c.name;
        EXPECT_EQ(editor.count(Kind::performEdit), 0) << c.name;
        // Compared exactly and not within a tolerance, since a refused file must not even write
        // the same values again through the host's normalized form.
        EXPECT_EQ(editor.tune->model().plainSnapshot(), before) << c.name;
        // Closes the warning, so that the next case's Load does not find a dialog still open.
        dialogs->dismiss();
    }
}

// Unlike a failed load, a failed save leaves the library open, so the user can try another place.
TEST_F(LibraryPresets, AFileThatCannotBeWrittenShowsTheWarningAndTheLibraryStays) {
    openLibrary(editor);
    editor.click(kSaveX, kButtonRowY);
    dialogs->choose(folder / "no such folder" / "Mine.kelvora");
    editor.paint();
    EXPECT_EQ(dialogs->lastRequest().kind, DialogKind::warning);
    EXPECT_EQ(dialogs->lastRequest().text, "Could not read or write this preset.");
    EXPECT_TRUE(editor.view->libraryOpen());
    // The missing folder must not be created on the way to writing the file.
    EXPECT_FALSE(std::filesystem::exists(folder / "no such folder"));
}

TEST_F(LibraryPresets, CancelledChoosersSayNothingAndASecondRequestWaitsForTheFirst) {
    openLibrary(editor);
    editor.click(kSaveX, kButtonRowY);
    editor.click(kLoadX, kButtonRowY);     // the save chooser is still open: nothing else starts
    // The view holds the second request back itself: the double has neither recorded a new one nor
    // counted a refusal.
    EXPECT_EQ(dialogs->requests.size(), 1u);
    EXPECT_EQ(dialogs->refusedRequests, 0);
    // A notice would replace the cards' targets, so finding cards proves that none is shown.
    EXPECT_FALSE(shownSounds(editor).empty());   // and no notice covers the list
    dialogs->dismiss();
    editor.paint();
    EXPECT_TRUE(editor.view->libraryOpen());

    editor.clearCalls();
    editor.click(kLoadX, kButtonRowY);
    // The same dismissal has a different outcome for each button: after Save the library stayed,
    // after Load it closes.
    dialogs->dismiss();
    editor.paint();
    EXPECT_FALSE(editor.view->libraryOpen());   // "Load" closes after any attempt
    EXPECT_EQ(dialogs->requests.size(), 2u);
    EXPECT_EQ(editor.count(Kind::performEdit), 0);
}

// Where the desktop has no dialog tool the library shows its own notice: only it is clickable,
// and the next click or Esc takes it away, leaving the library as it was.
TEST_F(LibraryPresets, WithoutADialogToolTheLibrarySaysSoItself) {
    dialogs->toolAvailable = false;
    openLibrary(editor);
    // An audition is left pending, to show that taking the notice away neither cancels nor keeps
    // it.
    editor.click(cardX(4), cardY(4));
    const ParamSnapshot auditioned = editor.tune->model().plainSnapshot();
    struct Case {
        const char* name;
        float buttonX;
        void (*dismiss)(test::EditorHarness&);
    };
    // Outside the notice, these clicks and Esc would cancel the library or load sound 0. Each must
    // only take the notice away.
    const Case cases[] = {
        {"Save, OK", kSaveX, [](test::EditorHarness& e) { e.click(kNoticeOkX, kNoticeOkY); }},
        {"Load, Esc", kLoadX, [](test::EditorHarness& e) { e.type(U"\x1b"); }},
        {"Load, click outside", kLoadX, [](test::EditorHarness& e) { e.click(kOutsideX, kOutsideY); }},
        {"Save, click on a card behind it", kSaveX, [](test::EditorHarness& e) { e.click(cardX(0), cardY(0)); }},
    };
    for (const Case& c : cases) {
        editor.click(c.buttonX, kButtonRowY);
        // The complete list is compared, so a card or button that could still be clicked behind
        // the notice would show up as an extra id.
        std::vector<int> ids;
        for (const HitTarget& t : editor.view->hitTargets().all()) ids.push_back(t.id);
        EXPECT_EQ(ids, (std::vector<int>{-2, command::kNoticeOk})) << c.name;
        c.dismiss(editor);
        EXPECT_TRUE(editor.view->libraryOpen()) << c.name;
        EXPECT_EQ(shownSounds(editor), family(0)) << c.name;
        EXPECT_EQ(editor.tune->model().plainSnapshot(), auditioned) << c.name;
    }
    // The view finds out that there is no tool before it asks for a dialog, so no request was even
    // refused.
    EXPECT_TRUE(dialogs->requests.empty());
    EXPECT_EQ(dialogs->refusedRequests, 0);
}

TEST(LibraryPresetsWithoutDialogs, AnEditorWithNoDialogsAtAllShowsTheNoticeToo) {
    test::EditorHarness editor;   // never attached: the desktop's dialogs were never made
    openLibrary(editor);
    editor.click(kLoadX, kButtonRowY);
    EXPECT_TRUE(hasTarget(editor, command::kNoticeOk));
    EXPECT_TRUE(editor.view->libraryOpen());
}

TEST_F(LibraryPresets, AFailureTheWarningBoxCannotShowIsToldInTheLibrary) {
    openLibrary(editor);
    editor.click(kLoadX, kButtonRowY);
    // The order matters: switched off before the click, Load would show the notice straight away
    // and there would be no chooser to answer.
    dialogs->toolAvailable = false;   // the tool went away while its chooser was open
    dialogs->choose(folder / "missing.kelvora");
    editor.paint();
    // A failed load otherwise closes the library. Here it has to stay open, because the notice is
    // drawn in it and is the only report of the failure.
    EXPECT_TRUE(editor.view->libraryOpen());
    EXPECT_TRUE(hasTarget(editor, command::kNoticeOk));
    editor.click(kNoticeOkX, kNoticeOkY);
    EXPECT_FALSE(hasTarget(editor, command::kNoticeOk));
}

} // namespace
} // namespace kv
