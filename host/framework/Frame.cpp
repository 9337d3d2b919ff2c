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
//
//===----------------------------------------------------------------------===//

#include "framework/Frame.h"

#include "framework/Arbitrator.h"
#include "framework/DraftWindows.h"
#include "framework/FrameOwner.h"
#include "framework/Limits.h"
#include "framework/SessionServices.h"
#include "framework/DocumentForm.h"
#include "framework/storage/WholeValue.h"
#include "kvl/KVLError.h"
#include "kvl/KVLPart.h"
#include "kvl/KVLStdProps.h"
#include "kvl/KVLStorageUnit.h"
#include "kvl/KVLStorageUnitView.h"
#include "part/KV_Part.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <charconv>
#include <optional>
#include <string>

namespace {

/// Every property is rewritten whole ([R4]).
void ReplaceText(KVLStorageUnit* unit, KVLPropertyName property, const std::string& text) {
  ReplaceValue(unit, property, kKVLISOString, static_cast<KVLULong>(text.size()), text.data());
}

/// The whole value; "" when it is missing.
std::string ReadText(KVLStorageUnit* unit, KVLPropertyName property) {
  return ReadWholeValue(unit, property, kKVLISOString);
}

/// The fixed-size value, or nothing when the stored value has another size.
template <class T>
std::optional<T> ReadFixed(KVLStorageUnit* unit, KVLPropertyName property, KVLValueType valueType) {
  KVLStorageUnitView view(unit, property, valueType);
  T value{};
  if (view.GetSize() != sizeof value || view.GetValue(sizeof value, &value) != sizeof value)
    return std::nullopt;
  return value;
}

/// The token's string as stored: "" for an unset token.
std::string TextOfToken(KVLSession& session, KVLTypeToken token) {
  const char* text = token == kKVLNullTypeToken ? nullptr : session.GetString(token);
  return text ? text : "";
}

KVLTypeToken TokenOfText(KVLSession& session, const std::string& text) {
  return text.empty() ? kKVLNullTypeToken : session.Tokenize(text.c_str());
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
  fPart->GetRealPart()->Release(PartEnvironment()); // [R2]
  fDraft.FreeFrame(this);                           // the frame is gone after this
}

KVLULong Frame::GetRefCount() { return fRefCount; }

void Frame::SetDroppable(KVLBoolean isDroppable) { fDroppable = isDroppable; }

KVLBoolean Frame::IsDroppable() { return fDroppable; }

KVLTypeToken Frame::GetViewType() { return fViewType; }

void Frame::SetViewType(KVLTypeToken viewType) { fViewType = viewType; }

KVLTypeToken Frame::GetPresentation() { return fPresentation; }

void Frame::SetPresentation(KVLTypeToken presentation) { fPresentation = presentation; }

KVLPlatShape* Frame::GetFrameShape() { return &fShape; }

void Frame::Externalize() {
  SessionServices& session = fDraft.GetOwningSession();
  ReplaceText(fStorageUnit, kPropFrameShape, TextOfShape(fShape.GetBoundingBox()));
  ReplaceText(fStorageUnit, kPropViewType, TextOfToken(session, fViewType));
  ReplaceText(fStorageUnit, kPropPresentation, TextOfToken(session, fPresentation));
  const KVLBoolean isRoot = IsRoot();
  ReplaceValue(fStorageUnit, kPropIsRoot, kTypeBoolean, sizeof isRoot, &isRoot);

  KVLStorageUnit* partUnit = fDraft.GetStorageUnit(fPart->GetID());
  const KVLStorageUnitRef partRef = fStorageUnit->GetStrongStorageUnitRef(partUnit);
  partUnit->Release();
  ReplaceValue(fStorageUnit, kPropFramePart, kTypeStrongRef, sizeof partRef, &partRef);

  // The part writes into a fresh value, so a shorter record leaves no old bytes.
  fStorageUnit->AddProperty(kKVLPropPartInfo)->Remove();
  KVLStorageUnitView view(fStorageUnit, kKVLPropPartInfo, kKVLPartInfoType);
  fPart->GetRealPart()->WritePartInfo(PartEnvironment(), fPartInfo, &view);
  fExternalized = true;
}

void Frame::ChangeShape(const RECTL& shape) {
  fShape.SetRectangle(shape);
  fDraft.GetOwningSession().GetDraftWindows().FrameShapeChanged(
      this); // before the part hears of it
  fPart->GetRealPart()->FrameShapeChanged(PartEnvironment(), this);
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
  if (!partRef || !storageUnit->IsValidStorageUnitRef(*partRef))
    THROW(kKVLErrInvalidID,
          "storage unit " + std::to_string(storageUnit->GetID()) + " holds no frame");
  return storageUnit->GetIDFromStorageUnitRef(*partRef);
}

std::unique_ptr<Frame> Frame::ReadStored(FrameOwner& draft, KVLStorageUnit* storageUnit,
                                         KVLPart* part) {
  const std::string shapeText = ReadText(storageUnit, kPropFrameShape);
  const std::optional<RECTL> shape = ParseShape(shapeText);
  const std::string frameName = "damaged document: frame " + std::to_string(storageUnit->GetID());
  if (!shape)
    THROW(kKVLErrDocument, frameName + " has no readable shape");
  if (!IsFrameShape(*shape)) // its size bounds all drawing and arithmetic on it
    THROW(kKVLErrDocument, frameName + " has the shape " + shapeText + ": its sides must be 1 to " +
                               std::to_string(kMaxWindowSide) + " and its corners within " +
                               std::to_string(kMaxWindowSide) + " of the origin");
  const bool isRoot =
      ReadFixed<KVLBoolean>(storageUnit, kPropIsRoot, kTypeBoolean).value_or(kKVLFalse);
  auto frame = std::make_unique<Frame>(draft, storageUnit, part, isRoot, *shape);
  SessionServices& session = draft.GetOwningSession();
  frame->fViewType = TokenOfText(session, ReadText(storageUnit, kPropViewType));
  frame->fPresentation = TokenOfText(session, ReadText(storageUnit, kPropPresentation));
  return frame;
}
