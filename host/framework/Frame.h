//===- framework/Frame.h - A display frame --------------------------------===//
///
/// \file
/// The concrete frame. Its storage unit keeps (property "Kelvora:Property:*"
/// names are the implementation's): its shape as text "xLeft yBottom xRight
/// yTop", its view type and presentation as the strings of their tokens
/// (absent when unset), whether it is a root frame, a strong reference to
/// its part's storage unit, and the part info under
/// "Kelvora:Property:PartInfo", written by the part's WritePartInfo.
///
/// An embedded frame's unit also keeps a strong reference to its containing
/// frame's unit, its external transform as text "dx dy", and its frame group
/// and overlaid flag when they are not 0 and false (framework/DocumentForm.h).
///
/// A frame holds one reference on its part, and an embedded frame one on its
/// containing frame, which lists the frames embedded in it bottom to top
/// (without references: their containing part holds those). When its own
/// count reaches 0 it gives those references back and its draft frees it;
/// its storage unit stays in the document. A frame lists the facets showing it, at most one a
/// window (each window holds a reference on the frames it shows, so no frame
/// goes while a facet lists it); the facets keep that list themselves.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "kvl/KVLFrame.h"
#include "kvl/KVLPlatGraphics.h"
#include "runtime/som.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

class Facet;
class FrameOwner;

class Frame final : public KVLFrame {
public:
  /// Made only by its draft, with a reference count of 1 (the draft's). The
  /// frame takes a reference on `storageUnit`, given back when it is freed,
  /// and one on `part`'s object, given back when its count reaches 0.
  Frame(FrameOwner& draft, KVLStorageUnit* storageUnit, KVLPart* part, bool isRoot,
        const RECTL& shape);
  ~Frame() override;

  KVLStorageUnit* GetStorageUnit() override;
  KVLID GetID() override;
  KVLDraft* GetDraft() override;
  KVLPart* GetPart() override;
  KVLBoolean IsRoot() override;
  KVLPtr GetPartInfo() override;
  void SetPartInfo(KVLPtr partInfo) override;
  void IncrementRefCount() override;
  void Release() override;
  KVLULong GetRefCount() override;
  void SetDroppable(KVLBoolean isDroppable) override;
  KVLBoolean IsDroppable() override;
  KVLTypeToken GetViewType() override;
  void SetViewType(KVLTypeToken viewType) override;
  KVLTypeToken GetPresentation() override;
  void SetPresentation(KVLTypeToken presentation) override;
  KVLPlatShape* GetFrameShape() override;
  /// Writes shape, view type, presentation, root flag, part reference and,
  /// through the part's WritePartInfo, the part info.
  void Externalize() override;

  // KVLFrame, embedding
  /// Covariant: the containing frame is always one of the draft's frames.
  Frame* GetContainingFrame() override;
  KVLPlatTransform* GetExternalTransform() override;
  KVLID GetFrameGroup() override;
  KVLBoolean IsOverlaid() override;
  KVLPlatShape* RequestFrameShape(KVLPlatShape* shape) override;
  void ChangeExternalTransform(KVLPlatTransform* transform) override;
  void ChangeFrameShape(KVLPlatShape* shape) override;
  void MoveBelow(KVLFrame* sibling) override;

  /// The frames embedded in this one, bottom to top; borrowed.
  const std::vector<Frame*>& GetEmbeddedFrames() const;
  /// The external transform's offset: where the frame's origin lies in its
  /// containing frame's coordinates ((0,0) for a frame with none).
  POINTL GetExternalOffset();
  /// 1 for a frame with no containing frame, else 1 + its containing
  /// frame's depth; at most kMaxEmbeddingDepth.
  int GetDepth() const;
  /// The offset of `transform` when it is a translation by whole units
  /// within kMaxWindowSide either way, else nothing.
  static std::optional<POINTL> OffsetOfTranslation(KVLPlatTransform& transform);
  /// The same offset; raises kKVLErrInvalidFrame naming `call` for a null
  /// transform or one that is not such a translation.
  static POINTL TranslationOffsetOf(KVLPlatTransform* transform, const char* call);
  /// The rectangle of `shape`; raises kKVLErrInvalidFrame naming `call` for
  /// a null shape, one that is not a rectangle, or one no frame may have
  /// (IsFrameShape).
  static RECTL FrameRectangleOf(KVLPlatShape* shape, const char* call);
  /// Asserts the invariants of Frame.cpp that the frame shows ([R1], [R2],
  /// [R6] to [R8]), for it and its links to its containing and embedded
  /// frames.
  void CheckInvariants() const;

  /// Changes the frame's shape and tells the part (FrameShapeChanged) and
  /// the windows (DraftWindows::FrameShapeChanged): the windows first for a
  /// frame with no containing frame, the part first for an embedded one.
  void ChangeShape(const RECTL& shape);
  /// Changes the frame's view type and tells the part (ViewTypeChanged).
  void ChangeViewType(KVLTypeToken viewType);
  /// Changes the frame's presentation and tells the part
  /// (PresentationChanged).
  void ChangePresentation(KVLTypeToken presentation);
  /// Reads the part info back through the part's ReadPartInfo; called by the
  /// draft when it reads a stored frame.
  void InternalizePartInfo();

  /// How many bytes from a frame's start hold what a walk over many frames
  /// reads first, its part and part info (checked in Frame.cpp): a walk
  /// loads these ahead of the frame it is at.
  static constexpr std::size_t kLeadingBytes = 128;

private:
  friend class Draft; // reads stored frames
  friend class Facet; // links itself into fFacets while it lives

  /// The ID of the unit of the part that the frame stored in `storageUnit`
  /// displays. Raises kKVLErrInvalidID when the unit holds no frame.
  static KVLID StoredPartID(KVLStorageUnit* storageUnit);
  /// What a stored frame is made with, its part and part info aside.
  struct StoredState {
    bool isRoot;
    RECTL shape;
    KVLTypeToken viewType;
    KVLTypeToken presentation;
  };
  /// The state of the frame stored in `storageUnit`. Raises kKVLErrDocument
  /// when the stored shape is not four whole numbers or no frame's shape.
  static StoredState ReadStored(FrameOwner& draft, KVLStorageUnit* storageUnit);
  /// Where a stored frame is embedded.
  struct StoredEmbedding {
    KVLID containingFrame;
    POINTL offset;
    KVLID frameGroup;
    KVLBoolean isOverlaid;
  };
  /// The embedding stored in `storageUnit` (a frame's unit), or nothing for
  /// a frame with no containing frame. Raises kKVLErrDocument ("damaged
  /// document: frame N ...") when the containing frame's reference names no
  /// unit, the frame is a root frame, or its external transform is not a
  /// translation of whole units within kMaxWindowSide.
  static std::optional<StoredEmbedding> ReadStoredEmbedding(KVLStorageUnit* storageUnit);
  /// Whether `storageUnit` holds a frame (the reference to its part).
  static bool HoldsFrame(KVLStorageUnit* storageUnit);

  /// Embeds the frame on top of `containingFrame`'s embedded frames at
  /// `offset`, taking a reference on it ([R6]). The draft checks the limits
  /// first.
  void Embed(Frame* containingFrame, POINTL offset, KVLID frameGroup, KVLBoolean isOverlaid);
  /// Takes the frame out of its containing frame's embedded frames and
  /// gives back its reference on it ([R6]); the containing frame may go.
  void Unembed();
  /// Writes or removes the properties of an embedded frame ([R4]).
  void ExternalizeEmbedding();

  Environment* PartEnvironment();

  /// What only a frame in an embedding holds: where it is embedded and the
  /// frames embedded in it. A frame in none does without it (a pointer).
  struct Nesting {
    Frame* containingFrame = nullptr;   // [R6]
    std::vector<Frame*> embeddedFrames; // bottom to top, borrowed ([R6])
    KVLPlatTransform externalTransform; // [R7]
    KVLID frameGroup = kKVLNULLID;
    KVLBoolean overlaid = kKVLFalse;
  };
  /// The frame's nesting, made when it has none.
  Nesting& OwnNesting();
  Frame* ContainingFrame() const { return fNesting ? fNesting->containingFrame : nullptr; }

  FrameOwner& fDraft;
  KVLStorageUnit* fStorageUnit;
  KVLPart* fPart;
  KVLPtr fPartInfo = nullptr; // beside fPart: a walk over many frames reads both, one cache line
  bool fIsRoot;
  bool fListed = false;       // by its part, as far as the draft saw (Draft.cpp, [D5])
  bool fExternalized = false; // since the draft's Externalize began: each frame is written once
  /// While set, Externalize writes the frame as embedded in none and no
  /// root: its unit is being copied on its own (Draft::CopyFrameInto).
  /// Bits, with fDroppable, so that the count fits beside the flags.
  bool fWrittenDetached : 1 = false;
  bool fDroppable : 1 = false;
  KVLULong fRefCount = 1;
  KVLPlatShape fShape;
  KVLTypeToken fViewType = kKVLNullTypeToken;
  KVLTypeToken fPresentation = kKVLNullTypeToken;
  Facet* fFacets = nullptr; // the facets showing the frame, through Facet::fNextOfFrame
  /// Made on first need and kept while the frame lives, so that pointers to
  /// its transform stay valid; most frames of a large document never need it.
  std::unique_ptr<Nesting> fNesting;
};
