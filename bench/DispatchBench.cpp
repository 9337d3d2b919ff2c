// Part methods called through the runtime, against C++ virtual calls doing
// the same work, and traced calls into a file against fprintf of the same
// lines.

#include "Ratios.h"
#include "STvlPrt.h"
#include "VirtualBaseline.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

namespace {

/// A part object with nothing initialised: the measured methods need no state.
STovelPart& benchPart() {
  static STovelPart* part = static_cast<STovelPart*>(somNew(STovelPartNewClass(0, 0)));
  return *part;
}

Environment gEv{};

/// Sets the trace level for one benchmark and puts the old one back.
struct TraceLevel {
  explicit TraceLevel(int level) : previous(SOM_TraceLevel) { SOM_TraceLevel = level; }
  ~TraceLevel() { SOM_TraceLevel = previous; }
  int previous;
};

void BM_DragEnterThroughRuntime(benchmark::State& state) {
  TraceLevel off(0);
  KV_Part* part = &benchPart();
  for (auto _ : state)
    benchmark::DoNotOptimize(part->DragEnter(&gEv, nullptr, nullptr, nullptr));
}

void BM_DragEnterVirtual(benchmark::State& state) {
  TraceLevel off(0);
  VirtualDragHandler* handler = &NewVirtualDragHandler();
  benchmark::DoNotOptimize(handler);
  for (auto _ : state)
    benchmark::DoNotOptimize(handler->DragEnter(&gEv, nullptr, nullptr, nullptr));
}

void BM_DragLeaveThroughRuntime(benchmark::State& state) {
  TraceLevel off(0);
  KV_Part* part = &benchPart();
  for (auto _ : state) {
    part->DragLeave(&gEv, nullptr, nullptr);
    benchmark::ClobberMemory();
  }
}

void BM_DragLeaveVirtualTwice(benchmark::State& state) {
  TraceLevel off(0);
  VirtualDragHandler* handler = &NewVirtualDragHandler();
  benchmark::DoNotOptimize(handler);
  for (auto _ : state) {
    handler->DragLeave(&gEv, nullptr, nullptr);
    benchmark::ClobberMemory();
  }
}

constexpr int kTracedCalls = 1'000'000;

/// A scratch file the traced lines go to; each iteration starts at its top.
std::FILE* traceFile() {
  static std::FILE* file = std::tmpfile();
  return file;
}

void BM_TracedCallsIntoAFile(benchmark::State& state) {
  std::FILE* previous = somSetTraceStream(traceFile());
  TraceLevel on(1);
  KV_Part* part = &benchPart();
  for (auto _ : state) {
    std::rewind(traceFile());
    for (int i = 0; i < kTracedCalls; ++i)
      part->DragEnter(&gEv, nullptr, nullptr, nullptr);
  }
  somSetTraceStream(previous);
  state.SetItemsProcessed(state.iterations() * kTracedCalls);
}

/// The same with stderr itself on the file, as `kelvora ... 2>trace.txt`:
/// the runtime buffers the lines that stdio would write one by one.
void BM_TracedCallsWithStderrOnAFile(benchmark::State& state) {
  std::fflush(stderr);
  int savedStderr = dup(STDERR_FILENO);
  dup2(fileno(traceFile()), STDERR_FILENO);
  std::FILE* previous = somSetTraceStream(stderr);
  TraceLevel on(1);
  KV_Part* part = &benchPart();
  for (auto _ : state) {
    lseek(STDERR_FILENO, 0, SEEK_SET);
    for (int i = 0; i < kTracedCalls; ++i)
      part->DragEnter(&gEv, nullptr, nullptr, nullptr);
  }
  somSetTraceStream(previous);
  dup2(savedStderr, STDERR_FILENO);
  close(savedStderr);
  state.SetItemsProcessed(state.iterations() * kTracedCalls);
}

void BM_FprintfIntoAFile(benchmark::State& state) {
  for (auto _ : state) {
    std::rewind(traceFile());
    for (int i = 0; i < kTracedCalls; ++i)
      std::fprintf(traceFile(), "\"%s\": %d:\tIn %s:%s \n", "STvlPrt.cpp", 642, "STovelPart",
                   "DragEnter");
  }
  std::fflush(traceFile());
  state.SetItemsProcessed(state.iterations() * kTracedCalls);
}

BENCHMARK(BM_DragEnterThroughRuntime);
BENCHMARK(BM_DragEnterVirtual);
BENCHMARK(BM_DragLeaveThroughRuntime);
BENCHMARK(BM_DragLeaveVirtualTwice);
BENCHMARK(BM_TracedCallsIntoAFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TracedCallsWithStderrOnAFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FprintfIntoAFile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  bench::CompareWith(1, "DragEnter through the runtime, tracing off", "BM_DragEnterThroughRuntime",
                     "BM_DragEnterVirtual", 1.2);
  bench::CompareWith(2, "DragLeave forwarded to KV_Part, tracing off", "BM_DragLeaveThroughRuntime",
                     "BM_DragLeaveVirtualTwice", 1.3);
  bench::CompareWith(11, "1,000,000 traced calls into a file", "BM_TracedCallsIntoAFile",
                     "BM_FprintfIntoAFile", 1.2);
  bench::CompareWith(11, "1,000,000 traced calls, stderr on a file",
                     "BM_TracedCallsWithStderrOnAFile", "BM_FprintfIntoAFile", 1.2);
  return bench::RunAndCompare(argc, argv);
}
