/*
 * Converts parameter values between normalized, plain and text form, for display and for typed
 * input. The plain value is the hub: toPlain and toNormalized scale by the catalogue range,
 * valueText writes a plain value, and parseValueText leads from text back to a normalized one. For
 * named values the parse runs valueText over the whole range and compares, so the two cannot drift
 * apart in wording. The results depend only on the arguments and the constant catalogue.
 */
#include "component/param_text.h"

#include "component/param_catalogue.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <charconv>

namespace kv {
namespace {

double clampUnit(double normalized) {
    // std::clamp would pass NaN through, since its comparisons with NaN are false.
    if (std::isnan(normalized)) return 0.0;
    return std::clamp(normalized, 0.0, 1.0);
}

// The ID range covers "Bypass" and the twelve custom switches, so no other ID may lie between
// them.
bool isSwitch(int id) { return id == kDcFilter || id == kDiatonic || (id >= kBypass && id <= kCustomFirst + 11); }

bool isStepNote(int id) {
    return (id >= kStepNoteFirst && id < kStepNoteFirst + 16) ||
           (id >= kStepNoteLaterFirst && id < kStepNoteLaterFirst + 48);
}

bool isVoiceLevel(int id) { return id >= kVoiceLevelFirst && id < kVoiceLevelFirst + kHarmonyVoices; }

bool printsAsZero(std::string_view text) { return text.find_first_of("123456789") == std::string_view::npos; }

struct NumberFormat {
    bool showPlus;
    int decimals;
};

NumberFormat numberFormat(int id) {
    const bool signedOneDecimal = id == kFormant || id == kOutput || id == kMorph ||
                                  (id >= kVoiceLevelFirst && id <= kOffsetFirst + 11) || id == kBody ||
                                  id == kShine || id == kCeiling || (id >= kColorFirst && id < kColorFirst + 4);
    if (signedOneDecimal) return {true, 1};
    if (id == kTranspose) return {true, 0};
    if (id == kReference || id == kTolerance || id == kVibratoRate) return {false, 1};
    return {false, 0};
}

std::string formatFixed(double value, NumberFormat format) { return fixedText(value, format.decimals, format.showPlus); }

std::string numberText(int id, double plain, bool withUnit) {
    const NumberFormat format = numberFormat(id);
    std::string text = formatFixed(plain, format);
    // A value that would print as zero prints as an unsigned zero: no "-0" or "-0.0".
    if (std::fabs(plain) < 0.049 || printsAsZero(text)) text = formatFixed(0.0, format);
    const std::string_view unit = paramSpec(id).unit;
    if (withUnit && !unit.empty()) {
        // Gives "40 ms" but "40%".
        if (unit.front() != '%') text += ' ';
        text += unit;
    }
    return text;
}

// A leading decimal number (white space, sign, digits, point, exponent); the rest is ignored.
std::optional<double> leadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    // The sign is taken by hand because std::from_chars rejects a leading '+'. The digit test
    // after it also keeps out a second sign and the words "inf" and "nan", which from_chars would
    // accept.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) return std::nullopt;
    double number = 0.0;
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), number, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument) return std::nullopt;
    if (result.ec == std::errc::result_out_of_range || !std::isfinite(number)) return std::nullopt;
    return negative ? -number : number;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Parameters whose typed text is matched against their value texts before it is read as a number.
bool parsesByText(int id) {
    return isListParam(id) || (id >= kBypass && id <= kCustomFirst + 11) || id == kDiatonic || isStepNote(id) ||
           id == kDcFilter || id == kLfoShape || id == kLength;
}

} // namespace

std::string fixedText(double value, int decimals, bool showPlus) {
    // The largest double has 309 digits before the point; with sign and point that leaves room for
    // 41 decimals. A text that does not fit comes back empty.
    char buffer[352];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return {};
    std::string text(buffer, result.ptr);
    if (!showPlus) return text;
    // A signed value that prints as zero reads "+0", as the parameter texts show it, not "-0".
    if (text.front() == '-' && printsAsZero(text)) text.erase(text.begin());
    if (text.front() != '-') text.insert(text.begin(), '+');
    return text;
}

double toPlain(int id, double normalized) {
    const ParamSpec& s = paramSpec(id);
    // "Transpose" at 0.3 gives -12 + 0.3 * 24 = -4.8, which rounds to -5.
    const double plain = s.minimum + clampUnit(normalized) * (s.maximum - s.minimum);
    return s.stepCount != 0 ? std::round(plain) : plain;
}

double toNormalized(int id, double plain) {
    const ParamSpec& s = paramSpec(id);
    return clampUnit((plain - s.minimum) / (s.maximum - s.minimum));
}

std::string valueText(int id, double plain, bool withUnit) {
    const int whole = static_cast<int>(plain);
    // The plain values 0, 1 and 2 read 16, 32 and 64.
    if (id == kLength) return std::to_string(16 << whole);
    if (id == kLfoShape || isListParam(id)) {
        const auto entries = listEntries(id);
        return std::string(entries[static_cast<size_t>(std::clamp(whole, 0, static_cast<int>(entries.size()) - 1))]);
    }
    if (isSwitch(id)) return plain != 0.0 ? "On" : "Off";
    if ((id == kCeiling && plain == 0.0) || (id == kNoiseGate && plain == -90.0) ||
        (id == kBitDepth && plain == 16.0) || (id == kRepeat && plain < 1.0))
        return "Off";
    if (isStepNote(id)) {
        if (plain < 0.0) return "Auto";
        // 69 gives 69 % 12 = 9, "A", and 69 / 12 - 1 = 4, so "A4"; 60 reads "C4".
        return std::string(noteName(((whole % 12) + 12) % 12)) + std::to_string(whole / 12 - 1);
    }
    if (isVoiceLevel(id) && !(plain > -47.99)) return "Mute";
    return numberText(id, plain, withUnit);
}

std::optional<double> parseValueText(int id, std::string_view text) {
    // "Off" can map to the default because each of these four has a default that valueText shows
    // as "Off": -90, 0, 16 and 0.
    if ((id == kNoiseGate || id == kCeiling || id == kBitDepth || id == kRepeat) && equalsIgnoringCase(text, "Off"))
        return normalizedDefault(id);
    // Texts go before numbers: "32" for kLength matches plain value 1 and gives 0.5, whereas read
    // as a number it would clamp to the maximum, 2. Input that matches no text falls through to
    // the number, so "3" still selects the fourth key.
    if (parsesByText(id)) {
        const ParamSpec& s = paramSpec(id);
        for (int i = static_cast<int>(s.minimum); i <= static_cast<int>(s.maximum); ++i)
            if (equalsIgnoringCase(valueText(id, i, true), text)) return toNormalized(id, i);
    }
    if (isVoiceLevel(id) && equalsIgnoringCase(text, "Mute")) return 0.0;

    const std::optional<double> number = leadingNumber(text);
    if (!number) return std::nullopt;
    // Numbers beyond the range clamp to its ends.
    return toNormalized(id, *number);
}

} // namespace kv
