// The sound library: a modal dialog over the whole editor to browse, search, audition and keep
// the factory sounds, mark favourites and open or save preset files.
#pragma once

#include "engine/param_ids.h"

#include <cstdint>
#include <string>

namespace kv {

class View;

struct LibraryState {
    bool libraryOpen = false;
    int currentSound = 0;     // the sound regarded as loaded
    int category = 0;         // family shown without a search or the favourites filter
    int scroll = 0;           // first result shown, a multiple of 12
    bool favouritesOnly = false;
    std::u32string searchText;
    std::uint32_t shuffleState = 0;   // 0: not seeded yet
    ParamSnapshot startingValues{};   // the live values when the library opened ("Cancel")
};

struct LibraryPage {
    static void open(View& view);
    static void close(View& view);
    static void drawLibrary(View& view);
    // Every click while the library is open comes here; -1 is a click outside the dialog.
    static void command(View& view, int id, bool doubleClick);
};

} // namespace kv
