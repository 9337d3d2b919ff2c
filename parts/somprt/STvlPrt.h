//===- STvlPrt.h - The colour-box part: class interface -------------------===//
///
/// \file
/// STovelPart, a part of kind "Torvo:Kind:Tovel" that paints each of its
/// display frames in one random colour with a black dash-double-dot hatch.
///
/// The module STVLPRT exports exactly three names: STovelPartNewClass, which
/// builds the class, and its two class-data records. Everything else here is
/// declared for code that works with the class: its instance data, the
/// per-frame record it attaches to each display frame, and members that call
/// its eight new methods through the object, so a subclass's override runs.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "kvl/Kelvora.h"
#include "part/KV_Part.h"
#include "tone/Tone.h"

#define STOVEL_EXPORT __attribute__((visibility("default")))

/// The part's kind, and the presentation in which it paints its frames.
inline constexpr const char* kTovelKind = "Torvo:Kind:Tovel";
inline constexpr const char* kTovelPresNormal = "TovelPart:Presentation:Normal";

class STovelPart;

/// The part's instance data, one record per object.
struct STovelPartData {
  KVLSession* fSession;               ///< borrowed
  OrderedCollection* fDisplayFrames;  ///< of KVLFrame*, each holding one reference; owned
  KVLID fWindowID;                    ///< the window Open made last; 0 for none
  KVLULong fFrameGroupIDCounter;      ///< stored with the content
  RGB fDefaultColor;                  ///< copied into each new frame's record
  KVLFocusSet* fFocusSet;             ///< selection, menu and key focus; owned
  KVLTypeToken fSelectionFocus;
  KVLTypeToken fMenuFocus;
  KVLTypeToken fKeyFocus;
  KVLStorageUnit* fPartSU;            ///< the content unit; one reference owned
};

/// What the part keeps for each display frame, attached as the frame's part
/// info. The part owns it; the frame only holds the pointer.
class PartInfoRec {
public:
  PartInfoRec() : bgClipRegion(NULLHANDLE), fIsActive(kKVLFalse), fNeedsActivating(kKVLFalse) {}
  /// Releases nothing the record refers to.
  virtual ~PartInfoRec() = default;

  RGB bgColor;               ///< the frame's colour
  RgnHandle bgClipRegion;    ///< kept for the record's layout; nothing uses it
  KVLBoolean fIsActive;      ///< the frame holds the part's selection focus
  KVLBoolean fNeedsActivating; ///< activate the frame when its window is next activated
};

/// The stored form of a record: colour bytes blue, green, red, then the
/// 4-byte flag, no gap.
inline constexpr KVLULong kPartInfoStoredSize = 7;

// X(Class, Result, Name, (parameters), (arguments), unused)
#define STOVELPART_METHODS(X)                                                   \
  X(STovelPart, void, CommonInitTovelPart, (), (), 0)                           \
  X(STovelPart, void, ActivateFrame, (KVLFrame * frame), (frame), 0)            \
  X(STovelPart, void, DeActivateFrame, (KVLFrame * frame), (frame), 0)          \
  X(STovelPart, void, ActivatingWindow, (KVLFrame * frame), (frame), 0)         \
  X(STovelPart, void, DeActivatingWindow, (KVLFrame * frame), (frame), 0)       \
  X(STovelPart, void, SetGrafPortOrigin, (KVLPlatFacet * facet), (facet), 0)    \
  X(STovelPart, KVLPlatWindow*, CreateWindow, (KVLFrame * sourceFrame), (sourceFrame), 0) \
  X(STovelPart, KVLBoolean, HandleMouseDown,                                    \
    (KVLPlatFacet * facet, KVLPoint * where, KVLEventData event), (facet, where, event), 0)

STOVELPART_METHODS(KV_PROC_TYPE)

/// The class data: the class object and one token per new method, in order.
struct STovelPartClassDataStructure {
  SOMClass* classObject;
  STOVELPART_METHODS(KV_TOKEN_FIELD)
};

extern "C" {
STOVEL_EXPORT extern STovelPartClassDataStructure STovelPartClassData;
STOVEL_EXPORT extern somCClassDataStructure STovelPartCClassData;

/// Builds the class (and KV_Part first) and answers it; the versions are
/// handed to the runtime unchanged. Answers what somBuildClass answers.
STOVEL_EXPORT SOMClass* STovelPartNewClass(std::int32_t somtmajorVersion,
                                           std::int32_t somtminorVersion);
}

class STovelPart : public KV_Part {
public:
  STOVELPART_METHODS(KV_DISPATCH_MEMBER)
};

STOVELPART_METHODS(KV_METHOD_TRAITS)
