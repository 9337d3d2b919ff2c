//===- framework/Frame.cpp - A display frame ------------------------------===//
//
// Invariants:
//  [R1] fRefCount counts the references held on the frame: its draft's, from
//       its making to the draft's Close, its part's while the part lists it,
//       and those of callers. When it reaches 0 the draft frees the frame.
//  [R2] From construction until its count reaches 0 the frame holds one
//       reference on its part object; from construction to destruction one
//       on its storage unit.
//  [R3] fPartInfo belongs to the part; the frame only keeps the pointer.
//  [R4] Externalize writes every property afresh (removed, then written), so
//       a second call gives the same bytes and a shorter value leaves nothing
//       of a longer one behind.
//  [R5] No focus is owned by a frame that is gone: the destructor frees the
//       frame's foci in the session's arbitrator, which outlives every draft.
//  [R6] While its containing frame is set, the frame holds one reference on
//       it and stands exactly once in its embedded frames; every frame in a
//       frame's embedded frames names it as its containing frame. A root
//       frame has no containing frame. So a containing frame outlives the
//       frames embedded in it, and a frame leaves the list as it goes.
//  [R7] The external transform is a translation by whole units, each at most
//       kMaxWindowSide either way; the identity while the frame has no
//       containing frame.
//  [R8] GetDepth() is at most kMaxEmbeddingDepth and a frame embeds at most
//       kMaxEmbeddedFrames frames: following containing frames ends, so
//       they form no cycle, and every walk over the tree stays short.
//
//===----------------------------------------------------------------------===//

#include "framework/Frame.h"

#include "framework/Arbitrator.h"
#include "framework/DraftWindows.h"
#include "framework/FrameOwner.h"
#include "framework/Limits.h"
#include "framework/SessionServices.h"
#include "framework/DocumentForm.h"
#include "framework/storage/StorageUnit.h"
#include "framework/storage/WholeValue.h"
#include "kvl/KVLError.h"
#include "kvl/KVLPart.h"
#include "kvl/KVLStdProps.h"
#include "kvl/KVLStorageUnit.h"
#include "kvl/KVLStorageUnitView.h"
#include "part/KV_Part.h"
#include "support/SelfCheck.h"
#include "support/Text.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <charconv>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace {

/// Takes `frame` out of `frames`, where it stands once ([R6]). Searched
/// from the top: frames mostly go in the reverse of the order they came.
void Unlist(std::vector<Frame*>& frames, Frame* frame) {
  const auto found = std::find(frames.rbegin(), frames.rend(), frame);
  assert(found != frames.rend() && "[R6] an embedded frame stands in its containing frame's list");
  frames.erase(std::next(found).base());
}

/// Every property is rewritten whole ([R4]).
void ReplaceText(KVLStorageUnit* unit, KVLPropertyName property, std::string_view text) {
  ReplaceValue(unit, property, kKVLISOString, static_cast<KVLULong>(text.size()), text.data());
}

/// The bytes of a value where the unit keeps them, "" when it is missing:
/// reading a frame looks each value up once and copies none.
std::string_view StoredBytes(KVLStorageUnit* unit, KVLPropertyName property,
                             KVLValueType valueType) {
  return AsStorageUnit(unit).BytesOfValue(property, valueType);
}

/// The whole value as text; "" when it is missing.
std::string ReadText(KVLStorageUnit* unit, KVLPropertyName property) {
  return std::string(StoredBytes(unit, property, kKVLISOString));
}

/// The fixed-size value, or nothing when the stored value has another size.
template <class T>
std::optional<T> ReadFixed(KVLStorageUnit* unit, KVLPropertyName property, KVLValueType valueType) {
  const std::string_view bytes = StoredBytes(unit, property, valueType);
  T value{};
  if (bytes.size() != sizeof value)
    return std::nullopt;
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

/// A value a frame writes: an empty one is no value (the property goes).
struct StoredValue {
  KVLPropertyName property;
  KVLValueType type;
  std::string_view bytes;
};

template <class T> std::string_view BytesOf(const T& value) {
  return {reinterpret_cast<const char*>(&value), sizeof value};
}

/// Whether `unit` holds the non-empty ones of `written` as its first
/// properties, in that order, each as its one value, and after them at
/// most the part info, which a frame writes last: then writing them again
/// (each moved last, in this order) would leave the unit as it is [R4].
bool HoldsAlready(KVLStorageUnit& unit, std::span<const StoredValue> written) {
  const std::vector<UnitProperty>& properties = AsStorageUnit(&unit).Content().properties;
  std::size_t next = 0;
  for (const StoredValue& value : written) {
    if (value.bytes.empty())
      continue;
    if (next == properties.size())
      return false;
    const UnitProperty& property = properties[next++];
    if (property.name != InternedText(value.property) || property.values.size() != 1 ||
        property.values[0].type != InternedText(value.type) ||
        std::string_view(reinterpret_cast<const char*>(property.values[0].data.data()),
                         property.values[0].data.size()) != value.bytes)
      return false;
  }
  return next == properties.size() ||
         (next + 1 == properties.size() && properties[next].name == InternedText(kKVLPropPartInfo));
}

/// What a damaged stored frame's message starts with; made only to raise.
std::string DamagedFrame(KVLStorageUnit* unit) {
  return "damaged document: frame " + std::to_string(unit->GetID());
}

/// The token's string as stored: "" for an unset token.
std::string_view TextOfToken(KVLSession& session, KVLTypeToken token) {
  const char* text = token == kKVLNullTypeToken ? nullptr : session.GetString(token);
  return text ? text : "";
}

/// The token of a stored text, up to its first NUL as the session takes
/// it; a short text is made a C string on the stack, not on the heap.
KVLTypeToken TokenOfText(KVLSession& session, std::string_view text) {
  if (text.empty())
    return kKVLNullTypeToken;
  std::array<char, 64> shortText;
  if (text.size() >= shortText.size())
    return session.Tokenize(std::string(text).c_str());
  std::memcpy(shortText.data(), text.data(), text.size());
  shortText[text.size()] = '\0';
  return session.Tokenize(shortText.data());
}

} // namespace

Frame::Frame(FrameOwner& draft, KVLStorageUnit* storageUnit, KVLPart* part, bool isRoot,
             const RECTL& shape)
    : fDraft(draft), fStorageUnit(storageUnit), fPart(part), fIsRoot(isRoot), fShape(shape) {
  // Frame is not standard-layout (it has virtual members), but its members
  // lie in declaration order after its vtable pointer, so offsetof holds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  static_assert(offsetof(Frame, fPart) + sizeof fPart <= kLeadingBytes &&
                    offsetof(Frame, fPartInfo) + sizeof fPartInfo <= kLeadingBytes,
                "a frame's part and part info lie in its leading bytes");
#pragma GCC diagnostic pop
  assert(storageUnit && "a frame needs its storage unit");
  assert(part && part->GetRealPart() && "a frame needs a live part");
  fStorageUnit->IncrementRefCount(); // [R2]
  fPart->GetRealPart()->IncrementRefCount(PartEnvironment());
}

Frame::~Frame() {
  assert(!fFacets && "a frame shown in a window is referenced by it, so it cannot go");
  fDraft.GetOwningSession().GetFocusArbitrator().ForgetFrame(this); // [R5]
  fStorageUnit->Release();                                          // [R2]
}

Environment* Frame::PartEnvironment() { return fDraft.GetOwningSession().GetEnvironment(); }

KVLStorageUnit* Frame::GetStorageUnit() { return fStorageUnit; }

KVLID Frame::GetID() { return fStorageUnit->GetID(); }

KVLDraft* Frame::GetDraft() { return &fDraft; }

KVLPart* Frame::GetPart() { return fPart; }

KVLBoolean Frame::IsRoot() { return fIsRoot ? kKVLTrue : kKVLFalse; }

KVLPtr Frame::GetPartInfo() { return fPartInfo; }

void Frame::SetPartInfo(KVLPtr partInfo) { fPartInfo = partInfo; } // [R3]

void Frame::IncrementRefCount() { ++fRefCount; }

void Frame::Release() {
  assert(fRefCount > 0 && "a frame was released more often than it was referenced");
  if (--fRefCount > 0) // [R1]
    return;
  assert(fPart->GetRealPart() && "a frame's part went before the frame gave it back");
  assert(GetEmbeddedFrames().empty() && "[R6] a frame goes after the frames embedded in it");
  Frame* containingFrame = ContainingFrame();
  if (containingFrame) // [R6]: out of its list now, its reference given back last
    Unlist(containingFrame->fNesting->embeddedFrames, this);
  fPart->GetRealPart()->Release(PartEnvironment()); // [R2]
  fDraft.FreeFrame(this);                           // the frame is gone after this
  if (containingFrame)
    containingFrame->Release();
}

KVLULong Frame::GetRefCount() { return fRefCount; }

void Frame::SetDroppable(KVLBoolean isDroppable) { fDroppable = isDroppable != kKVLFalse; }

KVLBoolean Frame::IsDroppable() { return fDroppable ? kKVLTrue : kKVLFalse; }

KVLTypeToken Frame::GetViewType() { return fViewType; }

void Frame::SetViewType(KVLTypeToken viewType) { fViewType = viewType; }

KVLTypeToken Frame::GetPresentation() { return fPresentation; }

void Frame::SetPresentation(KVLTypeToken presentation) { fPresentation = presentation; }

KVLPlatShape* Frame::GetFrameShape() { return &fShape; }

Frame* Frame::GetContainingFrame() { return ContainingFrame(); }

KVLPlatTransform* Frame::GetExternalTransform() { return &OwnNesting().externalTransform; }

KVLID Frame::GetFrameGroup() { return fNesting ? fNesting->frameGroup : kKVLNULLID; }

KVLBoolean Frame::IsOverlaid() { return fNesting ? fNesting->overlaid : kKVLFalse; }

const std::vector<Frame*>& Frame::GetEmbeddedFrames() const {
  static const std::vector<Frame*> none;
  return fNesting ? fNesting->embeddedFrames : none;
}

Frame::Nesting& Frame::OwnNesting() {
  if (!fNesting)
    fNesting = std::make_unique<Nesting>(); // [R7]: the identity
  return *fNesting;
}

POINTL Frame::GetExternalOffset() {
  if (!fNesting)
    return POINTL{0, 0}; // [R7]
  const MATRIXLF& m = *fNesting->externalTransform.GetPlatformTransform();
  return POINTL{m.lM31, m.lM32}; // [R7]: a translation
}

int Frame::GetDepth() const {
  int depth = 1;
  for (const Frame* up = ContainingFrame(); up; up = up->ContainingFrame())
    ++depth; // ends within kMaxEmbeddingDepth steps ([R8])
  return depth;
}

std::optional<POINTL> Frame::OffsetOfTranslation(KVLPlatTransform& transform) {
  const MATRIXLF& m = *transform.GetPlatformTransform();
  const bool isTranslation = m.fxM11 == 1 && m.fxM12 == 0 && m.lM13 == 0 && m.fxM21 == 0 &&
                             m.fxM22 == 1 && m.lM23 == 0 && m.lM33 == 1;
  auto near = [](LONG offset) { return offset >= -kMaxWindowSide && offset <= kMaxWindowSide; };
  if (!isTranslation || !near(m.lM31) || !near(m.lM32))
    return std::nullopt;
  return POINTL{m.lM31, m.lM32};
}

RECTL Frame::FrameRectangleOf(KVLPlatShape* shape, const char* call) {
  if (!shape)
    THROW(kKVLErrInvalidFrame, std::string(call) + ": no shape");
  const RECTL box = shape->GetBoundingBox();
  if (!shape->IsRectangle() || !IsFrameShape(box))
    THROW(kKVLErrInvalidFrame,
          std::string(call) + ": a frame's shape is a rectangle with sides 1 to " +
              std::to_string(kMaxWindowSide) + " and corners within " +
              std::to_string(kMaxWindowSide) + " of the origin, not " + TextOfShape(box));
  return box;
}

POINTL Frame::TranslationOffsetOf(KVLPlatTransform* transform, const char* call) {
  const std::optional<POINTL> offset = transform ? OffsetOfTranslation(*transform) : std::nullopt;
  if (!offset)
    THROW(kKVLErrInvalidFrame, std::string(call) +
                                   ": an embedded frame's transform is a translation by whole "
                                   "units within " +
                                   std::to_string(kMaxWindowSide));
  return *offset;
}

KVLPlatShape* Frame::RequestFrameShape(KVLPlatShape* shape) {
  if (!shape)
    THROW(kKVLErrInvalidFrame, "RequestFrameShape: no shape");
  if (fIsRoot)
    return &fShape; // a root frame's shape follows its window
  if (!ContainingFrame()) {
    ChangeShape(FrameRectangleOf(shape, "RequestFrameShape"));
    return &fShape;
  }
  KV_Part* container = ContainingFrame()->fPart->GetRealPart();
  KVLPlatShape* answer = container->RequestFrameShape(PartEnvironment(), this, shape);
  // Ours to delete, unless the part broke the rule and answered the shape
  // asked for, which stays the caller's.
  const std::unique_ptr<KVLPlatShape> granted(answer == shape ? nullptr : answer);
  if (!answer)
    return &fShape;
  ChangeShape(FrameRectangleOf(answer, "RequestFrameShape (the shape granted)"));
  container->UsedShapeChanged(PartEnvironment(), this); // the used shape is the frame shape
  return &fShape;
}

void Frame::ChangeExternalTransform(KVLPlatTransform* transform) {
  if (!ContainingFrame())
    THROW(kKVLErrInvalidFrame,
          "ChangeExternalTransform: frame " + std::to_string(GetID()) + " is not embedded");
  const POINTL offset = TranslationOffsetOf(transform, "ChangeExternalTransform");
  fNesting->externalTransform = KVLPlatTransform::Translation(offset.x, offset.y); // [R7]
  fDraft.GetOwningSession().GetDraftWindows().FrameMoved(this);
  CheckAfterChange(*this, GetEmbeddedFrames().size());
}

void Frame::MoveBelow(KVLFrame* sibling) {
  Frame* containingFrame = ContainingFrame();
  if (!containingFrame)
    THROW(kKVLErrInvalidFrame, "MoveBelow: frame " + std::to_string(GetID()) + " is not embedded");
  std::vector<Frame*>& siblings = containingFrame->fNesting->embeddedFrames;
  const auto placeOf = [&siblings](KVLFrame* frame) {
    return std::find(siblings.begin(), siblings.end(), frame);
  };
  if (sibling == this || (sibling && placeOf(sibling) == siblings.end()))
    THROW(kKVLErrInvalidFrame, "MoveBelow: the frame to go below is not another frame embedded "
                               "in the containing frame of frame " +
                                   std::to_string(GetID()));
  const auto from = placeOf(this);
  if (std::next(from) == (sibling ? placeOf(sibling) : siblings.end()))
    return; // there already
  siblings.erase(from); // [R6]: it stood once, and stands once again
  siblings.insert(sibling ? placeOf(sibling) : siblings.end(), this);
  fDraft.GetOwningSession().GetDraftWindows().FrameRestacked(this);
  CheckAfterChange(*containingFrame, siblings.size());
}

void Frame::ChangeFrameShape(KVLPlatShape* shape) {
  if (fIsRoot)
    THROW(kKVLErrInvalidFrame, "ChangeFrameShape: frame " + std::to_string(GetID()) +
                                   " is a root frame, whose shape follows its window");
  ChangeShape(FrameRectangleOf(shape, "ChangeFrameShape"));
}

void Frame::Embed(Frame* containingFrame, POINTL offset, KVLID frameGroup, KVLBoolean isOverlaid) {
  assert(!ContainingFrame() && !fIsRoot && "Embed: a frame is embedded once, and never a root");
  assert(containingFrame->GetDepth() < kMaxEmbeddingDepth &&
         containingFrame->GetEmbeddedFrames().size() < kMaxEmbeddedFrames &&
         "Embed: the draft checks the limits first ([R8])");
  containingFrame->IncrementRefCount(); // [R6]
  std::vector<Frame*>& siblings = containingFrame->OwnNesting().embeddedFrames;
  siblings.push_back(this);
  Nesting& nesting = OwnNesting();
  nesting.containingFrame = containingFrame;
  nesting.externalTransform = KVLPlatTransform::Translation(offset.x, offset.y); // [R7]
  nesting.frameGroup = frameGroup;
  nesting.overlaid = isOverlaid;
  CheckAfterChange(*containingFrame, siblings.size());
}

void Frame::Unembed() {
  assert(ContainingFrame() && "Unembed: the frame is embedded");
  Nesting& nesting = *fNesting;
  Frame* containingFrame = std::exchange(nesting.containingFrame, nullptr);
  std::vector<Frame*>& siblings = containingFrame->fNesting->embeddedFrames;
  Unlist(siblings, this);                          // [R6]
  nesting.externalTransform = KVLPlatTransform(); // [R7]
  nesting.frameGroup = kKVLNULLID;
  nesting.overlaid = kKVLFalse;
  CheckAfterChange(*containingFrame, siblings.size());
  containingFrame->Release(); // last: it may go
}

void Frame::CheckInvariants() const {
#ifndef NDEBUG
  assert(fRefCount > 0 && "[R1] a live frame is referenced");
  assert(fPart->GetRealPart() && "[R2] a live frame holds its part object");
  const Frame* containingFrame = ContainingFrame();
  if (containingFrame) {
    assert(!fIsRoot && "[R6] a root frame is not embedded");
    assert(containingFrame->fRefCount > 0 && "[R6] a frame holds a reference on its container");
    const std::vector<Frame*>& siblings = containingFrame->GetEmbeddedFrames();
    assert(std::count(siblings.begin(), siblings.end(), this) == 1 &&
           "[R6] an embedded frame stands once in its containing frame's list");
  }
  for (const Frame* embedded : GetEmbeddedFrames())
    assert(embedded->ContainingFrame() == this &&
           "[R6] a listed embedded frame names its containing frame");
  KVLPlatTransform transform = fNesting ? fNesting->externalTransform : KVLPlatTransform();
  const std::optional<POINTL> offset = OffsetOfTranslation(transform);
  assert(offset && "[R7] the external transform is a whole-unit translation within bounds");
  assert((containingFrame || (offset->x == 0 && offset->y == 0)) &&
         "[R7] a frame with no containing frame has the identity");
  assert(GetDepth() <= kMaxEmbeddingDepth && "[R8] the embedding depth is within its limit");
  assert(GetEmbeddedFrames().size() <= kMaxEmbeddedFrames &&
         "[R8] a frame embeds at most kMaxEmbeddedFrames");
#endif
}

void Frame::Externalize() {
  SessionServices& session = fDraft.GetOwningSession();
  const std::string shape = TextOfShape(fShape.GetBoundingBox());
  const std::string_view viewType = TextOfToken(session, fViewType);
  const std::string_view presentation = TextOfToken(session, fPresentation);
  const KVLBoolean isRoot = IsRoot() && !fWrittenDetached;
  KVLStorageUnit* partUnit = fDraft.GetStorageUnit(fPart->GetID());
  const KVLStorageUnitRef partRef = fStorageUnit->GetStrongStorageUnitRef(partUnit);
  partUnit->Release();
  const StoredValue written[] = {
      {kPropFrameShape, kKVLISOString, shape},
      {kPropViewType, kKVLISOString, viewType},
      {kPropPresentation, kKVLISOString, presentation},
      {kPropIsRoot, kTypeBoolean, BytesOf(isRoot)},
      {kPropFramePart, kTypeStrongRef, BytesOf(partRef)},
  };
  // Writing them again would give the same content: a frame saved or read
  // unchanged, most frames of a save, skips it (an embedding is written).
  if (ContainingFrame() || !HoldsAlready(*fStorageUnit, written)) {
    for (const StoredValue& value : written)
      ReplaceValue(fStorageUnit, value.property, value.type, value.bytes.size(), value.bytes.data());
    ExternalizeEmbedding();
  }

  // The part writes into a fresh value, so a shorter record leaves no old bytes.
  fStorageUnit->AddProperty(kKVLPropPartInfo)->Remove();
  KVLStorageUnitView view(fStorageUnit, kKVLPropPartInfo, kKVLPartInfoType);
  fPart->GetRealPart()->WritePartInfo(PartEnvironment(), fPartInfo, &view);
  fExternalized = true;
}

void Frame::ExternalizeEmbedding() {
  // Nothing of an embedding, so such a frame keeps its bytes ([R4]); nor
  // for a copy, which must not take its containing frames along.
  Frame* containingFrame = ContainingFrame();
  if (!containingFrame || fWrittenDetached) {
    for (KVLPropertyName property :
         {kPropContainingFrame, kPropExternalTransform, kKVLPropFrameGroup, kPropOverlaid})
      ReplaceValue(fStorageUnit, property, kTypeBoolean, 0, nullptr); // no bytes: removed
    if (containingFrame) // a clone follows held strong references, values or not
      fStorageUnit->RemoveStorageUnitRef(
          fStorageUnit->GetStrongStorageUnitRef(containingFrame->fStorageUnit));
    return;
  }
  const KVLStorageUnitRef containingRef =
      fStorageUnit->GetStrongStorageUnitRef(containingFrame->fStorageUnit);
  ReplaceValue(fStorageUnit, kPropContainingFrame, kTypeStrongRef, sizeof containingRef,
               &containingRef);
  ReplaceText(fStorageUnit, kPropExternalTransform, TextOfOffset(GetExternalOffset()));
  const KVLULong group = fNesting->frameGroup;
  const KVLBoolean overlaid = fNesting->overlaid;
  ReplaceValue(fStorageUnit, kKVLPropFrameGroup, kKVLULong, group ? sizeof group : 0, &group);
  ReplaceValue(fStorageUnit, kPropOverlaid, kTypeBoolean, overlaid ? sizeof overlaid : 0,
               &overlaid);
}

void Frame::ChangeShape(const RECTL& shape) {
  fShape.SetRectangle(shape);
  DraftWindows& windows = fDraft.GetOwningSession().GetDraftWindows();
  if (!ContainingFrame()) {
    windows.FrameShapeChanged(this); // before the part hears of it
    fPart->GetRealPart()->FrameShapeChanged(PartEnvironment(), this);
    return;
  }
  // Embedded: the part first, then the windows refile the facets and tell
  // those whose clip changed (ClipShapeChanged), as the call order says.
  fPart->GetRealPart()->FrameShapeChanged(PartEnvironment(), this);
  windows.FrameShapeChanged(this);
}

void Frame::ChangeViewType(KVLTypeToken viewType) {
  fViewType = viewType;
  fPart->GetRealPart()->ViewTypeChanged(PartEnvironment(), this);
}

void Frame::ChangePresentation(KVLTypeToken presentation) {
  fPresentation = presentation;
  fPart->GetRealPart()->PresentationChanged(PartEnvironment(), this);
}

void Frame::InternalizePartInfo() {
  assert(!fPartInfo && "a frame's part info is read once, when the frame is read");
  KVLStorageUnitView view(fStorageUnit, kKVLPropPartInfo, kKVLPartInfoType);
  fPartInfo = fPart->GetRealPart()->ReadPartInfo(PartEnvironment(), this, &view);
}

KVLID Frame::StoredPartID(KVLStorageUnit* storageUnit) {
  const std::optional<KVLStorageUnitRef> partRef =
      ReadFixed<KVLStorageUnitRef>(storageUnit, kPropFramePart, kTypeStrongRef);
  if (!partRef || !storageUnit->IsValidStorageUnitRef(*partRef)) // as HoldsFrame
    THROW(kKVLErrInvalidID,
          "storage unit " + std::to_string(storageUnit->GetID()) + " holds no frame");
  return storageUnit->GetIDFromStorageUnitRef(*partRef);
}

bool Frame::HoldsFrame(KVLStorageUnit* storageUnit) {
  const std::optional<KVLStorageUnitRef> partRef =
      ReadFixed<KVLStorageUnitRef>(storageUnit, kPropFramePart, kTypeStrongRef);
  return partRef && storageUnit->IsValidStorageUnitRef(*partRef);
}

std::optional<Frame::StoredEmbedding> Frame::ReadStoredEmbedding(KVLStorageUnit* storageUnit) {
  const std::optional<KVLStorageUnitRef> containingRef =
      ReadFixed<KVLStorageUnitRef>(storageUnit, kPropContainingFrame, kTypeStrongRef);
  if (!containingRef) {
    if (!StoredBytes(storageUnit, kPropContainingFrame, kTypeStrongRef).empty() ||
        !StoredBytes(storageUnit, kPropExternalTransform, kKVLISOString).empty())
      THROW(kKVLErrDocument, DamagedFrame(storageUnit) + " has no readable containing frame");
    return std::nullopt;
  }
  const std::string frameName = DamagedFrame(storageUnit);
  if (!storageUnit->IsValidStorageUnitRef(*containingRef))
    THROW(kKVLErrDocument, frameName + "'s containing frame names no unit");
  if (ReadFixed<KVLBoolean>(storageUnit, kPropIsRoot, kTypeBoolean).value_or(kKVLFalse))
    THROW(kKVLErrDocument, frameName + " is a root frame and embedded");
  const std::string transformText = ReadText(storageUnit, kPropExternalTransform);
  std::optional<POINTL> offset = ParseOffset(transformText);
  if (offset) {
    KVLPlatTransform transform = KVLPlatTransform::Translation(offset->x, offset->y);
    offset = OffsetOfTranslation(transform);
  }
  if (!offset)
    THROW(kKVLErrDocument, frameName + " has the external transform \"" +
                               MaskControlCharacters(transformText) +
                               "\": it is \"dx dy\", each within " +
                               std::to_string(kMaxWindowSide));
  return StoredEmbedding{
      storageUnit->GetIDFromStorageUnitRef(*containingRef), *offset,
      ReadFixed<KVLULong>(storageUnit, kKVLPropFrameGroup, kKVLULong).value_or(kKVLNULLID),
      ReadFixed<KVLBoolean>(storageUnit, kPropOverlaid, kTypeBoolean).value_or(kKVLFalse)};
}

Frame::StoredState Frame::ReadStored(FrameOwner& draft, KVLStorageUnit* storageUnit) {
  const std::string shapeText = ReadText(storageUnit, kPropFrameShape);
  const std::optional<RECTL> shape = ParseShape(shapeText);
  if (!shape)
    THROW(kKVLErrDocument, DamagedFrame(storageUnit) + " has no readable shape");
  if (!IsFrameShape(*shape)) // its size bounds all drawing and arithmetic on it
    THROW(kKVLErrDocument, DamagedFrame(storageUnit) + " has the shape " + shapeText +
                               ": its sides must be 1 to " +
                               std::to_string(kMaxWindowSide) + " and its corners within " +
                               std::to_string(kMaxWindowSide) + " of the origin");
  const bool isRoot =
      ReadFixed<KVLBoolean>(storageUnit, kPropIsRoot, kTypeBoolean).value_or(kKVLFalse);
  SessionServices& session = draft.GetOwningSession();
  return StoredState{
      isRoot, *shape,
      TokenOfText(session, StoredBytes(storageUnit, kPropViewType, kKVLISOString)),
      TokenOfText(session, StoredBytes(storageUnit, kPropPresentation, kKVLISOString))};
}
