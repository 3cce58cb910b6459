#include "component/scala_import.h"

#include "component/component_model.h"
#include "component/live_edit.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>

namespace kv {
namespace {

constexpr double kOctaveCents = 1200.0;
constexpr double kPeriodToleranceCents = 0.1;

// LF ends a line, so a CR left before it is white space like the rest.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The characters up to the first white space after the leading white space; empty when none.
std::string_view firstWord(std::string_view line) {
    size_t begin = 0;
    while (begin < line.size() && isSpace(line[begin])) ++begin;
    size_t end = begin;
    while (end < line.size() && !isSpace(line[end])) ++end;
    return line.substr(begin, end - begin);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An optional sign and what remains; the sign is given back as a factor.
double takeSign(std::string_view& text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        const double sign = text.front() == '-' ? -1.0 : 1.0;
        text.remove_prefix(1);
        return sign;
    }
    return 1.0;
}

// The decimal number at the start of `text`, anything after it ignored. Text without a number
// reads as 0 and a number beyond the double range as not-a-number: both fail the pitch checks.
double leadingNumber(std::string_view text) {
    const double sign = takeSign(text);
    if (text.empty() || !(isDigit(text.front()) || text.front() == '.')) return 0.0;
    double number = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument) return 0.0;
    if (result.ec == std::errc::result_out_of_range) return std::numeric_limits<double>::quiet_NaN();
    return sign * number;
}

std::optional<long long> leadingInteger(std::string_view text) {
    const bool negative = takeSign(text) < 0.0;
    if (text.empty() || !isDigit(text.front())) return std::nullopt;
    long long number = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    if (result.ec != std::errc{}) return std::nullopt;
    return negative ? -number : number;
}

double centsOfRatio(double ratio) {
    if (!(ratio > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    return kOctaveCents * std::log2(ratio);
}

// One degree line's pitch: a ratio "a/b", a cent value with a point, or a whole-number ratio.
double pitchCents(std::string_view word) {
    if (const size_t slash = word.find('/'); slash != std::string_view::npos) {
        const double numerator = leadingNumber(word);
        const double denominator = leadingNumber(word.substr(slash + 1));
        if (!(numerator > 0.0 && denominator > 0.0)) return std::numeric_limits<double>::quiet_NaN();
        return centsOfRatio(numerator / denominator);
    }
    if (word.find('.') != std::string_view::npos) return leadingNumber(word);
    return centsOfRatio(leadingNumber(word));
}

// Hands out the first words of the lines that carry one and are not comments.
class WordReader {
public:
    explicit WordReader(std::string_view text) : rest_(text) {}

    std::optional<std::string_view> next() {
        while (!finished_) {
            const size_t end = rest_.find('\n');
            const std::string_view line = rest_.substr(0, end);
            if (end == std::string_view::npos) finished_ = true;
            else rest_.remove_prefix(end + 1);
            const std::string_view word = firstWord(line);
            if (!word.empty() && word.front() != '!') return word;
        }
        return std::nullopt;
    }

private:
    std::string_view rest_;
    bool finished_ = false;
};

} // namespace

std::optional<ScalaTuning> readScalaTuning(std::string_view text, int key) {
    WordReader reader(text);
    if (!reader.next()) return std::nullopt;   // the description

    const std::optional<std::string_view> countWord = reader.next();
    if (!countWord) return std::nullopt;
    const std::optional<long long> count = leadingInteger(*countWord);
    if (!count || *count < 1 || *count > kPitchClasses) return std::nullopt;

    // Indexed by semitone above the key; the key itself is always part of the scale.
    std::array<bool, kPitchClasses> taken{};
    std::array<double, kPitchClasses> deviationCents{};
    taken[0] = true;

    double previousCents = 0.0;
    for (long long degree = 1; degree <= *count; ++degree) {
        const std::optional<std::string_view> word = reader.next();
        if (!word) return std::nullopt;
        const double cents = pitchCents(*word);
        if (!std::isfinite(cents) || cents <= previousCents || cents > kOctaveCents + kPeriodToleranceCents)
            return std::nullopt;
        previousCents = cents;

        if (degree == *count) {
            if (std::fabs(cents - kOctaveCents) > kPeriodToleranceCents) return std::nullopt;
            break;
        }
        const double semitone = std::round(cents / 100.0);
        if (semitone < 1.0 || semitone > kPitchClasses - 1) return std::nullopt;
        const auto s = static_cast<size_t>(semitone);
        if (taken[s]) return std::nullopt;
        taken[s] = true;
        deviationCents[s] = cents - 100.0 * semitone;
    }

    const int root = ((key % kPitchClasses) + kPitchClasses) % kPitchClasses;
    ScalaTuning tuning;
    for (int s = 0; s < kPitchClasses; ++s) {
        const auto pitchClass = static_cast<size_t>((root + s) % kPitchClasses);
        tuning.pitchClassOn[pitchClass] = taken[static_cast<size_t>(s)];
        tuning.offsetCents[pitchClass] = deviationCents[static_cast<size_t>(s)];
    }
    return tuning;
}

std::optional<ScalaTuning> readScalaTuningFile(const std::filesystem::path& path, int key) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    // Stream reads turn a failing read (a folder, an I/O error) into the bad bit instead of
    // throwing, as iterating the buffer would.
    std::string text;
    std::array<char, 4096> chunk;
    while (file.read(chunk.data(), chunk.size()) || file.gcount() > 0)
        text.append(chunk.data(), static_cast<size_t>(file.gcount()));
    if (file.bad()) return std::nullopt;
    return readScalaTuning(text, key);
}

void applyTuning(const ScalaTuning& tuning, const ComponentModel& model, EditSink& sink) {
    ParamSnapshot target = model.plainSnapshot();
    target[kScale] = 11;   // "Custom"
    for (int p = 0; p < kPitchClasses; ++p) {
        const auto pc = static_cast<size_t>(p);
        target[static_cast<size_t>(kCustomFirst + p)] = tuning.pitchClassOn[pc] ? 1.0 : 0.0;
        target[static_cast<size_t>(kOffsetFirst + p)] = tuning.offsetCents[pc];
    }
    sendChangedValues(model, target, sink);
}

} // namespace kv
