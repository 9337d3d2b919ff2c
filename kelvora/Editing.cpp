//===- kelvora/Editing.cpp - The host's edits, undoable -------------------===//

#include "Editing.h"

#include "Errors.h"
#include "NamedFrames.h"

#include "framework/Draft.h"
#include "framework/Frame.h"
#include "kvl/KVLEvent.h"
#include "kvl/KVLPart.h"
#include "part/KV_Part.h"
#include "support/ScopeExit.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <utility>

namespace {

// Compares the four edges exactly, with no tolerance. The record functions use it to drop edits
// that changed nothing, and requestShape uses it to insist on the very shape it asked for.
bool sameRectangle(const RECTL& a, const RECTL& b) {
  return a.xLeft == b.xLeft && a.yBottom == b.yBottom && a.xRight == b.xRight && a.yTop == b.yTop;
}

// Looks the name up afresh on each call, so a history step replayed after an undo or redo has
// remade the frame reaches the frame that bears the name now, not a pointer kept from before.
NamedFrame frameNamed(const EditingScope& scope, const std::string& name) {
  std::optional<NamedFrame> shown = FindNamedFrame(scope.windows, scope.draft, name);
  if (!shown)
    throw HostError("no frame named " + name);
  return *shown;
}

/// Brings the frame named `name`, then each of `above` in turn, to the
/// front: `name` ends below `above`, at the place it had under them.
void bringBackUnder(const EditingScope& scope, const std::string& name,
                    const std::vector<std::string>& above) {
  // With siblings A, C, D, B from bottom to top, name B and above {C, D}: B to the front changes
  // nothing, C gives A, D, B, C, and D gives A, B, C, D. Going through `above` in any other order
  // would leave those siblings in that other order.
  Restack(scope, name, Restacking::kToFront);
  for (const std::string& sibling : above)
    Restack(scope, sibling, Restacking::kToFront);
}

/// Asks for the frame named `name` to have shape `asked`; raises when it is
/// not granted as asked.
void requestShape(const EditingScope& scope, const std::string& name, RECTL asked) {
  KVLPlatShape shape(asked);
  KVLPlatShape* granted = frameNamed(scope, name).frame->RequestFrameShape(&shape);
  // The answer is what the container granted, which may differ from what was asked; only the
  // bounding boxes are compared.
  if (!sameRectangle(granted->GetBoundingBox(), asked))
    throw HostError("frame " + name + " is no longer granted the shape it had");
}

/// Makes the tree again, top first, each frame after its container; the
/// top frame goes back under the siblings that were above it.
void makeTreeAgain(const EditingScope& scope, const FrameTreeCopy& tree) {
  // Each copy finds its container by name, so the container must already exist when its turn
  // comes. A null answer stops the work, since the frames below would have nothing to be embedded
  // in.
  for (const FrameCopy& copy : tree)
    if (!MakeFrame(scope, copy))
      throw HostError(copy.in + " embeds no frames any more");
  if (!tree.front().above.empty())
    bringBackUnder(scope, tree.front().name, tree.front().above);
}

/// Takes the tree's top frame away, as the host's remove and remove-frame
/// do; the frames below it go with it through their containers' parts.
void takeAway(const EditingScope& scope, const FrameTreeCopy& tree) {
  NamedFrame shown = frameNamed(scope, tree.front().name);
  if (shown.containing) {
    shown.containing->GetPart()->GetRealPart()->RemoveEmbeddedFrame(scope.ev, shown.frame);
    return;
  }
  // The reverse of MakeFrame's order for placed frames: out of the window first, then off the
  // draft's display frames.
  shown.window->UnplaceFrame(shown.frame);
  scope.draft.RemoveDisplayFrame(shown.frame);
}

/// Records an edit that took `takenAway` away and showed `shown` (either
/// may be empty), holding each of their parts until the edit leaves the
/// history. Undo takes `shown` away before it makes `takenAway` again, so
/// names stay those of one frame each; redo goes the other way.
void recordTrees(const EditingScope& scope, FrameTreeCopy takenAway, FrameTreeCopy shown) {
  // The three steps share this one constant pair, so the trees that undo and redo replay are the
  // very ones whose parts are counted here and released at the end.
  auto held = std::make_shared<const std::pair<FrameTreeCopy, FrameTreeCopy>>(
      std::move(takenAway), std::move(shown));
  // One reference per frame copy, not per part: a part shown in two frames of the trees is counted
  // twice, and `release` walks the same copies to give back as many.
  for (const FrameTreeCopy* tree : {&held->first, &held->second})
    for (const FrameCopy& copy : *tree)
      copy.part->GetRealPart()->IncrementRefCount(scope.ev);
  // Capturing `scope` copies the struct but not what it refers to: the windows, the draft and the
  // environment must outlive the recorded action.
  auto replace = [scope](const FrameTreeCopy& away, const FrameTreeCopy& again) {
    if (!away.empty())
      takeAway(scope, away);
    if (!again.empty())
      makeTreeAgain(scope, again);
  };
  // For a frame just embedded, `first` is empty and `second` holds its tree, so undo only takes
  // away and redo only makes again.
  auto undo = [replace, held] { replace(held->second, held->first); };
  auto redo = [replace, held] { replace(held->first, held->second); };
  // The flag is ignored: the references go back whichever value is passed.
  auto release = [scope, held](bool) {
    for (const FrameTreeCopy* tree : {&held->first, &held->second})
      for (const FrameCopy& copy : *tree)
        copy.part->GetRealPart()->Release(scope.ev);
  };
  scope.draft.GetUndoHistory().AddAction({undo, redo, release});
}

} // namespace

KVLFrame* MakeFrame(const EditingScope& scope, const FrameCopy& copy) {
  if (copy.placed) {
    Window* window = FindWindowNamed(scope.windows, scope.draft, copy.in);
    if (!window)
      throw HostError("no window named " + copy.in);
    Frame* frame = scope.draft.CreateFrame(copy.part, copy.shape, FrameRole::kNotRoot,
                                           copy.viewType, copy.presentation);
    // Runs on return and also when a call below raises, so the caller receives a borrowed pointer
    // and must not release it.
    ScopeExit created([frame] { frame->Release(); }); // the reference CreateFrame handed over
    scope.draft.AddDisplayFrame(frame);
    window->PlaceFrame(frame, copy.at, copy.name);
    return frame;
  }
  Frame* container = frameNamed(scope, copy.in).frame;
  KVLPlatShape shape(copy.shape);
  // A copy keeps its place as an offset only, so the frame is made with a pure translation: `at`
  // (30, 40) puts its origin at 30, 40 in the container.
  KVLPlatTransform place = KVLPlatTransform::Translation(copy.at.x, copy.at.y);
  KVLFrame* frame = container->GetPart()->GetRealPart()->CreateEmbeddedFrame(
      scope.ev, container, &shape, &place, copy.part, copy.viewType, copy.presentation,
      copy.frameGroup, copy.overlaid);
  // The name has to be set before the next copy is made, because frames embedded in this one look
  // it up by that name.
  if (frame)
    NameEmbeddedFrame(frame, copy.name);
  return frame;
}

FrameTreeCopy CopyFrameTree(const EditingScope& scope, const NamedFrame& top) {
  // A frame with neither a containing frame nor a placement is its window's root, which a
  // FrameCopy cannot describe.
  if (!top.containing && !top.placement)
    throw HostError(top.name + " is the root frame of window " + top.window->GetName());
  const std::vector<NamedFrame> frames = NamedFramesOf(scope.windows, scope.draft);
  auto shown = std::find_if(frames.begin(), frames.end(),
                            [&](const NamedFrame& named) { return named.frame == top.frame; });
  assert(shown != frames.end() && "a frame found by its name is among the frames listed");
  FrameTreeCopy tree;
  std::vector<Frame*> inTree;
  // The frames list each frame's tree right after it.
  for (auto named = shown; named != frames.end(); ++named) {
    // The tree ends at the first frame whose container has not been collected. For A, B in A, C in
    // B, D in A, then E in another frame, the loop takes A to D and stops at E. The top frame is
    // exempt, as its own container is never in the list.
    if (named != shown && std::find(inTree.begin(), inTree.end(), named->containing) == inTree.end())
      break;
    Frame* frame = named->frame;
    // Only the top frame can be placed; all those after it are embedded, so their `in` is a
    // frame's name and their offset is taken from the frame itself.
    const bool placed = named == shown && !top.containing;
    tree.push_back({named->name, frame->GetPart(),
                    placed ? named->window->GetName() : NameAmong(frames, named->containing).value(),
                    placed, placed ? named->placement->GetOffset() : frame->GetExternalOffset(),
                    frame->GetFrameShape()->GetBoundingBox(), frame->GetViewType(),
                    frame->GetPresentation(), frame->GetFrameGroup(), frame->IsOverlaid()});
    // Only the top frame needs its siblings' names: it returns among frames that stayed, whereas
    // the lower ones are remade together in tree order.
    if (named == shown && top.containing)
      tree.back().above = SiblingsOf(scope, top).above;
    inTree.push_back(frame);
  }
  return tree;
}

void RecordShown(const EditingScope& scope, FrameTreeCopy tree) {
  recordTrees(scope, {}, std::move(tree));
}

// The copies hold plain part pointers, counted only once recordTrees runs, so the parts must still
// be alive here although their frames are gone.
void RecordTakenAway(const EditingScope& scope, FrameTreeCopy tree) {
  recordTrees(scope, std::move(tree), {});
}

void RecordReplaced(const EditingScope& scope, FrameTreeCopy before, FrameTreeCopy after) {
  recordTrees(scope, std::move(before), std::move(after));
}

void MoveFrameTo(const EditingScope& scope, const std::string& name, POINTL at) {
  NamedFrame shown = frameNamed(scope, name);
  if (shown.containing) {
    KVLPlatTransform place = KVLPlatTransform::Translation(at.x, at.y);
    // An embedded frame stays the same frame in the same container; only its external transform is
    // replaced.
    shown.frame->ChangeExternalTransform(&place);
    return;
  }
  if (!shown.placement)
    throw HostError(name + " is the root frame of window " + shown.window->GetName());
  Frame* frame = shown.frame;
  frame->IncrementRefCount(); // the window gives its reference back between the two
  ScopeExit held([frame] { frame->Release(); });
  shown.window->UnplaceFrame(frame);
  shown.window->PlaceFrame(frame, at, name);
}

void RecordMove(const EditingScope& scope, const std::string& name, POINTL from, POINTL to) {
  if (from.x == to.x && from.y == to.y)
    return;
  // These steps hold only names and coordinates, so there is nothing to release when the action
  // leaves the history.
  scope.draft.GetUndoHistory().AddAction({[scope, name, from] { MoveFrameTo(scope, name, from); },
                                          [scope, name, to] { MoveFrameTo(scope, name, to); },
                                          {}});
}

// `to` must be the granted shape, not the one asked for: if 300 wide was asked and 200 granted, a
// redo asking for 300 would get 200 again and raise.
void RecordResize(const EditingScope& scope, const std::string& name, RECTL from, RECTL to) {
  if (sameRectangle(from, to))
    return;
  scope.draft.GetUndoHistory().AddAction({[scope, name, from] { requestShape(scope, name, from); },
                                          [scope, name, to] { requestShape(scope, name, to); },
                                          {}});
}

void RecordReshape(const EditingScope& scope, const std::string& name, POINTL fromAt,
                   RECTL fromShape, POINTL toAt, RECTL toShape) {
  // Dropped only when both place and shape are unchanged; a pure move or a pure resize still makes
  // an action.
  if (fromAt.x == toAt.x && fromAt.y == toAt.y && sameRectangle(fromShape, toShape))
    return;
  auto reshape = [scope, name](POINTL at, RECTL shape) {
    MoveFrameTo(scope, name, at);
    requestShape(scope, name, shape);
  };
  scope.draft.GetUndoHistory().AddAction(
      {[reshape, fromAt, fromShape] { reshape(fromAt, fromShape); },
       [reshape, toAt, toShape] { reshape(toAt, toShape); },
       {}});
}

void RecordTypeChange(const EditingScope& scope, const std::string& name, FrameType type,
                      KVLTypeToken from, KVLTypeToken to) {
  if (from == to)
    return;
  // One closure serves both directions, with the token as the only difference, and finds the frame
  // by name at each run.
  auto change = [scope, name, type](KVLTypeToken token) {
    Frame* frame = frameNamed(scope, name).frame;
    if (type == FrameType::kViewType)
      frame->ChangeViewType(token);
    else
      frame->ChangePresentation(token);
  };
  scope.draft.GetUndoHistory().AddAction(
      {[change, from] { change(from); }, [change, to] { change(to); }, {}});
}

void Restack(const EditingScope& scope, const std::string& name, Restacking to) {
  NamedFrame shown = frameNamed(scope, name);
  if (!shown.containing)
    throw HostError(name + " is not embedded in a frame");
  EventRecord event{};
  event.what = kKVLEvtMenu;
  event.mp1 = to == Restacking::kToFront ? kKVLCmdBringToFront : kKVLCmdSendToBack;
  // The event goes to the containing frame's part, so the ID is what tells it which of its
  // embedded frames to move.
  event.mp2 = shown.frame->GetID();
  if (!shown.containing->GetPart()->GetRealPart()->HandleEvent(scope.ev, &event, shown.containing,
                                                               nullptr))
    throw HostError("the part containing " + name + " (" + shown.containing->GetPart()->GetKind() +
                    ") does not restack its frames");
}

// Requires `embedded.containing` to be set; CopyFrameTree checks this before calling.
Siblings SiblingsOf(const EditingScope& scope, const NamedFrame& embedded) {
  const std::vector<Frame*>& siblings = embedded.containing->GetEmbeddedFrames();
  const auto at = std::find(siblings.begin(), siblings.end(), embedded.frame);
  assert(at != siblings.end() && "an embedded frame is among its containing frame's");
  const std::vector<NamedFrame> frames = NamedFramesOf(scope.windows, scope.draft);
  // The list runs from bottom to top: in A, B, C, D with B embedded, anyBelow is true and `above`
  // becomes C, D. For the topmost frame `above` stays empty.
  Siblings found{{}, at != siblings.begin()};
  for (auto above = at + 1; above != siblings.end(); ++above)
    found.above.push_back(NameAmong(frames, *above).value_or(""));
  return found;
}

// `before` must be taken ahead of the restack, since afterwards the old order can no longer be
// read from the container.
void RecordRestack(const EditingScope& scope, const std::string& name, Restacking to,
                   Siblings before) {
  // A frame with nothing above it was already at the front, and one with nothing below it already
  // at the back.
  if (to == Restacking::kToFront ? before.above.empty() : !before.anyBelow)
    return;
  // Undo is the same for both directions. If B was sent to the back of A, B, C, D, giving B, A, C,
  // D, bringing B, C and D to the front in turn restores A, B, C, D.
  scope.draft.GetUndoHistory().AddAction(
      {[scope, name, above = std::move(before.above)] { bringBackUnder(scope, name, above); },
       [scope, name, to] { Restack(scope, name, to); },
       {}});
}
