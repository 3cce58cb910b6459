// Milliseconds per full paint of the editor in its busiest states, in software on one core, at 1x
// (1160 x 752 pixels) and 2x (2320 x 1504). The window timer runs every 16 ms and every paint
// redraws the whole page, so a paint must stay well inside that: at most 8 ms at 1x and 16 ms at
// 2x on this machine. The time column is CPU milliseconds per paint.
//
// A running monitor changes every frame, so before each of its paints one block of a sung voice
// reaches the telemetry and the display tick runs (outside the timing); tickRunningMonitor times
// that tick alone.
#include "component/tune.h"
#include "editor/commands.h"
#include "editor/view.h"
#include "host/component_handler.h"
#include "tests/support/telemetry_feed.h"

#include "pluginterfaces/base/smartpointer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace kv {
namespace {

class BenchEditor {
public:
    explicit BenchEditor(double zoom)
        : tune_(Steinberg::owned(new Tune())), handler_(Steinberg::owned(new host::ComponentHandler())),
          feed_(tune_->telemetry()), input_(44100.0), output_(44100.0),
          signals_{input_.signal(), {}, output_.signal(0.9), output_.signal(0.85)} {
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
    // A monitor command that a chip or the detail panel's Meters section sends.
    void monitorCommand(int id) { MonitorPage::command(*view_, id); }

    // One block of a voice gliding with vibrato around A3, guided to the scale, then the tick.
    void publishBlock() {
        const double t = 0.016 * static_cast<double>(blocks_++);
        const auto sung = static_cast<float>(57.0 + 3.0 * std::sin(0.7 * t) + 0.3 * std::sin(34.0 * t));
        const float guide = std::round(sung) + 0.1f * (sung - std::round(sung));
        input_.setPitch(test::noteHz(sung), 0.25);
        output_.setPitch(test::noteHz(guide), 0.3);
        feed_.publish(test::voicedBlock(sung, guide, 0.6f), signals_);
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

BENCHMARK(paintBusiestPage)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(paintExpandedMonitor)->ArgsProduct({{100, 200}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(tickRunningMonitor)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kv

BENCHMARK_MAIN();
