// make-demo: the phrase the README renders.
#include "tool_runner.h"
#include "wav_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace kv::tools::testing {
namespace {

std::string bytesOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(MakeDemo, WritesTheSamePhraseEveryTimeAs48kMono24Bit) {
    ScratchFolder folder;
    ASSERT_EQ(run(toolPath("make-demo"), {folder.file("a.wav")}).exitCode, 0);
    ASSERT_EQ(run(toolPath("make-demo"), {folder.file("sub/b.wav")}).exitCode, 0) << "creates the folder";
    EXPECT_EQ(bytesOf(folder.file("a.wav")), bytesOf(folder.file("sub/b.wav")));

    const Wav demo = readWav(folder.file("a.wav"));
    EXPECT_EQ(demo.format, WavFormat::pcm24);
    EXPECT_EQ(demo.sampleRate, 48000);
    ASSERT_EQ(demo.channels.size(), 1u);
    const double seconds = static_cast<double>(demo.channels[0].size()) / 48000.0;
    EXPECT_GE(seconds, 6.0);
    EXPECT_LE(seconds, 8.0);
}

TEST(MakeDemo, SingsOffPitchWithAGapBetweenPhrases) {
    ScratchFolder folder;
    ASSERT_EQ(run(toolPath("make-demo"), {folder.file("demo.wav")}).exitCode, 0);
    const Wav demo = readWav(folder.file("demo.wav"));
    const std::vector<double>& x = demo.channels[0];

    double peak = 0.0;
    for (double v : x) peak = std::max(peak, std::abs(v) / 8388608.0);
    EXPECT_GT(peak, 0.25);
    EXPECT_LT(peak, 0.9);

    // The longest run of exact zeros between the first and the last sound is the gap.
    std::size_t first = 0, last = x.size() - 1;
    while (first < x.size() && x[first] == 0.0) ++first;
    while (last > first && x[last] == 0.0) --last;
    std::size_t longest = 0, zeros = 0;
    for (std::size_t i = first; i <= last; ++i) {
        zeros = x[i] == 0.0 ? zeros + 1 : 0;
        longest = std::max(longest, zeros);
    }
    EXPECT_GE(static_cast<double>(longest) / 48000.0, 0.3);

    // The opening note is an E4 sung sharp by 25 cents (334.4 Hz); measured in its steady part.
    const double hz = peakFrequency(x, 19200, 19200, 48000.0, 300.0, 370.0);
    EXPECT_NEAR(centsBetween(hz, 329.6275569), 25.0, 3.0) << hz << " Hz";
}

} // namespace
} // namespace kv::tools::testing
