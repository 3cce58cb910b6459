// The clickable areas of the last paint, in drawing order. Identifiers 0..349 are parameters,
// from 350 up commands (editor/commands.h), -1 none.
#pragma once

#include <vector>

namespace kv {

struct HitTarget {
    int id = -1;
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;   // design units
    bool horizontal = false;                         // a slider: drag along x, the track jumps
};

class HitTargets {
public:
    HitTargets() { targets_.reserve(1024); }

    void clear() { targets_.clear(); }
    void add(const HitTarget& target) { targets_.push_back(target); }
    // The last-registered target containing the point (left and top edges inclusive), or null.
    const HitTarget* find(float x, float y) const {
        for (auto it = targets_.rbegin(); it != targets_.rend(); ++it)
            if (x >= it->x && x < it->x + it->w && y >= it->y && y < it->y + it->h) return &*it;
        return nullptr;
    }
    const std::vector<HitTarget>& all() const { return targets_; }

private:
    std::vector<HitTarget> targets_;
};

} // namespace kv
