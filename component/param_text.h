// Conversions between the normalized (0..1), plain (catalogue units) and text forms of a value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv {

// Clamps to 0..1 (NaN counts as 0); stepped parameters round half away from zero.
double toPlain(int id, double normalized);
// (plain - min) / (max - min), clamped to 0..1; does not round.
double toNormalized(int id, double plain);
// The value a writer stores: stepped parameters land exactly on a step.
inline double quantizeNormalized(int id, double normalized) { return toNormalized(id, toPlain(id, normalized)); }

// printf-style "%.Nf" ("%+.Nf" with showPlus), independent of the process's locale; with
// showPlus a value that prints as zero reads "+0", never "-0".
std::string fixedText(double value, int decimals, bool showPlus = false);

// English text of a plain value; the host gets withUnit = false, the editor withUnit = true.
std::string valueText(int id, double plain, bool withUnit);

// The host's typed-value parse: the normalized value, or nothing when the text is not a value.
// The caller has checked the ID.
std::optional<double> parseValueText(int id, std::string_view text);

} // namespace kv
