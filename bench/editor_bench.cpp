// Milliseconds per full paint of the editor in its busiest state, in software on one core, at 1x
// (1160 x 752 pixels) and 2x (2320 x 1504). The window timer runs every 16 ms and every paint
// redraws the whole page, so a paint must stay well inside that: at most 8 ms at 1x and 16 ms at
// 2x on this machine. The time column is CPU milliseconds per paint.
#include "component/tune.h"
#include "editor/view.h"
#include "host/component_handler.h"

#include "pluginterfaces/base/smartpointer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace kv {
namespace {

void paintBusiestPage(benchmark::State& state) {
    const double zoom = static_cast<double>(state.range(0)) / 100.0;
    auto tune = Steinberg::owned(new Tune());
    tune->initialize(nullptr);
    auto handler = Steinberg::owned(new host::ComponentHandler());
    tune->setComponentHandler(handler);
    auto view = Steinberg::owned(new View(*tune, std::string(KV_BUNDLE_DIR) + "/Contents/Resources"));
    view->setZoom(zoom);
    Steinberg::ViewRect size;
    view->getSize(&size);
    const int width = size.getWidth();
    const int height = size.getHeight();
    std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    const PixelSurface surface{pixels.data(), width, height, width * 4};

    // Robot loaded (the quick sound lit), the large knob hovered and a list open over the page.
    const auto px = [&](float x) { return x * static_cast<float>(width) / kDesignWidth; };
    const auto py = [&](float y) { return y * static_cast<float>(height) / kDesignHeight; };
    view->paint(surface);
    view->onPointerMove(px(220), py(368), false);
    view->onButtonPress(platform::PointerButton::left, px(220), py(368), false, false);
    view->onButtonRelease(platform::PointerButton::left, px(220), py(368));
    view->paint(surface);
    view->onPointerMove(px(1000), py(442), false);
    view->onButtonPress(platform::PointerButton::left, px(1000), py(442), false, false);
    view->onButtonRelease(platform::PointerButton::left, px(1000), py(442));
    view->onPointerMove(px(159), py(242), false);
    for (int i = 0; i < 4; ++i) view->paint(surface);

    for (auto _ : state) {
        view->paint(surface);
        benchmark::DoNotOptimize(pixels.data());
    }
    view = nullptr;
    tune->setComponentHandler(nullptr);
    tune->terminate();
}

BENCHMARK(paintBusiestPage)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kv

BENCHMARK_MAIN();
