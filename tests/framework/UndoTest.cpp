//===- tests/framework/UndoTest.cpp - A document's undo history -----------===//
//
// Framework actions and actions of the real colour-box part in one draft's
// history. The part forwards UndoAction, RedoAction and DisposeActionState to
// its base class, whose calls the base call hook logs, so each part step in
// the log has gone through the part's own method.
//
//===----------------------------------------------------------------------===//
#include "FrameworkTestSupport.h"

#include "framework/UndoHistory.h"
#include "kvl/KVLUndo.h"
#include "part/BaseClassHost.h"
#include "support/Limits.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Runs a draft's undo history through adding, undoing, redoing, saving and closing, and compares
// the steps taken with an expected list. Framework actions write to the log from their own
// callbacks, while part actions are caught by a hook and decoded from the call's arguments, so
// both kinds share one order. Entries for disposal end in done or undone, the state the action was
// in when it left the history. Tests clear the log between phases so that an expected list covers
// only the steps since then.
std::string DoneWord(bool done) { return done ? " done" : " undone"; }

// The draft, its history and its root part are made by member initialisers, each from the one
// before, so their order of declaration matters. They run before SetUp, so the making of the first
// part is not logged.
class UndoTest : public FrameworkTest {
protected:
  void SetUp() override {
    // The hook that was set before is kept so that TearDown can put it back. The new one captures
    // this and must not outlive the fixture.
    fPrevious = KVSetBaseCallHook([this](KVBaseCall& call) { LogPartStep(call); });
  }
  void TearDown() override {
    FrameworkTest::TearDown(); // closing drafts disposes of what is left, still logged
    KVSetBaseCallHook(std::move(fPrevious));
  }

  /// A new draft with one colour-box part, its root.
  Draft& NewDraftWithPart() {
    Draft& made = session->NewDraft();
    made.SetRootPart(made.CreatePart(kTovelKind));
    return made;
  }

  /// Adds the part action `name` of the part `of` through the session's undo
  /// service; the data is the name's bytes, gone once this returns.
  void AddPartAction(KVLPart* of, const std::string& name) {
    // The data refers to a string that may be gone by the time the action is undone, so later log
    // entries come out right only if the history made its own copy.
    const KVLActionData data(name.data(), static_cast<KVLULong>(name.size()));
    session->GetUndo()->AddActionToHistory(of, &data);
  }

  /// Adds the framework action `name`, whose steps log themselves.
  void AddFrameworkAction(Draft& to, const std::string& name) {
    // The name is captured by value because the steps run long after this call has returned.
    to.GetUndoHistory().AddAction(
        {[this, name] { log.push_back("undo " + name); },
         [this, name] { log.push_back("redo " + name); },
         [this, name](bool done) { log.push_back("forget " + name + DoneWord(done)); }});
  }

  /// Undoes (or redoes) every action of the history, checking it after each.
  void UndoAll() {
    // Undo returns false once nothing is left, which ends the loop.
    while (history.Undo())
      history.CheckInvariants();
  }
  void RedoAll() {
    while (history.Redo())
      history.CheckInvariants();
  }

  Draft& draft = NewDraftWithPart();
  UndoHistory& history = draft.GetUndoHistory();
  KVLPart* part = draft.GetRootPart();
  std::vector<std::string> log;
  /// The action data each part step was handed.
  std::vector<const KVLActionData*> partData;
  /// The object each part step reached the base class from.
  std::vector<SOMObject*> partObjects;
  /// Runs inside the part's DisposeActionState, when set.
  std::function<void()> duringPartDispose;

private:
  // Turns one base class call into a log entry. Part actions carry their name as their data, so
  // the entry can be built from the call alone.
  void LogPartStep(KVBaseCall& call) {
    const std::string method = call.method;
    const char* word = method == "UndoAction"           ? "undo "
                       : method == "RedoAction"         ? "redo "
                       : method == "DisposeActionState" ? "forget "
                                                        : nullptr;
    // The hook also sees base class calls that have nothing to do with undo; those are left out.
    if (!word)
      return;
    // Arguments arrive as untyped values in the order of the method's parameters: the action data
    // first and, for DisposeActionState only, the done state second.
    const auto* data = reinterpret_cast<const KVLActionData*>(call.args.at(0));
    partData.push_back(data);
    partObjects.push_back(call.self);
    // The bytes have no terminator, so the size has to bound the string.
    std::string entry =
        word + std::string(static_cast<const char*>(data->GetBytes()), data->GetSize());
    if (method == "DisposeActionState")
      entry += DoneWord(reinterpret_cast<const KVLDoneState*>(call.args.at(1))->IsDone());
    log.push_back(entry);
    // Runs after the entry is written, so a disposal that raises from here still appears in the
    // log.
    if (method == "DisposeActionState" && duringPartDispose)
      duringPartDispose();
  }

  KVBaseCallHook fPrevious;
};

using Log = std::vector<std::string>;

TEST_F(UndoTest, UndoAndRedoTakeFrameworkAndPartActionsInTurnThroughThePart) {
  AddFrameworkAction(draft, "embed");
  AddPartAction(part, "recolour");
  AddFrameworkAction(draft, "move");
  history.CheckInvariants();
  EXPECT_EQ(history.UndoableCount(), 3u);
  EXPECT_EQ(history.RedoableCount(), 0u);

  UndoAll();
  EXPECT_EQ(history.UndoableCount(), 0u);
  EXPECT_EQ(history.RedoableCount(), 3u);
  EXPECT_FALSE(history.Undo()) << "nothing left to undo";
  RedoAll();
  EXPECT_FALSE(history.Redo()) << "nothing left to redo";
  history.Undo();
  // Undo goes from newest to oldest and redo back from oldest to newest. The part's action is in
  // the middle, so it is reached from both sides.
  EXPECT_EQ(log, (Log{"undo move", "undo recolour", "undo embed", "redo embed", "redo recolour",
                      "redo move", "undo move"}));
  // One undo and one redo of recolour; the last undo took only the framework action.
  ASSERT_EQ(partData.size(), 2u);
  EXPECT_EQ(partData[0], partData[1]) << "the history hands the part its one copy each time";
  EXPECT_EQ(partObjects, (std::vector<SOMObject*>(2, part->GetRealPart())))
      << "the colour-box part's own methods forwarded the calls";
  EXPECT_EQ(part->GetRealPart()->GetRefCount(session->GetEnvironment()), 2u)
      << "the draft's reference and the history's";
  log.clear();
  CloseCleanly(draft);
  // The action move was undone last, so it leaves first and as undone; the other two were still in
  // effect.
  EXPECT_EQ(log, (Log{"forget move undone", "forget recolour done", "forget embed done"}))
      << "closing disposes of every action once, newest first";
}

TEST_F(UndoTest, AFullHistoryDisposesOfItsOldestActionOnceInEffect) {
  // Adds two actions more than the history holds, numbered from 0, so exactly 0 and 1 are pushed
  // out and the newest is kMaxUndoActions + 1.
  for (std::size_t i = 0; i < kMaxUndoActions + 2; ++i) {
    AddPartAction(part, std::to_string(i));
    history.CheckInvariants();
  }
  EXPECT_EQ(log, (Log{"forget 0 done", "forget 1 done"}));
  EXPECT_EQ(history.UndoableCount(), kMaxUndoActions);
  log.clear();
  UndoAll();
  ASSERT_EQ(log.size(), kMaxUndoActions);
  EXPECT_EQ(log.front(), "undo " + std::to_string(kMaxUndoActions + 1));
  EXPECT_EQ(log.back(), "undo 2") << "the disposed actions are not undone";
  // Undoing what is left goes back only to the state after action 1, so an empty undo list does
  // not by itself mean an unchanged draft.
  EXPECT_TRUE(history.IsChanged()) << "the state the draft was made in has gone with action 0";
  CloseCleanly(draft);
}

TEST_F(UndoTest, ANewActionDisposesOfTheUndoneOnesNewestFirst) {
  AddPartAction(part, "a");
  AddFrameworkAction(draft, "b");
  AddPartAction(part, "c");
  history.Undo();
  history.Undo();
  // Drops the entries of the two undos, so the next list shows only what adding d causes.
  log.clear();
  AddFrameworkAction(draft, "d");
  history.CheckInvariants();
  EXPECT_EQ(log, (Log{"forget c undone", "forget b undone"}));
  EXPECT_EQ(history.RedoableCount(), 0u);
  EXPECT_FALSE(history.Redo());
  log.clear();
  UndoAll();
  // The history is now a followed by d: b and c can't be reached any more, while a was untouched
  // by the new action.
  EXPECT_EQ(log, (Log{"undo d", "undo a"}));
  CloseCleanly(draft);
}

TEST_F(UndoTest, UndoAndRedoMoveTheDraftAwayFromAndBackToItsSavedState) {
  struct Step {
    const char* what;
    std::function<void()> run;
    bool changed;
  };
  // The rows run in order on one draft, each from where the last one stopped. The save is made
  // with a done. Once c has replaced a, there is again one action done, as at the save, but the
  // draft counts as changed: the saved state can't be reached by undo or redo. Undoing c does not
  // help either, and only a new save clears the change.
  const Step steps[] = {
      {"made", [] {}, false},
      {"an action", [&] { AddPartAction(part, "a"); }, true},
      {"saved", [&] { draft.Save(path); }, false},
      {"undone past the save", [&] { history.Undo(); }, true},
      {"redone to it", [&] { history.Redo(); }, false},
      {"a second action", [&] { AddFrameworkAction(draft, "b"); }, true},
      {"undone to the save", [&] { history.Undo(); }, false},
      {"undone past it", [&] { history.Undo(); }, true},
      {"a new action where the saved one was undone", [&] { AddPartAction(part, "c"); }, true},
      {"undone to where the save had its action undone", [&] { history.Undo(); }, true},
      {"saved again", [&] { draft.Save(path); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.run();
    history.CheckInvariants();
    EXPECT_EQ(draft.IsChanged(), step.changed);
  }
  CloseCleanly(draft);
}

TEST_F(UndoTest, ClosingTheDraftDisposesOfItsActionsAndGivesBackTheirParts) {
  Draft& second = NewDraftWithPart();
  AddPartAction(part, "first");
  AddPartAction(second.GetRootPart(), "second");
  AddFrameworkAction(draft, "fw");
  EXPECT_EQ(history.UndoableCount(), 2u) << "each draft has its own history";
  // Leaves the second draft's action undone, so its later disposal is told apart from the first
  // draft's, which are done.
  second.GetUndoHistory().Undo();
  log.clear();
  EXPECT_EQ(draft.Close(), std::vector<KVLID>{});
  EXPECT_EQ(log, (Log{"forget fw done", "forget first done"}));
  // The part object is still read here and in the next check, which is why the session closes the
  // draft only afterwards.
  EXPECT_EQ(part->GetRealPart(), nullptr) << "the history gave back its reference on the part";
  EXPECT_EQ(RaisedBy([&] { AddPartAction(part, "late"); }).code, kKVLErrInvalidID)
      << "a part of a closed draft";
  session->CloseDraft(draft);
  log.clear();
  CloseCleanly(second);
  EXPECT_EQ(log, (Log{"forget second undone"}));
}

TEST_F(UndoTest, CallsTheHistoryCannotTakeRaiseAndLeaveItAsItWas) {
  std::function<void()> undoStep;
  // The one action in the history. Its undo step calls whatever undoStep holds at that moment, so
  // a case can change it; its redo step calls back into the history; its dispose step is left
  // empty.
  history.AddAction({[&] { undoStep(); }, [&] { history.Undo(); }, {}});
  const std::string big(kMaxActionDataBytes + 1, 'x');
  // Has an ID and a kind like a real part, so the refusal has to come from looking for the part
  // behind it.
  KVLPart stranger(nullptr, &draft, 999, kTovelKind); // no live part behind it
  const KVLActionData data("d", 1);
  struct Case {
    const char* what;
    std::function<void()> call;
    KVLError code;
    std::size_t undoable; // afterwards; the one action is always there
  };
  // The order matters. An undo step that raises leaves the action undoable, so the cases before
  // the last find it in place. The last one undoes it for real and then fails in the redo step,
  // which leaves it undone: 0 undoable and 1 redoable.
  const Case cases[] = {
      {"too much data",
       [&] { KVLActionData tooMuch(big.data(), static_cast<KVLULong>(big.size())); },
       kKVLErrOutOfRange, 1},
      {"null bytes", [] { KVLActionData none(nullptr, 1); }, kKVLErrIllegalNullInput, 1},
      {"null part", [&] { session->GetUndo()->AddActionToHistory(nullptr, &data); },
       kKVLErrIllegalNullInput, 1},
      {"null data", [&] { session->GetUndo()->AddActionToHistory(part, nullptr); },
       kKVLErrIllegalNullInput, 1},
      {"a part no draft has", [&] { session->GetUndo()->AddActionToHistory(&stranger, &data); },
       kKVLErrInvalidID, 1},
      {"an undo step that raises",
       [&] {
         undoStep = [] { THROW(kKVLErrDocument, "cannot undo"); };
         history.Undo();
       },
       kKVLErrDocument, 1},
      {"an action added from an undo step",
       [&] {
         undoStep = [&] { AddPartAction(part, "from a step"); };
         history.Undo();
       },
       kKVLErrUndo, 1},
      {"an undo from a redo step",
       [&] {
         undoStep = [] {};
         history.Undo();
         history.Redo();
       },
       kKVLErrUndo, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RaisedBy(c.call).code, c.code);
    history.CheckInvariants();
    EXPECT_EQ(history.UndoableCount(), c.undoable);
    EXPECT_EQ(history.UndoableCount() + history.RedoableCount(), 1u) << "nothing added";
  }
  // The remaining reference is the draft's own.
  EXPECT_EQ(part->GetRealPart()->GetRefCount(session->GetEnvironment()), 1u)
      << "a refused part action keeps no reference";
  CloseCleanly(draft);
}

TEST_F(UndoTest, EveryActionLeavesOnceWhenDisposingOfOneRaises) {
  AddPartAction(part, "a");
  AddPartAction(part, "b");
  AddFrameworkAction(draft, "c");
  // Leaves c and b undone, with c the next to be disposed of; a stays done for the second half of
  // the test.
  history.Undo();
  history.Undo();
  // Raised from within the part's DisposeActionState.
  duringPartDispose = [this] { AddPartAction(nullptr, "refused"); };
  // Adding new disposes of c, then of b, whose step raises. The error reaches the caller only
  // after the disposals are over and the new action is in, so an error here does not mean that
  // nothing was added.
  log.clear();
  EXPECT_EQ(RaisedBy([&] { AddFrameworkAction(draft, "new"); }).code, kKVLErrIllegalNullInput)
      << "the disposal's error passes on";
  EXPECT_EQ(log, (Log{"forget c undone", "forget b undone"}));
  EXPECT_EQ(history.UndoableCount(), 2u) << "the new action is added all the same";
  EXPECT_EQ(history.RedoableCount(), 0u);
  history.CheckInvariants();
  log.clear();
  // Closing works in the same way: new leaves first, and the error from a is passed on once the
  // history is empty.
  EXPECT_EQ(RaisedBy([&] { history.Close(); }).code, kKVLErrIllegalNullInput);
  EXPECT_EQ(log, (Log{"forget new done", "forget a done"}));
  EXPECT_EQ(history.UndoableCount() + history.RedoableCount(), 0u) << "every action has left";
  EXPECT_EQ(RaisedBy([&] { AddFrameworkAction(draft, "late"); }).code, kKVLErrUndo)
      << "a closed history takes no more";
  CloseCleanly(draft); // the parts' references came back though their steps raised
}

} // namespace
