//===- tests/storage/ReferenceIndexTest.cpp - References of busy units ----===//
//
// A unit that holds many references finds them through an index. These tests
// compare what it answers with what the rules say, for units on both sides
// of the size where the index starts.
//
//===----------------------------------------------------------------------===//
#include "StorageTestSupport.h"

#include <map>
#include <utility>
#include <vector>

namespace {

/// The storage fixture, named for what these tests check: the references a unit holds.
class ReferenceIndexTest : public StorageTest {};

TEST_F(ReferenceIndexTest, ManyReferencesAreAnsweredAgainRemovedAndRenumberedAsWithFewOnes) {
  for (int targetCount : {3, 8, 9, 40}) {
    SCOPED_TRACE(targetCount);
    UnitPtr holder = NewUnit();
    std::vector<UnitPtr> targets;
    for (int n = 0; n < targetCount; ++n)
      targets.push_back(NewUnit());
    std::map<std::pair<int, bool>, KVLStorageUnitRef> expected;
    KVLStorageUnitRef next = 1;
    auto ask = [&](int n, bool strong) {
      KVLStorageUnit* target = targets[static_cast<std::size_t>(n)].get();
      return strong ? holder->GetStrongStorageUnitRef(target)
                    : holder->GetWeakStorageUnitRef(target);
    };
    for (int n = 0; n < targetCount; ++n)
      for (bool strong : {true, false}) {
        const KVLStorageUnitRef ref = expected[{n, strong}] = ask(n, strong);
        ASSERT_EQ(ref, next++) << "numbered in the order asked";
      }
    for (int n = 0; n < targetCount; n += 3) {
      holder->RemoveStorageUnitRef(expected[{n, true}]);
      expected[{n, true}] = next++; // asked again below, it gets a fresh number
    }
    for (int n = 0; n < targetCount; ++n)
      for (bool strong : {true, false})
        EXPECT_EQ(ask(n, strong), expected.at(std::pair(n, strong)))
            << n << (strong ? " strong" : " weak");
    for (const auto& [key, ref] : expected)
      EXPECT_EQ(holder->GetIDFromStorageUnitRef(ref),
                targets[static_cast<std::size_t>(key.first)]->GetID());
  }
}

TEST_F(ReferenceIndexTest, OfTwoReferencesToOneTargetTheLowerIsAnsweredUntilItIsRemoved) {
  // Restored content may hold one target twice; the store never makes that itself.
  for (KVLID others : {2u, 30u}) {
    SCOPED_TRACE(others);
    TestDraft restored;
    std::map<KVLID, UnitContent> units;
    UnitContent& holder = units[1];
    const KVLID target = 2;
    holder.references[5] = HeldRef{target, true};
    holder.references[9] = HeldRef{target, true};
    for (KVLID n = 0; n < others; ++n) {
      units[10 + n] = UnitContent{};
      holder.references[20 + n] = HeldRef{10 + n, false};
    }
    units[target] = UnitContent{};
    restored.store.Restore(
        {std::make_move_iterator(units.begin()), std::make_move_iterator(units.end())}, {});
    UnitPtr unit(restored.GetStorageUnit(1));
    UnitPtr targetUnit(restored.GetStorageUnit(target));

    EXPECT_EQ(unit->GetStrongStorageUnitRef(targetUnit.get()), 5u);
    unit->RemoveStorageUnitRef(5);
    EXPECT_EQ(unit->GetStrongStorageUnitRef(targetUnit.get()), 9u);
    unit->RemoveStorageUnitRef(9);
    EXPECT_EQ(unit->GetStrongStorageUnitRef(targetUnit.get()), 20u + others);
    EXPECT_EQ(unit->GetWeakStorageUnitRef(targetUnit.get()), 21u + others);
  }
}

} // namespace
