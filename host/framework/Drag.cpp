//===- framework/Drag.cpp - Dragging a frame over the windows' facets -----===//
//
// Invariants:
//  [D1] While the drag is over a target, the drag holds one reference on the
//       target's frame, which is outside the dragged frame's subtree (it was
//       droppable when the pointer got there; a frame's containing frame
//       never changes, so it stays outside).
//  [D2] Once the drag has ended (a drop or a cancel) it is over no target,
//       and the dragged frame's part has had DropCompleted once (none when
//       a part raised during the drop).
//  [D3] The items hold one item, the dragged frame, for the operation over
//       the target (OperationOver): the drag's own, but a copy over a frame
//       of another draft; over no target the drag's own. A drag that may
//       copy has a copier. Only Drop of a
//       copy shows the part other items (the copy's), for that call alone.
//
//===----------------------------------------------------------------------===//

#include "framework/Drag.h"

#include "framework/Draft.h"
#include "framework/Frame.h"
#include "framework/PartObject.h"
#include "framework/Session.h"
#include "framework/Windows.h"
#include "kvl/KVLError.h"
#include "kvl/KVLEvent.h"
#include "part/KV_Part.h"
#include "support/ScopeExit.h"

#include <cassert>
#include <utility>

namespace {

/// The low halves of a drag answer that say the part takes the drop here,
/// and that it never takes this drop.
constexpr KVLULong kDrop = 1, kNeverDrop = 3;

bool isNeverDrop(KVLULong answer) { return (answer & 0xFFFF) == kNeverDrop; }
bool isDrop(KVLULong answer) { return (answer & 0xFFFF) == kDrop; }

/// The items of a drag of `frame` for `operation`.
std::unique_ptr<KVLDragItemIterator> itemsOf(Frame& frame, KVLDragOperation operation) {
  auto items = std::make_unique<KVLDragItemIterator>();
  items->Add(&frame, operation);
  return items;
}

} // namespace

struct Drag::Target {
  /// Over `frame` of `window`: holds the frame until it goes ([D1]).
  Target(KVLID window, Frame* frame, KVLPoint where) : window(window), frame(frame), where(where) {
    frame->IncrementRefCount();
  }
  ~Target() { frame->Release(); }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  bool IsNeverDrop() const { return isNeverDrop(answer); }

  KVLID window;
  Frame* frame;
  KVLPoint where;
  KVLULong answer = 0; ///< the part's last answer; 0 when it has none
};

Drag::Drag(Session& session, Frame& frame, KVLDragOperation operation, Observer observer,
           Copier copier)
    : fSession(session), fFrame(frame), fObserver(std::move(observer)),
      fCopier(std::move(copier)), fOperation(operation), fItems(itemsOf(frame, operation)) {
  assert((operation != kKVLDragCopy || fCopier) && "[D3] a copy drag has a copier");
  if (!frame.GetContainingFrame())
    THROW(kKVLErrInvalidFrame, "drag: only an embedded frame is dragged");
  fFrame.IncrementRefCount();
}

void Drag::SetOperation(KVLDragOperation operation) {
  assert((operation != kKVLDragCopy || fCopier) && "[D3] a copy drag has a copier");
  fOperation = operation;
  ShowOperationOver(fTarget ? fTarget->frame : nullptr);
}

KVLDragOperation Drag::OperationOver(Frame* target) const {
  return target && target->GetDraft() != fFrame.GetDraft() ? kKVLDragCopy : fOperation;
}

KVLDragOperation Drag::GetDropOperation() const {
  return OperationOver(fTarget ? fTarget->frame : nullptr);
}

void Drag::ShowOperationOver(Frame* target) {
  const KVLDragOperation operation = OperationOver(target);
  fItems->First();
  if (fItems->GetOperation() != operation)
    fItems = itemsOf(fFrame, operation); // [D3]
}

Drag::~Drag() {
  fTarget.reset(); // gives its frame back first
  fFrame.Release();
}

bool Drag::IsDraggedOrInside(KVLFrame* frame) const {
  for (; frame; frame = frame->GetContainingFrame())
    if (frame == &fFrame)
      return true;
  return false;
}

Facet* Drag::TargetAt(Window& window, POINTL where) const {
  Facet* facet = window.FindInnermostFacet(where);
  while (facet && (!facet->GetFrame()->IsDroppable() || IsDraggedOrInside(facet->GetFrame())))
    facet = facet->GetContainingFacet();
  return facet;
}

KVLULong Drag::Tell(const char* method, KVLFrame* frame, KVLULong answer,
                    KVLDragOperation operation) {
  if (fObserver)
    fObserver({method, frame, answer, operation});
  return answer;
}

void Drag::MoveTo(Window& window, POINTL where) {
  if (fEnded)
    return;
  MovePointer(window, where);
#ifdef KELVORA_CHECK_INVARIANTS
  CheckInvariants();
#endif
}

void Drag::MovePointer(Window& window, POINTL where) {
  Facet* facet = TargetAt(window, where);
  KVLPoint point(where);
  Environment* ev = fSession.GetEnvironment();
  if (fTarget && facet && fTarget->window == window.GetID() &&
      fTarget->frame == facet->GetFrame()) {
    fTarget->where = point;
    ShowOperationOver(fTarget->frame);
    KV_Part* part = PartObjectOf(fTarget->frame);
    if (!fTarget->IsNeverDrop() && part)
      fTarget->answer = Tell("DragWithin", fTarget->frame,
                             part->DragWithin(ev, fItems.get(), facet, &point), GetDropOperation());
    return;
  }
  LeaveTarget();
  if (!facet)
    return;
  Frame* frame = static_cast<Frame*>(facet->GetFrame()); // a window shows the framework's frames
  fTarget = std::make_unique<Target>(window.GetID(), frame, point);
  ShowOperationOver(frame);
  if (KV_Part* part = PartObjectOf(frame))
    fTarget->answer = Tell("DragEnter", frame, part->DragEnter(ev, fItems.get(), facet, &point),
                           GetDropOperation());
}

void Drag::LeaveTarget() {
  if (!fTarget)
    return;
  std::unique_ptr<Target> target = std::move(fTarget);
  ShowOperationOver(nullptr); // [D3]
  Window* window = fSession.GetWindows().FindWindow(target->window);
  Facet* facet = window ? window->FindFacet(target->frame) : nullptr;
  KV_Part* part = PartObjectOf(target->frame);
  if (part && facet) { // a target whose window closed meanwhile hears nothing more
    part->DragLeave(fSession.GetEnvironment(), facet, &target->where);
    Tell("DragLeave", target->frame, 0, OperationOver(target->frame));
  }
}

KVLDropResult Drag::Drop() {
  if (fEnded)
    return kKVLDropFail;
  fEnded = true; // [D2]; also when a part raises
  Window* window = fTarget ? fSession.GetWindows().FindWindow(fTarget->window) : nullptr;
  Facet* facet = window ? window->FindFacet(fTarget->frame) : nullptr;
  KV_Part* part = facet ? PartObjectOf(fTarget->frame) : nullptr;
  const KVLDragOperation operation = GetDropOperation();
  if (!part || !isDrop(fTarget->answer)) {
    KVLPart* destination = fTarget ? fTarget->frame->GetPart() : nullptr;
    LeaveTarget();
    Complete(destination, kKVLDropFail, operation);
    return kKVLDropFail;
  }
  std::unique_ptr<Target> target = std::move(fTarget);
  const KVLDropResult result = operation == kKVLDragCopy ? DropCopy(*part, *facet, *target)
                                                         : DropMoved(*part, *facet, *target);
  Complete(target->frame->GetPart(), result, operation);
  return result;
}

KVLDropResult Drag::DropMoved(KV_Part& part, Facet& facet, Target& target) {
  const auto result = static_cast<KVLDropResult>(
      Tell("Drop", target.frame,
           part.Drop(fSession.GetEnvironment(), fItems.get(), &facet, &target.where),
           kKVLDragMove));
  Frame* container = fFrame.GetContainingFrame();
  if (result == kKVLDropSucceed && container && container != target.frame)
    if (KV_Part* source = PartObjectOf(container)) // the move took the frame elsewhere
      source->RemoveEmbeddedFrame(fSession.GetEnvironment(), &fFrame);
  return result;
}

KVLDropResult Drag::DropCopy(KV_Part& part, Facet& facet, Target& target) {
  Draft& draft = *static_cast<Draft*>(target.frame->GetDraft()); // a window shows framework frames
  assert(fCopier && "[D3] a drag that copies has a copier");
  Frame* copy = fCopier(draft);
  ScopeExit released([copy] { copy->Release(); }); // the reference the copier handed over
  KVLDragItemIterator items; // [D3]: the copy, for this call alone
  items.Add(copy, kKVLDragCopy);
  auto giveBackUnembedded = [&] {
    if (!copy->GetContainingFrame())
      draft.RemoveDisplayFrame(copy); // nothing keeps the copy: it is not saved
  };
  KVLDropResult result = kKVLDropFail;
  try {
    draft.EmbedExistingFrame(*copy, [&]() -> KVLFrame* {
      result = static_cast<KVLDropResult>(
          Tell("Drop", target.frame,
               part.Drop(fSession.GetEnvironment(), &items, &facet, &target.where), kKVLDragCopy));
      return copy->GetContainingFrame() ? copy : nullptr;
    });
  } catch (...) {
    giveBackUnembedded();
    throw;
  }
  giveBackUnembedded();
  return result;
}

void Drag::Cancel() {
  if (fEnded)
    return;
  fEnded = true; // [D2]
  const KVLDragOperation operation = GetDropOperation();
  LeaveTarget();
  Complete(nullptr, kKVLDropFail, operation);
}

void Drag::Complete(KVLPart* destination, KVLDropResult result, KVLDragOperation operation) {
  ShowOperationOver(nullptr); // [D3]: over no target now
#ifdef KELVORA_CHECK_INVARIANTS
  CheckInvariants();
#endif
  if (KV_Part* part = PartObjectOf(&fFrame)) {
    part->DropCompleted(fSession.GetEnvironment(), destination, result);
    Tell("DropCompleted", &fFrame, result, operation);
  }
}

void Drag::CheckInvariants() const {
  assert((!fTarget || (fTarget->frame->GetRefCount() > 0 && !IsDraggedOrInside(fTarget->frame))) &&
         "[D1] a target is held and lies outside the dragged frame");
  assert((!fEnded || !fTarget) && "[D2] an ended drag is over no target");
  fItems->First();
  assert(fItems->GetPart() == fFrame.GetPart() && fItems->GetOperation() == GetDropOperation() &&
         !fItems->Next() && (GetDropOperation() != kKVLDragCopy || fCopier) &&
         "[D3] one item: the dragged frame for the operation over the target");
}

bool Drag::IsOverNeverDrop() const { return fTarget && fTarget->IsNeverDrop(); }

KVLFrame* Drag::GetTargetFrame() const { return fTarget ? fTarget->frame : nullptr; }
