//===- framework/Windows.cpp - Platform windows, windows, facets ----------===//
//
// Invariants:
//  (1) Every live platform window has its own surface and one presentation
//      space on it; a handle is never given out twice.
//  (2) A window's facets hold at most one facet per frame; the root facet,
//      once Open has made it, is the first.
//  (3) A window holds one reference on its root frame and one on the frame
//      of each placed facet, from the moment it shows the frame until
//      GiveBackFrames or UnplaceFrame gives it back.
//  (4) An open window's platform window is live and its canvas is on that
//      platform window's presentation space.
//  (5) fActiveID is 0 or the ID of an open window; queued activations name
//      windows by ID, so one that has closed since is skipped, never reached.
//
// Persistence (Externalize, Internalize) is in WindowPersistence.cpp.
//
//===----------------------------------------------------------------------===//

#include "framework/Windows.h"

#include "framework/Arbitrator.h"
#include "framework/Draft.h"
#include "framework/Frame.h"
#include "framework/KVLError.h"
#include "framework/KVLEvent.h"
#include "framework/KVLPart.h"
#include "framework/KVLStdProps.h"
#include "framework/Limits.h"
#include "framework/Session.h"
#include "part/KV_Part.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <limits>

namespace {


LONG clampToLong(std::int64_t value) {
  return static_cast<LONG>(std::clamp<std::int64_t>(value, std::numeric_limits<LONG>::min(),
                                                    std::numeric_limits<LONG>::max()));
}

EventRecord eventFor(ULONG what, HWND window, MPARAM mp1, POINTL where) {
  return EventRecord{what, window, 0, mp1, 0, where, 0, 0};
}

} // namespace

//===-- PlatformWindows ---------------------------------------------------===//

PlatformWindows::PlatformWindows() = default;

PlatformWindows::~PlatformWindows() {
  for (auto& [hwnd, platform] : fLive)
    KvDestroyPS(platform.presentationSpace);
}

HWND PlatformWindows::Create(std::int64_t width, std::int64_t height) {
  if (!IsWindowSide(width) || !IsWindowSide(height))
    return 0;
  auto surface = std::make_unique<PixelSurface>(static_cast<int>(width), static_cast<int>(height),
                                                PixelSurface::kWhite);
  HPS presentationSpace = KvCreatePS(*surface);
  if (presentationSpace == NULLHANDLE)
    return 0;
  HWND hwnd = fNextHandle++; // invariant 1: never reused
  fLive.emplace(hwnd, Platform{std::move(surface), presentationSpace});
  return hwnd;
}

bool PlatformWindows::IsLive(HWND hwnd) const { return fLive.contains(hwnd); }

void PlatformWindows::Destroy(HWND hwnd) {
  auto platform = fLive.find(hwnd);
  if (platform == fLive.end())
    return;
  KvDestroyPS(platform->second.presentationSpace); // before its surface goes
  fLive.erase(platform);
}

PixelSurface& PlatformWindows::SurfaceOf(HWND hwnd) { return *LivePlatform(hwnd).surface; }

HPS PlatformWindows::PresentationSpaceOf(HWND hwnd) {
  return LivePlatform(hwnd).presentationSpace;
}

PlatformWindows::Platform& PlatformWindows::LivePlatform(HWND hwnd) {
  auto platform = fLive.find(hwnd);
  if (platform == fLive.end())
    THROW(kKVLErrWindow, "no live platform window " + std::to_string(hwnd));
  return platform->second;
}

//===-- Facet -------------------------------------------------------------===//

Facet::Facet(Window& window, KVLFrame* frame, POINTL offset, std::string name)
    : fWindow(window), fFrame(frame), fOffset(offset), fName(std::move(name)),
      fTransform(KVLPlatTransform::Translation(offset.x, offset.y)),
      fClip(std::make_unique<KVLPlatShape>()) {}

KVLFrame* Facet::GetFrame() { return fFrame; }

KVLPlatCanvas* Facet::GetCanvas() { return &fWindow.fCanvas; }

KVLPlatWindow* Facet::GetWindow() { return &fWindow; }

KVLPlatShape* Facet::GetAggregateClipShape() { return &CurrentClip(); }

KVLPlatTransform* Facet::GetContentTransform() { return &fTransform; }

POINTL Facet::GetOffset() const { return fOffset; }

bool Facet::Contains(POINTL where) const {
  const std::int64_t x = std::int64_t{where.x} - fOffset.x;
  const std::int64_t y = std::int64_t{where.y} - fOffset.y;
  // The clip lies within the coordinate range, so a point beyond it is outside.
  if (x != clampToLong(x) || y != clampToLong(y))
    return false;
  return CurrentClip().ContainsPoint({static_cast<LONG>(x), static_cast<LONG>(y)});
}

KVLPlatShape& Facet::CurrentClip() const {
  // The window's rectangle in frame coordinates; far offsets clamp, which
  // leaves the cut the same since no frame shape reaches past the range.
  const std::int64_t dx = fOffset.x, dy = fOffset.y;
  KVLPlatShape window(RECTL{clampToLong(-dx), clampToLong(-dy),
                            clampToLong(fWindow.GetWidth() - dx),
                            clampToLong(fWindow.GetHeight() - dy)});
  fClip->CopyFrom(fFrame->GetFrameShape());
  fClip->Intersect(&window);
  return *fClip;
}

//===-- Window ------------------------------------------------------------===//

Window::Window(WindowState& state, KVLID id, HWND platformWindow, Frame* rootFrame)
    : fState(state), fID(id), fPlatformWindow(platformWindow),
      fCanvas(state.fSession.GetPlatformWindows().PresentationSpaceOf(platformWindow)),
      fRootFrame(rootFrame) {
  assert(rootFrame && "a window shows a root frame");
}

KVLID Window::GetID() { return fID; }

void Window::Open() {
  if (FindFacet(fRootFrame))
    return;
  // invariant 2: the root facet goes below every placed facet
  fFacets.insert(fFacets.begin(),
                 std::unique_ptr<Facet>(new Facet(*this, fRootFrame, {0, 0}, "")));
}

void Window::Show() { fShown = true; }

void Window::Select() { fState.Activate(*this); }

KVLBoolean Window::IsActive() { return fState.fActiveID == fID ? kKVLTrue : kKVLFalse; }

KVLFrame* Window::GetRootFrame() { return fRootFrame; }

HWND Window::GetPlatformWindow() { return fPlatformWindow; }

const std::string& Window::GetName() const { return fName; }

void Window::SetName(std::string name) { fName = std::move(name); }

LONG Window::GetWidth() const { return Pixels().Width(); }

LONG Window::GetHeight() const { return Pixels().Height(); }

bool Window::IsShown() const { return fShown; }

Facet& Window::PlaceFrame(Frame* frame, POINTL offset, std::string name) {
  RequirePlaceable(frame);
  frame->IncrementRefCount(); // invariant 3
  fFacets.push_back(std::unique_ptr<Facet>(new Facet(*this, frame, offset, std::move(name))));
  return *fFacets.back();
}

void Window::RequirePlaceable(KVLFrame* frame) const {
  if (!frame)
    THROW(kKVLErrInvalidFrame, "no frame to place");
  if (frame->IsRoot())
    THROW(kKVLErrInvalidFrame, "a root frame is shown only as a window's root");
  if (Shows(frame))
    THROW(kKVLErrInvalidFrame, "the frame is shown in this window already"); // invariant 2
  if (frame->GetDraft() != fRootFrame->GetDraft())
    THROW(kKVLErrInvalidFrame, "the frame belongs to another draft than the window");
}

void Window::UnplaceFrame(Frame* frame) {
  if (!frame || frame == fRootFrame)
    return;
  auto placed = std::find_if(fFacets.begin(), fFacets.end(),
                             [frame](const auto& facet) { return facet->fFrame == frame; });
  if (placed == fFacets.end())
    return;
  fFacets.erase(placed);
  frame->Release(); // invariant 3
}

std::vector<Facet*> Window::GetFacets() const {
  std::vector<Facet*> facets;
  for (const auto& facet : fFacets)
    facets.push_back(facet.get());
  return facets;
}

Facet* Window::FindFacet(KVLFrame* frame) const {
  for (const auto& facet : fFacets)
    if (facet->fFrame == frame)
      return facet.get();
  return nullptr;
}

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
  // By index: a part that places or removes frames while it draws leaves no
  // facet pointer dangling here.
  for (std::size_t index = 0; index < fFacets.size(); ++index) {
    Facet* facet = fFacets[index].get();
    if (KV_Part* part = PartObjectOf(facet->GetFrame()))
      part->Draw(ev, facet, nullptr);
  }
}

const PixelSurface& Window::GetSurface() { return Pixels(); }

void Window::Resize(LONG width, LONG height) {
  if (!IsWindowSide(width) || !IsWindowSide(height))
    THROW(kKVLErrWindow, "a window's sides are 1 to " + std::to_string(kMaxWindowSide) + " pixels");
  PlatformWindows& platforms = fState.fSession.GetPlatformWindows();
  HWND resized = platforms.Create(width, height);
  if (!resized)
    THROW(kKVLErrWindow, "no platform window could be made");
  platforms.Destroy(fPlatformWindow);
  fPlatformWindow = resized;
  fCanvas = KVLPlatCanvas(platforms.PresentationSpaceOf(resized)); // invariant 4
  // The facets' clips follow by themselves: each is cut to the current size.
  fRootFrame->ChangeShape({0, 0, width, height});
}

KVLBoolean Window::MouseDown(POINTL where) {
  KVLBoolean handled = kKVLFalse;
  auto hit = std::find_if(fFacets.rbegin(), fFacets.rend(),
                          [where](const auto& facet) { return facet->Contains(where); });
  if (hit != fFacets.rend()) {
    EventRecord event = eventFor(kKVLEvtMouseDown, fPlatformWindow, 0, where);
    handled = Deliver(event, (*hit)->GetFrame());
  }
  fState.DispatchPendingEvents();
  return handled;
}

KVLBoolean Window::KeyDown(bool autoRepeat) {
  Session& session = fState.fSession;
  KVLFrame* keyOwner =
      session.GetFocusArbitrator().GetFocusOwner(session.Tokenize(kKVLKeyFocus));
  KVLFrame* target = keyOwner && Shows(keyOwner) ? keyOwner : fRootFrame;
  EventRecord event =
      eventFor(autoRepeat ? kKVLEvtAutoKey : kKVLEvtKeyDown, fPlatformWindow, 0, {0, 0});
  KVLBoolean handled = Deliver(event, target);
  fState.DispatchPendingEvents();
  return handled;
}

std::vector<KVLFrame*> Window::DisplayFrames() const {
  std::vector<KVLFrame*> frames{fRootFrame};
  for (const auto& facet : fFacets)
    if (facet->fFrame != fRootFrame)
      frames.push_back(facet->fFrame);
  return frames;
}

PixelSurface& Window::Pixels() const {
  return fState.fSession.GetPlatformWindows().SurfaceOf(fPlatformWindow); // invariant 4
}

bool Window::Shows(KVLFrame* frame) const { return frame == fRootFrame || FindFacet(frame); }

void Window::GiveBackFrames() {
  std::vector<KVLFrame*> frames = DisplayFrames();
  fFacets.clear();
  fRootFrame = nullptr;
  for (KVLFrame* frame : frames)
    frame->Release(); // invariant 3
}

KVLBoolean Window::Deliver(EventRecord& event, KVLFrame* frame) {
  KV_Part* part = PartObjectOf(frame);
  if (!part)
    return kKVLFalse;
  return part->HandleEvent(fState.fSession.GetEnvironment(), &event, frame, FindFacet(frame));
}

//===-- WindowState -------------------------------------------------------===//

WindowState::WindowState(Session& session) : fSession(session) {}

WindowState::~WindowState() {
  while (!fWindows.empty())
    CloseWindow(fWindows.back().get());
}

KVLPlatWindow* WindowState::GetWindow(KVLID id) { return FindWindow(id); }

KVLPlatWindow* WindowState::CreateWindow(HWND platformWindow, KVLPart* rootPart) {
  PlatformWindows& platforms = fSession.GetPlatformWindows();
  if (!rootPart || !rootPart->GetRealPart() || !platforms.IsLive(platformWindow) ||
      CarriesWindow(platformWindow))
    return nullptr;
  auto* draft = static_cast<Draft*>(rootPart->GetDraft()); // the framework's drafts are Drafts
  assert(draft && "a part always belongs to a draft");
  const PixelSurface& surface = platforms.SurfaceOf(platformWindow);
  Frame* rootFrame =
      draft->CreateFrame(rootPart, {0, 0, surface.Width(), surface.Height()}, true);
  try {
    draft->AddDisplayFrame(rootFrame); // the part lists it, and the draft notes that
  } catch (...) {
    rootFrame->Release();
    throw;
  }
  return &AddWindow(platformWindow, rootFrame);
}

Window* WindowState::FindWindow(KVLID id) {
  for (const auto& window : fWindows)
    if (window->fID == id)
      return window.get();
  return nullptr;
}

Window* WindowState::FindWindowByName(const std::string& name) {
  for (const auto& window : fWindows)
    if (window->fName == name)
      return window.get();
  return nullptr;
}

std::vector<Window*> WindowState::GetWindows() const {
  std::vector<Window*> windows;
  for (const auto& window : fWindows)
    windows.push_back(window.get());
  return windows;
}

Window* WindowState::GetActiveWindow() const {
  for (const auto& window : fWindows)
    if (window->fID == fActiveID)
      return window.get();
  return nullptr;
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

void WindowState::DeliverActivation(const PendingActivation& pending) {
  Window* window = FindWindow(pending.window);
  if (!window)
    return; // invariant 5: it closed after the event was queued
  for (KVLFrame* frame : window->DisplayFrames()) {
    // A handler may close the window or unplace a frame: look both up again.
    window = FindWindow(pending.window);
    if (!window)
      return;
    if (!window->Shows(frame))
      continue;
    EventRecord event =
        eventFor(kKVLEvtActivate, window->fPlatformWindow, pending.activate ? 1 : 0, {0, 0});
    window->Deliver(event, frame);
  }
}

void WindowState::CloseWindow(Window* window) {
  auto open = std::find_if(fWindows.begin(), fWindows.end(),
                           [window](const auto& candidate) { return candidate.get() == window; });
  if (open == fWindows.end())
    return;
  // Unregistered first, so that whatever a frame's release sets off no
  // longer finds the window.
  std::unique_ptr<Window> closing = std::move(*open);
  fWindows.erase(open);
  if (fActiveID == closing->fID)
    fActiveID = 0; // invariant 5
  closing->GiveBackFrames();
  fSession.GetPlatformWindows().Destroy(closing->fPlatformWindow);
}

void WindowState::CloseWindowsOf(Draft& draft) {
  for (Window* window : GetWindows())
    if (window->GetRootFrame()->GetDraft() == &draft)
      CloseWindow(window);
}

Window& WindowState::AddWindow(HWND platformWindow, Frame* rootFrame) {
  fWindows.push_back(
      std::unique_ptr<Window>(new Window(*this, fNextID++, platformWindow, rootFrame)));
  return *fWindows.back();
}

void WindowState::Activate(Window& window) {
  if (fActiveID == window.fID)
    return;
  if (fActiveID != 0)
    fPending.push_back({fActiveID, false});
  fActiveID = window.fID;
  fPending.push_back({window.fID, true});
}

bool WindowState::CarriesWindow(HWND platformWindow) const {
  return std::any_of(fWindows.begin(), fWindows.end(), [platformWindow](const auto& window) {
    return window->fPlatformWindow == platformWindow;
  });
}
