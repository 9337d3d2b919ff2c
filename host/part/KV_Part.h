//===- part/KV_Part.h - The part base class -------------------------------===//
///
/// \file
/// KV_Part, the class every part derives from. Its methods are listed once,
/// in the order of its class data, in KV_PART_METHODS; that table generates
/// the class data, the procedure types, the dispatching members, the traits
/// for one-line forwarding and the base implementations.
///
/// The base implementations are neutral: they do nothing and answer null or
/// 0, except BeginRelinquishFocus, which agrees (kKVLTrue). Every call that
/// reaches one is reported to the hook of MethodTable.h when one is set.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "part/KV_Object.h"

// Every call on a part takes the same path: the member reads its method's token from
// KV_PartClassData, somResolve finds the procedure that the object's class has for that token, and
// the procedure runs with the arguments unchanged. If no class below KV_Part overrides the method,
// that procedure is the matching Base_ function in KV_Part.cpp. The tokens have static storage and
// start as zero; KV_PartNewClass hands their addresses to the class description, so it has to run
// before the first call through a member. Overriding classes use the same tokens through the
// traits, which is why one table row has to stay right for callers and overriders alike.
class KV_Part;

// The method tables and the macros over them keep their columns.
// clang-format off
// X(Class, Result, Name, (parameters), (arguments), neutral answer)
#define KV_PART_METHODS(X)                                                      \
  X(KV_Part, void, FulfillPromise, (KVLStorageUnitView * promiseSUView), (promiseSUView), 0) \
  X(KV_Part, void, DropCompleted, (KVLPart * destPart, KVLDropResult dropResult), \
    (destPart, dropResult), 0)                                                  \
  X(KV_Part, KVLULong, DragEnter,                                               \
    (KVLDragItemIterator * dragInfo, KVLPlatFacet * facet, KVLPoint * where),   \
    (dragInfo, facet, where), 0)                                                \
  X(KV_Part, KVLULong, DragWithin,                                              \
    (KVLDragItemIterator * dragInfo, KVLPlatFacet * facet, KVLPoint * where),   \
    (dragInfo, facet, where), 0)                                                \
  X(KV_Part, void, DragLeave, (KVLPlatFacet * facet, KVLPoint * where), (facet, where), 0) \
  X(KV_Part, KVLDropResult, Drop,                                               \
    (KVLDragItemIterator * dropInfo, KVLPlatFacet * facet, KVLPoint * where),   \
    (dropInfo, facet, where), 0)                                                \
  X(KV_Part, void, ContainingPartPropertiesChanged,                             \
    (KVLFrame * frame, KVLStorageUnit * propertyUnit), (frame, propertyUnit), 0) \
  X(KV_Part, KVLStorageUnit*, GetContainingPartProperties, (KVLFrame * frame), (frame), 0) \
  X(KV_Part, void, RevealFrame, (KVLFrame * embeddedFrame), (embeddedFrame), 0) \
  X(KV_Part, void, EmbeddedFrameSpec, (KVLFrame * embeddedFrame, KVLObjectSpec * spec), \
    (embeddedFrame, spec), 0)                                                   \
  X(KV_Part, KVLEmbeddedFramesIterator*, CreateEmbeddedFramesIterator, (), (), 0) \
  X(KV_Part, void, AddDisplayFrame, (KVLFrame * frame), (frame), 0)             \
  X(KV_Part, void, AttachSourceFrame, (KVLFrame * frame, KVLFrame * sourceFrame), \
    (frame, sourceFrame), 0)                                                    \
  X(KV_Part, void, RemoveDisplayFrame, (KVLFrame * frame), (frame), 0)          \
  X(KV_Part, void, CloseDisplayFrame, (KVLFrame * frame), (frame), 0)           \
  X(KV_Part, void, FrameShapeChanged, (KVLFrame * frame), (frame), 0)           \
  X(KV_Part, void, ViewTypeChanged, (KVLFrame * frame), (frame), 0)             \
  X(KV_Part, void, PresentationChanged, (KVLFrame * frame), (frame), 0)         \
  X(KV_Part, void, WritePartInfo, (KVLPtr partInfo, KVLStorageUnitView * storageUnitView), \
    (partInfo, storageUnitView), 0)                                             \
  X(KV_Part, KVLPtr, ReadPartInfo, (KVLFrame * frame, KVLStorageUnitView * storageUnitView), \
    (frame, storageUnitView), 0)                                                \
  X(KV_Part, KVLID, Open, (KVLFrame * frame), (frame), 0)                       \
  X(KV_Part, KVLFrame*, CreateEmbeddedFrame,                                    \
    (KVLFrame * containingFrame, KVLPlatShape * frameShape,                     \
     KVLPlatTransform * externalTransform, KVLPart * embedPart, KVLTypeToken viewType, \
     KVLTypeToken presentation, KVLID frameGroupID, KVLBoolean isOverlaid),     \
    (containingFrame, frameShape, externalTransform, embedPart, viewType, presentation, \
     frameGroupID, isOverlaid), 0)                                              \
  X(KV_Part, void, RemoveEmbeddedFrame, (KVLFrame * embeddedFrame), (embeddedFrame), 0) \
  X(KV_Part, KVLPlatShape*, RequestFrameShape,                                  \
    (KVLFrame * embeddedFrame, KVLPlatShape * frameShape), (embeddedFrame, frameShape), 0) \
  X(KV_Part, void, UsedShapeChanged, (KVLFrame * embeddedFrame), (embeddedFrame), 0) \
  X(KV_Part, KVLPlatShape*, AdjustBorderShape,                                  \
    (KVLFrame * embeddedFrame, KVLPlatShape * shape), (embeddedFrame, shape), 0) \
  X(KV_Part, void, FacetAdded, (KVLPlatFacet * facet), (facet), 0)              \
  X(KV_Part, void, FacetRemoved, (KVLPlatFacet * facet), (facet), 0)            \
  X(KV_Part, void, ClipShapeChanged, (KVLPlatFacet * facet), (facet), 0)        \
  X(KV_Part, void, ExternalTransformChanged, (KVLPlatFacet * facet), (facet), 0) \
  X(KV_Part, void, Draw, (KVLPlatFacet * facet, KVLPlatShape * invalidShape),   \
    (facet, invalidShape), 0)                                                   \
  X(KV_Part, void, CanvasUpdated, (KVLPlatCanvas * canvas), (canvas), 0)        \
  X(KV_Part, void, HighlightChanged, (KVLFrame * frame), (frame), 0)            \
  X(KV_Part, KVLID, GetPrintResolution, (KVLFrame * frame), (frame), 0)         \
  X(KV_Part, KVLPlatLink*, CreateLink, (KVLPtr data, KVLULong size), (data, size), 0) \
  X(KV_Part, void, LinkUpdated, (KVLPlatLink * updatedLink, KVLChangeID id),    \
    (updatedLink, id), 0)                                                       \
  X(KV_Part, void, RevealLink, (KVLPlatLinkSource * linkSource), (linkSource), 0) \
  X(KV_Part, void, EmbeddedFrameChanged, (KVLFrame * frame, KVLChangeID change), \
    (frame, change), 0)                                                         \
  X(KV_Part, void, LinkStatusChanged, (KVLFrame * frame), (frame), 0)           \
  X(KV_Part, KVLBoolean, BeginRelinquishFocus,                                  \
    (KVLTypeToken focus, KVLFrame * ownerFrame, KVLFrame * proposedFrame),      \
    (focus, ownerFrame, proposedFrame), kKVLTrue)                               \
  X(KV_Part, void, CommitRelinquishFocus,                                       \
    (KVLTypeToken focus, KVLFrame * ownerFrame, KVLFrame * proposedFrame),      \
    (focus, ownerFrame, proposedFrame), 0)                                      \
  X(KV_Part, void, AbortRelinquishFocus,                                        \
    (KVLTypeToken focus, KVLFrame * ownerFrame, KVLFrame * proposedFrame),      \
    (focus, ownerFrame, proposedFrame), 0)                                      \
  X(KV_Part, void, FocusAcquired, (KVLTypeToken focus, KVLFrame * ownerFrame),  \
    (focus, ownerFrame), 0)                                                     \
  X(KV_Part, void, FocusLost, (KVLTypeToken focus, KVLFrame * ownerFrame),      \
    (focus, ownerFrame), 0)                                                     \
  X(KV_Part, void, CloneInto,                                                   \
    (KVLDraftKey * key, KVLStorageUnit * storageUnit, KVLStorageUnit * initiatingFrame), \
    (key, storageUnit, initiatingFrame), 0)                                     \
  X(KV_Part, void, ExternalizeKinds, (KVLTypeSet * kindset), (kindset), 0)      \
  X(KV_Part, void, ChangeKind, (KVLType kind), (kind), 0)                       \
  X(KV_Part, KVLBoolean, HandleEvent,                                           \
    (KVLEventData event, KVLFrame * frame, KVLPlatFacet * facet), (event, frame, facet), 0) \
  X(KV_Part, void, MouseEnter, (KVLPlatFacet * facet, KVLPoint * where), (facet, where), 0) \
  X(KV_Part, void, MouseWithin, (KVLPlatFacet * facet, KVLPoint * where), (facet, where), 0) \
  X(KV_Part, void, MouseLeave, (KVLPlatFacet * facet), (facet), 0)              \
  X(KV_Part, void, AdjustMenus, (KVLFrame * frame), (frame), 0)                 \
  X(KV_Part, void, UndoAction, (KVLActionData * actionState), (actionState), 0) \
  X(KV_Part, void, RedoAction, (KVLActionData * actionState), (actionState), 0) \
  X(KV_Part, void, DisposeActionState,                                          \
    (KVLActionData * actionState, KVLDoneState * doneState), (actionState, doneState), 0) \
  X(KV_Part, void, WriteActionState,                                            \
    (KVLPtr actionState, KVLStorageUnitView * storageUnitView),                 \
    (actionState, storageUnitView), 0)                                          \
  X(KV_Part, KVLPtr, ReadActionState, (KVLStorageUnitView * storageUnitView),   \
    (storageUnitView), 0)                                                       \
  X(KV_Part, void, InitPart, (KVLStorageUnit * storageUnit), (storageUnit), 0)  \
  X(KV_Part, void, InitPartFromStorage, (KVLStorageUnit * storageUnit), (storageUnit), 0)
// clang-format on

KV_PART_METHODS(KV_PROC_TYPE)

/// One token per KV_Part method, in the order of KV_PART_METHODS.
struct KV_PartClassDataStructure {
  // Null until the class has been built, and KV_PartNewClass uses it as its "already built" test:
  // when it is set, the function returns it at once and touches neither the ancestors nor the
  // description. It has to stay the first field, because describeKV_Part passes this structure on
  // as a plain somClassDataStructure, which begins with the class object.
  SOMClass* classObject;
  // The first row becomes `somMToken FulfillPromise;`, the second `somMToken DropCompleted;`, and
  // so on; result, parameters and neutral answer are dropped here. Since row order is field order,
  // inserting or moving a row shifts the offset of the tokens after it, and code compiled against
  // the old order would then read another method's token. Rebuild every user of this header
  // together after such a change.
  KV_PART_METHODS(KV_TOKEN_FIELD)
};
// Defined once in KV_Part.cpp without an initialiser, so it is zeroed before any constructor of a
// global object runs. The inline members and traits below read it from whichever source file they
// are used in, at the moment of the call, so they see the tokens as soon as they are filled in.
extern KV_PartClassDataStructure KV_PartClassData;
// KV_Part's own auxiliary data, filled through its class description. A subclass that forwards
// with KVForwarder must name its own structure there, not this one: BindParent looks for the
// parent's implementation starting from parentMtab, and from here that search would begin above
// KV_Part, where the methods of this table do not exist.
extern somCClassDataStructure KV_PartCClassData;

// The C++ base has to agree with the parent name "KV_PersistentObject" given in describeKV_Part;
// change both together. Inherited calls such as GetStorageUnit resolve through the ancestor's
// class data, not through KV_PartClassData. The base InitPart and InitPartFromStorage do not call
// InitPersistentObject or InitPersistentObjectFromStorage, so a part that needs its storage unit
// attached has to call the matching one from its override.
class KV_Part : public KV_PersistentObject {
public:
  // Draw, for example, casts what somResolve answers to somTD_KV_Part_Draw and calls it with this,
  // ev, facet and invalidShape. The cast is unchecked, so an override must have exactly the row's
  // signature. For a row with empty lists, such as CreateEmbeddedFramesIterator, KV_TAIL also
  // drops the comma after ev. Calling the same member on somSelf from inside an override finds
  // that override again and recurses; the parent's version has to be reached through a parent
  // lookup, as KVForwarder does.
  KV_PART_METHODS(KV_DISPATCH_MEMBER)
};

// The Draw row yields KV_PartMethod_Draw, which a subclass passes to KVForwarder as Method; the
// forwarder takes its result and argument types apart from Proc. Token() is a function rather than
// a constant because the token is known only at run time: a copy taken before the class is built
// would stay zero. These rows must follow the declaration of KV_PartClassData, which Token()
// reads.
KV_PART_METHODS(KV_METHOD_TRAITS)

/// Builds KV_Part and its ancestors once; answers KV_Part's class object.
SOMClass* KV_PartNewClass(std::int32_t majorVersion, std::int32_t minorVersion);
