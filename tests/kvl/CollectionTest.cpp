// Ordered collections, focus sets, points and framework errors.

#include "kvl/AddressIndex.h"
#include "kvl/KVLError.h"
#include "kvl/KVLEvent.h"
#include "kvl/KVLFocusSet.h"
#include "kvl/OrderedCollection.h"

#include <gtest/gtest.h>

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

TEST(FocusSetTest, MembersInTheOrderAddedEachOnce) {
  KVLFocusSet set;
  set.InitFocusSet();
  for (KVLTypeToken token : {5u, 3u, 5u, 9u})
    set.Add(token);
  EXPECT_EQ(set.Foci(), (std::vector<KVLTypeToken>{5, 3, 9}));
  EXPECT_TRUE(set.Contains(3));
  set.Remove(3);
  EXPECT_FALSE(set.Contains(3));
  EXPECT_EQ(set.Foci(), (std::vector<KVLTypeToken>{5, 9}));
}

TEST(PointTest, WholeNumbersBecomeFixedPoint) {
  const struct {
    POINTL in;
    KVLCoordinate x, y;
  } cases[] = {{{0, 0}, 0, 0}, {{2, 3}, 131072, 196608}, {{-1, 1}, -65536, 65536}};
  for (const auto& c : cases) {
    KVLPoint point(c.in);
    EXPECT_EQ(point.x, c.x);
    EXPECT_EQ(point.y, c.y);
  }
}

TEST(ErrorTest, ThrowCarriesTheCodeAndANullMessageBecomesEmpty) {
  try {
    THROW(kKVLErrInvalidFrame, nullptr);
    FAIL() << "THROW returned";
  } catch (const KVLException& error) {
    EXPECT_EQ(error.GetCode(), 9);
    EXPECT_STREQ(error.what(), "");
  }
}

} // namespace
