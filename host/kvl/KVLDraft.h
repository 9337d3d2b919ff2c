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
  /// on first use. A stored embedded frame is read with its containing frame
  /// (read first if need be), its external transform, group and overlaid
  /// flag, and goes on top of its containing frame's embedded frames: a
  /// container that reads its list bottom to top restores its order.
  /// Raises kKVLErrInvalidID when there is no such unit, and the error of
  /// the read when the unit holds no readable frame (kKVLErrDocument for a
  /// damaged embedding: a containing frame that is not a frame, a cycle, a
  /// depth or a count beyond the limits).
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

  //===-- Embedding (SDK 1.1) ----------------------------------------------===//

  /// A new frame embedded in `containingFrame` (a frame of this draft),
  /// showing `part` (a part of this draft), referenced: the caller keeps
  /// that reference, e.g. in its list of embedded frames. In order: the
  /// frame is made in a new storage unit with a copy of `frameShape` and of
  /// `externalTransform` (null: the identity), it goes on top of its
  /// containing frame's embedded frames, its part gets AddDisplayFrame, and
  /// every window showing the containing frame makes the new frame's facet
  /// (the part gets FacetAdded). `viewType` and `presentation` may be
  /// kKVLNullTypeToken. Raises kKVLErrInvalidFrame, making nothing, for a
  /// null containing frame, shape or part, one of another draft, a shape no
  /// frame may have, a transform that is not a translation by whole units
  /// within kMaxWindowSide, a depth beyond kMaxEmbeddingDepth or a
  /// containing frame that embeds kMaxEmbeddedFrames already. An error of
  /// AddDisplayFrame passes through, with nothing made.
  virtual KVLFrame* CreateFrame(KVLFrame* containingFrame, KVLPlatShape* frameShape,
                                KVLPlatTransform* externalTransform, KVLPart* part,
                                KVLTypeToken viewType, KVLTypeToken presentation,
                                KVLID frameGroupID, KVLBoolean isOverlaid) = 0;
  /// Takes the embedded `frame` out: in every window its facet and those
  /// below it go (each part gets FacetRemoved), its part gets
  /// RemoveDisplayFrame, and it leaves its containing frame's embedded
  /// frames. The caller then gives back its own reference. Raises
  /// kKVLErrInvalidFrame, changing nothing, for a null frame, one of another
  /// draft or one with no containing frame; an error of RemoveDisplayFrame
  /// passes through after the facets went.
  virtual void RemoveFrame(KVLFrame* frame) = 0;
};
