//===- PagePrt.cpp - The page: a container part that embeds other parts ---===//
//
// The class PagePart, kind "Kelvora:Kind:Page", module PAGEPRT: a part that
// shows a plain background (one colour and a thin margin) and embeds frames
// of parts of any kind at the positions and sizes it keeps. It is written
// against the installed SDK alone, from its one table PAGEPART_METHODS.
//
// Content unit (docs/WRITING-A-PART.md, "Writing a container"):
//  - Kelvora:Property:DisplayFrames, Kelvora:Type:IDs: its display frames,
//    4-byte weak references; one that names nothing (a copy of the page
//    made with only some of its frames) is left out.
//  - Kelvora:Property:EmbeddedFrames, Kelvora:Type:IDs: its embedded frames
//    bottom to top, 4-byte strong references, so that a save and a clone
//    keep them and, through them, their parts.
//  - Kelvora:Property:BackgroundColour, Kelvora:Type:ULong: 0x00RRGGBB.
//  - Kelvora:Property:RefusesFocus, Kelvora:Type:ULong: 1 while the page
//    keeps its foci when asked for them, else 0.
// The last two are settings the host may write through the unit: the page
// reads the refusal at each BeginRelinquishFocus, and its background again
// when it gets the menu command kPageSettingsChanged.
// It restacks an embedded frame on the commands kKVLCmdBringToFront and
// kKVLCmdSendToBack; the new order is saved with the embedded frames.
//
// Invariants:
//  [P1] Each display frame is listed once in fDisplayFrames, shows this
//       part, carries one reference the part holds and a PageFrameRecord as
//       its part info, which the part owns.
//  [P2] Each embedded frame is listed once in fEmbeddedFrames, bottom to
//       top, carries one reference the part holds, and is embedded in a
//       frame of this part.
//  [P3] At most kMaxEmbeddedFrames frames are embedded, and at most as many
//       are display frames (the framework's limit for one containing frame
//       bounds each whole list here, so a stored list is bounded before any
//       frame of it is read).
//  [P4] fBackground is 0x00RRGGBB; the stored settings are checked on read
//       and the part writes only such values.
//
//===----------------------------------------------------------------------===//

#include "kvl/Kelvora.h"
#include "part/PartDefinition.h"
#include "part/PartHelpers.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

inline constexpr KVLPropertyName kPropEmbeddedFrames = "Kelvora:Property:EmbeddedFrames";
inline constexpr KVLPropertyName kPropBackgroundColour = "Kelvora:Property:BackgroundColour";
inline constexpr KVLPropertyName kPropRefusesFocus = "Kelvora:Property:RefusesFocus";

/// The menu command (an event kKVLEvtMenu with this mp1) telling the page
/// that its stored settings were changed through its unit.
inline constexpr MPARAM kPageSettingsChanged = 1;
static_assert(kPageSettingsChanged < kKVLFirstSharedCommand, "the page's own commands stay apart");

constexpr std::size_t kMaxEmbeddedFrames = 65536;      // [P3]
constexpr std::uint32_t kDefaultBackground = 0xF4F1E8; // a pale paper colour
constexpr std::uint32_t kMarginColour = 0x9E9E9E;
constexpr std::uint32_t kMaxColour = 0xFFFFFF;
constexpr LONG kDefaultWindowWidth = 320;
constexpr LONG kDefaultWindowHeight = 240;

struct PagePartData {
  KVLSession* fSession;                    ///< borrowed
  std::vector<KVLFrame*>* fDisplayFrames;  ///< [P1]; owned
  std::vector<KVLFrame*>* fEmbeddedFrames; ///< [P2]; owned
  KVLFocusSet* fFocusSet;                  ///< fFoci; owned
  KVLTypeToken fFoci[3];                   ///< selection, menu and key
  std::uint32_t fBackground;               ///< [P4]
};

/// What the page keeps for each of its display frames.
struct PageFrameRecord {
  /// The frame held the foci when its window was deactivated.
  bool fNeedsActivating = false;
};

} // namespace

// The class's one table: what it overrides (it adds no method).
// clang-format off
#define PAGEPART_METHODS(NEW, OVERRIDE, FORWARD)                                \
  OVERRIDE(somInit)                                                             \
  OVERRIDE(somUninit)                                                           \
  OVERRIDE(Release)                                                             \
  OVERRIDE(InitPart)                                                            \
  OVERRIDE(InitPartFromStorage)                                                 \
  OVERRIDE(Externalize)                                                         \
  OVERRIDE(CloneInto)                                                           \
  OVERRIDE(AddDisplayFrame)                                                     \
  OVERRIDE(RemoveDisplayFrame)                                                  \
  OVERRIDE(CloseDisplayFrame)                                                   \
  OVERRIDE(Open)                                                                \
  OVERRIDE(Draw)                                                                \
  OVERRIDE(HandleEvent)                                                         \
  OVERRIDE(BeginRelinquishFocus)                                                \
  OVERRIDE(CreateEmbeddedFrame)                                                 \
  OVERRIDE(RemoveEmbeddedFrame)                                                 \
  OVERRIDE(RequestFrameShape)                                                   \
  OVERRIDE(AdjustBorderShape)                                                   \
  OVERRIDE(CreateEmbeddedFramesIterator)                                        \
  OVERRIDE(RevealFrame)                                                         \
  OVERRIDE(EmbeddedFrameSpec)                                                   \
  OVERRIDE(GetContainingPartProperties)                                         \
  OVERRIDE(DragEnter)                                                           \
  OVERRIDE(DragWithin)                                                          \
  OVERRIDE(Drop)                                                                \
  FORWARD(DragLeave)                                                            \
  FORWARD(DropCompleted)                                                        \
  FORWARD(UsedShapeChanged)                                                     \
  FORWARD(EmbeddedFrameChanged)                                                 \
  FORWARD(ContainingPartPropertiesChanged)                                      \
  FORWARD(FrameShapeChanged)                                                    \
  FORWARD(FacetAdded)                                                           \
  FORWARD(FacetRemoved)                                                         \
  FORWARD(ClipShapeChanged)                                                     \
  FORWARD(ExternalTransformChanged)                                             \
  FORWARD(CommitRelinquishFocus)                                                \
  FORWARD(AbortRelinquishFocus)                                                 \
  FORWARD(FocusAcquired)                                                        \
  FORWARD(FocusLost)
// clang-format on

KV_PART_CLASS(PagePart, KV_Part, PagePartData, PAGEPART_METHODS)

namespace {

//===-- Lists and checks --------------------------------------------------===//

/// `n` in decimal. (std::to_string would make the module export one of the
/// standard library's template instances.)
std::string decimal(unsigned long long n) {
  char text[24];
  std::snprintf(text, sizeof text, "%llu", n);
  return text;
}

PageFrameRecord* recordOf(KVLFrame* frame) {
  return static_cast<PageFrameRecord*>(frame->GetPartInfo());
}

bool contains(const std::vector<KVLFrame*>& frames, KVLFrame* frame) {
  return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

KVLTypeToken selectionFocus(PagePartData* somThis) { return somThis->fFoci[0]; }

bool isDisplayFrame(PagePartData* somThis, KVLFrame* frame) {
  return frame && contains(*somThis->fDisplayFrames, frame);
}

bool isEmbeddedFrame(PagePartData* somThis, KVLFrame* frame) {
  return frame && contains(*somThis->fEmbeddedFrames, frame);
}

/// The frames embedded in the display frame `frame`, topmost first.
std::vector<KVLFrame*> embeddedIn(PagePartData* somThis, KVLFrame* frame) {
  std::vector<KVLFrame*> inside;
  for (auto at = somThis->fEmbeddedFrames->rbegin(); at != somThis->fEmbeddedFrames->rend(); ++at)
    if ((*at)->GetContainingFrame() == frame)
      inside.push_back(*at);
  return inside;
}

void requireEmbedded(PagePartData* somThis, KVLFrame* frame) {
  if (!isEmbeddedFrame(somThis, frame))
    THROW(kKVLErrInvalidFrame, "not a frame embedded in this page");
}

/// Asserts [P1]..[P4].
[[maybe_unused]] void CheckInvariants(PagePart* somSelf, Environment* ev) {
  PagePartData* somThis = PagePart::DataOf(somSelf);
  [[maybe_unused]] KVLPart* proxy = somSelf->GetProxy(ev);
  const std::vector<KVLFrame*>& shown = *somThis->fDisplayFrames;
  for (auto at = shown.begin(); at != shown.end(); ++at) {
    assert(std::find(at + 1, shown.end(), *at) == shown.end() &&
           "[P1] a display frame is listed once");
    assert((*at)->GetPart() == proxy && "[P1] a display frame shows this part");
    assert(recordOf(*at) && "[P1] a display frame carries the page's record");
  }
  const std::vector<KVLFrame*>& embedded = *somThis->fEmbeddedFrames;
  for (auto at = embedded.begin(); at != embedded.end(); ++at) {
    assert(std::find(at + 1, embedded.end(), *at) == embedded.end() &&
           "[P2] an embedded frame is listed once");
    assert((*at)->GetContainingFrame() && (*at)->GetContainingFrame()->GetPart() == proxy &&
           "[P2] an embedded frame is embedded in a frame of this part");
  }
  assert(embedded.size() <= kMaxEmbeddedFrames && shown.size() <= kMaxEmbeddedFrames &&
         "[P3] at most kMaxEmbeddedFrames frames in each list");
  assert(somThis->fBackground <= kMaxColour && "[P4] the background is 0x00RRGGBB");
}

/// Runs the checker after a mutating operation in a checking build, while
/// the page is small: the check walks both lists, so checking a large page
/// after each change would make filling it quadratic (the platform's own
/// modules follow the same rule, at the same size).
void checkAfterChange([[maybe_unused]] PagePart* somSelf, [[maybe_unused]] Environment* ev) {
#ifdef KELVORA_CHECK_INVARIANTS
  constexpr std::size_t kSelfCheckedSize = 1024;
  PagePartData* somThis = PagePart::DataOf(somSelf);
  if (somThis->fDisplayFrames->size() + somThis->fEmbeddedFrames->size() <= kSelfCheckedSize)
    CheckInvariants(somSelf, ev);
#endif
}

//===-- Stored content ----------------------------------------------------===//

[[noreturn]] void throwDamaged(KVLStorageUnit* unit, const std::string& what) {
  THROW(kKVLErrDocument, "damaged document: page part " + decimal(unit->GetID()) + ": " + what);
}

/// The 4-byte KVLULong stored in `property`, or nothing when the value is
/// missing or of another size.
std::optional<KVLULong> storedULong(KVLStorageUnit* unit, KVLPropertyName property) {
  try {
    unit->Focus(property, kKVLPosSame, kKVLULong, 1, kKVLPosFirstSib);
  } catch (const KVLException&) { return std::nullopt; }
  KVLULong value = 0;
  if (unit->GetSize() != sizeof value)
    return std::nullopt;
  unit->GetValue(sizeof value, &value);
  return value;
}

void storeULong(KVLStorageUnit* unit, KVLPropertyName property, KVLULong value) {
  unit->AddProperty(property)->AddValue(kKVLULong);
  unit->SetValue(sizeof value, &value);
}

/// The stored background colour; raises a damaged document for anything
/// but a 4-byte 0x00RRGGBB ([P4]).
std::uint32_t storedBackground(KVLStorageUnit* unit) {
  std::optional<KVLULong> colour = storedULong(unit, kPropBackgroundColour);
  if (!colour || *colour > kMaxColour)
    throwDamaged(unit, "its background colour is not a 4-byte 0x00RRGGBB");
  return *colour;
}

/// What a list's reference that names no unit means.
enum class Dangling {
  kDamaged, ///< a strong list: the unit holds every target
  kSkipped, ///< a weak list: a copy of the page leaves out what was not copied with it
};

/// The IDs of the units a list of 4-byte references names, checked: a
/// whole number of references, at most `limit`, each one held by the unit
/// (or, for `Dangling::kSkipped`, left out when it names nothing).
std::vector<KVLID> storedList(KVLStorageUnit* unit, KVLPropertyName property, std::size_t limit,
                              Dangling dangling) {
  unit->Focus(property, kKVLPosSame, kKVLIDs, 1, kKVLPosFirstSib);
  const KVLULong size = unit->GetSize();
  if (size % sizeof(KVLStorageUnitRef) != 0 || size / sizeof(KVLStorageUnitRef) > limit)
    throwDamaged(unit, std::string(property) + " holds " + decimal(size) +
                           " bytes, not a list of at most " + decimal(limit) + " references");
  std::vector<KVLID> ids;
  for (KVLULong offset = 0; offset < size; offset += sizeof(KVLStorageUnitRef)) {
    KVLStorageUnitRef ref = 0;
    unit->Focus(property, kKVLPosSame, kKVLIDs, 1, kKVLPosFirstSib);
    unit->SetOffset(offset);
    unit->GetValue(sizeof ref, &ref);
    if (!unit->IsValidStorageUnitRef(ref)) {
      if (dangling == Dangling::kSkipped)
        continue;
      throwDamaged(unit, std::string(property) + " names reference " + decimal(ref) +
                             ", which the unit does not hold");
    }
    ids.push_back(unit->GetIDFromStorageUnitRef(ref));
  }
  return ids;
}

/// Writes `frames` afresh as a list of references, strong or weak.
void storeList(KVLStorageUnit* unit, KVLPropertyName property, const std::vector<KVLFrame*>& frames,
               bool strong) {
  unit->AddProperty(property)->AddValue(kKVLIDs);
  unit->Remove(); // a shorter list leaves no old bytes behind
  unit->AddProperty(property)->AddValue(kKVLIDs);
  for (KVLFrame* frame : frames) {
    frame->Externalize();
    KVLStorageUnit* target = frame->GetStorageUnit();
    KVLStorageUnitRef ref =
        strong ? unit->GetStrongStorageUnitRef(target) : unit->GetWeakStorageUnitRef(target);
    unit->SetValue(sizeof ref, &ref);
  }
}

//===-- Frame geometry ----------------------------------------------------===//

/// The offset from the embedded frame's coordinates to its containing
/// frame's (a whole-unit translation).
POINTL offsetOf(KVLFrame* embedded) {
  const MATRIXLF* matrix = embedded->GetExternalTransform()->GetPlatformTransform();
  return {matrix->lM31, matrix->lM32};
}

/// A new shape: `shape` (in the embedded frame's coordinates) cut to the
/// containing frame's shape at the embedded frame's place; the caller
/// deletes it.
KVLPlatShape* cutToContainingFrame(KVLFrame* embedded, KVLPlatShape* shape) {
  POINTL offset = offsetOf(embedded);
  KVLPlatShape room;
  room.CopyFrom(embedded->GetContainingFrame()->GetFrameShape());
  KVLPlatTransform back = KVLPlatTransform::Translation(-offset.x, -offset.y);
  room.Transform(&back);
  auto cut = std::make_unique<KVLPlatShape>();
  cut->CopyFrom(shape);
  cut->Intersect(&room);
  return cut.release();
}

/// How far a span [low, high) moves to lie inside [roomLow, roomHigh): the
/// least distance, or onto roomLow when it is too long to fit.
LONG shiftInto(LONG low, LONG high, LONG roomLow, LONG roomHigh) {
  if (high - low >= roomHigh - roomLow || low < roomLow)
    return roomLow - low;
  return high > roomHigh ? roomHigh - high : 0;
}

//===-- Life --------------------------------------------------------------===//

void somInit(SOMObject* somSelf) {
  PagePart::CallParent<kv_method::somInit>(somSelf);
  PagePartData* somThis = PagePart::DataOf(somSelf);
  somThis->fDisplayFrames = new std::vector<KVLFrame*>;
  somThis->fEmbeddedFrames = new std::vector<KVLFrame*>;
  somThis->fFocusSet = new KVLFocusSet;
  somThis->fBackground = kDefaultBackground;
}

void somUninit(SOMObject* somSelf) {
  PagePartData* somThis = PagePart::DataOf(somSelf);
  delete somThis->fDisplayFrames;
  delete somThis->fEmbeddedFrames;
  delete somThis->fFocusSet;
  PagePart::CallParent<kv_method::somUninit>(somSelf);
}

/// Unlists the display frame, gives up its foci and record, and last its
/// reference ([P1]).
void giveUpDisplayFrame(PagePartData* somThis, KVLFrame* frame) {
  std::erase(*somThis->fDisplayFrames, frame);
  somThis->fSession->GetArbitrator()->RelinquishFocusSet(somThis->fFocusSet, frame);
  delete recordOf(frame);
  frame->SetPartInfo(nullptr);
  frame->Release();
}

/// Unlists the embedded frame, drops the unit's strong reference to it (so
/// that nothing only the frame kept is saved) and gives back the part's
/// reference ([P2]).
void giveUpEmbeddedFrame(KV_Part* somSelf, Environment* ev, KVLFrame* frame) {
  std::erase(*PagePart::DataOf(somSelf)->fEmbeddedFrames, frame);
  KVLStorageUnit* unit = somSelf->GetStorageUnit(ev);
  unit->RemoveStorageUnitRef(unit->GetStrongStorageUnitRef(frame->GetStorageUnit()));
  frame->Release();
}

void Release(KV_Part* somSelf, Environment* ev) {
  PagePart::CallParent<kv_method::Release>(somSelf, ev);
  if (somSelf->GetRefCount(ev) != 0)
    return;
  PagePartData* somThis = PagePart::DataOf(somSelf);
  while (!somThis->fEmbeddedFrames->empty())
    giveUpEmbeddedFrame(somSelf, ev, somThis->fEmbeddedFrames->back());
  while (!somThis->fDisplayFrames->empty())
    giveUpDisplayFrame(somThis, somThis->fDisplayFrames->back());
  if (KVLPart* proxy = somSelf->GetProxy(ev))
    proxy->GetDraft()->ReleasePart(proxy); // the part does nothing after this
}

/// Makes the focus set once the session is known.
void takeSession(PagePartData* somThis, KVLSession* session) {
  somThis->fSession = session;
  somThis->fFocusSet->InitFocusSet();
  const char* const names[] = {kKVLSelectionFocus, kKVLMenuFocus, kKVLKeyFocus};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    somThis->fFoci[i] = session->Tokenize(names[i]);
    somThis->fFocusSet->Add(somThis->fFoci[i]);
  }
}

void InitPart(PagePart* somSelf, Environment* ev, KVLStorageUnit* storageUnit) {
  if (somSelf->Initialized(ev))
    return;
  somSelf->InitPersistentObject(ev, storageUnit);
  PagePartData* somThis = PagePart::DataOf(somSelf);
  takeSession(somThis, storageUnit->GetSession());
  storageUnit->AddProperty(kKVLPropDisplayFrames)->AddValue(kKVLIDs);
  storageUnit->AddProperty(kPropEmbeddedFrames)->AddValue(kKVLIDs);
  storeULong(storageUnit, kPropBackgroundColour, somThis->fBackground);
  storeULong(storageUnit, kPropRefusesFocus, 0);
}

void InitPartFromStorage(PagePart* somSelf, Environment* ev, KVLStorageUnit* storageUnit) {
  if (somSelf->Initialized(ev))
    return;
  somSelf->InitPersistentObjectFromStorage(ev, storageUnit);
  PagePartData* somThis = PagePart::DataOf(somSelf);
  takeSession(somThis, storageUnit->GetSession());
  somThis->fBackground = storedBackground(storageUnit);
  std::optional<KVLULong> refuses = storedULong(storageUnit, kPropRefusesFocus);
  if (!refuses || *refuses > 1)
    throwDamaged(storageUnit, "its focus refusal is not a 4-byte 0 or 1");
  KVLDraft* draft = storageUnit->GetDraft();
  // Each frame read is listed at once, so that a raise below leaves it to
  // Release, which the draft calls on a part whose init raised.
  // [P3]: each list is bounded before any frame of it is read.
  for (KVLID id :
       storedList(storageUnit, kKVLPropDisplayFrames, kMaxEmbeddedFrames, Dangling::kSkipped)) {
    KVLFrame* frame = draft->GetFrame(id); // keeps the reference GetFrame handed over
    if (!recordOf(frame))
      frame->SetPartInfo(new PageFrameRecord);
    somThis->fDisplayFrames->push_back(frame);
    frame->SetDroppable(kKVLTrue);
  }
  KVLPart* proxy = somSelf->GetProxy(ev);
  for (KVLID id :
       storedList(storageUnit, kPropEmbeddedFrames, kMaxEmbeddedFrames, Dangling::kDamaged)) {
    KVLFrame* frame = draft->GetFrame(id);
    KVLFrame* container = frame->GetContainingFrame();
    if (!container || container->GetPart() != proxy) { // [P2]
      frame->Release();
      throwDamaged(storageUnit, "frame " + decimal(id) + " is not embedded in a frame of it");
    }
    somThis->fEmbeddedFrames->push_back(frame);
  }
  checkAfterChange(somSelf, ev);
}

/// Rewrites the two lists; the settings are kept in the unit as they are
/// changed, so they are current already.
void Externalize(PagePart* somSelf, Environment* ev) {
  PagePart::CallParent<kv_method::Externalize>(somSelf, ev);
  PagePartData* somThis = PagePart::DataOf(somSelf);
  KVLStorageUnit* unit = somSelf->GetStorageUnit(ev);
  storeList(unit, kKVLPropDisplayFrames, *somThis->fDisplayFrames, false);
  storeList(unit, kPropEmbeddedFrames, *somThis->fEmbeddedFrames, true);
}

/// The copy gets the page's unit; its strong references take the embedded
/// frames with it, and their frames' references their parts, nested pages
/// and their frames included. The draft has externalized every part first.
void CloneInto(KV_Part* somSelf, Environment* ev, KVLDraftKey* key, KVLStorageUnit* storageUnit,
               KVLStorageUnit* initiatingFrame) {
  somSelf->GetStorageUnit(ev)->CloneInto(*key, storageUnit, initiatingFrame);
}

//===-- Display frames and windows ----------------------------------------===//

void AddDisplayFrame(PagePart* somSelf, Environment* ev, KVLFrame* frame) {
  PagePartData* somThis = PagePart::DataOf(somSelf);
  if (!frame || frame->GetPart() != somSelf->GetProxy(ev))
    THROW(kKVLErrInvalidFrame, "not a frame of this page");
  if (isDisplayFrame(somThis, frame))
    return;
  if (somThis->fDisplayFrames->size() >= kMaxEmbeddedFrames) // [P3]
    THROW(kKVLErrInvalidFrame, "a page shows at most " + decimal(kMaxEmbeddedFrames) + " frames");
  delete recordOf(frame); // one left from an earlier listing
  frame->SetPartInfo(new PageFrameRecord);
  somThis->fDisplayFrames->push_back(frame);
  frame->IncrementRefCount();
  frame->SetDroppable(kKVLTrue);
  if (frame->GetViewType() == kKVLNullTypeToken)
    frame->SetViewType(somThis->fSession->Tokenize(kKVLViewAsFrame));
  checkAfterChange(somSelf, ev);
}

/// The frame goes for good: what it embeds goes first, topmost first.
void RemoveDisplayFrame(PagePart* somSelf, Environment* ev, KVLFrame* frame) {
  PagePartData* somThis = PagePart::DataOf(somSelf);
  if (!isDisplayFrame(somThis, frame))
    THROW(kKVLErrInvalidFrame, "not a display frame of this page");
  for (KVLFrame* embedded : embeddedIn(somThis, frame))
    somSelf->RemoveEmbeddedFrame(ev, embedded);
  giveUpDisplayFrame(somThis, frame);
  checkAfterChange(somSelf, ev);
}

/// A display frame stops being shown, and what it embeds stops being the
/// page's: the page gives up those frames, topmost first, and then the
/// frame. (Each embedded frame holds its containing frame, which holds the
/// page: giving them up here is what lets a closed document free them.) An
/// embedded frame is closed on its own when the document closes.
void CloseDisplayFrame(PagePart* somSelf, Environment* ev, KVLFrame* frame) {
  PagePartData* somThis = PagePart::DataOf(somSelf);
  if (isDisplayFrame(somThis, frame)) {
    for (KVLFrame* embedded : embeddedIn(somThis, frame))
      giveUpEmbeddedFrame(somSelf, ev, embedded);
    giveUpDisplayFrame(somThis, frame);
  } else if (isEmbeddedFrame(somThis, frame)) {
    giveUpEmbeddedFrame(somSelf, ev, frame);
  } else {
    THROW(kKVLErrInvalidFrame, "not a frame of this page");
  }
  checkAfterChange(somSelf, ev);
}

KVLID Open(PagePart* somSelf, Environment* ev, KVLFrame* frame) {
  return KVOpenPartWindow(somSelf, ev, PagePart::DataOf(somSelf)->fSession, kDefaultWindowWidth,
                          kDefaultWindowHeight);
}

//===-- Drawing -----------------------------------------------------------===//

/// The background filled, then a one-unit margin along the frame's edges,
/// within the facet's clip; the presentation space is left as found.
void Draw(PagePart* somSelf, Environment* ev, KVLPlatFacet* facet, KVLPlatShape* invalidShape) {
  PagePartData* somThis = PagePart::DataOf(somSelf);
  KVLFrame* frame = facet->GetFrame();
  if (!isDisplayFrame(somThis, frame) || frame->GetFrameShape()->IsEmpty())
    return;
  HPS hps = facet->GetCanvas()->GetPlatformCanvas();
  GpiSavePS(hps);
  KVLPlatShape clip;
  clip.CopyFrom(facet->GetAggregateClipShape());
  clip.Transform(facet->GetContentTransform());
  GpiSetClipRegion(hps, clip.GetRegion(), nullptr);
  KVUseFrameCoordinates(hps, facet);
  const RECTL box = frame->GetFrameShape()->GetBoundingBox();
  const POINTL origin = {box.xLeft, box.yBottom};
  const POINTL corner = {box.xRight - 1, box.yTop - 1}; // GpiBox takes both corners inclusive
  GpiMove(hps, &origin);
  GpiSetColor(hps, GpiQueryColorIndex(hps, 0, static_cast<LONG>(somThis->fBackground)));
  GpiBox(hps, DRO_FILL, &corner, 0, 0);
  GpiSetColor(hps, GpiQueryColorIndex(hps, 0, static_cast<LONG>(kMarginColour)));
  GpiBox(hps, DRO_OUTLINE, &corner, 0, 0);
  GpiRestorePS(hps, -1); // the clip selected before, too
}

//===-- Events and focus --------------------------------------------------===//

/// Asks for the page's focus set for `frame`; the part hears of its grant.
void activateFrame(PagePart* somSelf, Environment* ev, KVLFrame* frame) {
  PagePartData* somThis = PagePart::DataOf(somSelf);
  KVLArbitrator* arbitrator = somThis->fSession->GetArbitrator();
  if (arbitrator->GetFocusOwner(selectionFocus(somThis)) == frame)
    return;
  if (arbitrator->RequestFocusSet(somThis->fFocusSet, frame))
    for (KVLTypeToken focus : somThis->fFoci) // not the set's own iterators: they are inline
      somSelf->FocusAcquired(ev, focus, frame);
}

/// A window deactivated notes whether the frame was the active one; a
/// window activated gives the foci back to the frame that had them.
void windowActivated(PagePart* somSelf, Environment* ev, KVLFrame* frame, bool activated) {
  PagePartData* somThis = PagePart::DataOf(somSelf);
  PageFrameRecord* record = recordOf(frame);
  if (!activated) {
    record->fNeedsActivating =
        somThis->fSession->GetArbitrator()->GetFocusOwner(selectionFocus(somThis)) == frame;
  } else if (std::exchange(record->fNeedsActivating, false)) {
    activateFrame(somSelf, ev, frame);
  }
}

/// The background colour in the unit, read again; when it changed, each
/// embedded part hears of its containing part's new properties.
void settingsChanged(PagePart* somSelf, Environment* ev) {
  PagePartData* somThis = PagePart::DataOf(somSelf);
  std::optional<KVLULong> colour = storedULong(somSelf->GetStorageUnit(ev), kPropBackgroundColour);
  if (!colour || *colour > kMaxColour)
    THROW(kKVLErrOutOfRange, "the page's background colour is not a 4-byte 0x00RRGGBB");
  if (std::exchange(somThis->fBackground, *colour) == *colour)
    return;
  const std::vector<KVLFrame*> embedded = *somThis->fEmbeddedFrames;
  for (KVLFrame* frame : embedded) {
    KV_Part* part = frame->GetPart()->GetRealPart();
    if (!part)
      continue;
    KVLStorageUnitHolder properties(somSelf->GetContainingPartProperties(ev, frame));
    part->ContainingPartPropertiesChanged(ev, frame, properties.get());
  }
}

/// Puts the frame with ID `id` embedded in `container` above or below its
/// siblings, in the framework's order and in the page's list ([P2]: bottom
/// to top, saved so); answers false for an ID of no such frame. In the list
/// the siblings keep the places they hold among the frames of other display
/// frames and only trade those places, so that restacking back restores the
/// list, and the saved bytes, as they were.
KVLBoolean restack(PagePart* somSelf, Environment* ev, KVLFrame* container, KVLID id,
                   bool toFront) {
  std::vector<KVLFrame*>& frames = *PagePart::DataOf(somSelf)->fEmbeddedFrames;
  std::vector<std::size_t> places; // of the siblings in the list, bottom to top
  for (std::size_t place = 0; place < frames.size(); ++place)
    if (frames[place]->GetContainingFrame() == container)
      places.push_back(place);
  std::vector<KVLFrame*> siblings;
  for (std::size_t place : places)
    siblings.push_back(frames[place]);
  const auto moved = std::find_if(siblings.begin(), siblings.end(),
                                  [id](KVLFrame* frame) { return frame->GetID() == id; });
  if (moved == siblings.end())
    return kKVLFalse;
  KVLFrame* frame = *moved;
  if (toFront) {
    frame->MoveBelow(nullptr);
    std::rotate(moved, moved + 1, siblings.end());
  } else {
    if (siblings.front() != frame)
      frame->MoveBelow(siblings.front());
    std::rotate(siblings.begin(), moved, moved + 1);
  }
  for (std::size_t i = 0; i < places.size(); ++i) // after the framework's order, which may refuse
    frames[places[i]] = siblings[i];
  checkAfterChange(somSelf, ev);
  return kKVLTrue;
}

KVLBoolean HandleEvent(PagePart* somSelf, Environment* ev, KVLEventData event, KVLFrame* frame,
                       KVLPlatFacet* facet) {
  if (!isDisplayFrame(PagePart::DataOf(somSelf), frame))
    return kKVLFalse;
  switch (event->what) {
  case kKVLEvtMouseDown: // the framework sends it here only for the page's own background
    if (!facet || !facet->GetWindow())
      return kKVLFalse;
    if (facet->GetWindow()->IsActive())
      activateFrame(somSelf, ev, frame);
    else
      facet->GetWindow()->Select(); // the frame is activated with its window
    return kKVLTrue;
  case kKVLEvtActivate:
    windowActivated(somSelf, ev, frame, (event->mp1 & 0xFFFF) != 0);
    return kKVLTrue;
  case kKVLEvtMenu:
    if (event->mp1 == kKVLCmdBringToFront || event->mp1 == kKVLCmdSendToBack)
      return restack(somSelf, ev, frame, event->mp2, event->mp1 == kKVLCmdBringToFront);
    if (event->mp1 != kPageSettingsChanged)
      return kKVLFalse;
    settingsChanged(somSelf, ev);
    return kKVLTrue;
  default: return kKVLFalse; // keys among them: a page takes no typing
  }
}

/// Keeps the foci while the stored refusal is 1; reads it each time, so
/// the host changes it by writing the unit alone.
KVLBoolean BeginRelinquishFocus(PagePart* somSelf, Environment* ev, KVLTypeToken focus,
                                KVLFrame* ownerFrame, KVLFrame* proposedFrame) {
  std::optional<KVLULong> refuses = storedULong(somSelf->GetStorageUnit(ev), kPropRefusesFocus);
  return refuses && *refuses == 1 ? kKVLFalse : kKVLTrue;
}

//===-- Embedding ---------------------------------------------------------===//

/// Answers the new frame, borrowed: the page keeps the reference the draft
/// handed over until RemoveEmbeddedFrame.
KVLFrame* CreateEmbeddedFrame(PagePart* somSelf, Environment* ev, KVLFrame* containingFrame,
                              KVLPlatShape* frameShape, KVLPlatTransform* externalTransform,
                              KVLPart* embedPart, KVLTypeToken viewType, KVLTypeToken presentation,
                              KVLID frameGroupID, KVLBoolean isOverlaid) {
  PagePartData* somThis = PagePart::DataOf(somSelf);
  if (!isDisplayFrame(somThis, containingFrame))
    THROW(kKVLErrInvalidFrame, "the containing frame is not a display frame of this page");
  if (somThis->fEmbeddedFrames->size() >= kMaxEmbeddedFrames) // [P3]
    THROW(kKVLErrInvalidFrame, "a page embeds at most " + decimal(kMaxEmbeddedFrames) + " frames");
  KVLFrame* frame = containingFrame->GetDraft()->CreateFrame(
      containingFrame, frameShape, externalTransform, embedPart, viewType, presentation,
      frameGroupID, isOverlaid);
  somThis->fEmbeddedFrames->push_back(frame); // on top, as the draft stacked it
  checkAfterChange(somSelf, ev);
  return frame;
}

void RemoveEmbeddedFrame(PagePart* somSelf, Environment* ev, KVLFrame* embeddedFrame) {
  PagePartData* somThis = PagePart::DataOf(somSelf);
  requireEmbedded(somThis, embeddedFrame);
  embeddedFrame->GetDraft()->RemoveFrame(embeddedFrame);
  giveUpEmbeddedFrame(somSelf, ev, embeddedFrame);
  checkAfterChange(somSelf, ev);
}

/// Grants what fits inside the containing frame at the frame's place;
/// refuses (null) when nothing of the asked shape does.
KVLPlatShape* RequestFrameShape(PagePart* somSelf, Environment* ev, KVLFrame* embeddedFrame,
                                KVLPlatShape* frameShape) {
  requireEmbedded(PagePart::DataOf(somSelf), embeddedFrame);
  std::unique_ptr<KVLPlatShape> granted(cutToContainingFrame(embeddedFrame, frameShape));
  return granted->IsEmpty() ? nullptr : granted.release();
}

KVLPlatShape* AdjustBorderShape(PagePart* somSelf, Environment* ev, KVLFrame* embeddedFrame,
                                KVLPlatShape* shape) {
  requireEmbedded(PagePart::DataOf(somSelf), embeddedFrame);
  return cutToContainingFrame(embeddedFrame, shape);
}

KVLEmbeddedFramesIterator* CreateEmbeddedFramesIterator(PagePart* somSelf, Environment* ev) {
  auto iterator = std::make_unique<KVLEmbeddedFramesIterator>();
  for (KVLFrame* frame : *PagePart::DataOf(somSelf)->fEmbeddedFrames)
    iterator->Add(frame);
  return iterator.release();
}

/// Moves the frame the least distance that brings it inside its containing
/// frame; one too large for it is put at the containing frame's lower left.
void RevealFrame(PagePart* somSelf, Environment* ev, KVLFrame* embeddedFrame) {
  requireEmbedded(PagePart::DataOf(somSelf), embeddedFrame);
  if (embeddedFrame->GetFrameShape()->IsEmpty())
    return;
  const POINTL offset = offsetOf(embeddedFrame);
  const RECTL box = embeddedFrame->GetFrameShape()->GetBoundingBox();
  const RECTL room = embeddedFrame->GetContainingFrame()->GetFrameShape()->GetBoundingBox();
  const LONG dx = shiftInto(box.xLeft + offset.x, box.xRight + offset.x, room.xLeft, room.xRight);
  const LONG dy = shiftInto(box.yBottom + offset.y, box.yTop + offset.y, room.yBottom, room.yTop);
  if (dx == 0 && dy == 0)
    return;
  KVLPlatTransform moved = KVLPlatTransform::Translation(offset.x + dx, offset.y + dy);
  embeddedFrame->ChangeExternalTransform(&moved);
}

/// "frame N of the page", N counting from 1 at the bottom.
void EmbeddedFrameSpec(PagePart* somSelf, Environment* ev, KVLFrame* embeddedFrame,
                       KVLObjectSpec* spec) {
  PagePartData* somThis = PagePart::DataOf(somSelf);
  requireEmbedded(somThis, embeddedFrame);
  if (!spec)
    THROW(kKVLErrIllegalNullInput, "EmbeddedFrameSpec: no spec to fill");
  const std::vector<KVLFrame*>& frames = *somThis->fEmbeddedFrames;
  const auto place = std::find(frames.begin(), frames.end(), embeddedFrame) - frames.begin() + 1;
  spec->SetText(("frame " + decimal(place) + " of the page").c_str());
}

/// A new unit holding the page's background colour, referenced: the caller
/// releases it.
KVLStorageUnit* GetContainingPartProperties(PagePart* somSelf, Environment* ev, KVLFrame* frame) {
  PagePartData* somThis = PagePart::DataOf(somSelf);
  requireEmbedded(somThis, frame);
  KVLStorageUnitHolder properties(somSelf->GetStorageUnit(ev)->GetDraft()->CreateStorageUnit());
  storeULong(properties.get(), kPropBackgroundColour, somThis->fBackground);
  return properties.release();
}

//===-- Drag and drop -----------------------------------------------------===//

/// Whether `frame` embeds frames of its part; `frame` must show a live part.
bool embedsFrames(Environment* ev, KVLFrame* frame) {
  KV_Part* part = frame->GetPart()->GetRealPart();
  std::unique_ptr<KVLEmbeddedFramesIterator> inside(part ? part->CreateEmbeddedFramesIterator(ev)
                                                         : nullptr);
  if (inside)
    for (KVLFrame* embedded = inside->First(); inside->IsNotComplete(); embedded = inside->Next())
      if (embedded->GetContainingFrame() == frame)
        return true;
  return false;
}

/// Whether the page takes the drag `items` into its display frame
/// `target`: one frame, copied from anywhere (its copy brings what it
/// embeds along), or moved within its document. A frame that embeds frames
/// moves only within its own containing frame: elsewhere it would be shown
/// by a new frame, and what it embeds would stay behind with the old one.
bool takesDrop(Environment* ev, KVLDragItemIterator* items, KVLFrame* target) {
  KVLFrame* dragged = items ? items->First() : nullptr;
  if (!dragged)
    return false;
  const KVLDragOperation operation = items->GetOperation();
  if (items->Next())
    return false;
  if (operation == kKVLDragCopy)
    return true;
  if (dragged->GetDraft() != target->GetDraft())
    return false;
  return dragged->GetContainingFrame() == target || !embedsFrames(ev, dragged);
}

/// The drag answers: "drop here, as a move", "drop here, as a copy" and
/// "not this operation" (the low half 1 or 2, the high half what the drop
/// does).
constexpr KVLULong kDropMove = 0x00200001;
constexpr KVLULong kDropCopy = 0x00100001;
constexpr KVLULong kNotThisOperation = 0x00000002;

KVLULong dragAnswer(PagePart* somSelf, Environment* ev, KVLDragItemIterator* items,
                    KVLPlatFacet* facet) {
  KVLFrame* target = facet ? facet->GetFrame() : nullptr;
  if (!isDisplayFrame(PagePart::DataOf(somSelf), target) || !takesDrop(ev, items, target))
    return kNotThisOperation;
  items->First();
  return items->GetOperation() == kKVLDragCopy ? kDropCopy : kDropMove;
}

KVLULong DragEnter(PagePart* somSelf, Environment* ev, KVLDragItemIterator* dragInfo,
                   KVLPlatFacet* facet, KVLPoint* where) {
  return dragAnswer(somSelf, ev, dragInfo, facet);
}

KVLULong DragWithin(PagePart* somSelf, Environment* ev, KVLDragItemIterator* dragInfo,
                    KVLPlatFacet* facet, KVLPoint* where) {
  return dragAnswer(somSelf, ev, dragInfo, facet);
}

/// Shows the dragged frame with its origin at the drop point: within its
/// own containing frame it is moved there; from elsewhere a new frame of
/// its part is embedded on top, and the framework takes the old one away.
/// A copy's item is the copy's own frame, embedded in none: embedding a
/// frame of its part takes that frame.
KVLDropResult Drop(PagePart* somSelf, Environment* ev, KVLDragItemIterator* dropInfo,
                   KVLPlatFacet* facet, KVLPoint* where) {
  if (!where || dragAnswer(somSelf, ev, dropInfo, facet) == kNotThisOperation)
    return kKVLDropFail;
  KVLFrame* target = facet->GetFrame();
  KVLFrame* dragged = dropInfo->First();
  const MATRIXLF* toWindow = facet->GetContentTransform()->GetPlatformTransform();
  KVLPlatTransform place = KVLPlatTransform::Translation((where->x >> 16) - toWindow->lM31,
                                                         (where->y >> 16) - toWindow->lM32);
  if (dragged->GetContainingFrame() == target) {
    dragged->ChangeExternalTransform(&place);
    return kKVLDropSucceed;
  }
  somSelf->CreateEmbeddedFrame(ev, target, dragged->GetFrameShape(), &place, dragged->GetPart(),
                               dragged->GetViewType(), dragged->GetPresentation(),
                               dragged->GetFrameGroup(), dragged->IsOverlaid());
  return kKVLDropSucceed;
}

} // namespace

KV_PART_DEFINE(PagePart, PAGEPART_METHODS)
