//===- FlashPart.cpp - An example part: frames that change colour on a click ===//
//
// The class FlashPart, kind "Kelvora:Example:Flash", module FLSHPRT: a
// minimal part built against the installed SDK. Each display frame is
// filled with one colour of a six-colour cycle; a click in a frame moves that
// frame to the next colour. Each frame's colour is its part info, stored
// with the frame as one byte (the colour's place in the cycle), so a
// reopened document shows every frame as it was left.
//
// The part keeps the frames it displays, each with one reference, in its
// instance data, and stores them in its own storage unit as 4-byte weak
// references (property Kelvora:Property:DisplayFrames), so that it lists
// them again when it is read back. A clone copies the part's unit; the draft
// points the copied frame references at the frames' copies. Every other part
// method keeps KV_Part's neutral behaviour. The class is made from its one
// table, FLASHPART_METHODS, by the part-definition facility.
//
//===----------------------------------------------------------------------===//

#include "kvl/Kelvora.h"
#include "part/PartDefinition.h"
#include "part/PartHelpers.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

/// The cycle of colours, 0x00RRGGBB: red, orange, yellow, green, blue, violet.
constexpr std::uint32_t kCycle[] = {0xE53935, 0xFB8C00, 0xFDD835, 0x43A047, 0x1E88E5, 0x8E24AA};
constexpr std::uint8_t kCycleLength = sizeof kCycle / sizeof kCycle[0];
constexpr LONG kDefaultWindowWidth = 200;
constexpr LONG kDefaultWindowHeight = 150;

struct FlashPartData {
  KVLSession* fSession;                   ///< borrowed
  std::vector<KVLFrame*>* fDisplayFrames; ///< each holding one reference; owned
};

/// A frame's part info: where it is in the cycle.
struct FlashInfo {
  std::uint8_t fColour = 0;
};

} // namespace

// The class's one table: every method it overrides (it adds none).
// clang-format off
#define FLASHPART_METHODS(NEW, OVERRIDE, FORWARD)                               \
  OVERRIDE(somInit)                                                             \
  OVERRIDE(somUninit)                                                           \
  OVERRIDE(Release)                                                             \
  OVERRIDE(Externalize)                                                         \
  OVERRIDE(CloneInto)                                                           \
  OVERRIDE(InitPart)                                                            \
  OVERRIDE(InitPartFromStorage)                                                 \
  OVERRIDE(AddDisplayFrame)                                                     \
  OVERRIDE(RemoveDisplayFrame)                                                  \
  OVERRIDE(CloseDisplayFrame, RemoveDisplayFrame) /* closing is removing here */ \
  OVERRIDE(WritePartInfo)                                                       \
  OVERRIDE(ReadPartInfo)                                                        \
  OVERRIDE(Open)                                                                \
  OVERRIDE(Draw)                                                                \
  OVERRIDE(HandleEvent)
// clang-format on

KV_PART_CLASS(FlashPart, KV_Part, FlashPartData, FLASHPART_METHODS)

namespace {

FlashInfo* infoOf(KVLFrame* frame) { return static_cast<FlashInfo*>(frame->GetPartInfo()); }

bool isListed(FlashPartData* somThis, KVLFrame* frame) {
  const std::vector<KVLFrame*>& frames = *somThis->fDisplayFrames;
  return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

/// Unlists the frame, deletes its record and gives back its reference.
void giveUp(FlashPartData* somThis, KVLFrame* frame) {
  std::vector<KVLFrame*>& frames = *somThis->fDisplayFrames;
  frames.erase(std::find(frames.begin(), frames.end(), frame));
  delete infoOf(frame);
  frame->SetPartInfo(nullptr);
  frame->Release();
}

void somInit(SOMObject* somSelf) {
  FlashPart::CallParent<kv_method::somInit>(somSelf);
  FlashPartData* somThis = FlashPart::DataOf(somSelf);
  somThis->fSession = nullptr;
  somThis->fDisplayFrames = new std::vector<KVLFrame*>;
}

void somUninit(SOMObject* somSelf) {
  delete FlashPart::DataOf(somSelf)->fDisplayFrames;
  FlashPart::CallParent<kv_method::somUninit>(somSelf);
}

void Release(KV_Part* somSelf, Environment* ev) {
  FlashPart::CallParent<kv_method::Release>(somSelf, ev);
  if (somSelf->GetRefCount(ev) != 0)
    return;
  FlashPartData* somThis = FlashPart::DataOf(somSelf);
  while (!somThis->fDisplayFrames->empty())
    giveUp(somThis, somThis->fDisplayFrames->back());
  if (KVLPart* proxy = somSelf->GetProxy(ev))
    proxy->GetDraft()->ReleasePart(proxy); // the part does nothing after this
}

void InitPart(KV_Part* somSelf, Environment* ev, KVLStorageUnit* storageUnit) {
  if (somSelf->Initialized(ev))
    return;
  somSelf->InitPersistentObject(ev, storageUnit);
  FlashPart::DataOf(somSelf)->fSession = storageUnit->GetSession();
  storageUnit->AddProperty(kKVLPropDisplayFrames)->AddValue(kKVLIDs);
}

void InitPartFromStorage(KV_Part* somSelf, Environment* ev, KVLStorageUnit* storageUnit) {
  if (somSelf->Initialized(ev))
    return;
  somSelf->InitPersistentObjectFromStorage(ev, storageUnit);
  FlashPartData* somThis = FlashPart::DataOf(somSelf);
  somThis->fSession = storageUnit->GetSession();
  storageUnit->Focus(kKVLPropDisplayFrames, kKVLPosSame, kKVLIDs, 1, kKVLPosFirstSib);
  const KVLULong size = storageUnit->GetSize();
  for (KVLULong offset = 0; offset + sizeof(KVLStorageUnitRef) <= size;
       offset += sizeof(KVLStorageUnitRef)) {
    KVLStorageUnitRef ref = 0;
    storageUnit->SetOffset(offset);
    storageUnit->GetValue(sizeof ref, &ref);
    KVLID id = storageUnit->GetIDFromStorageUnitRef(ref);
    if (KVLFrame* frame = storageUnit->GetDraft()->GetFrame(id))
      somThis->fDisplayFrames->push_back(frame); // keeps the reference GetFrame handed over
  }
}

void Externalize(KV_Part* somSelf, Environment* ev) {
  FlashPart::CallParent<kv_method::Externalize>(somSelf, ev);
  KVLStorageUnit* su = somSelf->GetStorageUnit(ev);
  su->Focus(kKVLPropDisplayFrames, kKVLPosUndefined, nullptr, 1, kKVLPosFirstSib);
  su->Remove(); // written afresh, so a shorter list leaves nothing behind
  su->AddProperty(kKVLPropDisplayFrames)->AddValue(kKVLIDs);
  KVLULong offset = 0;
  for (KVLFrame* frame : *FlashPart::DataOf(somSelf)->fDisplayFrames) {
    frame->Externalize();
    KVLStorageUnitRef ref = su->GetWeakStorageUnitRef(frame->GetStorageUnit());
    su->SetOffset(offset);
    su->SetValue(sizeof ref, &ref);
    offset += sizeof ref;
  }
}

/// The copy's unit gets the part's properties; the draft has externalized
/// the part first, and re-points the copied frame references to the frames'
/// copies when the clone ends.
void CloneInto(KV_Part* somSelf, Environment* ev, KVLDraftKey* key, KVLStorageUnit* storageUnit,
               KVLStorageUnit* initiatingFrame) {
  somSelf->GetStorageUnit(ev)->CloneInto(*key, storageUnit, initiatingFrame);
}

void AddDisplayFrame(KV_Part* somSelf, Environment* ev, KVLFrame* frame) {
  FlashPartData* somThis = FlashPart::DataOf(somSelf);
  if (!frame || frame->GetPart() != somSelf->GetProxy(ev))
    THROW(kKVLErrInvalidFrame, nullptr);
  if (isListed(somThis, frame))
    return;
  delete infoOf(frame); // a record read back for a frame the part had not listed
  frame->SetPartInfo(new FlashInfo);
  somThis->fDisplayFrames->push_back(frame);
  frame->IncrementRefCount();
  if (frame->GetViewType() == kKVLNullTypeToken)
    frame->SetViewType(somThis->fSession->Tokenize(kKVLViewAsFrame));
}

void RemoveDisplayFrame(KV_Part* somSelf, Environment* ev, KVLFrame* frame) {
  FlashPartData* somThis = FlashPart::DataOf(somSelf);
  if (!frame || !isListed(somThis, frame))
    THROW(kKVLErrInvalidFrame, nullptr);
  giveUp(somThis, frame);
}

void WritePartInfo(KV_Part* somSelf, Environment* ev, KVLPtr partInfo, KVLStorageUnitView* view) {
  if (auto* info = static_cast<FlashInfo*>(partInfo))
    view->SetValue(sizeof info->fColour, &info->fColour);
}

KVLPtr ReadPartInfo(KV_Part* somSelf, Environment* ev, KVLFrame* frame, KVLStorageUnitView* view) {
  auto info = std::make_unique<FlashInfo>();
  view->GetValue(sizeof info->fColour, &info->fColour);
  info->fColour %= kCycleLength; // a stored byte is never trusted as an index
  return info.release();
}

KVLID Open(KV_Part* somSelf, Environment* ev, KVLFrame* frame) {
  return KVOpenPartWindow(somSelf, ev, FlashPart::DataOf(somSelf)->fSession, kDefaultWindowWidth,
                          kDefaultWindowHeight);
}

void Draw(KV_Part* somSelf, Environment* ev, KVLPlatFacet* facet, KVLPlatShape* invalidShape) {
  KVLFrame* frame = facet->GetFrame();
  FlashInfo* info = isListed(FlashPart::DataOf(somSelf), frame) ? infoOf(frame) : nullptr;
  if (!info)
    return;
  HPS hps = facet->GetCanvas()->GetPlatformCanvas();
  GpiSavePS(hps);
  RECTL box;
  GpiQueryRegionBox(hps, frame->GetFrameShape()->GetRegion(), &box);
  auto clip = std::make_unique<KVLPlatShape>();
  clip->CopyFrom(facet->GetAggregateClipShape());
  clip->Transform(facet->GetContentTransform());
  HRGN oldClip = NULLHANDLE;
  GpiSetClipRegion(hps, clip->GetRegion(), &oldClip);
  KVUseFrameCoordinates(hps, facet);
  GpiSetColor(hps, GpiQueryColorIndex(hps, 0, static_cast<LONG>(kCycle[info->fColour])));
  POINTL origin = {box.xLeft, box.yBottom};
  POINTL corner = {box.xRight, box.yTop};
  GpiMove(hps, &origin);
  GpiBox(hps, DRO_FILL, &corner, 0, 0);
  GpiRestorePS(hps, -1);
  GpiSetClipRegion(hps, NULLHANDLE, &oldClip);
}

KVLBoolean HandleEvent(KV_Part* somSelf, Environment* ev, KVLEventData event, KVLFrame* frame,
                       KVLPlatFacet* facet) {
  if (event->what != kKVLEvtMouseDown || !frame || !isListed(FlashPart::DataOf(somSelf), frame))
    return kKVLFalse;
  FlashInfo* info = infoOf(frame);
  info->fColour = static_cast<std::uint8_t>((info->fColour + 1) % kCycleLength);
  return kKVLTrue;
}

} // namespace

KV_PART_DEFINE(FlashPart, FLASHPART_METHODS)
