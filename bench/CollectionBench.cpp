// OrderedCollection::Contains and Remove must not grow with the list: a part
// may list 100,000 frames. Each row compares the operation on a list of
// 100,000 elements with the same on a list of 100 (about 1 for constant
// time, about 1000 for a linear scan).

#include "Ratios.h"
#include "kvl/OrderedCollection.h"

#include <benchmark/benchmark.h>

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

} // namespace

int main(int argc, char** argv) {
  bench::CompareWith(21, "collection Contains at 100,000 elements", "BM_ContainsLast/100000",
                     "BM_ContainsLast/100", 2.0);
  bench::CompareWith(22, "collection Remove + AddLast at 100,000 elements",
                     "BM_RemoveAndAddLastMiddle/100000", "BM_RemoveAndAddLastMiddle/100", 2.0);
  return bench::RunAndCompare(argc, argv);
}
