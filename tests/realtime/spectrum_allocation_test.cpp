// The editor's spectrum transforms run on every display tick: once planned, they must not touch
// the heap.
#include "engine/spectrum.h"
#include "tests/support/allocation_counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kv {
namespace {

TEST(SpectrumAllocation, APlannedTransformAllocatesNothing) {
    for (const int n : {2048, kBeatSpectrumSize}) {
        SpectrumTransform transform(n);
        std::vector<float> samples(static_cast<std::size_t>(n));
        for (std::size_t g = 0; g < samples.size(); ++g) samples[g] = static_cast<float>(std::sin(0.01 * static_cast<double>(g)));
        std::vector<double> magnitudes(static_cast<std::size_t>(n / 2));
        const std::uint64_t before = test::allocationCount();
        for (int call = 0; call < 4; ++call) transform.magnitudes(samples, magnitudes);
        EXPECT_EQ(test::allocationCount(), before) << n;
    }
}

} // namespace
} // namespace kv
