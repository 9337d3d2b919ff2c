// How the cost of OrderedCollection::Contains and Remove grows with the list:
// a part may list 100,000 frames, and both must stay constant-time. Prints
// the per-operation time at each size and its ratio to the smallest size
// (about 1 for constant time, about 1000 for a linear scan).

#include "framework/OrderedCollection.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

ElementType element(std::uintptr_t n) { return reinterpret_cast<ElementType>(n + 1); }

void fill(OrderedCollection& list, std::int64_t count) {
  for (std::int64_t n = 0; n < count; ++n)
    list.AddLast(element(static_cast<std::uintptr_t>(n)));
}

void BM_ContainsLast(benchmark::State& state) {
  OrderedCollection list;
  fill(list, state.range(0));
  ElementType last = element(static_cast<std::uintptr_t>(state.range(0) - 1));
  for (auto _ : state)
    benchmark::DoNotOptimize(list.Contains(last));
}

void BM_RemoveAndAddLastMiddle(benchmark::State& state) {
  OrderedCollection list;
  fill(list, state.range(0));
  ElementType middle = element(static_cast<std::uintptr_t>(state.range(0) / 2));
  for (auto _ : state) {
    list.Remove(middle);
    list.AddLast(middle);
  }
}

BENCHMARK(BM_ContainsLast)->Arg(100)->Arg(100000);
BENCHMARK(BM_RemoveAndAddLastMiddle)->Arg(100)->Arg(100000);

/// Collects each run's time per iteration, keyed by benchmark family and size.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      std::string name = run.benchmark_name();
      std::string family = name.substr(0, name.find('/'));
      std::int64_t size = std::stoll(name.substr(name.find('/') + 1));
      fTimes[family][size] = run.GetAdjustedRealTime();
    }
  }
  void PrintRatios() const {
    for (const auto& [family, bySize] : fTimes) {
      double smallest = bySize.begin()->second;
      for (const auto& [size, time] : bySize)
        std::printf("%s: %lld elements, %.1f ns per operation, ratio %.2f to %lld\n",
                    family.c_str(), static_cast<long long>(size), time, time / smallest,
                    static_cast<long long>(bySize.begin()->first));
    }
  }

private:
  std::map<std::string, std::map<std::int64_t, double>> fTimes;
};

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  return 0;
}
