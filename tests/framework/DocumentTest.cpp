//===- tests/framework/DocumentTest.cpp - Drafts saved, opened, cloned ----===//
#include "Files.h"
#include "FrameworkTestSupport.h"
#include "Geometry.h"

#include "framework/DocumentForm.h"
#include "framework/Windows.h"
#include "kvl/KVLStorageUnit.h"
#include "support/Text.h"

#include <algorithm>

namespace {

// The three boxes differ in size as well as place (40x30, 100x80 and 20x20), so a restored frame
// matched with the wrong index fails the box comparison. The last one reaches into negative
// coordinates, so signs have to survive storage too.
const std::vector<RECTL> kThreeShapes = {{0, 0, 40, 30}, {5, 6, 105, 86}, {-20, -10, 0, 10}};

using DocumentTest = FrameworkTest;

/// The rectangle a frame's shape covers.
RECTL BoxOf(KVLFrame* frame) { return frame->GetFrameShape()->GetBoundingBox(); }

/// The colour the part keeps for `frame`, if it keeps one.
std::optional<Colour> colourOf(KVLFrame* frame) {
  std::optional<FrameState> state = FrameStateOf(frame);
  return state ? std::optional(state->colour) : std::nullopt;
}

// Keeps the order of the frames. IDs can be compared across a close and a reopen, where frame
// pointers cannot.
std::vector<KVLID> IDsOf(const std::vector<KVLFrame*>& frames) {
  std::vector<KVLID> ids;
  for (KVLFrame* frame : frames)
    ids.push_back(frame->GetID());
  return ids;
}

// Saves three frames with known records, closes the draft, restarts, and then checks the opened
// draft against values noted beforehand: IDs for identity and order, the shape table for boxes and
// the case table for records.
TEST_F(DocumentTest, RoundTripKeepsFramesInOrderWithTheirRecordsAndTheCounter) {
  // Active or pending: the restored frame is activated when its window is.
  struct Case {
    FrameState saved, restored;
  };
  // The fields are the colour, active and needs-activating. The second row changes on the way:
  // saved as {true, false}, it comes back as {false, true}, because an active frame is restored as
  // one still waiting for activation. The other two rows come back as they were saved.
  const Case cases[] = {{.saved = {0x030201, false, false}, .restored = {0x030201, false, false}},
                        {.saved = {0xC0B0A0, true, false}, .restored = {0xC0B0A0, false, true}},
                        {.saved = {0x7F00FF, false, true}, .restored = {0x7F00FF, false, true}}};
  Draft& draft = DraftWithFrames(kThreeShapes);
  KVLPart* part = draft.GetRootPart();
  const std::vector<KVLFrame*> saved = ListedFrames(part);
  // The loops below index the case table by frame, so a different count has to end the test here.
  ASSERT_EQ(saved.size(), 3u);
  for (std::size_t i = 0; i < saved.size(); ++i)
    SetFrameState(saved[i], cases[i].saved);
  // Written straight into the part's data. The value 7 differs from the 1 that
  // StoredBytesAreThePartsOwnLayout finds for a counter nobody touched, so a counter that merely
  // started afresh on opening would fail the check.
  WritableTovelDataOf(part).fFrameGroupIDCounter = 7;
  const std::vector<KVLID> savedIDs = IDsOf(saved);
  draft.Save(path);
  EXPECT_EQ(draft.GetPath(), path);
  CloseCleanly(draft);

  // The draft is closed before the restart, so the checks below see what the file gave back and
  // not objects left in memory.
  Restart();
  Draft& opened = session->OpenDraft(path);
  EXPECT_EQ(opened.GetPath(), path);
  KVLPart* root = opened.GetRootPart();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->GetKind(), kTovelKind);
  EXPECT_EQ(TovelStateOf(root).frameGroupCounter, 7u);
  const std::vector<KVLFrame*> restored = ListedFrames(root);
  // Comparing the ID lists also proves that the counts agree, which makes it valid to index
  // kThreeShapes and the cases in the loop that follows.
  ASSERT_EQ(IDsOf(restored), savedIDs) << "the same frames, in the same order";
  for (std::size_t i = 0; i < restored.size(); ++i) {
    SCOPED_TRACE(i);
    KVLFrame* frame = restored[i];
    EXPECT_EQ(frame->GetPart(), root);
    EXPECT_TRUE(frame->IsDroppable());
    EXPECT_FALSE(frame->IsRoot());
    EXPECT_EQ(BoxOf(frame), kThreeShapes[i]);
    EXPECT_STREQ(session->GetString(frame->GetViewType()), kKVLViewAsFrame);
    EXPECT_STREQ(session->GetString(frame->GetPresentation()), kTovelPresNormal);
    EXPECT_EQ(FrameStateOf(frame), cases[i].restored);
  }
  CloseCleanly(opened);
}

// A frame read from a file and saved again unchanged is written with the
// same bytes; each thing a frame stores, changed after the open, is saved.
TEST_F(DocumentTest, FramesReadAndSavedAgainKeepTheirBytesAndTheirChanges) {
  // Equal to none of the boxes in kThreeShapes, so finding it after the reopen proves that the
  // change itself was stored.
  static constexpr RECTL kMoved{1, 2, 30, 40};
  // One row for each thing a frame stores. The lambdas capture nothing, which is what lets them
  // convert to plain function pointers; the session and the frame therefore come in as arguments.
  const struct {
    const char* what;
    void (*change)(Session&, Frame&);
    void (*expect)(Session&, KVLFrame*);
  } cases[] = {
      {"shape", [](Session&, Frame& f) { f.ChangeShape(kMoved); },
       [](Session&, KVLFrame* f) { EXPECT_EQ(BoxOf(f), kMoved); }},
      {"view type", [](Session& s, Frame& f) { f.ChangeViewType(s.Tokenize("Test:ViewAs:Other")); },
       [](Session& s, KVLFrame* f) { EXPECT_STREQ(s.GetString(f->GetViewType()), "Test:ViewAs:Other"); }},
      {"presentation", [](Session& s, Frame& f) { f.ChangePresentation(s.Tokenize("Other")); },
       [](Session& s, KVLFrame* f) { EXPECT_STREQ(s.GetString(f->GetPresentation()), "Other"); }},
      {"no presentation", [](Session&, Frame& f) { f.ChangePresentation(kKVLNullTypeToken); },
       [](Session&, KVLFrame* f) { EXPECT_EQ(f->GetPresentation(), kKVLNullTypeToken); }},
  };
  Draft& made = DraftWithFrames(kThreeShapes);
  // Restored frames carry this view type and presentation, as the round-trip test checks. Setting
  // them before the first save puts them in the first file already, so that a save after opening
  // can match it byte for byte. It also gives the "no presentation" case a value to take away.
  for (KVLFrame* frame : ListedFrames(made.GetRootPart())) {
    frame->SetViewType(session->Tokenize(kKVLViewAsFrame));
    frame->SetPresentation(session->Tokenize(kTovelPresNormal));
  }
  made.Save(path);
  // These bytes serve twice: as the expected result of saving unchanged, and as the starting file
  // of each case.
  const std::string first = ReadFile(path);
  CloseCleanly(made);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts the first file back, because the previous case left its own change in the document. The
    // draft that used the path is closed by then.
    WriteFile(path, first);
    Restart();
    Draft& opened = session->OpenDraft(path);
    // Nothing has been changed since the open, so this save must reproduce the file. It comes
    // before the change to separate the two questions.
    opened.Save(path);
    EXPECT_EQ(ReadFile(path), first) << "saved again unchanged";
    // The middle frame is changed, and the last one is checked after the reopen to show that a
    // change to one frame does not spill into another.
    c.change(*session, *static_cast<Frame*>(ListedFrames(opened.GetRootPart())[1]));
    opened.Save(path);
    CloseCleanly(opened);
    Restart();
    Draft& reopened = session->OpenDraft(path);
    c.expect(*session, ListedFrames(reopened.GetRootPart())[1]);
    EXPECT_EQ(BoxOf(ListedFrames(reopened.GetRootPart())[2]), kThreeShapes[2]) << "the others kept";
    CloseCleanly(reopened);
  }
}

TEST_F(DocumentTest, StoredBytesAreThePartsOwnLayout) {
  struct Case {
    bool active, needsActivating;
    const char* flagBytes;
  };
  // Active and needs-activating are stored as the same four bytes, which is why a frame saved as
  // active can only be restored as pending. The bytes contain zeros, so the comparison below
  // passes the length 4 explicitly instead of relying on a terminator.
  const Case cases[] = {
      {.active = false, .needsActivating = false, .flagBytes = "\x00\x00\x00\x00"},
      {.active = true, .needsActivating = false, .flagBytes = "\x01\x00\x00\x00"},
      {.active = false, .needsActivating = true, .flagBytes = "\x01\x00\x00\x00"}};
  Draft& draft = DraftWithFrames(kThreeShapes);
  KVLPart* part = draft.GetRootPart();
  const std::vector<KVLFrame*> frames = ListedFrames(part);
  for (std::size_t i = 0; i < frames.size(); ++i)
    SetFrameState(frames[i], {0x123456, cases[i].active, cases[i].needsActivating});
  const KVLID contentID = TovelStateOf(part).contentUnit->GetID();
  const KVLID partID = part->GetID();
  draft.Save(path);

  // The file is read while the draft is still open, so the live frames can be asked for their IDs
  // during the comparison.
  StoredDocument stored(path);
  const std::optional<std::string> list = stored.Value(contentID, kKVLPropDisplayFrames, kKVLIDs);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 4u * frames.size());
  const std::vector<KVLStorageUnitRef> refs = RefsIn(*list);
  // An entry in the list is a reference belonging to the content unit, not a frame ID. It has to
  // be resolved through that unit before it can be compared.
  for (std::size_t i = 0; i < frames.size(); ++i)
    EXPECT_EQ(stored.Target(contentID, refs[i]), frames[i]->GetID()) << "entry " << i;
  // The untouched counter is 1, stored in four bytes with the lowest first.
  EXPECT_EQ(stored.Value(contentID, kKVLPropFrameGroup, kKVLULong),
            std::string("\x01\x00\x00\x00", 4));
  // The value must exist and hold no bytes. A missing value would be nullopt and fail the
  // comparison.
  EXPECT_EQ(stored.Value(contentID, kKVLPropContents, kKVLIDs), std::string());

  // The part's own unit holds a single four-byte reference, which leads to the content unit where
  // the frame list lives.
  const std::optional<std::string> contents = stored.Value(partID, kKVLPropContents, kTovelKind);
  ASSERT_TRUE(contents);
  ASSERT_EQ(contents->size(), 4u);
  EXPECT_EQ(stored.Target(partID, RefsIn(*contents)[0]), contentID);

  // A record is seven bytes: three of colour, lowest first, so 0x123456 becomes 56 34 12, and then
  // the four flag bytes.
  for (std::size_t i = 0; i < frames.size(); ++i)
    EXPECT_EQ(stored.Value(frames[i]->GetID(), kKVLPropPartInfo, kKVLPartInfoType),
              std::string("\x56\x34\x12", 3) + std::string(cases[i].flagBytes, 4))
        << "frame " << i;
  CloseCleanly(draft);
}

TEST_F(DocumentTest, ShrinkingFrameListLeavesFourBytesPerFrame) {
  Draft& draft = DraftWithFrames(kThreeShapes);
  KVLPart* part = draft.GetRootPart();
  const KVLID contentID = TovelStateOf(part).contentUnit->GetID();
  const std::vector<KVLFrame*> frames = ListedFrames(part);
  // Saves first, then reads the file anew, so each call measures the draft as it stands. value()
  // throws when the property is missing, which means that an emptied list must still be stored,
  // with size 0.
  const auto storedListSize = [&] {
    draft.Save(path);
    return StoredDocument(path).Value(contentID, kKVLPropDisplayFrames, kKVLIDs).value().size();
  };
  // Three frames at four bytes each give 12; removing one gives 8, and removing the other two
  // gives 0. Bytes left over from a longer earlier list would show up as a larger size.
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
  // Made without AddDisplayFrame, so part B never lists it. Once the test gives back its reference
  // below, nothing keeps the frame for the save.
  Frame* unlisted = draft.CreateFrame(b, {0, 0, 50, 50}, FrameRole::kNotRoot);
  const KVLID bUnlisted = unlisted->GetID();
  unlisted->Release();
  draft.Save(path);
  CloseCleanly(draft);

  Restart();
  Draft& opened = session->OpenDraft(path);
  EXPECT_EQ(LiveTovelParts(), 1u) << "only the root part is made on opening";
  // Asking for one frame of B makes part B, and B reads its listed frames while it is being made.
  // The frame answered here has to be the object B already read, not a second one with the same
  // ID.
  KVLFrame* first = opened.GetFrame(bListed);
  EXPECT_EQ(LiveTovelParts(), 2u);
  const std::vector<KVLFrame*> listedByB = ListedFrames(first->GetPart());
  ASSERT_EQ(listedByB.size(), 2u);
  EXPECT_EQ(listedByB[0], first) << "the frame B read while it was made is the one answered";
  EXPECT_EQ(listedByB[1]->GetPart(), first->GetPart()) << "both frames show the one part B";
  EXPECT_EQ(opened.GetFrame(bListed), first) << "a frame is read once per draft";
  // Neither its part nor a window kept the unlisted frame: it was not saved.
  EXPECT_EQ(RaisedBy([&] { opened.GetFrame(bUnlisted); }).code, kKVLErrInvalidID);
  // GetFrame was called twice for this frame and handed out a reference each time, so two are
  // given back.
  first->Release();
  first->Release();

  std::vector<KVLID> ids;
  for (Frame* frame : opened.GetFrames())
    ids.push_back(frame->GetID());
  // Sorting puts equal IDs side by side, where adjacent_find can see them. The four expected are
  // the two frames of A and the two that B lists.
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
  // Replaces the stored shape of the first frame with text that is no shape. The subquery finds
  // the position of the shape property within the same unit, so the frame's other values stay
  // intact. The draft is closed beforehand because this edits the file directly.
  RunSQL(path,
         "UPDATE value SET data = CAST('10 10' AS BLOB) WHERE su = " + std::to_string(damaged) +
             " AND prop_pos = (SELECT pos FROM property WHERE su = value.su AND "
             "name = 'Kelvora:Property:FrameShape')");

  Restart();
  Draft& opened = session->OpenDraft(path);
  const std::vector<KVLFrame*> restored = ListedFrames(opened.GetRootPart());
  // Opening still succeeds: the damaged frame is left out of the part's list, and the error
  // appears only when that frame is asked for by its ID.
  ASSERT_EQ(restored.size(), 1u) << "the part skips the frame it cannot have";
  EXPECT_EQ(restored[0]->GetID(), intact);
  const Raised raised = RaisedBy([&] { opened.GetFrame(damaged); });
  EXPECT_EQ(raised.code, kKVLErrDocument);
  EXPECT_NE(raised.message.find("shape"), std::string::npos) << raised.message;
  // Counted after the failed GetFrame, so a half-read frame left behind in the draft would be
  // noticed.
  EXPECT_EQ(opened.GetFrames().size(), 1u);
  CloseCleanly(opened);
}

TEST_F(DocumentTest, CloneRootIntoCopiesPartContentFramesAndWindows) {
  Draft& source = DraftWithFrames({{0, 0, 40, 30}, {0, 0, 60, 50}});
  KVLPart* part = source.GetRootPart();
  // The window adds a root frame to the part's display frames, which makes three records out of
  // two placed frames.
  const HWND platformWindow = session->CreatePlatformWindow({0, 0, 100, 80});
  ASSERT_NE(session->GetWindowState()->CreateWindow(platformWindow, part), nullptr);
  // Held by value, because the source draft is closed before the last comparison uses them.
  std::vector<std::optional<FrameState>> records;
  for (KVLFrame* frame : ListedFrames(part))
    records.push_back(FrameStateOf(frame));
  ASSERT_EQ(records.size(), 3u) << "two frames and the window's root frame";

  Draft& copy = session->NewDraft();
  source.CloneRootInto(copy);
  KVLPart* clone = copy.GetRootPart();
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone->GetRealPart(), part->GetRealPart());
  KVLStorageUnit* cloneUnit = copy.GetStorageUnit(clone->GetID());
  KVLStorageUnitRef contentRef = 0;
  // Reads the content reference directly from the clone's unit, independently of what the clone's
  // part has in memory. The two are compared below.
  cloneUnit->Focus(kKVLPropContents, kKVLPosUndefined, kTovelKind, 0, kKVLPosUndefined);
  ASSERT_EQ(cloneUnit->GetValue(sizeof contentRef, &contentRef), sizeof contentRef);
  const TovelState cloned = TovelStateOf(clone);
  // A reference has meaning within the unit that holds it, so the clone's own unit resolves it.
  EXPECT_EQ(cloneUnit->GetIDFromStorageUnitRef(contentRef), cloned.contentUnit->GetID())
      << "the clone's Contents names the content unit the clone reads";
  cloneUnit->Release();
  EXPECT_EQ(cloned.contentUnit->GetDraft(), &copy);
  ASSERT_EQ(cloned.displayFrames.size(), records.size());
  for (std::size_t i = 0; i < cloned.displayFrames.size(); ++i) {
    EXPECT_EQ(cloned.displayFrames[i]->GetDraft(), &copy);
    // Right after cloning the whole record must match. After the save and reopen only the colour
    // is compared, since opening turns an active frame into a pending one.
    EXPECT_EQ(FrameStateOf(cloned.displayFrames[i]), records[i]) << i;
  }
  // The draft's metadata names the windows unit by its ID in decimal. The ID must parse and lead
  // to a unit that exists in the copy, not just in the source.
  const std::optional<std::string> windows = copy.GetUnits().GetMeta(kWindowsKey);
  ASSERT_TRUE(windows);
  const std::optional<KVLID> windowsUnit = ParseDecimalID(*windows);
  ASSERT_TRUE(windowsUnit) << *windows;
  EXPECT_TRUE(copy.GetUnits().HasUnit(*windowsUnit));
  copy.Save(path);
  CloseCleanly(copy, 1);
  CloseCleanly(source);

  Restart();
  Draft& opened = session->OpenDraft(path);
  const std::vector<KVLFrame*> reopened = ListedFrames(opened.GetRootPart());
  ASSERT_EQ(reopened.size(), records.size()) << "the clone opens with its frames";
  for (std::size_t i = 0; i < reopened.size(); ++i) {
    ASSERT_TRUE(records[i]) << i;
    EXPECT_EQ(colourOf(reopened[i]), records[i]->colour) << i;
  }
  CloseCleanly(opened);
}

} // namespace
