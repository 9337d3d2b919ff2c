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
//
//===----------------------------------------------------------------------===//

#include "framework/Drag.h"

#include "framework/Frame.h"
#include "framework/PartObject.h"
#include "framework/Session.h"
#include "framework/Windows.h"
#include "kvl/KVLError.h"
#include "kvl/KVLEvent.h"
#include "part/KV_Part.h"

#include <cassert>
#include <utility>

namespace {

/// The low half of a drag answer that says the part never takes this drop.
constexpr KVLULong kNeverDrop = 3;

bool isNeverDrop(KVLULong answer) { return (answer & 0xFFFF) == kNeverDrop; }

} // namespace

struct Drag::Target {
  /// Over `frame` of `window`: holds the frame until it goes ([D1]).
  Target(KVLID window, Frame* frame, KVLPoint where) : window(window), frame(frame), where(where) {
    frame->IncrementRefCount();
  }
  ~Target() { frame->Release(); }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  KVLID window;
  Frame* frame;
  KVLPoint where;
  bool neverDrop = false;
};

Drag::Drag(Session& session, Frame& frame, KVLDragOperation operation, Observer observer)
    : fSession(session), fFrame(frame), fObserver(std::move(observer)),
      fItems(std::make_unique<KVLDragItemIterator>()) {
  if (!frame.GetContainingFrame())
    THROW(kKVLErrInvalidFrame, "drag: only an embedded frame is dragged");
  fFrame.IncrementRefCount();
  fItems->Add(&fFrame, operation);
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

KVLULong Drag::Tell(const char* method, KVLFrame* frame, KVLULong answer) {
  if (fObserver)
    fObserver({method, frame, answer});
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
    KV_Part* part = PartObjectOf(fTarget->frame);
    if (!fTarget->neverDrop && part)
      fTarget->neverDrop = isNeverDrop(
          Tell("DragWithin", fTarget->frame, part->DragWithin(ev, fItems.get(), facet, &point)));
    return;
  }
  LeaveTarget();
  if (!facet)
    return;
  Frame* frame = static_cast<Frame*>(facet->GetFrame()); // a window shows the framework's frames
  fTarget = std::make_unique<Target>(window.GetID(), frame, point);
  if (KV_Part* part = PartObjectOf(frame))
    fTarget->neverDrop =
        isNeverDrop(Tell("DragEnter", frame, part->DragEnter(ev, fItems.get(), facet, &point)));
}

void Drag::LeaveTarget() {
  if (!fTarget)
    return;
  std::unique_ptr<Target> target = std::move(fTarget);
  Window* window = fSession.GetWindows().FindWindow(target->window);
  Facet* facet = window ? window->FindFacet(target->frame) : nullptr;
  KV_Part* part = PartObjectOf(target->frame);
  if (part && facet) { // a target whose window closed meanwhile hears nothing more
    part->DragLeave(fSession.GetEnvironment(), facet, &target->where);
    Tell("DragLeave", target->frame, 0);
  }
}

KVLDropResult Drag::Drop() {
  if (fEnded)
    return kKVLDropFail;
  fEnded = true; // [D2]; also when a part raises
  Window* window = fTarget ? fSession.GetWindows().FindWindow(fTarget->window) : nullptr;
  Facet* facet = window ? window->FindFacet(fTarget->frame) : nullptr;
  KV_Part* part = facet ? PartObjectOf(fTarget->frame) : nullptr;
  if (!part || fTarget->neverDrop) {
    KVLPart* destination = fTarget ? fTarget->frame->GetPart() : nullptr;
    LeaveTarget();
    Complete(destination, kKVLDropFail);
    return kKVLDropFail;
  }
  std::unique_ptr<Target> target = std::move(fTarget);
  const KVLDropResult result = static_cast<KVLDropResult>(
      Tell("Drop", target->frame,
           part->Drop(fSession.GetEnvironment(), fItems.get(), facet, &target->where)));
  fItems->First();
  Frame* container = fFrame.GetContainingFrame();
  if (result == kKVLDropSucceed && fItems->GetOperation() == kKVLDragMove && container &&
      container != target->frame)
    if (KV_Part* source = PartObjectOf(container)) // the move took the frame elsewhere
      source->RemoveEmbeddedFrame(fSession.GetEnvironment(), &fFrame);
  Complete(target->frame->GetPart(), result);
  return result;
}

void Drag::Cancel() {
  if (fEnded)
    return;
  fEnded = true; // [D2]
  LeaveTarget();
  Complete(nullptr, kKVLDropFail);
}

void Drag::Complete(KVLPart* destination, KVLDropResult result) {
#ifdef KELVORA_CHECK_INVARIANTS
  CheckInvariants();
#endif
  if (KV_Part* part = PartObjectOf(&fFrame)) {
    part->DropCompleted(fSession.GetEnvironment(), destination, result);
    Tell("DropCompleted", &fFrame, result);
  }
}

void Drag::CheckInvariants() const {
  assert((!fTarget || (fTarget->frame->GetRefCount() > 0 && !IsDraggedOrInside(fTarget->frame))) &&
         "[D1] a target is held and lies outside the dragged frame");
  assert((!fEnded || !fTarget) && "[D2] an ended drag is over no target");
}

bool Drag::IsOverNeverDrop() const { return fTarget && fTarget->neverDrop; }

KVLFrame* Drag::GetTargetFrame() const { return fTarget ? fTarget->frame : nullptr; }
