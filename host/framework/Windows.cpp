//===- framework/Windows.cpp - Windows: facets placed, found and drawn ----===//
//
// Invariants:
//  [W1] Every live platform window has its own surface and one presentation
//       space on it; a handle is never given out twice.
//  [W2] A window's facets hold at most one facet per frame; the root facet,
//       once Open has made it, is the first.
//  [W3] A window holds one reference on its root frame and one on the frame
//       of each placed facet, from the moment it shows the frame until
//       GiveBackFrames or UnplaceFrame gives it back.
//  [W4] An open window's platform window is live and its canvas is on that
//       platform window's presentation space.
//  [W5] fActiveID is 0 or the ID of an open window; queued activations name
//       windows by ID, so one that has closed since is skipped, never reached.
//  [W6] A facet's clip is its frame's shape cut to the window as they are now:
//       it is made again whenever the frame's shape, the window's size
//       (fSizeChanges) or the clip shape itself has changed since it was made,
//       and never otherwise, so drawing and hit testing cost no region work.
//  [W7] The grid files every facet under its clip's box in window coordinates
//       (fFiledBox), ordered by stacking level: placing and Open file it,
//       unplacing takes it out, Resize files all anew, and a frame's
//       ChangeShape refiles it through WindowState::FrameShapeChanged.
//  [W8] Facets::byLevel holds every facet of the window, and byName, once
//       made, the same without the root facet; a facet's level never
//       changes, and levels grow in the order of placing, so by level is
//       bottom to top. byName is made by the first lookup by name: opening a
//       window of many frames pays nothing for an index it may never use.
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
#include "support/SelfCheck.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

/// Tells the part of the facet's frame that the facet has come ([W9]).
void tellFacetAdded(Facet& facet, Environment* ev) {
  if (KV_Part* part = PartObjectOf(facet.GetFrame()))
    part->FacetAdded(ev, &facet);
}

/// Tells the part of the facet's frame that the facet is about to go
/// ([W9]).
void tellFacetRemoved(Facet& facet, Environment* ev) {
  if (KV_Part* part = PartObjectOf(facet.GetFrame()))
    part->FacetRemoved(ev, &facet);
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
  CheckAfterChange(*this, GetFacetCount());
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
  CheckAfterChange(*this, GetFacetCount());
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

void Window::Refile(Facet& facet) {
  FacetGrid& grid = fFacets->grid;
  grid.Unfile({&facet, facet.fFiledBox});
  facet.fFiledBox = facet.CurrentBox();
  grid.File({&facet, facet.fFiledBox});
}

void Window::RefileAll() {
  fFacets->grid.Reset(GetWidth(), GetHeight());
  fFacets->byLevel.ForEach([&](Facet& facet) {
    facet.fFiledBox = facet.CurrentBox();
    fFacets->grid.File({&facet, facet.fFiledBox});
  });
}

void Window::RequirePlaceable(KVLFrame* frame) const {
  if (!frame)
    THROW(kKVLErrInvalidFrame, "no frame to place");
  if (frame->IsRoot())
    THROW(kKVLErrInvalidFrame, "a root frame is shown only as a window's root");
  if (IsRootOrPlaced(frame))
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
  tellFacetRemoved(*placed, fState.fSession.GetEnvironment()); // [W9]
  fFacets->grid.Unfile({placed, placed->fFiledBox});
  if (auto& byName = fFacets->byName)
    byName->Remove(*placed);
  fFacets->byLevel.Remove(placed->fLevel); // the facet goes
  frame->Release();                        // [W3]
  CheckAfterChange(*this, GetFacetCount());
}

void Window::ReserveFacets(std::size_t count) { fFacets->byLevel.Reserve(count); }

std::vector<Facet*> Window::GetFacets() const {
  std::vector<Facet*> facets;
  facets.reserve(fFacets->byLevel.Count());
  fFacets->byLevel.ForEach([&](Facet& facet) { facets.push_back(&facet); });
  return facets;
}

std::size_t Window::GetFacetCount() const { return fFacets->byLevel.Count(); }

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
    facet = FacetAbove(level);
  }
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
  CheckAfterChange(*this, GetFacetCount());
}

std::vector<Window::FrameOnWindow> Window::FramesBottomUp() const {
  std::vector<FrameOnWindow> shown{{fRootFrame, 0, 0}};
  shown.reserve(fFacets->byLevel.Count() + 1);
  fFacets->byLevel.ForEachFrame([&](std::uint64_t level, KVLFrame* frame, std::size_t position) {
    if (frame != fRootFrame)
      shown.push_back({frame, level, position});
  });
  return shown;
}

Facet* Window::FacetOf(const FrameOnWindow& shown) const {
  // By level first: where the facet was in the window's array, read in
  // order over many frames, without reaching the frame or its facets.
  if (Facet* facet = fFacets->byLevel.AtShowing(shown.level, shown.frame, shown.position))
    return facet;                // [W2]: the only facet of the frame
  return FindFacet(shown.frame); // unplaced, or placed again at another level
}

PixelSurface& Window::Pixels() const {
  return fState.fSession.GetPlatformWindows().SurfaceOf(fPlatformWindow); // [W4]
}

bool Window::IsRootOrPlaced(KVLFrame* frame) const {
  return frame == fRootFrame || FindFacet(frame);
}

void Window::GiveBackFrames() {
  std::vector<FrameOnWindow> frames = FramesBottomUp();
  // [W9]: each part hears of its facets going, top to bottom; by
  // level, as a part told of one facet may remove others.
  for (std::uint64_t level : fFacets->byLevel.LevelsTopDown())
    if (Facet* facet = fFacets->byLevel.At(level))
      tellFacetRemoved(*facet, fState.fSession.GetEnvironment());
  fFacets = std::make_unique<Facets>();
  fRootFrame = nullptr;
  for (const FrameOnWindow& shown : frames)
    shown.frame->Release(); // [W3]
}

void Window::CheckInvariants() const {
  const FacetStack& stack = fFacets->byLevel;
  stack.CheckInvariants(); // [W8]
  std::set<const KVLFrame*> frames;
  stack.ForEach([&](Facet& facet) {
    assert(frames.insert(facet.fFrame).second && "[W2] at most one facet per frame");
    assert((facet.fFrame != fRootFrame || &facet == stack.Bottom()) &&
           "[W2] the root facet is the first");
    assert(facet.fFrame->GetRefCount() > 0 && "[W3] the window holds a reference on its frames");
    assert(Facet::OfFrameIn(*facet.fFrame, *this) == &facet &&
           "[W11] a facet is on its frame's list of facets");
    assert(facet.fFiledBox == facet.CurrentBox() && "[W7] a facet is filed under its clip's box");
  });
  fFacets->grid.CheckFiled(
      [&](auto visit) { stack.ForEach([&](Facet& facet) { visit(facet, facet.fFiledBox); }); });
  if (const auto& byName = fFacets->byName) {
    byName->CheckInvariants();
    assert(byName->Count() == stack.Count() - (FindFacet(fRootFrame) ? 1 : 0) &&
           "[W8] byName holds the placed facets");
  }
}
