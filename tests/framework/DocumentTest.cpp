//===- tests/framework/DocumentTest.cpp - Drafts saved, opened, cloned ----===//
#include "FrameworkTestSupport.h"

#include "framework/Windows.h"
#include "kvl/KVLStorageUnit.h"

#include <algorithm>

namespace {

const std::vector<RECTL> kThreeShapes = {{0, 0, 40, 30}, {5, 6, 105, 86}, {-20, -10, 0, 10}};

using DocumentTest = FrameworkTest;

/// The rectangle a frame's shape covers.
RECTL BoxOf(KVLFrame* frame) { return frame->GetFrameShape()->GetBoundingBox(); }

bool SameBox(const RECTL& a, const RECTL& b) {
  return a.xLeft == b.xLeft && a.yBottom == b.yBottom && a.xRight == b.xRight && a.yTop == b.yTop;
}

std::vector<KVLID> IDsOf(const std::vector<KVLFrame*>& frames) {
  std::vector<KVLID> ids;
  for (KVLFrame* frame : frames)
    ids.push_back(frame->GetID());
  return ids;
}

TEST_F(DocumentTest, RoundTripKeepsFramesInOrderWithTheirRecordsAndTheCounter) {
  struct Case {
    RGB color;
    KVLBoolean isActive, needsActivating;
    KVLBoolean restoredNeedsActivating; // active or pending: activate when the window is
  };
  const Case cases[] = {{{0x01, 0x02, 0x03}, kKVLFalse, kKVLFalse, kKVLFalse},
                        {{0xA0, 0xB0, 0xC0}, kKVLTrue, kKVLFalse, kKVLTrue},
                        {{0xFF, 0x00, 0x7F}, kKVLFalse, kKVLTrue, kKVLTrue}};
  Draft& draft = DraftWithFrames(kThreeShapes);
  KVLPart* part = draft.GetRootPart();
  const std::vector<KVLFrame*> saved = ListedFrames(part);
  ASSERT_EQ(saved.size(), 3u);
  for (std::size_t i = 0; i < saved.size(); ++i) {
    RecordOf(saved[i]).bgColor = cases[i].color;
    RecordOf(saved[i]).fIsActive = cases[i].isActive;
    RecordOf(saved[i]).fNeedsActivating = cases[i].needsActivating;
  }
  TovelDataOf(part).fFrameGroupIDCounter = 7;
  const std::vector<KVLID> savedIDs = IDsOf(saved);
  draft.Save(path);
  EXPECT_EQ(draft.GetPath(), path);
  CloseCleanly(draft);

  Restart();
  Draft& opened = session->OpenDraft(path);
  EXPECT_EQ(opened.GetPath(), path);
  KVLPart* root = opened.GetRootPart();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->GetKind(), kTovelKind);
  EXPECT_EQ(TovelDataOf(root).fFrameGroupIDCounter, 7u);
  const std::vector<KVLFrame*> restored = ListedFrames(root);
  ASSERT_EQ(IDsOf(restored), savedIDs) << "the same frames, in the same order";
  for (std::size_t i = 0; i < restored.size(); ++i) {
    SCOPED_TRACE(i);
    KVLFrame* frame = restored[i];
    EXPECT_EQ(frame->GetPart(), root);
    EXPECT_TRUE(frame->IsDroppable());
    EXPECT_FALSE(frame->IsRoot());
    EXPECT_TRUE(SameBox(BoxOf(frame), kThreeShapes[i]));
    EXPECT_STREQ(session->GetString(frame->GetViewType()), kKVLViewAsFrame);
    EXPECT_STREQ(session->GetString(frame->GetPresentation()), kTovelPresNormal);
    const PartInfoRec& record = RecordOf(frame);
    EXPECT_EQ(record.bgColor.bRed, cases[i].color.bRed);
    EXPECT_EQ(record.bgColor.bGreen, cases[i].color.bGreen);
    EXPECT_EQ(record.bgColor.bBlue, cases[i].color.bBlue);
    EXPECT_EQ(record.fIsActive, kKVLFalse);
    EXPECT_EQ(record.fNeedsActivating, cases[i].restoredNeedsActivating);
  }
  CloseCleanly(opened);
}

TEST_F(DocumentTest, StoredBytesAreThePartsOwnLayout) {
  struct Case {
    KVLBoolean isActive, needsActivating;
    const char* flagBytes;
  };
  const Case cases[] = {{kKVLFalse, kKVLFalse, "\x00\x00\x00\x00"},
                        {kKVLTrue, kKVLFalse, "\x01\x00\x00\x00"},
                        {kKVLFalse, kKVLTrue, "\x01\x00\x00\x00"}};
  Draft& draft = DraftWithFrames(kThreeShapes);
  KVLPart* part = draft.GetRootPart();
  const std::vector<KVLFrame*> frames = ListedFrames(part);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    RecordOf(frames[i]).bgColor = {0x56, 0x34, 0x12}; // blue, green, red
    RecordOf(frames[i]).fIsActive = cases[i].isActive;
    RecordOf(frames[i]).fNeedsActivating = cases[i].needsActivating;
  }
  const KVLID contentID = TovelDataOf(part).fPartSU->GetID();
  const KVLID partID = part->GetID();
  draft.Save(path);

  StoredDocument stored(path);
  const std::optional<std::string> list =
      stored.Value(contentID, kKVLPropDisplayFrames, kKVLIDs);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 4u * frames.size());
  const std::vector<KVLStorageUnitRef> refs = RefsIn(*list);
  for (std::size_t i = 0; i < frames.size(); ++i)
    EXPECT_EQ(stored.Target(contentID, refs[i]), frames[i]->GetID()) << "entry " << i;
  EXPECT_EQ(stored.Value(contentID, kKVLPropFrameGroup, kKVLULong),
            std::string("\x01\x00\x00\x00", 4));
  EXPECT_EQ(stored.Value(contentID, kKVLPropContents, kKVLIDs), std::string());

  const std::optional<std::string> contents = stored.Value(partID, kKVLPropContents, kTovelKind);
  ASSERT_TRUE(contents);
  ASSERT_EQ(contents->size(), 4u);
  EXPECT_EQ(stored.Target(partID, RefsIn(*contents)[0]), contentID);

  for (std::size_t i = 0; i < frames.size(); ++i)
    EXPECT_EQ(stored.Value(frames[i]->GetID(), kKVLPropPartInfo, kKVLPartInfoType),
              std::string("\x56\x34\x12", 3) + std::string(cases[i].flagBytes, 4))
        << "frame " << i;
  CloseCleanly(draft);
}

TEST_F(DocumentTest, ShrinkingFrameListLeavesFourBytesPerFrame) {
  Draft& draft = DraftWithFrames(kThreeShapes);
  KVLPart* part = draft.GetRootPart();
  const KVLID contentID = TovelDataOf(part).fPartSU->GetID();
  const std::vector<KVLFrame*> frames = ListedFrames(part);
  const auto storedListSize = [&] {
    draft.Save(path);
    return StoredDocument(path).Value(contentID, kKVLPropDisplayFrames, kKVLIDs).value().size();
  };
  EXPECT_EQ(storedListSize(), 12u);
  draft.RemoveDisplayFrame(static_cast<Frame*>(frames[1]));
  EXPECT_EQ(storedListSize(), 8u);
  draft.RemoveDisplayFrame(static_cast<Frame*>(frames[0]));
  draft.RemoveDisplayFrame(static_cast<Frame*>(frames[2]));
  EXPECT_EQ(storedListSize(), 0u);
  EXPECT_EQ(StoredDocument(path).Value(frames[1]->GetID(), kKVLPropPartInfo, kKVLPartInfoType),
            std::nullopt)
      << "a frame the part gave up keeps no record";
  CloseCleanly(draft);
}

TEST_F(DocumentTest, StoredPartIsMadeOncePerDraftWhicheverFrameAsksFirst) {
  // Root part A with two frames; part B with two frames and a frame of B's
  // that B does not list. B is reached first through one of its frames.
  Draft& draft = DraftWithFrames({{0, 0, 10, 10}, {0, 0, 20, 20}});
  KVLPart* b = draft.CreatePart(kTovelKind);
  const KVLID bListed = AddFrame(draft, b, {0, 0, 30, 30})->GetID();
  AddFrame(draft, b, {0, 0, 40, 40});
  Frame* unlisted = draft.CreateFrame(b, {0, 0, 50, 50}, false);
  const KVLID bUnlisted = unlisted->GetID();
  unlisted->Release();
  draft.Save(path);
  CloseCleanly(draft);

  Restart();
  Draft& opened = session->OpenDraft(path);
  EXPECT_EQ(LiveTovelParts(), 1u) << "only the root part is made on opening";
  KVLFrame* first = opened.GetFrame(bListed);
  EXPECT_EQ(LiveTovelParts(), 2u);
  const std::vector<KVLFrame*> listedByB = ListedFrames(first->GetPart());
  ASSERT_EQ(listedByB.size(), 2u);
  EXPECT_EQ(listedByB[0], first) << "the frame B read while it was made is the one answered";
  EXPECT_EQ(listedByB[1]->GetPart(), first->GetPart()) << "both frames show the one part B";
  EXPECT_EQ(opened.GetFrame(bListed), first) << "a frame is read once per draft";
  // Neither its part nor a window kept the unlisted frame: it was not saved.
  EXPECT_EQ(RaisedBy([&] { opened.GetFrame(bUnlisted); }).code, kKVLErrInvalidID);
  first->Release();
  first->Release();

  std::vector<KVLID> ids;
  for (Frame* frame : opened.GetFrames())
    ids.push_back(frame->GetID());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "no frame read twice";
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_EQ(opened.GetParts().size(), 2u);
  CloseCleanly(opened);
}

TEST_F(DocumentTest, FrameWithADamagedShapeIsNotReadAndHoldsNothing) {
  Draft& draft = DraftWithFrames({{0, 0, 10, 10}, {0, 0, 20, 20}});
  const std::vector<KVLFrame*> frames = ListedFrames(draft.GetRootPart());
  const KVLID damaged = frames[0]->GetID();
  const KVLID intact = frames[1]->GetID();
  draft.Save(path);
  CloseCleanly(draft);
  RunSQL(path, "UPDATE value SET data = CAST('10 10' AS BLOB) WHERE su = " +
                   std::to_string(damaged) +
                   " AND prop_pos = (SELECT pos FROM property WHERE su = value.su AND "
                   "name = 'Kelvora:Property:FrameShape')");

  Restart();
  Draft& opened = session->OpenDraft(path);
  const std::vector<KVLFrame*> restored = ListedFrames(opened.GetRootPart());
  ASSERT_EQ(restored.size(), 1u) << "the part skips the frame it cannot have";
  EXPECT_EQ(restored[0]->GetID(), intact);
  const Raised raised = RaisedBy([&] { opened.GetFrame(damaged); });
  EXPECT_EQ(raised.code, kKVLErrDocument);
  EXPECT_NE(raised.message.find("shape"), std::string::npos) << raised.message;
  EXPECT_EQ(opened.GetFrames().size(), 1u);
  CloseCleanly(opened);
}

TEST_F(DocumentTest, CloneRootIntoCopiesPartContentFramesAndWindows) {
  Draft& source = DraftWithFrames({{0, 0, 40, 30}, {0, 0, 60, 50}});
  KVLPart* part = source.GetRootPart();
  const HWND platformWindow = session->CreatePlatformWindow({0, 0, 100, 80});
  ASSERT_NE(session->GetWindowState()->CreateWindow(platformWindow, part), nullptr);
  std::vector<RGB> colors;
  for (KVLFrame* frame : ListedFrames(part))
    colors.push_back(RecordOf(frame).bgColor);
  ASSERT_EQ(colors.size(), 3u) << "two frames and the window's root frame";

  Draft& copy = session->NewDraft();
  source.CloneRootInto(copy);
  KVLPart* clone = copy.GetRootPart();
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone->GetRealPart(), part->GetRealPart());
  KVLStorageUnit* cloneUnit = copy.GetStorageUnit(clone->GetID());
  KVLStorageUnitRef contentRef = 0;
  cloneUnit->Focus(kKVLPropContents, kKVLPosUndefined, kTovelKind, 0, kKVLPosUndefined);
  ASSERT_EQ(cloneUnit->GetValue(sizeof contentRef, &contentRef), sizeof contentRef);
  EXPECT_EQ(cloneUnit->GetIDFromStorageUnitRef(contentRef), TovelDataOf(clone).fPartSU->GetID())
      << "the clone's Contents names the content unit the clone reads";
  cloneUnit->Release();
  EXPECT_EQ(TovelDataOf(clone).fPartSU->GetDraft(), &copy);
  const std::vector<KVLFrame*> cloneFrames = ListedFrames(clone);
  ASSERT_EQ(cloneFrames.size(), colors.size());
  for (std::size_t i = 0; i < cloneFrames.size(); ++i) {
    EXPECT_EQ(cloneFrames[i]->GetDraft(), &copy);
    EXPECT_EQ(RecordOf(cloneFrames[i]).bgColor.bRed, colors[i].bRed) << i;
  }
  const std::optional<std::string> windows = copy.GetUnits().GetMeta("windows");
  ASSERT_TRUE(windows);
  EXPECT_TRUE(copy.GetUnits().HasUnit(static_cast<KVLID>(std::stoul(*windows))));
  copy.Save(path);
  CloseCleanly(copy, 1);
  CloseCleanly(source);

  Restart();
  Draft& opened = session->OpenDraft(path);
  const std::vector<KVLFrame*> reopened = ListedFrames(opened.GetRootPart());
  ASSERT_EQ(reopened.size(), colors.size()) << "the clone opens with its frames";
  for (std::size_t i = 0; i < reopened.size(); ++i)
    EXPECT_EQ(RecordOf(reopened[i]).bgColor.bGreen, colors[i].bGreen) << i;
  CloseCleanly(opened);
}

} // namespace
