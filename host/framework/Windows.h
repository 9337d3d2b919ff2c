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
/// Scale: finding a frame's facet, placing, unplacing, finding a frame by
/// name and hit testing cost the same in a window of 100,000 facets as in a
/// window of ten. Each facet keeps its clip and rebuilds it only when the
/// frame's shape, the window's size or the clip itself has changed; a uniform
/// grid over the window files each facet under the cells its clip covers.
///
/// Activation: at most one window is active. Selecting a window makes it the
/// active one at once (IsActive answers true) and queues a deactivation for
/// the window that was active and an activation for the selected one; the
/// queue is delivered by DispatchPendingEvents, which every event delivery
/// below also calls before it returns, as a message loop would. An event
/// queued for a window that has closed since is dropped.
///
/// References: a window holds one reference on its root frame (the one its
/// maker handed over) and one on each placed frame, and gives them all back
/// when it closes.
///
/// Facets: the part of a facet's frame gets FacetAdded when the facet is made
/// (opening a window, placing a frame) and FacetRemoved just before the facet
/// goes (unplacing, closing the window); an error it raises passes through.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "framework/DraftWindows.h"
#include "kvl/KVLPlatGraphics.h"
#include "kvl/KVLPlatWindow.h"
#include "pm/Gpi.h"
#include "pm/Surface.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Draft;
class Frame;
class SessionServices;
class Window;
class WindowState;

class PlatformWindows {
public:
  PlatformWindows();
  /// Destroys every platform window still live.
  ~PlatformWindows();

  PlatformWindows(const PlatformWindows&) = delete;
  PlatformWindows& operator=(const PlatformWindows&) = delete;

  /// A platform window with a client area of `width` x `height` pixels,
  /// white; 0 when either is not between 1 and 8192. Handles start at 1 and
  /// are never reused.
  HWND Create(std::int64_t width, std::int64_t height);
  /// Whether `hwnd` names a live platform window.
  bool IsLive(HWND hwnd) const;
  /// Destroys the platform window; unknown handles are ignored.
  void Destroy(HWND hwnd);
  /// The window's pixels and its presentation space; `hwnd` must be live.
  /// Both raise kKVLErrWindow for a handle that is not.
  PixelSurface& SurfaceOf(HWND hwnd);
  HPS PresentationSpaceOf(HWND hwnd);

private:
  struct Platform {
    std::unique_ptr<PixelSurface> surface; // a PS points at it: it never moves
    HPS presentationSpace;
  };
  Platform& LivePlatform(HWND hwnd);

  std::map<HWND, Platform> fLive;
  HWND fNextHandle = 1;
};

/// A box in window coordinates, exclusive at xRight and yTop; a window's
/// sides are short enough for 16 bits (see Limits.h). Empty when xLeft >=
/// xRight or yBottom >= yTop.
struct WindowBox {
  std::int16_t xLeft = 0, yBottom = 0, xRight = 0, yTop = 0;

  bool operator==(const WindowBox&) const = default;
  /// Whether the box holds `point`.
  bool Holds(POINTL point) const {
    return point.x >= xLeft && point.x < xRight && point.y >= yBottom && point.y < yTop;
  }
};

/// What a key press delivers: a key going down, or a key held down
/// repeating.
enum class KeyPress { kDown, kAutoRepeat };

/// One place where a frame is shown on a window.
class Facet : public KVLPlatFacet {
public:
  KVLFrame* GetFrame() override;
  /// The window's canvas, on its presentation space.
  KVLPlatCanvas* GetCanvas() override;
  KVLPlatWindow* GetWindow() override;
  /// The frame's current shape cut to the window, in frame coordinates.
  KVLPlatShape* GetAggregateClipShape() override;
  /// The translation to the facet's offset; its scale elements are whole
  /// numbers (1, not 65536). It is where the facet keeps its offset: whoever
  /// borrows it reads it and changes nothing.
  KVLPlatTransform* GetContentTransform() override;

  /// Where the frame's origin lies in window coordinates.
  POINTL GetOffset() const;
  /// The name the frame was placed under; "" for the root facet (the root
  /// frame's name is the window's, see Window::GetFrameName).
  const std::string& GetName() const { return fName; }
  /// Where the facet is in its window's stack: higher is nearer the top.
  /// It never changes, and grows in the order frames are placed.
  std::uint64_t GetLevel() const { return fLevel; }
  /// Whether the window point `where` is inside the facet's clip shape.
  bool Contains(POINTL where) const;

  /// Takes itself off its frame's list of facets.
  ~Facet() override;

private:
  friend class Window;
  /// A facet at stacking `level` (higher is nearer the top), on `frame`'s
  /// list of facets from now until it goes.
  Facet(Window& window, Frame* frame, POINTL offset, std::string name, std::uint64_t level);
  /// The facet of `frame` in `window`, or null: a walk over the frame's few
  /// facets, one a window at most.
  static Facet* OfFrameIn(const Frame& frame, const Window& window);

  /// The clip shape, made again from the frame's shape and the window's size
  /// when either has changed since it was made, or when someone changed the
  /// clip shape handed out.
  KVLPlatShape& CurrentClip() const;
  /// The clip's bounding box in window coordinates; empty when the frame
  /// shows nowhere in the window.
  WindowBox CurrentBox() const;

  /// What the clip was made from: the frame's shape, and the sum of its
  /// change count, the window's count of resizes and the clip's own change
  /// count. None of the three ever goes down, so the sum is the same only
  /// while all three are. The sum never reaches kNeverMade: a clip not made
  /// yet is never current.
  struct ClipSource {
    static constexpr std::uint64_t kNeverMade = ~std::uint64_t{0};
    const KVLPlatShape* shape = nullptr;
    std::uint64_t changes = kNeverMade;
  };
  ClipSource SourceNow() const;

  Window& fWindow;
  Frame* fFrame;
  Facet* fNextOfFrame; // on fFrame's list of facets
  std::string fName;
  std::uint64_t fLevel;
  KVLPlatTransform fTransform; // the translation to the offset
  mutable KVLPlatShape fClip;
  mutable ClipSource fClipSource;
  mutable WindowBox fClipBox;
  mutable bool fClipIsRect = true;
  WindowBox fFiledBox; // where the window's grid has the facet filed
};

class Window : public KVLPlatWindow {
public:
  KVLID GetID() override;
  /// Makes the root facet (the bottom one, at offset (0, 0)) and tells the
  /// root frame's part (FacetAdded); opening an open window does nothing.
  void Open() override;
  void Show() override;
  /// Makes this window the active one at once and queues the deactivation of
  /// the window that was active and the activation of this one. Selecting
  /// the active window queues nothing.
  void Select() override;
  KVLBoolean IsActive() override;
  KVLFrame* GetRootFrame() override;
  HWND GetPlatformWindow() override;

  /// The name a host gave the window (and stored with it); "" for none.
  const std::string& GetName() const;
  void SetName(std::string name);
  LONG GetWidth() const;
  LONG GetHeight() const;
  /// Whether Show has been called: the window is on the screen.
  bool IsVisible() const;

  /// Shows `frame` (a frame that is not a root frame, already a display frame
  /// of its part) in this window with its origin at window point `offset`,
  /// above every facet placed before; the window takes a reference on the
  /// frame and tells its part (FacetAdded). `name` is kept and stored with
  /// the window.
  /// Raises kKVLErrInvalidFrame, placing nothing, for a null frame, a root
  /// frame, a frame already shown in this window, or a frame of another
  /// draft than the root frame's.
  Facet& PlaceFrame(Frame* frame, POINTL offset, std::string name);
  /// Removes the facet of a placed frame, its part told first
  /// (FacetRemoved), and gives back the window's reference; the frame stays
  /// a display frame of its part (RemoveDisplayFrame is the caller's). A
  /// frame not placed here (the root frame too) is ignored.
  void UnplaceFrame(Frame* frame);
  /// Makes room for `count` facets in all, so that placing up to that many
  /// makes no index anew; restoring a stored window knows its count.
  void ReserveFacets(std::size_t count);
  /// The facets, bottom to top.
  std::vector<Facet*> GetFacets() const;
  /// The number of facets, the root facet included.
  std::size_t GetFacetCount() const;
  /// The facet showing `frame`, or null.
  Facet* FindFacet(KVLFrame* frame) const;
  /// The bottom-most facet of a placed frame given `name`, or null; the root
  /// frame's name is not looked up here (see GetFrameName).
  Facet* FindPlacedFacetNamed(const std::string& name) const;
  /// The name given to `frame` (root or placed) here; "" for none.
  std::string GetFrameName(KVLFrame* frame) const;
  void SetRootFrameName(std::string name);

  /// Clears the window to white and draws every facet, bottom to top,
  /// through its frame's part's Draw.
  void Draw();
  /// The window's pixels.
  const PixelSurface& GetSurface();
  /// Gives the pixels' memory back until the window is drawn again (a
  /// picture of it is taken): pixels are held only while drawn into.
  void ForgetPixels();

  /// Gives the window a client area of `width` x `height` (1 to 8192 each,
  /// else raises kKVLErrWindow): the platform window is made anew at that
  /// size, the root frame's shape becomes (0, 0, width, height) through
  /// Frame::ChangeShape (its part gets FrameShapeChanged), and the facets'
  /// clip shapes are cut to the new size.
  void Resize(LONG width, LONG height);

  /// Delivers a mouse-down at window point `where` to the topmost facet that
  /// contains it (to nobody when none does); answers the part's HandleEvent.
  KVLBoolean MouseDown(POINTL where);
  /// Delivers a key-down (an auto-key for KeyPress::kAutoRepeat) to the
  /// frame holding the key focus in this window, else to the root frame.
  KVLBoolean KeyDown(KeyPress press);

  /// Asserts the window's invariants ([W2], [W3] as far as the window can
  /// tell, [W7], [W8], [W11]); tests call it after each step that could
  /// break them.
  void CheckInvariants() const;

  ~Window() override;

private:
  friend class Facet;
  friend class WindowState;
  /// A window on `platformWindow` that takes over one reference on
  /// `rootFrame`.
  Window(WindowState& state, KVLID id, HWND platformWindow, Frame* rootFrame);

  /// Makes the facet of `frame` at `offset`, `name` and stacking `level`,
  /// and adds it to every index.
  Facet& AddFacet(Frame* frame, POINTL offset, std::string name, std::uint64_t level);
  /// Files `facet` in the grid anew under its current clip.
  void Refile(Facet& facet);
  /// Makes the grid anew for the window's size, every facet filed again.
  void RefileAll();
  /// The facet right above stacking `level`, or null.
  Facet* FacetAbove(std::uint64_t level) const;

  /// Raises kKVLErrInvalidFrame unless `frame` may be placed here.
  void RequirePlaceable(KVLFrame* frame) const;
  /// A frame on this window (the root frame or a placed one), the stacking
  /// level of its facet and where the facet was among the window's facets
  /// (a hint for FacetOf).
  struct FrameOnWindow {
    KVLFrame* frame;
    std::uint64_t level;
    std::size_t position;
  };
  /// The root frame (at level 0, whether or not Open has made its facet),
  /// then the placed frames bottom to top.
  std::vector<FrameOnWindow> FramesBottomUp() const;
  /// The facet showing `shown.frame` now, or null; the same as
  /// FindFacet(shown.frame), quicker while the facet at `shown.level` is
  /// still the frame's.
  Facet* FacetOf(const FrameOnWindow& shown) const;
  /// Whether `frame` is the root frame or placed here.
  bool IsRootOrPlaced(KVLFrame* frame) const;
  /// The surface of the platform window.
  PixelSurface& Pixels() const;
  /// Removes every facet, top to bottom, each part told first (FacetRemoved),
  /// and gives back every frame reference; the window shows nothing
  /// afterwards. Called once, when the window closes.
  void GiveBackFrames();
  /// Sends `event` to `frame`'s part with the facet showing it here.
  KVLBoolean Deliver(EventRecord& event, KVLFrame* frame);
  /// As Deliver, with the facet already looked up (null for a root frame
  /// the window has not opened).
  KVLBoolean DeliverThrough(EventRecord& event, KVLFrame* frame, Facet* facet);

  WindowState& fState;
  KVLID fID;
  HWND fPlatformWindow;
  KVLPlatCanvas fCanvas;
  Frame* fRootFrame;
  std::string fName;
  std::string fRootFrameName;
  bool fVisible = false;
  std::uint64_t fSizeChanges = 0; // counts Resize: facet clips made before are stale
  // Declared by the implementation; see Windows.cpp.
  struct Facets;
  std::unique_ptr<Facets> fFacets;
};

class WindowState : public KVLPlatWindowState, public DraftWindows {
public:
  explicit WindowState(SessionServices& session);
  /// Closes every window still open.
  ~WindowState() override;

  WindowState(const WindowState&) = delete;
  WindowState& operator=(const WindowState&) = delete;

  KVLPlatWindow* GetWindow(KVLID id) override;
  /// Makes the window and its root frame (a new root frame of the part, with
  /// the platform window's size as its shape, made through the part's draft,
  /// given to the part with AddDisplayFrame) and registers it. The window is
  /// neither open, shown nor active yet. Answers null, making nothing, for a
  /// platform window that is not live or already carries a window, and for a
  /// null part or one whose object has been freed. An error the part raises
  /// from AddDisplayFrame passes through, the new frame given back.
  KVLPlatWindow* CreateWindow(HWND platformWindow, KVLPart* rootPart) override;

  /// The window as the host sees it, or null.
  Window* FindWindow(KVLID id);
  /// The first open window of that name, or null.
  Window* FindWindowByName(const std::string& name);
  /// Every open window, in the order they were made.
  std::vector<Window*> GetWindows() const;
  /// The active window, or null.
  Window* GetActiveWindow() const;
  /// Makes no window active, queueing a deactivation for the one that was.
  void DeactivateAll();
  /// Delivers the queued activations and deactivations: each goes to every
  /// display frame of its window through the frame's part's HandleEvent
  /// (kKVLEvtActivate, mp1 low half 1 or 0). Events queued meanwhile are
  /// delivered too, in order.
  void DispatchPendingEvents();
  /// Asserts the list's invariants ([W4], [W5]) and each window's.
  void CheckInvariants() const;

  /// Closes `window`: its facets go (each part gets FacetRemoved), its
  /// references on frames are given back, its platform window is destroyed;
  /// the frames stay display frames of their parts.
  /// A window that is not open here is ignored.
  void CloseWindow(Window* window);

  // DraftWindows
  void Externalize(Draft& draft) override;
  void Internalize(Draft& draft) override;
  void CloseWindowsOf(Draft& draft) override;
  void FrameShapeChanged(KVLFrame* frame) override;
  void FrameEmbedded(KVLFrame* frame) override;
  void FrameUnembedding(KVLFrame* frame) override;
  void FrameMoved(KVLFrame* frame) override;

private:
  friend class Window;

  struct PendingActivation {
    KVLID window;
    bool activate;
  };

  /// Registers a window on `platformWindow` that takes over a reference on
  /// `rootFrame`.
  Window& AddWindow(HWND platformWindow, Frame* rootFrame);
  /// What Window::Select does.
  void Activate(Window& window);
  void DeliverActivation(const PendingActivation& pending);
  /// While `frames[at]` is told of an activation, asks the cache for what
  /// telling the frames a few places further on will read: of a window of
  /// many frames, few are in the cache, and waiting for each in turn would
  /// cost most of the time.
  static void PrefetchAhead(const Window& window, const std::vector<Window::FrameOnWindow>& frames,
                            std::size_t at);
  /// Whether a window is made on `platformWindow`.
  bool CarriesWindow(HWND platformWindow) const;

  SessionServices& fSession;
  std::vector<std::unique_ptr<Window>> fWindows; // in the order made
  KVLID fNextID = 1;
  KVLID fActiveID = 0; // kKVLNULLID: no window is active
  std::deque<PendingActivation> fPending;
};
