// The texts of the Pattern and Scale lab pages. The pattern toolbar's own pairs are the status
// row's (editor/texts.h); the refusal of a tuning file is the Scala reader's.
#pragma once

#include "component/text_pair.h"

#include <array>
#include <string_view>

namespace kv::text {

inline constexpr TextPair kClearPage{"Clear page", "Sayfayı sil"};
inline constexpr TextPair kImportScala{"Import .scl", ".scl içe aktar"};
inline constexpr TextPair kZeroOffsets{"Zero offsets", "Akordu sıfırla"};

// The same in both languages.
inline constexpr std::string_view kOctaveDown = "− 8va";
inline constexpr std::string_view kOctaveUp = "+ 8va";
inline constexpr std::array<std::string_view, 3> kMakamNames{"Rast", "Hicaz", "Segâh"};

} // namespace kv::text
