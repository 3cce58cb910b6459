// kelvora-host-check: loads a built bundle the way a host does and checks that it works end to
// end on this platform: factory and class information, a sung phrase processed with parameter
// changes and MIDI notes, the state carried across two instances, optionally the editor, and a
// clean unload. Its output and state files let one build be compared with another (the Windows
// bundle under wine against the Linux one): the input is made with arithmetic alone, so every
// build feeds the plug-in the same samples.
//
//   kelvora-host-check BUNDLE OUTDIR [--reference DIR] [--editor]
//
// OUTDIR receives output.f32 (the output, interleaved little-endian floats), state.bin (the
// component state) and restored.bin (the state of a second instance that restored it). With
// --reference the same files of another run must match: every sample within 1e-6, the states
// byte for byte. Prints one line per step; exit status 1 on any failure.
#include "host/check/editor_step.h"
#include "host/module.h"
#include "host/plugin.h"
#include "host/process_lists.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
namespace fs = std::filesystem;
using kv::host::HostError;
using kv::host::Plugin;

constexpr double kSampleRate = 48000.0;
constexpr int32 kBlockFrames = 256;
constexpr int kPhraseSeconds = 4;
constexpr double kOutputTolerance = 1e-6;

// The class ID in the byte order this platform's SDK stores it in: COM order on Windows,
// big-endian words elsewhere.
#if defined(_WIN32)
constexpr std::array<unsigned char, 16> kTuneClassId{0x7E, 0x9F, 0xC1, 0x61, 0xD2, 0x51, 0x72, 0x4A,
                                                     0xB0, 0x48, 0x32, 0xFA, 0xE4, 0x03, 0xAF, 0xF1};
#else
constexpr std::array<unsigned char, 16> kTuneClassId{0x61, 0xC1, 0x9F, 0x7E, 0x51, 0xD2, 0x4A, 0x72,
                                                     0xB0, 0x48, 0x32, 0xFA, 0xE4, 0x03, 0xAF, 0xF1};
#endif

struct Failure {
    std::string what;
};

void require(bool condition, const std::string& what) {
    if (!condition) throw Failure{what};
}

void step(const std::string& line) {
    std::printf("host-check: %s\n", line.c_str());
    std::fflush(stdout);
}

// Concatenation without operator+ on literals, which GCC 12 misreads as overlapping copies.
std::string join(std::initializer_list<std::string_view> parts) {
    std::string joined;
    for (const std::string_view part : parts) joined += part;
    return joined;
}

// sin(2 pi turns) from + and * alone (range reduction and an odd polynomial, error below 1e-9),
// so that the input does not depend on the platform's math library.
double sineOfTurns(double turns) {
    turns -= static_cast<double>(static_cast<long long>(turns));
    if (turns < 0.0) turns += 1.0;
    // Fold onto -1/4..1/4 turn, where the series converges fast.
    double x = turns;
    if (x > 0.75) x -= 1.0;
    else if (x > 0.25) x = 0.5 - x;
    const double radians = x * 6.283185307179586;
    const double r2 = radians * radians;
    double term = radians;
    double sum = radians;
    for (int n = 1; n <= 9; ++n) {
        term *= -r2 / static_cast<double>((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

// A sung phrase: a voice of twelve harmonics gliding through five notes slightly off pitch,
// with vibrato, a breathy noise floor and short gaps between the notes.
std::vector<float> sungPhrase(int frames) {
    struct Note {
        double startSeconds;
        double midi;
    };
    constexpr std::array<Note, 5> kNotes{{{0.0, 57.3}, {0.8, 59.8}, {1.6, 61.2}, {2.4, 64.4}, {3.2, 62.1}}};
    std::vector<float> samples(static_cast<std::size_t>(frames));
    double phase = 0.0;
    double pitch = kNotes[0].midi;
    std::uint32_t noise = 12345;
    for (int i = 0; i < frames; ++i) {
        const double t = i / kSampleRate;
        std::size_t note = 0;
        while (note + 1 < kNotes.size() && t >= kNotes[note + 1].startSeconds) ++note;
        const double intoNote = t - kNotes[note].startSeconds;
        pitch += (kNotes[note].midi - pitch) * 0.002;
        const double vibrato = 0.3 * sineOfTurns(5.5 * t) * std::min(1.0, intoNote / 0.3);
        // 2^(semitones / 12) by the exponential's series on a small argument, squared up.
        double exponent = (pitch + vibrato - 69.0) * 0.05776226504666211 / 64.0;   // ln 2 / 12, over 2^6
        double ratio = 1.0;
        double term = 1.0;
        for (int n = 1; n <= 12; ++n) {
            term *= exponent / n;
            ratio += term;
        }
        for (int k = 0; k < 6; ++k) ratio *= ratio;
        phase += 440.0 * ratio / kSampleRate;
        phase -= static_cast<double>(static_cast<long long>(phase));
        double voice = 0.0;
        for (int h = 1; h <= 12; ++h) voice += sineOfTurns(phase * h) / (h * (h > 3 ? 1.6 : 1.0));
        const double attack = std::min(1.0, intoNote / 0.04);
        const double release = std::min(1.0, std::max(0.0, (0.72 - intoNote) / 0.06));
        noise = noise * 1664525u + 1013904223u;
        const double breath = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.01;
        samples[static_cast<std::size_t>(i)] = static_cast<float>(0.18 * voice * attack * release + breath);
    }
    return samples;
}

ParamID parameter(Plugin& plugin, std::string_view title) {
    const std::optional<ParamID> id = plugin.findParameter(title);
    require(id.has_value(), join({"no parameter titled \"", title, "\""}));
    return *id;
}

void setByText(Plugin& plugin, std::string_view title, std::string_view text) {
    const ParamID id = parameter(plugin, title);
    const std::optional<ParamValue> normalized = plugin.parseValue(id, text);
    require(normalized.has_value(), join({"\"", title, "\" refuses \"", text, "\""}));
    require(plugin.setParameter(id, *normalized) == kResultOk, join({"\"", title, "\" refused its value"}));
}

void checkFactory(kv::host::Module& module) {
    const PFactoryInfo factory = module.factoryInfo();
    require(std::string_view(factory.vendor) == "Kelvora Audio", "factory vendor is \"" + std::string(factory.vendor) + "\"");
    require(factory.flags == PFactoryInfo::kUnicode, "factory flags are " + std::to_string(factory.flags));
    const std::vector<kv::host::ClassInfo> classes = module.classes();
    require(classes.size() == 1, "the factory lists " + std::to_string(classes.size()) + " classes");
    const kv::host::ClassInfo& info = classes.front();
    require(info.name == "Kelvora", "class name is \"" + info.name + "\"");
    require(info.category == kVstAudioEffectClass, "class category is \"" + info.category + "\"");
    require(info.subCategories == "Fx|Pitch Shift", "sub-categories are \"" + info.subCategories + "\"");
    require(info.version == "1.0.0" && info.sdkVersion == "VST 3.8.1", "versions are " + info.version + ", " + info.sdkVersion);
    require(info.cardinality == PClassInfo::kManyInstances, "cardinality is " + std::to_string(info.cardinality));
    require(std::memcmp(info.cid, kTuneClassId.data(), kTuneClassId.size()) == 0, "the class ID's bytes differ");
    step("factory: one class \"Kelvora\" (" + info.category + ", " + info.subCategories + "), class ID as expected");
}

// Drives the phrase through the plug-in with edits and notes at fixed blocks; returns the output
// interleaved.
std::vector<float> processPhrase(Plugin& plugin) {
    const int frames = kPhraseSeconds * static_cast<int>(kSampleRate);
    const std::vector<float> phrase = sungPhrase(frames);
    const int32 inputs = plugin.channelCount(kInput, 0);
    const int32 outputs = plugin.channelCount(kOutput, 0);
    require(inputs > 0 && outputs > 0, "the main buses have no channels");

    setByText(plugin, "Retune", "10");
    setByText(plugin, "Key", "D");
    std::vector<float> out(static_cast<std::size_t>(frames) * static_cast<std::size_t>(outputs));
    std::vector<std::vector<float>> outChannels(static_cast<std::size_t>(outputs), std::vector<float>(kBlockFrames));
    std::vector<float*> outPointers;
    for (auto& channel : outChannels) outPointers.push_back(channel.data());
    std::vector<const float*> inPointers(static_cast<std::size_t>(inputs));
    kv::host::EventList events;
    for (int32 start = 0, block = 0; start < frames; start += kBlockFrames, ++block) {
        const int32 count = std::min(kBlockFrames, frames - start);
        events.clear();
        // One second in: the scale changes; two seconds in: MIDI takes over with two held notes.
        if (block == 188) setByText(plugin, "Scale", "Natural Minor");
        if (block == 375) {
            setByText(plugin, "Source", "MIDI");
            events.addNoteOn(17, 62);
        }
        if (block == 500) {
            events.addNoteOff(3, 62);
            events.addNoteOn(3, 66);
            setByText(plugin, "Humanize", "70");
        }
        std::fill(inPointers.begin(), inPointers.end(), phrase.data() + start);
        require(plugin.processBlock(inPointers.data(), outPointers.data(), count, nullptr, &events) == kResultOk,
                "process refused block " + std::to_string(block));
        for (int32 i = 0; i < count; ++i)
            for (int32 c = 0; c < outputs; ++c)
                out[(static_cast<std::size_t>(start + i)) * static_cast<std::size_t>(outputs) + static_cast<std::size_t>(c)] =
                    outChannels[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
    }
    double peak = 0.0;
    for (const float sample : out) peak = std::max(peak, std::abs(static_cast<double>(sample)));
    require(std::isfinite(peak) && peak > 0.01, "the output is silent or not finite (peak " + std::to_string(peak) + ")");
    step("process: " + std::to_string(kPhraseSeconds) + " s of a sung phrase at 48000 Hz with edits and notes, " +
         std::to_string(outputs) + " output channels, peak " + std::to_string(peak));
    return out;
}

template <typename Element>
void writeFile(const fs::path& path, const std::vector<Element>& data) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size() * sizeof(Element)));
    require(static_cast<bool>(file), "cannot write " + path.string());
}

template <typename Element>
std::vector<Element> readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    require(static_cast<bool>(file), "cannot read " + path.string());
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<Element> data(bytes.size() / sizeof(Element));
    std::memcpy(data.data(), bytes.data(), data.size() * sizeof(Element));
    return data;
}

struct Options {
    fs::path bundle;
    fs::path outputFolder;
    std::optional<fs::path> reference;
    bool editor = false;
};

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--editor") {
            options.editor = true;
        } else if (argument == "--reference" && i + 1 < argc) {
            options.reference = fs::path(argv[++i]);
        } else if (argument.starts_with("--")) {
            return std::nullopt;
        } else {
            positional.emplace_back(argument);
        }
    }
    if (positional.size() != 2) return std::nullopt;
    options.bundle = positional[0];
    options.outputFolder = positional[1];
    return options;
}

void run(const Options& options) {
    fs::create_directories(options.outputFolder);
    std::vector<float> output;
    std::vector<std::uint8_t> state;
    std::vector<std::uint8_t> restored;
    {
        const std::shared_ptr<kv::host::Module> module = kv::host::Module::load(options.bundle.string());
        checkFactory(*module);
        const kv::host::ClassInfo effect = module->classes().front();
        {
            const std::unique_ptr<Plugin> first = Plugin::create(module, effect);
            first->start({kSampleRate, kBlockFrames, false, false});
            output = processPhrase(*first);
            first->stop();
            const std::optional<std::vector<std::uint8_t>> saved = first->saveState();
            require(saved.has_value() && !saved->empty(), "getState failed");
            state = *saved;

            // The restored instance must show the same parameter values; its own state is kept
            // too, for the comparison with the reference.
            const std::unique_ptr<Plugin> second = Plugin::create(module, effect);
            require(second->loadState(state) == kResultOk, "a second instance refused the state");
            for (int32 index = 0; index < first->parameterCount(); ++index) {
                const ParamID id = first->parameterInfo(index)->id;
                require(std::abs(first->normalizedValue(id) - second->normalizedValue(id)) < 1e-12,
                        "the second instance restored parameter " + std::to_string(id) + " to another value");
            }
            const std::optional<std::vector<std::uint8_t>> again = second->saveState();
            require(again.has_value() && again->size() == state.size(), "the second instance's state has another size");
            restored = *again;
            step("state: " + std::to_string(state.size()) + " bytes, every parameter restored in a second instance");

            if (options.editor) {
                const kv::hostcheck::EditorStepResult editor =
                    kv::hostcheck::openEditorAndPaint(first->controller(), options.outputFolder / "editor.bmp");
                require(editor.ok, "editor: " + editor.detail);
                step("editor: " + editor.detail + ", then removed");
            }
        }
    }
    step("unload: instances released, module exited and unloaded");
    writeFile(options.outputFolder / "output.f32", output);
    writeFile(options.outputFolder / "state.bin", state);
    writeFile(options.outputFolder / "restored.bin", restored);

    if (!options.reference) return;
    const std::vector<float> referenceOutput = readFile<float>(*options.reference / "output.f32");
    const std::vector<std::uint8_t> referenceState = readFile<std::uint8_t>(*options.reference / "state.bin");
    const std::vector<std::uint8_t> referenceRestored = readFile<std::uint8_t>(*options.reference / "restored.bin");
    require(referenceOutput.size() == output.size(), "the reference output has another length");
    double largest = 0.0;
    std::size_t where = 0;
    for (std::size_t i = 0; i < output.size(); ++i) {
        const double difference = std::abs(static_cast<double>(output[i]) - referenceOutput[i]);
        if (difference > largest) {
            largest = difference;
            where = i;
        }
    }
    char detail[160];
    std::snprintf(detail, sizeof(detail), "largest difference from the reference %.3g at sample %zu (tolerance %g)",
                  largest, where, kOutputTolerance);
    require(largest <= kOutputTolerance, std::string("output: ") + detail);
    step(std::string("output: ") + detail);
    require(referenceState == state, "state: differs from the reference's");
    require(referenceRestored == restored, "state: the restored instance's differs from the reference's");
    step("state: saved and restored, the same bytes as the reference's");
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: kelvora-host-check BUNDLE OUTDIR [--reference DIR] [--editor]\n");
        return 2;
    }
    try {
        run(*options);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "host-check: FAILED: %s\n", failure.what.c_str());
        return 1;
    } catch (const HostError& error) {
        std::fprintf(stderr, "host-check: FAILED: %s\n", error.what());
        return 1;
    }
    std::printf("host-check: all steps passed\n");
    return 0;
}
