//===- framework/Draft.cpp - A document's draft ---------------------------===//
//
// Invariants:
//  [D1] Every part proxy the draft made stays in Parts::made until the draft
//       is destroyed, so a pointer to it stays valid while the draft lives.
//       Its part object lives until ReleasePart, the one place that frees a
//       part object (the part calls it when its last reference has gone);
//       the proxy is detached there.
//  [D2] Parts::live maps a unit ID to the live part made from that unit: at
//       most one per unit, so a stored part is made once per draft. A proxy
//       enters it before the part's init runs (the frames the part reads
//       while it is made refer back to it) and leaves it when the part is
//       freed or its init raised.
//  [D3] Until Close the draft holds one reference on every part in `live`
//       and on every frame in `rooms`.
//  [D4] `slotOfUnit` finds every frame in `rooms` by its unit's place in
//       the store (UnitStore::PlaceOf), so a stored frame is read once per
//       draft.
//  [D5] A frame's fListed says whether its part lists it, as far as the
//       draft saw it: given through AddDisplayFrame, or read by a part while
//       it was made from storage (a part reads exactly its display frames
//       then). The flag is cleared on RemoveDisplayFrame and at Close.
//  [D6] Nothing read from a document names a module: a part's stored kind is
//       only looked up in the session's registry.
//  [D7] A frame's part info belongs to the part that lists it, so it is read
//       only while that part reads its display frames, once per frame: a
//       part that names a frame twice is refused the second time, and a
//       frame read by anyone else (a window) has no record until its part is
//       given it. Nothing is left for no part to free.
//  [D8] A save writes only the units reachable through strong references from
//       the root part's unit, the windows unit (the units the metadata names)
//       and the units of the frames listed ([D5]): a unit nothing
//       keeps, such as that of a removed frame no window shows, is not saved.
//       The part's own list of its frames holds weak references, which keep
//       nothing.
//  [D9] `listedByOthers` holds each frame a part read as its display frame
//       from storage while the frame is another part's (a damaged document:
//       two parts sharing one list), once per such pair. A frame holds a
//       reference on its part and a part on the frames it lists, so Close
//       gives each such pair the lister's CloseDisplayFrame too, after the
//       frame's own part closed it: else the two parts would keep each other
//       alive. Both parts keep the list as stored, so saving keeps it. A
//       part freed meanwhile (its init raised) lists nothing and is passed
//       over, as is a frame's own part that was.
//  [D10] A frame read from storage is embedded as stored: its containing
//       frames, followed up from it, are units that hold frames, end within
//       kMaxEmbeddingDepth frames and never come back to one of them, all
//       checked before anything of it is made; it goes on top of its
//       containing frame's embedded frames, which hold at most
//       kMaxEmbeddedFrames, as it is read ([R6], [R8] of Frame.cpp).
//  [D11] Parts::offered is null but while EmbedExistingFrame runs; then it
//       is a frame of the draft that its part lists, embedded in none and no
//       root, until the one CreateFrame for its part that takes it.
//
//===----------------------------------------------------------------------===//

#include "framework/Draft.h"

#include "framework/Frame.h"
#include "framework/PartCatalog.h"
#include "framework/SessionServices.h"
#include "framework/DocumentForm.h"
#include "framework/DraftWindows.h"
#include "framework/storage/DocumentFile.h"
#include "framework/storage/WholeValue.h"
#include "kvl/KVLError.h"
#include "kvl/KVLPart.h"
#include "kvl/KVLStdProps.h"
#include "kvl/KVLStorageUnit.h"
#include "kvl/KVLStorageUnitView.h"
#include "part/BaseClassHost.h"
#include "part/KV_Part.h"
#include "runtime/ModuleLoader.h"
#include "support/AtomicFile.h"
#include "support/Limits.h"
#include "support/ScopeExit.h"
#include "support/Text.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <new>
#include <optional>
#include <set>
#include <utility>

namespace {

using UnitRef = KVLStorageUnitHolder;

void WriteKind(KVLStorageUnit* unit, const std::string& kind) {
  ReplaceValue(unit, kPropPartKind, kKVLISOString, static_cast<KVLULong>(kind.size()), kind.data());
}

/// The stored kind; "" when the unit holds none.
std::string ReadKind(KVLStorageUnit* unit) {
  return ReadWholeValue(unit, kPropPartKind, kKVLISOString);
}

} // namespace

struct Draft::Parts {
  /// A proxy with the kind string its GetKind points into.
  struct MadePart {
    std::string kind;
    std::unique_ptr<KVLPart> proxy;
  };
  std::vector<std::unique_ptr<MadePart>> made; // [D1]
  std::map<KVLID, KVLPart*> live;              // [D2]
  /// Room for one frame. The frames are made in `rooms`, where they never
  /// move, with no allocation of each's own.
  struct FrameRoom {
    alignas(Frame) std::byte bytes[sizeof(Frame)];
  };
  /// The frames in the order made or read, by slot; a freed frame leaves
  /// its room empty (roomHoldsFrame false). Frames are freed only when the draft
  /// gives back its reference ([D3]): at Close, or when reading one failed.
  std::deque<FrameRoom> rooms;
  std::vector<bool> roomHoldsFrame;
  /// By the place of a unit: 1 + the slot in `rooms` of its frame, or 0.
  /// An array, as unit places are dense: no hashing, 4 bytes a unit.
  std::vector<std::uint32_t> slotOfUnit;
  std::set<std::pair<KVLPart*, Frame*>> listedByOthers; // [D9]
  /// The part whose InitPartFromStorage is running, or null.
  KVLPart* partBeingRead = nullptr;
  /// The frame EmbedExistingFrame offers, until a CreateFrame takes it.
  Frame* offered = nullptr;

  Parts() = default;
  Parts(const Parts&) = delete;
  Parts& operator=(const Parts&) = delete;
  ~Parts() {
    for (std::size_t slot = 0; slot < rooms.size(); ++slot)
      if (Frame* frame = FrameAt(slot))
        frame->~Frame();
  }
  std::size_t FrameSlots() const { return rooms.size(); }
  /// The frame in `slot`, or null for an empty room.
  Frame* FrameAt(std::size_t slot) {
    return roomHoldsFrame[slot] ? std::launder(reinterpret_cast<Frame*>(rooms[slot].bytes)) : nullptr;
  }
};

Draft::Draft(SessionServices& session)
    : fSession(session), fUnits(&session, this), fHistory(session.GetEnvironment()),
      fParts(std::make_unique<Parts>()) {}

Draft::~Draft() { assert(fClosed && "a draft is closed before it is destroyed"); }

Environment* Draft::PartEnvironment() { return fSession.GetEnvironment(); }

KVLSession* Draft::GetSession() { return &fSession; }

KVLStorageUnit* Draft::CreateStorageUnit() { return fUnits.CreateUnit(); }

KVLStorageUnit* Draft::GetStorageUnit(KVLID id) { return fUnits.GetUnit(id); }

KVLDraftKey Draft::BeginClone(KVLDraft* destination) { return fUnits.BeginClone(destination); }

void Draft::EndClone(KVLDraftKey key) { fUnits.EndClone(key); }

void Draft::AbortClone(KVLDraftKey key) { fUnits.AbortClone(key); }

//===-- Parts -------------------------------------------------------------===//

SOMClass* Draft::LoadPartClass(const std::string& kind) {
  const PartKind* where = fSession.FindPartKind(kind); // [D6]
  if (!where)
    THROW(kKVLErrUnknownKind, "unknown part kind \"" + kind + "\"");
  if (std::string stale = DescribeUnloadableModule(*where); !stale.empty())
    THROW(kKVLErrModule, stale); // before the module's code can run
  SOMClass* partClass = nullptr;
  try {
    partClass = fSession.ModulesIn(where->directory).LoadClass(where->moduleName, where->className);
  } catch (const ModuleLoadError& e) { THROW(kKVLErrModule, e.what()); }
  if (!somIsDescendedFrom(partClass, KV_PartNewClass(0, 0)))
    THROW(kKVLErrModule,
          "class " + where->className + " of module " + where->moduleName + " is not a part class");
  return partClass;
}

KVLPart* Draft::MakePart(SOMClass* partClass, KVLID id, const std::string& kind) {
  assert(!fParts->live.contains(id) && "a unit's part is made once per draft");
  auto made = std::make_unique<Parts::MadePart>();
  made->kind = kind;
  auto* realPart = static_cast<KV_Part*>(somNew(partClass));
  made->proxy = std::make_unique<KVLPart>(realPart, this, id, made->kind.c_str());
  KV_ObjectSetProxy(realPart, made->proxy.get());
  KVLPart* proxy = made->proxy.get();
  fParts->made.push_back(std::move(made)); // [D1]
  fParts->live.emplace(id, proxy);         // [D2], [D3]: the object's first reference
  return proxy;
}

void Draft::DiscardPart(KVLPart* part) {
  fParts->live.erase(part->GetID());               // [D2]
  part->GetRealPart()->Release(PartEnvironment()); // at 0 the part calls ReleasePart
}

KVLPart* Draft::CreatePart(const std::string& kind) {
  SOMClass* partClass = LoadPartClass(kind);
  UnitRef unit(CreateStorageUnit());
  WriteKind(unit.get(), kind);
  KVLPart* part = MakePart(partClass, unit->GetID(), kind);
  try {
    part->GetRealPart()->InitPart(PartEnvironment(), unit.get());
  } catch (...) {
    DiscardPart(part);
    throw;
  }
  return part;
}

KVLPart* Draft::GetPart(KVLID id) {
  if (auto found = fParts->live.find(id); found != fParts->live.end())
    return found->second; // [D2]
  UnitRef unit(GetStorageUnit(id));
  const std::string kind = ReadKind(unit.get());
  if (kind.empty())
    THROW(kKVLErrInvalidID, "storage unit " + std::to_string(id) + " holds no part");
  KVLPart* part = MakePart(LoadPartClass(kind), id, kind);
  try {
    ScopeExit readingDone(
        [this, before = fParts->partBeingRead] { fParts->partBeingRead = before; });
    fParts->partBeingRead = part; // [D5]
    part->GetRealPart()->InitPartFromStorage(PartEnvironment(), unit.get());
  } catch (...) {
    DiscardPart(part);
    throw;
  }
  return part;
}

void Draft::ReleasePart(KVLPart* part) {
  assert(part && part->GetDraft() == this && "ReleasePart: not a part of this draft");
  KV_Part* realPart = part->GetRealPart();
  assert(realPart && "ReleasePart: the part was freed already");
  if (auto found = fParts->live.find(part->GetID());
      found != fParts->live.end() && found->second == part)
    fParts->live.erase(found);
  part->Detach(); // [D1]: the proxy stays, without its object
  somFree(realPart);
}

std::vector<KVLPart*> Draft::GetParts() const {
  std::vector<KVLPart*> parts;
  for (const auto& [id, part] : fParts->live)
    parts.push_back(part);
  return parts;
}

void Draft::SetRootPart(KVLPart* part) {
  assert(part && part->GetDraft() == this && "SetRootPart: not a part of this draft");
  fUnits.SetMeta(kRootPartKey, std::to_string(part->GetID()));
}

KVLPart* Draft::GetRootPart() const {
  const std::optional<std::string> entry = fUnits.GetMeta(kRootPartKey);
  const std::optional<KVLID> id = entry ? ParseDecimalID(*entry) : std::nullopt;
  if (!id)
    return nullptr;
  auto found = fParts->live.find(*id);
  return found == fParts->live.end() ? nullptr : found->second;
}

//===-- Frames ------------------------------------------------------------===//

Frame& Draft::MakeFrame(KVLStorageUnit* unit, KVLPart* part, bool isRoot, const RECTL& shape) {
  const std::optional<std::size_t> place = fUnits.PlaceOf(unit->GetID());
  assert(place && !FindFrame(unit->GetID()) && "a unit of the draft holds one frame per draft");
  auto& slots = fParts->slotOfUnit;
  if (*place >= slots.size())
    slots.resize(std::max(*place + 1, fUnits.UnitCount()));
  fParts->rooms.emplace_back();
  fParts->roomHoldsFrame.push_back(false); // until the frame is made there
  auto* frame = new (fParts->rooms.back().bytes) Frame(*this, unit, part, isRoot, shape);
  fParts->roomHoldsFrame.back() = true; // [D3]: the reference it was made with
  slots[*place] = static_cast<std::uint32_t>(fParts->FrameSlots()); // [D4]
  return *frame;
}

Frame* Draft::FindFrame(KVLID id) const {
  const std::optional<std::size_t> place = fUnits.PlaceOf(id);
  if (!place || *place >= fParts->slotOfUnit.size() || fParts->slotOfUnit[*place] == 0)
    return nullptr;
  return fParts->FrameAt(fParts->slotOfUnit[*place] - 1);
}

void Draft::FreeFrame(Frame* frame) {
  std::erase_if(fParts->listedByOthers,
                [frame](const auto& entry) { return entry.second == frame; });
  const std::optional<std::size_t> place = fUnits.PlaceOf(frame->GetID());
  assert(place && FindFrame(frame->GetID()) == frame && "FreeFrame: not a frame of this draft");
  std::uint32_t& slot = fParts->slotOfUnit[*place];
  fParts->roomHoldsFrame[slot - 1] = false;
  frame->~Frame();
  slot = 0;
}

KVLFrame* Draft::GetFrame(KVLID id) {
  Frame* frame = FindFrame(id);
  if (!frame)
    frame = &ReadFrame(id);
  if (KVLPart* reader = fParts->partBeingRead) { // [D5], [D7], [D9]
    const bool first = frame->GetPart() == reader
                           ? !frame->fListed
                           : fParts->listedByOthers.emplace(reader, frame).second;
    if (!first)
      THROW(kKVLErrDocument, "damaged document: part " + std::to_string(reader->GetID()) +
                                 " lists frame " + std::to_string(id) + " twice");
    if (frame->GetPart() == reader) {
      frame->InternalizePartInfo(); // [D7]: the frame may have been read before, as a container
      frame->fListed = true;
    }
  }
  frame->IncrementRefCount(); // the caller's
  return frame;
}

Frame& Draft::ReadFrame(KVLID id) {
  UnitRef unit(GetStorageUnit(id));
  const std::optional<Frame::StoredEmbedding> embedding = CheckedEmbedding(unit.get());
  KVLPart* part = GetPart(Frame::StoredPartID(unit.get()));
  // Making the part, or the containing frame's, may have read this very
  // frame: a part reads its display frames, a container its embedded
  // frames, while it is made from storage ([D4]).
  if (Frame* frame = FindFrame(id))
    return *frame;
  Frame* container = nullptr;
  if (embedding) {
    container = FindFrame(embedding->containingFrame);
    if (!container)
      container = &ReadFrame(embedding->containingFrame); // ends: [D10] was checked
  }
  if (Frame* frame = FindFrame(id))
    return *frame;
  if (container && container->GetEmbeddedFrames().size() >= kMaxEmbeddedFrames)
    THROW(kKVLErrDocument, "damaged document: frame " + std::to_string(container->GetID()) +
                               " embeds more than " + std::to_string(kMaxEmbeddedFrames) +
                               " frames");
  const Frame::StoredState stored = Frame::ReadStored(*this, unit.get());
  Frame& frame = MakeFrame(unit.get(), part, stored.isRoot, stored.shape);
  frame.SetViewType(stored.viewType);
  frame.SetPresentation(stored.presentation);
  if (container) // [D10]: on top, in the order read
    frame.Embed(container, embedding->offset, embedding->frameGroup, embedding->isOverlaid);
  return frame;
}

std::optional<Frame::StoredEmbedding> Draft::CheckedEmbedding(KVLStorageUnit* unit) {
  const std::optional<Frame::StoredEmbedding> embedding = Frame::ReadStoredEmbedding(unit);
  if (!embedding)
    return embedding; // most frames: nothing to follow
  const std::string frameName = "damaged document: frame " + std::to_string(unit->GetID());
  std::vector<KVLID> chain{unit->GetID()}; // [D10]: from the frame up
  for (std::optional<Frame::StoredEmbedding> up = embedding; up;) {
    const KVLID containingID = up->containingFrame;
    if (std::find(chain.begin(), chain.end(), containingID) != chain.end())
      THROW(kKVLErrDocument, "damaged document: the containing frames of frame " +
                                 std::to_string(unit->GetID()) + " form a cycle (frame " +
                                 std::to_string(chain.back()) + " is embedded in frame " +
                                 std::to_string(containingID) + ")");
    if (chain.size() == static_cast<std::size_t>(kMaxEmbeddingDepth))
      THROW(kKVLErrDocument,
            frameName + " lies more than " + std::to_string(kMaxEmbeddingDepth) + " frames deep");
    UnitRef containing(GetStorageUnit(containingID)); // [F6]: a strong target exists
    if (!Frame::HoldsFrame(containing.get()))
      THROW(kKVLErrDocument, "damaged document: frame " + std::to_string(chain.back()) +
                                 " is embedded in unit " + std::to_string(containingID) +
                                 ", which holds no frame");
    chain.push_back(containingID);
    up = Frame::ReadStoredEmbedding(containing.get());
  }
  return embedding;
}

Frame* Draft::CreateFrame(KVLPart* part, const RECTL& shape, FrameRole role, KVLTypeToken viewType,
                          KVLTypeToken presentation) {
  assert(part && part->GetDraft() == this && part->GetRealPart() &&
         "CreateFrame: not a live part of this draft");
  UnitRef unit(CreateStorageUnit());
  Frame& frame = MakeFrame(unit.get(), part, role == FrameRole::kRoot, shape);
  frame.SetViewType(viewType);
  frame.SetPresentation(presentation);
  frame.IncrementRefCount(); // the caller's; the draft keeps the one it was made with
  return &frame;
}

Frame& Draft::OwnFrame(KVLFrame* frame, const char* call) const {
  Frame* own = frame ? FindFrame(frame->GetID()) : nullptr;
  if (!own || own != frame)
    THROW(kKVLErrInvalidFrame, std::string(call) + ": not a frame of this draft");
  return *own;
}

Frame* Draft::CreateFrame(KVLFrame* containingFrame, KVLPlatShape* frameShape,
                          KVLPlatTransform* externalTransform, KVLPart* part, KVLTypeToken viewType,
                          KVLTypeToken presentation, KVLID frameGroupID, KVLBoolean isOverlaid) {
  Frame& container = OwnFrame(containingFrame, "CreateFrame");
  if (!part || part->GetDraft() != this || !part->GetRealPart())
    THROW(kKVLErrInvalidFrame, "CreateFrame: not a live part of this draft");
  const RECTL shape = Frame::FrameRectangleOf(frameShape, "CreateFrame");
  KVLPlatTransform identity;
  const POINTL offset =
      Frame::TranslationOffsetOf(externalTransform ? externalTransform : &identity, "CreateFrame");
  if (container.GetDepth() >= kMaxEmbeddingDepth)
    THROW(kKVLErrInvalidFrame,
          "CreateFrame: frames nest at most " + std::to_string(kMaxEmbeddingDepth) + " deep");
  if (container.GetEmbeddedFrames().size() >= kMaxEmbeddedFrames)
    THROW(kKVLErrInvalidFrame,
          "CreateFrame: a frame embeds at most " + std::to_string(kMaxEmbeddedFrames) + " frames");
  if (fParts->offered && fParts->offered->GetPart() == part) // [D11]
    return EmbedOfferedFrame(container, offset, frameGroupID, isOverlaid);
  Frame* frame = CreateFrame(part, shape, FrameRole::kNotRoot, viewType, presentation);
  frame->Embed(&container, offset, frameGroupID, isOverlaid);
  try {
    AddDisplayFrame(frame);
  } catch (...) {
    frame->Unembed();
    frame->Release(); // the caller's
    frame->Release(); // the draft's: nothing is left of it
    throw;
  }
  fSession.GetDraftWindows().FrameEmbedded(frame);
  return frame;
}

Frame* Draft::EmbedOfferedFrame(Frame& container, POINTL offset, KVLID frameGroupID,
                                KVLBoolean isOverlaid) {
  Frame* frame = std::exchange(fParts->offered, nullptr);
  for (Frame* up = &container; up; up = up->GetContainingFrame())
    if (up == frame)
      THROW(kKVLErrInvalidFrame, "CreateFrame: a frame cannot be embedded in itself");
  frame->Embed(&container, offset, frameGroupID, isOverlaid);
  frame->IncrementRefCount(); // the caller's, as for a new frame
  fSession.GetDraftWindows().FrameEmbedded(frame);
  return frame;
}

KVLFrame* Draft::EmbedExistingFrame(Frame& frame, const std::function<KVLFrame*()>& embed) {
  assert(FindFrame(frame.GetID()) == &frame && "EmbedExistingFrame: not a frame of this draft");
  assert(frame.fListed && !frame.IsRoot() && !frame.GetContainingFrame() &&
         "EmbedExistingFrame: a listed frame embedded in none and no root");
  assert(!fParts->offered && "EmbedExistingFrame: one frame is offered at a time");
  fParts->offered = &frame; // [D11]
  ScopeExit withdraw([this] { fParts->offered = nullptr; });
  return embed();
}

void Draft::RemoveFrame(KVLFrame* frame) {
  Frame& own = OwnFrame(frame, "RemoveFrame");
  if (!own.GetContainingFrame())
    THROW(kKVLErrInvalidFrame,
          "RemoveFrame: frame " + std::to_string(own.GetID()) + " is not embedded");
  fSession.GetDraftWindows().FrameUnembedding(&own);
  ScopeExit unembed([&own] { own.Unembed(); }); // the caller's reference keeps the frame
  RemoveDisplayFrame(&own);
}

bool Draft::IsListedByItsPart(Frame* frame) const { return frame->fListed; }

std::vector<Frame*> Draft::GetFrames() const {
  std::vector<Frame*> frames;
  for (std::size_t slot = 0; slot < fParts->FrameSlots(); ++slot)
    if (Frame* frame = fParts->FrameAt(slot))
      frames.push_back(frame);
  return frames;
}

void Draft::AddDisplayFrame(Frame* frame) {
  assert(frame && frame->GetDraft() == this && "AddDisplayFrame: not a frame of this draft");
  frame->GetPart()->GetRealPart()->AddDisplayFrame(PartEnvironment(), frame);
  frame->fListed = true; // [D5]
}

void Draft::RemoveDisplayFrame(Frame* frame) {
  assert(frame && frame->GetDraft() == this && "RemoveDisplayFrame: not a frame of this draft");
  // Noted first: the part's call may give back the frame's last reference.
  frame->fListed = false; // [D5]
  frame->GetPart()->GetRealPart()->RemoveDisplayFrame(PartEnvironment(), frame);
}

void Draft::CloseDisplayFrame(Frame* frame) {
  assert(frame && frame->GetDraft() == this && "CloseDisplayFrame: not a frame of this draft");
  frame->fListed = false; // [D5]
  frame->GetPart()->GetRealPart()->CloseDisplayFrame(PartEnvironment(), frame);
}

//===-- Storage -----------------------------------------------------------===//

void Draft::Externalize() {
  // Each listed frame is written once: by its part's Externalize, which
  // writes the frames it displays, else here after the parts. A frame no
  // part lists is not saved ([D8]), so it is not written.
  for (Frame* frame : GetFrames())
    frame->fExternalized = false;
  for (KVLPart* part : GetParts())
    part->GetRealPart()->Externalize(PartEnvironment());
  // By slot: a frame made meanwhile is written too.
  for (std::size_t slot = 0; slot < fParts->FrameSlots(); ++slot)
    if (Frame* frame = fParts->FrameAt(slot); frame && frame->fListed && !frame->fExternalized)
      frame->Externalize();
  fSession.GetDraftWindows().Externalize(*this);
}

void Draft::Save(const std::string& path, bool overwriteForeign) {
  Externalize();
  // Saved over the file it came from, however spelled: that file must not
  // have changed since (a file deleted since holds no change to keep).
  const DocumentVersion* expected =
      fVersion && AtomicFile::IsSameTarget(path, fPath) ? &*fVersion : nullptr;
  fVersion =
      SaveDocument(fUnits, path, overwriteForeign ? ForeignFile::kOverwrite : ForeignFile::kRefuse,
                   expected, SavedRoots()); // [D8]
  fPath = path;
  fHistory.MarkSaved();
}

void Draft::SaveCopy(const std::string& path) {
  Externalize();
  SaveDocument(fUnits, path, ForeignFile::kRefuse, nullptr, SavedRoots()); // [D8]
}

std::vector<KVLID> Draft::SavedRoots() {
  std::vector<KVLID> roots;
  if (const std::optional<std::string> entry = fUnits.GetMeta(kRootPartKey))
    if (const std::optional<KVLID> id = ParseDecimalID(*entry))
      roots.push_back(*id);
  if (const std::optional<KVLID> windows = StoredWindowsUnitID(*this))
    roots.push_back(*windows);
  for (Frame* frame : GetFrames()) // [D8]
    if (frame->fListed)
      roots.push_back(frame->GetStorageUnit()->GetID());
  return roots;
}

void Draft::ReadDocument(const std::string& path, bool openWindows) {
  fVersion = LoadDocument(fUnits, path); // its messages name the file already
  try {
    const std::optional<std::string> entry = fUnits.GetMeta(kRootPartKey);
    const std::optional<KVLID> rootID = entry ? ParseDecimalID(*entry) : std::nullopt;
    if (!rootID)
      THROW(kKVLErrDocument, "damaged document: no root part");
    GetPart(*rootID);
    if (openWindows)
      fSession.GetDraftWindows().Internalize(*this);
  } catch (const KVLException& e) {
    THROW(e.GetCode(), MaskControlCharacters(path + ": " + e.what()));
  }
  fPath = path;
}

void Draft::CloneRootInto(Draft& destination) {
  KVLPart* root = GetRootPart();
  assert(root && "CloneRootInto: the draft has no root part");
  assert(&destination != this && "CloneRootInto: the destination is another draft");
  Externalize();
  const KVLDraftKey key = BeginClone(&destination);
  KVLID copyID = kKVLNULLID;
  std::map<Frame*, KVLID> copyOf;
  try {
    UnitRef copy(destination.CreateStorageUnit());
    copyID = copy->GetID();
    WriteKind(copy.get(), root->GetKind());
    KVLDraftKey partKey = key; // the part takes the key by pointer
    root->GetRealPart()->CloneInto(PartEnvironment(), &partKey, copy.get(), nullptr);
    // The frame copies hold strong references to the part's unit, which is
    // copied already under the key: they are re-pointed to its copy.
    for (Frame* frame : GetFrames()) {
      UnitRef frameCopy(frame->GetStorageUnit()->CloneTo(key, &destination, nullptr));
      copyOf.emplace(frame, frameCopy->GetID());
    }
    if (const std::optional<KVLID> windowsID = StoredWindowsUnitID(*this)) {
      UnitRef windows(GetStorageUnit(*windowsID));
      UnitRef windowsCopy(windows->CloneTo(key, &destination, nullptr));
      SetStoredWindowsUnitID(destination, windowsCopy->GetID());
    }
  } catch (...) {
    AbortClone(key);
    throw;
  }
  EndClone(key); // the part's weak references to its frames now name the frame copies
  destination.SetRootPart(destination.GetPart(copyID));
  ReadEmbeddedCopies(destination, copyOf);
}

KVLID Draft::CopyFrameInto(Frame& frame, Draft& destination) {
  assert(FindFrame(frame.GetID()) == &frame && "CopyFrameInto: not a frame of this draft");
  assert(&destination != this && "CopyFrameInto: the destination is another draft");
  // The copy must not follow the strong reference to the containing frame:
  // the frame is written as embedded in none for the clone (by the part's
  // CloneInto too, which may externalize its frames), then as it is.
  frame.fWrittenDetached = true;
  ScopeExit rewrite([&frame] {
    frame.fWrittenDetached = false;
    frame.Externalize();
  });
  Externalize();
  const KVLDraftKey key = BeginClone(&destination);
  KVLID frameCopyID = kKVLNULLID;
  try {
    UnitRef partCopy(destination.CreateStorageUnit());
    KVLPart* part = frame.GetPart();
    WriteKind(partCopy.get(), part->GetKind());
    KVLDraftKey partKey = key; // the part takes the key by pointer
    part->GetRealPart()->CloneInto(PartEnvironment(), &partKey, partCopy.get(),
                                   frame.GetStorageUnit());
    UnitRef frameCopy(frame.GetStorageUnit()->CloneTo(key, &destination, nullptr));
    frameCopyID = frameCopy->GetID();
  } catch (...) {
    AbortClone(key);
    throw;
  }
  EndClone(key); // the part's weak reference to the frame now names the frame's copy
  return frameCopyID;
}

void Draft::ReadEmbeddedCopies(Draft& destination, const std::map<Frame*, KVLID>& copyOf) {
  // Pre-order, siblings bottom to top: each copy is read after the one it
  // is embedded in and above the siblings below it ([D10]).
  std::vector<Frame*> pending;
  auto pushEmbeddedFramesOf = [&pending](Frame* frame) {
    const std::vector<Frame*>& embedded = frame->GetEmbeddedFrames();
    pending.insert(pending.end(), embedded.rbegin(), embedded.rend());
  };
  for (Frame* frame : GetFrames())
    if (!frame->GetContainingFrame())
      pushEmbeddedFramesOf(frame);
  while (!pending.empty()) {
    Frame* frame = pending.back();
    pending.pop_back();
    if (frame->fListed) // [D5]: its part lists it, so the copy's part lists the copy
      destination.GetFrame(copyOf.at(frame))->Release();
    pushEmbeddedFramesOf(frame);
  }
}

//===-- Closing -----------------------------------------------------------===//

void Draft::CloseListedFrames() {
  for (Frame* frame : GetFrames())
    if (std::exchange(frame->fListed, false)) // [D5]
      CloseDisplayFrameOf(frame->GetPart(), frame);
  for (const auto& [part, frame] : std::exchange(fParts->listedByOthers, {})) // [D9]
    CloseDisplayFrameOf(part, frame);
}

void Draft::CloseDisplayFrameOf(KVLPart* part, Frame* frame) {
  KV_Part* realPart = part->GetRealPart(); // null once freed ([D1], [D9])
  if (!realPart)
    return;
  try {
    realPart->CloseDisplayFrame(PartEnvironment(), frame);
  } catch (const KVLException& e) {
    // A part that gave the frame up on a call that bypassed the draft does
    // not list it any more: there is nothing left to close.
    if (e.GetCode() != kKVLErrInvalidFrame)
      throw;
  }
}

std::vector<KVLID> Draft::Close() {
  assert(!fClosed && "Close: the draft is closed already");
  fHistory.Close(); // while every part its actions name is still set up
  fSession.GetDraftWindows().CloseWindowsOf(*this);
  CloseListedFrames();
  // [D3]: the draft's references go, frames first (each gives back its
  // part's reference as it goes), then parts (each frees itself at 0).
  // Looked up afresh each time: giving back one may free others.
  // Newest first: a frame embedded in another is mostly made or read after
  // it, so it goes first, from the top of its containing frame's list.
  std::vector<KVLID> frameIDs;
  for (Frame* frame : GetFrames())
    frameIDs.push_back(frame->GetID());
  for (auto id = frameIDs.rbegin(); id != frameIDs.rend(); ++id)
    if (Frame* frame = FindFrame(*id))
      frame->Release();
  for (KVLPart* part : GetParts())
    if (KV_Part* realPart = part->GetRealPart()) // proxies outlive their objects ([D1])
      realPart->Release(PartEnvironment());
  fClosed = true;
  return fUnits.UnitsStillReferenced();
}
