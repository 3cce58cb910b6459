// The texts of the sound library. Its title is the frame's (editor/texts.h); the preset files'
// failure message is the preset reader's, the same in both languages (component/preset_file.h).
#pragma once

#include "component/text_pair.h"

namespace kv::text {

inline constexpr TextPair kSearchPlaceholder{"Search presets…", "Ayar ara…"};
inline constexpr TextPair kFavouritesFilter{"★  Favorites", "★  Favoriler"};
inline constexpr TextPair kShuffle{"Shuffle", "Rastgele"};
inline constexpr TextPair kNoMatches{"No matches", "Eşleşme yok"};
inline constexpr TextPair kLibraryHelp{"Click to audition. Cancel restores the starting sound.",
                                       "Dinlemek için tıkla. İptal başlangıç sesini geri getirir."};
inline constexpr TextPair kLoadPreset{"Load", "Yükle"};
inline constexpr TextPair kSavePreset{"Save", "Kaydet"};
inline constexpr TextPair kResetAll{"Reset", "Sıfırla"};
inline constexpr TextPair kFavourite{"★  Favorite", "★  Favori"};
inline constexpr TextPair kCancel{"Cancel", "İptal"};
inline constexpr TextPair kKeepSound{"Keep sound", "Uygula"};

// Asked by the save chooser before a name with ".kelvora" appended replaces an existing file.
inline constexpr TextPair kReplaceQuestion{"A file with this name already exists. Replace it?",
                                           "Bu adda bir dosya zaten var. Değiştirilsin mi?"};


} // namespace kv::text
