//===- tests/storage/SharedValueTest.cpp - Long values kept once ----------===//
//
// The bytes of a long value are shared by its copies, by the copy a clone
// makes, and by the units of an opened document that hold the same bytes at
// the same place. Whatever writes to one of them must leave every other as
// it was, in memory and in the document saved afterwards.
//
//===----------------------------------------------------------------------===//
#include "ScratchDirectory.h"
#include "StorageTestSupport.h"

#include "framework/storage/DocumentFile.h"
#include "framework/storage/WholeValue.h"
#include "kvl/KVLStorageUnitView.h"

#include <functional>
#include <string>
#include <vector>

namespace {

const std::string kLong(ValueBytes::kInline + 17, 'L');

std::string TextOf(const ValueBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

ValueBytes BytesOf(const std::string& text) {
  return ValueBytes(reinterpret_cast<const std::byte*>(text.data()), text.size());
}

/// The one value of "P" of the unit `id`.
const ValueBytes& ValueOfP(const UnitStore& store, KVLID id) {
  return store.ContentOf(id).properties.at(1).values[0].data;
}

class SharedValueTest : public StorageTest {
protected:
  /// Saves from `source` a unit per text of `values`, holding a short "Q"
  /// and then the text as "P" (of type "t"), and opens the file into `into`;
  /// answers the units' IDs.
  std::vector<KVLID> SaveAndOpen(TestDraft& source, TestDraft& into,
                                 const std::vector<std::string>& values) {
    std::vector<KVLID> ids;
    for (const std::string& value : values) {
      UnitPtr unit(source.CreateStorageUnit());
      Put(unit.get(), "Q", "t", "short");
      Put(unit.get(), "P", "t", value);
      ids.push_back(unit->GetID());
    }
    SaveDocument(source.store, path);
    LoadDocument(into.store, path);
    return ids;
  }

  /// What "P" holds in each of `ids` of the document saved from `from`.
  std::vector<std::string> SavedAgain(const TestDraft& from, const std::vector<KVLID>& ids) {
    SaveDocument(from.store, path);
    TestDraft reopened;
    LoadDocument(reopened.store, path);
    std::vector<std::string> texts;
    for (KVLID id : ids) {
      UnitPtr unit(reopened.GetStorageUnit(id));
      texts.push_back(ReadWholeValue(unit.get(), "P", "t"));
    }
    return texts;
  }

  ScratchDirectory scratch;
  const std::string path = (scratch.Path() / "doc.kvd").string();
};

// Only the same bytes are shared: not a value of the same size, nor one that
// begins alike.
TEST_F(SharedValueTest, OpenedUnitsShareARepeatedLongValueAndNoOther) {
  std::string sameSize = kLong, longer = kLong + "+";
  sameSize.back() = 'X';
  const std::vector<std::string> values{kLong, kLong, sameSize, longer, kLong};
  TestDraft loaded;
  const std::vector<KVLID> ids = SaveAndOpen(draft, loaded, values);
  for (std::size_t n = 0; n < ids.size(); ++n)
    EXPECT_EQ(TextOf(ValueOfP(loaded.store, ids[n])), values[n]) << "unit " << n;
  EXPECT_EQ(ValueOfP(loaded.store, ids[0]).data(), ValueOfP(loaded.store, ids[1]).data())
      << "the repeated value is kept once";
  EXPECT_TRUE(ValueOfP(loaded.store, ids[0]).SharesBytes());
  EXPECT_NE(ValueOfP(loaded.store, ids[1]).data(), ValueOfP(loaded.store, ids[2]).data());
}

// Each way of writing a value, through the middle one of three units that
// share it: the other two keep their bytes, also once saved and reopened.
TEST_F(SharedValueTest, AWriteThroughOneUnitLeavesTheUnitsSharingItsValueAsTheyWere) {
  const struct {
    const char* name;
    std::function<void(KVLStorageUnit*)> write;
    std::string expected;
  } cases[] = {
      {"overwrite within",
       [](KVLStorageUnit* unit) {
         unit->Focus("P", kKVLPosUndefined, "t", 0, kKVLPosUndefined)->SetOffset(3);
         unit->SetValue(4, "WXYZ");
       },
       kLong.substr(0, 3) + "WXYZ" + kLong.substr(7)},
      {"append",
       [](KVLStorageUnit* unit) {
         unit->Focus("P", kKVLPosUndefined, "t", 0, kKVLPosUndefined)->SetOffset(kLong.size());
         unit->SetValue(2, "++");
       },
       kLong + "++"},
      {"view write",
       [](KVLStorageUnit* unit) { KVLStorageUnitView(unit, "P", "t").SetValue(1, "v"); },
       "v" + kLong.substr(1)},
      {"replace, same size",
       [](KVLStorageUnit* unit) {
         const std::string other(kLong.size(), 'r');
         ReplaceValue(unit, "P", "t", static_cast<KVLULong>(other.size()), other.data());
       },
       std::string(kLong.size(), 'r')},
      {"replace, short", [](KVLStorageUnit* unit) { ReplaceValue(unit, "P", "t", 3, "abc"); },
       "abc"},
      {"remove",
       [](KVLStorageUnit* unit) {
         unit->Focus("P", kKVLPosUndefined, "t", 0, kKVLPosUndefined)->Remove();
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDraft source, loaded;
    const std::vector<KVLID> ids = SaveAndOpen(source, loaded, {kLong, kLong, kLong});
    ASSERT_TRUE(ValueOfP(loaded.store, ids[1]).SharesBytes());
    {
      UnitPtr middle(loaded.GetStorageUnit(ids[1]));
      c.write(middle.get());
      EXPECT_EQ(ReadWholeValue(middle.get(), "P", "t"), c.expected);
    }
    EXPECT_EQ(TextOf(ValueOfP(loaded.store, ids[0])), kLong);
    EXPECT_EQ(TextOf(ValueOfP(loaded.store, ids[2])), kLong);
    EXPECT_EQ(SavedAgain(loaded, ids), (std::vector<std::string>{kLong, c.expected, kLong}));
  }
}

// A copy shares a long value until one of the two changes; each change
// leaves the other value as it was, and the last value to go frees the
// bytes (which the sanitizer build checks).
TEST(ValueBytesSharingTest, ACopyIsItsOwnOnceEitherSideChanges) {
  const struct {
    const char* name;
    std::function<void(ValueBytes&)> change;
    std::string expected;
  } cases[] = {
      {"write", [](ValueBytes& v) { v.WritableData()[0] = std::byte{'w'}; }, "w" + kLong.substr(1)},
      {"grow", [](ValueBytes& v) { v.resize(kLong.size() + 1); }, kLong + std::string(1, '\0')},
      {"shrink, still long", [](ValueBytes& v) { v.resize(ValueBytes::kInline + 1); },
       kLong.substr(0, ValueBytes::kInline + 1)},
      {"shrink, then grow back",
       [](ValueBytes& v) {
         v.resize(ValueBytes::kInline + 1);
         v.resize(kLong.size());
       },
       kLong.substr(0, ValueBytes::kInline + 1) +
           std::string(kLong.size() - ValueBytes::kInline - 1, '\0')},
      {"shrink into place", [](ValueBytes& v) { v.resize(2); }, kLong.substr(0, 2)},
      {"assign, same size",
       [](ValueBytes& v) {
         const std::string other(kLong.size(), 'a');
         v.assign(reinterpret_cast<const std::byte*>(other.data()), other.size());
       },
       std::string(kLong.size(), 'a')},
      {"copied over", [](ValueBytes& v) { v = BytesOf("tiny"); }, "tiny"},
  };
  for (const auto& c : cases) {
    for (bool changeTheCopy : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (changeTheCopy ? ", the copy" : ", the original"));
      ValueBytes original = BytesOf(kLong);
      auto copy = std::make_unique<ValueBytes>(original);
      ASSERT_EQ(copy->data(), original.data()) << "a copy shares the bytes";
      ValueBytes& changed = changeTheCopy ? *copy : original;
      const ValueBytes& kept = changeTheCopy ? original : *copy;
      c.change(changed);
      EXPECT_EQ(TextOf(changed), c.expected);
      EXPECT_EQ(TextOf(kept), kLong);
      EXPECT_FALSE(original.SharesBytes());
      EXPECT_FALSE(copy->SharesBytes());
      copy.reset();
      EXPECT_EQ(TextOf(original), changeTheCopy ? kLong : c.expected);
    }
  }
  ValueBytes value = BytesOf(kLong);
  const ValueBytes& same = value;
  value = same;
  EXPECT_EQ(TextOf(value), kLong) << "assigned to itself";
  EXPECT_FALSE(value.SharesBytes());
}

// A clone's copy shares the original's long value; writing either leaves the
// other as it was.
TEST_F(SharedValueTest, ACloneAndItsOriginalEachKeepTheirBytesWhenTheOtherIsWritten) {
  TestDraft destination;
  UnitPtr original = NewUnit();
  Put(original.get(), "Q", "t", "short");
  Put(original.get(), "P", "t", kLong);
  const KVLDraftKey key = draft.BeginClone(&destination);
  UnitPtr copy(original->CloneTo(key, &destination, nullptr));
  draft.EndClone(key);
  ASSERT_EQ(ValueOfP(destination.store, copy->GetID()).data(),
            ValueOfP(draft.store, original->GetID()).data());

  KVLStorageUnitView(original.get(), "P", "t").SetValue(1, "o");
  EXPECT_EQ(ReadWholeValue(copy.get(), "P", "t"), kLong);
  KVLStorageUnitView(copy.get(), "P", "t").SetValue(2, "cc");
  EXPECT_EQ(ReadWholeValue(original.get(), "P", "t"), "o" + kLong.substr(1));
  EXPECT_EQ(ReadWholeValue(copy.get(), "P", "t"), "cc" + kLong.substr(2));
}

// A list that held its elements in memory of its own and was emptied takes
// new ones there; copies and swaps with a list holding one in place keep
// each list's elements.
TEST(OneInlineListTest, AListEmptiedOutOfPlaceTakesElementsAgain) {
  ValueList list{{"a", BytesOf("1")}, {"b", BytesOf(kLong)}, {"c", {}}};
  while (!list.empty())
    list.erase(list.begin());
  list.push_back({"d", BytesOf(kLong)});
  list.push_back({"e", BytesOf("2")});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].type, "d");
  EXPECT_EQ(TextOf(list[0].data), kLong);
  EXPECT_EQ(list[1].type, "e");

  ValueList one{{"f", BytesOf("3")}};
  const ValueList listBefore = list, oneBefore = one;
  swap(list, one);
  EXPECT_EQ(list, oneBefore);
  EXPECT_EQ(one, listBefore);
  one.erase(one.begin() + 1);
  list.erase(list.begin());
  EXPECT_TRUE(list.empty()) << "the element in place is gone";
  EXPECT_EQ(one.size(), 1u);
  EXPECT_EQ(one.back().type, "d");
}

} // namespace
