//===- framework/Drag.h - Dragging a frame over the windows' facets -------===//
///
/// \file
/// A Drag carries one embedded frame over the facets of the session's open
/// windows, of any document, and calls the parts under the pointer the way
/// a drag does:
///
///  - The target under a window point is the innermost facet holding it
///    whose frame is droppable (Frame::IsDroppable) and is neither the
///    dragged frame nor embedded in it, at any depth; facets that are not
///    are passed through to their containing facets. A frame is never
///    dropped into itself or into its own descendants.
///  - When the target changes, the part of the old target gets DragLeave,
///    then the part of the new one DragEnter.
///  - A move inside the same target calls its part's DragWithin, unless the
///    part answered never-drop (the low half of the answer is 3) to
///    DragEnter or to an earlier DragWithin: then nothing, until the pointer
///    leaves it.
///  - A drag over a frame of another draft (another document) is a copy
///    whatever the drag's own operation: the items say so to that part,
///    and the drop copies.
///  - Drop: over a target whose last answer was "drop" (low half 1), its
///    part gets Drop; over one whose last answer was anything else (0 not
///    here, 2 not this operation, 3 never drop), or over no target, the
///    drop fails without a call, as a person's drag does not drop where the
///    pointer showed no-drop. The target's part then gets DragLeave when
///    Drop was not called. For a move the part accepted (the dropped frame
///    is not embedded in the target frame afterwards), the frame's
///    containing part then takes it away (RemoveEmbeddedFrame). For a copy
///    the drag first has the copier make the copy in the target's draft;
///    Drop's one item is then the copy's own frame (embedded in none), which
///    the first CreateFrame for the copy's part takes (Draft::
///    EmbedExistingFrame), so a container embeds it as it embeds any frame;
///    a copy left unembedded is given back to its part (RemoveDisplayFrame)
///    and the source is never taken away. Last the dragged frame's part
///    gets DropCompleted with the target's part (null for none) and the
///    result.
///  - Cancel: the target's part gets DragLeave, the source DropCompleted
///    with null and kKVLDropFail.
///
/// Points passed to the parts are window points (as a click's), in 16.16.
/// Every call a part answers is reported to the drag's observer, so a host
/// can write what each part said. An error a part raises passes through;
/// one raised while dropping ends the drag (no DropCompleted then).
///
//===----------------------------------------------------------------------===//
#pragma once

#include "kvl/KVLDragItemIterator.h"
#include "kvl/KVLTypes.h"
#include "pm/Gpi.h"

#include <functional>
#include <memory>

class Draft;
class Facet;
class KV_Part;
class Frame;
class Session;
class Window;

/// One call the drag made on a part, and what the part answered (0 for
/// DragLeave and DropCompleted, which answer nothing).
struct DragCall {
  const char* method;
  KVLFrame* frame; ///< the target's frame, or the dragged one for DropCompleted
  KVLULong answer;
  KVLDragOperation operation; ///< what the items said; for DropCompleted, what the drop did
};

class Drag {
public:
  using Observer = std::function<void(const DragCall&)>;
  /// Makes what a copy drops: a copy of the dragged frame's part in
  /// `destination` (the target frame's draft), as the copy's own frame,
  /// listed by its part, embedded in none and no root; referenced (the
  /// drag gives the reference back). What it raises ends the drag.
  using Copier = std::function<Frame*(Draft& destination)>;

  /// Starts dragging `frame` for `operation`; the drag holds a reference on
  /// it until it ends. `copier` is needed for a copy, and for a drop on a
  /// frame of another draft (asserted there). Raises
  /// kKVLErrInvalidFrame, starting nothing, for a frame with no containing
  /// frame (only embedded frames are dragged).
  Drag(Session& session, Frame& frame, KVLDragOperation operation, Observer observer,
       Copier copier = {});
  ~Drag();

  Drag(const Drag&) = delete;
  Drag& operator=(const Drag&) = delete;

  /// The pointer is at window point `where` of `window`: DragLeave,
  /// DragEnter or DragWithin as the rule above says. Ignored once the drag
  /// has ended.
  void MoveTo(Window& window, POINTL where);
  /// Releases the frame where the pointer was last moved to; answers the
  /// result (kKVLDropFail once the drag has ended).
  KVLDropResult Drop();
  /// Ends the drag without a drop. Ignored once the drag has ended.
  void Cancel();
  /// What the drag does from now on (a person presses or lets go of the
  /// copy modifier); the parts see it at the next MoveTo. Asserts a copier
  /// for a copy.
  void SetOperation(KVLDragOperation operation);
  /// The operation set; GetDropOperation: what a drop over the target now
  /// does (a copy over a frame of another draft).
  KVLDragOperation GetOperation() const { return fOperation; }
  KVLDragOperation GetDropOperation() const;

  /// Whether the pointer is over a target whose part answered never-drop.
  bool IsOverNeverDrop() const;
  /// The frame of the target under the pointer; null for none.
  KVLFrame* GetTargetFrame() const;
  /// Asserts [D1], [D2]; tests call it after each step.
  void CheckInvariants() const;

private:
  struct Target;
  /// What MoveTo does while the drag goes on.
  void MovePointer(Window& window, POINTL where);
  /// The target under `where` of `window`, or null.
  Facet* TargetAt(Window& window, POINTL where) const;
  /// Whether `frame` is the dragged frame or embedded in it.
  bool IsDraggedOrInside(KVLFrame* frame) const;
  /// DragLeave on the target's part; the drag is over none afterwards.
  void LeaveTarget();
  /// The operation over `target` (null: none): the drag's own, but a copy
  /// over a frame of another draft.
  KVLDragOperation OperationOver(Frame* target) const;
  /// Makes the items show the operation over `target` ([D3]).
  void ShowOperationOver(Frame* target);
  /// Drop on the target's part for a move; answers its result.
  KVLDropResult DropMoved(KV_Part& part, Facet& facet, Target& target);
  /// Drop on the target's part of a copy made in the target's draft.
  KVLDropResult DropCopy(KV_Part& part, Facet& facet, Target& target);
  /// DropCompleted on the dragged frame's part, for a drop that did
  /// `operation`; the drag has ended.
  void Complete(KVLPart* destination, KVLDropResult result, KVLDragOperation operation);
  KVLULong Tell(const char* method, KVLFrame* frame, KVLULong answer,
                KVLDragOperation operation);

  Session& fSession;
  Frame& fFrame;
  Observer fObserver;
  Copier fCopier;
  KVLDragOperation fOperation;
  std::unique_ptr<KVLDragItemIterator> fItems;
  std::unique_ptr<Target> fTarget; // null: over no target
  bool fEnded = false;
};
