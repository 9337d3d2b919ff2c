// What the viewer adds to each redraw of a window: the framework's
// adornments (a copy of the window's pixels with the placed frames outlined
// and the active frame bordered) against the part drawing the same window
// alone. Both go through the host as the viewer does, on the demo's main
// window: 320x240 with two placed frames, one of them active.

#include "Host.h"
#include "Log.h"

#include "Ratios.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

/// The demo's window main, its frame left holding the selection.
class DemoWindow {
public:
  DemoWindow() : fLog(true), fHost({KELVORA_BENCH_PARTS_DIR}, fLog) {
    fHost.NewDocument("unsaved.kvd", false);
    fHost.OpenWindow("main", Size{320, 240});
    fHost.AddFrame({"left", "main", {20, 40}, {120, 100}, {}, {}});
    fHost.AddFrame({"right", "main", {170, 90}, {120, 100}, {}, {}});
    fHost.Click("main", {60, 80});
  }
  Host& Get() { return fHost; }

private:
  Log fLog;
  Host fHost;
};

DemoWindow& demo() {
  static DemoWindow window;
  return window;
}

void BM_PlainPicture(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(demo().Get().Picture("main", false));
}
BENCHMARK(BM_PlainPicture);

void BM_AdornedPicture(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(demo().Get().Picture("main", true));
}
BENCHMARK(BM_AdornedPicture);

} // namespace

int main(int argc, char** argv) {
  // Adorning copies 76,800 pixels and paints a few hundred; the part's own
  // drawing clears them and paints three hatched frames. The adornments must
  // not make a redraw twice as dear.
  bench::CompareWith(1, "redraw with adornments against the part's drawing alone",
                     "BM_AdornedPicture", "BM_PlainPicture", 2.0);
  return bench::RunAndCompare(argc, argv);
}
