//===- kvl/KVLFrame.h - A display frame of a part -------------------------===//
#pragma once

#include "kvl/KVLTypes.h"

class KVLFrame {
public:
  virtual ~KVLFrame() = default;

  /// The unit the frame keeps its state in; borrowed.
  virtual KVLStorageUnit* GetStorageUnit() = 0;
  /// The ID of that unit, which is also the frame's ID.
  virtual KVLID GetID() = 0;
  virtual KVLDraft* GetDraft() = 0;

  /// The part the frame displays (its proxy); borrowed.
  virtual KVLPart* GetPart() = 0;
  /// Whether the frame is the root frame of a window.
  virtual KVLBoolean IsRoot() = 0;

  /// The part's word kept with the frame: what SetPartInfo stored, or null.
  virtual KVLPtr GetPartInfo() = 0;
  virtual void SetPartInfo(KVLPtr partInfo) = 0;

  /// Reference counting; the frame is closed when its count reaches 0.
  virtual void IncrementRefCount() = 0;
  virtual void Release() = 0;
  virtual KVLULong GetRefCount() = 0;

  virtual void SetDroppable(KVLBoolean isDroppable) = 0;
  virtual KVLBoolean IsDroppable() = 0;

  /// kKVLNullTypeToken while unset.
  virtual KVLTypeToken GetViewType() = 0;
  virtual void SetViewType(KVLTypeToken viewType) = 0;
  virtual KVLTypeToken GetPresentation() = 0;
  virtual void SetPresentation(KVLTypeToken presentation) = 0;

  /// The frame's shape in frame coordinates; borrowed, owned by the frame.
  virtual KVLPlatShape* GetFrameShape() = 0;

  /// Writes the frame's state, part info included, into its storage unit.
  virtual void Externalize() = 0;
};
