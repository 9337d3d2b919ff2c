//===- tests/somprt/HarnessTest.cpp - The part fixture's own bookkeeping --===//

#include "PartHarness.h"

#include <set>

namespace {

using HarnessTest = PartTest;

// Once enough parts are freed, the allocator hands their memory to new parts
// of the same size; a record looked up by object address would then be a
// freed part's.
TEST_F(HarnessTest, PartsMadeWhereFreedOnesWereFindTheirOwnRecords) {
  constexpr int kParts = 16; // more than the allocator caches per size
  std::vector<STovelPart*> freed;
  for (int i = 0; i < kParts; ++i)
    freed.push_back(NewInitialisedPart());
  std::set<STovelPart*> freedAddresses(freed.begin(), freed.end());
  std::set<KVLID> freedUnits;
  for (STovelPart* part : freed) {
    freedUnits.insert(UnitOf(part)->GetID());
    ReleasePart(part);
  }

  int reused = 0;
  std::vector<STovelPart*> parts;
  for (int i = 0; i < kParts; ++i) {
    STovelPart* part = parts.emplace_back(NewPart());
    reused += freedAddresses.count(part);
    EXPECT_EQ(ProxyOf(part)->GetRealPart(), part);
    EXPECT_EQ(freedUnits.count(UnitOf(part)->GetID()), 0u) << "a freed part's unit";
  }
  EXPECT_THROW(ProxyOf(nullptr), std::logic_error) << "only live parts have records";
  for (STovelPart* part : parts)
    ReleasePart(part);
  if (reused == 0)
    GTEST_SKIP() << "no freed address was reused, so the lookup was not put to the test";
}

} // namespace
