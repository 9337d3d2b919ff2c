//===- kvl/KVLArbitrator.h - Who owns which focus -------------------------===//
#pragma once

#include "kvl/KVLTypes.h"

class KVLArbitrator {
public:
  virtual ~KVLArbitrator() = default;

  /// Asks for every focus of `focusSet` for `frame`. Granted only when each
  /// focus is free, already `frame`'s, or held by a frame whose part agrees to
  /// give it up (BeginRelinquishFocus); then each previous owner's part gets
  /// CommitRelinquishFocus and ownership moves to `frame`. On a refusal the
  /// parts that had agreed get AbortRelinquishFocus and nothing moves. The
  /// requester is not notified either way.
  virtual KVLBoolean RequestFocusSet(KVLFocusSet* focusSet, KVLFrame* frame) = 0;

  /// Frees the foci of `focusSet` that `frame` owns, notifying nobody.
  virtual void RelinquishFocusSet(KVLFocusSet* focusSet, KVLFrame* frame) = 0;

  /// The frame that owns `focus`, or null.
  virtual KVLFrame* GetFocusOwner(KVLTypeToken focus) = 0;
};
