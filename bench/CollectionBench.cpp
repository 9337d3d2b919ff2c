// OrderedCollection, as a part keeps its display frames in it:
//  - Contains of random elements (a fixed seed), at 100,000 and 1,000,000
//    elements, against a flat open-addressed set of the same keys built in
//    the same run: the least a lookup of an address can cost, one hash and
//    mostly one cache line;
//  - Remove and AddLast at 100,000 elements against the same at 100, which
//    must not grow with the list.
// The elements are the addresses of frame-sized blocks lying one after
// another, as the allocator lays out frames made one after another.

#include "Ratios.h"
#include "kvl/OrderedCollection.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

/// A frame's size and the allocator's header, rounded to its 16-byte grain.
constexpr std::size_t kFrameStride = 112;
constexpr std::uint64_t kSeed = 20250;

[[noreturn]] void Fail(const char* why) {
  std::fprintf(stderr, "collection_bench: %s\n", why);
  std::exit(2);
}

/// `count` addresses kFrameStride apart; the block is never touched.
class FrameAddresses {
public:
  explicit FrameAddresses(std::size_t count)
      : fBlock(new unsigned char[count * kFrameStride]), fCount(count) {}
  ElementType At(std::size_t n) const { return fBlock.get() + n * kFrameStride; }
  std::size_t Count() const { return fCount; }

private:
  std::unique_ptr<unsigned char[]> fBlock;
  std::size_t fCount;
};

/// Every address in order, as a part adds the frames it is given.
void Fill(OrderedCollection& list, const FrameAddresses& frames) {
  for (std::size_t n = 0; n < frames.Count(); ++n)
    list.AddLast(frames.At(n));
}

/// As many addresses of `frames` as it holds, drawn at random with a fixed
/// seed: the order lookups ask for them.
std::vector<ElementType> RandomQueries(const FrameAddresses& frames) {
  std::mt19937_64 random(kSeed);
  std::uniform_int_distribution<std::size_t> pick(0, frames.Count() - 1);
  std::vector<ElementType> queries(frames.Count());
  for (ElementType& query : queries)
    query = frames.At(pick(random));
  return queries;
}

/// Linear probing over a power-of-two table at most half full, keys hashed
/// by a Fibonacci multiply; an empty slot holds null.
class FlatAddressSet {
public:
  explicit FlatAddressSet(const FrameAddresses& frames) {
    while ((std::size_t{1} << fBits) < 2 * frames.Count())
      ++fBits;
    fSlots.assign(std::size_t{1} << fBits, nullptr);
    for (std::size_t n = 0; n < frames.Count(); ++n)
      fSlots[SlotOf(frames.At(n))] = frames.At(n);
  }

  bool Contains(ElementType key) const { return fSlots[SlotOf(key)] == key; }

private:
  /// Where `key` is, or the empty slot where it would go.
  std::size_t SlotOf(ElementType key) const {
    const std::size_t mask = fSlots.size() - 1;
    std::size_t slot =
        (reinterpret_cast<std::uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >> (64 - fBits);
    while (fSlots[slot] && fSlots[slot] != key)
      slot = (slot + 1) & mask;
    return slot;
  }

  unsigned fBits = 1;
  std::vector<ElementType> fSlots;
};

/// Times `contains` over the random queries, cycling through them, after
/// checking that it finds every one.
template <typename Contains>
void TimeRandomLookups(benchmark::State& state, const std::vector<ElementType>& queries,
                       Contains contains) {
  for (ElementType query : queries)
    if (!contains(query))
      Fail("a lookup missed an element that was added");
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(contains(queries[next]));
    next = next + 1 == queries.size() ? 0 : next + 1;
  }
}

void BM_ContainsRandom(benchmark::State& state) {
  const FrameAddresses frames(static_cast<std::size_t>(state.range(0)));
  OrderedCollection list;
  Fill(list, frames);
  TimeRandomLookups(state, RandomQueries(frames),
                    [&](ElementType query) { return list.Contains(query); });
}

void BM_FlatSetContainsRandom(benchmark::State& state) {
  const FrameAddresses frames(static_cast<std::size_t>(state.range(0)));
  const FlatAddressSet set(frames);
  TimeRandomLookups(state, RandomQueries(frames),
                    [&](ElementType query) { return set.Contains(query); });
}

void BM_RemoveAndAddLastMiddle(benchmark::State& state) {
  const FrameAddresses frames(static_cast<std::size_t>(state.range(0)));
  OrderedCollection list;
  Fill(list, frames);
  ElementType middle = frames.At(frames.Count() / 2);
  for (auto _ : state) {
    list.Remove(middle);
    list.AddLast(middle);
  }
}

} // namespace

int main(int argc, char** argv) {
  const bool smoke = std::any_of(argv + 1, argv + argc,
                                 [](const char* arg) { return std::string(arg) == "--smoke"; });
  const int scale = smoke ? 100 : 1;
  for (int count : {100000 / scale, 1000000 / scale}) {
    const std::string size = "/" + std::to_string(count);
    benchmark::RegisterBenchmark("BM_ContainsRandom", BM_ContainsRandom)->Arg(count);
    benchmark::RegisterBenchmark("BM_FlatSetContainsRandom", BM_FlatSetContainsRandom)->Arg(count);
    bench::CompareWith(21,
                       "collection Contains of random elements at " + std::to_string(count) +
                           " vs a flat open-addressed set of the same keys",
                       "BM_ContainsRandom" + size, "BM_FlatSetContainsRandom" + size, 1.5);
  }
  benchmark::RegisterBenchmark("BM_RemoveAndAddLastMiddle", BM_RemoveAndAddLastMiddle)
      ->Arg(100)
      ->Arg(100000);
  bench::CompareWith(22, "collection Remove + AddLast at 100,000 elements",
                     "BM_RemoveAndAddLastMiddle/100000", "BM_RemoveAndAddLastMiddle/100", 2.0);
  return bench::RunAndCompare(argc, argv);
}
