#include "editor/pages/library.h"

#include "component/banks.h"
#include "component/factory_sounds.h"
#include "component/live_edit.h"
#include "component/param_catalogue.h"
#include "component/tune.h"
#include "editor/commands.h"
#include "editor/host_edits.h"
#include "editor/texts.h"
#include "editor/view.h"
#include "platform/x11/x11_window.h"

#include <algorithm>
#include <chrono>

namespace kv {
namespace {

constexpr Rect kDialog{145, 75, 870, 600};
// A click inside the dialog on no control hits this target, which does nothing.
constexpr int kDialogBackground = -2;

} // namespace

void LibraryPage::open(View& view) {
    const ParamSnapshot live = view.liveValues();
    const int matched = view.matchSound(live);
    if (matched >= 0) view.library_.currentSound = matched;
    view.library_.startingValues = live;
    view.library_.category = view.library_.currentSound / kSoundsPerFamily;
    view.library_.scroll = 0;
    view.library_.searchText.clear();
    view.library_.favouritesOnly = false;
    view.library_.libraryOpen = true;
}

void LibraryPage::close(View& view) {
    view.library_.libraryOpen = false;
    if (view.interaction_.entryParam == command::kSearchField) view.interaction_.entryParam = -1;
}

void LibraryPage::command(View& view, int id, bool doubleClick) {
    using namespace command;
    if (id >= kSoundFirst && id < kSoundFirst + kSoundCount) {
        view.loadSound(id - kSoundFirst);
        if (doubleClick) close(view);
        return;
    }
    if (id >= kCategoryFirst && id < kCategoryFirst + kSoundFamilies) {
        view.library_.category = id - kCategoryFirst;
        view.library_.searchText.clear();
        view.library_.favouritesOnly = false;
        view.library_.scroll = 0;
        return;
    }
    switch (id) {
    case kLibrary:
    case kKeepSound: close(view); break;
    case kNone:
    case kCancelLibrary:
        view.applyValues(view.library_.startingValues);
        close(view);
        break;
    case kResetAll: {
        View::BulkEdit bulk(*view.edits_);
        view.edits_->armUndo(view.liveValues());
        sendChangedValues(view.tune_.model(), defaultPlainValues(), *view.edits_);
        close(view);
        break;
    }
    case kShuffle: {
        if (view.library_.shuffleState == 0) {
            const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
            view.library_.shuffleState = static_cast<std::uint32_t>(ticks.count());
        }
        view.library_.shuffleState = view.library_.shuffleState * 1664525u + 1013904223u;
        const int sound = static_cast<int>((view.library_.shuffleState >> 8) % static_cast<std::uint32_t>(kSoundCount));
        view.loadSound(sound);
        view.library_.category = sound / kSoundsPerFamily;
        view.library_.searchText.clear();
        view.library_.favouritesOnly = false;
        view.library_.scroll = 0;
        break;
    }
    case kFavourite: toggleFavorite(view.tune_.model(), *view.edits_, view.library_.currentSound); break;
    case kSearchField:
        view.interaction_.entryParam = kSearchField;
        view.interaction_.entryText = view.library_.searchText;
        if (view.window_) view.window_->takeFocus();
        break;
    case kListPageUp: view.library_.scroll = std::max(0, view.library_.scroll - 12); break;
    case kListPageDown: view.library_.scroll += 12; break;
    case kFavouritesFilter:
        view.library_.favouritesOnly = !view.library_.favouritesOnly;
        view.library_.scroll = 0;
        break;
    case kSavePreset:
    case kOpenPreset:
    default: break;
    }
}

void LibraryPage::drawLibrary(View& view) {
    const Palette& p = *view.palette_;
    Canvas& canvas = view.canvas_;
    view.hitTargets_.clear();
    canvas.fillRoundRect({0, 0, kDesignWidth, kDesignHeight}, 0x040607, 0.0f, 0.72f);
    view.addHitTarget(kDialogBackground, kDialog);
    canvas.fillRoundRect(kDialog, p.panel, 18.0f);
    canvas.strokeRoundRect(kDialog, p.line, 18.0f, 1.0f, 1.0f);
    canvas.text(view.local(text::kLibraryTitle), {173, 93, 260, 44}, 25.0f, p.text, 650, kAlignLeft, 1.0f, Face::display);
}

} // namespace kv
