/*
 * Loads the font files of one folder into a private fontconfig configuration, puts a Pango
 * FreeType font map on top of it, and hands out contexts and descriptions whose text measures
 * without rounding. The constructor does all the loading; a failure there shows later as a null
 * result from newContext, which checks both the font map and the file count. coverage sets up its
 * layout from the same context and description functions that callers use, then reads the shaped
 * runs back to learn which files supplied the glyphs.
 */
#include "editor/canvas_fonts.h"

#include "editor/canvas_gobject.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <filesystem>

namespace kv {
namespace {

// DejaVu Sans follows each face for the arrows, box lines, stars and other symbols that the
// shipped faces lack.
const char* familyList(Face face) {
    // The ui case leaves the switch for the final return, so a value outside the enumerators gets
    // Inter too.
    switch (face) {
    case Face::display: return "League Spartan,DejaVu Sans";
    case Face::mono: return "JetBrains Mono,DejaVu Sans";
    case Face::ui: break;
    }
    return "Inter,DejaVu Sans";
}

std::vector<std::string> fontFilesIn(const std::string& directory) {
    std::vector<std::string> files;
    std::error_code error;
    // With the error_code overload, a folder that cannot be opened gives an empty list instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file(error) && (extension == ".otf" || extension == ".ttf")) {
            files.push_back(entry.path().string());
        }
    }
    // Directory order is unspecified; sorting makes the load order the same on every machine.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

FontLibrary::FontLibrary(const std::string& fontDirectory) {
    FcConfig* config = FcConfigCreate();
    // The count stays 0 and the font map null, so newContext returns null.
    if (config == nullptr) return;
    for (const std::string& file : fontFilesIn(fontDirectory)) {
        // Counts the files fontconfig accepted, which may be fewer than the folder holds.
        if (FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()))) ++loadedFileCount_;
    }
    fontMap_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    // The font map takes its own reference to the configuration.
    if (fontMap_ != nullptr) pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap_), config);
    // Without a font map this drops the last reference and frees the configuration.
    FcConfigDestroy(config);
}

FontLibrary::~FontLibrary() {
    if (fontMap_ != nullptr) g_object_unref(fontMap_);
}

PangoContext* FontLibrary::newContext() const {
    // Without a single font Pango lays glyphs out from uninitialised metrics.
    if (fontMap_ == nullptr || loadedFileCount_ == 0) return nullptr;
    PangoContext* context = pango_font_map_create_context(fontMap_);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // With rounding on, an advance of 7.4 units would become 7, and ten such letters would come
    // out 4 units short.
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_context_set_language(context, pango_language_from_string("en-us"));
    pango_context_set_base_dir(context, PANGO_DIRECTION_LTR);
    return context;
}

PangoFontDescription* FontLibrary::newDescription(Face face, int weight, int size) {
    PangoFontDescription* description = pango_font_description_new();
    // The static variant keeps the pointer without copying; familyList returns string literals,
    // which live as long as the program.
    pango_font_description_set_family_static(description, familyList(face));
    pango_font_description_set_weight(description, static_cast<PangoWeight>(weight));
    // Pango counts in 1/1024 units, so size 14 is passed as 14336. An absolute size is not scaled
    // by the resolution, as a point size would be.
    pango_font_description_set_absolute_size(description, static_cast<double>(size) * PANGO_SCALE);
    return description;
}

FontCoverage FontLibrary::coverage(std::string_view utf8, Face face, int weight) const {
    FontCoverage coverage;
    const GObjectPtr<PangoContext> context(newContext());
    if (!context) return coverage;
    const GObjectPtr<PangoLayout> layout(pango_layout_new(context.get()));
    PangoFontDescription* description = newDescription(face, weight, 14);
    pango_layout_set_font_description(layout.get(), description);
    pango_font_description_free(description);
    pango_layout_set_text(layout.get(), utf8.data(), static_cast<int>(utf8.size()));

    for (const GSList* run = pango_layout_get_line_readonly(layout.get(), 0)->runs; run != nullptr; run = run->next) {
        const auto* glyphItem = static_cast<const PangoGlyphItem*>(run->data);
        for (int i = 0; i < glyphItem->glyphs->num_glyphs; ++i) {
            if (glyphItem->glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG) ++coverage.missingGlyphs;
        }
        PangoFont* font = glyphItem->item->analysis.font;
        // The string stays owned by the font's pattern, so it is copied into `path` and not freed.
        FcChar8* file = nullptr;
        if (font == nullptr || !PANGO_IS_FC_FONT(font) ||
            FcPatternGetString(pango_fc_font_get_pattern(PANGO_FC_FONT(font)), FC_FILE, 0, &file) != FcResultMatch) {
            continue;
        }
        const std::string path(reinterpret_cast<const char*>(file));
        if (std::find(coverage.files.begin(), coverage.files.end(), path) == coverage.files.end()) {
            coverage.files.push_back(path);
        }
    }
    return coverage;
}

} // namespace kv
