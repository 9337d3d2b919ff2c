//===- STvlPrt.cpp - The colour-box part ----------------------------------===//
//
// The class STovelPart and all its methods: 8 new methods and 63 overrides of
// the part base class. Every method prints one trace line on entry, naming
// this file and the line of its own trace statement, while SOM_TraceLevel is
// above 0.
//
// Invariants of a part:
//  (1) Every entry of fDisplayFrames is a frame of this part holding one
//      reference that the part took (AddDisplayFrame) or was handed
//      (InitPartFromStorage); an entry leaves the list before that reference
//      is given back, and the list holds no null entry.
//  (2) A listed frame's part info is null or a PartInfoRec the part owns; the
//      record is deleted when the frame leaves the list.
//  (3) fPartSU is set once, by InitPart or InitPartFromStorage, and holds one
//      reference that somUninit gives back.
//  (4) The part calls its own methods through the object, by their tokens,
//      never an implementation directly, so a subclass's override runs.
//
// Lifecycle: somInit; InitPart or InitPartFromStorage (both run
// CommonInitTovelPart once); the framework's calls; Release to a count of 0
// gives up the frames and asks the draft to release the part; somUninit.
//
//===----------------------------------------------------------------------===//

#include "STvlPrt.h"

#include <cstdlib>
#include <memory>
#include <string_view>

STovelPartClassDataStructure STovelPartClassData;
somCClassDataStructure STovelPartCClassData;

namespace {

constexpr const char* kSourceFile = "STvlPrt.cpp";
constexpr const char* kClassName = "STovelPart";

/// Both hatch loops step by this many units.
constexpr LONG kHatchStep = 32;
/// A window made without a source frame has this size.
constexpr LONG kDefaultWindowWidth = 320;
constexpr LONG kDefaultWindowHeight = 240;
/// The drag-over reply that refuses every drop: DO_UNKNOWN in the high half,
/// DOR_NEVERDROP in the low half.
constexpr KVLULong kDragReplyNeverDrop = 0xBFFF0003;
constexpr std::uint32_t kKeyBeepFrequency = 200; // hertz
constexpr std::uint32_t kKeyBeepDuration = 20;   // milliseconds

void traceEntry(int line, const char* methodName) {
  if (SOM_TraceLevel > 0)
    somPrintf("\"%s\": %d:\tIn %s:%s \n", kSourceFile, line, kClassName, methodName);
}

/// The trace statement of a method: its line is the method's own.
#define TOVEL_TRACE(methodName) traceEntry(__LINE__, methodName)

STovelPartData* GetData(STovelPart* somSelf) {
  return static_cast<STovelPartData*>(
      somDataResolve(somSelf, STovelPartCClassData.instanceDataToken));
}

/// The implementation that STovelPart's parent has for `token`.
template <class Proc> Proc parentMethod(somMToken token) {
  return reinterpret_cast<Proc>(somParentNumResolve(STovelPartCClassData.parentMtab, 1, token));
}

/// An override that only traces and hands the call to KV_Part's
/// implementation, with every argument unchanged, answering its result;
/// KV_Part's implementation is resolved once, when the class is built.
template <class Method, int Line>
using Forward = KVForwarder<Method, STovelPartCClassData, traceEntry, Line>;

/// Rows of the override table (kOverrides below). An override of the class's
/// own is entered through the procedure type of the class that introduced
/// the method; a forwarded one's trace names the line of its row.
#define TOVEL_OVERRIDE(Introducer, Name)                                        \
  {#Name, &somId##Name, &somTypedEntry<Introducer##Method_##Name::Proc, &Name>::Entry, nullptr}
#define TOVEL_FORWARD(Name)                                                     \
  {#Name, &somId##Name, &Forward<KV_PartMethod_##Name, __LINE__>::Entry,        \
   &Forward<KV_PartMethod_##Name, __LINE__>::BindParent}

KVLFrame* asFrame(ElementType element) { return static_cast<KVLFrame*>(element); }

PartInfoRec* partInfoOf(KVLFrame* frame) {
  return static_cast<PartInfoRec*>(frame->GetPartInfo());
}

/// The record of one of this part's display frames, or null when `frame` is
/// null, not listed, or carries no record: calls about such a frame are not
/// the part's to act on.
PartInfoRec* ownRecordOf(STovelPartData* somThis, KVLFrame* frame) {
  if (!frame || !somThis->fDisplayFrames || !somThis->fDisplayFrames->Contains(frame))
    return nullptr;
  return partInfoOf(frame);
}

/// Raises error 9 unless `frame` is listed; called before any change.
void requireListed(STovelPartData* somThis, KVLFrame* frame) {
  if (!somThis->fDisplayFrames->Contains(frame))
    THROW(kKVLErrInvalidFrame, nullptr);
}

/// Takes the frame's record off the frame and deletes it (invariant 2).
void deletePartInfo(KVLFrame* frame) {
  PartInfoRec* pInfo = partInfoOf(frame);
  frame->SetPartInfo(nullptr);
  delete pInfo;
}

/// What RemoveDisplayFrame and CloseDisplayFrame do for a frame: check it,
/// give up its foci and record, unlist it and give back its reference.
void giveUpDisplayFrame(STovelPartData* somThis, KVLFrame* frame) {
  requireListed(somThis, frame);
  somThis->fSession->GetArbitrator()->RelinquishFocusSet(somThis->fFocusSet, frame);
  deletePartInfo(frame);
  somThis->fDisplayFrames->Remove(frame);
  frame->Release(); // invariant 1
}

std::uint32_t packRGB(const RGB& color) {
  return (std::uint32_t{color.bRed} << 16) | (std::uint32_t{color.bGreen} << 8) | color.bBlue;
}

/// A whole number as 16.16, keeping the low 32 bits.
FIXED toFixed(FIXED wholeNumber) {
  return static_cast<FIXED>(static_cast<std::uint32_t>(wholeNumber) << 16);
}

/// Fills (0, 0)-(xRight, yTop) in `color` and draws the hatch over it, in
/// the presentation space's current model transform.
void paintBox(HPS hpsDraw, const RECTL& frameRect, const RGB& color) {
  ULONG ulRGB = packRGB(color);
  LONG lColorIndex = GpiQueryColorIndex(hpsDraw, 0, static_cast<LONG>(ulRGB));
  GpiSetColor(hpsDraw, lColorIndex);
  POINTL ptl = {frameRect.xRight, frameRect.yTop};
  GpiBox(hpsDraw, DRO_FILL, &ptl, 0, 0);
  GpiSetLineType(hpsDraw, LINETYPE_DASHDOUBLEDOT);
  GpiSetColor(hpsDraw, CLR_BLACK);
  // Coordinates are summed in 64 bits so no addition overflows; a line's end
  // keeps the low 32 bits, as the presentation space's coordinates do.
  const std::int64_t xRight = frameRect.xRight, yTop = frameRect.yTop;
  for (std::int64_t y = 0; y < yTop; y += kHatchStep) {
    POINTL from = {0, static_cast<LONG>(y)};
    POINTL to = {frameRect.xRight, static_cast<LONG>(y + xRight)};
    GpiMove(hpsDraw, &from);
    GpiLine(hpsDraw, &to);
  }
  for (std::int64_t x = kHatchStep; x < xRight; x += kHatchStep) {
    POINTL from = {static_cast<LONG>(x), 0};
    POINTL to = {static_cast<LONG>(x + yTop), frameRect.yTop};
    GpiMove(hpsDraw, &from);
    GpiLine(hpsDraw, &to);
  }
}

//===-- Lifetime hooks ----------------------------------------------------===//

void somInit(STovelPart* somSelf) {
  STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("somInit");
  parentMethod<somTD_SOMObject_somInit>(SOMObjectClassData.somInit)(somSelf);
  somThis->fDisplayFrames = nullptr;
  somThis->fWindowID = 0;
  somThis->fFrameGroupIDCounter = 1;
  somThis->fFocusSet = nullptr;
  somThis->fPartSU = nullptr;
  somThis->fSession = nullptr;
}

void somUninit(STovelPart* somSelf) {
  STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("somUninit");
  delete somThis->fDisplayFrames; // frames still listed were given up by Release
  somThis->fDisplayFrames = nullptr;
  delete somThis->fFocusSet;
  somThis->fFocusSet = nullptr;
  if (somThis->fPartSU) { // invariant 3
    somThis->fPartSU->Release();
    somThis->fPartSU = nullptr;
  }
  parentMethod<somTD_SOMObject_somUninit>(SOMObjectClassData.somUninit)(somSelf);
}

//===-- Shared initialisation and release ---------------------------------===//

void CommonInitTovelPart(STovelPart* somSelf, Environment* ev) {
  STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("CommonInitTovelPart");
  somThis->fDisplayFrames = new OrderedCollection;
  // One draw per channel, in the order red, green, blue; the low byte counts.
  RGB color;
  color.bRed = static_cast<std::uint8_t>(std::rand() & 0xFF);
  color.bGreen = static_cast<std::uint8_t>(std::rand() & 0xFF);
  color.bBlue = static_cast<std::uint8_t>(std::rand() & 0xFF);
  somThis->fDefaultColor = color;
  somThis->fSession = somSelf->GetStorageUnit(ev)->GetSession();
  somThis->fSelectionFocus = somThis->fSession->Tokenize(kKVLSelectionFocus);
  somThis->fMenuFocus = somThis->fSession->Tokenize(kKVLMenuFocus);
  somThis->fKeyFocus = somThis->fSession->Tokenize(kKVLKeyFocus);
  somThis->fFocusSet = new KVLFocusSet;
  somThis->fFocusSet->InitFocusSet();
  somThis->fFocusSet->Add(somThis->fSelectionFocus);
  somThis->fFocusSet->Add(somThis->fMenuFocus);
  somThis->fFocusSet->Add(somThis->fKeyFocus);
}

/// The draft to hand the part back to. A part that was never initialised has
/// no storage unit; its proxy still knows the draft that made it.
KVLDraft* owningDraft(STovelPart* somSelf, Environment* ev) {
  if (KVLStorageUnit* su = somSelf->GetStorageUnit(ev))
    return su->GetDraft();
  KVLPart* proxy = somSelf->GetProxy(ev);
  return proxy ? proxy->GetDraft() : nullptr;
}

void Release(STovelPart* somSelf, Environment* ev) {
  STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("Release");
  parentMethod<somTD_KV_RefCntObject_Release>(KV_RefCntObjectClassData.Release)(somSelf, ev);
  if (somSelf->GetRefCount(ev) != 0)
    return;
  // A part that never ran CommonInitTovelPart has no frame list to empty.
  if (OrderedCollection* frames = somThis->fDisplayFrames) {
    for (KVLFrame* frame = asFrame(frames->First()); frame; frame = asFrame(frames->First())) {
      frames->Remove(frame);
      deletePartInfo(frame); // no frame outliving the part keeps a record (invariant 2)
      frame->Release();      // invariant 1
    }
  }
  if (KVLDraft* draft = owningDraft(somSelf, ev))
    draft->ReleasePart(somSelf->GetProxy(ev)); // the part does nothing after this
}

//===-- Part content storage ----------------------------------------------===//

void InitPart(STovelPart* somSelf, Environment* ev, KVLStorageUnit* storageUnit) {
  STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("InitPart");
  if (somSelf->Initialized(ev))
    return;
  somSelf->InitPersistentObject(ev, storageUnit);
  somThis->fSession = storageUnit->GetSession();
  somSelf->CommonInitTovelPart(ev);
  KVLStorageUnit* su = somSelf->GetStorageUnit(ev)->AddProperty(kKVLPropContents);
  su->AddValue(kTovelKind);
  somThis->fPartSU = su->GetDraft()->CreateStorageUnit(); // invariant 3
  somThis->fPartSU->AddProperty(kKVLPropDisplayFrames)->AddValue(kKVLIDs);
  somThis->fPartSU->AddProperty(kKVLPropFrameGroup)->AddValue(kKVLULong);
  somThis->fPartSU->AddProperty(kKVLPropContents)->AddValue(kKVLIDs);
}

/// Lists the stored frame that `aSURef` names; any error reading it skips
/// the entry, and a frame the draft cannot give is skipped the same way.
void restoreDisplayFrame(STovelPartData* somThis, KVLStorageUnitRef aSURef) {
  try {
    KVLDraft* draft = somThis->fPartSU->GetDraft();
    KVLFrame* frame = draft->GetFrame(somThis->fPartSU->GetIDFromStorageUnitRef(aSURef));
    if (!frame)
      return; // the list holds no null entry (invariant 1)
    somThis->fDisplayFrames->AddLast(frame); // keeps the reference GetFrame handed over
    frame->SetDroppable(kKVLTrue);
  } catch (...) {
    // An unreadable entry stays in storage until the next Externalize.
  }
}

void InitPartFromStorage(STovelPart* somSelf, Environment* ev, KVLStorageUnit* storageUnit) {
  STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("InitPartFromStorage");
  parentMethod<somTD_KV_Part_InitPartFromStorage>(KV_PartClassData.InitPartFromStorage)(
      somSelf, ev, storageUnit);
  if (somSelf->Initialized(ev))
    return;
  somSelf->InitPersistentObjectFromStorage(ev, storageUnit);
  somThis->fSession = storageUnit->GetSession();
  somSelf->CommonInitTovelPart(ev);

  KVLStorageUnit* su = somSelf->GetStorageUnit(ev);
  KVLStorageUnitRef aSURef = 0;
  su->Focus(kKVLPropContents, kKVLPosSame, kTovelKind, 1, kKVLPosFirstSib);
  su->GetValue(sizeof aSURef, &aSURef);
  KVLDraft* draft = su->GetDraft();
  KVLID partSUID = su->GetIDFromStorageUnitRef(aSURef);
  somThis->fPartSU = draft->GetStorageUnit(partSUID); // invariant 3

  KVLStorageUnit* partSU = somThis->fPartSU;
  partSU->Focus(kKVLPropDisplayFrames, kKVLPosSame, nullptr, 1, kKVLPosFirstSib);
  const KVLULong offsetLimit = partSU->GetSize();
  for (KVLULong offset = 0; offset < offsetLimit; offset += sizeof aSURef) {
    partSU->SetOffset(offset);
    // A trailing entry shorter than a reference is not one: skip it.
    if (partSU->GetValue(sizeof aSURef, &aSURef) == sizeof aSURef)
      restoreDisplayFrame(somThis, aSURef);
  }
  partSU->Focus(kKVLPropFrameGroup, kKVLPosSame, nullptr, 1, kKVLPosFirstSib);
  partSU->GetValue(sizeof somThis->fFrameGroupIDCounter, &somThis->fFrameGroupIDCounter);
}

void Externalize(STovelPart* somSelf, Environment* ev) {
  STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("Externalize");
  parentMethod<somTD_KV_PersistentObject_Externalize>(KV_PersistentObjectClassData.Externalize)(
      somSelf, ev);
  OrderedCollectionIterator frames(somThis->fDisplayFrames); // disposed on every way out
  KVLStorageUnit* partSU = somThis->fPartSU;
  // The list is written afresh each time, so a shorter list leaves nothing behind.
  partSU->Focus(kKVLPropDisplayFrames, kKVLPosUndefined, nullptr, 1, kKVLPosFirstSib);
  partSU->Remove();
  partSU->AddProperty(kKVLPropDisplayFrames)->AddValue(kKVLIDs);
  KVLULong offset = 0;
  for (KVLFrame* frame = asFrame(frames.First()); frames.IsNotComplete();
       frame = asFrame(frames.Next())) {
    frame->Externalize();
    KVLStorageUnitRef aSURef = partSU->GetWeakStorageUnitRef(frame->GetStorageUnit());
    partSU->SetOffset(offset);
    partSU->SetValue(sizeof aSURef, &aSURef);
    offset += sizeof aSURef;
  }
  partSU->Focus(kKVLPropFrameGroup, kKVLPosUndefined, nullptr, 1, kKVLPosFirstSib);
  partSU->SetValue(sizeof somThis->fFrameGroupIDCounter, &somThis->fFrameGroupIDCounter);

  KVLStorageUnit* su = somSelf->GetStorageUnit(ev);
  su->Focus(kKVLPropContents, kKVLPosSame, kTovelKind, 1, kKVLPosFirstSib);
  KVLStorageUnitRef aSURef = su->GetStrongStorageUnitRef(partSU);
  su->SetValue(sizeof aSURef, &aSURef);
}

void CloneInto(STovelPart* somSelf, Environment* ev, KVLDraftKey* key,
               KVLStorageUnit* storageUnit, KVLStorageUnit* initiatingFrame) {
  STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("CloneInto");
  KVLStorageUnit* su = somSelf->GetStorageUnit(ev);
  somSelf->Externalize(ev);
  KVLStorageUnit* destPartSU =
      somThis->fPartSU->CloneTo(*key, storageUnit->GetDraft(), initiatingFrame);
  storageUnit->AddProperty(kKVLPropContents)->AddValue(kTovelKind);
  KVLStorageUnitRef aSURef = storageUnit->GetStrongStorageUnitRef(destPartSU);
  storageUnit->SetValue(sizeof aSURef, &aSURef);
  destPartSU->Release();
  su->CloneInto(*key, storageUnit, initiatingFrame);
}

//===-- Per-frame part info -----------------------------------------------===//

void WritePartInfo(STovelPart* somSelf, Environment* ev, KVLPtr partInfo,
                   KVLStorageUnitView* storageUnitView) {
  TOVEL_TRACE("WritePartInfo");
  auto* pInfo = static_cast<PartInfoRec*>(partInfo);
  if (!pInfo)
    return;
  storageUnitView->SetValue(sizeof pInfo->bgColor, &pInfo->bgColor);
  KVLBoolean needsActivating = kKVLFalse;
  if (pInfo->fNeedsActivating)
    needsActivating = kKVLTrue;
  else if (pInfo->fIsActive)
    needsActivating = kKVLTrue;
  storageUnitView->SetValue(sizeof needsActivating, &needsActivating);
}

KVLPtr ReadPartInfo(STovelPart* somSelf, Environment* ev, KVLFrame* frame,
                    KVLStorageUnitView* storageUnitView) {
  TOVEL_TRACE("ReadPartInfo");
  if (storageUnitView->GetSize() == 0)
    return nullptr;
  auto pInfo = std::make_unique<PartInfoRec>();
  // A value shorter than the stored form reads its missing bytes as zero.
  pInfo->bgColor = {};
  KVLBoolean needsActivating = kKVLFalse;
  storageUnitView->GetValue(sizeof pInfo->bgColor, &pInfo->bgColor);
  storageUnitView->GetValue(sizeof needsActivating, &needsActivating);
  pInfo->fNeedsActivating = needsActivating;
  return pInfo.release();
}

//===-- Display frame management ------------------------------------------===//

void AddDisplayFrame(STovelPart* somSelf, Environment* ev, KVLFrame* frame) {
  STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("AddDisplayFrame");
  if (!frame || frame->GetPart() != somSelf->GetProxy(ev))
    THROW(kKVLErrInvalidFrame, nullptr);
  if (somThis->fDisplayFrames->Contains(frame))
    return; // already listed: it keeps its one entry, record and reference
  auto* pInfo = new PartInfoRec;
  pInfo->bgColor = somThis->fDefaultColor;
  if (frame->IsRoot())
    pInfo->fNeedsActivating = kKVLTrue;
  delete partInfoOf(frame); // a record read back for a frame the part had not listed
  frame->SetPartInfo(pInfo);
  somThis->fDisplayFrames->AddLast(frame);
  frame->IncrementRefCount(); // invariant 1
  frame->SetDroppable(kKVLTrue);
  if (frame->GetViewType() == kKVLNullTypeToken)
    frame->SetViewType(somThis->fSession->Tokenize(kKVLViewAsFrame));
  if (frame->GetPresentation() == kKVLNullTypeToken)
    frame->SetPresentation(somThis->fSession->Tokenize(kTovelPresNormal));
}

void RemoveDisplayFrame(STovelPart* somSelf, Environment* ev, KVLFrame* frame) {
  STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("RemoveDisplayFrame");
  if (!frame)
    return;
  giveUpDisplayFrame(somThis, frame);
}

void CloseDisplayFrame(STovelPart* somSelf, Environment* ev, KVLFrame* frame) {
  STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("CloseDisplayFrame");
  giveUpDisplayFrame(somThis, frame); // a null frame is not listed: error 9
}

void FrameShapeChanged(STovelPart* somSelf, Environment* ev, KVLFrame* frame) {
  STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("FrameShapeChanged");
  requireListed(somThis, frame); // the next Draw reads the new shape
}

void ViewTypeChanged(STovelPart* somSelf, Environment* ev, KVLFrame* frame) {
  STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("ViewTypeChanged");
  requireListed(somThis, frame);
}

void PresentationChanged(STovelPart* somSelf, Environment* ev, KVLFrame* frame) {
  STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("PresentationChanged");
  requireListed(somThis, frame);
}

//===-- Drawing -----------------------------------------------------------===//

bool isPaintedView(STovelPartData* somThis, KVLPlatFacet* facet) {
  KVLTypeToken presNormal = somThis->fSession->Tokenize(kTovelPresNormal);
  if (facet->GetFrame()->GetPresentation() != presNormal)
    return false;
  KVLTypeToken curView = facet->GetFrame()->GetViewType();
  return curView == somThis->fSession->Tokenize(kKVLViewAsFrame);
}

void Draw(STovelPart* somSelf, Environment* ev, KVLPlatFacet* facet, KVLPlatShape* invalidShape) {
  STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("Draw");
  KVLFrame* displayFrame = facet->GetFrame();
  if (!somThis->fDisplayFrames->Contains(displayFrame))
    return;
  HPS hpsDraw = facet->GetCanvas()->GetPlatformCanvas();
  GpiSavePS(hpsDraw);
  PartInfoRec* pInfo = partInfoOf(displayFrame);
  RECTL frameRect;
  HRGN frameRgn = displayFrame->GetFrameShape()->GetRegion();
  GpiQueryRegionBox(hpsDraw, frameRgn, &frameRect);
  auto clipShape = std::make_unique<KVLPlatShape>();
  clipShape->CopyFrom(facet->GetAggregateClipShape());
  clipShape->Transform(facet->GetContentTransform());
  HRGN clip = clipShape->GetRegion();
  HRGN saveClip = NULLHANDLE;
  GpiSetClipRegion(hpsDraw, clip, &saveClip);
  if (isPaintedView(somThis, facet)) {
    GpiResetPS(hpsDraw, GRES_ATTRS);
    somSelf->SetGrafPortOrigin(ev, facet);
    // A frame restored with empty part info has no record: it shows the part's colour.
    paintBox(hpsDraw, frameRect, pInfo ? pInfo->bgColor : somThis->fDefaultColor);
  }
  GpiRestorePS(hpsDraw, -1);
  GpiSetClipRegion(hpsDraw, NULLHANDLE, &saveClip);
  clipShape.reset(); // the clip region goes with its shape; the frame keeps its own
}

void SetGrafPortOrigin(STovelPart* somSelf, Environment* ev, KVLPlatFacet* facet) {
  [[maybe_unused]] STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("SetGrafPortOrigin");
  HPS hps = facet->GetCanvas()->GetPlatformCanvas();
  const MATRIXLF* mtx = facet->GetContentTransform()->GetPlatformTransform();
  MATRIXLF mtxTemp = *mtx; // the transform's own matrix stays as it is
  mtxTemp.fxM11 = toFixed(mtxTemp.fxM11);
  mtxTemp.fxM12 = toFixed(mtxTemp.fxM12);
  mtxTemp.fxM21 = toFixed(mtxTemp.fxM21);
  mtxTemp.fxM22 = toFixed(mtxTemp.fxM22);
  GpiSetModelTransformMatrix(hps, 9, &mtxTemp, TRANSFORM_REPLACE);
}

//===-- Windows -----------------------------------------------------------===//

KVLID Open(STovelPart* somSelf, Environment* ev, KVLFrame* frame) {
  STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("Open");
  if (frame) {
    KVLPlatWindow* window = somThis->fSession->GetWindowState()->GetWindow(somThis->fWindowID);
    if (window) {
      window->Select();
      return window->GetID();
    }
  }
  KVLPlatWindow* window = somSelf->CreateWindow(ev, frame);
  if (!window)
    return 0; // no window could be made: nothing changes
  somThis->fWindowID = window->GetID();
  window->Open();
  window->Show();
  window->Select();
  return window->GetID();
}

KVLPlatWindow* CreateWindow(STovelPart* somSelf, Environment* ev, KVLFrame* sourceFrame) {
  STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("CreateWindow");
  RECTL windRect = {0, 0, kDefaultWindowWidth, kDefaultWindowHeight};
  if (KVLPlatShape* shape = sourceFrame ? sourceFrame->GetFrameShape() : nullptr;
      shape && !shape->IsEmpty()) {
    RECTL box = shape->GetBoundingBox();
    windRect = {0, 0, box.xRight - box.xLeft, box.yTop - box.yBottom};
  }
  HWND platformWindow = somThis->fSession->CreatePlatformWindow(windRect);
  if (!platformWindow)
    return nullptr;
  return somThis->fSession->GetWindowState()->CreateWindow(platformWindow,
                                                           somSelf->GetProxy(ev));
}

//===-- Event handling ----------------------------------------------------===//

KVLBoolean HandleEvent(STovelPart* somSelf, Environment* ev, KVLEventData event, KVLFrame* frame,
                       KVLPlatFacet* facet) {
  TOVEL_TRACE("HandleEvent");
  switch (event->what) {
  case kKVLEvtMouseDown: {
    POINTL windowPoint = event->where;
    KVLPoint where(windowPoint);
    return somSelf->HandleMouseDown(ev, facet, &where, event);
  }
  case kKVLEvtKeyDown:
  case kKVLEvtAutoKey:
    DosBeep(kKeyBeepFrequency, kKeyBeepDuration);
    return kKVLFalse; // beeped, yet not handled
  case kKVLEvtActivate:
    if (event->mp1 & 0xFFFF)
      somSelf->ActivatingWindow(ev, frame);
    else
      somSelf->DeActivatingWindow(ev, frame);
    return kKVLTrue;
  default:
    return kKVLFalse;
  }
}

KVLBoolean HandleMouseDown(STovelPart* somSelf, Environment* ev, KVLPlatFacet* facet,
                           KVLPoint* where, KVLEventData event) {
  [[maybe_unused]] STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("HandleMouseDown");
  // A click that reaches no facet on a window is not the part's to handle.
  if (!facet || !facet->GetWindow())
    return kKVLFalse;
  if (facet->GetWindow()->IsActive())
    somSelf->ActivateFrame(ev, facet->GetFrame());
  else
    facet->GetWindow()->Select(); // the frame is activated with its window
  return kKVLTrue;
}

//===-- Activation and focus ----------------------------------------------===//

void ActivateFrame(STovelPart* somSelf, Environment* ev, KVLFrame* frame) {
  STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("ActivateFrame");
  PartInfoRec* pInfo = ownRecordOf(somThis, frame);
  if (!pInfo || pInfo->fIsActive)
    return;
  KVLBoolean succeeded =
      somThis->fSession->GetArbitrator()->RequestFocusSet(somThis->fFocusSet, frame);
  if (!succeeded)
    return;
  somSelf->FocusAcquired(ev, somThis->fSelectionFocus, frame);
  somSelf->FocusAcquired(ev, somThis->fKeyFocus, frame);
}

void DeActivateFrame(STovelPart* somSelf, Environment* ev, KVLFrame* frame) {
  STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("DeActivateFrame");
  if (!frame)
    return;
  somThis->fSession->GetArbitrator()->RelinquishFocusSet(somThis->fFocusSet, frame);
  somSelf->FocusLost(ev, somThis->fSelectionFocus, frame);
  somSelf->FocusLost(ev, somThis->fKeyFocus, frame);
}

void ActivatingWindow(STovelPart* somSelf, Environment* ev, KVLFrame* frame) {
  STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("ActivatingWindow");
  PartInfoRec* pInfo = ownRecordOf(somThis, frame);
  if (!pInfo || !pInfo->fNeedsActivating)
    return;
  somSelf->ActivateFrame(ev, frame);
  pInfo->fNeedsActivating = kKVLFalse; // whether or not the focus set was granted
}

void DeActivatingWindow(STovelPart* somSelf, Environment* ev, KVLFrame* frame) {
  STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("DeActivatingWindow");
  PartInfoRec* pInfo = ownRecordOf(somThis, frame);
  if (!pInfo)
    return;
  KVLFrame* owner = somThis->fSession->GetArbitrator()->GetFocusOwner(somThis->fSelectionFocus);
  pInfo->fNeedsActivating = (owner == frame) ? kKVLTrue : kKVLFalse;
}

void FocusAcquired(STovelPart* somSelf, Environment* ev, KVLTypeToken focus,
                   KVLFrame* ownerFrame) {
  STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("FocusAcquired");
  if (focus != somThis->fSelectionFocus)
    return;
  if (PartInfoRec* pInfo = ownRecordOf(somThis, ownerFrame))
    pInfo->fIsActive = kKVLTrue;
}

void FocusLost(STovelPart* somSelf, Environment* ev, KVLTypeToken focus, KVLFrame* ownerFrame) {
  STovelPartData* somThis = GetData(somSelf);
  TOVEL_TRACE("FocusLost");
  if (focus != somThis->fSelectionFocus)
    return;
  if (PartInfoRec* pInfo = ownRecordOf(somThis, ownerFrame))
    pInfo->fIsActive = kKVLFalse;
}

void CommitRelinquishFocus(STovelPart* somSelf, Environment* ev, KVLTypeToken focus,
                           KVLFrame* ownerFrame, KVLFrame* proposedFrame) {
  TOVEL_TRACE("CommitRelinquishFocus");
  if (!ownerFrame)
    return;
  somSelf->FocusLost(ev, focus, ownerFrame);
}

//===-- Default handlers --------------------------------------------------===//
//
// The methods the part only traces and hands to KV_Part are the
// TOVEL_FORWARD rows of the override table below.

KVLULong DragEnter(STovelPart* somSelf, Environment* ev, KVLDragItemIterator* dragInfo,
                   KVLPlatFacet* facet, KVLPoint* where) {
  TOVEL_TRACE("DragEnter");
  return kDragReplyNeverDrop;
}

KVLULong DragWithin(STovelPart* somSelf, Environment* ev, KVLDragItemIterator* dragInfo,
                    KVLPlatFacet* facet, KVLPoint* where) {
  TOVEL_TRACE("DragWithin");
  return kDragReplyNeverDrop;
}

// DragLeave is only forwarded: its TOVEL_FORWARD row is in the table below.

KVLDropResult Drop(STovelPart* somSelf, Environment* ev, KVLDragItemIterator* dropInfo,
                   KVLPlatFacet* facet, KVLPoint* where) {
  TOVEL_TRACE("Drop");
  return kKVLDropFail;
}

//===-- The class description ---------------------------------------------===//

// One id variable per text: an id points to a pointer to the text.
#define TOVEL_ID(Name)                                                          \
  char Name##Text[] = #Name;                                                    \
  somString Name##String = Name##Text;                                          \
  somId somId##Name = &Name##String;
#define TOVEL_DESCRIPTOR_ID(Name)                                               \
  char Name##DescriptorText[] = "::STovelPart::" #Name;                         \
  somString Name##DescriptorString = Name##DescriptorText;                      \
  somId somDescriptor##Name = &Name##DescriptorString;

char STovelPartText[] = "STovelPart";
somString STovelPartString = STovelPartText;
char KV_PartText[] = "KV_Part";
somString KV_PartString = KV_PartText;
somId STovelPartParents[] = {&KV_PartString};

#define TOVEL_NEW_METHOD_IDS(Class, R, Name, Params, Args, Unused)              \
  TOVEL_ID(Name) TOVEL_DESCRIPTOR_ID(Name)
STOVELPART_METHODS(TOVEL_NEW_METHOD_IDS)

TOVEL_ID(somInit)
TOVEL_ID(somUninit)
TOVEL_ID(Release)
TOVEL_ID(Externalize)
#define TOVEL_KV_PART_METHOD_ID(Class, R, Name, Params, Args, Neutral) TOVEL_ID(Name)
KV_PART_METHODS(TOVEL_KV_PART_METHOD_ID)

somMethodInfo HandleMouseDownMethodInfo = {0, 24, nullptr};
somApRdInfo HandleMouseDownStubs = {nullptr, nullptr, &HandleMouseDownMethodInfo};

/// A new method's apply stub: none, except where one is given here.
template <class Method> constexpr somApRdInfo* kApplyStub = nullptr;
template <> constexpr somApRdInfo* kApplyStub<STovelPartMethod_HandleMouseDown> = &HandleMouseDownStubs;

/// The new methods, generated from STOVELPART_METHODS in the order of their
/// tokens in STovelPartClassData. The redispatch markers are set when the
/// module loads (see below).
#define TOVEL_NEW_METHOD_ENTRY(Class, R, Name, Params, Args, Unused)            \
  {&STovelPartClassData.Name, &somId##Name, &somDescriptor##Name,               \
   reinterpret_cast<somMethodPtr>(&Name), nullptr,                              \
   reinterpret_cast<somMethodPtr>(kApplyStub<STovelPartMethod_##Name>)},
somStaticMethod_t STovelPartSM[] = {STOVELPART_METHODS(TOVEL_NEW_METHOD_ENTRY)};

/// One row per inherited method the class overrides (TOVEL_OVERRIDE, TOVEL_FORWARD).
struct OverrideRow {
  std::string_view name;
  somId* id;
  somMethodPtr (*entry)();
  void (*bindParent)(); ///< null unless the row forwards to KV_Part
};

/// Every inherited method the class overrides: this table is the only list.
constexpr OverrideRow kOverrides[] = {
    TOVEL_OVERRIDE(SOMObject, somInit),
    TOVEL_OVERRIDE(SOMObject, somUninit),
    TOVEL_OVERRIDE(KV_RefCntObject, Release),
    TOVEL_OVERRIDE(KV_PersistentObject, Externalize),
    TOVEL_FORWARD(FulfillPromise),
    TOVEL_FORWARD(DropCompleted),
    TOVEL_OVERRIDE(KV_Part, DragEnter),
    TOVEL_OVERRIDE(KV_Part, DragWithin),
    TOVEL_FORWARD(DragLeave),
    TOVEL_OVERRIDE(KV_Part, Drop),
    TOVEL_FORWARD(ContainingPartPropertiesChanged),
    TOVEL_FORWARD(GetContainingPartProperties),
    TOVEL_FORWARD(RevealFrame),
    TOVEL_FORWARD(EmbeddedFrameSpec),
    TOVEL_FORWARD(CreateEmbeddedFramesIterator),
    TOVEL_OVERRIDE(KV_Part, AddDisplayFrame),
    TOVEL_FORWARD(AttachSourceFrame),
    TOVEL_OVERRIDE(KV_Part, RemoveDisplayFrame),
    TOVEL_OVERRIDE(KV_Part, CloseDisplayFrame),
    TOVEL_OVERRIDE(KV_Part, FrameShapeChanged),
    TOVEL_OVERRIDE(KV_Part, ViewTypeChanged),
    TOVEL_OVERRIDE(KV_Part, PresentationChanged),
    TOVEL_OVERRIDE(KV_Part, WritePartInfo),
    TOVEL_OVERRIDE(KV_Part, ReadPartInfo),
    TOVEL_OVERRIDE(KV_Part, Open),
    TOVEL_FORWARD(CreateEmbeddedFrame),
    TOVEL_FORWARD(RemoveEmbeddedFrame),
    TOVEL_FORWARD(RequestFrameShape),
    TOVEL_FORWARD(UsedShapeChanged),
    TOVEL_FORWARD(AdjustBorderShape),
    TOVEL_FORWARD(FacetAdded),
    TOVEL_FORWARD(FacetRemoved),
    TOVEL_FORWARD(ClipShapeChanged),
    TOVEL_FORWARD(ExternalTransformChanged),
    TOVEL_OVERRIDE(KV_Part, Draw),
    TOVEL_FORWARD(CanvasUpdated),
    TOVEL_FORWARD(HighlightChanged),
    TOVEL_FORWARD(GetPrintResolution),
    TOVEL_FORWARD(CreateLink),
    TOVEL_FORWARD(LinkUpdated),
    TOVEL_FORWARD(RevealLink),
    TOVEL_FORWARD(EmbeddedFrameChanged),
    TOVEL_FORWARD(LinkStatusChanged),
    TOVEL_FORWARD(BeginRelinquishFocus),
    TOVEL_OVERRIDE(KV_Part, CommitRelinquishFocus),
    TOVEL_FORWARD(AbortRelinquishFocus),
    TOVEL_OVERRIDE(KV_Part, FocusAcquired),
    TOVEL_OVERRIDE(KV_Part, FocusLost),
    TOVEL_OVERRIDE(KV_Part, CloneInto),
    TOVEL_FORWARD(ExternalizeKinds),
    TOVEL_FORWARD(ChangeKind),
    TOVEL_OVERRIDE(KV_Part, HandleEvent),
    TOVEL_FORWARD(MouseEnter),
    TOVEL_FORWARD(MouseWithin),
    TOVEL_FORWARD(MouseLeave),
    TOVEL_FORWARD(AdjustMenus),
    TOVEL_FORWARD(UndoAction),
    TOVEL_FORWARD(RedoAction),
    TOVEL_FORWARD(DisposeActionState),
    TOVEL_FORWARD(WriteActionState),
    TOVEL_FORWARD(ReadActionState),
    TOVEL_OVERRIDE(KV_Part, InitPart),
    TOVEL_OVERRIDE(KV_Part, InitPartFromStorage),
};

//===-- Checks of the tables ----------------------------------------------===//

#define TOVEL_NAME_OF(Class, R, Name, Params, Args, Unused) std::string_view(#Name),
constexpr std::string_view kPartMethods[] = {KV_PART_METHODS(TOVEL_NAME_OF)};
constexpr std::string_view kNewMethods[] = {STOVELPART_METHODS(TOVEL_NAME_OF)};
/// The methods of the classes above KV_Part.
constexpr std::string_view kMethodsAbovePart[] = {
    "somInit", "somUninit", KV_OBJECT_METHODS(TOVEL_NAME_OF)
    KV_REFCNTOBJECT_METHODS(TOVEL_NAME_OF) KV_PERSISTENTOBJECT_METHODS(TOVEL_NAME_OF)};

constexpr std::size_t overrideRowsNamed(std::string_view name) {
  std::size_t rows = 0;
  for (const OverrideRow& row : kOverrides)
    rows += row.name == name;
  return rows;
}

constexpr bool overridesEachPartMethodOnce() {
  for (std::string_view name : kPartMethods)
    if (overrideRowsNamed(name) != 1)
      return false;
  return true;
}

constexpr bool overridesOnlyInheritedMethods() {
  for (const OverrideRow& row : kOverrides) {
    bool inherited = false;
    for (std::string_view name : kPartMethods)
      inherited |= row.name == name;
    for (std::string_view name : kMethodsAbovePart)
      inherited |= row.name == name && overrideRowsNamed(name) == 1;
    for (std::string_view name : kNewMethods)
      inherited &= row.name != name;
    if (!inherited)
      return false;
  }
  return true;
}

static_assert(overridesEachPartMethodOnce(), "every KV_Part method has exactly one override row");
static_assert(overridesOnlyInheritedMethods(),
              "override rows name inherited methods, each once, and no new method");

constexpr std::uint32_t kNewMethodCount = std::size(STovelPartSM);
constexpr std::uint32_t kOverrideCount = std::size(kOverrides);

/// Filled from kOverrides when the module loads.
somOverrideMethod_t STovelPartOM[kOverrideCount];

somStaticClassInfo STovelPartSCI = {
    2,                      // layoutVersion
    kNewMethodCount,        // numStaticMethods
    kOverrideCount,         // numStaticOverrides
    0,                      // numNonInternalData
    0,                      // numProcMethods
    0,                      // numVarargsFuncs
    0,                      // majorVersion
    0,                      // minorVersion
    sizeof(STovelPartData), // instanceDataSize
    kNewMethodCount,        // maxMethods
    1,                      // numParents
    &STovelPartString,      // classId
    nullptr,                // explicitMetaId
    1,                      // implicitParentMeta
    STovelPartParents,      // parents
    reinterpret_cast<somClassDataStructure*>(&STovelPartClassData), // cds
    &STovelPartCClassData,  // ccds
    STovelPartSM,           // smt
    STovelPartOM,           // omt
    nullptr,                // nitReferenceBase
    nullptr,                // nit
    nullptr,                // pmt
    nullptr,                // vft
    nullptr,                // cif
    0,                      // dataAlignment
};

/// The module's one static initialiser: the runtime reads all bits set in a
/// redispatch field as "the class supplies no stub", and the override table
/// takes its entries from kOverrides.
const struct ModuleTables {
  ModuleTables() {
    for (somStaticMethod_t& entry : STovelPartSM)
      entry.redispatchStub = reinterpret_cast<somMethodPtr>(~std::uintptr_t{0});
    for (std::size_t i = 0; i < kOverrideCount; ++i)
      STovelPartOM[i] = {kOverrides[i].id, kOverrides[i].entry()};
  }
} gModuleTables;

} // namespace

SOMClass* STovelPartNewClass(std::int32_t somtmajorVersion, std::int32_t somtminorVersion) {
  KV_PartNewClass(0, 0);
  SOMClass* built = somBuildClass(1, &STovelPartSCI, somtmajorVersion, somtminorVersion);
  if (built)
    for (const OverrideRow& row : kOverrides)
      if (row.bindParent)
        row.bindParent();
  return built;
}
