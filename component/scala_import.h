// Import of a Scala .scl tuning as the "Custom" scale: the effect corrects towards twelve semitone
// anchors with a cent offset each, so only octave scales of up to 12 degrees on distinct
// semitones are accepted. Main thread.
#pragma once

#include "component/text_pair.h"
#include "engine/param_ids.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

namespace kv {

struct ComponentModel;
class EditSink;

// The new values of "Scale" (always "Custom"), the custom switches (IDs 12..23) and the note
// offsets (IDs 57..68), indexed by pitch class.
struct ScalaTuning {
    std::array<bool, kPitchClasses> pitchClassOn{};
    std::array<double, kPitchClasses> offsetCents{};
};

// What the editor shows when a file is refused, whatever the reason.
inline constexpr TextPair kTuningRefusedText{
    "Use an octave scale with up to 12 distinct semitone anchors.",
    "Tek oktavda ayrı yarım seslere oturan en fazla 12 dereceli bir dizi seç."};

// Reads .scl text with its first degree anchored on `key` (pitch class 0..11, the plain value of
// "Key"); nothing when the file is refused.
std::optional<ScalaTuning> readScalaTuning(std::string_view text, int key);
// The same for a file; a file that cannot be read is refused like a malformed one.
std::optional<ScalaTuning> readScalaTuningFile(const std::filesystem::path& path, int key);

// Writes "Scale", the custom switches and the note offsets of `tuning` over the live values and
// sends the changes to the sink. Preset locks do not apply. The caller takes the undo snapshot.
void applyTuning(const ScalaTuning& tuning, const ComponentModel& model, EditSink& sink);

} // namespace kv
