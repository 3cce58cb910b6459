// The parameter catalogue: the one table of every parameter's name, unit, range, default and
// step count, plus the host title and the list entries built from it. Pure functions of the ID.
#pragma once

#include "engine/param_ids.h"

#include <span>
#include <string>
#include <string_view>

namespace kv {

struct ParamSpec {
    std::string_view name;   // base name; the host title adds a suffix for grouped parameters
    std::string_view unit;   // "ms", "%", "st", "ct", "dB", "Hz", "bit" or empty
    double minimum;
    double maximum;
    double defaultValue;
    int stepCount;           // 0: continuous; else the plain value takes stepCount + 1 whole values
};

// Defined for 0 <= id < kParamCount; callers check the range.
const ParamSpec& paramSpec(int id);

inline bool isValidParamId(long long id) { return id >= 0 && id < kParamCount; }

// "Custom C", "Step note 17", "Detune 2", ...
std::string paramTitle(int id);

bool isAutomatable(int id);
bool isListParam(int id);

// Pitch-class names C..B, used as list entries and title suffixes.
std::string_view noteName(int pitchClass);

// Entries of a list parameter (and of "LFO", which is stepped but not flagged as a list); empty
// for every other ID.
std::span<const std::string_view> listEntries(int id);

double normalizedDefault(int id);

// Catalogue defaults as plain values, in ID order.
ParamSnapshot defaultPlainValues();

} // namespace kv
