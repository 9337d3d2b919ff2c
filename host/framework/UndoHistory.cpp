//===- framework/UndoHistory.cpp - One document's undo history ------------===//
//
// Invariants:
//  [U1] fActions holds at most kMaxUndoActions actions, oldest first, and
//       fDone <= fActions.size(): fActions[0 .. fDone) are in effect,
//       fActions[fDone ..] are undone, the next to redo first.
//  [U2] fSavedAt, when set, is at most fActions.size(): how many actions
//       were in effect when the draft was last saved (0 for one made or
//       opened). It is unset once that state cannot come back: an action it
//       had in effect fell off the bound, or the undone actions it had in
//       effect were disposed of. The draft is unchanged exactly when
//       fSavedAt == fDone.
//  [U3] A framework action has an undo and a redo step. A part action has a
//       live part object, on which it holds one reference, and data of at
//       most kMaxActionDataBytes.
//  [U4] An action leaves fActions before it is disposed of, so it is
//       disposed of exactly once, and its reference on its part given back
//       after its DisposeActionState, even when a step raises.
//  [U5] While a step runs (fRunning) nothing is added, undone or redone, and
//       the history moves only once a step has returned: a step that raises
//       leaves it as it was. Once closed, it takes nothing more.
//
//===----------------------------------------------------------------------===//

#include "framework/UndoHistory.h"

#include "kvl/KVLError.h"
#include "kvl/KVLPart.h"
#include "kvl/KVLUndo.h"
#include "part/KV_Part.h"
#include "support/Limits.h"
#include "support/ScopeExit.h"
#include "support/SelfCheck.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <string>
#include <utility>

struct UndoHistory::Action {
  Steps steps;             // a framework action's
  KVLPart* part = nullptr; // a part action's, with its data
  std::unique_ptr<KVLActionData> data;
};

UndoHistory::UndoHistory(Environment* ev) : fEnvironment(ev) {}

UndoHistory::~UndoHistory() {
  assert(fActions.empty() && "[U4] every action is disposed of before the history goes");
}

void UndoHistory::RefuseWhileUnavailable(const char* call) const {
  if (fRunning) // [U5]
    THROW(kKVLErrUndo, std::string(call) + ": the undo history is running one of its actions");
  if (fClosed)
    THROW(kKVLErrUndo, std::string(call) + ": the document is closing");
}

void UndoHistory::AddAction(Steps steps) {
  assert(steps.undo && steps.redo && "[U3] a framework action can be undone and redone");
  RefuseWhileUnavailable("AddAction");
  Action action;
  action.steps = std::move(steps);
  Add(std::move(action));
}

void UndoHistory::AddPartAction(KVLPart* part, const KVLActionData& data) {
  KV_Part* realPart = part ? part->GetRealPart() : nullptr;
  assert(realPart && "[U3] a part action's part is live");
  RefuseWhileUnavailable("AddActionToHistory");
  Action action;
  action.part = part;
  action.data = std::make_unique<KVLActionData>(data);
  realPart->IncrementRefCount(fEnvironment); // [U3], given back in Dispose
  Add(std::move(action));
}

void UndoHistory::Add(Action action) {
  std::exception_ptr failure = DisposeFrom(fDone); // the undone actions can never be redone now
  fActions.push_back(std::move(action));
  ++fDone;
  if (fActions.size() > kMaxUndoActions) { // [U1]
    std::exception_ptr oldest = DisposeOldest();
    if (!failure)
      failure = oldest;
  }
  CheckAfterChange(*this, fActions.size());
  if (failure)
    std::rethrow_exception(failure);
}

bool UndoHistory::Undo() {
  RefuseWhileUnavailable("Undo");
  if (fDone == 0)
    return false;
  Run(fActions[fDone - 1], Step::kUndo);
  --fDone; // [U5]: only once the step returned
  CheckAfterChange(*this, fActions.size());
  return true;
}

bool UndoHistory::Redo() {
  RefuseWhileUnavailable("Redo");
  if (fDone == fActions.size())
    return false;
  Run(fActions[fDone], Step::kRedo);
  ++fDone; // [U5]
  CheckAfterChange(*this, fActions.size());
  return true;
}

std::size_t UndoHistory::UndoableCount() const { return fDone; }

std::size_t UndoHistory::RedoableCount() const { return fActions.size() - fDone; }

void UndoHistory::MarkSaved() {
  fSavedAt = fDone; // [U2]
  CheckAfterChange(*this, fActions.size());
}

bool UndoHistory::IsChanged() const { return fSavedAt != fDone; } // [U2]

void UndoHistory::Close() {
  assert(!fRunning && "[U5] the history is not closed from within one of its steps");
  const bool changed = IsChanged();
  fClosed = true;
  std::exception_ptr failure = DisposeFrom(0);
  fSavedAt = changed ? std::nullopt : std::optional<std::size_t>(0); // [U2]
  CheckAfterChange(*this, fActions.size());
  if (failure)
    std::rethrow_exception(failure);
}

void UndoHistory::Run(Action& action, Step step) {
  fRunning = true; // [U5]
  ScopeExit ran([this] { fRunning = false; });
  if (!action.part) {
    (step == Step::kUndo ? action.steps.undo : action.steps.redo)();
    return;
  }
  KV_Part* realPart = action.part->GetRealPart(); // [U3]
  if (step == Step::kUndo)
    realPart->UndoAction(fEnvironment, action.data.get());
  else
    realPart->RedoAction(fEnvironment, action.data.get());
}

std::exception_ptr UndoHistory::Dispose(Action& action, bool done) {
  fRunning = true; // [U5]
  ScopeExit ran([this] { fRunning = false; });
  std::exception_ptr failure;
  try {
    if (action.part) {
      KVLDoneState doneState(done ? kKVLTrue : kKVLFalse);
      action.part->GetRealPart()->DisposeActionState(fEnvironment, action.data.get(), &doneState);
    } else if (action.steps.forget) {
      action.steps.forget(done);
    }
  } catch (...) { failure = std::current_exception(); }
  if (action.part) {
    try {
      action.part->GetRealPart()->Release(fEnvironment); // [U4]: after its last call
    } catch (...) {
      if (!failure)
        failure = std::current_exception();
    }
  }
  return failure;
}

std::exception_ptr UndoHistory::DisposeFrom(std::size_t from) {
  std::exception_ptr first;
  while (fActions.size() > from) {
    Action action = std::move(fActions.back());
    fActions.pop_back(); // [U4]
    const bool done = fActions.size() < fDone;
    fDone = std::min(fDone, fActions.size()); // [U1]
    if (fSavedAt && *fSavedAt > fActions.size())
      fSavedAt.reset(); // [U2]: that state had this action in effect
    std::exception_ptr failure = Dispose(action, done);
    if (!first)
      first = failure;
  }
  return first;
}

std::exception_ptr UndoHistory::DisposeOldest() {
  assert(fDone > 0 && "[U1] the oldest action of a full history is in effect");
  Action action = std::move(fActions.front());
  fActions.erase(fActions.begin()); // [U4]
  --fDone;
  if (fSavedAt && *fSavedAt == 0)
    fSavedAt.reset(); // [U2]: saved before the action, which can no longer be undone
  else if (fSavedAt)
    --*fSavedAt;
  return Dispose(action, true);
}

void UndoHistory::CheckInvariants() const {
  assert(fActions.size() <= kMaxUndoActions && "[U1] the history keeps at most kMaxUndoActions");
  assert(fDone <= fActions.size() && "[U1] the actions in effect are among the history's");
  assert((!fSavedAt || *fSavedAt <= fActions.size()) && "[U2] the saved state is in the history");
  for ([[maybe_unused]] const Action& action : fActions) {
    assert((action.part ? action.part->GetRealPart() != nullptr
                        : action.steps.undo && action.steps.redo) &&
           "[U3] an action has its steps or its live part");
    assert((!action.part || action.data->GetSize() <= kMaxActionDataBytes) &&
           "[U3] a part action's data is within kMaxActionDataBytes");
  }
}
