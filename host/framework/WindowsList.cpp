//===- framework/WindowsList.cpp - The framework's list of windows --------===//
//
// Windows are made, found and closed here; a window closed is unregistered
// before its frames are given back ([W3], [W5]).
//
//===----------------------------------------------------------------------===//

#include "framework/Windows.h"

#include "framework/Draft.h"
#include "framework/Frame.h"
#include "framework/SessionServices.h"
#include "kvl/KVLPart.h"
#include "support/SelfCheck.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <set>
#include <typeinfo>
#include <vector>

// Keeps the open windows in fWindows in the order they were made, and owns them there; lookups
// scan that list and hand out plain pointers, good until the window is closed. CreateWindow makes
// a root frame for a part and registers a window on it, while the destructor and CloseWindowsOf
// both close through CloseWindow. The frame notifications run through ForEachWindowShowing, which
// finds the frame's facet in each window and has the window update it. Making and closing a window
// both end in a check of the list.
WindowState::WindowState(SessionServices& session) : fSession(session) {}

// Closes the newest window first. Each CloseWindow erases its entry, which ends the loop, and it
// reaches into the session's platform windows, so those must still exist here.
WindowState::~WindowState() {
  while (!fWindows.empty())
    CloseWindow(fWindows.back().get());
}

KVLPlatWindow* WindowState::GetWindow(KVLID id) { return FindWindow(id); }

KVLPlatWindow* WindowState::CreateWindow(HWND platformWindow, KVLPart* rootPart) {
  PlatformWindows& platforms = fSession.GetPlatformWindows();
  // Refusals come before any frame is made, so returning null leaves nothing to undo. A platform
  // window carries at most one window.
  if (!rootPart || !rootPart->GetRealPart() || !platforms.IsLive(platformWindow) ||
      CarriesWindow(platformWindow))
    return nullptr;
  auto* draft = static_cast<Draft*>(rootPart->GetDraft()); // the framework's drafts are Drafts
  assert(draft && "a part always belongs to a draft");
  const PixelSurface& surface = platforms.SurfaceOf(platformWindow);
  // The root frame covers the whole surface: one of 640 by 480 gives {0, 0, 640, 480}.
  Frame* rootFrame =
      draft->CreateFrame(rootPart, {0, 0, surface.Width(), surface.Height()}, FrameRole::kRoot);
  try {
    draft->AddDisplayFrame(rootFrame); // the part lists it, and the draft notes that
  } catch (...) {
    // No window holds the frame yet, so nothing else would give it back.
    rootFrame->Release();
    throw;
  }
  Window& window = AddWindow(platformWindow, rootFrame);
  CheckAfterChange(*this, fWindows.size());
  return &window;
}

Window* WindowState::FindWindow(KVLID id) {
  for (const auto& window : fWindows)
    if (window->fID == id)
      return window.get();
  return nullptr;
}

// When several windows share a name, the one made first is found.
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

// The pointer is only compared until it is found in the list, so null or a pointer to no open
// window does nothing.
void WindowState::CloseWindow(Window* window) {
  auto open = std::find_if(fWindows.begin(), fWindows.end(),
                           [window](const auto& candidate) { return candidate.get() == window; });
  if (open == fWindows.end())
    return;
  // Unregistered first, so that whatever a frame's release sets off no
  // longer finds the window.
  std::unique_ptr<Window> closing = std::move(*open);
  // The entry is already null after the move; `closing` keeps the window alive until this method
  // returns.
  fWindows.erase(open);
  if (fActiveID == closing->fID)
    fActiveID = 0; // [W5]
  closing->GiveBackFrames();
  fSession.GetPlatformWindows().Destroy(closing->fPlatformWindow);
  CheckAfterChange(*this, fWindows.size());
}

namespace {

/// `frame` as one of the framework's frames, or null: only those are shown
/// ([W11]).
Frame* shownKind(KVLFrame* frame) {
  // An exact type match: an object of a class derived from Frame gives null too.
  return frame && typeid(*frame) == typeid(Frame) ? static_cast<Frame*>(frame) : nullptr;
}

} // namespace

// Looks up window and facet afresh before each visit. With windows 1, 2 and 3, if the visit to 1
// closes 2, FindWindow(2) gives null and 3 comes next; a window opened meanwhile is not visited.
template <class Visit> void WindowState::ForEachWindowShowing(KVLFrame* frame, Visit visit) {
  // By ID: a part told of a change may close a window.
  std::vector<KVLID> ids;
  for (const auto& window : fWindows)
    ids.push_back(window->fID);
  for (KVLID id : ids)
    if (Window* window = FindWindow(id))
      if (Facet* facet = window->FindFacet(frame))
        visit(*window, *facet);
}

void WindowState::FrameShapeChanged(KVLFrame* frame) {
  ForEachWindowShowing(frame, [](Window& window, Facet& facet) { window.Reshape(facet); });
}

void WindowState::FrameEmbedded(KVLFrame* frame) {
  Frame* embedded = shownKind(frame);
  if (!embedded || !embedded->GetContainingFrame())
    return;
  // The search is for the containing frame, since the new frame may have no facet yet; a window
  // that already shows it is skipped, so a repeated call adds nothing.
  ForEachWindowShowing(embedded->GetContainingFrame(), [&](Window& window, Facet& containing) {
    if (!window.FindFacet(embedded))
      window.ShowEmbedded(containing, embedded);
  });
}

void WindowState::FrameUnembedding(KVLFrame* frame) {
  ForEachWindowShowing(frame, [](Window& window, Facet& facet) {
    // A root facet has no containing facet and stays; it goes only with its window.
    if (facet.GetContainingFacet())
      window.HideEmbedded(facet);
  });
}

void WindowState::FrameMoved(KVLFrame* frame) {
  ForEachWindowShowing(frame, [](Window& window, Facet& facet) {
    if (facet.GetContainingFacet())
      window.MoveEmbedded(facet);
  });
}

void WindowState::FrameRestacked(KVLFrame* frame) {
  ForEachWindowShowing(frame, [](Window& window, Facet& facet) {
    if (facet.GetContainingFacet())
      window.RestackEmbedded(facet);
  });
}

void WindowState::CloseWindowsOf(Draft& draft) {
  // Walks a copy of the list, because CloseWindow erases from fWindows.
  for (Window* window : GetWindows())
    if (window->GetRootFrame()->GetDraft() == &draft)
      CloseWindow(window);
}

// The ID counter only goes up, so closing a window does not free its ID for a later one.
Window& WindowState::AddWindow(HWND platformWindow, Frame* rootFrame) {
  fWindows.push_back(
      std::unique_ptr<Window>(new Window(*this, fNextID++, platformWindow, rootFrame)));
  return *fWindows.back();
}

bool WindowState::CarriesWindow(HWND platformWindow) const {
  return std::any_of(fWindows.begin(), fWindows.end(), [platformWindow](const auto& window) {
    return window->fPlatformWindow == platformWindow;
  });
}

void WindowState::CheckInvariants() const {
  [[maybe_unused]] PlatformWindows& platforms = fSession.GetPlatformWindows();
  std::set<KVLID> ids;
  for (const auto& window : fWindows) {
    // The insert runs inside the assert, so `ids` is filled only in builds with asserts, the same
    // ones that read it below.
    assert(ids.insert(window->fID).second && window->fID < fNextID && "[W5] IDs are never reused");
    assert(platforms.IsLive(window->fPlatformWindow) &&
           window->fCanvas.GetPlatformCanvas() ==
               platforms.PresentationSpaceOf(window->fPlatformWindow) &&
           "[W4] an open window's canvas is on its live platform window");
    window->CheckInvariants();
  }
  assert((fActiveID == 0 || ids.contains(fActiveID)) && "[W5] the active window is open");
}
