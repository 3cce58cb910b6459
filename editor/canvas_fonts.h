// The fonts the Linux canvas draws with: every font file of one folder (the bundle's
// Contents/Resources/fonts) in a fontconfig configuration and a Pango font map of their own, so
// the editor looks the same on every machine and the host's fonts and fontconfig stay untouched.
// A character that no loaded font has is drawn as Pango's box for a missing glyph; a folder
// without fonts gives a library that lays out nothing. Editor thread only.
#pragma once

#include "editor/canvas.h"

#include <string>
#include <string_view>
#include <vector>

// Opaque Pango types, so that this header needs no Pango include path.
typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoFontMap PangoFontMap;

namespace kv {

// Which loaded files draw a text, and how many of its characters no loaded font has.
struct FontCoverage {
    std::vector<std::string> files;   // in order of first use, each once
    int missingGlyphs = 0;
};

class FontLibrary {
public:
    explicit FontLibrary(const std::string& fontDirectory);
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    int loadedFileCount() const { return loadedFileCount_; }

    // A context over the library's fonts whose text measures the same in user units under any
    // transform: no hinting of outlines or metrics, glyph positions not rounded, language fixed
    // rather than taken from the process locale. The caller unrefs it; null when no font was
    // loaded or Pango has no FreeType font map.
    PangoContext* newContext() const;
    // `face` at `weight` with an absolute size of `size` user units; the caller frees it.
    static PangoFontDescription* newDescription(Face face, int weight, int size);

    FontCoverage coverage(std::string_view utf8, Face face, int weight) const;

private:
    PangoFontMap* fontMap_ = nullptr;
    int loadedFileCount_ = 0;
};

} // namespace kv
