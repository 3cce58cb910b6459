// The 216 factory sounds. None is stored: each is computed from its index over a base of values,
// 18 families of 12 variants. Main thread; no allocation except in the name functions.
#pragma once

#include "component/component_model.h"
#include "engine/param_ids.h"

#include <optional>
#include <string>
#include <string_view>

namespace kv {

class EditSink;

inline constexpr int kSoundFamilies = 18;
inline constexpr int kSoundsPerFamily = 12;
static_assert(kSoundFamilies * kSoundsPerFamily == kSoundCount);

// Overwrites the sound parameters (IDs 0-4, 10, 24-39, 43-56, 141-164, 190-205) of `values`
// with those of sound `index` (0..215); every other value of the base is left as it is.
void generateSound(ParamSnapshot& values, int index);

// "Velvet Lead" for family 0, else family and variant word with two spaces: "Studio  Quartz".
std::string soundName(int index);
std::string_view soundFamilyName(int family);
std::optional<int> findSoundByName(std::string_view name);

// The first sound whose generator, run over a copy of `values`, reproduces IDs 0..205 within
// 0.001, or -1. IDs whose byte in `ignored` is set are not compared (the editor passes the preset
// locks, so a sound loaded with locks is still recognised).
int matchSound(const ParamSnapshot& values, const std::array<std::uint8_t, kParamCount>* ignored = nullptr);

// Generates sound `index` over the live values, keeps every parameter locked for presets at its
// live value and sends the changes to the sink. The caller takes the undo snapshot.
void loadSound(int index, const ComponentModel& model, EditSink& sink);

} // namespace kv
