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
/// reaches one is reported to the hook of BaseClassHost.h when one is set.
///
/// A part writes its class with part/PartDefinition.h. The contract of each
/// method (who calls it, when, what comes back, what the base does, what a
/// part must never do) is written above class KV_Part below; the life of a
/// part as a whole is told in docs/WRITING-A-PART.md.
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

/// The part base class. The framework calls these methods through the
/// object, with the session's Environment, on the framework's one thread; a
/// part calls them on itself the same way. A part raises a framework error
/// with THROW(code, message) (kvl/KVLError.h); the framework passes it on to
/// the host program, which reports it as one line and fails the command.
///
/// Made and initialised (in this order):
///  - somInit: the runtime, when the draft makes the object. The proxy is not
///    set yet (GetProxy answers null here); set up the instance data only.
///  - InitPart(storageUnit): the draft, once, right after the object is made
///    for a new part (`kelvora new`, a script's `new`). The unit is the
///    part's own content unit, holding only its kind. Call
///    InitPersistentObject(ev, storageUnit) first, then add the properties
///    the part keeps. Do nothing when Initialized answers true. Raising
///    makes the draft discard the part (Release to 0). Base: nothing.
///  - InitPartFromStorage(storageUnit): the draft, once, instead of InitPart,
///    when a document is opened or a clone is read back: the unit is the one
///    the part wrote. Call InitPersistentObjectFromStorage first, then read
///    the content. The part lists its display frames again here with
///    storageUnit->GetDraft()->GetFrame(id), which hands over one reference
///    (the one the list keeps) and reads the frame's part info through
///    ReadPartInfo; a frame listed twice is refused as a damaged document.
///    Never trust stored bytes: sizes and indexes are checked before use.
///    Raising fails the open. Base: nothing.
///
/// Windows and display frames:
///  - Open(frame): the host program. With null when it makes the document's
///    window (`kelvora new`, a script's `window`): the part makes the window
///    (the session's CreatePlatformWindow, then its
///    GetWindowState()->CreateWindow(platformWindow, GetProxy(ev)); the
///    session is the storage unit's GetSession), opens, shows and selects
///    it, and answers its ID (KVOpenPartWindow of part/PartHelpers.h does
///    all of it). With a frame for
///    `open-frame`: a window showing that frame, made or already open.
///    Answering 0 means no window, which the host reports as a failure. Base:
///    answers 0, so a part that keeps it can never be shown.
///  - AddDisplayFrame(frame): the draft, when a frame is made to show this
///    part: the root frame of each window CreateWindow makes (during Open),
///    and each frame a script's `frame` places. The part lists the frame,
///    takes one reference on it (frame->IncrementRefCount()), attaches its
///    per-frame record (SetPartInfo) and sets a view type when the frame has
///    none. Raise kKVLErrInvalidFrame for a null frame or one whose GetPart
///    is not this part's proxy; ignore a frame already listed. Frames read
///    back with a document are not added again: the part lists those in
///    InitPartFromStorage. Base: nothing.
///  - RemoveDisplayFrame(frame): the draft, for a script's `remove`, after
///    the frame's facet is gone. CloseDisplayFrame(frame): the draft when a
///    frame stops being shown: `close-frame`, `close-window` (each placed
///    frame, then the root frame), closing the document (every listed
///    frame). Both: give up the frame's foci, delete its record and set the
///    part info to null, unlist it, and only then give back the reference
///    (the frame may go with it). Raise kKVLErrInvalidFrame for a frame the
///    part does not list; closing a document ignores that error. Base:
///    nothing.
///  - FrameShapeChanged(frame): the frame, after its shape changed (a window
///    resized changes its root frame's shape; the window has refiled its
///    facets already). ViewTypeChanged(frame), PresentationChanged(frame):
///    the frame, after a script's `view` or `presentation` set the new
///    token. The part adapts what it draws next. Base: nothing.
///  - FacetAdded(facet): the window, after it made a facet for one of the
///    part's frames (a window opened or shown, a frame placed, a frame
///    embedded in a frame the window shows; a container's facet comes before
///    those of the frames it embeds).
///    FacetRemoved(facet): the window, just before the facet goes. Base:
///    nothing.
///  - Draw(facet, invalidShape): the window, each time it is drawn (a
///    script's `draw`, `kelvora show`, the viewer), for each facet from the
///    root down (a container before the frames it embeds, siblings bottom
///    to top); invalidShape is null (draw the whole facet). Draw into
///    facet->GetCanvas()->GetPlatformCanvas() within the facet's aggregate
///    clip shape in content coordinates, and leave the presentation space
///    as it was found (GpiSavePS / GpiRestorePS, and the clip region). Draw
///    nothing for a frame the part does not list. Base: nothing.
///  - HandleEvent(event, frame, facet): the window. A mouse-down goes to the
///    innermost facet under the point (the topmost sibling where they
///    overlap; the point in window coordinates); a key-down or auto-key to
///    the frame owning the key focus when this window shows it, at any
///    depth, else to the root frame; (de)activation of a window
///    (kKVLEvtActivate, mp1's low half nonzero for activation) to each frame
///    with a facet in it, in drawing order; a menu command (kKVLEvtMenu)
///    from the host, with the containing frame and a null facet for
///    kKVLCmdBringToFront and kKVLCmdSendToBack (kvl/KVLEvent.h: mp2 names
///    the embedded frame to restack; the part calls KVLFrame::MoveBelow).
///    Answer kKVLTrue when the part handled the event. Base: answers
///    kKVLFalse.
///  - MouseEnter(facet, where), MouseWithin(facet, where), MouseLeave(facet):
///    the window, as the pointer moves (a script's `pointer`, the viewer's
///    pointer motion): one facet is tracked at a time, the innermost one
///    under the pointer; entering another (an embedded one too) leaves the
///    tracked one first, and leaving the window leaves it. `where` is in
///    window coordinates, as a mouse-down's, valid during the call. A facet
///    that goes while tracked gets no MouseLeave. Base: nothing.
///
/// Embedding (a container's side; docs/WRITING-A-PART.md, "Writing a
/// container"; the frames, kvl/KVLFrame.h and kvl/KVLDraft.h):
///  - CreateEmbeddedFrame(containingFrame, frameShape, externalTransform,
///    embedPart, viewType, presentation, frameGroupID, isOverlaid): the host
///    program (a script's `embed`, and `paste`), on the part of
///    `containingFrame`: make the frame with the draft's CreateFrame, list
///    it, answer it. On a paste the draft's CreateFrame answers the pasted
///    copy's own frame, which its part lists already (docs/WRITING-A-PART.md,
///    "Embedding an existing frame"). Base: answers null (the part embeds
///    nothing, and the host says so).
///  - RemoveEmbeddedFrame(embeddedFrame): the host program (`remove-frame`):
///    unlist it, the draft's RemoveFrame, then give back the reference.
///    RevealFrame(embeddedFrame): the host program (`reveal`). Base: nothing.
///  - AdjustBorderShape(embeddedFrame, shape): the adornments, before they
///    outline an embedded frame: answer a new shape (frame coordinates) the
///    caller deletes, or null to leave the outline as it is. Base: null.
///  - ClipShapeChanged(facet), ExternalTransformChanged(facet): the window,
///    after a frame was embedded, moved, resized or removed, on the embedded
///    facets whose clip or place changed (docs/ARCHITECTURE.md gives the
///    order). Base: nothing.
///  - CreateEmbeddedFramesIterator, EmbeddedFrameSpec,
///    GetContainingPartProperties, ContainingPartPropertiesChanged: between
///    parts; the framework keeps its own list of a frame's embedded frames
///    and calls none of them. Base: null, nothing.
///  - RequestFrameShape(embeddedFrame, frameShape): the embedded frame, when
///    its RequestFrameShape asks its containing part for a new shape. Answer
///    a new shape (frame coordinates) that the framework takes over and
///    deletes, or null to refuse (the frame keeps its shape); never the
///    shape given. Base: answers null.
///  - UsedShapeChanged(embeddedFrame): the embedded frame, after it took a
///    shape its containing part granted and its own part heard
///    FrameShapeChanged. Base: nothing.
///
/// Focus (the arbitrator, kvl/KVLArbitrator.h):
///  - BeginRelinquishFocus(focus, ownerFrame, proposedFrame): another frame
///    asks for a focus this part's frame owns; answer kKVLFalse to keep it.
///    Then exactly one of CommitRelinquishFocus (the focus has gone to
///    proposedFrame) or AbortRelinquishFocus (the request failed on another
///    focus of its set, the owner keeps it). Commit is also called, with
///    proposedFrame null, when the framework holds the focus itself
///    (`hold-focus`). Base: Begin agrees, Commit and Abort do nothing.
///  - FocusAcquired, FocusLost: not called by the framework yet; a part may
///    call them on itself when its requests succeed or its foci go.
///
/// Storage:
///  - WritePartInfo(partInfo, storageUnitView): the frame, as the draft
///    saves or clones, for each frame of the part after every part's
///    Externalize: `partInfo` is the record the frame holds (null when it
///    has none) and the view is a fresh empty value. Write the record's
///    bytes, nothing for null; keep neither the view nor the record. Base:
///    writes nothing.
///  - ReadPartInfo(frame, storageUnitView): the draft, for each frame the
///    part reads back while it is read (see InitPartFromStorage): the view
///    holds what WritePartInfo wrote, possibly nothing. Answer a new record
///    the part owns (the frame holds it as its part info), or null. Base:
///    answers null.
///  - CloneInto(key, storageUnit, initiatingFrame): the draft, for a script's
///    `clone-into`, on the root part, after it externalized every part:
///    `storageUnit` is the copy's fresh unit in the destination draft,
///    holding the kind; copy the part's content into it under `key`
///    (GetStorageUnit(ev)->CloneInto(*key, storageUnit, initiatingFrame)), so
///    that the copy reads back with InitPartFromStorage. initiatingFrame is
///    null. Base: copies nothing, so the copy cannot be read back.
///
/// Undo (kvl/KVLUndo.h): a part adds its actions to its document's history
/// through its session's GetUndo().
///  - UndoAction(actionState), RedoAction(actionState): the history, when a
///    person undoes or redoes one of the part's actions; actionState is the
///    history's copy of the data the part added, the same each time. Raising
///    leaves the history as it was. Base: nothing.
///  - DisposeActionState(actionState, doneState): the history, once per
///    action, when it leaves (see kvl/KVLUndo.h); free what the data refers
///    to. Base: nothing.
///  - WriteActionState, ReadActionState: never called; the history is not
///    kept with the document.
///
/// Drag and drop (framework/Drag.h; the items are kvl/KVLDragItemIterator.h,
/// borrowed for the call; `where` is a window point in 16.16):
///  - DragEnter(dragInfo, facet, where): a drag's pointer entered the facet
///    of a droppable frame of the part. Answer a drag reply: low half 1
///    (drop here) lets a release there call Drop; 0 (not here) and 2 (not
///    this operation) do not; 3 (never drop) also stops DragWithin while the
///    pointer stays. Base: 0.
///  - DragWithin(dragInfo, facet, where): the pointer moved inside it; the
///    same answer. DragLeave(facet, where): it left, or the drag ended there
///    without a Drop. Base: 0, nothing.
///  - Drop(dropInfo, facet, where): released over it after a "drop here"
///    answer; answer kKVLDropSucceed once the items are shown there (for a
///    copy, the item is the copy's own frame: embed a frame of its part). For a move that leaves the dragged
///    frame outside the facet's frame the framework then takes the frame
///    from its old container. Base: kKVLDropFail.
///  - DropCompleted(destPart, dropResult): the dragged frame's part, last,
///    with the target's part (null for none). Base: nothing.
///
/// Not called by the framework yet; reserved for linking, printing and
/// menus: FulfillPromise, AttachSourceFrame, CanvasUpdated,
/// HighlightChanged, GetPrintResolution, CreateLink,
/// LinkUpdated, RevealLink, EmbeddedFrameChanged, LinkStatusChanged,
/// ExternalizeKinds, ChangeKind, AdjustMenus. Their base implementations answer as
/// the file comment says; a part forwards them (FORWARD rows) or leaves them.
///
/// Released: see Release in part/KV_Object.h: the part's override gives up
/// its frames and asks its draft to free it when the count reaches 0.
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
