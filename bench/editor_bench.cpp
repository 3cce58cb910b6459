// Milliseconds per full paint of the editor in its busiest states, in software on one core, at 1x
// (1160 x 752 pixels) and 2x (2320 x 1504). The window timer runs every 16 ms and every paint
// redraws the whole page, so a paint must stay well inside that: at most 8 ms at 1x and 16 ms at
// 2x on this machine. The time column is CPU milliseconds per paint.
//
// A running monitor changes every frame, so before each of its paints one block of a sung voice
// reaches the telemetry and the display tick runs (outside the timing); tickRunningMonitor times
// that tick alone, and tickDuringBeatCapture with the Analyze page learning the key of the beat
// as well. paintPatternCapture adds the busiest tab page: the pattern grid with its playing
// column, full of notes, while capture records the voice. paintLibraryOverMonitor and
// paintDetailPanelOverHeatmap are the sound library and the detail panel over the running monitor.
#include "component/param_text.h"
#include "component/tune.h"
#include "editor/commands.h"
#include "editor/view.h"
#include "host/component_handler.h"
#include "tests/support/telemetry_feed.h"

#include "pluginterfaces/base/smartpointer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string_view>
#include <vector>

namespace kv {
namespace {

class BenchEditor {
public:
    explicit BenchEditor(double zoom)
        : tune_(Steinberg::owned(new Tune())), handler_(Steinberg::owned(new host::ComponentHandler())),
          feed_(tune_->telemetry()), input_(44100.0), output_(44100.0),
          signals_{input_.signal(), output_.signal(0.5), output_.signal(0.9), output_.signal(0.85)} {
        tune_->initialize(nullptr);
        tune_->setComponentHandler(handler_);
        view_ = Steinberg::owned(new View(*tune_, std::string(KV_BUNDLE_DIR) + "/Contents/Resources"));
        view_->setZoom(zoom);
        Steinberg::ViewRect size;
        view_->getSize(&size);
        width_ = size.getWidth();
        height_ = size.getHeight();
        pixels_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
        paint();
    }
    ~BenchEditor() {
        view_ = nullptr;
        tune_->setComponentHandler(nullptr);
        tune_->terminate();
    }

    void paint() { view_->paint({pixels_.data(), width_, height_, width_ * 4}); }
    const std::uint32_t* pixels() const { return pixels_.data(); }

    void click(float x, float y) {
        move(x, y);
        view_->onButtonPress(platform::PointerButton::left, px(x), py(y), false, false);
        view_->onButtonRelease(platform::PointerButton::left, px(x), py(y));
        paint();
    }
    void move(float x, float y) { view_->onPointerMove(px(x), py(y), false); }
    void type(std::u32string_view text) {
        for (const char32_t c : text) view_->onCharacter(c);
    }
    // A monitor command that a chip or the detail panel's Meters section sends.
    void monitorCommand(int id) { MonitorPage::command(*view_, id); }
    // A command of the Analyze page's buttons.
    void analyzeCommand(int id) { AnalyzePage::command(*view_, id); }
    void setPlain(int id, double plain) {
        tune_->setParamNormalized(static_cast<Steinberg::Vst::ParamID>(id), toNormalized(id, plain));
    }
    double plain(int id) const { return toPlain(id, tune_->model().normalized(id)); }

    // One block of a voice gliding with vibrato around A3, guided to the scale, then the tick;
    // the engine's pattern playhead on `patternStep` (-1: no pattern running).
    void publishBlock(int patternStep = -1) {
        const double t = 0.016 * static_cast<double>(blocks_++);
        const auto sung = static_cast<float>(57.0 + 3.0 * std::sin(0.7 * t) + 0.3 * std::sin(34.0 * t));
        const float guide = std::round(sung) + 0.1f * (sung - std::round(sung));
        input_.setPitch(test::noteHz(sung), 0.25);
        output_.setPitch(test::noteHz(guide), 0.3);
        TelemetryBlock block = test::voicedBlock(sung, guide, 0.6f);
        block.patternStep = patternStep;
        feed_.publish(block, signals_);
    }
    void tick() { view_->displayTick(); }
    void runMonitor(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            publishBlock();
            tick();
        }
    }

private:
    float px(float x) const { return x * static_cast<float>(width_) / kDesignWidth; }
    float py(float y) const { return y * static_cast<float>(height_) / kDesignHeight; }

    Steinberg::IPtr<Tune> tune_;
    Steinberg::IPtr<host::ComponentHandler> handler_;
    Steinberg::IPtr<View> view_;
    test::TelemetryFeed feed_;
    test::Voice input_;
    test::Voice output_;
    test::RingSignals signals_;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
    int blocks_ = 0;
};

// Paints with the monitor running: a block and a tick before every timed paint.
void paintWhileRunning(benchmark::State& state, BenchEditor& editor) {
    for (auto _ : state) {
        state.PauseTiming();
        editor.runMonitor(1);
        state.ResumeTiming();
        editor.paint();
        benchmark::DoNotOptimize(editor.pixels());
    }
}

// Robot loaded (the quick sound lit), a list open over the page, the large knob hovered, and
// the monitor's pitch view running with the output trace.
void paintBusiestPage(benchmark::State& state) {
    BenchEditor editor(static_cast<double>(state.range(0)) / 100.0);
    editor.click(220, 368);
    editor.click(1000, 442);
    editor.move(159, 242);
    editor.monitorCommand(command::kOutputTrace);
    editor.runMonitor(200);
    paintWhileRunning(state, editor);
}

// The expanded monitor running in one view (0 Pitch with the output trace, 1 Spectrum, 2 Heatmap).
void paintExpandedMonitor(benchmark::State& state) {
    BenchEditor editor(static_cast<double>(state.range(0)) / 100.0);
    editor.monitorCommand(command::kOutputTrace);
    editor.monitorCommand(command::kMonitorExpand);
    for (int i = 0; i < state.range(1); ++i) editor.monitorCommand(command::kMonitorView);
    editor.runMonitor(200);
    paintWhileRunning(state, editor);
}

// A 16-step pattern played one step a block: capture ends a pass when the playhead has gone 16
// steps on, 17 blocks after it was pressed, and is pressed again at once, so that every paint
// shows it running and the playing column always lies on the page shown.
class RunningCapture {
public:
    static constexpr int kSteps = 16;
    static constexpr float kToolbarY = 729.0f, kCaptureX = 533.0f;

    explicit RunningCapture(BenchEditor& editor) : editor_(editor) { editor_.click(kCaptureX, kToolbarY); }

    void nextBlock() {
        editor_.publishBlock(step_);
        editor_.tick();
        step_ = (step_ + 1) % kSteps;
        if (++blocksSincePress_ == kSteps + 1) {
            editor_.click(kCaptureX, kToolbarY);
            blocksSincePress_ = 0;
        }
    }

private:
    BenchEditor& editor_;
    int step_ = 0;
    int blocksSincePress_ = 0;
};

// Every step holds a note outside the sung range until capture writes the voice into it.
constexpr int kUnsungNote = 80;

// Steps first..last (1-based) all hold a captured note.
bool captured(const BenchEditor& editor, int first, int last) {
    for (int k = first; k <= last; ++k)
        if (editor.plain(stepNoteId(k)) == kUnsungNote) return false;
    return true;
}

// The Pattern page with "Source" on Pattern, every step holding a note, the playing column
// moving and capture running, with the monitor's output trace.
void paintPatternCapture(benchmark::State& state) {
    BenchEditor editor(static_cast<double>(state.range(0)) / 100.0);
    editor.setPlain(kSource, 2);
    for (int k = 1; k <= RunningCapture::kSteps; ++k) editor.setPlain(stepNoteId(k), kUnsungNote);
    editor.monitorCommand(command::kOutputTrace);
    editor.click(38.0f + 125.0f * 3 + 62.0f, 443.0f);   // the Pattern tab
    RunningCapture capture(editor);
    // The first pass writes every step; pressed again at once, the second pass begins on step 2
    // and writes the steps it leaves.
    for (int block = 0; block <= RunningCapture::kSteps; ++block) capture.nextBlock();
    const bool firstPassWritten = captured(editor, 1, RunningCapture::kSteps);
    for (int k = 1; k <= RunningCapture::kSteps; ++k) editor.setPlain(stepNoteId(k), kUnsungNote);
    for (int block = 0; block < 16; ++block) capture.nextBlock();
    if (!firstPassWritten || !captured(editor, 2, 16)) {
        state.SkipWithError("capture did not run pass after pass");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        capture.nextBlock();
        state.ResumeTiming();
        editor.paint();
        benchmark::DoNotOptimize(editor.pixels());
    }
}
// The library searched for "Dawn" (a full page of cards, each showing its sound's values) with a
// card hovered, over the monitor's pitch view running with the output trace.
void paintLibraryOverMonitor(benchmark::State& state) {
    BenchEditor editor(static_cast<double>(state.range(0)) / 100.0);
    editor.monitorCommand(command::kOutputTrace);
    editor.runMonitor(200);
    editor.click(530, 36);    // the preset box
    editor.click(579, 116);   // the search field
    editor.type(U"dawn\r");
    editor.move(364 + 313 + 152, 166 + 62 * 2 + 27);
    paintWhileRunning(state, editor);
}

// One section of the detail panel (0 Tracking, 3 Layers, 5 Meters) with the monitor running in
// the heat map view.
void paintDetailPanelOverHeatmap(benchmark::State& state) {
    BenchEditor editor(static_cast<double>(state.range(0)) / 100.0);
    editor.monitorCommand(command::kMonitorView);
    editor.monitorCommand(command::kMonitorView);
    editor.click(603 + 56, 729);   // "Studio  +"
    editor.click(39.0f + 148.0f * static_cast<float>(state.range(1)) + 71.0f, 445);
    editor.runMonitor(200);
    paintWhileRunning(state, editor);
}

// The display tick of a running monitor with the output trace: the spectrum, the output
// analysis with its pitch detection, the history.
void tickRunningMonitor(benchmark::State& state) {
    BenchEditor editor(1.0);
    editor.monitorCommand(command::kOutputTrace);
    editor.runMonitor(200);
    for (auto _ : state) {
        state.PauseTiming();
        editor.publishBlock();
        state.ResumeTiming();
        editor.tick();
    }
}

// The same while the Analyze page learns the key of the beat: its 8192-point transform of the
// side-chain every tick. A capture lasts 450 ticks; it is started again before it ends.
void tickDuringBeatCapture(benchmark::State& state) {
    BenchEditor editor(1.0);
    editor.monitorCommand(command::kOutputTrace);
    editor.analyzeCommand(command::kAnalysisSource);
    editor.runMonitor(200);
    int ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (ticks++ % (kBeatCaptureTicks / 2) == 0) {
            editor.analyzeCommand(command::kAnalysisReset);
            editor.analyzeCommand(command::kAnalysis);
        }
        editor.publishBlock();
        state.ResumeTiming();
        editor.tick();
    }
}

BENCHMARK(paintBusiestPage)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(paintLibraryOverMonitor)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(paintDetailPanelOverHeatmap)->ArgsProduct({{100, 200}, {0, 3, 5}})->Unit(benchmark::kMillisecond);
BENCHMARK(paintExpandedMonitor)->ArgsProduct({{100, 200}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(paintPatternCapture)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(tickRunningMonitor)->Unit(benchmark::kMillisecond);
BENCHMARK(tickDuringBeatCapture)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kv

BENCHMARK_MAIN();
