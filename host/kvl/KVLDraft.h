//===- kvl/KVLDraft.h - A document's draft: units, frames, parts ----------===//
///
/// \file
/// A draft holds a document's storage units by ID, its frames and its parts.
/// Everything it hands out with "referenced" in its contract carries one
/// reference that the caller gives back with Release.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "kvl/KVLTypes.h"

class KVLDraft {
public:
  virtual ~KVLDraft() = default;

  /// The session the draft lives in; borrowed.
  virtual KVLSession* GetSession() = 0;

  /// A new, empty storage unit, referenced.
  virtual KVLStorageUnit* CreateStorageUnit() = 0;

  /// The storage unit with `id`, referenced.
  /// Raises kKVLErrInvalidID when the draft holds no unit with that ID.
  virtual KVLStorageUnit* GetStorageUnit(KVLID id) = 0;

  /// The frame whose storage unit has `id`, referenced; a stored frame is read
  /// on first use. Raises kKVLErrInvalidID when there is no such unit, and the
  /// error of the read when the unit holds no readable frame.
  virtual KVLFrame* GetFrame(KVLID id) = 0;

  /// Called by a part whose last reference has gone: the draft forgets it and
  /// frees the object. `part` is the part's proxy.
  virtual void ReleasePart(KVLPart* part) = 0;

  /// Opens a clone of units of this draft into `destination` (which may be
  /// this draft). The key groups the copies so that each unit is copied at
  /// most once; EndClone re-points references and closes the key.
  virtual KVLDraftKey BeginClone(KVLDraft* destination) = 0;

  /// Finishes the clone `key`: references between copies are re-pointed, weak
  /// references to units that were not copied are dropped.
  /// Raises kKVLErrCloneKey when `key` is not open.
  virtual void EndClone(KVLDraftKey key) = 0;

  /// Drops the clone `key` without finishing it; the copies made so far stay.
  virtual void AbortClone(KVLDraftKey key) = 0;
};
