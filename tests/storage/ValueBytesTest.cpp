//===- tests/storage/ValueBytesTest.cpp - Short and long values -----------===//
//
// A value keeps a few bytes in place and moves to memory of its own when it
// grows; a property keeps one value in place and a unit one reference, and
// more in memory of their own. What a unit answers must not show where its
// bytes, values and references are.
//
//===----------------------------------------------------------------------===//
#include "StorageTestSupport.h"

#include "framework/storage/WholeValue.h"
#include "kvl/KVLStorageUnitView.h"

#include <string>
#include <utility>
#include <vector>

namespace {

/// The storage fixture, named for what these tests check: where a value keeps its bytes.
class ValueBytesTest : public StorageTest {};

TEST_F(ValueBytesTest, AValueGrownAndCopiedAcrossItsInPlaceSizeKeepsEveryByte) {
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

// A replaced value takes the room it had: shortened into the object, grown
// out of it, and kept out while it stays long, it holds just its new bytes.
TEST_F(ValueBytesTest, AReplacedValueHoldsJustItsNewBytesWhereverTheyFit) {
  const std::size_t inPlace = ValueBytes::kInline;
  const std::vector<std::pair<std::size_t, std::size_t>> cases{
      {30, 5}, {5, 30}, {30, inPlace + 1}, {inPlace + 1, inPlace}, {inPlace, inPlace + 1},
      {40, 0}, {0, 40}};
  for (const auto& [before, after] : cases) {
    SCOPED_TRACE(std::to_string(before) + " -> " + std::to_string(after) + " bytes");
    UnitPtr unit = NewUnit();
    const std::string first(before, 'a'), second(after, 'b');
    ReplaceValue(unit.get(), "P", "t", static_cast<KVLULong>(first.size()), first.data());
    ReplaceValue(unit.get(), "P", "t", static_cast<KVLULong>(second.size()), second.data());
    const UnitContent& content = draft.store.ContentOf(unit->GetID());
    if (after == 0) {
      EXPECT_TRUE(content.properties.empty()) << "no bytes, no property";
      continue;
    }
    ASSERT_EQ(content.properties.size(), 1u);
    const ValueBytes& data = content.properties[0].values[0].data;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data()), data.size()), second);
    ValueBytes copy = data;
    EXPECT_EQ(copy, data);
    copy.resize(after + 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.data()), copy.size()),
              second + std::string(3, '\0'))
        << "grown bytes are 0";
  }
}

std::vector<std::string> TypesOf(const ValueList& values) {
  std::vector<std::string> types;
  for (const UnitValue& value : values)
    types.push_back(value.type.str());
  return types;
}

// A replaced value is its property's only one, and the property goes last,
// whatever the property held: the type replaced first among others, or
// only other types.
TEST_F(StorageTest, AReplacedValueIsItsPropertysOnlyOneAndGoesLast) {
  for (const char* firstType : {"t", "u"}) {
    SCOPED_TRACE(std::string("first value of type ") + firstType);
    UnitPtr unit = NewUnit();
    Put(unit.get(), "P", firstType, "one");
    Put(unit.get(), "P", "v", "two");
    Put(unit.get(), "Q", "t", "other");
    ReplaceValue(unit.get(), "P", "t", 3, "new");
    const UnitContent& content = draft.store.ContentOf(unit->GetID());
    ASSERT_EQ(content.properties.size(), 2u);
    EXPECT_EQ(content.properties[0].name, "Q");
    EXPECT_EQ(content.properties[1].name, "P");
    EXPECT_EQ(TypesOf(content.properties[1].values), std::vector<std::string>{"t"});
    EXPECT_EQ(ReadWholeValue(unit.get(), "P", "t"), "new");
  }
}

// A property of one value keeps it in place; one of more moves them out. Each
// count is removed from at each place, copied, moved and swapped with a
// property of another count.
TEST_F(ValueBytesTest, APropertyKeepsItsValuesInOrderWhereverItHoldsThem) {
  const std::vector<std::string> all{"t0", "t1", "t2", "t3", "t4"};
  for (std::size_t count : {1u, 2u, 5u}) {
    for (std::size_t removed = 0; removed < count; ++removed) {
      SCOPED_TRACE("count " + std::to_string(count) + ", removed " + std::to_string(removed));
      UnitPtr unit = NewUnit();
      unit->AddProperty("P");
      for (std::size_t n = 0; n < count; ++n) {
        unit->AddValue(all[n].c_str());
        unit->SetValue(static_cast<KVLULong>(all[n].size()), all[n].data());
      }
      unit->Focus("P", kKVLPosUndefined, nullptr, static_cast<KVLValueIndex>(removed + 1),
                  kKVLPosUndefined)
          ->Remove();
      std::vector<std::string> expected(all.begin(),
                                        all.begin() + static_cast<std::ptrdiff_t>(count));
      expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(removed));
      const UnitProperty& property = draft.store.ContentOf(unit->GetID()).properties.at(0);
      ASSERT_EQ(TypesOf(property.values), expected);
      for (std::size_t n = 0; n < expected.size(); ++n)
        EXPECT_EQ(WholeValue(
                      unit->Focus("P", kKVLPosUndefined, expected[n].c_str(), 0, kKVLPosUndefined)),
                  expected[n]);

      UnitProperty copy = property;
      EXPECT_EQ(copy, property);
      UnitProperty other{"Q", {{"a", {}}, {"b", {}}, {"c", {}}}};
      const UnitProperty otherBefore = other;
      swap(copy, other);
      EXPECT_EQ(other, property);
      EXPECT_EQ(copy, otherBefore);
      UnitProperty moved = std::move(other);
      EXPECT_EQ(moved, property);
      EXPECT_TRUE(other.values.empty()) << "a moved-from list is empty";
    }
  }
}

// References are kept by number whatever order they are added in, and a
// number is held once.
TEST(ReferenceTableTest, KeepsNumbersAscendingAndEachOnce) {
  const struct {
    std::vector<KVLStorageUnitRef> added;
    std::vector<KVLStorageUnitRef> held;
  } cases[] = {
      {{7}, {7}},
      {{3, 9}, {3, 9}},
      {{9, 3}, {3, 9}},
      {{5, 1, 9, 3, 7}, {1, 3, 5, 7, 9}},
      {{4, 4, 2, 4}, {2, 4}},
  };
  for (const auto& c : cases) {
    ReferenceTable table;
    std::size_t added = 0;
    for (KVLStorageUnitRef ref : c.added)
      added += table.emplace(ref, HeldRef{ref * 10, true}) ? 1 : 0;
    std::vector<KVLStorageUnitRef> held;
    for (const auto& [ref, target] : table) {
      held.push_back(ref);
      EXPECT_EQ(target.target, ref * 10) << "an entry keeps what it was added with";
    }
    EXPECT_EQ(held, c.held);
    EXPECT_EQ(added, c.held.size()) << "a number already held is refused";
    EXPECT_EQ(table.find(c.held.back() + 1), table.end());
    EXPECT_EQ(table.back().first, c.held.back());
    ReferenceTable copy = table;
    copy[c.held.front()].target = 0;
    EXPECT_NE(copy, table) << "a copy has entries of its own";
    EXPECT_THROW(table.at(c.held.back() + 1), std::out_of_range);
  }
}

} // namespace
