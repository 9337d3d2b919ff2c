//===- tests/windows/ArbitratorTest.cpp - Focus ownership and hand-over ---===//
#include "WindowsTestSupport.h"

#include "kvl/KVLFocusSet.h"
#include "kvl/KVLStdProps.h"

#include <initializer_list>

namespace {

/// Three frames, each of its own recording part.
class ArbitratorTest : public ::testing::Test {
protected:
  // The tokens are added in the order given, and that order matters: the tests expect owners to be
  // asked and told in the order of the set.
  KVLFocusSet Set(std::initializer_list<KVLTypeToken> foci) {
    KVLFocusSet set;
    for (KVLTypeToken focus : foci)
      set.Add(focus);
    return set;
  }
  /// Makes `frame` own `foci` while nobody owns them, recording nothing.
  void Own(KVLFrame& frame, std::initializer_list<KVLTypeToken> foci) {
    KVLFocusSet set = Set(foci);
    // A fatal assertion in a helper ends the helper alone, so a calling test would run on without
    // the ownership it wanted.
    ASSERT_TRUE(arbitrator.RequestFocusSet(&set, &frame));
  }
  // Empties the call records only. A part told to refuse goes on refusing, and an `onCall` hook
  // stays installed.
  void ForgetCalls() {
    for (RecordingPart* p : {&partA, &partB, &partC})
      p->calls.clear();
  }

  // Members are built in this order and destroyed in reverse: the arbitrator reference and the
  // tokens come from the session, and the frames take the proxies of parts that must already
  // exist.
  Session session{KELVORA_TEST_PARTS_DIR};
  Arbitrator& arbitrator = session.GetFocusArbitrator();
  const KVLTypeToken selection = session.Tokenize(kKVLSelectionFocus);
  const KVLTypeToken menu = session.Tokenize(kKVLMenuFocus);
  const KVLTypeToken key = session.Tokenize(kKVLKeyFocus);
  RecordingPart partA{nullptr}, partB{nullptr}, partC{nullptr};
  PartOnlyFrame a{partA.Proxy()}, b{partB.Proxy()}, c{partC.Proxy()};
};

// Compares the arguments but not the method name, so callers pick the call out with `CallsOf`
// first.
void ExpectProtocolCall(const PartCall& call, KVLTypeToken focus, KVLFrame* owner,
                        KVLFrame* proposed) {
  EXPECT_EQ(call.focus, focus);
  EXPECT_EQ(call.owner, owner);
  EXPECT_EQ(call.proposed, proposed);
}

TEST_F(ArbitratorTest, GrantsFreeFociWithoutAskingOrTellingAnyone) {
  KVLFocusSet set = Set({selection, key});
  EXPECT_TRUE(arbitrator.RequestFocusSet(&set, &a));
  EXPECT_EQ(arbitrator.GetFocusOwner(selection), &a);
  EXPECT_EQ(arbitrator.GetFocusOwner(key), &a);
  EXPECT_EQ(arbitrator.GetFocusOwner(menu), nullptr) << "a focus not asked for stays free";
  EXPECT_TRUE(partA.calls.empty()) << "the requester is not notified";

  EXPECT_TRUE(arbitrator.RequestFocusSet(&set, &a));
  EXPECT_TRUE(partA.calls.empty()) << "foci the requester owns already are not negotiated";
}

TEST_F(ArbitratorTest, ANullSetIsGrantedAndANullFrameRefusedAskingNobody) {
  // Gives `a` something to lose, so that a null argument wrongly acted on below would show as a
  // changed owner or a recorded call.
  Own(a, {selection});
  KVLFocusSet set = Set({selection});
  EXPECT_TRUE(arbitrator.RequestFocusSet(nullptr, &b)) << "nothing asked for";
  EXPECT_FALSE(arbitrator.RequestFocusSet(&set, nullptr));
  arbitrator.RelinquishFocusSet(nullptr, &a);
  arbitrator.RelinquishFocusSet(&set, nullptr);
  EXPECT_EQ(arbitrator.GetFocusOwner(selection), &a);
  EXPECT_TRUE(partA.calls.empty() && partB.calls.empty());
  arbitrator.CheckInvariants();
}

TEST_F(ArbitratorTest, TakesOverFromAnAgreeingOwnerAndCommitsIt) {
  Own(a, {selection, key});
  // `menu` is free and lies between the two foci `a` holds, so three foci are requested but only
  // two are negotiated: `partA` hears of `selection`, then `key`, and never of `menu`.
  KVLFocusSet set = Set({selection, menu, key});
  EXPECT_TRUE(arbitrator.RequestFocusSet(&set, &b));

  for (KVLTypeToken focus : {selection, menu, key})
    EXPECT_EQ(arbitrator.GetFocusOwner(focus), &b);
  std::vector<PartCall> begun = partA.CallsOf("BeginRelinquishFocus");
  std::vector<PartCall> committed = partA.CallsOf("CommitRelinquishFocus");
  ASSERT_EQ(begun.size(), 2u) << "the owner is asked once per focus it holds";
  ASSERT_EQ(committed.size(), 2u);
  ExpectProtocolCall(committed[0], selection, &a, &b);
  ExpectProtocolCall(committed[1], key, &a, &b);
  EXPECT_TRUE(partA.CallsOf("AbortRelinquishFocus").empty());
  EXPECT_TRUE(partB.calls.empty()) << "the requester is not notified";
}

// Every owner is asked before any is told, and each is told once the
// requester owns the whole set, in the order of the set.
TEST_F(ArbitratorTest, AsksEveryOwnerBeforeTellingAnyAndTellsThemWithTheFociMoved) {
  Own(a, {selection});
  Own(c, {key});
  ForgetCalls();
  // One log shared by both parts, because the separate `calls` lists could not show how the calls
  // to `a` and `c` interleave.
  std::vector<std::string> heard;
  auto note = [&](const char* who) {
    // `who` is captured by value since it is a parameter of `note` and is gone by the time the
    // hook runs.
    return [&, who](const PartCall& call) {
      heard.push_back(std::string(who) + " " + call.method + " " +
                      (call.focus == selection ? "selection" : "key"));
      if (call.method == "CommitRelinquishFocus") {
        EXPECT_EQ(arbitrator.GetFocusOwner(selection), &b) << "told before the foci moved";
      }
      // Runs inside the callback, so the arbitrator has to be consistent in the middle of a
      // negotiation too, not just once the request returns.
      arbitrator.CheckInvariants();
    };
  };
  partA.onCall = note("a");
  partC.onCall = note("c");
  KVLFocusSet set = Set({selection, key});

  EXPECT_TRUE(arbitrator.RequestFocusSet(&set, &b));

  EXPECT_EQ(heard, (std::vector<std::string>{
                       "a BeginRelinquishFocus selection", "c BeginRelinquishFocus key",
                       "a CommitRelinquishFocus selection", "c CommitRelinquishFocus key"}));
  arbitrator.CheckInvariants();
}

TEST_F(ArbitratorTest, ARefusingOwnerAbortsTheAgreedAndMovesNothing) {
  // The refusing owner is asked after an agreeing one, or before it.
  struct Case {
    const char* label;
    bool refuserFirst;
  };
  for (Case test : {Case{"refuser asked last", false}, Case{"refuser asked first", true}}) {
    SCOPED_TRACE(test.label);
    // Frees what the previous pass left owned, so each case sets up its owners from free foci; on
    // the first pass there is nothing to free.
    arbitrator.ForgetFrame(&a);
    arbitrator.ForgetFrame(&c);
    Own(a, {selection});
    Own(c, {key});
    ForgetCalls();
    // Stays in force for the second pass. `Own(c, {key})` still succeeds there, as `key` is free
    // by then and no owner has to agree.
    partC.agreesToRelinquish = kKVLFalse;
    // With `selection` first, `a` agrees, `c` refuses `key`, and `a` is sent an abort. With `key`
    // first, `c` refuses at once and `a` hears nothing, so there is no agreement to abort.
    KVLFocusSet set = test.refuserFirst ? Set({key, selection, menu}) : Set({selection, key, menu});

    EXPECT_FALSE(arbitrator.RequestFocusSet(&set, &b));

    EXPECT_EQ(arbitrator.GetFocusOwner(selection), &a);
    EXPECT_EQ(arbitrator.GetFocusOwner(key), &c);
    EXPECT_EQ(arbitrator.GetFocusOwner(menu), nullptr) << "a free focus of the set is not taken";
    ASSERT_EQ(partC.CallsOf("BeginRelinquishFocus").size(), 1u);
    ExpectProtocolCall(partC.CallsOf("BeginRelinquishFocus")[0], key, &c, &b);
    EXPECT_EQ(partC.calls.size(), 1u) << "the refuser hears nothing more";
    if (test.refuserFirst) {
      EXPECT_TRUE(partA.calls.empty()) << "nobody is asked after a refusal";
    } else {
      std::vector<PartCall> aborted = partA.CallsOf("AbortRelinquishFocus");
      ASSERT_EQ(aborted.size(), 1u);
      ExpectProtocolCall(aborted[0], selection, &a, &b);
      EXPECT_TRUE(partA.CallsOf("CommitRelinquishFocus").empty());
    }
    EXPECT_TRUE(partB.calls.empty());
    arbitrator.CheckInvariants();
  }
}

TEST_F(ArbitratorTest, AHeldFocusRefusesEveryRequestUntilReleased) {
  Own(a, {selection, key});
  arbitrator.HoldFocusForFramework(key);
  EXPECT_TRUE(arbitrator.IsHeldByFramework(key));
  // A held focus reports no owner, just as a free one does; `IsHeldByFramework` is what tells them
  // apart.
  EXPECT_EQ(arbitrator.GetFocusOwner(key), nullptr);
  ASSERT_EQ(partA.CallsOf("CommitRelinquishFocus").size(), 1u) << "the owner loses the held focus";
  // The proposed owner is null because no frame takes the focus over.
  ExpectProtocolCall(partA.CallsOf("CommitRelinquishFocus")[0], key, &a, nullptr);
  ForgetCalls();

  // `selection` comes first and its owner could be asked, yet `partA` must hear nothing: the held
  // `key` has to be noticed before any negotiation begins.
  KVLFocusSet set = Set({selection, key});
  EXPECT_FALSE(arbitrator.RequestFocusSet(&set, &b));
  EXPECT_TRUE(partA.calls.empty()) << "no owner is asked for a set that cannot be granted";
  EXPECT_EQ(arbitrator.GetFocusOwner(selection), &a);

  arbitrator.ReleaseHeldFocus(key);
  EXPECT_TRUE(arbitrator.RequestFocusSet(&set, &b));
  EXPECT_EQ(arbitrator.GetFocusOwner(key), &b);
}

TEST_F(ArbitratorTest, RelinquishAndForgetFreeOnlyTheFramesOwnFoci) {
  Own(a, {selection, menu});
  Own(b, {key});
  // Mixes a focus of `a` with one of `b` and leaves out `menu`, so one call tests both limits: the
  // set and the frame.
  KVLFocusSet set = Set({selection, key});
  arbitrator.RelinquishFocusSet(&set, &a);
  EXPECT_EQ(arbitrator.GetFocusOwner(selection), nullptr);
  EXPECT_EQ(arbitrator.GetFocusOwner(key), &b) << "another frame's focus in the set stays";
  EXPECT_EQ(arbitrator.GetFocusOwner(menu), &a) << "a focus outside the set stays";

  // Takes no set: whatever the frame still owns is freed, here `menu`.
  arbitrator.ForgetFrame(&a);
  EXPECT_EQ(arbitrator.GetFocusOwner(menu), nullptr);
  EXPECT_EQ(arbitrator.GetFocusOwner(key), &b);
  EXPECT_TRUE(partA.calls.empty() && partB.calls.empty()) << "nobody is notified";
}

TEST(ArbitratorFrameTest, AFrameThatIsFreedOwnsNoFocusAfterwards) {
  Session session{KELVORA_TEST_PARTS_DIR};
  Draft& draft = session.NewDraft();
  RecordingPart part{&draft};
  Frame* frame = draft.CreateFrame(part.Proxy(), {0, 0, 10, 10}, FrameRole::kNotRoot);
  KVLFocusSet set;
  set.Add(session.Tokenize(kKVLKeyFocus));
  // Ownership must be established first, or the null owner expected at the end would prove
  // nothing.
  ASSERT_TRUE(session.GetFocusArbitrator().RequestFocusSet(&set, frame));
  // Gives up the test's own reference; the draft's keeps the frame alive until `Close`.
  frame->Release();

  EXPECT_TRUE(draft.Close().empty()); // the draft's reference was the frame's last
  // Asked after the frame is gone: an entry left behind would be returned here as a dangling
  // pointer.
  EXPECT_EQ(session.GetFocusArbitrator().GetFocusOwner(session.Tokenize(kKVLKeyFocus)), nullptr);
  session.CloseDraft(draft);
}

} // namespace
