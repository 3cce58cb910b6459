// The sound library: a modal dialog over the whole editor to browse, search, audition and keep
// the factory sounds, mark favourites and open or save preset files.
#pragma once

#include "editor/canvas.h"
#include "engine/param_ids.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

class View;

// The steady clock in milliseconds, cut to 32 bits: the shuffle's first seed.
std::uint32_t millisecondTicks();

struct LibraryState {
    bool libraryOpen = false;
    int currentSound = 0;     // the sound regarded as loaded
    int category = 0;         // family shown without a search or the favourites filter
    int scroll = 0;           // first result shown, a multiple of 12
    bool favouritesOnly = false;
    std::u32string searchText;
    std::uint32_t shuffleState = 0;   // 0: not seeded yet
    std::uint32_t (*seedClock)() = millisecondTicks;
    // What "Cancel" restores: the live values and the active bank's edit history at the opening,
    // so that cancelled auditions leave no undo step and push no earlier one out.
    ParamSnapshot startingValues{};
    int startingBank = 0;
    std::vector<ParamSnapshot> startingUndo;
    std::vector<ParamSnapshot> startingRedo;
};

struct LibraryPage {
    static void open(View& view);
    static void close(View& view);
    // "Cancel", Esc, a click outside the dialog and the editor closing: back to the values and
    // the edit history of the opening, then close.
    static void cancel(View& view);
    static void drawLibrary(View& view);
    // Every click while the library is open comes here; -1 is a click outside the dialog.
    static void command(View& view, int id, bool doubleClick);
    // The clock the shuffle is first seeded from (tests give a fixed one).
    static void useShuffleClock(View& view, std::uint32_t (*clock)());

private:
    static void savePreset(View& view);
    static void openPreset(View& view);
    static bool showPresetFailure(View& view);
    static void drawCategories(View& view);
    static void drawCard(View& view, int sound, Rect card);
};

} // namespace kv
