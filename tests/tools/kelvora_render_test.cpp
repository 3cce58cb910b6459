// kelvora-render end to end: the built tool rendering generated files through the built bundle.
#include "tool_runner.h"
#include "wav_file.h"

#include "host/module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>

namespace kv::tools::testing {
namespace {

// Puts the built bundle in front of the arguments, leaving their order as given. It is separate
// from render() because the list test calls the tool itself.
std::vector<std::string> withPlugin(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--plugin", host::defaultBundlePath()});
    return arguments;
}

RunResult render(const std::vector<std::string>& arguments) { return run(toolPath("kelvora-render"), withPlugin(arguments)); }

// The step count from zero to full scale: 2^15 for 16 bits, 2^23 for 24 bits, and 1.0 for float
// samples, which are not scaled.
double fullScale(WavFormat format) { return format == WavFormat::pcm16 ? 32768.0 : format == WavFormat::pcm24 ? 8388608.0 : 1.0; }

// Seeded noise over a sine, quantized to the format, so every sample value is exact in it.
Wav noisyTone(WavFormat format, int sampleRate, int channels, double seconds, unsigned seed) {
    // A fixed seed makes the noise repeatable, so a failing case can be run again with the same
    // samples.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-0.2, 0.2);
    Wav wav;
    wav.format = format;
    wav.sampleRate = sampleRate;
    const auto frames = static_cast<std::size_t>(seconds * sampleRate);
    wav.channels.assign(static_cast<std::size_t>(channels), std::vector<double>(frames));
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            // Each channel has its own pitch, 220 Hz and then 330 Hz, so swapped or merged
            // channels would show. The sum stays within 0.4 + 0.2 = 0.6 of full scale and cannot
            // clip.
            const double x = 0.4 * std::sin(2.0 * std::numbers::pi * (220.0 + 110.0 * c) * static_cast<double>(f) / sampleRate) + noise(random);
            const double scale = fullScale(format);
            // PCM samples are kept as whole sample codes in a double: at 16 bits, 0.25 becomes
            // 0.25 * 32767 = 8191.75 and rounds to 8192. Float samples go through float and back,
            // so writing them loses nothing.
            wav.channels[static_cast<std::size_t>(c)][f] =
                format == WavFormat::float32 ? static_cast<double>(static_cast<float>(x)) : std::round(x * (scale - 1.0));
        }
    }
    return wav;
}

// A mono float tone at amplitude 0.3, steady from the first frame to the last, so a pitch measured
// in the output can be compared with one known input pitch.
Wav sine(double hz, double seconds, int sampleRate = 48000) {
    Wav wav;
    wav.format = WavFormat::float32;
    wav.sampleRate = sampleRate;
    const auto frames = static_cast<std::size_t>(seconds * sampleRate);
    wav.channels.assign(1, std::vector<double>(frames));
    for (std::size_t f = 0; f < frames; ++f)
        wav.channels[0][f] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(f) / sampleRate));
    return wav;
}

// A file layout and the tool options to render it with; the expected result is the same for each
// row, the input itself.
struct BypassCase {
    const char* name;
    WavFormat format;
    int sampleRate;
    int channels;
    std::vector<std::string> options;
};

void PrintTo(const BypassCase& c, std::ostream* os) { *os << c.name; }

class RenderBypass : public ::testing::TestWithParam<BypassCase> {};

// The plug-in's own bypass delays by its latency; after the tool's compensation the file must
// come back unchanged, whatever the block size, precision, quality or process mode.
TEST_P(RenderBypass, OutputEqualsInputSampleForSample) {
    const BypassCase& c = GetParam();
    // Derived from the case, so the row alone fixes the noise: 48 kHz mono gives 7 + 48000 + 1 =
    // 48008. It is printed on a mismatch.
    const unsigned seed = 7u + static_cast<unsigned>(c.sampleRate) + static_cast<unsigned>(c.channels);
    ScratchFolder folder;
    const Wav input = noisyTone(c.format, c.sampleRate, c.channels, 1.25, seed);
    writeWav(folder.file("in.wav"), input);

    std::vector<std::string> arguments{"--set", "Bypass=On"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {folder.file("in.wav"), folder.file("out.wav")});
    const RunResult result = render(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const Wav output = readWav(folder.file("out.wav"));
    EXPECT_EQ(output.format, input.format);
    EXPECT_EQ(output.sampleRate, input.sampleRate);
    ASSERT_EQ(output.channels.size(), input.channels.size());
    // Exact equality is possible because the input already holds only values the format can store.
    // ASSERT ends the test at the first wrong frame instead of reporting thousands.
    for (std::size_t ch = 0; ch < input.channels.size(); ++ch) {
        ASSERT_EQ(output.channels[ch].size(), input.channels[ch].size());
        for (std::size_t i = 0; i < input.channels[ch].size(); ++i)
            ASSERT_EQ(output.channels[ch][i], input.channels[ch][i]) << "channel " << ch << " frame " << i << " seed " << seed;
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in.wav", "out.wav"})) << "no temporary file is left";
}

// The odd block size leaves a remainder: 1.25 s at 44100 Hz is 55125 frames, which blocks of 100
// do not divide evenly. The other rows vary precision, quality and block size from 64 to 4096
// frames.
INSTANTIATE_TEST_SUITE_P(
    Files, RenderBypass,
    ::testing::Values(BypassCase{"Mono48k24bit", WavFormat::pcm24, 48000, 1, {}},
                      BypassCase{"Stereo44k16bitOfflineOddBlocks", WavFormat::pcm16, 44100, 2, {"--offline", "--block", "100"}},
                      BypassCase{"Stereo96kFloatDouble", WavFormat::float32, 96000, 2, {"--double", "--block", "4096"}},
                      BypassCase{"Mono48kLiveQuality", WavFormat::pcm24, 48000, 1, {"--quality", "live", "--block", "64"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A command line that must fail, the layout of the input file it is given, and text that the error
// line must contain.
struct FailureCase {
    const char* name;
    std::vector<std::string> arguments;  // "IN" and "OUT" stand for the files
    int channels;
    int sampleRate;
    const char* message;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class RenderFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RenderFailure, ExitsNonZeroWithOneLineAndLeavesTheOldOutputAlone) {
    const FailureCase& c = GetParam();
    ScratchFolder folder;
    writeWav(folder.file("in.wav"), noisyTone(WavFormat::pcm24, c.sampleRate, c.channels, 0.2, 1));
    // Stands in for an earlier result. Opening the output for writing before the checks have
    // passed would wipe this text.
    std::ofstream(folder.file("out.wav")) << "previous render";
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments)
        arguments.push_back(argument == "IN" ? folder.file("in.wav") : argument == "OUT" ? folder.file("out.wav") : argument);

    const RunResult result = render(arguments);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(result.err.rfind("kelvora-render: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    std::stringstream kept;
    // If the output had been deleted, nothing would be copied and the empty text would fail the
    // comparison below, so this covers removal as well as overwriting.
    kept << std::ifstream(folder.file("out.wav")).rdbuf();
    EXPECT_EQ(kept.str(), "previous render");
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

// NotASoundFile swaps the two paths, so the tool is asked to read the text file and to write over
// the good input. ThreeChannels and RateTheEffectRefuses use a valid command line and fail on the
// input's layout; 128 is one above the highest MIDI note.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderFailure,
    ::testing::Values(FailureCase{"UnknownParameter", {"--set", "Kee=C", "IN", "OUT"}, 1, 48000, "unknown parameter \"Kee\""},
                      FailureCase{"RefusedValue", {"--set", "Key=H", "IN", "OUT"}, 1, 48000, "\"H\" is not a value of Key"},
                      FailureCase{"MissingInput", {"--set", "Key=D", "nowhere.wav", "OUT"}, 1, 48000, "no such file: nowhere.wav"},
                      FailureCase{"ThreeChannels", {"IN", "OUT"}, 3, 48000, "only mono and stereo"},
                      FailureCase{"RateTheEffectRefuses", {"IN", "OUT"}, 1, 800, "does not accept a sample rate of 800 Hz"},
                      FailureCase{"NotASoundFile", {"OUT", "IN"}, 1, 48000, "cannot read"},
                      FailureCase{"BadQuality", {"--quality", "extreme", "IN", "OUT"}, 1, 48000, "--quality expects"},
                      FailureCase{"MidiOutOfRange", {"--midi", "128:0:1", "IN", "OUT"}, 1, 48000, "the note must be 0 to 127"}),
    [](const auto& info) { return std::string(info.param.name); });

// Here no earlier output exists, so the folder must still hold just the input. RenderFailure
// cannot show this, because it always places an output file first.
TEST(RenderFailureWithoutOutput, UnknownParameterCreatesNoOutputFile) {
    ScratchFolder folder;
    writeWav(folder.file("in.wav"), sine(220.0, 0.2));
    const RunResult result = render({"--set", "Nope=1", folder.file("in.wav"), folder.file("out.wav")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in.wav"}));
}

TEST(RenderList, PrintsOneLinePerParameterWithRangeAndDefault) {
    const RunResult result = run(toolPath("kelvora-render"), withPlugin({"--list"}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream lines(result.out);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) all.push_back(line);
    ASSERT_EQ(all.size(), 350u);
    // stoul reads the leading number and stops at the first character that is not a digit, so each
    // line must begin with its own position.
    for (std::size_t id = 0; id < all.size(); ++id) EXPECT_EQ(std::stoul(all[id]), id) << all[id];
    EXPECT_NE(all[6].find("Key"), std::string::npos);
    EXPECT_NE(all[6].find("(C .. B)"), std::string::npos) << all[6];
    EXPECT_NE(all[11].find("default Off"), std::string::npos) << all[11];
}

// A steady tone 30 cents above A3 comes out on A3 with instant retuning in C major.
TEST(RenderCorrection, SharpToneIsPulledOntoTheScaleNote) {
    ScratchFolder folder;
    // 30 cents up is a factor of 2^(30/1200), about 1.0175, which gives roughly 223.85 Hz.
    const double sharpHz = 220.0 * std::pow(2.0, 30.0 / 1200.0);
    writeWav(folder.file("in.wav"), sine(sharpHz, 2.0));
    const RunResult result = render({"--set", "Key=C", "--set", "Scale=Major", "--set", "Retune=0", "--quiet",
                                     folder.file("in.wav"), folder.file("out.wav")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Wav output = readWav(folder.file("out.wav"));
    // The range from 200 to 240 Hz takes in both the target and the uncorrected 223.85 Hz, so a
    // tone left alone would be found and miss the 5 cent limit by a wide margin.
    const double hz = peakFrequency(output.channels[0], 48000, 48000, 48000.0, 200.0, 240.0);
    EXPECT_NEAR(centsBetween(hz, 220.0), 0.0, 5.0) << hz << " Hz";
}

// With the "MIDI" source the held note sets the target: the tone goes to C4, nearly 150 cents up.
TEST(RenderCorrection, MidiNoteFromTheCommandLineSetsTheTarget) {
    ScratchFolder folder;
    writeWav(folder.file("in.wav"), sine(240.0, 2.0));
    // The semitone nearest to 240 Hz is B3 at about 246.94 Hz, so reaching C4, note 60, shows that
    // the MIDI note and not the nearest pitch chose the target. Retune and Humanize are zero so
    // that neither slows or loosens the pull.
    const RunResult result = render({"--set", "Source=MIDI", "--set", "Retune=0", "--set", "Humanize=0", "--midi", "60:0:2", "--tempo", "96",
                                     folder.file("in.wav"), folder.file("out.wav")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Wav output = readWav(folder.file("out.wav"));
    const double hz = peakFrequency(output.channels[0], 48000, 48000, 48000.0, 230.0, 290.0);
    EXPECT_NEAR(centsBetween(hz, 261.6255653), 0.0, 5.0) << hz << " Hz";
}

} // namespace
} // namespace kv::tools::testing
