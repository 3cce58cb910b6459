#include "engine/sinc_table.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kv {
namespace {

class SincTableTest : public ::testing::Test {
protected:
    void SetUp() override { table.build(); }
    SincTable table;
};

TEST_F(SincTableTest, EveryRowSumsToOne) {
    for (int r = 0; r < SincTable::kRows; ++r) {
        double sum = 0.0;
        for (int j = 0; j < SincTable::kTaps; ++j) sum += table.row(r)[j];
        EXPECT_NEAR(sum, 1.0, 1e-6) << "row " << r;
    }
}

// Fraction 0 must read the base sample itself and fraction 1 the next one: the sinc vanishes at
// every other whole-sample distance.
TEST_F(SincTableTest, EndRowsAreUnitImpulsesAtTheBaseAndTheNextSample) {
    for (int j = 0; j < SincTable::kTaps; ++j) {
        EXPECT_NEAR(table.row(0)[j], j == SincTable::kCentreTap ? 1.0 : 0.0, 1e-7) << "tap " << j;
        EXPECT_NEAR(table.row(SincTable::kPhases)[j], j == SincTable::kCentreTap + 1 ? 1.0 : 0.0, 1e-7)
            << "tap " << j;
    }
}

// Half a sample lies midway between taps 7 and 8, so row 64 is symmetric about them, and its
// two middle taps carry the classic half-sample weight of a windowed sinc (about 0.63).
TEST_F(SincTableTest, HalfSampleRowIsSymmetricAboutTheReadPoint) {
    const float* row = table.row(SincTable::kPhases / 2);
    for (int j = 0; j < SincTable::kTaps / 2; ++j)
        EXPECT_NEAR(row[j], row[SincTable::kTaps - 1 - j], 1e-7) << "tap " << j;
    EXPECT_GT(row[SincTable::kCentreTap], 0.6);
    EXPECT_LT(row[SincTable::kCentreTap - 1], 0.0);
}

} // namespace
} // namespace kv
