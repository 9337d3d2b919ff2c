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
// them again when it is read back. Every other part method keeps KV_Part's
// neutral behaviour.
//
//===----------------------------------------------------------------------===//

#include "kvl/Kelvora.h"
#include "part/KV_Part.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#define FLASH_EXPORT __attribute__((visibility("default")))

class FlashPart : public KV_Part {};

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

/// The module's one entry: builds the class (and KV_Part first).
extern "C" FLASH_EXPORT SOMClass* FlashPartNewClass(std::int32_t major, std::int32_t minor);

namespace {

somClassDataStructure FlashPartClassData;
somCClassDataStructure FlashPartCClassData;

FlashPartData* dataOf(SOMObject* somSelf) {
  return static_cast<FlashPartData*>(
      somDataResolve(somSelf, FlashPartCClassData.instanceDataToken));
}

template <class Proc> Proc parentMethod(somMToken token) {
  return reinterpret_cast<Proc>(somParentNumResolve(FlashPartCClassData.parentMtab, 1, token));
}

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
  parentMethod<somTD_SOMObject_somInit>(SOMObjectClassData.somInit)(somSelf);
  FlashPartData* somThis = dataOf(somSelf);
  somThis->fSession = nullptr;
  somThis->fDisplayFrames = new std::vector<KVLFrame*>;
}

void somUninit(SOMObject* somSelf) {
  delete dataOf(somSelf)->fDisplayFrames;
  parentMethod<somTD_SOMObject_somUninit>(SOMObjectClassData.somUninit)(somSelf);
}

void Release(KV_Part* somSelf, Environment* ev) {
  parentMethod<somTD_KV_RefCntObject_Release>(KV_RefCntObjectClassData.Release)(somSelf, ev);
  if (somSelf->GetRefCount(ev) != 0)
    return;
  FlashPartData* somThis = dataOf(somSelf);
  while (!somThis->fDisplayFrames->empty())
    giveUp(somThis, somThis->fDisplayFrames->back());
  if (KVLPart* proxy = somSelf->GetProxy(ev))
    proxy->GetDraft()->ReleasePart(proxy); // the part does nothing after this
}

void InitPart(KV_Part* somSelf, Environment* ev, KVLStorageUnit* storageUnit) {
  if (somSelf->Initialized(ev))
    return;
  somSelf->InitPersistentObject(ev, storageUnit);
  dataOf(somSelf)->fSession = storageUnit->GetSession();
  storageUnit->AddProperty(kKVLPropDisplayFrames)->AddValue(kKVLIDs);
}

void InitPartFromStorage(KV_Part* somSelf, Environment* ev, KVLStorageUnit* storageUnit) {
  if (somSelf->Initialized(ev))
    return;
  somSelf->InitPersistentObjectFromStorage(ev, storageUnit);
  FlashPartData* somThis = dataOf(somSelf);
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
  parentMethod<somTD_KV_PersistentObject_Externalize>(KV_PersistentObjectClassData.Externalize)(
      somSelf, ev);
  KVLStorageUnit* su = somSelf->GetStorageUnit(ev);
  su->Focus(kKVLPropDisplayFrames, kKVLPosUndefined, nullptr, 1, kKVLPosFirstSib);
  su->Remove(); // written afresh, so a shorter list leaves nothing behind
  su->AddProperty(kKVLPropDisplayFrames)->AddValue(kKVLIDs);
  KVLULong offset = 0;
  for (KVLFrame* frame : *dataOf(somSelf)->fDisplayFrames) {
    frame->Externalize();
    KVLStorageUnitRef ref = su->GetWeakStorageUnitRef(frame->GetStorageUnit());
    su->SetOffset(offset);
    su->SetValue(sizeof ref, &ref);
    offset += sizeof ref;
  }
}

void AddDisplayFrame(KV_Part* somSelf, Environment* ev, KVLFrame* frame) {
  FlashPartData* somThis = dataOf(somSelf);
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
  FlashPartData* somThis = dataOf(somSelf);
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
  KVLSession* session = dataOf(somSelf)->fSession;
  HWND platformWindow =
      session->CreatePlatformWindow({0, 0, kDefaultWindowWidth, kDefaultWindowHeight});
  KVLPlatWindow* window =
      platformWindow
          ? session->GetWindowState()->CreateWindow(platformWindow, somSelf->GetProxy(ev))
          : nullptr;
  if (!window)
    return 0;
  window->Open();
  window->Show();
  window->Select();
  return window->GetID();
}

/// The presentation space's model transform for drawing in frame
/// coordinates: the facet's content transform with its scale as 16.16.
void useFrameCoordinates(HPS hps, KVLPlatFacet* facet) {
  MATRIXLF matrix = *facet->GetContentTransform()->GetPlatformTransform();
  for (FIXED* scale : {&matrix.fxM11, &matrix.fxM12, &matrix.fxM21, &matrix.fxM22})
    *scale = static_cast<FIXED>(static_cast<std::uint32_t>(*scale) << 16);
  GpiSetModelTransformMatrix(hps, 9, &matrix, TRANSFORM_REPLACE);
}

void Draw(KV_Part* somSelf, Environment* ev, KVLPlatFacet* facet, KVLPlatShape* invalidShape) {
  KVLFrame* frame = facet->GetFrame();
  FlashInfo* info = isListed(dataOf(somSelf), frame) ? infoOf(frame) : nullptr;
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
  useFrameCoordinates(hps, facet);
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
  if (event->what != kKVLEvtMouseDown || !frame || !isListed(dataOf(somSelf), frame))
    return kKVLFalse;
  FlashInfo* info = infoOf(frame);
  info->fColour = static_cast<std::uint8_t>((info->fColour + 1) % kCycleLength);
  return kKVLTrue;
}

//===-- The class description ---------------------------------------------===//

char FlashPartName[] = "FlashPart";
somString FlashPartString = FlashPartName;
char ParentName[] = "KV_Part";
somString ParentString = ParentName;
somId FlashPartParents[] = {&ParentString};

// The method tables and the macros over them keep their columns.
// clang-format off
#define FLASH_ID(Name)                                                          \
  char Name##Text[] = #Name;                                                    \
  somString Name##String = Name##Text;                                          \
  somId Name##Id = &Name##String;
FLASH_ID(somInit)
FLASH_ID(somUninit)
FLASH_ID(Release)
FLASH_ID(Externalize)
FLASH_ID(InitPart)
FLASH_ID(InitPartFromStorage)
FLASH_ID(AddDisplayFrame)
FLASH_ID(RemoveDisplayFrame)
FLASH_ID(CloseDisplayFrame)
FLASH_ID(WritePartInfo)
FLASH_ID(ReadPartInfo)
FLASH_ID(Open)
FLASH_ID(Draw)
FLASH_ID(HandleEvent)

#define FLASH_OVERRIDE(Name, Implementation)                                    \
  {&Name##Id, reinterpret_cast<somMethodPtr>(&Implementation)}
somOverrideMethod_t FlashPartOverrides[] = {
    FLASH_OVERRIDE(somInit, somInit),
    FLASH_OVERRIDE(somUninit, somUninit),
    FLASH_OVERRIDE(Release, Release),
    FLASH_OVERRIDE(Externalize, Externalize),
    FLASH_OVERRIDE(InitPart, InitPart),
    FLASH_OVERRIDE(InitPartFromStorage, InitPartFromStorage),
    FLASH_OVERRIDE(AddDisplayFrame, AddDisplayFrame),
    FLASH_OVERRIDE(RemoveDisplayFrame, RemoveDisplayFrame),
    FLASH_OVERRIDE(CloseDisplayFrame, RemoveDisplayFrame), // closing is removing here
    FLASH_OVERRIDE(WritePartInfo, WritePartInfo),
    FLASH_OVERRIDE(ReadPartInfo, ReadPartInfo),
    FLASH_OVERRIDE(Open, Open),
    FLASH_OVERRIDE(Draw, Draw),
    FLASH_OVERRIDE(HandleEvent, HandleEvent),
};

somStaticClassInfo FlashPartInfo = {
    somStaticClassInfoLayout,
    0,                                                     // new methods
    sizeof FlashPartOverrides / sizeof FlashPartOverrides[0], // overrides
    0, 0, 0,                                               // data, procedures, varargs
    0, 0,                                                  // version
    sizeof(FlashPartData),
    0,                                                     // maxMethods
    1, &FlashPartString, nullptr, 1, FlashPartParents,
    &FlashPartClassData, &FlashPartCClassData,
    nullptr, FlashPartOverrides,
    nullptr, nullptr, nullptr, nullptr, nullptr, 0,
};
// clang-format on

} // namespace

SOMClass* FlashPartNewClass(std::int32_t major, std::int32_t minor) {
  KV_PartNewClass(0, 0);
  return somBuildClass(1, &FlashPartInfo, major, minor);
}
