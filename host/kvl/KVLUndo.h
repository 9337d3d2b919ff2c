//===- kvl/KVLUndo.h - A part's actions in its document's undo history ----===//
///
/// \file
/// A part that changes its content on a person's behalf adds the change to
/// the undo history of its document: the session's GetUndo()->
/// AddActionToHistory(proxy, &data). The history keeps a copy of the data and
/// hands that copy back to the part's own methods:
///  - UndoAction(actionState): the person undoes the action; put the content
///    back as it was before it.
///  - RedoAction(actionState): the person redoes it; do it again.
///  - DisposeActionState(actionState, doneState): the action leaves the
///    history (the oldest falls off the bounded history, a new action after
///    undos clears those undone, the document closes). Free what the data
///    refers to; doneState->IsDone() says whether the action was in effect
///    then. Called exactly once per action added, and last.
/// Each document has a history of its own, which the framework's own actions
/// (embedding, moving, resizing, removing frames) share; it lives as long as
/// the document is open and is not saved with it, so WriteActionState and
/// ReadActionState are never called.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "kvl/KVLTypes.h"

#include <cstdint>
#include <vector>

/// What a part records of one action: a block of bytes of the part's own
/// layout (the values it changed, or a key into state the part keeps itself,
/// freed in DisposeActionState). At most kMaxActionDataBytes
/// (support/Limits.h) bytes.
class KVLActionData {
public:
  /// A copy of the `size` bytes at `bytes` (which may be null when `size` is
  /// 0). Raises kKVLErrIllegalNullInput for null bytes of a nonzero size and
  /// kKVLErrOutOfRange for a size above kMaxActionDataBytes.
  KVLActionData(const void* bytes, KVLULong size);
  KVLActionData(const KVLActionData& other);
  KVLActionData& operator=(const KVLActionData&) = delete;
  virtual ~KVLActionData(); // in the platform library, with the class's other code

  /// The bytes; valid while this object lives. Null when there are none.
  const void* GetBytes() const;
  KVLULong GetSize() const;

private:
  std::vector<std::uint8_t> fBytes;
};

/// Whether an action was in effect when the history let it go.
class KVLDoneState {
public:
  explicit KVLDoneState(KVLBoolean done);
  virtual ~KVLDoneState();

  /// kKVLTrue when the action was done (or redone) at the time, kKVLFalse when
  /// it had been undone.
  KVLBoolean IsDone() const;

private:
  KVLBoolean fDone;
};

/// The session's undo service, as parts see it (KVLSession::GetUndo).
class KVLUndo {
public:
  virtual ~KVLUndo();

  /// Adds an action that `whichPart` (the part's proxy, GetProxy) has just
  /// done to the history of the document the part is in, with a copy of
  /// `actionData`. Undone actions of that history are disposed of first
  /// (DisposeActionState with IsDone() false, the newest first); when the
  /// history is full its oldest action is disposed of (IsDone() true).
  /// Raises kKVLErrIllegalNullInput for a null argument, kKVLErrInvalidID
  /// when the part is not a live part of a document open in this session,
  /// and kKVLErrUndo while one of that history's actions runs (a part may
  /// not add an action from its UndoAction, RedoAction or
  /// DisposeActionState) or once its document is closing; nothing is added
  /// then. An error a part's DisposeActionState raises passes on once the
  /// action is added.
  virtual void AddActionToHistory(KVLPart* whichPart, const KVLActionData* actionData) = 0;
};
