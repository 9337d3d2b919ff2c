//===- framework/Windows.h - Platform windows, windows, facets ------------===//
///
/// \file
/// PlatformWindows stands in for the window system: an HWND names a pixel
/// surface with a presentation space on it. WindowState is the framework's
/// registry of windows; a Window shows its root frame and further frames
/// placed in it, each through a Facet on the window's canvas.
///
/// Window coordinates have their origin at the window's bottom-left corner,
/// y growing upward. A placed frame's facet carries frame coordinates to
/// window coordinates by a translation to the frame's place, and clips to
/// the frame's shape cut to the window. Facets are kept bottom to top: the
/// root facet first, then placed frames in the order they were placed.
///
/// Activation: at most one window is active. Selecting a window makes it the
/// active one at once (IsActive answers true) and queues a deactivation for
/// the window that was active and an activation for the selected one; the
/// queue is delivered by DispatchPendingEvents, which every event delivery
/// below also calls before it returns, as a message loop would.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "framework/KVLPlatGraphics.h"
#include "framework/KVLPlatWindow.h"
#include "pm/Gpi.h"
#include "pm/Surface.h"

#include <memory>
#include <string>
#include <vector>

class Draft;
class Frame;
class Session;

class PlatformWindows {
public:
  PlatformWindows();
  ~PlatformWindows();

  /// A platform window with a client area of `width` x `height` pixels,
  /// white; 0 when either is not between 1 and 8192.
  HWND Create(LONG width, LONG height);
  /// Whether `hwnd` names a live platform window.
  bool IsLive(HWND hwnd) const;
  /// Destroys the platform window; unknown handles are ignored.
  void Destroy(HWND hwnd);
  /// The window's pixels and its presentation space; `hwnd` must be live.
  PixelSurface& SurfaceOf(HWND hwnd);
  HPS PresentationSpaceOf(HWND hwnd);
};

/// One place where a frame is shown on a window.
class Facet : public KVLPlatFacet {
public:
  KVLFrame* GetFrame() override;
  KVLPlatCanvas* GetCanvas() override;
  KVLPlatWindow* GetWindow() override;
  KVLPlatShape* GetAggregateClipShape() override;
  KVLPlatTransform* GetContentTransform() override;

  /// Where the frame's origin lies in window coordinates.
  POINTL GetOffset() const;
  /// Whether the window point `where` is inside the facet's clip shape.
  bool Contains(POINTL where) const;
};

class Window : public KVLPlatWindow {
public:
  KVLID GetID() override;
  void Open() override;
  void Show() override;
  void Select() override;
  KVLBoolean IsActive() override;
  KVLFrame* GetRootFrame() override;
  HWND GetPlatformWindow() override;

  /// The name a host gave the window (and stored with it); "" for none.
  const std::string& GetName() const;
  void SetName(std::string name);
  LONG GetWidth() const;
  LONG GetHeight() const;
  bool IsShown() const;

  /// Shows `frame` (a frame that is not a root frame, already a display frame
  /// of its part) in this window with its origin at window point `offset`,
  /// above every facet placed before; the window takes a reference on the
  /// frame. `name` is kept and stored with the window.
  Facet& PlaceFrame(Frame* frame, POINTL offset, std::string name);
  /// Removes the facet of a placed frame and gives back the window's
  /// reference; the frame's part is not told (the caller does that).
  void UnplaceFrame(Frame* frame);
  /// The facets, bottom to top.
  std::vector<Facet*> GetFacets() const;
  /// The facet showing `frame`, or null.
  Facet* FindFacet(KVLFrame* frame) const;
  /// The name given to `frame` (root or placed) here; "" for none.
  std::string GetFrameName(KVLFrame* frame) const;
  void SetRootFrameName(std::string name);

  /// Clears the window to white and draws every facet, bottom to top,
  /// through its frame's part's Draw.
  void Draw();
  /// The window's pixels.
  const PixelSurface& GetSurface();

  /// Delivers a mouse-down at window point `where` to the topmost facet that
  /// contains it (to nobody when none does); answers the part's HandleEvent.
  KVLBoolean MouseDown(POINTL where);
  /// Delivers a key-down (or, when `autoRepeat`, an auto-key) to the frame
  /// holding the key focus in this window, else to the root frame.
  KVLBoolean KeyDown(bool autoRepeat);
};

class WindowState : public KVLPlatWindowState {
public:
  explicit WindowState(Session& session);
  ~WindowState() override;

  KVLPlatWindow* GetWindow(KVLID id) override;
  /// Makes the window and its root frame (a new root frame of the part, with
  /// the platform window's size as its shape, made through the part's draft,
  /// given to the part with AddDisplayFrame) and registers it.
  KVLPlatWindow* CreateWindow(HWND platformWindow, KVLPart* rootPart) override;

  /// The window as the host sees it, or null.
  Window* FindWindow(KVLID id);
  Window* FindWindowByName(const std::string& name);
  /// Every open window, in the order they were made.
  std::vector<Window*> GetWindows() const;
  /// The active window, or null.
  Window* GetActiveWindow() const;
  /// Makes no window active, queueing a deactivation for the one that was.
  void DeactivateAll();
  /// Delivers the queued activations and deactivations: each goes to every
  /// display frame of its window through the frame's part's HandleEvent
  /// (kKVLEvtActivate, mp1 low half 1 or 0).
  void DispatchPendingEvents();
  /// Closes `window`: its facets go, its references on frames are given
  /// back, its platform window is destroyed; the frames' parts are not told.
  void CloseWindow(Window* window);

  /// Writes the windows of `draft` (sizes, names, root frames and placed
  /// frames with their places) into a storage unit of the draft named by its
  /// "windows" metadata entry.
  void Externalize(Draft& draft);
  /// Opens the windows stored with `draft` again, under their stored names,
  /// shown, none of them active.
  void Internalize(Draft& draft);
  /// Closes every window whose root frame belongs to `draft`.
  void CloseWindowsOf(Draft& draft);
};
