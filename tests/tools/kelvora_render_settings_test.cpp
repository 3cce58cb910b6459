// kelvora-render's settings options (state blobs, preset files, factory sounds, Scala tunings):
// the built tool against the built bundle, its saved files read back with the component's readers.
#include "tool_runner.h"
#include "wav_file.h"

#include "component/component_model.h"
#include "component/factory_sounds.h"
#include "component/param_text.h"
#include "component/preset_file.h"
#include "component/scala_import.h"
#include "component/state_stream.h"
#include "host/module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>

namespace kv::tools::testing {
namespace {

// The bundle path goes in front of the caller's arguments, so their own order is kept; the order
// matters because the tests below rely on options acting from left to right.
RunResult render(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--plugin", host::defaultBundlePath()});
    return run(toolPath("kelvora-render"), arguments);
}

// A file that cannot be opened reads as an empty vector, not as an error, so callers have to check
// the size or the decoded result. Binary mode keeps the bytes untranslated.
std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that closes at the end of the statement, so the bytes are on disk
// before the caller's next step starts the tool.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The model a saved state blob describes; nothing when the component refuses it.
std::unique_ptr<ComponentModel> decodeSavedState(const std::string& path) {
    auto model = std::make_unique<ComponentModel>();
    // A missing file arrives here as zero bytes and is reported through the same null pointer, so
    // callers assert the pointer before they use it.
    if (!decodeState(*model, readBytes(path))) return nullptr;
    return model;
}

// Writes one channel of a 220 Hz sine at amplitude 0.3. The phase is computed for 48000 frames a
// second, so 9600 frames are 0.2 s at that rate; sampleRate is not set here and keeps the default
// of Wav. Samples are rounded to float first, because that is what the file stores.
void writeSine(const std::string& path) {
    Wav wav;
    wav.format = WavFormat::float32;
    wav.channels.assign(1, std::vector<double>(9600));
    for (std::size_t f = 0; f < wav.channels[0].size(); ++f)
        wav.channels[0][f] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 220.0 * static_cast<double>(f) / 48000.0));
    writeWav(path, wav);
}

// The preset is saved without rendering, then loaded for a render that saves the state: every
// value comes back except Bypass, which the file stores but a load never takes.
TEST(RenderSettings, SavedPresetLoadsBackIntoTheRender) {
    ScratchFolder folder;
    const std::string preset = folder.file("sound.kelvora");
    // No sound files are named, so this run only applies its options and writes the preset.
    // Retune, Key and Bypass come after the sound and therefore stand on top of its values.
    const RunResult save =
        render({"--sound", "20", "--set", "Key=D", "--set", "Retune=77", "--set", "Bypass=On", "--save-preset", preset});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"sound.kelvora"})) << "no sound file and no temporary file";
    const std::vector<std::uint8_t> bytes = readBytes(preset);
    // The size has to be right before the copy below reads at a fixed offset.
    ASSERT_EQ(bytes.size(), kPresetFileSize);
    double storedBypass = 0.0;
    // Four tag bytes come first, then one 8-byte double per parameter in ID order, so ID 3 would
    // start at byte 4 + 8 * 3 = 28. That offset is not a multiple of eight, hence memcpy instead
    // of a cast pointer.
    std::memcpy(&storedBypass, bytes.data() + 4 + 8 * kBypass, sizeof storedBypass);
    EXPECT_EQ(storedBypass, 1.0);

    writeSine(folder.file("in.wav"));
    const RunResult load = render({"--preset", preset, "--save-state", folder.file("state.bin"), folder.file("in.wav"), folder.file("out.wav")});
    ASSERT_EQ(load.exitCode, 0) << load.err;
    // The render keeps the input's length: 9600 frames in, 9600 out.
    EXPECT_EQ(readWav(folder.file("out.wav")).channels.at(0).size(), 9600u);

    // The file holds 1.0 for Bypass, yet the loop below compares each ID with a live state whose
    // Bypass is 0. It can pass only if the values returned here carry 0.0 for Bypass, the number
    // handed in.
    const auto fileValues = readPresetValues(bytes, 0.0);
    ASSERT_TRUE(fileValues);
    const auto state = decodeSavedState(folder.file("state.bin"));
    ASSERT_TRUE(state);
    const ParamSnapshot live = state->plainSnapshot();
    for (int id = 0; id < kParamCount; ++id)
        EXPECT_NEAR(live[static_cast<size_t>(id)], (*fileValues)[static_cast<size_t>(id)], 1e-9) << "parameter " << id;
    EXPECT_EQ(live[kBypass], 0.0);
    // Key counts semitones from C, so D is 2.
    EXPECT_EQ(live[kKey], 2.0);
    EXPECT_NEAR(live[kRetune], 77.0, 1e-9);
    EXPECT_EQ(matchSound(live), -1) << "Retune was changed after the sound";
}

// One command line and what it should leave in the saved state. The expected list names just the
// telling parameters; matchingSound checks the result against the factory library and is -1 when
// no sound fits.
struct SoundCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::pair<int, double>> expected;  // ID, plain value
    int matchingSound;                              // matchSound of the result
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures; without
// it the report would show the raw bytes of the struct. It has to stay in the namespace of
// SoundCase.
void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

class RenderSound : public ::testing::TestWithParam<SoundCase> {};

TEST_P(RenderSound, SavedStateHoldsTheSoundInCommandLineOrder) {
    const SoundCase& c = GetParam();
    ScratchFolder folder;
    std::vector<std::string> arguments = c.options;
    // The state is requested last, and no sound files are given, so the options are applied and
    // saved without a render.
    arguments.insert(arguments.end(), {"--save-state", folder.file("state.bin")});
    const RunResult result = render(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto state = decodeSavedState(folder.file("state.bin"));
    ASSERT_TRUE(state);
    const ParamSnapshot live = state->plainSnapshot();
    for (const auto& [id, value] : c.expected) EXPECT_NEAR(live[static_cast<size_t>(id)], value, 1e-6) << "parameter " << id;
    EXPECT_EQ(matchSound(live), c.matchingSound);
}

// Some of the values that sound 13 sets, shared by the rows that select it by number and by name
// so that both are held to the same result.
const std::vector<std::pair<int, double>> kStudioQuartz{{kAir, 86}, {kProtection, 44}, {kVibratoLock, 0}, {kDrift, 0}, {kAdapt, 90}};

// The last two rows swap the same two options: Air ends at 10 with no matching sound when --set
// comes last, and at 86 with sound 13 when --sound does. In KeepsTheKeySetBefore the sound leaves
// Key at 4, and Synth follows it: 15 + 76 * 4 / 11 is about 42.64. The closing lambda turns each
// name into a test name, so names must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sounds, RenderSound,
    ::testing::Values(
        SoundCase{"ByNumber", {"--sound", "13"}, kStudioQuartz, 13},
        SoundCase{"ByNameWithItsTwoSpaces", {"--sound", "Studio  Quartz"}, kStudioQuartz, 13},
        SoundCase{"LastOfTheLibrary",
                  {"--sound=215"},
                  {{kDrive, 58}, {kLfoShape, 3}, {kVibratoDepth, 14}, {kVibratoRate, 4.65}, {kCeiling, -1}, {kVibratoDelay, 0}, {kRetune, 36}, {kHumanize, 56}},
                  215},
        SoundCase{"KeepsTheKeySetBefore",
                  {"--set", "Key=E", "--sound", "100"},
                  {{kKey, 4}, {kSynth, 15 + 76 * 4 / 11.0}, {kGate, 1}, {kMorph, 0}, {kRetune, 0}},
                  100},
        SoundCase{"SetAfterTheSoundWins", {"--sound", "13", "--set", "Air=10"}, {{kAir, 10}, {kProtection, 44}}, -1},
        SoundCase{"SoundAfterTheSetWins", {"--set", "Air=10", "--sound", "13"}, {{kAir, 86}}, 13}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RenderSettings, SoundByNameAndByNumberSaveTheSameState) {
    ScratchFolder folder;
    ASSERT_EQ(render({"--sound", "Studio  Quartz", "--save-state", folder.file("name.bin")}).exitCode, 0);
    ASSERT_EQ(render({"--sound", "13", "--save-state", folder.file("number.bin")}).exitCode, 0);
    const std::vector<std::uint8_t> byName = readBytes(folder.file("name.bin"));
    // Two missing files would both read as empty and compare equal, so the size is checked before
    // the bytes are compared.
    EXPECT_EQ(byName.size(), kStateSize);
    EXPECT_EQ(byName, readBytes(folder.file("number.bin")));
}

// The locks travel in the state: a locked Mix keeps its value through a sound that sets Mix to 34,
// while the unlocked Transpose takes the sound's -12.
TEST(RenderSettings, SoundKeepsParametersLockedInTheLoadedState) {
    ScratchFolder folder;
    ComponentModel model;
    model.presetLocks[kMix] = 1;
    // The model stores normalized values, so the plain 61 is converted first.
    model.storeNormalized(kMix, toNormalized(kMix, 61.0));
    writeBytes(folder.file("locked.bin"), encodeState(model));

    // The state is loaded before the sound is chosen, so its locks are already in force when the
    // sound's values arrive.
    const RunResult result = render({"--state", folder.file("locked.bin"), "--sound", "Octave Shadow", "--save-state", folder.file("out.bin")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto state = decodeSavedState(folder.file("out.bin"));
    ASSERT_TRUE(state);
    const ParamSnapshot live = state->plainSnapshot();
    EXPECT_NEAR(live[kMix], 61.0, 1e-9);
    EXPECT_EQ(live[kTranspose], -12.0);
    // The lock itself has to survive too, not just the value it protected.
    EXPECT_EQ(state->presetLocks[kMix], 1);
}

// A key as typed after "Key=" together with its number of semitones above C, which the test uses
// to rotate the expected scale.
struct TuningCase {
    const char* name;
    const char* key;
    int keyPitchClass;
};

void PrintTo(const TuningCase& c, std::ostream* os) { *os << c.name; }

class RenderTuning : public ::testing::TestWithParam<TuningCase> {};

// A just major scale on the chosen key: seven pitch classes on, each offset the ratio's distance
// from its equal-tempered semitone (D +3.9, E -13.7, F -2.0, G +2.0, A -15.6, B -11.7 cents on C).
TEST_P(RenderTuning, JustMajorScaleBecomesTheCustomScaleOnTheKey) {
    const TuningCase& c = GetParam();
    ScratchFolder folder;
    // The key note 1/1 is not listed, as the format implies it; the seven counted notes end with
    // the octave 2/1. The comment lines, the indented count and the blank line before 2/1 must not
    // disturb the reading.
    std::ofstream(folder.file("just.scl")) << "! just.scl\n"
                                              "Just major\n"
                                              " 7\n"
                                              "!\n"
                                              "9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n\n2/1\n";
    const RunResult result =
        render({"--set", std::string("Key=") + c.key, "--scl", folder.file("just.scl"), "--save-state", folder.file("state.bin")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto state = decodeSavedState(folder.file("state.bin"));
    ASSERT_TRUE(state);
    const ParamSnapshot live = state->plainSnapshot();
    // Loading a tuning also switches Scale to entry 11, the custom scale; the pitch class switches
    // and offsets checked below belong to it.
    EXPECT_EQ(live[kScale], 11.0);
    EXPECT_EQ(live[kKey], c.keyPitchClass);

    const std::vector<std::pair<int, double>> degrees{{0, 1.0}, {2, 9.0 / 8}, {4, 5.0 / 4}, {5, 4.0 / 3}, {7, 3.0 / 2}, {9, 5.0 / 3}, {11, 15.0 / 8}};
    std::array<bool, kPitchClasses> on{};
    std::array<double, kPitchClasses> offsetCents{};
    for (const auto& [semitone, ratio] : degrees) {
        // Degrees wrap around the octave: on D the seventh degree lands on (2 + 11) % 12 = 1,
        // which is C sharp.
        const auto pitchClass = static_cast<size_t>((c.keyPitchClass + semitone) % kPitchClasses);
        on[pitchClass] = true;
        // For 5/4 this is 1200 * log2(1.25) - 400, about 386.3 - 400 = -13.7 cents. The offset
        // belongs to the degree, so on D the same -13.7 moves to pitch class 6.
        offsetCents[pitchClass] = 1200.0 * std::log2(ratio) - 100.0 * semitone;
    }
    // Pitch classes outside the scale are checked as well: both arrays start zeroed, so these must
    // be off with an offset of 0.
    for (int p = 0; p < kPitchClasses; ++p) {
        const auto pc = static_cast<size_t>(p);
        EXPECT_EQ(live[static_cast<size_t>(kCustomFirst + p)], on[pc] ? 1.0 : 0.0) << "pitch class " << p;
        EXPECT_NEAR(live[static_cast<size_t>(kOffsetFirst + p)], offsetCents[pc], 1e-6) << "pitch class " << p;
    }
}

// On C the rotation is zero and a tuning that ignored the key would still pass; the D case is the
// one that shows the shift.
INSTANTIATE_TEST_SUITE_P(Keys, RenderTuning,
                         ::testing::Values(TuningCase{"OnC", "C", 0}, TuningCase{"OnD", "D", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A command line that must be refused, and a piece of text that its error line has to contain.
struct RefusalCase {
    const char* name;
    std::vector<std::string> arguments;  // placeholders: see the test
    std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RenderSettingsRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Whatever is refused, the run ends with one line, a non-zero exit and not one file written:
// neither the render nor the preset or state it was asked to save.
TEST_P(RenderSettingsRefusal, ExitsNonZeroWithOneLineAndWritesNothing) {
    const RefusalCase& c = GetParam();
    ScratchFolder folder;
    writeSine(folder.file("in.wav"));
    writeBytes(folder.file("bad.kelvora"), {'K', 'V', 'V', '9', 0, 0, 0, 0});
    // 1200.0 is in cents and 4/1 is a ratio worth 2400 cents, so this scale repeats after two
    // octaves instead of one.
    std::ofstream(folder.file("bad.scl")) << "Two octaves\n2\n1200.0\n4/1\n";
    // The blob has the full length of a saved state, so its size is not what gets it refused.
    std::vector<std::uint8_t> kvn3(kStateSize, 0);
    std::memcpy(kvn3.data(), "KVN3", 4);
    writeBytes(folder.file("bad.state"), kvn3);
    // Taken after the inputs are made and before the tool runs, so the comparison at the end shows
    // up any file added or removed.
    const std::vector<std::string> inputs = folder.entries();

    // The cases are built before any scratch folder exists, so they name files by placeholder and
    // the real paths are filled in here. The folder inside the UNWRITABLE path is not created.
    const std::map<std::string, std::string> placeholders{
        {"IN", folder.file("in.wav")},           {"OUT", folder.file("out.wav")},
        {"BAD_PRESET", folder.file("bad.kelvora")}, {"MISSING_PRESET", folder.file("none.kelvora")},
        {"BAD_SCL", folder.file("bad.scl")},     {"BAD_STATE", folder.file("bad.state")},
        {"UNWRITABLE", folder.file("no-folder/saved.kelvora")}};
    // Each run also asks for a state file, so a refusal that came after saving would leave
    // saved.bin behind.
    std::vector<std::string> arguments{"--save-state", folder.file("saved.bin")};
    for (const std::string& argument : c.arguments) {
        const auto placeholder = placeholders.find(argument);
        arguments.push_back(placeholder == placeholders.end() ? argument : placeholder->second);
    }
    arguments.insert(arguments.end(), {folder.file("in.wav"), folder.file("out.wav")});

    const RunResult result = render(arguments);
    EXPECT_NE(result.exitCode, 0);
    // Searching backwards from position 0 can match only at the start, so this is a starts-with
    // test.
    EXPECT_EQ(result.err.rfind("kelvora-render: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(folder.entries(), inputs);
}

// MissingPreset puts a valid --sound first, so the refusal comes after an option that is fine by
// itself. 216 is one past the last sound. "Studio Quartz" has one space where the factory name has
// two, so names must match exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderSettingsRefusal,
    ::testing::Values(
        RefusalCase{"PresetWithUnknownTag", {"--preset", "BAD_PRESET"}, std::string(kPresetFileError)},
        RefusalCase{"MissingPreset", {"--sound", "13", "--preset", "MISSING_PRESET"}, std::string(kPresetFileError)},
        RefusalCase{"PresetIntoMissingFolder", {"--save-preset", "UNWRITABLE"}, std::string(kPresetFileError)},
        RefusalCase{"TuningOfTwoOctaves", {"--scl", "BAD_SCL"}, std::string(kTuningRefusedText.english)},
        RefusalCase{"SoundOutOfRange", {"--sound", "216"}, "--sound expects a sound number 0 to 215"},
        RefusalCase{"NegativeSound", {"--sound", "-1"}, "--sound expects a sound number 0 to 215"},
        RefusalCase{"UnknownSoundName", {"--sound", "Studio Quartz"}, "--sound Studio Quartz: no factory sound has this name"},
        RefusalCase{"RefusedStateBlob", {"--state", "BAD_STATE"}, "the plug-in refused this state"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RenderSounds, ListsEighteenFamiliesOfTwelveWithoutLoadingThePlugin) {
    // The tool is run directly, since render() would add the real bundle; with a path where no
    // plug-in exists, the listing succeeds only if it does not load one.
    const RunResult result = run(toolPath("kelvora-render"), {"--sounds", "--plugin", "/nowhere"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream lines(result.out);
    std::vector<std::string> headings;
    int nextIndex = 0;
    for (std::string line; std::getline(lines, line);) {
        // Family names start in the first column and sound rows with a space, which is how the two
        // are told apart.
        if (line.empty() || line[0] != ' ') {
            headings.push_back(line);
            continue;
        }
        std::istringstream fields(line);
        int index = -1;
        fields >> index;
        ASSERT_EQ(index, nextIndex) << line;
        // A sound must stand under its own family: with twelve per family, sound 11 needs 11 / 12
        // + 1 = 1 heading so far and sound 12 needs 2.
        ASSERT_EQ(static_cast<int>(headings.size()), index / kSoundsPerFamily + 1) << line;
        std::string name;
        // The rest of the line is taken whole, because extracting words would collapse the double
        // spaces inside names. The two separating spaces stay in front and are part of the
        // comparison.
        std::getline(fields, name);
        EXPECT_EQ(name, "  " + soundName(index)) << line;
        ++nextIndex;
    }
    // The loop checks only the rows that were printed; this catches a list that stops early.
    EXPECT_EQ(nextIndex, kSoundCount);
    ASSERT_EQ(headings.size(), static_cast<size_t>(kSoundFamilies));
    for (int family = 0; family < kSoundFamilies; ++family) EXPECT_EQ(headings[static_cast<size_t>(family)], soundFamilyName(family));
}

} // namespace
} // namespace kv::tools::testing
