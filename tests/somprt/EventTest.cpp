//===- tests/somprt/EventTest.cpp - Events, activation and focus ----------===//
//
// The part is the recording subclass: every "self.<Method>" entry in the log
// is a call the part made on itself that reached the subclass's override, so
// it went through the object, as a subclass needs.
//
//===----------------------------------------------------------------------===//

#include "PartHarness.h"

#include <gmock/gmock.h>

#include <optional>

namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Calls = std::vector<std::string>;

constexpr MPARAM kDeactivation = 0x00010000; // low half 0, high half 1
constexpr MPARAM kActivation = 0x00000001;

class EventTest : public PartTest {
protected:
  void SetUp() override { ClearToneLog(); }

  STovelPart* NewRecordingPart() { return NewInitialisedPart(RecordingTovelPartClass()); }

  KVLBoolean Deliver(STovelPart* part, ULONG what, MPARAM mp1, KVLFrame* frame,
                     KVLPlatFacet* facet, POINTL where = {5, 5}) {
    EventRecord event{};
    event.what = what;
    event.mp1 = mp1;
    event.where = where;
    return part->HandleEvent(&ev, &event, frame, facet);
  }

  /// `calls` with "W." standing for `window`.
  static Calls NamingWindow(Calls calls, FakeWindow& window) {
    for (std::string& call : calls)
      if (call.starts_with("W."))
        call.replace(0, 1, "window" + std::to_string(window.GetID()));
    return calls;
  }

  /// The part's record of `frame` as (active, needs activating).
  static std::pair<bool, bool> FlagsOf(KVLFrame* frame) {
    PartInfoRec* record = RecordOf(frame);
    return {record->fIsActive != kKVLFalse, record->fNeedsActivating != kKVLFalse};
  }
};

TEST_F(EventTest, EachEventCodeLeadsToItsCallsBeepsAndAnswer) {
  struct Case {
    const char* name;
    ULONG what;
    MPARAM mp1;
    bool windowActive;
    Calls calls; ///< "W" names the facet's window
    std::size_t beeps;
    KVLBoolean answer;
  };
  const Calls activation = {"arbitrator.RequestFocusSet F1", "self.FocusAcquired Selection F1",
                            "self.FocusAcquired Key F1"};
  auto then = [](Calls first, const Calls& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
  };
  std::vector<Case> cases = {
      {"mouse down, window active", kKVLEvtMouseDown, 0, true,
       then({"self.HandleMouseDown", "self.ActivateFrame F1"}, activation), 0, kKVLTrue},
      {"mouse down, window inactive", kKVLEvtMouseDown, 0, false,
       {"self.HandleMouseDown", "W.Select"}, 0, kKVLTrue},
      {"key down", kKVLEvtKeyDown, 0, true, {}, 1, kKVLFalse},
      {"auto key", kKVLEvtAutoKey, 0, true, {}, 1, kKVLFalse},
      {"activation (low half 1)", kKVLEvtActivate, kActivation, true,
       then({"self.ActivatingWindow F1", "self.ActivateFrame F1"}, activation), 0, kKVLTrue},
      {"deactivation (low half 0, high half 1)", kKVLEvtActivate, kDeactivation, true,
       {"self.DeActivatingWindow F1"}, 0, kKVLTrue},
  };
  for (ULONG unhandled : {0u, 2u, 3u, 5u, 7u, 9u, 23u, 50u, 98u, 99u, 100u, 101u, 102u, 103u})
    cases.push_back({"unhandled", unhandled, 0, true, {}, 0, kKVLFalse});

  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << ", code " << c.what);
    STovelPart* part = NewRecordingPart();
    FakeFrame& frame = AddFrame(part, "F1", {.isRoot = true});
    FakeWindow& window = session.windowState.AddWindow();
    window.active = c.windowActive;
    FakeFacet& facet = NewFacet(&frame, &window);
    ClearToneLog();
    log.Clear();

    EXPECT_EQ(Deliver(part, c.what, c.mp1, &frame, &facet), c.answer);

    EXPECT_THAT(Log(), ElementsAreArray(NamingWindow(c.calls, window)));
    ASSERT_EQ(GetToneLog().size(), c.beeps);
    for (const ToneRecord& tone : GetToneLog()) {
      EXPECT_EQ(tone.frequency, 200u);
      EXPECT_EQ(tone.duration, 20u);
    }
    ReleasePart(part);
    session.windowState.Close(window.GetID());
  }
}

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
  EXPECT_THAT(effects[0], ::testing::Not(IsEmpty()));
  EXPECT_EQ(effects[0], effects[1]);
}

TEST_F(EventTest, AMouseDownThatReachesNoFacetOnAWindowIsNotHandled) {
  STovelPart* part = NewRecordingPart();
  FakeFrame& frame = AddFrame(part, "F1");
  FakeFacet& windowless = NewFacet(&frame, nullptr);
  for (KVLPlatFacet* facet : {static_cast<KVLPlatFacet*>(nullptr), static_cast<KVLPlatFacet*>(&windowless)}) {
    SCOPED_TRACE(facet ? "facet without a window" : "no facet");
    log.Clear();
    EXPECT_EQ(Deliver(part, kKVLEvtMouseDown, 0, &frame, facet), kKVLFalse);
    EXPECT_THAT(Log(), ElementsAreArray(Calls{"self.HandleMouseDown"}));
  }
  ReleasePart(part);
}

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

struct ActivationCase {
  const char* name;
  bool isRoot;
  /// (active, needs activating) before; none: as AddDisplayFrame left it.
  std::optional<std::pair<bool, bool>> start;
  Action action;
  bool nullFrame = false;
  KVLBoolean grant = kKVLTrue;
  bool ownsSelection = false; ///< what GetFocusOwner(selection) answers: the frame, or another
  std::pair<bool, bool> end;
  Calls calls;
};

class ActivationTest : public EventTest {
protected:
  void Apply(STovelPart* part, Action action, KVLFrame* frame) {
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
  const Calls granted = {"arbitrator.RequestFocusSet F1", "self.FocusAcquired Selection F1",
                         "self.FocusAcquired Key F1"};
  const Calls relinquished = {"arbitrator.RelinquishFocusSet F1", "self.FocusLost Selection F1",
                              "self.FocusLost Key F1"};
  auto then = [](Calls first, const Calls& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
  };
  const std::pair<bool, bool> idle{false, false}, active{true, false};
  const ActivationCase cases[] = {
      {"ActivateFrame(null)", true, std::nullopt, A::kActivateFrame, true, kKVLTrue, false,
       {false, true}, {"self.ActivateFrame null"}},
      {"DeActivateFrame(null)", true, std::nullopt, A::kDeActivateFrame, true, kKVLTrue, false,
       {false, true}, {"self.DeActivateFrame null"}},
      {"ActivatingWindow(null)", true, std::nullopt, A::kActivatingWindow, true, kKVLTrue, false,
       {false, true}, {"self.ActivatingWindow null"}},
      {"DeActivatingWindow(null)", true, std::nullopt, A::kDeActivatingWindow, true, kKVLTrue,
       false, {false, true}, {"self.DeActivatingWindow null"}},
      {"activation granted: FocusAcquired for selection then key", false, idle,
       A::kActivateFrame, false, kKVLTrue, false, active, then({"self.ActivateFrame F1"}, granted)},
      {"activation refused", false, idle, A::kActivateFrame, false, kKVLFalse, false, idle,
       {"self.ActivateFrame F1", "arbitrator.RequestFocusSet F1"}},
      {"activating an active frame asks nobody", false, active, A::kActivateFrame, false,
       kKVLTrue, false, active, {"self.ActivateFrame F1"}},
      {"window deactivated while the frame is active", false, active, A::kDeActivatingWindow,
       false, kKVLTrue, true, {true, true}, {"self.DeActivatingWindow F1"}},
      {"window reactivated after that: no request", false, std::pair{true, true},
       A::kActivatingWindow, false, kKVLTrue, false, active,
       {"self.ActivatingWindow F1", "self.ActivateFrame F1"}},
      {"window deactivated while another frame has the selection", false, std::pair{false, true},
       A::kDeActivatingWindow, false, kKVLTrue, false, idle, {"self.DeActivatingWindow F1"}},
      {"a new root frame's first window activation", true, std::nullopt, A::kActivatingWindow,
       false, kKVLTrue, false, active,
       then({"self.ActivatingWindow F1", "self.ActivateFrame F1"}, granted)},
      {"a new root frame's window activation refused", true, std::nullopt, A::kActivatingWindow,
       false, kKVLFalse, false, idle,
       {"self.ActivatingWindow F1", "self.ActivateFrame F1", "arbitrator.RequestFocusSet F1"}},
      {"a new frame that is not a root: window activation asks nobody", false, std::nullopt,
       A::kActivatingWindow, false, kKVLTrue, false, idle, {"self.ActivatingWindow F1"}},
      {"selection acquired", false, idle, A::kAcquireSelection, false, kKVLTrue, false, active,
       {"self.FocusAcquired Selection F1"}},
      {"menu acquired", false, idle, A::kAcquireMenu, false, kKVLTrue, false, idle,
       {"self.FocusAcquired Menu F1"}},
      {"key acquired", false, idle, A::kAcquireKey, false, kKVLTrue, false, idle,
       {"self.FocusAcquired Key F1"}},
      {"selection lost", false, active, A::kLoseSelection, false, kKVLTrue, false, idle,
       {"self.FocusLost Selection F1"}},
      {"menu lost", false, active, A::kLoseMenu, false, kKVLTrue, false, active,
       {"self.FocusLost Menu F1"}},
      {"key lost", false, active, A::kLoseKey, false, kKVLTrue, false, active,
       {"self.FocusLost Key F1"}},
      {"DeActivateFrame of an active frame", false, active, A::kDeActivateFrame, false, kKVLTrue,
       false, idle, then({"self.DeActivateFrame F1"}, relinquished)},
      {"DeActivateFrame of an inactive frame still relinquishes", false, idle,
       A::kDeActivateFrame, false, kKVLTrue, false, idle,
       then({"self.DeActivateFrame F1"}, relinquished)},
  };
  for (const ActivationCase& c : cases) {
    SCOPED_TRACE(c.name);
    STovelPart* part = NewRecordingPart();
    FakeFrame& frame = AddFrame(part, "F1", {.isRoot = c.isRoot});
    FakeFrame& rival = AddFrame(part, "F2");
    if (c.start) {
      RecordOf(&frame)->fIsActive = c.start->first;
      RecordOf(&frame)->fNeedsActivating = c.start->second;
    }
    session.arbitrator.grant = c.grant;
    session.arbitrator.owners[Token(kKVLSelectionFocus)] = c.ownsSelection ? &frame : &rival;
    log.Clear();

    Apply(part, c.action, c.nullFrame ? nullptr : &frame);

    EXPECT_EQ(FlagsOf(&frame), c.end);
    EXPECT_EQ(FlagsOf(&rival), (std::pair{false, false}));
    EXPECT_THAT(Log(), ElementsAreArray(c.calls));
    for (KVLFocusSet* set : session.arbitrator.focusSetsSeen)
      EXPECT_EQ(set, DataOf(part)->fFocusSet);
    session.arbitrator.focusSetsSeen.clear();
    ReleasePart(part);
  }
}

TEST_F(ActivationTest, CommitRelinquishFocusClearsTheOwnerAndNotTheProposedFrame) {
  STovelPart* part = NewRecordingPart();
  FakeFrame& owner = AddFrame(part, "F1");
  FakeFrame& proposed = AddFrame(part, "F2");
  RecordOf(&owner)->fIsActive = kKVLTrue;
  RecordOf(&proposed)->fIsActive = kKVLTrue;
  log.Clear();

  part->CommitRelinquishFocus(&ev, Token(kKVLSelectionFocus), &owner, &proposed);
  part->CommitRelinquishFocus(&ev, Token(kKVLSelectionFocus), nullptr, &proposed);

  EXPECT_EQ(FlagsOf(&owner), (std::pair{false, false}));
  EXPECT_EQ(FlagsOf(&proposed), (std::pair{true, false}));
  EXPECT_THAT(Log(), ElementsAreArray(Calls{"self.FocusLost Selection F1"}));
  ReleasePart(part);
}

} // namespace
