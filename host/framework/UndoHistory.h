//===- framework/UndoHistory.h - One document's undo history --------------===//
///
/// \file
/// The actions done on one draft, oldest first, that a person can undo and
/// redo: the framework's own (each with its undo and redo steps) and those
/// parts add through the session's KVLUndo (kvl/KVLUndo.h), whose steps are
/// the part's UndoAction and RedoAction. Each draft has one: a command names
/// the document it acts on, and undo acts on that document alone.
///
/// The history also says whether the draft has changed since it was last
/// saved: it counts the actions done since then, a count that undo and redo
/// move, so undoing past a save marks the document changed again and redoing
/// back to it marks it unchanged.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

class KVLActionData;
class KVLPart;
struct Environment;

class UndoHistory {
public:
  /// An empty history of an unchanged draft; calls into parts are made with
  /// `ev`.
  explicit UndoHistory(Environment* ev);
  /// Asserts that no action is left undisposed (Close has run).
  ~UndoHistory();
  UndoHistory(const UndoHistory&) = delete;
  UndoHistory& operator=(const UndoHistory&) = delete;

  /// A framework action's steps. `undo` puts the draft back as it was before
  /// the action, `redo` does the action again; `forget`, which may be empty,
  /// runs once when the action leaves the history, with whether the action
  /// was in effect then (to give back what it kept, such as a removed frame).
  struct Steps {
    std::function<void()> undo;
    std::function<void()> redo;
    std::function<void(bool done)> forget;
  };

  /// Records a framework action that has just been done; asserts that both
  /// `undo` and `redo` are set. What leaves the history and the errors are
  /// as for AddPartAction.
  void AddAction(Steps steps);

  /// Records an action that `part` (a live part of this history's draft)
  /// has just done, with a copy of `data`; the history holds a reference on
  /// the part object until the action has left. The undone actions are
  /// disposed of first, newest first (not in effect); then, when the history
  /// holds more than kMaxUndoActions, the oldest (in effect). Raises
  /// kKVLErrUndo while one of the history's steps runs or once it is closed;
  /// nothing is added then. The first error of a step that disposes of an
  /// action passes on once the action is added and every action due has
  /// left.
  void AddPartAction(KVLPart* part, const KVLActionData& data);

  /// Undoes the newest action in effect; answers false when there is none.
  /// A step that raises leaves the history as it was, and its error passes
  /// on. Raises kKVLErrUndo while one of the history's steps runs.
  bool Undo();
  /// Redoes the action undone last; answers false when there is none. Errors
  /// as for Undo.
  bool Redo();
  /// How many actions Undo, and how many Redo, can take back in turn.
  std::size_t UndoableCount() const;
  std::size_t RedoableCount() const;

  /// The draft has just been saved: it is unchanged as it now stands.
  void MarkSaved();
  /// Whether the draft differs by this history's actions from what it was
  /// when last saved (or made, or opened).
  bool IsChanged() const;

  /// Disposes of every action, newest first, and takes no more (the draft is
  /// closing). Every action leaves even when a step raises; the first error
  /// then passes on.
  void Close();

  /// Asserts [U1] .. [U3] (UndoHistory.cpp).
  void CheckInvariants() const;

private:
  struct Action;
  enum class Step { kUndo, kRedo };
  /// Raises kKVLErrUndo while a step runs or once the history is closed.
  void RefuseWhileUnavailable(const char* call) const;
  void Add(Action action);
  /// Runs `step` of `action`, the history marked running ([U5]).
  void Run(Action& action, Step step);
  /// Disposes of `action`, which has left fActions ([U4]); answers the
  /// error of its step, if any.
  std::exception_ptr Dispose(Action& action, bool done);
  /// Disposes of fActions[from ..], newest first; answers the first error.
  std::exception_ptr DisposeFrom(std::size_t from);
  /// Disposes of the oldest action, which is in effect.
  std::exception_ptr DisposeOldest();

  Environment* fEnvironment;
  std::vector<Action> fActions;
  std::size_t fDone = 0;
  std::optional<std::size_t> fSavedAt = 0;
  bool fRunning = false;
  bool fClosed = false;
};
