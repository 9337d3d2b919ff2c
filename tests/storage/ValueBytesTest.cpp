//===- tests/storage/ValueBytesTest.cpp - Short and long values -----------===//
//
// A value keeps a few bytes in place and moves to memory of its own when it
// grows; what a unit answers must not show where its bytes are.
//
//===----------------------------------------------------------------------===//
#include "StorageTestSupport.h"

#include <string>

namespace {

TEST_F(StorageTest, AValueGrownAndCopiedAcrossItsInPlaceSizeKeepsEveryByte) {
  UnitPtr unit = NewUnit();
  unit->AddProperty("P")->AddValue("t");
  std::string expected;
  for (int step = 0; step < 12; ++step) {
    const std::string piece(7, static_cast<char>('a' + step));
    unit->SetOffset(unit->GetSize());
    unit->SetValue(static_cast<KVLULong>(piece.size()), piece.data());
    expected += piece;
    ASSERT_EQ(WholeValue(unit.get()), expected) << "after " << expected.size() << " bytes";
  }
  unit->SetOffset(3);
  unit->SetValue(4, "XYZW"); // overwrites within a long value
  expected.replace(3, 4, "XYZW");
  EXPECT_EQ(WholeValue(unit.get()), expected);

  // Copies of a long and of a short value, each made and then assigned over.
  const UnitContent original = draft.store.ContentOf(unit->GetID());
  UnitContent copy = original;
  EXPECT_EQ(copy, original);
  Put(unit.get(), "Q", "t", "short");
  UnitContent assigned = draft.store.ContentOf(unit->GetID());
  assigned = copy;
  EXPECT_EQ(assigned, original);
  UnitContent moved = std::move(assigned);
  EXPECT_EQ(moved, original);
  moved = draft.store.ContentOf(unit->GetID());
  EXPECT_EQ(WholeValue(unit->Focus("Q", kKVLPosUndefined, "t", 0, kKVLPosUndefined)), "short");
  EXPECT_NE(moved, original) << "a property was added since";
}

} // namespace
