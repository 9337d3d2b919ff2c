// Ordered collections and the address index beside them.

#include "support/AddressIndex.h"
#include "kvl/OrderedCollection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

ElementType element(std::uintptr_t n) { return reinterpret_cast<ElementType>(n); }

std::vector<ElementType> contents(OrderedCollection& list) {
  std::vector<ElementType> seen;
  OrderedCollectionIterator it(&list);
  for (ElementType e = it.First(); it.IsNotComplete(); e = it.Next())
    seen.push_back(e);
  return seen;
}

TEST(OrderedCollectionTest, KeepsOrderAndRemovesTheFirstOccurrence) {
  OrderedCollection list;
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_TRUE(contents(list).empty());
  for (std::uintptr_t n : {1, 2, 3, 2})
    list.AddLast(element(n));
  EXPECT_EQ(list.First(), element(1));
  EXPECT_TRUE(list.Remove(element(2)));
  EXPECT_EQ(contents(list), (std::vector<ElementType>{element(1), element(3), element(2)}));
  EXPECT_TRUE(list.Contains(element(2))) << "the second occurrence is still there";
  EXPECT_TRUE(list.Remove(element(2)));
  EXPECT_FALSE(list.Contains(element(2)));
  EXPECT_FALSE(list.Remove(element(2)));
  EXPECT_FALSE(list.Remove(element(99)));
  EXPECT_EQ(list.Count(), 2u);
}

// The index beside the list stays right through many additions and removals
// in an order unrelated to the list's.
TEST(OrderedCollectionTest, IndexStaysConsistentOverALongList) {
  constexpr std::uintptr_t kCount = 100000;
  OrderedCollection list;
  for (std::uintptr_t n = 1; n <= kCount; ++n)
    list.AddLast(element(n));
  for (std::uintptr_t n = 2; n <= kCount; n += 2)
    ASSERT_TRUE(list.Remove(element(n)));
  EXPECT_EQ(list.Count(), kCount / 2);
  EXPECT_TRUE(list.Contains(element(kCount - 1)));
  EXPECT_FALSE(list.Contains(element(kCount)));
  std::vector<ElementType> rest = contents(list);
  ASSERT_EQ(rest.size(), kCount / 2);
  EXPECT_EQ(rest.front(), element(1));
  EXPECT_EQ(rest[1], element(3));
  EXPECT_EQ(rest.back(), element(kCount - 1));
}

// Keys from a small range share home slots and runs that wrap round the end
// of the table, so erasing must move later keys of a run back correctly.
TEST(AddressIndexTest, AgreesWithAMapOverInsertsAndErasesThatCollide) {
  AddressIndex<int> index;
  std::map<std::uintptr_t, int> model;
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uintptr_t> grain(1, 48);
  for (int step = 0; step < 4000; ++step) {
    const std::uintptr_t key = grain(random) * 16 + (step % 3) * 4;
    if (random() % 3 == 0) {
      ASSERT_EQ(index.Erase(element(key)), model.erase(key) == 1) << "step " << step;
    } else {
      index.Insert(element(key), step);
      model.try_emplace(key, step);
    }
    index.CheckInvariants();
    ASSERT_EQ(index.Count(), model.size()) << "step " << step;
    for (std::uintptr_t probe = 16; probe <= 48 * 16 + 8; probe += 4) {
      const int* found = index.Find(element(probe));
      auto expected = model.find(probe);
      ASSERT_EQ(found != nullptr, expected != model.end()) << "step " << step << " key " << probe;
      if (found) {
        ASSERT_EQ(*found, expected->second) << "step " << step << " key " << probe;
      }
    }
  }
}

// The collection against a plain vector through additions (some twice),
// removals from the front, the middle and the back, and walks that look each
// element up in order, as drawing and activating do, while elements go.
TEST(OrderedCollectionTest, AgreesWithAVectorThroughAdditionsRemovalsAndWalksInOrder) {
  OrderedCollection list;
  std::vector<ElementType> model;
  std::mt19937 random(11);
  auto expectSame = [&](int step) {
    list.CheckInvariants();
    ASSERT_EQ(contents(list), model) << "step " << step;
    ASSERT_EQ(list.Count(), model.size()) << "step " << step;
    ASSERT_EQ(list.First(), model.empty() ? nullptr : model.front()) << "step " << step;
  };
  auto removeFirst = [&](ElementType e) {
    auto at = std::find(model.begin(), model.end(), e);
    const bool there = at != model.end();
    if (there)
      model.erase(at);
    return there;
  };
  for (int step = 0; step < 3000; ++step) {
    switch (random() % 8) {
    case 0: // from the front, as a part gives up all its frames
      if (!model.empty()) {
        ASSERT_TRUE(list.Remove(list.First())) << "step " << step;
        model.erase(model.begin());
      }
      break;
    case 1:
    case 2: { // anywhere, maybe an element that is not there
      const ElementType e = element(random() % 160 + 1);
      ASSERT_EQ(list.Remove(e), removeFirst(e)) << "step " << step;
      break;
    }
    case 3: { // a walk in order, an element going in the middle of it
      std::size_t at = 0;
      for (ElementType e : std::vector<ElementType>(model)) {
        ASSERT_TRUE(list.Contains(e)) << "step " << step << " at " << at;
        if (++at == model.size() / 2) {
          ASSERT_TRUE(list.Remove(e));
          removeFirst(e);
          ASSERT_EQ(list.Contains(e), std::count(model.begin(), model.end(), e) > 0);
        }
      }
      break;
    }
    default: {
      const ElementType e = element(random() % 160 + 1);
      list.AddLast(e);
      model.push_back(e);
    }
    }
    expectSame(step);
    for (std::uintptr_t n = 0; n <= 161; n += 7)
      ASSERT_EQ(list.Contains(element(n)),
                std::find(model.begin(), model.end(), element(n)) != model.end())
          << "step " << step << " element " << n;
  }
}

// A walk in order over frame-like addresses finds each element after the
// one before at hand; an element removed just ahead of the walk must not be
// found there, nor one added to the end be missed.
TEST(OrderedCollectionTest, AWalkInOrderSeesRemovalsAheadOfIt) {
  constexpr std::uintptr_t kCount = 20000, kBase = 0x10000, kStride = 112;
  auto frame = [](std::uintptr_t n) { return element(kBase + n * kStride); };
  OrderedCollection list;
  for (std::uintptr_t n = 0; n < kCount; ++n)
    list.AddLast(frame(n));
  for (std::uintptr_t n = 0; n + 1 < kCount; n += 2) {
    ASSERT_TRUE(list.Contains(frame(n))) << n;
    if (n % 10 == 0) {
      ASSERT_TRUE(list.Remove(frame(n + 1)));
      ASSERT_FALSE(list.Contains(frame(n + 1))) << "removed just ahead of the walk, " << n;
      list.AddLast(frame(n + 1));
      ASSERT_TRUE(list.Contains(frame(n + 1))) << "added to the end, " << n;
    } else {
      ASSERT_TRUE(list.Contains(frame(n + 1))) << n + 1;
    }
  }
  list.CheckInvariants();
}

// At most seven keys stay in the first table of sixteen slots, where runs
// often reach its last slot and go on at its first: erasing must move the
// keys of such a run back across the end, and a key added must find its
// place across it.
TEST(AddressIndexTest, RunsThatWrapRoundTheEndOfTheTableStayReachable) {
  constexpr std::uintptr_t kRange = 256;
  AddressIndex<std::uintptr_t> index;
  std::map<std::uintptr_t, std::uintptr_t> model;
  std::mt19937 random(3);
  for (int step = 0; step < 5000; ++step) {
    const std::uintptr_t key = random() % (kRange - 1) + 1;
    if (model.size() == 7 || (!model.empty() && random() % 2 == 0)) {
      const std::uintptr_t gone = std::next(model.begin(), random() % model.size())->first;
      ASSERT_TRUE(index.Erase(element(gone))) << "step " << step;
      model.erase(gone);
    } else {
      index.Insert(element(key), key * 3);
      model.try_emplace(key, key * 3);
    }
    for (std::uintptr_t probe = 1; probe < kRange; ++probe) {
      const std::uintptr_t* found = index.Find(element(probe));
      ASSERT_EQ(found != nullptr, model.contains(probe)) << "step " << step << " key " << probe;
      if (found) {
        ASSERT_EQ(*found, probe * 3) << "step " << step;
      }
    }
  }
}

// The index picks its grain from how far apart its keys lie each time it
// grows: keys a page apart, then keys packed between them (which the grain
// picked for the first would crowd onto shared homes), erased and added in
// turn through several growths, must stay reachable with their values.
TEST(AddressIndexTest, KeysOfEverySpacingStayReachableAsTheGrainChanges) {
  constexpr std::uintptr_t kBase = 0x7f0000000000;
  AddressIndex<std::uintptr_t> index;
  std::map<std::uintptr_t, std::uintptr_t> model;
  std::mt19937 random(5);
  auto expectSame = [&](const char* phase) {
    for (const auto& [key, value] : model) {
      const std::uintptr_t* found = index.Find(element(key));
      ASSERT_NE(found, nullptr) << phase << " key " << key;
      ASSERT_EQ(*found, value) << phase << " key " << key;
    }
    for (int n = 0; n < 200; ++n) {
      const std::uintptr_t key = kBase + (random() % 2048) * 16;
      ASSERT_EQ(index.Find(element(key)) != nullptr, model.contains(key))
          << phase << " key " << key;
    }
  };
  auto add = [&](std::uintptr_t key) {
    index.Insert(element(key), key + 1);
    model.try_emplace(key, key + 1);
  };
  for (std::uintptr_t n = 0; n < 200; ++n) // sparse: a grain of pages
    add(kBase + n * 4096);
  expectSame("sparse");
  for (std::uintptr_t n = 0; n < 3000; ++n) { // packed among them, some going again
    add(kBase + n * 16);
    if (n % 3 == 0) {
      const std::uintptr_t gone = std::next(model.begin(), random() % model.size())->first;
      ASSERT_TRUE(index.Erase(element(gone)));
      model.erase(gone);
    }
  }
  expectSame("packed");
  for (auto it = model.begin(); it != model.end();) { // every other one goes
    ASSERT_TRUE(index.Erase(element(it->first)));
    it = model.erase(it);
    if (it != model.end())
      ++it;
  }
  expectSame("thinned");
}

} // namespace
