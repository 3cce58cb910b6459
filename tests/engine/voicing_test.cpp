#include "engine/voicing.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(VoicingGate, HighVoicesNeedMoreConfidenceToStartANote) {
    struct Case {
        double hz, confidence, breath;
        bool noteCurrent, voiced;
    };
    const Case cases[] = {
        {600, 0.86, 0.0, true, true},  {600, 0.86, 0.0, false, false}, {600, 0.9, 0.0, false, true},
        {220, 0.67, 0.0, false, true}, {220, 0.66, 0.0, false, false},
        // Full breathiness raises the bar to 0.87.
        {220, 0.86, 1.0, false, false}, {220, 0.871, 1.0, false, true}, {0, 0.99, 0.0, false, false},
    };
    for (const Case& c : cases) {
        VoicingGate gate;
        EXPECT_EQ(gate.decide(c.hz, c.confidence, c.breath, c.noteCurrent, c.hz), c.voiced)
            << c.hz << " Hz at " << c.confidence;
    }
}

TEST(VoicingGate, AWildJumpIsIgnoredTwiceAndAcceptedTheThirdTime) {
    VoicingGate gate;
    // An octave above the tracked 220 Hz at confidence 0.85.
    EXPECT_FALSE(gate.decide(440, 0.85, 0.0, true, 220));
    EXPECT_FALSE(gate.decide(440, 0.85, 0.0, true, 220));
    EXPECT_TRUE(gate.decide(440, 0.85, 0.0, true, 220));
    // Confident jumps, jumps with no note current and small moves always pass.
    EXPECT_TRUE(gate.decide(440, 0.9, 0.0, true, 220));
    EXPECT_TRUE(gate.decide(440, 0.85, 0.0, false, 220));
    EXPECT_TRUE(gate.decide(300, 0.85, 0.0, true, 220));
    // Any hop that is not a rejected jump restarts the count, an unvoiced one included.
    EXPECT_FALSE(gate.decide(440, 0.85, 0.0, true, 220));
    EXPECT_FALSE(gate.decide(0, 0.0, 0.0, true, 220));
    EXPECT_FALSE(gate.decide(440, 0.85, 0.0, true, 220));
    EXPECT_FALSE(gate.decide(440, 0.85, 0.0, true, 220));
}

TEST(Voicing, WetGainFollowsConfidenceAndBreath) {
    EXPECT_EQ(voicingTarget(0.57, 0.0), 0.0);
    EXPECT_NEAR(voicingTarget(0.68, 0.0), 0.5, 1e-12);
    EXPECT_NEAR(voicingTarget(0.79, 0.0), 1.0, 1e-12);
    // Breathiness halves the gain at 0.85 (0.5 of the way to 0.95) with breathiness 1.
    EXPECT_NEAR(voicingTarget(0.85, 1.0), 0.5, 1e-12);
    EXPECT_EQ(voicingTarget(0.96, 1.0), 1.0);
    // Breath ratio 0.21 is no breath; 0.665 is full breath, scaled by "Breath".
    EXPECT_EQ(breathiness(0.21, 100.0), 0.0);
    EXPECT_NEAR(breathiness(0.4373, 50.0), 0.25, 1e-3);
    EXPECT_EQ(breathiness(2.0, 68.0), 0.68);
}

} // namespace
} // namespace kv
