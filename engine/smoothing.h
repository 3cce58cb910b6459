// The engine's one-pole smoother step, shared by the layer and effect stages.
#pragma once

#include <cmath>

namespace kv {

// value += (target - value) * coefficient. Within 1e-12 of the target the value takes the target,
// so a smoothed gain or amount lands exactly on its neutral value instead of stalling a few ulps
// away (which would keep bypass and the effect fast exit from ever becoming sample-exact). A value
// on its target stays there, so that case returns at once.
inline void smoothTowards(double& value, double target, double coefficient) noexcept {
    if (value == target) return;
    value += (target - value) * coefficient;
    if (std::fabs(target - value) < 1e-12) value = target;
}

} // namespace kv
