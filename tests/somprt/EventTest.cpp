//===- tests/somprt/EventTest.cpp - Events, activation and focus ----------===//
//
// The part is the recording subclass: every "self.<Method>" entry in the log
// is a call the part made on itself that reached the subclass's override, so
// it went through the object, as a subclass needs.
//
//===----------------------------------------------------------------------===//

#include "PartHarness.h"
#include "tone/ToneHost.h"

#include <gmock/gmock.h>

#include <optional>

namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Calls = std::vector<std::string>;

// The low 16 bits of mp1 decide, and any nonzero value there is an activation. Code that tested
// the high half or the whole number would take kDeactivation for an activation.
constexpr MPARAM kDeactivation = 0x00010000; // low half 0, high half 1
constexpr MPARAM kActivation = 0x00000001;

class EventTest : public PartTest {
protected:
  // The tone log is reached through free functions and not through the fixture, so beeps from an
  // earlier test in the same process could still be in it.
  void SetUp() override { ClearToneLog(); }

  STovelPart* NewRecordingPart() { return NewInitialisedPart(RecordingTovelPartClass()); }

  // Sends one event through HandleEvent and returns its answer. Fields not set here are zero, and
  // the default point serves tests in which the place does not matter.
  KVLBoolean Deliver(STovelPart* part, ULONG what, MPARAM mp1, KVLFrame* frame, KVLPlatFacet* facet,
                     POINTL where = {5, 5}) {
    EventRecord event{};
    event.what = what;
    event.mp1 = mp1;
    event.where = where;
    return part->HandleEvent(&ev, &event, frame, facet);
  }

  /// `calls` with "W." standing for `window`.
  static Calls NamingWindow(Calls calls, FakeWindow& window) {
    // A window's number is known only once the window exists, so the tables write "W" for it: with
    // ID 3, "W.Select" becomes "window3.Select". The list is taken by value, which leaves the
    // table's row as it was.
    for (std::string& call : calls)
      if (call.starts_with("W."))
        call.replace(0, 1, "window" + std::to_string(window.GetID()));
    return calls;
  }

  /// The part's record of `frame` as (active, needs activating).
  static std::pair<bool, bool> FlagsOf(KVLFrame* frame) {
    // The frame must carry a record, as it is dereferenced unchecked. Comparing with kKVLFalse
    // turns the framework's booleans into plain ones that can be compared as a pair.
    PartInfoRec* record = RecordOf(frame);
    return {record->fIsActive != kKVLFalse, record->fNeedsActivating != kKVLFalse};
  }
};

// The event concerns frame F1 (a root frame) and a facet of another frame,
// F2: a click acts on the facet's frame, an activation on F1.
TEST_F(EventTest, EachEventCodeLeadsToItsCallsBeepsAndAnswer) {
  struct Case {
    const char* name;
    ULONG what;
    MPARAM mp1 = 0;
    bool windowActive = true;
    KVLBoolean grant = kKVLTrue; ///< what the arbitrator answers a focus request
    Calls calls = {};            ///< "W" names the facet's window
    std::size_t beeps = 0;
    KVLBoolean answer = kKVLFalse;
  };
  // The log of a granted activation: the override is entered, the arbitrator is asked for the
  // whole focus set, then the selection and key focuses arrive in that order. A refusal stops
  // after the request.
  const auto activation = [](const std::string& frame) {
    return Calls{"self.ActivateFrame " + frame, "arbitrator.RequestFocusSet " + frame,
                 "self.FocusAcquired Selection " + frame, "self.FocusAcquired Key " + frame};
  };
  auto then = [](Calls first, const Calls& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
  };
  const Calls activatingF1 = then({"self.ActivatingWindow F1"}, activation("F1"));
  // In the mouse rows the expected frame is F2, the facet's, although the event is delivered with
  // F1. An inactive window is just selected; no focus is requested until a click finds it active.
  std::vector<Case> cases = {
      {.name = "mouse down, window active",
       .what = kKVLEvtMouseDown,
       .calls = then({"self.HandleMouseDown"}, activation("F2")),
       .answer = kKVLTrue},
      {.name = "mouse down, window active, focus refused",
       .what = kKVLEvtMouseDown,
       .grant = kKVLFalse,
       .calls = {"self.HandleMouseDown", "self.ActivateFrame F2", "arbitrator.RequestFocusSet F2"},
       .answer = kKVLTrue},
      {.name = "mouse down, window inactive",
       .what = kKVLEvtMouseDown,
       .windowActive = false,
       .calls = {"self.HandleMouseDown", "W.Select"},
       .answer = kKVLTrue},
      {.name = "key down", .what = kKVLEvtKeyDown, .beeps = 1},
      {.name = "auto key", .what = kKVLEvtAutoKey, .beeps = 1},
      {.name = "activation (low half 1)",
       .what = kKVLEvtActivate,
       .mp1 = kActivation,
       .calls = activatingF1,
       .answer = kKVLTrue},
      // The whole low half counts, as an unsigned number.
      {.name = "activation (low half 0x0100, low byte 0)",
       .what = kKVLEvtActivate,
       .mp1 = 0x00000100,
       .calls = activatingF1,
       .answer = kKVLTrue},
      {.name = "activation (low half 0x8000, high half 0xFFFF)",
       .what = kKVLEvtActivate,
       .mp1 = 0xFFFF8000,
       .calls = activatingF1,
       .answer = kKVLTrue},
      {.name = "deactivation (low half 0, high half 1)",
       .what = kKVLEvtActivate,
       .mp1 = kDeactivation,
       .calls = {"self.DeActivatingWindow F1"},
       .answer = kKVLTrue},
      {.name = "deactivation (low half 0, high half 0xFFFF)",
       .what = kKVLEvtActivate,
       .mp1 = 0xFFFF0000,
       .calls = {"self.DeActivatingWindow F1"},
       .answer = kKVLTrue},
  };
  // The code is compared whole: the last three have a handled code in their
  // low byte or low half.
  for (ULONG unhandled : {0u, 2u, 3u, 5u, 7u, 9u, 23u, 50u, 98u, 99u, 100u, 101u, 102u, 103u,
                          0x101u, 0x104u, 0x10008u})
    cases.push_back({.name = "unhandled", .what = unhandled});

  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << ", code " << c.what);
    STovelPart* part = NewRecordingPart();
    // Being a root frame leaves F1 marked as needing activation when it is added. Without that
    // mark ActivatingWindow would not go on to ActivateFrame, and the activation rows would log
    // one call.
    FakeFrame& frame = AddFrame(part, "F1", {.isRoot = true});
    FakeFrame& clicked = AddFrame(part, "F2");
    FakeWindow& window = session.windowState.AddWindow();
    window.active = c.windowActive;
    session.arbitrator.grant = c.grant;
    FakeFacet& facet = NewFacet(&clicked, &window);
    // Adding frames and making the facet may write to the logs too, so they are cleared last and
    // what follows belongs to the event alone.
    ClearToneLog();
    log.Clear();
    BaseCallRecorder base;

    EXPECT_EQ(Deliver(part, c.what, c.mp1, &frame, &facet), c.answer);

    EXPECT_THAT(base.Names(), IsEmpty()) << "no event goes on to KV_Part";
    // The match is exact in order and length, so an extra call fails as surely as one left out.
    EXPECT_THAT(Log(), ElementsAreArray(NamingWindow(c.calls, window)));
    // The count is checked before the loop, since a loop over an empty log would check nothing.
    ASSERT_EQ(GetToneLog().size(), c.beeps);
    for (const ToneRecord& tone : GetToneLog()) {
      EXPECT_EQ(tone.frequency, 200u);
      EXPECT_EQ(tone.duration, 20u);
    }
    ReleasePart(part);
    // The session is shared by the rows, so each row takes its window away again before the next
    // adds one.
    session.windowState.Close(window.GetID());
  }
}

// Each pass has a part, frame and facet of its own under the same frame name, so the two logs can
// be compared as text. The window is active, which keeps window numbers, different in each pass,
// out of the log.
TEST_F(EventTest, TwoClicksAtDifferentPlacesInOneFacetHaveTheSameEffect) {
  std::vector<Calls> effects;
  for (POINTL where : {POINTL{3, 4}, POINTL{90, 60}}) {
    STovelPart* part = NewRecordingPart();
    FakeFrame& frame = AddFrame(part, "F1");
    FakeWindow& window = session.windowState.AddWindow();
    window.active = true;
    FakeFacet& facet = NewFacet(&frame, &window);
    log.Clear();
    EXPECT_EQ(Deliver(part, kKVLEvtMouseDown, 0, &frame, &facet, where), kKVLTrue);
    effects.push_back(Log());
    ReleasePart(part);
  }
  // Two empty logs would be equal as well, so the comparison below needs proof that a click does
  // something.
  EXPECT_THAT(effects[0], ::testing::Not(IsEmpty()));
  EXPECT_EQ(effects[0], effects[1]);
}

// HandleMouseDown is the subclass's to override: it gets the facet, the
// event's window point as a framework point, and the event itself.
TEST_F(EventTest, AMouseDownHandsHandleMouseDownTheFacetThePointAndTheEvent) {
  STovelPart* part = NewRecordingPart();
  FakeFrame& frame = AddFrame(part, "F1");
  FakeFacet& facet = NewFacet(&frame, &session.windowState.AddWindow());
  for (POINTL where : {POINTL{3, 4}, POINTL{-7, 90}}) {
    SCOPED_TRACE(testing::Message() << "at " << where.x << "," << where.y);
    // The event is built here and not by Deliver because the test needs its address to see that
    // the same record is passed on.
    EventRecord event{};
    event.what = kKVLEvtMouseDown;
    event.where = where;

    part->HandleEvent(&ev, &event, &frame, &facet);

    // The record is empty if the override was not reached, so the checks below test it before
    // reading from it and report a failure instead of dereferencing nothing.
    const std::optional<MouseDownArguments>& seen = LastMouseDownArguments();
    EXPECT_TRUE(seen.has_value());
    EXPECT_EQ(seen ? seen->facet : nullptr, &facet);
    EXPECT_EQ(seen ? seen->event : nullptr, &event);
    const KVLPoint expected(where);
    // The point is what tells the second pass from the first: the facet is the same, and the event
    // is a local that may get the same address again.
    EXPECT_TRUE(seen && seen->where && seen->where->x == expected.x && seen->where->y == expected.y)
        << "the point is the event's, made a framework point";
  }
  ReleasePart(part);
}

TEST_F(EventTest, AMouseDownThatReachesNoFacetOnAWindowIsNotHandled) {
  STovelPart* part = NewRecordingPart();
  FakeFrame& frame = AddFrame(part, "F1");
  FakeFacet& windowless = NewFacet(&frame, nullptr);
  // The casts give both entries one type, which the braced list needs for its element type to be
  // deduced.
  for (KVLPlatFacet* facet :
       {static_cast<KVLPlatFacet*>(nullptr), static_cast<KVLPlatFacet*>(&windowless)}) {
    SCOPED_TRACE(facet ? "facet without a window" : "no facet");
    log.Clear();
    // HandleMouseDown is entered in both cases and its log entry is the only one: no frame is
    // activated and no window selected, and HandleEvent answers false.
    EXPECT_EQ(Deliver(part, kKVLEvtMouseDown, 0, &frame, facet), kKVLFalse);
    EXPECT_THAT(Log(), ElementsAreArray(Calls{"self.HandleMouseDown"}));
  }
  ReleasePart(part);
}

// One value for each entry point under test. The six focus values stand for FocusAcquired and
// FocusLost with one of the three focuses, and Apply turns a value into the call.
enum class Action {
  kActivateFrame,
  kDeActivateFrame,
  kActivatingWindow,
  kDeActivatingWindow,
  kAcquireSelection,
  kAcquireMenu,
  kAcquireKey,
  kLoseSelection,
  kLoseMenu,
  kLoseKey,
};

/// Who GetFocusOwner(selection) answers is the owner.
enum class Owner { kOtherFrame, kFrame, kNobody };

// The rows use designated initialisers, which must follow the order of these members, so moving a
// member means reordering the rows.
struct ActivationCase {
  const char* name;
  bool isRoot = false;
  /// (active, needs activating) before; none: as AddDisplayFrame left it.
  std::optional<std::pair<bool, bool>> start = std::nullopt;
  Action action;
  // Passes null to the method while F1 still exists, so `end` then shows that F1's flags were left
  // alone.
  bool nullFrame = false;
  KVLBoolean grant = kKVLTrue;
  // Unless a row says otherwise, the rival frame F2 owns the selection.
  Owner selectionOwner = Owner::kOtherFrame;
  std::pair<bool, bool> end;
  Calls calls;
};

class ActivationTest : public EventTest {
protected:
  void Apply(STovelPart* part, Action action, KVLFrame* frame) {
    // The focus tokens are taken from the part's own data, so they are the very values the part
    // holds for its focuses.
    const STovelPartData& data = *DataOf(part);
    switch (action) {
    case Action::kActivateFrame: return part->ActivateFrame(&ev, frame);
    case Action::kDeActivateFrame: return part->DeActivateFrame(&ev, frame);
    case Action::kActivatingWindow: return part->ActivatingWindow(&ev, frame);
    case Action::kDeActivatingWindow: return part->DeActivatingWindow(&ev, frame);
    case Action::kAcquireSelection: return part->FocusAcquired(&ev, data.fSelectionFocus, frame);
    case Action::kAcquireMenu: return part->FocusAcquired(&ev, data.fMenuFocus, frame);
    case Action::kAcquireKey: return part->FocusAcquired(&ev, data.fKeyFocus, frame);
    case Action::kLoseSelection: return part->FocusLost(&ev, data.fSelectionFocus, frame);
    case Action::kLoseMenu: return part->FocusLost(&ev, data.fMenuFocus, frame);
    case Action::kLoseKey: return part->FocusLost(&ev, data.fKeyFocus, frame);
    }
  }
};

TEST_F(ActivationTest, EachStateEventAndArbitratorAnswerLeadsToItsStateAndCalls) {
  using A = Action;
  // What follows the self call when a request is granted, and below it what follows when focus is
  // given up: one call to the arbitrator for the whole set, then selection and key in turn.
  const Calls granted = {"arbitrator.RequestFocusSet F1", "self.FocusAcquired Selection F1",
                         "self.FocusAcquired Key F1"};
  const Calls relinquished = {"arbitrator.RelinquishFocusSet F1", "self.FocusLost Selection F1",
                              "self.FocusLost Key F1"};
  auto then = [](Calls first, const Calls& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
  };
  // Pairs are (active, needs activating); both of these have the mark off.
  const std::pair<bool, bool> idle{false, false}, active{true, false};
  // Deactivating a window sets the mark to whether F1 owns the selection, whatever its active flag
  // says. So (true, false) with F1 as owner becomes (true, true), while (true, true) with no owner
  // becomes (true, false). When the window comes back, a marked frame goes to ActivateFrame, which
  // asks the arbitrator nothing if the frame is already active, and the mark is cleared: (true,
  // true) ends as (true, false).
  const ActivationCase cases[] = {
      {.name = "ActivateFrame(null)",
       .isRoot = true,
       .action = A::kActivateFrame,
       .nullFrame = true,
       .end = {false, true},
       .calls = {"self.ActivateFrame null"}},
      {.name = "DeActivateFrame(null)",
       .isRoot = true,
       .action = A::kDeActivateFrame,
       .nullFrame = true,
       .end = {false, true},
       .calls = {"self.DeActivateFrame null"}},
      {.name = "ActivatingWindow(null)",
       .isRoot = true,
       .action = A::kActivatingWindow,
       .nullFrame = true,
       .end = {false, true},
       .calls = {"self.ActivatingWindow null"}},
      {.name = "DeActivatingWindow(null)",
       .isRoot = true,
       .action = A::kDeActivatingWindow,
       .nullFrame = true,
       .end = {false, true},
       .calls = {"self.DeActivatingWindow null"}},
      {.name = "activation granted: FocusAcquired for selection then key",
       .start = idle,
       .action = A::kActivateFrame,
       .end = active,
       .calls = then({"self.ActivateFrame F1"}, granted)},
      {.name = "activation refused",
       .start = idle,
       .action = A::kActivateFrame,
       .grant = kKVLFalse,
       .end = idle,
       .calls = {"self.ActivateFrame F1", "arbitrator.RequestFocusSet F1"}},
      {.name = "activating an active frame asks nobody",
       .start = active,
       .action = A::kActivateFrame,
       .end = active,
       .calls = {"self.ActivateFrame F1"}},
      {.name = "window deactivated while the frame is active",
       .start = active,
       .action = A::kDeActivatingWindow,
       .selectionOwner = Owner::kFrame,
       .end = {true, true},
       .calls = {"self.DeActivatingWindow F1"}},
      {.name = "window reactivated after that: no request",
       .start = std::pair{true, true},
       .action = A::kActivatingWindow,
       .end = active,
       .calls = {"self.ActivatingWindow F1", "self.ActivateFrame F1"}},
      {.name = "window deactivated while another frame has the selection",
       .start = std::pair{false, true},
       .action = A::kDeActivatingWindow,
       .end = idle,
       .calls = {"self.DeActivatingWindow F1"}},
      {.name = "window deactivated while nobody has the selection",
       .start = std::pair{false, true},
       .action = A::kDeActivatingWindow,
       .selectionOwner = Owner::kNobody,
       .end = idle,
       .calls = {"self.DeActivatingWindow F1"}},
      {.name = "window deactivated while nobody has the selection, the frame marked active",
       .start = std::pair{true, true},
       .action = A::kDeActivatingWindow,
       .selectionOwner = Owner::kNobody,
       .end = active,
       .calls = {"self.DeActivatingWindow F1"}},
      {.name = "a new root frame's first window activation",
       .isRoot = true,
       .action = A::kActivatingWindow,
       .end = active,
       .calls = then({"self.ActivatingWindow F1", "self.ActivateFrame F1"}, granted)},
      {.name = "a new root frame's window activation refused",
       .isRoot = true,
       .action = A::kActivatingWindow,
       .grant = kKVLFalse,
       .end = idle,
       .calls = {"self.ActivatingWindow F1", "self.ActivateFrame F1",
                 "arbitrator.RequestFocusSet F1"}},
      {.name = "a new frame that is not a root: window activation asks nobody",
       .action = A::kActivatingWindow,
       .end = idle,
       .calls = {"self.ActivatingWindow F1"}},
      {.name = "selection acquired",
       .start = idle,
       .action = A::kAcquireSelection,
       .end = active,
       .calls = {"self.FocusAcquired Selection F1"}},
      {.name = "menu acquired",
       .start = idle,
       .action = A::kAcquireMenu,
       .end = idle,
       .calls = {"self.FocusAcquired Menu F1"}},
      {.name = "key acquired",
       .start = idle,
       .action = A::kAcquireKey,
       .end = idle,
       .calls = {"self.FocusAcquired Key F1"}},
      {.name = "selection lost",
       .start = active,
       .action = A::kLoseSelection,
       .end = idle,
       .calls = {"self.FocusLost Selection F1"}},
      // Only the first flag moves with the selection focus.
      {.name = "selection acquired by a frame marked for activation",
       .start = std::pair{false, true},
       .action = A::kAcquireSelection,
       .end = {true, true},
       .calls = {"self.FocusAcquired Selection F1"}},
      {.name = "selection lost by a frame marked for activation",
       .start = std::pair{true, true},
       .action = A::kLoseSelection,
       .end = {false, true},
       .calls = {"self.FocusLost Selection F1"}},
      {.name = "menu lost",
       .start = active,
       .action = A::kLoseMenu,
       .end = active,
       .calls = {"self.FocusLost Menu F1"}},
      {.name = "key lost",
       .start = active,
       .action = A::kLoseKey,
       .end = active,
       .calls = {"self.FocusLost Key F1"}},
      {.name = "DeActivateFrame of an active frame",
       .start = active,
       .action = A::kDeActivateFrame,
       .end = idle,
       .calls = then({"self.DeActivateFrame F1"}, relinquished)},
      {.name = "DeActivateFrame of an inactive frame still relinquishes",
       .start = idle,
       .action = A::kDeActivateFrame,
       .end = idle,
       .calls = then({"self.DeActivateFrame F1"}, relinquished)},
  };
  for (const ActivationCase& c : cases) {
    SCOPED_TRACE(c.name);
    STovelPart* part = NewRecordingPart();
    FakeFrame& frame = AddFrame(part, "F1", {.isRoot = c.isRoot});
    // F2 is listed by the part and has a record too, so a change made to the wrong frame would
    // show in its flags.
    FakeFrame& rival = AddFrame(part, "F2");
    // Without a start the record keeps what adding the frame gave it: (false, true) for a root
    // frame, (false, false) for another.
    if (c.start) {
      RecordOf(&frame)->fIsActive = c.start->first;
      RecordOf(&frame)->fNeedsActivating = c.start->second;
    }
    session.arbitrator.grant = c.grant;
    // For nobody, no entry is made, so the arbitrator has no owner to report for the selection.
    if (c.selectionOwner != Owner::kNobody)
      session.arbitrator.owners[Token(kKVLSelectionFocus)] =
          c.selectionOwner == Owner::kFrame ? &frame : &rival;
    log.Clear();
    BaseCallRecorder base;

    Apply(part, c.action, c.nullFrame ? nullptr : &frame);

    EXPECT_THAT(base.Names(), IsEmpty()) << "none of these calls KV_Part's versions";

    EXPECT_EQ(FlagsOf(&frame), c.end);
    EXPECT_EQ(FlagsOf(&rival), (std::pair{false, false}));
    EXPECT_THAT(Log(), ElementsAreArray(c.calls));
    // Each request and release must name the part's own focus set; rows that ask for nothing pass
    // through here with an empty list.
    for (KVLFocusSet* set : session.arbitrator.focusSetsSeen)
      EXPECT_EQ(set, DataOf(part)->fFocusSet);
    // The arbitrator outlives the row. An owner left behind would point at this row's frames and
    // give the next nobody row an owner.
    session.arbitrator.focusSetsSeen.clear();
    session.arbitrator.owners.clear();
    ReleasePart(part);
  }
}

// Activation is for the part's own frames with their records: a frame it
// does not list (even one carrying a record it did not attach) or a listed
// frame without a record asks the arbitrator nothing and is not touched.
TEST_F(ActivationTest, ActivateFramePassesOverAFrameItDoesNotListOrThatHasNoRecord) {
  STovelPart* part = NewRecordingPart();
  // Made with the part as its owner but not added to it, so the part does not list it. The record
  // attached below is a local of this test.
  FakeFrame& unlisted = NewFrame("U", {.part = part});
  PartInfoRec foreignRecord;
  unlisted.SetPartInfo(&foreignRecord);
  FakeFrame& bare = AddFrame(part, "B");
  // AddFrame gave this frame a record, which the test takes over and deletes. The pointer is then
  // cleared so that nothing reads or deletes the record again; the frame itself stays listed.
  delete RecordOf(&bare);
  bare.SetPartInfo(nullptr);
  for (FakeFrame* frame : {&unlisted, &bare}) {
    SCOPED_TRACE(frame->Name());
    log.Clear();

    part->ActivateFrame(&ev, frame);

    // The call's own entry is the whole log, so ActivateFrame returned without asking the
    // arbitrator for either frame.
    EXPECT_THAT(Log(), ElementsAreArray(Calls{"self.ActivateFrame " + frame->Name()}));
  }
  EXPECT_THAT(session.arbitrator.focusSetsSeen, IsEmpty());
  EXPECT_FALSE(foreignRecord.fIsActive);
  // Detaches the local record before the part is released and the record goes out of scope.
  unlisted.SetPartInfo(nullptr);
  ReleasePart(part);
}

// A subclass's ActivateFrame still sees the frame marked for activation; the
// mark goes once ActivateFrame has returned, granted or not.
TEST_F(ActivationTest, ActivatingWindowClearsTheMarkOnlyAfterActivateFrameReturns) {
  for (KVLBoolean grant : {kKVLTrue, kKVLFalse}) {
    SCOPED_TRACE(grant ? "granted" : "refused");
    STovelPart* part = NewRecordingPart();
    FakeFrame& frame = AddFrame(part, "F1", {.isRoot = true});
    session.arbitrator.grant = grant;
    std::vector<std::pair<bool, bool>> flagsAtActivateFrame;
    // The callback runs before a self call is logged as made, which is the moment to see the flags
    // an overriding ActivateFrame would find. It holds references to this pass's locals.
    BeforeEachSelfCall([&](const std::string& entry) {
      if (entry == "self.ActivateFrame F1")
        flagsAtActivateFrame.push_back(FlagsOf(&frame));
    });

    part->ActivatingWindow(&ev, &frame);

    // Removed while those locals still exist; a later self call would otherwise run the callback
    // on a dead frame and vector.
    BeforeEachSelfCall({});
    // One pair means that ActivateFrame was called once, with the mark still set and the frame not
    // yet active. Afterwards the active flag follows the arbitrator's answer and the mark is off
    // in both passes.
    EXPECT_THAT(flagsAtActivateFrame, ElementsAreArray({std::pair{false, true}}));
    EXPECT_EQ(FlagsOf(&frame), (std::pair{grant == kKVLTrue, false}));
    ReleasePart(part);
  }
}

TEST_F(ActivationTest, CommitRelinquishFocusHandsItsFocusToFocusLostForTheOwnerOnly) {
  // Giving up the selection clears the active flag; giving up key or menu leaves it alone.
  struct Case {
    const char* focus;
    bool ownerActiveAfter;
  };
  for (const Case& c : {Case{.focus = kKVLSelectionFocus, .ownerActiveAfter = false},
                        Case{.focus = kKVLKeyFocus, .ownerActiveAfter = true},
                        Case{.focus = kKVLMenuFocus, .ownerActiveAfter = true}}) {
    SCOPED_TRACE(c.focus);
    STovelPart* part = NewRecordingPart();
    FakeFrame& owner = AddFrame(part, "F1");
    FakeFrame& proposed = AddFrame(part, "F2");
    // Both frames start active, so a flag cleared on either of them can be seen.
    RecordOf(&owner)->fIsActive = kKVLTrue;
    RecordOf(&proposed)->fIsActive = kKVLTrue;
    log.Clear();
    BaseCallRecorder base;

    part->CommitRelinquishFocus(&ev, Token(c.focus), &owner, &proposed);
    // With no owner there is nobody to tell, so this second call must add nothing: the log checked
    // below holds the one FocusLost from the first call.
    part->CommitRelinquishFocus(&ev, Token(c.focus), nullptr, &proposed);

    EXPECT_EQ(FlagsOf(&owner), (std::pair{c.ownerActiveAfter, false}));
    // The proposed frame keeps its flags, as this call is about the owner's loss and does not hand
    // the focus over.
    EXPECT_EQ(FlagsOf(&proposed), (std::pair{true, false}));
    EXPECT_THAT(Log(), ElementsAreArray(Calls{"self.FocusLost " + std::string(c.focus) + " F1"}));
    EXPECT_THAT(base.Names(), IsEmpty()) << "KV_Part's CommitRelinquishFocus is not called";
    ReleasePart(part);
  }
}

} // namespace
