// kelvora-analyze and kelvora-render --report end to end: sung phrases of known pitch, the
// built tools, and the files they write read back by independent readers.
#include "json_reader.h"
#include "tool_runner.h"
#include "wav_file.h"

#include "host/module.h"
#include "tests/engine/voice_signals.h"
#include "tests/support/test_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>

namespace kv::tools::testing {
namespace {

// The bundle path goes in front of the caller's arguments, so a case with an empty list still runs
// the tool with a plug-in and reaches the check for the input file.
RunResult analyze(const std::vector<std::string>& arguments) {
    std::vector<std::string> withPlugin{"--plugin", host::defaultBundlePath()};
    withPlugin.insert(withPlugin.end(), arguments.begin(), arguments.end());
    return run(toolPath("kelvora-analyze"), withPlugin);
}

// Binary mode keeps the bytes as written, which the byte-for-byte comparison with standard output
// relies on. A file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

JsonValue readJson(const std::string& path) { return parseJson(readFile(path)); }

// A note of a synthetic line: its true pitch (MIDI, with the singer's error), its time and how
// long the voice takes to move into it from the note before.
struct TrueNote {
    // The pitch sung is target + centsOff / 100, in semitones: 67 with -18 is 66.82.
    int target;
    double centsOff;
    double startSeconds;
    // Two notes count as joined only when this equals the next note's startSeconds exactly; the
    // smallest difference makes a rest of it.
    double endSeconds;
    // Read by expectNotes as a tolerance only. sing() does not use it: its steps take a fixed 20
    // ms, so notes meant for it should carry 0.02 here.
    double leadInSeconds;
};

// A band-limited sawtooth voice singing the notes: a note joined to the next steps over 20 ms,
// phrases start and end with 30 ms ramps, silence between them. 48 kHz, float.
Wav sing(const std::vector<TrueNote>& notes, double seconds) {
    constexpr int rate = 48000;
    constexpr double step = 0.020, ramp = 0.030;
    const auto frames = static_cast<std::size_t>(seconds * rate);
    // Samples outside the notes keep level 0 and so stay silent, while 220 Hz gives the oscillator
    // a valid frequency there.
    std::vector<double> hz(frames, 220.0), level(frames, 0.0);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const TrueNote& n = notes[i];
        // Exact comparison of doubles works because the line builder computes one note's end and
        // the next one's start by the same addition. Times worked out in different ways could miss
        // each other by a rounding error and put ramps into the middle of a phrase.
        const bool joinedBefore = i > 0 && notes[i - 1].endSeconds == n.startSeconds;
        const bool joinedAfter = i + 1 < notes.size() && notes[i + 1].startSeconds == n.endSeconds;
        const double pitch = n.target + n.centsOff / 100.0;
        // Without a joined note before it, a note starts from its own pitch, which makes the glide
        // below a constant.
        const double previous = joinedBefore ? notes[i - 1].target + notes[i - 1].centsOff / 100.0 : pitch;
        // Both ends are truncated to frames in the same way, so a joined note begins on the very
        // frame where the one before stopped, with no gap or overlap. A note reaching past the
        // buffer is cut off.
        for (auto f = static_cast<std::size_t>(n.startSeconds * rate); f < static_cast<std::size_t>(n.endSeconds * rate) && f < frames; ++f) {
            const double t = static_cast<double>(f) / rate - n.startSeconds;
            const double glide = std::clamp(t / step, 0.0, 1.0);
            // The glide is eased by g * g * (3 - 2g), which is flat at both ends: 10 ms into a
            // step from 57.2 to 59.2, g is 0.5 and the pitch 58.2. MIDI note 69 is 440 Hz, so a
            // steady 57.2 gives about 222.6 Hz.
            hz[f] = 440.0 * std::exp2((previous + (pitch - previous) * glide * glide * (3.0 - 2.0 * glide) - 69.0) / 12.0);
            double gain = 1.0;
            // Only the outer edges of a phrase fade: 15 ms into its first note the gain is 0.5.
            // Joined notes stay at full level across their boundary, so the pitch alone tells them
            // apart. A note standing alone gets both ramps, the lower gain winning.
            if (!joinedBefore) gain = std::min(gain, t / ramp);
            if (!joinedAfter) gain = std::min(gain, (n.endSeconds - n.startSeconds - t) / ramp);
            // Truncating the start to a frame can put the first sample slightly before the note,
            // where t is negative; the clamp keeps the gain from following it below zero.
            level[f] = std::clamp(gain, 0.0, 1.0);
        }
    }
    std::vector<double> voice = test::sawtooth(hz, rate, 0.3, 6000.0);
    Wav wav;
    wav.format = WavFormat::float32;
    wav.sampleRate = rate;
    wav.channels.assign(1, std::vector<double>(frames));
    // Rounded to float here so that the samples in memory are values a float32 file can hold.
    for (std::size_t f = 0; f < frames; ++f) wav.channels[0][f] = static_cast<float>(voice[f] * level[f]);
    return wav;
}

// A natural minor scale up and down, 20 cents sharp, 0.25 s a note, a rest at the top.
std::vector<TrueNote> sharpAMinorLine() {
    const int up[] = {57, 59, 60, 62, 64, 65, 67, 69};
    std::vector<TrueNote> notes;
    // Eight notes run from 0.2 to 2.2 s, the rest lasts until 2.5 s and seven more notes end at
    // 4.25 s, so a buffer for this line needs more than that; the test uses 4.5 s.
    double t = 0.2;
    for (int note : up) {
        notes.push_back({note, 20.0, t, t + 0.25, 0.02});
        t += 0.25;
    }
    t += 0.3;
    // Starts at index 6, one below the top, so A4 is sung once and the line has 15 notes.
    for (int i = 6; i >= 0; --i) {
        notes.push_back({up[i], 20.0, t, t + 0.25, 0.02});
        t += 0.25;
    }
    return notes;
}

// make-demo's phrase (tools/make_demo.cpp): the notes of C major it aims at, how far it misses
// them, when, and its 35 ms steps and 0.22 s slide between joined notes.
const std::vector<TrueNote> kDemoNotes{
    {64, +25, 0.30, 0.85, 0.0},   {67, -18, 0.85, 1.40, 0.035}, {69, +35, 1.40, 1.95, 0.22}, {67, -30, 1.95, 2.70, 0.035},
    {72, +22, 3.15, 3.70, 0.0},   {71, -40, 3.70, 5.30, 0.035}, {69, +28, 5.30, 5.85, 0.035}, {67, -15, 5.85, 6.60, 0.035},
};

class AnalyzeTest : public ::testing::Test {
protected:
    // The order matters: the path helpers go through folder_, and the render reads the demo.wav
    // that make-demo has just written. A failed assertion leaves the function at once, with
    // renderOut_ still null.
    static void SetUpTestSuite() {
        folder_ = new ScratchFolder;
        ASSERT_EQ(run(toolPath("make-demo"), {demo()}).exitCode, 0);
        const RunResult render = run(toolPath("kelvora-render"),
                                     {"--plugin", host::defaultBundlePath(), "--set", "Key=C", "--set", "Scale=Major", "--set", "Retune=0",
                                      "--set", "Humanize=0", "--set", "Vibrato=0", "--set", "Vibrato lock=0", "--quiet", "--report", report(), demo(), tuned()});
        ASSERT_EQ(render.exitCode, 0) << render.err;
        renderOut_ = new std::string(render.out);
    }
    // Deleting a null pointer does nothing, so this also holds when the set-up stopped before the
    // render's output was stored.
    static void TearDownTestSuite() {
        delete folder_;
        delete renderOut_;
    }
    static std::string file(const std::string& name) { return folder_->file(name); }
    static std::string demo() { return file("demo.wav"); }
    static std::string tuned() { return file("tuned.wav"); }
    static std::string report() { return file("report.png"); }

    static ScratchFolder* folder_;
    static std::string* renderOut_;
};

ScratchFolder* AnalyzeTest::folder_ = nullptr;
std::string* AnalyzeTest::renderOut_ = nullptr;

// Each found note lies inside its true note, give or take the moves between notes (a note ends
// and the next starts somewhere in the step or slide that joins them), covers most of it, aims
// at its target and measures its error within 2 cents.
void expectNotes(const JsonValue& json, const std::vector<TrueNote>& truth) {
    // A fatal failure in here ends this function only; the calling test goes on with its own
    // checks.
    const JsonArray& notes = json["notes"].array();
    // Must be fatal, since the loop uses one index for both lists.
    ASSERT_EQ(notes.size(), truth.size());
    for (std::size_t i = 0; i < truth.size(); ++i) {
        const TrueNote& t = truth[i];
        const JsonValue& n = notes[i];
        const double start = n["start_s"].number(), end = start + n["length_s"].number();
        EXPECT_EQ(n["target"].number(), t.target) << "note " << i + 1;
        EXPECT_NEAR(n["before_cents"].number(), t.centsOff, 2.0) << "note " << i + 1;
        // The end may run into the move to the next note, but only if that note is joined. The
        // demo's second note ends at 1.40 s before a 0.22 s slide, so its end may lie as late as
        // 1.65 s; the fourth, before the rest, gets 2.73 s at most.
        const double nextLeadIn = i + 1 < truth.size() && truth[i + 1].startSeconds == t.endSeconds ? truth[i + 1].leadInSeconds : 0.0;
        EXPECT_GE(start, t.startSeconds - 0.01) << "note " << i + 1;
        EXPECT_LE(start, t.startSeconds + t.leadInSeconds + 0.03) << "note " << i + 1;
        EXPECT_LE(end, t.endSeconds + nextLeadIn + 0.03) << "note " << i + 1;
        // A note of 0.55 s has to be found with more than 0.33 s of its length, so a fragment
        // inside the right limits does not pass.
        EXPECT_GT(end - start, 0.6 * (t.endSeconds - t.startSeconds)) << "note " << i + 1;
    }
}

TEST_F(AnalyzeTest, FindsTheDemoPhrasesNotesTargetsAndDeviations) {
    const RunResult result = analyze({"--key", "C", "--scale", "Major", "--json", file("demo.json"), demo()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const JsonValue json = readJson(file("demo.json"));
    expectNotes(json, kDemoNotes);
    EXPECT_EQ(json["key"].string(), "C");
    EXPECT_EQ(json["scale"].string(), "Major");
    EXPECT_EQ(json["key_origin"].string(), "given");
    // E4 and C5 are the lowest and highest targets of the phrase, notes 64 and 72.
    EXPECT_EQ(json["range"]["low"].string(), "E4");
    EXPECT_EQ(json["range"]["high"].string(), "C5");
    // 5.85 s of 7 sung, less the ramps.
    EXPECT_NEAR(json["voiced_share"].number(), 5.85 / 7.0 * 100.0, 3.0);
}

TEST_F(AnalyzeTest, SuggestsTheKeyOfASharpMinorLineAndMeasuresItsError) {
    writeWav(file("minor.wav"), sing(sharpAMinorLine(), 4.5));
    // Neither --key nor --scale is given, which leaves the choice to the tool and makes the origin
    // "suggested".
    const RunResult result = analyze({"--json", file("minor.json"), file("minor.wav")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const JsonValue json = readJson(file("minor.json"));
    EXPECT_EQ(json["key_origin"].string(), "suggested");
    EXPECT_EQ(json["key"].string(), "A");
    EXPECT_EQ(json["scale"].string(), "Natural Minor");
    EXPECT_TRUE(json["suggestion"]["found"].boolean());
    expectNotes(json, sharpAMinorLine());
    EXPECT_EQ(json["range"]["low"].string(), "A3");
    EXPECT_EQ(json["range"]["high"].string(), "A4");
    // The Analyze page's statistics also see the 20 ms steps between notes.
    EXPECT_NEAR(json["statistics"]["mean_deviation_cents"].number(), 20.0, 3.0);
    EXPECT_NEAR(json["deviation"]["before"]["median_cents"].number(), 20.0, 2.0);
    // The line is 20 cents off throughout, so next to nothing of it may count as within 10 cents.
    EXPECT_LT(json["within"]["before"]["10"].number(), 5.0);
    // Without --against there is no second recording to measure, and the member is present but
    // null.
    EXPECT_TRUE(json["within"]["after"].isNull());
}

TEST_F(AnalyzeTest, AHardTunedRenderPutsEveryNoteWithinFiveCents) {
    const RunResult result = analyze({"--key", "C", "--scale", "Major", "--against", tuned(), "--json", file("tuned.json"), demo()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const JsonValue json = readJson(file("tuned.json"));
    const JsonArray& notes = json["notes"].array();
    ASSERT_EQ(notes.size(), kDemoNotes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        EXPECT_LE(std::fabs(notes[i]["after_cents"].number()), 5.0) << "note " << i + 1;
        // Fatal because number() on the next line throws for a value of another kind.
        ASSERT_TRUE(notes[i]["settle_ms"].isNumber()) << "note " << i + 1;
        EXPECT_LT(notes[i]["settle_ms"].number(), 100.0) << "note " << i + 1;
    }
    // The demo's errors run from 15 to 40 cents, so before tuning hardly any of it is within 10
    // cents; the render has to turn that round.
    EXPECT_LT(json["within"]["before"]["10"].number(), 10.0);
    EXPECT_GT(json["within"]["after"]["10"].number(), 90.0);
    EXPECT_LT(json["deviation"]["after"]["median_cents"].number(), 2.0);

    // kelvora-render --report told the same story while rendering, and drew it.
    EXPECT_NE(renderOut_->find("8 sung notes"), std::string::npos) << *renderOut_;
    const auto picture = test::TestImage::readPng(report());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 1600);
}

// The figures of one --notes row: start, length, note name, before and spread.
struct NoteRow {
    double start, length;
    std::string name;
    double before, spread;
};

// Lines that do not fit the pattern, such as headings, are skipped. A row like "1 0.300 0.550 E4
// +25.0 ct 1.2 ct", indented, gives 0.3, 0.55, E4, 25 and 1.2; the leading row number is matched
// but not kept.
std::vector<NoteRow> noteRows(const std::string& text) {
    std::vector<NoteRow> rows;
    const std::regex row(R"(^\s+\d+\s+([\d.]+)\s+([\d.]+)\s+(\S+)\s+([+-]?[\d.]+) ct\s+([\d.]+) ct)");
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, row)) rows.push_back({std::stod(m[1]), std::stod(m[2]), m[3], std::stod(m[4]), std::stod(m[5])});
    }
    return rows;
}

TEST_F(AnalyzeTest, JsonCarriesTheFiguresThePrintedReportShows) {
    const RunResult printed = analyze({"--notes", "--json", file("notes.json"), demo()});
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    // The raw text is kept besides the parsed value, to be compared with the standard output of
    // the second run.
    const std::string written = readFile(file("notes.json"));
    const JsonValue json = parseJson(written);

    const std::vector<NoteRow> rows = noteRows(printed.out);
    const JsonArray& notes = json["notes"].array();
    ASSERT_EQ(rows.size(), notes.size()) << printed.out;
    // With two empty lists the loop would check nothing and the test would pass.
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The table rounds to milliseconds and tenths of a cent.
        EXPECT_NEAR(notes[i]["start_s"].number(), rows[i].start, 0.0006);
        EXPECT_NEAR(notes[i]["length_s"].number(), rows[i].length, 0.0006);
        EXPECT_EQ(notes[i]["name"].string(), rows[i].name);
        // Half of the last printed digit, 0.05 cents, plus a little slack for the decimal
        // conversion.
        EXPECT_NEAR(notes[i]["before_cents"].number(), rows[i].before, 0.051);
        EXPECT_NEAR(notes[i]["spread_cents"].number(), rows[i].spread, 0.051);
        EXPECT_FALSE(notes[i].has("after_cents")) << "only with --against";
    }
    EXPECT_NE(printed.out.find("  key             " + json["key"].string() + " " + json["scale"].string()), std::string::npos);
    EXPECT_NE(printed.out.find("  range           " + json["range"]["low"].string() + " – " + json["range"]["high"].string()),
              std::string::npos);
    EXPECT_TRUE(json["sound"]["name"].isString());
    EXPECT_TRUE(json["voice"].isString());

    // To standard output the JSON comes alone, the same as in the file.
    const RunResult toStdout = analyze({"--json", "-", demo()});
    ASSERT_EQ(toStdout.exitCode, 0);
    // This run has no --notes, so the equality also shows that the option does not change the
    // JSON.
    EXPECT_EQ(toStdout.out, written);
}

TEST_F(AnalyzeTest, ThePlotsNoteGridSitsAtThePitchesOfItsNotes) {
    const RunResult result =
        analyze({"--key", "C", "--scale", "Major", "--plot", file("plot.png"), "--width", "1000", "--json", file("plot.json"), demo()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const JsonValue json = readJson(file("plot.json"));
    const auto picture = test::TestImage::readPng(file("plot.png"));
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width(), 1000);
    // 1000 x 752 / 1160 is 648.3, rounded to 648.
    EXPECT_EQ(picture->height(), 648) << "the editor page's 1160 x 752 proportions";
    EXPECT_EQ(json["plot"]["width"].number(), 1000);

    // The grid is C major from below E4 to above C5, evenly spaced by semitone.
    const JsonArray& grid = json["plot"]["grid"].array();
    // Fatal, as front() and back() below need a grid that is not empty.
    ASSERT_GE(grid.size(), 6u);
    const std::vector<int> cMajor{0, 2, 4, 5, 7, 9, 11};
    const double first = grid.front()["note"].number(), firstY = grid.front()["y"].number();
    // Image rows count downwards, so the lowest note has the largest y and the difference is taken
    // as first minus last to get a positive scale.
    const double pixelsPerSemitone = (firstY - grid.back()["y"].number()) / (grid.back()["note"].number() - first);
    EXPECT_GT(pixelsPerSemitone, 10.0);
    for (const JsonValue& line : grid) {
        const int note = static_cast<int>(line["note"].number());
        EXPECT_NE(std::find(cMajor.begin(), cMajor.end(), note % 12), cMajor.end()) << note;
        EXPECT_NEAR(line["y"].number(), firstY - (note - first) * pixelsPerSemitone, 0.05) << note;
    }
    EXPECT_LE(first, 64);
    EXPECT_GE(grid.back()["note"].number(), 72);
    const auto yOf = [&](double note) { return firstY - (note - first) * pixelsPerSemitone; };

    // In the rest between the phrases (2.9 s) the column shows only the grid: a line at each
    // grid height, the plain panel half a semitone away. A line one unit wide covers at least
    // 0.43 of the pixel row holding its centre.
    const JsonValue& area = json["plot"]["area"];
    const auto xOf = [&](double seconds) {
        return static_cast<int>(area["left"].number() + seconds / json["duration_s"].number() * (area["right"].number() - area["left"].number()));
    };
    const int rest = xOf(2.9);
    // Half a semitone above the lowest line there is no grid line, so this pixel serves as the
    // plain panel colour for the comparisons below.
    const std::uint32_t panel = picture->pixel(rest, static_cast<int>(yOf(first + 0.5)));
    for (const JsonValue& line : grid) {
        const double y = line["y"].number();
        // Pixel row r covers y from r up to r + 1, so the row holding the line's centre is found
        // by floor; rounding could pick the neighbour.
        const int row = static_cast<int>(std::floor(y));
        EXPECT_GT(test::channelDifference(picture->pixel(rest, row), panel), 8) << "grid line " << line["name"].string() << " at y " << y;
        EXPECT_LE(test::channelDifference(picture->pixel(rest, static_cast<int>(std::lround(y - 0.5 * pixelsPerSemitone))), panel), 2);
    }

    // The sung G4, 18 cents flat, at 1.2 s: the trace crosses that column at its pitch.
    const int column = xOf(1.2);
    const int expectedRow = static_cast<int>(std::lround(yOf(67.0 - 0.18)));
    int brightest = -1, brightestLevel = -1;
    for (int y = static_cast<int>(area["top"].number()); y < static_cast<int>(area["bottom"].number()); ++y) {
        const std::uint32_t p = picture->pixel(column, y);
        // The smallest channel measures how near a pixel is to white: 230, 230, 230 scores 230
        // while a strong 255, 200, 0 scores 0. Coloured parts of the plot therefore lose to the
        // light trace.
        const int level = static_cast<int>(std::min({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF}));
        if (level > brightestLevel) {
            brightestLevel = level;
            brightest = y;
        }
    }
    EXPECT_NEAR(brightest, expectedRow, 1) << "the light trace of the dark theme";
}

Wav silence(double seconds) {
    Wav wav;
    wav.sampleRate = 48000;
    wav.channels.assign(2, std::vector<double>(static_cast<std::size_t>(seconds * 48000), 0.0));
    return wav;
}

Wav noise(double seconds) {
    // A fixed seed repeats the same noise on each run, so a failure can be reproduced. One
    // generator feeds both channels in turn, which makes them differ.
    const unsigned seed = 1311;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> amplitude(-0.3, 0.3);
    Wav wav = silence(seconds);
    wav.format = WavFormat::float32;
    for (auto& channel : wav.channels)
        for (double& x : channel) x = static_cast<float>(amplitude(random));
    return wav;
}

// Finding no voice is a valid result: the exit code stays 0, and the JSON and the plot are still
// written, with null or empty members where there is nothing to measure.
TEST_F(AnalyzeTest, SilenceAndNoiseHaveNoVoiceAndAnEmptyNoteTable) {
    const std::pair<const char*, Wav> cases[] = {{"silence.wav", silence(1.5)}, {"noise.wav", noise(1.5)}};
    for (const auto& [name, wav] : cases) {
        writeWav(file(name), wav);
        const RunResult result = analyze({"--notes", "--json", file("none.json"), "--plot", file("none.png"), file(name)});
        ASSERT_EQ(result.exitCode, 0) << name << ": " << result.err;
        EXPECT_NE(result.out.find("no voice found"), std::string::npos) << name << ": " << result.out;
        const JsonValue json = readJson(file("none.json"));
        EXPECT_FALSE(json["voice_found"].boolean()) << name;
        EXPECT_TRUE(json["notes"].array().empty()) << name;
        EXPECT_TRUE(json["deviation"]["before"].isNull()) << name;
        EXPECT_TRUE(json["range"]["low"].isNull()) << name;
        EXPECT_EQ(json["key_origin"].string(), "fallback") << name;
        EXPECT_EQ(json["scale"].string(), "Chromatic") << name;
        EXPECT_TRUE(test::TestImage::readPng(file("none.png"))) << name;
    }
}

TEST_F(AnalyzeTest, RefusesWhatItCannotReadWithOneClearLine) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the tool opens the file.
    std::ofstream(file("text.wav")) << "not a sound file";
    Wav three = silence(0.5);
    three.channels.push_back(three.channels[0]);
    writeWav(file("three.wav"), three);
    // One second against the demo's seven, and a single channel, so only the length is at odds
    // with what --against accepts.
    Wav shorter = silence(1.0);
    shorter.channels.resize(1);
    writeWav(file("short.wav"), shorter);

    struct Case {
        std::vector<std::string> arguments;
        // 1 stands for input files the tool cannot work with, 2 for a faulty command line.
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {{file("missing.wav")}, 1, "no such file"},
        {{file("text.wav")}, 1, "cannot read"},
        {{file("three.wav")}, 1, "only mono and stereo"},
        {{"--against", file("short.wav"), demo()}, 1, "the same length"},
        {{}, 2, "expected one IN.wav"},
        {{"--key", "H", demo()}, 2, "--key expects"},
        {{"--scale", "Lydian", demo()}, 2, "--scale expects"},
        {{"--width", "10", "--plot", file("x.png"), demo()}, 2, "--width must be"},
        {{"--theme", "blue", demo()}, 2, "--theme expects"},
    };
    for (const Case& c : cases) {
        const RunResult result = analyze(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // Exactly one newline means one complete line, with no usage text or second message after
        // it.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
}

} // namespace
} // namespace kv::tools::testing
