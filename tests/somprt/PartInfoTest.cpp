//===- tests/somprt/PartInfoTest.cpp - The per-frame record in storage ----===//
//
// Stored form: blue, green, red, then a 4-byte flag "activate this frame when
// its window is next activated", set when the frame needed activating or was
// active.
//
//===----------------------------------------------------------------------===//

#include "PartHarness.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Bytes = std::vector<std::uint8_t>;

class PartInfoTest : public PartTest {
protected:
  void SetUp() override { part = NewInitialisedPart(); }
  void TearDown() override {
    ReleasePart(part);
    views.clear();
    PartTest::TearDown();
  }

  /// A view on the part-info value of a new unit; the unit goes at the end.
  KVLStorageUnitView& NewView() {
    KVLStorageUnit* unit = draft.Units().CreateUnit();
    views.push_back(std::make_unique<KVLStorageUnitView>(unit, kKVLPropPartInfo, kKVLPartInfoType));
    unit->Release(); // the view holds its own reference
    return *views.back();
  }
  Bytes Stored(KVLStorageUnitView& view) {
    return StoredBytes(draft.Units(), view.GetStorageUnit()->GetID(), kKVLPropPartInfo,
                       kKVLPartInfoType);
  }

  STovelPart* part = nullptr;
  std::vector<std::unique_ptr<KVLStorageUnitView>> views;
};

TEST_F(PartInfoTest, WriteStoresColourBlueFirstThenOneFlagForActiveOrNeedingActivation) {
  struct Case {
    KVLBoolean isActive, needsActivating;
    Bytes stored;
  };
  const Case cases[] = {
      {kKVLFalse, kKVLFalse, {0x56, 0x34, 0x12, 0, 0, 0, 0}},
      {kKVLTrue, kKVLFalse, {0x56, 0x34, 0x12, 1, 0, 0, 0}},
      {kKVLFalse, kKVLTrue, {0x56, 0x34, 0x12, 1, 0, 0, 0}},
      {kKVLTrue, kKVLTrue, {0x56, 0x34, 0x12, 1, 0, 0, 0}},
      // Any nonzero flag counts, and the flag stored is 1 all the same.
      {2, kKVLFalse, {0x56, 0x34, 0x12, 1, 0, 0, 0}},
      {kKVLFalse, 0x100, {0x56, 0x34, 0x12, 1, 0, 0, 0}},
      {-1, 0x10000, {0x56, 0x34, 0x12, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "active " << c.isActive << ", needs activating " << c.needsActivating);
    PartInfoRec record;
    record.bgColor.bRed = 0x12;
    record.bgColor.bGreen = 0x34;
    record.bgColor.bBlue = 0x56;
    record.fIsActive = c.isActive;
    record.fNeedsActivating = c.needsActivating;
    KVLStorageUnitView& view = NewView();

    part->WritePartInfo(&ev, &record, &view);

    EXPECT_THAT(Stored(view), ElementsAreArray(c.stored));
  }
}

// The part neither selects nor moves the view: it writes and reads on from
// where the framework left the view.
TEST_F(PartInfoTest, WriteAndReadGoOnFromWhereTheViewStands) {
  const Bytes before = {0xAA, 0xBB};
  PartInfoRec record;
  record.bgColor = {0x56, 0x34, 0x12};
  record.fIsActive = kKVLTrue;
  KVLStorageUnitView& view = NewView();
  view.SetValue(before.size(), before.data());

  part->WritePartInfo(&ev, &record, &view);

  EXPECT_THAT(Stored(view), ElementsAre(0xAA, 0xBB, 0x56, 0x34, 0x12, 1, 0, 0, 0));
  view.SetOffset(before.size());
  std::unique_ptr<PartInfoRec> read(
      static_cast<PartInfoRec*>(part->ReadPartInfo(&ev, &AddFrame(part, "F1"), &view)));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->bgColor.bBlue, 0x56);
  EXPECT_EQ(read->bgColor.bGreen, 0x34);
  EXPECT_EQ(read->bgColor.bRed, 0x12);
  EXPECT_EQ(read->fNeedsActivating, 1);
}

TEST_F(PartInfoTest, WriteOfNoRecordWritesNothing) {
  KVLStorageUnitView& view = NewView();
  part->WritePartInfo(&ev, nullptr, &view);
  EXPECT_THAT(draft.Units().ContentOf(view.GetStorageUnit()->GetID()).properties, IsEmpty());
}

TEST_F(PartInfoTest, ReadGivesTheColourAndFlagAndReadsMissingBytesAsZero) {
  struct Case {
    const char* name;
    Bytes stored;
    RGB color;
    KVLBoolean needsActivating;
  };
  const Case cases[] = {
      {"the stored form", {0x56, 0x34, 0x12, 1, 0, 0, 0}, {0x56, 0x34, 0x12}, 1},
      {"flag zero", {0x56, 0x34, 0x12, 0, 0, 0, 0}, {0x56, 0x34, 0x12}, 0},
      {"a flag other than 1 is taken as stored",
       {0x56, 0x34, 0x12, 2, 0, 0, 1},
       {0x56, 0x34, 0x12},
       0x01000002},
      {"4 bytes", {0x56, 0x34, 0x12, 1}, {0x56, 0x34, 0x12}, 1},
      // A missing byte left unset shows in the sanitizer build, whose
      // allocator fills new memory with 0xBE.
      {"2 bytes", {0x56, 0x34}, {0x56, 0x34, 0}, 0},
  };
  FakeFrame& frame = AddFrame(part, "F1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVLStorageUnitView& view = NewView();
    view.SetValue(c.stored.size(), c.stored.data());
    view.SetOffset(0);

    std::unique_ptr<PartInfoRec> record(
        static_cast<PartInfoRec*>(part->ReadPartInfo(&ev, &frame, &view)));

    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->bgColor.bBlue, c.color.bBlue);
    EXPECT_EQ(record->bgColor.bGreen, c.color.bGreen);
    EXPECT_EQ(record->bgColor.bRed, c.color.bRed);
    EXPECT_EQ(record->fNeedsActivating, c.needsActivating);
    EXPECT_EQ(record->fIsActive, kKVLFalse);
  }
}

TEST_F(PartInfoTest, ReadOfAnEmptyValueGivesNoRecord) {
  FakeFrame& frame = AddFrame(part, "F1");
  EXPECT_EQ(part->ReadPartInfo(&ev, &frame, &NewView()), nullptr);
}

TEST_F(PartInfoTest, ANewRecordIsNeitherActiveNorWaitingForActivation) {
  PartInfoRec record;
  EXPECT_EQ(record.fIsActive, kKVLFalse);
  EXPECT_EQ(record.fNeedsActivating, kKVLFalse);
}

} // namespace
