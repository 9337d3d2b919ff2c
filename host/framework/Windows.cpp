//===- framework/Windows.cpp - Windows: facets placed, found and drawn ----===//
//
// Invariants:
//  [W1] Every live platform window has its own surface and one presentation
//       space on it; a handle is never given out twice.
//  [W2] A window's facets hold at most one facet per frame; the root facet,
//       once Open has made it, is the first.
//  [W3] A window holds one reference on its root frame and one on the frame
//       of each other facet (placed or embedded), from the moment it shows
//       the frame until GiveBackFrames, UnplaceFrame or RemoveEmbeddedFacet
//       gives it back.
//  [W4] An open window's platform window is live and its canvas is on that
//       platform window's presentation space.
//  [W5] fActiveID is 0 or the ID of an open window; queued activations name
//       windows by ID, so one that has closed since is skipped, never reached.
//  [W6] A top facet's clip is its frame's shape cut to the window as they are
//       now: it is made again whenever the frame's shape, the window's size
//       (fSizeChanges) or the clip shape itself has changed since it was made,
//       and never otherwise, so drawing and hit testing cost no region work.
//  [W7] The grid files every top facet under its clip's box in window
//       coordinates (fFiledBox), ordered by stacking level: placing and Open file it,
//       unplacing takes it out, Resize files all anew, and a frame's
//       ChangeShape refiles it through WindowState::FrameShapeChanged.
//  [W8] Facets::byLevel holds every top facet of the window, and byName, once
//       made, the same without the root facet; a top facet's level never
//       changes, and levels grow in the order of placing, so by level is
//       bottom to top. byName is made by the first lookup by name: opening a
//       window of many frames pays nothing for an index it may never use.
//       Embedded facets are in none of the three: they hang in the tree
//       below a top facet ([W12]).
//  [W9] A frame's part hears of each of its facets: FacetAdded once the facet
//       is among the window's facets, FacetRemoved while it still is, just
//       before it goes.
// [W10] A facet stays at one address in its window's slab from AddFacet until
//       UnplaceFrame or GiveBackFrames takes it; only then may a later facet
//       be made in its slot. A part holds facet pointers while it is called.
// [W11] A facet is on its frame's list of facets (Frame::fFacets, linked
//       through fNextOfFrame) from its making until it goes: finding a
//       frame's facet in a window reads the frame and its few facets, one a
//       window at most ([W2]), and no index of the window's. Only the
//       framework's own frames are ever shown (PlaceFrame takes a Frame).
// [W12] The facets form a tree below the window's top facets (the root facet
//       and the placed facets, whose frames have no containing frame). An
//       embedded facet's containing facet is on the same window and shows its
//       frame's containing frame; a facet's children ascend by level, which
//       grows in the order they were made and is numbered afresh when one is
//       restacked, so they are bottom to top.
// [W13] A facet's children show frames embedded in its frame, in the frames'
//       order, bottom to top. The windows make one for each by themselves
//       (AddEmbeddedFacets at Open and PlaceFrame, FrameEmbedded) and take it
//       before its frame leaves the list (FrameUnembedding) or with their top
//       facet, so between changes every embedded frame of a shown frame has
//       its facet.
// [W14] An embedded facet's external transform is its frame's, and its
//       content transform carries its frame coordinates to the window's: the
//       containing facet's offset plus the external offset.
// [W15] An embedded facet's clip is its frame shape cut by its containing
//       facet's clip and by the frame shapes of the siblings above it, made
//       anew when its frame's shape, its place, a sibling above, or the
//       containing facet's clip (its generation) changed; the generation
//       grows only when the content changes. Its filed box is its frame box
//       on the window (cut to it), and a facet with a child grid files each
//       child there: a click 10 deep among 1,000 siblings looks at a few.
// [W16] Facets::embeddedCount is the number of embedded facets; a path from a
//       top facet down is at most kMaxEmbeddingDepth facets long.
// [W17] fTracked is null or a facet of this window: a facet going forgets
//       itself there (~Facet), so no call reaches a part through a facet
//       that has gone.
//
// The windows module's files: this one (a window's facets: placing, finding,
// drawing, closing), WindowsPlatform.cpp (platform windows), WindowsFacet.cpp
// (a facet and its clip), WindowsFacets.h (the facet stack, grid and names),
// WindowsEvents.cpp (event delivery and activation), WindowsList.cpp (the
// window list) and WindowPersistence.cpp (windows kept with a draft).
//
//===----------------------------------------------------------------------===//

#include "framework/Windows.h"

#include "framework/Draft.h"
#include "framework/Frame.h"
#include "framework/Limits.h"
#include "framework/PartObject.h"
#include "framework/SessionServices.h"
#include "framework/WindowsFacets.h"
#include "kvl/KVLError.h"
#include "part/KV_Part.h"
#include "support/Limits.h"
#include "support/ScopeExit.h"
#include "support/SelfCheck.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

/// Asserts [W9]'s condition for telling a part of `facet`: it is among its
/// window's facets.
void assertAmongWindowsFacets([[maybe_unused]] Facet& facet) {
  assert(static_cast<Window*>(facet.GetWindow())->HoldsFacet(facet) &&
         "[W9] a part hears of a facet while it is among its window's facets");
}

/// Tells the part of the facet's frame that the facet has come ([W9]).
void tellFacetAdded(Facet& facet, Environment* ev) {
  assertAmongWindowsFacets(facet);
  if (KV_Part* part = PartObjectOf(facet.GetFrame()))
    part->FacetAdded(ev, &facet);
}

/// Tells the part of the facet's frame that the facet is about to go
/// ([W9]).
void tellFacetRemoved(Facet& facet, Environment* ev) {
  assertAmongWindowsFacets(facet);
  if (KV_Part* part = PartObjectOf(facet.GetFrame()))
    part->FacetRemoved(ev, &facet);
}

/// Tells the part of the facet's frame that its clip changed.
void tellClipShapeChanged(Facet& facet, Environment* ev) {
  if (KV_Part* part = PartObjectOf(facet.GetFrame()))
    part->ClipShapeChanged(ev, &facet);
}

} // namespace

Window::Window(WindowState& state, KVLID id, HWND platformWindow, Frame* rootFrame)
    : fState(state), fID(id), fPlatformWindow(platformWindow),
      fCanvas(state.fSession.GetPlatformWindows().PresentationSpaceOf(platformWindow)),
      fRootFrame(rootFrame), fFacets(std::make_unique<Facets>()) {
  assert(rootFrame && "a window shows a root frame");
  fFacets->grid.Reset(GetWidth(), GetHeight());
}

Window::~Window() = default;

KVLID Window::GetID() { return fID; }

void Window::Open() {
  if (FindFacet(fRootFrame))
    return;
  // [W2]: the root facet goes below every placed facet
  Facet& root = AddFacet(fRootFrame, {0, 0}, "", 0);
  tellFacetAdded(root, fState.fSession.GetEnvironment()); // [W9]
  AddEmbeddedFacets(root);                                // [W13]
  CheckAfterChange(*this, GetFacetCount() + fFacets->embeddedCount);
}

void Window::Show() { fVisible = true; }

void Window::Select() { fState.Activate(*this); }

KVLBoolean Window::IsActive() { return fState.fActiveID == fID ? kKVLTrue : kKVLFalse; }

KVLFrame* Window::GetRootFrame() { return fRootFrame; }

HWND Window::GetPlatformWindow() { return fPlatformWindow; }

const std::string& Window::GetName() const { return fName; }

void Window::SetName(std::string name) { fName = std::move(name); }

LONG Window::GetWidth() const { return Pixels().Width(); }

LONG Window::GetHeight() const { return Pixels().Height(); }

bool Window::IsVisible() const { return fVisible; }

Facet& Window::PlaceFrame(Frame* frame, POINTL offset, std::string name) {
  if (fFacets->byName) // in a large window its slot is far: load it while the checks run
    fFacets->byName->Prefetch(name);
  RequirePlaceable(frame);
  frame->IncrementRefCount(); // [W3]
  const std::uint64_t level = fFacets->nextLevel++;
  Facet& facet = AddFacet(frame, offset, std::move(name), level);
  tellFacetAdded(facet, fState.fSession.GetEnvironment()); // [W9]
  AddEmbeddedFacets(facet);                                // [W13]
  CheckAfterChange(*this, GetFacetCount() + fFacets->embeddedCount);
  return facet;
}

Facet& Window::AddFacet(Frame* frame, POINTL offset, std::string name, std::uint64_t level) {
  Facet& facet = fFacets->byLevel.Add(level, [&](void* room) {
    return new (room) Facet(*this, frame, offset, std::move(name), level);
  });
  if (fFacets->byName && facet.fFrame != fRootFrame)
    fFacets->byName->Add(facet);
  Refile(facet);
  return facet;
}

void Window::AddEmbeddedFacets(Facet& facet) {
  // A copy: a part told FacetAdded may embed more, which FrameEmbedded shows.
  const std::vector<Frame*> embedded = facet.fFrame->GetEmbeddedFrames();
  for (Frame* frame : embedded)
    if (!FindFacet(frame))
      AddEmbeddedFacet(facet, frame);
}

Facet& Window::AddEmbeddedFacet(Facet& containing, Frame* frame) {
  Facet::Nest& nest = containing.OwnNest();
  auto made = std::unique_ptr<Facet>(new Facet(containing, frame, nest.nextChildLevel++));
  nest.children.push_back(std::move(made)); // [W12]: on top
  Facet& facet = *nest.children.back();
  frame->IncrementRefCount(); // [W3]
  ++fFacets->embeddedCount;   // [W16]
  facet.CurrentClip();        // made now, so that every later change is told as one
  RecutChildrenBelow(containing, facet.fLevel, facet.fFiledBox, facet.fFiledBox); // [W15]
  if (nest.childGrid) {
    nest.childGrid->File({&facet, facet.fFiledBox});
  } else if (nest.children.size() > Facet::Nest::kChildrenWalked) {
    nest.childGrid = std::make_unique<FacetGrid>(); // [W15]
    nest.childGrid->Reset(GetWidth(), GetHeight());
    for (const std::unique_ptr<Facet>& child : nest.children)
      nest.childGrid->File({child.get(), child->fFiledBox});
  }
  tellFacetAdded(facet, fState.fSession.GetEnvironment()); // [W9]
  AddEmbeddedFacets(facet);
  return facet;
}

void Window::RemoveChildren(Facet& facet) {
  // The topmost first, read again each time: a part told may remove more.
  while (facet.HasChildren())
    RemoveEmbeddedFacet(*facet.fNest->children.back());
}

void Window::RemoveEmbeddedFacet(Facet& facet) {
  RemoveChildren(facet);
  tellFacetRemoved(facet, fState.fSession.GetEnvironment()); // [W9]
  Facet::Nest& siblings = *facet.fContaining->fNest;
  const std::size_t at = siblings.PlaceOf(facet.fLevel);
  assert(at < siblings.children.size() && "[W12] a facet is among its containing facet's children");
  if (siblings.childGrid)
    siblings.childGrid->Unfile({&facet, facet.fFiledBox});
  Frame* frame = facet.fFrame;
  siblings.children.erase(siblings.children.begin() + static_cast<std::ptrdiff_t>(at));
  --fFacets->embeddedCount; // [W16]
  frame->Release();         // [W3]
}

void Window::RefileEmbedded(Facet& facet) {
  const WindowBox now = facet.FrameBoxOnWindow();
  if (const std::unique_ptr<FacetGrid>& grid = facet.fContaining->fNest->childGrid) {
    grid->Unfile({&facet, facet.fFiledBox});
    grid->File({&facet, now});
  }
  facet.fFiledBox = now; // [W15]
}

std::vector<Facet*> Window::RecutChildrenBelow(Facet& containing, std::uint64_t level,
                                               const WindowBox& was, const WindowBox& now) {
  const auto below = [level](std::uint64_t childLevel) { return childLevel < level; };
  std::vector<Facet*> recut = containing.ChildrenMeeting(was, below);
  if (!(now == was)) {
    std::vector<Facet*> more = containing.ChildrenMeeting(now, below), both;
    std::set_union(recut.begin(), recut.end(), more.begin(), more.end(), std::back_inserter(both),
                   [](const Facet* a, const Facet* b) { return a->GetLevel() < b->GetLevel(); });
    recut = std::move(both);
  }
  for (Facet* child : recut)
    ++child->fNest->recuts; // [W15]: a sibling above it changed there
  return recut;
}

std::vector<Frame*> Window::RemakeClips(const std::vector<Facet*>& roots) {
  std::vector<Frame*> changed;
  const auto remake = [&](Facet& facet) {
    const std::uint64_t before = facet.ClipGeneration();
    facet.CurrentClip(); // [W15]
    if (facet.ClipGeneration() != before)
      changed.push_back(facet.fFrame);
  };
  for (Facet* root : roots) {
    remake(*root);
    root->ForEachBelow(remake);
  }
  return changed;
}

template <class Tell> void Window::TellEach(const std::vector<Frame*>& frames, Tell tell) {
  for (Frame* frame : frames)
    frame->IncrementRefCount();
  ScopeExit giveBack([&] {
    for (Frame* frame : frames)
      frame->Release();
  });
  for (Frame* frame : frames)
    if (Facet* facet = Facet::OfFrameIn(*frame, *this))
      tell(*facet);
}

void Window::ShowEmbedded(Facet& containing, Frame* frame) {
  AddEmbeddedFacet(containing, frame);
  Facet* facet = Facet::OfFrameIn(*frame, *this); // a part told may have changed the tree
  if (!facet || facet->fContaining != &containing)
    return;
  const std::vector<Frame*> changed = RemakeClips(
      RecutChildrenBelow(containing, facet->fLevel, facet->fFiledBox, facet->fFiledBox));
  Environment* ev = fState.fSession.GetEnvironment();
  TellEach(changed, [ev](Facet& cut) { tellClipShapeChanged(cut, ev); });
  CheckAfterChange(*this, GetFacetCount() + fFacets->embeddedCount);
}

void Window::HideEmbedded(Facet& facet) {
  Facet& containing = *facet.fContaining;
  const std::uint64_t level = facet.fLevel;
  const WindowBox was = facet.fFiledBox;
  RemoveEmbeddedFacet(facet);
  const std::vector<Frame*> changed = RemakeClips(RecutChildrenBelow(containing, level, was, was));
  Environment* ev = fState.fSession.GetEnvironment();
  TellEach(changed, [ev](Facet& grown) { tellClipShapeChanged(grown, ev); });
  CheckAfterChange(*this, GetFacetCount() + fFacets->embeddedCount);
}

void Window::MoveEmbedded(Facet& facet) {
  const WindowBox was = facet.fFiledBox;
  facet.TakeExternalTransform();
  RefileEmbedded(facet);
  facet.ForEachBelow([&](Facet& below) { RefileEmbedded(below); });
  std::vector<Facet*> roots =
      RecutChildrenBelow(*facet.fContaining, facet.fLevel, was, facet.fFiledBox);
  roots.push_back(&facet);
  const std::vector<Frame*> changed = RemakeClips(roots);
  Environment* ev = fState.fSession.GetEnvironment();
  TellEach({facet.fFrame}, [ev](Facet& moved) {
    if (KV_Part* part = PartObjectOf(moved.GetFrame()))
      part->ExternalTransformChanged(ev, &moved);
  });
  TellEach(changed, [ev](Facet& cut) { tellClipShapeChanged(cut, ev); });
  CheckAfterChange(*this, GetFacetCount() + fFacets->embeddedCount);
}

void Window::RestackEmbedded(Facet& facet) {
  Facet& containing = *facet.fContaining;
  Facet::Nest& nest = *containing.fNest;
  FacetGrid* grid = nest.childGrid.get();
  if (grid)
    grid->Unfile({&facet, facet.fFiledBox}); // under its old level
  const auto from = nest.children.begin() + static_cast<std::ptrdiff_t>(nest.PlaceOf(facet.fLevel));
  std::unique_ptr<Facet> moved = std::move(*from);
  nest.children.erase(from);
  // [W13]: it goes below the facet of the nearest frame above its own.
  const std::vector<Frame*>& frames = containing.fFrame->GetEmbeddedFrames();
  std::size_t to = nest.children.size();
  for (auto above = std::find(frames.begin(), frames.end(), facet.fFrame) + 1;
       above != frames.end(); ++above)
    if (Facet* sibling = Facet::OfFrameIn(**above, *this);
        sibling && sibling->fContaining == &containing) {
      to = nest.PlaceOf(sibling->fLevel);
      break;
    }
  nest.children.insert(nest.children.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
  // [W12]: numbered afresh bottom to top; the others keep their order, so
  // the child grid's lists stay sorted by level ([W15]).
  nest.nextChildLevel = 0;
  for (const std::unique_ptr<Facet>& child : nest.children)
    child->fLevel = nest.nextChildLevel++;
  if (grid)
    grid->File({&facet, facet.fFiledBox});
  // [W15]: the siblings it meets gain or lose it above them.
  std::vector<Facet*> roots =
      containing.ChildrenMeeting(facet.fFiledBox, [](std::uint64_t) { return true; });
  if (std::find(roots.begin(), roots.end(), &facet) == roots.end())
    roots.push_back(&facet); // one showing nowhere in the window meets nothing
  for (Facet* recut : roots)
    ++recut->fNest->recuts;
  const std::vector<Frame*> changed = RemakeClips(roots);
  Environment* ev = fState.fSession.GetEnvironment();
  TellEach(changed, [ev](Facet& cut) { tellClipShapeChanged(cut, ev); });
  CheckAfterChange(*this, GetFacetCount() + fFacets->embeddedCount);
}

void Window::Reshape(Facet& facet) {
  std::vector<Facet*> roots;
  if (!facet.fContaining) {
    Refile(facet); // [W7]
    roots = facet.GetChildren();
  } else {
    const WindowBox was = facet.fFiledBox;
    RefileEmbedded(facet);
    roots = RecutChildrenBelow(*facet.fContaining, facet.fLevel, was, facet.fFiledBox);
    roots.push_back(&facet);
  }
  if (roots.empty())
    return; // a top facet alone: nothing more than today
  const std::vector<Frame*> changed = RemakeClips(roots);
  Environment* ev = fState.fSession.GetEnvironment();
  TellEach(changed, [ev](Facet& cut) { tellClipShapeChanged(cut, ev); });
  CheckAfterChange(*this, GetFacetCount() + fFacets->embeddedCount);
}

void Window::Refile(Facet& facet) {
  FacetGrid& grid = fFacets->grid;
  grid.Unfile({&facet, facet.fFiledBox});
  facet.fFiledBox = facet.CurrentBox();
  grid.File({&facet, facet.fFiledBox});
}

void Window::RefileAll() {
  fFacets->grid.Reset(GetWidth(), GetHeight());
  const auto refileChildren = [&](Facet& facet) {
    if (!facet.fNest)
      return;
    for (const std::unique_ptr<Facet>& child : facet.fNest->children)
      child->fFiledBox = child->FrameBoxOnWindow(); // [W15]
    if (const std::unique_ptr<FacetGrid>& grid = facet.fNest->childGrid) {
      grid->Reset(GetWidth(), GetHeight());
      for (const std::unique_ptr<Facet>& child : facet.fNest->children)
        grid->File({child.get(), child->fFiledBox});
    }
  };
  fFacets->byLevel.ForEach([&](Facet& facet) {
    facet.fFiledBox = facet.CurrentBox();
    fFacets->grid.File({&facet, facet.fFiledBox});
    refileChildren(facet);
    facet.ForEachBelow(refileChildren);
  });
}

void Window::RequirePlaceable(KVLFrame* frame) const {
  if (!frame)
    THROW(kKVLErrInvalidFrame, "no frame to place");
  if (frame->IsRoot())
    THROW(kKVLErrInvalidFrame, "a root frame is shown only as a window's root");
  if (frame->GetContainingFrame())
    THROW(kKVLErrInvalidFrame, "an embedded frame shows inside its containing frame's facet");
  if (Shows(frame))
    THROW(kKVLErrInvalidFrame, "the frame is shown in this window already"); // [W2]
  if (frame->GetDraft() != fRootFrame->GetDraft())
    THROW(kKVLErrInvalidFrame, "the frame belongs to another draft than the window");
}

void Window::UnplaceFrame(Frame* frame) {
  if (!frame || frame == fRootFrame)
    return;
  Facet* placed = FindFacet(frame);
  if (!placed)
    return;
  RemoveChildren(*placed);
  tellFacetRemoved(*placed, fState.fSession.GetEnvironment()); // [W9]
  fFacets->grid.Unfile({placed, placed->fFiledBox});
  if (auto& byName = fFacets->byName)
    byName->Remove(*placed);
  fFacets->byLevel.Remove(placed->fLevel); // the facet goes
  frame->Release();                        // [W3]
  CheckAfterChange(*this, GetFacetCount() + fFacets->embeddedCount);
}

void Window::ReserveFacets(std::size_t count) { fFacets->byLevel.Reserve(count); }

std::vector<Facet*> Window::GetFacets() const {
  std::vector<Facet*> facets;
  facets.reserve(fFacets->byLevel.Count());
  fFacets->byLevel.ForEach([&](Facet& facet) { facets.push_back(&facet); });
  return facets;
}

std::size_t Window::GetFacetCount() const { return fFacets->byLevel.Count(); }

std::vector<Facet*> Window::GetFacetsInDrawingOrder() const {
  std::vector<Facet*> facets;
  facets.reserve(fFacets->byLevel.Count() + fFacets->embeddedCount);
  fFacets->byLevel.ForEach([&](Facet& facet) {
    facets.push_back(&facet);
    facet.ForEachBelow([&](Facet& below) { facets.push_back(&below); });
  });
  return facets;
}

bool Window::HoldsFacet(const Facet& facet) const {
  if (!facet.fContaining)
    return fFacets->byLevel.At(facet.fLevel) == &facet;
  // [W12]: the children ascend by level.
  const auto& siblings = facet.fContaining->fNest->children;
  const auto at = std::lower_bound(
      siblings.begin(), siblings.end(), facet.fLevel,
      [](const std::unique_ptr<Facet>& sibling, std::uint64_t level) { return sibling->fLevel < level; });
  return at != siblings.end() && at->get() == &facet;
}

Facet* Window::FindInnermostFacet(POINTL where) const {
  Facet* hit =
      fFacets->grid.Topmost(where, [where](Facet* facet) { return facet->Contains(where); });
  while (hit) { // [W15]: a child's clip lies inside its containing facet's
    Facet* inner = hit->TopmostChildAt(where);
    if (!inner)
      break;
    hit = inner;
  }
  return hit;
}

Facet* Window::FindFacet(KVLFrame* frame) const {
  // Frame is final: comparing the types is the whole check, and cheap.
  if (!frame || typeid(*frame) != typeid(Frame))
    return nullptr; // [W11]: not a frame a window shows
  return Facet::OfFrameIn(static_cast<const Frame&>(*frame), *this);
}

Facet* Window::FindPlacedFacetNamed(const std::string& name) const {
  auto& byName = fFacets->byName;
  if (!byName) {
    byName.emplace();
    byName->Reserve(fFacets->byLevel.Count());
    fFacets->byLevel.ForEach([&](Facet& facet) {
      if (facet.fFrame != fRootFrame)
        byName->Add(facet);
    });
  }
  return byName->Lowest(name);
}

Facet* Window::FacetAbove(std::uint64_t level) const { return fFacets->byLevel.Above(level); }

std::string Window::GetFrameName(KVLFrame* frame) const {
  if (frame && frame == fRootFrame)
    return fRootFrameName;
  Facet* facet = FindFacet(frame);
  return facet ? facet->fName : "";
}

void Window::SetRootFrameName(std::string name) { fRootFrameName = std::move(name); }

void Window::Draw() {
  Pixels().Fill(PixelSurface::kWhite);
  Environment* ev = fState.fSession.GetEnvironment();
  // By level: a part that places or removes frames while it draws leaves no
  // facet pointer dangling here.
  Facet* facet = fFacets->byLevel.Bottom();
  while (facet) {
    const std::uint64_t level = facet->fLevel;
    if (KV_Part* part = PartObjectOf(facet->GetFrame()))
      part->Draw(ev, facet, nullptr);
    if (fFacets->embeddedCount != 0)
      if (Facet* drawn = fFacets->byLevel.At(level); drawn && drawn->HasChildren())
        DrawSubtree(*drawn, ev);
    facet = FacetAbove(level);
  }
}

void Window::DrawSubtree(Facet& facet, Environment* ev) {
  std::vector<Frame*> frames;
  facet.ForEachBelow([&](Facet& below) { frames.push_back(below.fFrame); });
  TellEach(frames, [ev](Facet& below) {
    if (KV_Part* part = PartObjectOf(below.GetFrame()))
      part->Draw(ev, &below, nullptr);
  });
}

const PixelSurface& Window::GetSurface() { return Pixels(); }

void Window::ForgetPixels() { Pixels().Discard(); }

void Window::Resize(LONG width, LONG height) {
  if (!IsWindowSide(width) || !IsWindowSide(height))
    THROW(kKVLErrWindow, "a window's sides are 1 to " + std::to_string(kMaxWindowSide) + " pixels");
  PlatformWindows& platforms = fState.fSession.GetPlatformWindows();
  HWND resized = platforms.Create(width, height);
  if (!resized)
    THROW(kKVLErrWindow, "no platform window could be made");
  platforms.Destroy(fPlatformWindow);
  fPlatformWindow = resized;
  fCanvas = KVLPlatCanvas(platforms.PresentationSpaceOf(resized)); // [W4]
  ++fSizeChanges; // [W6]: every clip is cut to the new size when next used
  RefileAll();    // before the part hears of it: the grid fits the window whatever it does
  fRootFrame->ChangeShape({0, 0, width, height});
  if (fFacets->embeddedCount != 0) { // the root's subtree heard through Reshape
    std::vector<Facet*> roots;
    fFacets->byLevel.ForEach([&](Facet& top) {
      for (Facet* child : top.GetChildren())
        roots.push_back(child);
    });
    const std::vector<Frame*> changed = RemakeClips(roots);
    Environment* ev = fState.fSession.GetEnvironment();
    TellEach(changed, [ev](Facet& cut) { tellClipShapeChanged(cut, ev); });
  }
  CheckAfterChange(*this, GetFacetCount() + fFacets->embeddedCount);
}

std::vector<Window::FrameOnWindow> Window::FramesBottomUp() const {
  std::vector<FrameOnWindow> shown{{fRootFrame, 0, 0}};
  shown.reserve(fFacets->byLevel.Count() + 1);
  const bool nested = fFacets->embeddedCount != 0; // else no facet need be read
  fFacets->byLevel.ForEachFrame([&](std::uint64_t level, KVLFrame* frame, std::size_t position) {
    if (frame != fRootFrame)
      shown.push_back({frame, level, position});
    if (nested)
      if (Facet* top = fFacets->byLevel.AtShowing(level, frame, position))
        top->ForEachBelow([&](Facet& below) {
          shown.push_back({below.fFrame, kEmbeddedLevel, 0});
        });
  });
  return shown;
}

Facet* Window::FacetOf(const FrameOnWindow& shown) const {
  if (shown.level == kEmbeddedLevel)
    return FindFacet(shown.frame);
  // By level first: where the facet was in the window's array, read in
  // order over many frames, without reaching the frame or its facets.
  if (Facet* facet = fFacets->byLevel.AtShowing(shown.level, shown.frame, shown.position))
    return facet;                // [W2]: the only facet of the frame
  return FindFacet(shown.frame); // unplaced, or placed again at another level
}

PixelSurface& Window::Pixels() const {
  return fState.fSession.GetPlatformWindows().SurfaceOf(fPlatformWindow); // [W4]
}

bool Window::Shows(KVLFrame* frame) const { return frame == fRootFrame || FindFacet(frame); }

void Window::GiveBackFrames() {
  // [W9]: each part hears of its facets going, top to bottom, each top
  // facet's subtree before it; by level, as a part told of one facet may
  // remove others. The embedded facets go (and their frames) on the way.
  for (std::uint64_t level : fFacets->byLevel.LevelsTopDown())
    if (Facet* facet = fFacets->byLevel.At(level)) {
      RemoveChildren(*facet);
      tellFacetRemoved(*facet, fState.fSession.GetEnvironment());
    }
  std::vector<FrameOnWindow> frames = FramesBottomUp();
  fFacets = std::make_unique<Facets>();
  fRootFrame = nullptr;
  for (const FrameOnWindow& shown : frames)
    shown.frame->Release(); // [W3]
}

void Window::CheckInvariants() const {
  const FacetStack& stack = fFacets->byLevel;
  stack.CheckInvariants(); // [W8]
  std::set<const KVLFrame*> frames;
  std::size_t embedded = 0;
  stack.ForEach([&](Facet& facet) {
    assert(frames.insert(facet.fFrame).second && "[W2] at most one facet per frame");
    assert((facet.fFrame != fRootFrame || &facet == stack.Bottom()) &&
           "[W2] the root facet is the first");
    assert(facet.fFrame->GetRefCount() > 0 && "[W3] the window holds a reference on its frames");
    assert(Facet::OfFrameIn(*facet.fFrame, *this) == &facet &&
           "[W11] a facet is on its frame's list of facets");
    assert(facet.fFiledBox == facet.CurrentBox() && "[W7] a facet is filed under its clip's box");
    assert(!facet.fFrame->GetContainingFrame() &&
           "[W12] a top facet's frame has none containing it");
    facet.CheckTree(1, embedded);
  });
  assert(embedded == fFacets->embeddedCount && "[W16] the count of embedded facets is kept");
  assert((!fTracked || std::ranges::count(GetFacetsInDrawingOrder(), fTracked) == 1) &&
         "[W17] the tracked facet is one of the window's");
  fFacets->grid.CheckFiled(
      [&](auto visit) { stack.ForEach([&](Facet& facet) { visit(facet, facet.fFiledBox); }); });
  if (const auto& byName = fFacets->byName) {
    byName->CheckInvariants();
    assert(byName->Count() == stack.Count() - (FindFacet(fRootFrame) ? 1 : 0) &&
           "[W8] byName holds the placed facets");
  }
}
