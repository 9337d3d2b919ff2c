//===- tests/somprt/DisplayFrameTest.cpp - The part's list of frames ------===//

#include "PartHarness.h"

#include <gmock/gmock.h>

#include <tuple>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// What a frame shows of itself, to see that a call changed nothing.
struct FrameState {
  // partInfo is compared as an address only, so a change inside the record does not show here.
  // Tests that care about its contents compare FieldsOf as well.
  KVLPtr partInfo;
  KVLULong refCount;
  KVLBoolean droppable;
  KVLTypeToken viewType, presentation;
  // The defaulted comparison goes member by member, so a field added to this struct is compared at
  // once. StateOf must then fill it at the same place.
  bool operator==(const FrameState&) const = default;
};

FrameState StateOf(KVLFrame& frame) {
  // The values are matched to FrameState's members by position alone, so the order here must stay
  // that of the struct.
  return {frame.GetPartInfo(), frame.GetRefCount(), frame.IsDroppable(), frame.GetViewType(),
          frame.GetPresentation()};
}

/// Every field of a record that the part sets or reads.
auto FieldsOf(const PartInfoRec& record) {
  // std::tuple holds copies, so a result taken before a call keeps the old values. A field missing
  // from this list can change without a test noticing.
  return std::tuple(record.bgColor.bBlue, record.bgColor.bGreen, record.bgColor.bRed,
                    record.fIsActive, record.fNeedsActivating);
}

/// Every field of the part's instance data.
auto FieldsOf(const STovelPartData& data) {
  // Fields are compared one by one rather than as raw memory, so padding between them cannot make
  // equal data look different. A new field has to be added here by hand.
  return std::tuple(data.fSession, data.fDisplayFrames, data.fWindowID, data.fFrameGroupIDCounter,
                    data.fDefaultColor.bBlue, data.fDefaultColor.bGreen, data.fDefaultColor.bRed,
                    data.fFocusSet, data.fSelectionFocus, data.fMenuFocus, data.fKeyFocus,
                    data.fPartSU);
}

class DisplayFrameTest : public PartTest {};

// Each call gets a new part with one listed frame, a frame that names the part but was never
// added, and a frame of a second part. State taken before the call is compared with the state
// after the error.
TEST_F(DisplayFrameTest, CallsAboutAFrameThatIsNotTheParts_RaiseError9AndChangeNothing) {
  struct Case {
    const char* name;
    // Both frames are passed to each call so that one signature fits the whole table. The lambdas
    // leave the parameters they do not need unnamed, and capture the fixture to reach ev.
    std::function<void(STovelPart*, KVLFrame* unlisted, KVLFrame* foreign)> call;
  };
  const Case cases[] = {
      {"AddDisplayFrame of another part's frame",
       [this](STovelPart* p, KVLFrame*, KVLFrame* o) { p->AddDisplayFrame(&ev, o); }},
      {"AddDisplayFrame(null)",
       [this](STovelPart* p, KVLFrame*, KVLFrame*) { p->AddDisplayFrame(&ev, nullptr); }},
      {"RemoveDisplayFrame of an unlisted frame",
       [this](STovelPart* p, KVLFrame* u, KVLFrame*) { p->RemoveDisplayFrame(&ev, u); }},
      {"CloseDisplayFrame of an unlisted frame",
       [this](STovelPart* p, KVLFrame* u, KVLFrame*) { p->CloseDisplayFrame(&ev, u); }},
      {"CloseDisplayFrame(null)",
       [this](STovelPart* p, KVLFrame*, KVLFrame*) { p->CloseDisplayFrame(&ev, nullptr); }},
      {"FrameShapeChanged of an unlisted frame",
       [this](STovelPart* p, KVLFrame* u, KVLFrame*) { p->FrameShapeChanged(&ev, u); }},
      {"ViewTypeChanged of an unlisted frame",
       [this](STovelPart* p, KVLFrame* u, KVLFrame*) { p->ViewTypeChanged(&ev, u); }},
      {"PresentationChanged of an unlisted frame",
       [this](STovelPart* p, KVLFrame* u, KVLFrame*) { p->PresentationChanged(&ev, u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    STovelPart* part = NewInitialisedPart();
    STovelPart* other = NewInitialisedPart();
    FakeFrame& listed = AddFrame(part, "L", {.isRoot = true});
    FakeFrame& unlisted = NewFrame("U", {.part = part});
    FakeFrame& foreign = NewFrame("O", {.part = other});
    // The record is copied by value. A pointer or reference would follow a change made by the
    // call, and the comparison below would then prove nothing.
    const PartInfoRec record = *RecordOf(&listed);
    const std::vector<FrameState> before = {StateOf(listed), StateOf(unlisted), StateOf(foreign)};

    try {
      c.call(part, &unlisted, &foreign);
      // Reached only when the call returns normally. ADD_FAILURE does not end the test, so the
      // checks below still run and show what the call changed.
      ADD_FAILURE() << "no error raised";
    } catch (const KVLException& error) {
      EXPECT_EQ(error.GetCode(), kKVLErrInvalidFrame);
      EXPECT_STREQ(error.what(), "");
    }

    // The empty log counts on AddFrame leaving no lines of its own behind, so what stands here can
    // only come from the rejected call.
    EXPECT_THAT(Log(), IsEmpty()) << "no frame touched, no focus given up";
    EXPECT_THAT(ListedFrames(part), ElementsAre(&listed));
    EXPECT_EQ((std::vector<FrameState>{StateOf(listed), StateOf(unlisted), StateOf(foreign)}),
              before);
    EXPECT_EQ(FieldsOf(*RecordOf(&listed)), FieldsOf(record));
    ReleasePart(part);
    ReleasePart(other);
    // Releasing the parts may log calls too. They are dropped here so that the next case starts
    // with an empty log.
    log.Clear();
  }
}

// Remove and Close differ on a null frame: Close raises the error, as the table above expects,
// while Remove returns without a call and leaves the list as it was.
TEST_F(DisplayFrameTest, RemoveOfNoFrameQuietlyDoesNothing) {
  STovelPart* part = NewInitialisedPart();
  FakeFrame& frame = AddFrame(part, "F1");
  EXPECT_NO_THROW(part->RemoveDisplayFrame(&ev, nullptr));
  EXPECT_THAT(Log(), IsEmpty());
  EXPECT_THAT(ListedFrames(part), ElementsAre(&frame));
  ReleasePart(part);
}

TEST_F(DisplayFrameTest, AddListsTheFrameWithARecordOfThePartsColourAndOneReference) {
  struct Case {
    bool isRoot;
    KVLBoolean needsActivating;
  };
  // Being a root is what decides fNeedsActivating: a root frame's record starts with it set,
  // another frame's with it clear. Both start inactive.
  for (const Case& c : {Case{true, kKVLTrue}, Case{false, kKVLFalse}}) {
    SCOPED_TRACE(c.isRoot ? "root frame" : "frame that is not a root");
    STovelPart* part = NewInitialisedPart(RecordingTovelPartClass());
    // NewFrame only makes the frame, while AddFrame would also list it. The call under test must
    // be the first to add it, or the log would stay empty.
    FakeFrame& frame = NewFrame("F1", {.isRoot = c.isRoot, .part = part});

    part->AddDisplayFrame(&ev, &frame);

    EXPECT_THAT(ListedFrames(part), ElementsAre(&frame));
    const PartInfoRec* record = RecordOf(&frame);
    // Ends the test here if no record was attached, since the lines below read through the
    // pointer.
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->fNeedsActivating, c.needsActivating);
    EXPECT_EQ(record->fIsActive, kKVLFalse);
    const RGB partColor = DataOf(part)->fDefaultColor;
    EXPECT_EQ(record->bgColor.bRed, partColor.bRed);
    EXPECT_EQ(record->bgColor.bGreen, partColor.bGreen);
    EXPECT_EQ(record->bgColor.bBlue, partColor.bBlue);
    // The frame's part is compared with what the object answers for its proxy.
    EXPECT_THAT(Log(), ElementsAre("self.GetProxy", "F1.SetPartInfo record", "F1.IncrementRefCount",
                                   "F1.SetDroppable 1", "F1.SetViewType Kelvora:ViewAs:Frame",
                                   "F1.SetPresentation TovelPart:Presentation:Normal"));
    ReleasePart(part);
    log.Clear();
  }
}

// A frame the draft read back carries the record ReadPartInfo made; adding it
// gives it a record of the part's own and deletes the old one.
TEST_F(DisplayFrameTest, AddReplacesARecordTheFrameAlreadyCarriesAndDeletesIt) {
  STovelPart* part = NewInitialisedPart();
  FakeFrame& frame = NewFrame("F1", {.part = part});
  // The frame carries this record before it is added. AddDisplayFrame takes over its deletion, so
  // the test does not delete it.
  frame.SetPartInfo(new PartInfoRec);
  // The observer must be in place before the frame is added, or the deletion would leave no line
  // in the log.
  ObserveRecordOf(frame);
  const KVLPtr readBack = frame.GetPartInfo();

  part->AddDisplayFrame(&ev, &frame);

  // The old record is gone by now, so its address is only compared and not read through.
  EXPECT_NE(frame.GetPartInfo(), readBack);
  EXPECT_EQ(RecordOf(&frame)->bgColor.bRed, DataOf(part)->fDefaultColor.bRed);
  EXPECT_EQ(log.StartingWith("F1.record"), std::vector<std::string>{"F1.record deleted"});
  ReleasePart(part);
}

TEST_F(DisplayFrameTest, AddSetsViewTypeAndPresentationOnlyWhereUnset) {
  const KVLTypeToken frameView = Token(kKVLViewAsFrame), normal = Token(kTovelPresNormal);
  const KVLTypeToken iconView = Token("Test:ViewAs:Icon"), other = Token("Test:Presentation:Other");
  struct Case {
    const char* name;
    KVLTypeToken viewType, presentation; // as the frame comes
    KVLTypeToken viewTypeAfter, presentationAfter;
  };
  // View type and presentation are decided separately. A frame that comes with iconView and no
  // presentation keeps iconView and gets the normal presentation; one that comes with both keeps
  // both.
  const Case cases[] = {
      {"both unset", kKVLNullTypeToken, kKVLNullTypeToken, frameView, normal},
      {"view type set", iconView, kKVLNullTypeToken, iconView, normal},
      {"presentation set", kKVLNullTypeToken, other, frameView, other},
      {"both set", iconView, other, iconView, other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    STovelPart* part = NewInitialisedPart();
    FakeFrame& frame = NewFrame("F1", {.part = part});
    frame.Preset(c.viewType, c.presentation);

    part->AddDisplayFrame(&ev, &frame);

    EXPECT_EQ(frame.GetViewType(), c.viewTypeAfter);
    EXPECT_EQ(frame.GetPresentation(), c.presentationAfter);
    ReleasePart(part);
  }
}

TEST_F(DisplayFrameTest, RemovingTheMiddleOfThreeFramesKeepsTheOthersInOrder) {
  STovelPart* part = NewInitialisedPart();
  FakeFrame& f1 = AddFrame(part, "F1");
  FakeFrame& f2 = AddFrame(part, "F2");
  FakeFrame& f3 = AddFrame(part, "F3");
  // Taking out the middle frame shows that the two sides are joined again in order: F1, F2, F3
  // becomes F1, F3.
  part->RemoveDisplayFrame(&ev, &f2);
  EXPECT_THAT(ListedFrames(part), ElementsAre(&f1, &f3));
  ReleasePart(part);
}

struct GiveUpCase {
  const char* name;
  // Remove and Close share this signature, so one test body can run both and hold them to the same
  // log and the same end state.
  void (STovelPart::*giveUp)(Environment*, KVLFrame*);
};
const GiveUpCase kGiveUps[] = {{"RemoveDisplayFrame", &STovelPart::RemoveDisplayFrame},
                               {"CloseDisplayFrame", &STovelPart::CloseDisplayFrame}};

// The recording subclass shows that the foci go without FocusLost or any
// other call of the part on itself.
TEST_F(DisplayFrameTest, RemoveAndCloseGiveUpTheFramesFociRecordAndReference) {
  for (const GiveUpCase& c : kGiveUps) {
    SCOPED_TRACE(c.name);
    STovelPart* part = NewInitialisedPart(RecordingTovelPartClass());
    FakeFrame& frame = AddFrame(part, "F1");
    // Both flags start with the opposite of what is expected. A callback that never runs therefore
    // fails the test instead of passing by default.
    bool listedAtDelete = false;
    ObserveRecordOf(frame, [&] { listedAtDelete = IsListed(part, &frame); });
    bool listedAtRelease = true;
    frame.onRelease = [&] { listedAtRelease = IsListed(part, &frame); };

    (part->*c.giveUp)(&ev, &frame);

    // The order matters as much as the calls: the focus set goes first, then the frame loses its
    // pointer to the record, then the record is deleted, and the reference is given back last.
    EXPECT_THAT(Log(), ElementsAre("arbitrator.RelinquishFocusSet F1", "F1.SetPartInfo null",
                                   "F1.record deleted", "F1.Release"));
    EXPECT_TRUE(listedAtDelete) << "the record goes before the frame leaves the list";
    EXPECT_EQ(session.arbitrator.focusSetsSeen.back(), DataOf(part)->fFocusSet);
    EXPECT_FALSE(listedAtRelease) << "unlisted before its reference is given back";
    EXPECT_THAT(ListedFrames(part), IsEmpty());
    EXPECT_EQ(frame.GetPartInfo(), nullptr);
    // Adding took one reference and the call gave one back. The one left is the reference the
    // frame had before it was added.
    EXPECT_EQ(frame.GetRefCount(), 1u);
    // The callback refers to this iteration's locals and to the part. It is taken off before the
    // part is released, so a later Release of the frame cannot reach them.
    frame.onRelease = nullptr;
    ReleasePart(part);
    log.Clear();
  }
}

// A frame restored from storage whose part info was empty carries no record.
TEST_F(DisplayFrameTest, RemoveAndCloseGiveUpAListedFrameThatCarriesNoRecord) {
  for (const GiveUpCase& c : kGiveUps) {
    SCOPED_TRACE(c.name);
    STovelPart* part = NewInitialisedPart();
    FakeFrame& frame = AddFrame(part, "F1");
    // The record is deleted and the frame's pointer then cleared, so the part finds null and not a
    // dangling address. The clear itself is logged, which is why the log is emptied next.
    delete RecordOf(&frame);
    frame.SetPartInfo(nullptr);
    log.Clear();

    (part->*c.giveUp)(&ev, &frame);

    // The part info is set to null even though it already is. Only the line about a deleted record
    // is missing compared with the test above.
    EXPECT_THAT(Log(), ElementsAre("arbitrator.RelinquishFocusSet F1", "F1.SetPartInfo null",
                                   "F1.Release"));
    EXPECT_THAT(ListedFrames(part), IsEmpty());
    EXPECT_EQ(frame.GetRefCount(), 1u);
    ReleasePart(part);
  }
}

// The part keeps nothing that depends on a frame's shape, view type or
// presentation: the next Draw reads them afresh.
TEST_F(DisplayFrameTest, ChangeNoticesForAListedFrameOnlyTrace) {
  struct Case {
    const char* method;
    void (STovelPart::*notice)(Environment*, KVLFrame*);
  };
  const Case cases[] = {
      {.method = "FrameShapeChanged", .notice = &STovelPart::FrameShapeChanged},
      {.method = "ViewTypeChanged", .notice = &STovelPart::ViewTypeChanged},
      {.method = "PresentationChanged", .notice = &STovelPart::PresentationChanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    draft.wrapUnits = true;
    STovelPart* part = NewInitialisedPart(RecordingTovelPartClass());
    FakeFrame& frame = AddFrame(part, "F1", {.isRoot = true});
    FakeFrame& other = AddFrame(part, "F2");
    part->Open(&ev, &frame); // a window to remember
    // Makes sure there is a window ID to lose. If it were still 0, a notice that reset it would go
    // unseen in the comparison of the part's data.
    EXPECT_NE(DataOf(part)->fWindowID, 0u);
    PartInfoRec& own = *RecordOf(&frame);
    // Adding leaves fIsActive false, so true is a value that a rebuilt or reset record would not
    // have.
    own.fIsActive = kKVLTrue;
    // A colour unlike the part's, as one read back from storage may be.
    own.bgColor = {static_cast<std::uint8_t>(~own.bgColor.bBlue),
                   static_cast<std::uint8_t>(~own.bgColor.bGreen),
                   static_cast<std::uint8_t>(~own.bgColor.bRed)};
    // Taken after the edits above, and by value: own is a reference into the live record and would
    // change along with it.
    const PartInfoRec record = own;
    const std::vector<FrameState> before = {StateOf(frame), StateOf(other)};
    const STovelPartData data = *DataOf(part);
    log.Clear();
    // Declared outside the block because the capture ends with it. The two recorders live just
    // long enough to see the notice and none of the setup or the release.
    std::vector<std::string> traced;
    {
      BaseCallRecorder base;
      TraceCapture trace;

      (part->*c.notice)(&ev, &frame);

      traced = trace.Methods();
      // The notice is not passed on to the parent class either.
      EXPECT_THAT(base.Names(), IsEmpty());
    }
    EXPECT_THAT(traced, ElementsAre(c.method));
    EXPECT_THAT(Log(), IsEmpty()) << "no call on a frame, a unit, the arbitrator or itself";
    EXPECT_EQ((std::vector<FrameState>{StateOf(frame), StateOf(other)}), before);
    EXPECT_EQ(FieldsOf(*RecordOf(&frame)), FieldsOf(record));
    EXPECT_THAT(ListedFrames(part), ElementsAre(&frame, &other));
    EXPECT_EQ(FieldsOf(*DataOf(part)), FieldsOf(data));
    ReleasePart(part);
    log.Clear();
  }
}

// Unlike a frame that is new to the part, a listed one keeps the record it has. Comparing
// FrameState shows the same record address and no second reference.
TEST_F(DisplayFrameTest, AddingAListedFrameAgainChangesNothing) {
  STovelPart* part = NewInitialisedPart();
  FakeFrame& frame = AddFrame(part, "F1");
  const FrameState before = StateOf(frame);

  part->AddDisplayFrame(&ev, &frame);

  EXPECT_THAT(Log(), IsEmpty());
  EXPECT_THAT(ListedFrames(part), ElementsAre(&frame));
  EXPECT_EQ(StateOf(frame), before);
  ReleasePart(part);
}

TEST_F(DisplayFrameTest, TwoFramesGetEqualColoursInRecordsOfTheirOwn) {
  STovelPart* part = NewInitialisedPart();
  PartInfoRec* first = RecordOf(&AddFrame(part, "F1"));
  PartInfoRec* second = RecordOf(&AddFrame(part, "F2"));
  // The records must be separate because giving up a frame deletes its record. A shared one would
  // leave the other frame with a dangling pointer.
  ASSERT_NE(first, second);
  EXPECT_EQ(first->bgColor.bRed, second->bgColor.bRed);
  EXPECT_EQ(first->bgColor.bGreen, second->bgColor.bGreen);
  EXPECT_EQ(first->bgColor.bBlue, second->bgColor.bBlue);
  ReleasePart(part);
}

} // namespace
