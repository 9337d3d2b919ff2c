//===- framework/WindowsEvents.cpp - Events delivered to windows' frames --===//
//
// Mouse and key events go to one frame of a window (a click to the innermost
// facet under it, keys to the key-focus owner at any depth); activations are
// queued and delivered to every frame a window shows, in pre-order ([W5]).
// The pointer's moves are tracked in one facet at a time, the innermost one
// under it ([W17]).
//
//===----------------------------------------------------------------------===//

#include "framework/Windows.h"

#include "framework/Arbitrator.h"
#include "framework/Frame.h"
#include "framework/PartObject.h"
#include "framework/SessionServices.h"
#include "framework/WindowsFacets.h"
#include "kvl/KVLEvent.h"
#include "kvl/KVLStdProps.h"
#include "part/KV_Part.h"
#include "support/ScopeExit.h"
#include "support/SelfCheck.h"

#include <cstddef>
#include <vector>

namespace {

/// How many frames ahead of the one told of an activation a frame is
/// fetched into the cache (see WindowState::PrefetchAhead).
constexpr std::size_t kFramesAhead = 16;

/// The bytes one prefetch loads.
constexpr std::size_t kCacheLine = 64;

EventRecord eventFor(ULONG what, HWND window, MPARAM mp1, POINTL where) {
  return EventRecord{what, window, 0, mp1, 0, where, 0, 0};
}

} // namespace

KVLBoolean Window::MouseDown(POINTL where) {
  KVLBoolean handled = kKVLFalse;
  if (Facet* hit = FindInnermostFacet(where)) {
    EventRecord event = eventFor(kKVLEvtMouseDown, fPlatformWindow, 0, where);
    handled = Deliver(event, hit->GetFrame());
  }
  fState.DispatchPendingEvents();
  return handled;
}

KVLBoolean Window::KeyDown(KeyPress press) {
  SessionServices& session = fState.fSession;
  KVLFrame* keyOwner = session.GetFocusArbitrator().GetFocusOwner(session.Tokenize(kKVLKeyFocus));
  KVLFrame* target = keyOwner && Shows(keyOwner) ? keyOwner : fRootFrame;
  EventRecord event = eventFor(press == KeyPress::kAutoRepeat ? kKVLEvtAutoKey : kKVLEvtKeyDown,
                               fPlatformWindow, 0, {0, 0});
  KVLBoolean handled = Deliver(event, target);
  fState.DispatchPendingEvents();
  return handled;
}

void Window::MovePointer(POINTL where) {
  Facet* under = FindInnermostFacet(where);
  if (under && under == fTracked) {
    KVLPoint point(where);
    if (KV_Part* part = PartObjectOf(under->GetFrame()))
      part->MouseWithin(fState.fSession.GetEnvironment(), under, &point);
    return;
  }
  // The part told of the leave may close this window: what follows reads
  // only the state, and the window again once it is found still open.
  WindowState& state = fState;
  const KVLID id = fID;
  LeavePointer();
  if (Window* still = state.FindWindow(id))
    still->EnterFacet(still->FindInnermostFacet(where), where);
}

void Window::LeavePointer() {
  Facet* left = fTracked;
  if (!left)
    return;
  fTracked = nullptr;
  KVLFrame* frame = left->GetFrame();
  if (KV_Part* part = PartObjectOf(frame)) {
    // The facet may go while its part is told; the frame stays until then.
    frame->IncrementRefCount();
    ScopeExit giveBack([frame] { frame->Release(); });
    part->MouseLeave(fState.fSession.GetEnvironment(), left);
  }
}

void Window::EnterFacet(Facet* facet, POINTL where) {
  fTracked = facet; // [W17]
  CheckAfterChange(*this, GetFacetCount() + fFacets->embeddedCount);
  if (!facet)
    return;
  KVLPoint point(where);
  if (KV_Part* part = PartObjectOf(facet->GetFrame()))
    part->MouseEnter(fState.fSession.GetEnvironment(), facet, &point);
}

Facet* Window::GetTrackedFacet() const { return fTracked; }

KVLBoolean Window::Deliver(EventRecord& event, KVLFrame* frame) {
  return DeliverThrough(event, frame, FindFacet(frame));
}

KVLBoolean Window::DeliverThrough(EventRecord& event, KVLFrame* frame, Facet* facet) {
  KV_Part* part = PartObjectOf(frame);
  if (!part)
    return kKVLFalse;
  return part->HandleEvent(fState.fSession.GetEnvironment(), &event, frame, facet);
}

void WindowState::DeactivateAll() {
  if (fActiveID == 0)
    return;
  fPending.push_back({fActiveID, false});
  fActiveID = 0;
}

void WindowState::DispatchPendingEvents() {
  // One at a time from the front: a handler may queue more, or dispatch
  // itself, and every event is still delivered once, in order.
  while (!fPending.empty()) {
    PendingActivation pending = fPending.front();
    fPending.pop_front();
    DeliverActivation(pending);
  }
}

void WindowState::PrefetchAhead(const Window& window,
                                const std::vector<Window::FrameOnWindow>& frames, std::size_t at) {
  // A prefetch never faults: a frame released meanwhile costs nothing here.
  // Its leading bytes hold the fields a part reads first (its part and part
  // info); the frames a window shows are the framework's Frames ([W11]).
  if (at + kFramesAhead < frames.size()) {
    const char* frame = reinterpret_cast<const char*>(frames[at + kFramesAhead].frame);
    for (std::size_t line = 0; line < Frame::kLeadingBytes; line += kCacheLine)
      __builtin_prefetch(frame + line);
  }
  // The part info is read through its frame (asked for before), so only
  // from a frame the window still shows, and holds a reference on.
  if (at + kFramesAhead / 2 < frames.size()) {
    const Window::FrameOnWindow& nearer = frames[at + kFramesAhead / 2];
    if (window.FacetOf(nearer))
      __builtin_prefetch(nearer.frame->GetPartInfo());
  }
}

void WindowState::DeliverActivation(const PendingActivation& pending) {
  Window* window = FindWindow(pending.window);
  if (!window)
    return; // [W5]: it closed after the event was queued
  const std::vector<Window::FrameOnWindow> frames = window->FramesBottomUp();
  // A handler may take an embedded frame out, and its facet's reference
  // with it: the embedded frames are held until every frame has been told.
  std::vector<KVLFrame*> held;
  if (window->fFacets->embeddedCount != 0)
    for (const Window::FrameOnWindow& shown : frames)
      if (shown.level == Window::kEmbeddedLevel) {
        shown.frame->IncrementRefCount();
        held.push_back(shown.frame);
      }
  ScopeExit giveBack([&] {
    for (KVLFrame* frame : held)
      frame->Release();
  });
  for (std::size_t at = 0; at < frames.size(); ++at) {
    const Window::FrameOnWindow& shown = frames[at];
    // A handler may close the window or unplace a frame: look both up again.
    window = FindWindow(pending.window);
    if (!window)
      return;
    PrefetchAhead(*window, frames, at);
    KVLFrame* frame = shown.frame;
    Facet* facet = window->FacetOf(shown);
    if (!facet && frame != window->fRootFrame)
      continue; // unplaced meanwhile
    EventRecord event =
        eventFor(kKVLEvtActivate, window->fPlatformWindow, pending.activate ? 1 : 0, {0, 0});
    window->DeliverThrough(event, frame, facet);
  }
}

void WindowState::Activate(Window& window) {
  if (fActiveID == window.fID)
    return;
  if (fActiveID != 0)
    fPending.push_back({fActiveID, false});
  fActiveID = window.fID;
  fPending.push_back({window.fID, true});
}
