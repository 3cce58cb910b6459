// The editor's colours: the eight theme entries every page reads, and the fixed colours that do
// not change with the theme.
#pragma once

#include "editor/canvas.h"

namespace kv {

struct Palette {
    Colour text;       // primary text, icons, selected values
    Colour textDim;    // labels, hints, help line, unselected tabs
    Colour line;       // borders, separators, grids, disabled icons, hovered fills
    Colour control;    // resting fill of buttons and value boxes, entry field
    Colour page;       // window background, preset box
    Colour panel;      // header band, panels, pop-up lists, dialogs
    Colour accent;     // selection, active state, hover highlight, lit values
    Colour accent2;    // part of the logo, lock marks, bypass dot
};

inline constexpr Palette kDarkPalette{0xF1F4F6, 0xA1AFB9, 0x333B51, 0x20273A, 0x0D101A, 0x191E2C, 0x81FFDA, 0xB8A4FF};
inline constexpr Palette kLightPalette{0x152330, 0x485865, 0xB8C3CA, 0xE8EEF2, 0xD2DCE2, 0xF8FBFD, 0x006D63, 0x6642C2};

inline const Palette& paletteFor(bool darkTheme) { return darkTheme ? kDarkPalette : kLightPalette; }

// Theme-independent colours.
inline constexpr Colour kBrightAccent = 0x81FFDA;    // first accent as a bright fill
inline constexpr Colour kBrightAccent2 = 0xB8A4FF;   // second accent as a bright fill
inline constexpr Colour kLightOnColour = 0xF3F6FF;   // light text on coloured fills
inline constexpr Colour kDarkOnColour = 0x0A0D10;    // dark text and marks on bright fills

} // namespace kv
