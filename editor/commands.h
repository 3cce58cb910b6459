// The editor's control identifiers above the parameters (0..349 name parameters themselves).
// A click on a target sends its identifier to the command dispatcher.
#pragma once

namespace kv::command {

// Both special values are negative, so they cannot collide with a parameter identifier, which
// starts at 0.
inline constexpr int kNone = -1;
// A target that is no control: what it covers is not clickable, and a click on it does nothing.
inline constexpr int kNotAControl = -2;
// The first value above the parameters' range, so a comparison with 350 tells commands from
// parameters.
inline constexpr int kPreviousSound = 350;
inline constexpr int kLibrary = 351;
inline constexpr int kNextSound = 352;
inline constexpr int kBankA = 353;
inline constexpr int kBankB = 354;
inline constexpr int kCopyBank = 355;
inline constexpr int kUndo = 356;
inline constexpr int kRedo = 357;
inline constexpr int kZoom = 358;
inline constexpr int kFreeze = 359;
inline constexpr int kTheme = 360;
inline constexpr int kMonitorZoom = 361;
inline constexpr int kAnalysis = 362;
inline constexpr int kAnalysisReset = 363;
inline constexpr int kNaturalSound = 364;
inline constexpr int kRobotSound = 365;
inline constexpr int kLanguage = 366;
inline constexpr int kMonitorView = 367;
inline constexpr int kMonitorExpand = 368;
// 369 has no name here; the numbering continues at 370.
inline constexpr int kSavePreset = 370;
inline constexpr int kOpenPreset = 371;
inline constexpr int kResetAll = 372;
inline constexpr int kImportScala = 373;
// Four consecutive identifiers. kOctaveUp follows directly at 378, so the block cannot grow in
// place.
inline constexpr int kScalePresetFirst = 374;   // 374..377
inline constexpr int kOctaveUp = 378;
inline constexpr int kOctaveDown = 379;
inline constexpr int kClearPage = 380;
inline constexpr int kAnalysisSource = 381;
inline constexpr int kApplySuggestion = 382;
inline constexpr int kShuffle = 383;
inline constexpr int kFavourite = 384;
inline constexpr int kSearchField = 385;
inline constexpr int kCancelLibrary = 386;
inline constexpr int kListPageUp = 387;
inline constexpr int kListPageDown = 388;
inline constexpr int kFavouritesFilter = 389;
inline constexpr int kNoticeOk = 390;   // the editor's own notice
// The last of the six is 500 + 5 = 505; the values from 506 to 519 are free before the popup
// items.
inline constexpr int kTabFirst = 500;           // 500..505
inline constexpr int kTabCount = 6;
// 520 + 31 = 551 is the last item. Raising the count above 40 would run into kCategoryFirst at
// 560.
inline constexpr int kPopupItemFirst = 520;     // 520..551
inline constexpr int kPopupItemCount = 32;
// Eighteen identifiers, with just 578 and 579 free before the sounds begin.
inline constexpr int kCategoryFirst = 560;      // 560..577
// Room for 216 sounds; more than 230 would reach kNoteMapFirst.
inline constexpr int kSoundFirst = 580;         // 580..795
// Twelve identifiers, one for each note of an octave.
inline constexpr int kNoteMapFirst = 810;       // 810..821
// Sixteen identifiers, matching kPatternStepCount: 830 + 15 = 845.
inline constexpr int kPatternStepFirst = 830;   // 830..845
inline constexpr int kPatternStepCount = 16;
inline constexpr int kContextMenu = 920;
inline constexpr int kMorphStrip = 925;
inline constexpr int kKeepSound = 927;
inline constexpr int kDetailPanel = 928;
inline constexpr int kPatternPagePrevious = 929;
inline constexpr int kPatternPageNext = 930;
inline constexpr int kPatternCopy = 931;
inline constexpr int kPatternPaste = 932;
inline constexpr int kPatternCapture = 933;
inline constexpr int kPatternSnap = 934;
inline constexpr int kResetSelectedKey = 935;
inline constexpr int kOutputTrace = 936;
inline constexpr int kEcoDisplay = 937;
inline constexpr int kResetMeters = 938;
// Six consecutive identifiers, the highest block in this list.
inline constexpr int kDetailSectionFirst = 970;   // 970..975

} // namespace kv::command
