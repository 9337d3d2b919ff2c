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

  //===-- Embedding (SDK 1.1) ----------------------------------------------===//

  /// The frame this one is embedded in, borrowed; null for a frame with none
  /// (a window's root frame, a frame placed straight in a window).
  virtual KVLFrame* GetContainingFrame() = 0;
  /// The translation by whole units from this frame's coordinates to its
  /// containing frame's; borrowed, owned by the frame. The identity for a
  /// frame with no containing frame.
  virtual KVLPlatTransform* GetExternalTransform() = 0;
  /// The frame group and overlaid flag given when the frame was embedded
  /// (0 and kKVLFalse by default).
  virtual KVLID GetFrameGroup() = 0;
  virtual KVLBoolean IsOverlaid() = 0;

  /// Asks for `shape` (frame coordinates) as the frame's new shape. For an
  /// embedded frame the containing part's RequestFrameShape answers with a
  /// new shape that the frame takes over and deletes (null: refused, the
  /// shape stays); the frame takes the granted shape, its part gets
  /// FrameShapeChanged, then the containing part UsedShapeChanged. A frame
  /// placed in a window is granted `shape` as asked; a root frame is
  /// refused (its shape follows its window). Answers the frame's shape,
  /// borrowed. Raises kKVLErrInvalidFrame for a null shape or a granted
  /// shape that no frame may have (sides 1 to kMaxWindowSide, corners
  /// within kMaxWindowSide of the origin); the shape stays then.
  virtual KVLPlatShape* RequestFrameShape(KVLPlatShape* shape) = 0;
  /// Moves an embedded frame within its containing frame: `transform`, a
  /// translation by whole units, becomes its external transform, and the
  /// windows showing it refile its facets and tell the parts concerned.
  /// Raises kKVLErrInvalidFrame, changing nothing, for a frame with no
  /// containing frame, a null transform, one that is not a translation by
  /// whole units or an offset beyond kMaxWindowSide either way.
  virtual void ChangeExternalTransform(KVLPlatTransform* transform) = 0;
  /// Sets the frame's shape without asking (the containing part's doing):
  /// the frame copies `shape`, the windows refile their facets, and its
  /// part gets FrameShapeChanged. Raises kKVLErrInvalidFrame, changing
  /// nothing, for a null shape or one that no frame may have.
  virtual void ChangeFrameShape(KVLPlatShape* shape) = 0;
  /// Restacks an embedded frame among the frames embedded in its containing
  /// frame (the containing part's doing: it keeps their order): the frame
  /// goes just below `sibling`, or above them all when `sibling` is null.
  /// The windows showing the containing frame draw and hit test its facets
  /// in the new order, and tell ClipShapeChanged to each embedded facet
  /// whose clip changed. A frame already there changes nothing. Raises
  /// kKVLErrInvalidFrame, changing nothing, for a frame with no containing
  /// frame, or a `sibling` that is the frame itself or is not embedded in
  /// the same containing frame.
  virtual void MoveBelow(KVLFrame* sibling) = 0;
};
