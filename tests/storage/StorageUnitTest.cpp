//===- tests/storage/StorageUnitTest.cpp - Units, views, refs, counts -----===//
#include "StorageTestSupport.h"

#include "kvl/KVLStorageUnitView.h"

#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace {

/// A unit holding A{t1:"A.t1", t2:"A.t2"}, B{t1:"B.t1"}, C{} in that order.
class FocusTest : public StorageTest {
protected:
  // Each value's text is its property name, a dot and its type, so a test can tell from the bytes
  // alone which value is selected. The second Put for "A" finds the existing property and adds
  // "t2" to it. "C" comes last and stays without values, for the cases that need an empty property
  // after "B".
  UnitPtr SampleUnit() {
    UnitPtr unit = NewUnit();
    Put(unit.get(), "A", "t1", "A.t1");
    Put(unit.get(), "A", "t2", "A.t2");
    Put(unit.get(), "B", "t1", "B.t1");
    unit->AddProperty("C");
    return unit;
  }
};

// One row for the Focus test: the value selected beforehand, the five arguments handed to Focus,
// and the outcome. The outcome is read in a fixed order: `error` first, then `probe`, and only
// when both are unset does `selects` count.
struct FocusCase {
  const char* label;
  const char* startProperty;
  const char* startType;
  KVLPropertyName property;
  KVLPositionCode propertyPosition;
  KVLValueType valueType;
  KVLValueIndex valueIndex;
  KVLPositionCode valuePosition;
  const char* selects; ///< content of the selected value; "" when none is
  const char* probe;   ///< when no value is selected: what AddValue("t1") then selects
  KVLError error;
};

constexpr KVLPositionCode kUndef = kKVLPosUndefined;

// Value indexes count from 1, and 0 means none given: index 2 in "A" selects A.t2, and index 3
// fails because "A" holds two values. Position codes are relative to the starting selection: from
// "B", the previous property is "A", whose last value is A.t2. A value position needs the property
// already selected, so "next value" works from A.t1 within "A" but fails when the start is in "B".
const FocusCase kFocusCases[] = {
    {"name and type", "A", "t1", "B", kUndef, "t1", 0, kUndef, "B.t1", nullptr, kKVLNoError},
    {"name and index", "A", "t1", "A", kUndef, nullptr, 2, kUndef, "A.t2", nullptr, kKVLNoError},
    {"name ignores position code", "A", "t1", "B", kKVLPosPrevSib, nullptr, 1, kUndef, "B.t1",
     nullptr, kKVLNoError},
    {"name only", "B", "t1", "A", kUndef, nullptr, 0, kUndef, "", "A.t1", kKVLNoError},
    {"same property, other type", "A", "t1", nullptr, kKVLPosSame, "t2", 0, kUndef, "A.t2", nullptr,
     kKVLNoError},
    {"next property, first value", "A", "t2", nullptr, kKVLPosNextSib, nullptr, 1, kUndef, "B.t1",
     nullptr, kKVLNoError},
    {"previous property, last value", "B", "t1", nullptr, kKVLPosPrevSib, nullptr, 0,
     kKVLPosLastSib, "A.t2", nullptr, kKVLNoError},
    {"next value in the same property", "A", "t1", "A", kUndef, nullptr, 0, kKVLPosNextSib, "A.t2",
     nullptr, kKVLNoError},
    {"missing property", "A", "t2", "Z", kUndef, "t1", 0, kUndef, nullptr, nullptr,
     kKVLErrPropertyNotFound},
    {"missing type", "A", "t2", "A", kUndef, "t9", 0, kUndef, nullptr, nullptr,
     kKVLErrValueNotFound},
    {"index past the values", "A", "t2", "A", kUndef, nullptr, 3, kUndef, nullptr, nullptr,
     kKVLErrValueNotFound},
    {"property without values", "A", "t2", "C", kUndef, nullptr, 1, kUndef, nullptr, nullptr,
     kKVLErrValueNotFound},
    {"next property has no values", "B", "t1", nullptr, kKVLPosNextSib, nullptr, 1, kUndef, nullptr,
     nullptr, kKVLErrValueNotFound},
    {"no property before the first", "A", "t2", nullptr, kKVLPosPrevSib, "t1", 0, kUndef, nullptr,
     nullptr, kKVLErrPropertyNotFound},
    {"next value of another property", "B", "t1", "A", kUndef, nullptr, 0, kKVLPosNextSib, nullptr,
     nullptr, kKVLErrValueNotFound},
    {"position All", "A", "t2", nullptr, kKVLPosAll, "t1", 0, kUndef, nullptr, nullptr,
     kKVLErrPropertyNotFound},
};

// Every row gets a fresh unit, so a selection or an added value from one row can't reach the next.
TEST_F(FocusTest, SelectsByNameTypeIndexOrPositionAndKeepsTheSelectionOnFailure) {
  for (const FocusCase& c : kFocusCases) {
    SCOPED_TRACE(c.label);
    UnitPtr unit = SampleUnit();
    unit->Focus(c.startProperty, kUndef, c.startType, 0, kUndef);
    // A position other than 0 tells the outcomes apart: a successful Focus goes back to 0, a
    // failed one must leave the 2.
    unit->SetOffset(2);
    const Raised raised = RaisedBy([&] {
      EXPECT_EQ(
          unit->Focus(c.property, c.propertyPosition, c.valueType, c.valueIndex, c.valuePosition),
          unit.get());
    });
    // The checks below depend on the outcome, so a wrong error code ends the test here instead of
    // reading some other selection.
    ASSERT_EQ(raised.code, c.error) << raised.message;
    if (c.error != kKVLNoError) {
      // Read the offset before calling WholeValue, which moves the position itself. The text is
      // then compared with that of the starting value, for example "A.t2".
      EXPECT_EQ(unit->GetOffset(), 2u);
      EXPECT_EQ(WholeValue(unit.get()), std::string(c.startProperty) + "." + c.startType);
    } else if (c.probe) {
      // A selected property without a selected value can't be read directly. AddValue selects an
      // existing "t1" instead of adding one, so the text shows which property had been selected:
      // "A.t1" for "A", where "B" would give "B.t1".
      EXPECT_EQ(RaisedBy([&] { unit->GetSize(); }).code, kKVLErrNoFocus);
      EXPECT_EQ(WholeValue(unit->AddValue("t1")), c.probe);
    } else {
      EXPECT_EQ(unit->GetOffset(), 0u);
      EXPECT_EQ(WholeValue(unit.get()), c.selects);
    }
  }
}

// Adding is also a way of selecting: an existing name or type is found again with its bytes
// intact, and only a new one is appended.
TEST_F(StorageTest, AddPropertyAndAddValueSelectTheExistingOneOrAppend) {
  UnitPtr unit = NewUnit();
  Put(unit.get(), "A", "t1", "first");
  Put(unit.get(), "B", "t1", "other");
  EXPECT_EQ(unit->AddProperty("A"), unit.get());
  EXPECT_EQ(RaisedBy([&] { unit->GetSize(); }).code, kKVLErrNoFocus)
      << "no value selected after AddProperty";
  EXPECT_EQ(unit->AddValue("t1"), unit.get());
  EXPECT_EQ(unit->GetOffset(), 0u);
  EXPECT_EQ(WholeValue(unit.get()), "first");
  unit->AddValue("t2");
  EXPECT_EQ(unit->GetSize(), 0u);

  // Adding "A" a second time must neither make a third property nor move "A" behind "B"; the new
  // type "t2" goes after "t1".
  const UnitContent& content = draft.store.ContentOf(unit->GetID());
  ASSERT_EQ(content.properties.size(), 2u);
  EXPECT_EQ(content.properties[0].name, "A");
  EXPECT_EQ(content.properties[1].name, "B");
  ASSERT_EQ(content.properties[0].values.size(), 2u);
  EXPECT_EQ(content.properties[0].values[1].type, "t2");
}

TEST_F(StorageTest, AddFailsWithoutPropertyOrName) {
  UnitPtr unit = NewUnit();
  EXPECT_EQ(RaisedBy([&] { unit->AddValue("t"); }).code, kKVLErrNoFocus);
  EXPECT_EQ(RaisedBy([&] { unit->AddProperty(nullptr); }).code, kKVLErrIllegalNullInput);
  // With a property selected, the null type is the only thing left to object to; without one,
  // AddValue would fail with kKVLErrNoFocus, as above.
  unit->AddProperty("A");
  EXPECT_EQ(RaisedBy([&] { unit->AddValue(nullptr); }).code, kKVLErrIllegalNullInput);
}

TEST_F(StorageTest, RemoveTakesTheValueOrTheWholePropertyAndClearsTheSelection) {
  UnitPtr unit = NewUnit();
  Put(unit.get(), "A", "t1", "a1");
  Put(unit.get(), "A", "t2", "a2");
  Put(unit.get(), "B", "t1", "b1");
  // This refers to the store's own list, so the sizes checked below follow each Remove without
  // asking for the content again.
  const auto& properties = draft.store.ContentOf(unit->GetID()).properties;

  unit->Focus("A", kUndef, "t1", 0, kUndef)->Remove();
  ASSERT_EQ(properties.size(), 2u);
  ASSERT_EQ(properties[0].values.size(), 1u);
  EXPECT_EQ(properties[0].values[0].type, "t2");
  EXPECT_EQ(RaisedBy([&] { unit->GetSize(); }).code, kKVLErrNoFocus);
  EXPECT_EQ(RaisedBy([&] { unit->Remove(); }).code, kKVLErrNoFocus)
      << "nothing is selected after Remove";

  // No type, index 0 and no position select the property alone, so Remove takes "A" together with
  // its remaining value "t2".
  unit->Focus("A", kUndef, nullptr, 0, kUndef)->Remove();
  ASSERT_EQ(properties.size(), 1u);
  EXPECT_EQ(properties[0].name, "B");
  EXPECT_EQ(WholeValue(unit->Focus("B", kUndef, "t1", 0, kUndef)), "b1");
}

TEST_F(StorageTest, GetValueNeverReadsOutsideTheValue) {
  UnitPtr unit = NewUnit();
  Put(unit.get(), "A", "t", "hello");
  unit->SetOffset(3);
  char buffer[8];
  // The filler shows how far GetValue writes: from offset 3 of "hello" it has two bytes to give,
  // so the other six must still be '#'.
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(unit->GetValue(sizeof buffer, buffer), 2u);
  EXPECT_EQ(std::string(buffer, sizeof buffer), "lo######");
  EXPECT_EQ(unit->GetOffset(), 5u);
  EXPECT_EQ(unit->GetValue(sizeof buffer, buffer), 0u);
  EXPECT_EQ(unit->GetValue(0, nullptr), 0u) << "a null buffer is fine for no bytes";
}

TEST_F(StorageTest, SetValueOverwritesAndExtendsFromThePosition) {
  UnitPtr unit = NewUnit();
  Put(unit.get(), "A", "t", "hello");
  unit->SetOffset(1);
  unit->SetValue(2, "EL");
  EXPECT_EQ(unit->GetOffset(), 3u);
  EXPECT_EQ(unit->GetSize(), 5u);
  // The position is 3 and the size 5, so "PI" replaces "lo" and "NG" extends the value to 7 bytes.
  unit->SetValue(4, "PING");
  EXPECT_EQ(unit->GetOffset(), 7u);
  EXPECT_EQ(WholeValue(unit.get()), "hELPING");
}

TEST_F(StorageTest, SetOffsetAllowsTheEndButNotBeyond) {
  UnitPtr unit = NewUnit();
  Put(unit.get(), "A", "t", "abc");
  // An offset equal to the size is valid and reads nothing; 4 is the first one refused, and the
  // refusal leaves the earlier offset 1 in place.
  unit->SetOffset(3);
  EXPECT_EQ(unit->GetValue(1, std::array<char, 1>{}.data()), 0u);
  unit->SetOffset(1);
  EXPECT_EQ(RaisedBy([&] { unit->SetOffset(4); }).code, kKVLErrOutOfRange);
  EXPECT_EQ(unit->GetOffset(), 1u);
}

TEST_F(StorageTest, ValueOperationsNeedAValueAndABuffer) {
  UnitPtr unit = NewUnit();
  char byte = 0;
  // The operations only run in the loop below, after "A" has been added, which shows that a
  // selected property without a value is not enough.
  const std::pair<const char*, std::function<void()>> operations[] = {
      {"SetOffset", [&] { unit->SetOffset(0); }},
      {"GetOffset", [&] { unit->GetOffset(); }},
      {"GetValue", [&] { unit->GetValue(1, &byte); }},
      {"SetValue", [&] { unit->SetValue(1, &byte); }},
      {"GetSize", [&] { unit->GetSize(); }},
  };
  unit->AddProperty("A");
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RaisedBy(operation).code, kKVLErrNoFocus);
  }
  unit->AddValue("t");
  EXPECT_EQ(RaisedBy([&] { unit->GetValue(1, nullptr); }).code, kKVLErrIllegalNullInput);
  EXPECT_EQ(RaisedBy([&] { unit->SetValue(1, nullptr); }).code, kKVLErrIllegalNullInput);
  // The refused write must not have grown the value.
  EXPECT_EQ(unit->GetSize(), 0u);
}

TEST_F(StorageTest, ViewContinuesWhereItsLastCallEndedWithoutTouchingTheUnitSelection) {
  UnitPtr unit = NewUnit();
  Put(unit.get(), "Own", "t", "0123456789");
  // The unit stays at offset 4 of its own value while two views work on another one; the last
  // checks read on from there.
  unit->SetOffset(4);

  {
    KVLStorageUnitView writer(unit.get(), "Info", "t");
    writer.SetValue(3, "abc");
    writer.SetValue(3, "def");
    EXPECT_EQ(writer.GetSize(), 6u);
  }
  // A new view starts at offset 0, wherever the writer stopped. Reading 4 bytes at a time from
  // "abcdef" gives 4, then 2, then 0 at the end.
  KVLStorageUnitView reader(unit.get(), "Info", "t");
  char chunk[4];
  EXPECT_EQ(reader.GetValue(4, chunk), 4u);
  EXPECT_EQ(std::string(chunk, 4), "abcd");
  EXPECT_EQ(reader.GetValue(4, chunk), 2u);
  EXPECT_EQ(std::string(chunk, 2), "ef");
  EXPECT_EQ(reader.GetValue(4, chunk), 0u);
  // Reads and writes share one position: writing "B" at offset 1 moves it to 2, so the next read
  // gives 'c'.
  reader.SetOffset(1);
  reader.SetValue(1, "B");
  EXPECT_EQ(reader.GetValue(1, chunk), 1u);
  EXPECT_EQ(chunk[0], 'c');
  EXPECT_EQ(RaisedBy([&] { reader.SetOffset(7); }).code, kKVLErrOutOfRange);
  EXPECT_EQ(reader.GetStorageUnit(), unit.get());

  EXPECT_EQ(unit->GetOffset(), 4u);
  EXPECT_EQ(unit->GetValue(2, chunk), 2u);
  EXPECT_EQ(std::string(chunk, 2), "45") << "the unit still reads its own value";
}

TEST_F(StorageTest, ViewOfAMissingValueReadsEmptyAndCreatesItOnFirstWrite) {
  UnitPtr unit = NewUnit();
  KVLStorageUnitView view(unit.get(), "Kelvora:Property:PartInfo", "Kelvora:Type:PartInfo");
  char byte = 0;
  EXPECT_EQ(view.GetSize(), 0u);
  EXPECT_EQ(view.GetValue(1, &byte), 0u);
  // A missing value behaves like one of size 0: offset 0 is its end and allowed, offset 1 is
  // beyond it.
  view.SetOffset(0);
  EXPECT_EQ(RaisedBy([&] { view.SetOffset(1); }).code, kKVLErrOutOfRange);
  EXPECT_TRUE(draft.store.ContentOf(unit->GetID()).properties.empty()) << "reading creates nothing";
  EXPECT_EQ(RaisedBy([&] { view.SetValue(1, nullptr); }).code, kKVLErrIllegalNullInput);
  EXPECT_TRUE(draft.store.ContentOf(unit->GetID()).properties.empty())
      << "a failed write creates nothing";

  view.SetValue(2, "ok");
  EXPECT_EQ(WholeValue(unit->Focus("Kelvora:Property:PartInfo", kUndef, "Kelvora:Type:PartInfo", 0,
                                   kUndef)),
            "ok");
}

TEST_F(StorageTest, ViewHoldsAReferenceOnItsUnit) {
  UnitPtr unit = NewUnit();
  {
    KVLStorageUnitView view(unit.get(), "P", "t");
    EXPECT_EQ(unit->GetRefCount(), 2u);
  }
  EXPECT_EQ(unit->GetRefCount(), 1u);
  // The constructor fails on the null property name, and the count checked next shows that it
  // keeps no reference on the unit when it does.
  EXPECT_EQ(RaisedBy([&] { KVLStorageUnitView(unit.get(), nullptr, "t"); }).code,
            kKVLErrIllegalNullInput);
  EXPECT_EQ(unit->GetRefCount(), 1u);
}

TEST_F(StorageTest, ReferencesAreNumberedPerUnitAndAnsweredAgainForTheSameTargetAndStrength) {
  UnitPtr holder = NewUnit();
  UnitPtr target = NewUnit();
  UnitPtr other = NewUnit();
  // Strong and weak references to one target are separate entries with separate numbers, and
  // asking again for either answers the number it already has.
  const KVLStorageUnitRef strong = holder->GetStrongStorageUnitRef(target.get());
  const KVLStorageUnitRef weak = holder->GetWeakStorageUnitRef(target.get());
  const KVLStorageUnitRef toOther = holder->GetStrongStorageUnitRef(other.get());
  EXPECT_EQ(strong, 1u);
  EXPECT_EQ(weak, 2u);
  EXPECT_EQ(toOther, 3u);
  EXPECT_EQ(holder->GetStrongStorageUnitRef(target.get()), strong);
  EXPECT_EQ(holder->GetWeakStorageUnitRef(target.get()), weak);
  EXPECT_EQ(holder->GetIDFromStorageUnitRef(weak), target->GetID());
  EXPECT_EQ(holder->GetIDFromStorageUnitRef(toOther), other->GetID());
  EXPECT_EQ(other->GetWeakStorageUnitRef(holder.get()), 1u) << "numbers start at 1 in every unit";
  EXPECT_FALSE(target->IsValidStorageUnitRef(strong)) << "a reference is held by one unit only";

  const auto& held = draft.store.ContentOf(holder->GetID()).references;
  EXPECT_TRUE(held.at(strong).strong);
  EXPECT_FALSE(held.at(weak).strong);
}

TEST_F(StorageTest, UnknownAndRemovedReferencesAreInvalidAndTheirNumbersStayTaken) {
  UnitPtr holder = NewUnit();
  UnitPtr target = NewUnit();
  const KVLStorageUnitRef ref = holder->GetWeakStorageUnitRef(target.get());
  // Numbering starts at 1, so 0 is never given out, and 99 is far past the single reference made
  // here.
  for (KVLStorageUnitRef unknown : {KVLStorageUnitRef{0}, KVLStorageUnitRef{99}}) {
    EXPECT_FALSE(holder->IsValidStorageUnitRef(unknown));
    EXPECT_EQ(RaisedBy([&] { holder->GetIDFromStorageUnitRef(unknown); }).code,
              kKVLErrInvalidStorageUnitRef);
    EXPECT_EQ(RaisedBy([&] { holder->RemoveStorageUnitRef(unknown); }).code,
              kKVLErrInvalidStorageUnitRef);
  }
  holder->RemoveStorageUnitRef(ref);
  EXPECT_FALSE(holder->IsValidStorageUnitRef(ref));
  EXPECT_EQ(RaisedBy([&] { holder->GetIDFromStorageUnitRef(ref); }).code,
            kKVLErrInvalidStorageUnitRef);
  const KVLStorageUnitRef again = holder->GetWeakStorageUnitRef(target.get());
  EXPECT_NE(again, ref) << "a removed number must not come back: values may still hold it";
  EXPECT_EQ(holder->GetIDFromStorageUnitRef(again), target->GetID());
}

TEST_F(StorageTest, ReferencesNeedATargetInTheSameDraft) {
  UnitPtr holder = NewUnit();
  TestDraft elsewhere;
  // This is the first unit of its draft, so it has ID 1 just like `holder` in the other draft. The
  // ID alone can't show that it is foreign. Being declared after `elsewhere`, it is released
  // before that draft goes away.
  UnitPtr foreign(elsewhere.CreateStorageUnit());
  EXPECT_EQ(RaisedBy([&] { holder->GetStrongStorageUnitRef(nullptr); }).code,
            kKVLErrIllegalNullInput);
  EXPECT_EQ(RaisedBy([&] { holder->GetWeakStorageUnitRef(foreign.get()); }).code,
            kKVLErrInvalidStorageUnitRef);
  EXPECT_TRUE(draft.store.ContentOf(holder->GetID()).references.empty());
}

TEST_F(StorageTest, UnitsAreCountedAndStayInTheStoreAtCountZero) {
  // Held as a plain pointer so that its count can be given back by hand below and the unit still
  // be examined at count 0.
  KVLStorageUnit* first = draft.CreateStorageUnit();
  UnitPtr second = NewUnit();
  EXPECT_EQ(first->GetID(), 1u);
  EXPECT_EQ(second->GetID(), 2u);
  EXPECT_EQ(first->GetRefCount(), 1u);
  EXPECT_EQ(first->GetDraft(), &draft);

  // Looking a unit up answers the same object and adds a reference, which the holder gives back.
  UnitPtr again(draft.GetStorageUnit(1));
  EXPECT_EQ(again.get(), first);
  EXPECT_EQ(first->GetRefCount(), 2u);
  EXPECT_EQ(draft.store.UnitsStillReferenced(), (std::vector<KVLID>{1, 2}));

  // The count from creation and the one from the lookup must both go before the unit reaches 0. It
  // then leaves the list of referenced units but keeps its place in the store, so `first` stays
  // usable.
  first->Release();
  again.reset();
  EXPECT_EQ(first->GetRefCount(), 0u);
  EXPECT_EQ(draft.store.UnitsStillReferenced(), (std::vector<KVLID>{2}));
  EXPECT_TRUE(draft.store.HasUnit(1));
  EXPECT_EQ(draft.store.UnitIDs(), (std::vector<KVLID>{1, 2}));
  UnitPtr back(draft.GetStorageUnit(1));
  EXPECT_EQ(back.get(), first) << "a unit at count 0 is still the draft's";

  EXPECT_EQ(RaisedBy([&] { draft.GetStorageUnit(3); }).code, kKVLErrInvalidID);
  EXPECT_EQ(RaisedBy([&] { draft.GetStorageUnit(kKVLNULLID); }).code, kKVLErrInvalidID);
  // The failed lookup of 3 created nothing, so 3 is still the next ID. The temporary holder
  // releases the unit at the end of the statement, which TearDown relies on.
  EXPECT_EQ(NewUnit()->GetID(), 3u);
}

} // namespace
