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
/// Embedding: the facets of a window form a tree. A window's top facets (the
/// root facet and those of placed frames) have no containing facet; the
/// facet of a frame embedded in a shown frame is a child of that frame's
/// facet, its children kept bottom to top in the order they were embedded.
/// An embedded facet's external transform carries its frame coordinates to
/// its containing facet's (the frame's own external transform), its content
/// transform to the window's (the sum down the tree), and its clip is its
/// frame shape cut by its containing facet's clip and by the frame shapes of
/// the siblings above it. The windows make the tree from the frames' by
/// themselves: a facet made for a frame is followed by facets for its
/// embedded frames, bottom to top, each after its parent (pre-order), each
/// part told FacetAdded; a facet going takes its subtree first, deepest and
/// topmost first, each part told FacetRemoved. Drawing is in pre-order; a
/// click goes to the innermost facet under the point.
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
/// maker handed over), one on each placed frame and one on each embedded
/// frame it shows, and gives them all back when it closes.
///
/// Facets: the part of a facet's frame gets FacetAdded when the facet is made
/// (opening a window, placing a frame) and FacetRemoved just before the facet
/// goes (unplacing, closing the window); an error it raises passes through.
/// A placed frame moved (MovePlacedFrame) keeps its facet: its part hears
/// ExternalTransformChanged, as for an embedded frame's move.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "framework/DraftWindows.h"
#include "kvl/KVLPlatGraphics.h"
#include "kvl/KVLPlatWindow.h"
#include "pm/Gpi.h"
#include "pm/Surface.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct Environment;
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
  /// Whether the two boxes share a point.
  bool Meets(const WindowBox& other) const {
    return std::max(xLeft, other.xLeft) < std::min(xRight, other.xRight) &&
           std::max(yBottom, other.yBottom) < std::min(yTop, other.yTop);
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
  /// The frame's current shape cut to the window (a top facet), or cut by
  /// the containing facet's clip and by the frame shapes of the siblings
  /// above (an embedded facet), in frame coordinates.
  KVLPlatShape* GetAggregateClipShape() override;
  /// The translation to the facet's offset; its scale elements are whole
  /// numbers (1, not 65536). It is where the facet keeps its offset: whoever
  /// borrows it reads it and changes nothing.
  KVLPlatTransform* GetContentTransform() override;
  /// The containing frame's facet on this window; null for a top facet.
  Facet* GetContainingFacet() override;
  /// The frame's external transform, as the facet last took it (for a top
  /// facet the content transform itself). Read only, as the content
  /// transform.
  KVLPlatTransform* GetExternalTransform() override;

  /// The facets of the frames embedded in this one's frame, bottom to top.
  std::vector<Facet*> GetChildren() const;
  /// Whether the facet has children.
  bool HasChildren() const;

  /// Where the frame's origin lies in window coordinates.
  POINTL GetOffset() const;
  /// The name the frame was placed under; "" for the root facet (the root
  /// frame's name is the window's, see Window::GetFrameName).
  const std::string& GetName() const { return fName; }
  /// Where the facet is among its siblings (a top facet: among the window's
  /// top facets): higher is nearer the top. A top facet's never changes and
  /// grows in the order the facets are made; an embedded facet's follows
  /// its frame's place among its siblings, and changes when it is
  /// restacked.
  std::uint64_t GetLevel() const { return fLevel; }
  /// Whether the window point `where` is inside the facet's clip shape.
  bool Contains(POINTL where) const;

  /// Takes itself off its frame's list of facets.
  ~Facet() override;

private:
  friend class Window;
  friend class WindowState;
  struct Nest;
  /// A facet at stacking `level` (higher is nearer the top), on `frame`'s
  /// list of facets from now until it goes.
  Facet(Window& window, Frame* frame, POINTL offset, std::string name, std::uint64_t level);
  /// An embedded facet of `frame`, the topmost child of `containing`.
  Facet(Facet& containing, Frame* frame, std::uint64_t level);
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
  /// For a top facet: the clip made anew from its frame's shape cut to the
  /// window, into `clip`.
  void MakeTopClip(KVLPlatShape& clip) const;
  /// For an embedded facet: the clip made anew from its frame's shape, the
  /// containing facet's clip and the siblings above, into `clip`; the
  /// siblings above that may cut it are found through the child grid when
  /// there is one.
  void MakeEmbeddedClip(KVLPlatShape& clip) const;
  /// The frame's shape's box placed on the window and cut to it.
  WindowBox FrameBoxOnWindow() const;
  /// The topmost child whose clip holds window point `where`, or null.
  Facet* TopmostChildAt(POINTL where) const;
  /// The children whose filed boxes meet `box` and whose levels `keep`
  /// accepts, bottom to top, each once.
  template <class Keep> std::vector<Facet*> ChildrenMeeting(const WindowBox& box, Keep keep) const;
  /// Calls `visit` with each facet of the subtree below this one (not this
  /// one), in pre-order; `visit` must not add or remove facets.
  template <class Visit> void ForEachBelow(Visit visit) const;
  /// Asserts [W3], [W11] to [W16] for the facets below this one, `depth`
  /// facets down from a top facet; adds their number to `embedded`.
  void CheckTree(int depth, std::size_t& embedded) const;
  /// Takes the embedded facet's external transform from its frame again and
  /// places it and its subtree there, each clip to be made anew.
  void TakeExternalTransform();
  /// Gives the top facet the offset `offset` and places its subtree there,
  /// each clip (its own too) to be made anew; its level stays.
  void MoveTopTo(POINTL offset);
  /// Places the embedded `facet` at its containing facet's offset plus its
  /// external transform, its clip to be made anew.
  static void PlaceOnContaining(Facet& facet);
  /// The count that grows each time the clip's content changes.
  std::uint64_t ClipGeneration() const;
  /// The nest, made on first need.
  Nest& OwnNest();

  /// What the clip is made from, as one count: the sum of the frame shape's
  /// change count, the window's count of resizes and the clip's own change
  /// count (the frame, and so its shape object, is the facet's for life).
  /// None of the three ever goes down, so the sum is the same only while all
  /// three are. The sum never reaches kClipNeverMade: a clip not made yet is
  /// never current.
  static constexpr std::uint64_t kClipNeverMade = ~std::uint64_t{0};
  std::uint64_t ClipChangesNow() const;

  Window& fWindow;
  Frame* fFrame;
  Facet* fNextOfFrame; // on fFrame's list of facets
  std::string fName;
  std::uint64_t fLevel;
  KVLPlatTransform fTransform; // the translation to the offset
  mutable KVLPlatShape fClip;
  mutable std::uint64_t fClipMadeAt = kClipNeverMade; // ClipChangesNow() when made
  mutable WindowBox fClipBox;
  WindowBox fFiledBox;          // top: where the window's grid has it; embedded: FrameBoxOnWindow
  Facet* fContaining = nullptr; // null: a top facet
  std::unique_ptr<Nest> fNest;  // children and embedding state, made on first need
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
  /// The facets of the frames embedded in `frame` follow, made from its
  /// frame tree (see above), each holding a reference on its frame.
  /// Raises kKVLErrInvalidFrame, placing nothing, for a null frame, a root
  /// frame, an embedded frame (it shows inside its containing frame's
  /// facet), a frame already shown in this window, or a frame of another
  /// draft than the root frame's.
  Facet& PlaceFrame(Frame* frame, POINTL offset, std::string name);
  /// Removes the facet of a placed frame, its subtree first (deepest and
  /// topmost first), each part told first (FacetRemoved), and gives back the
  /// window's references; the frame stays
  /// a display frame of its part (RemoveDisplayFrame is the caller's). A
  /// frame not placed here (the root frame too) is ignored.
  void UnplaceFrame(Frame* frame);
  /// Moves the facet of the placed `frame` to window point `offset` where it
  /// is: it keeps its place among the top facets (above and below the same
  /// facets), its subtree moves with it, clips are made anew where they
  /// changed and the grid files it again; a save writes the new offset. Its
  /// part gets ExternalTransformChanged, then each embedded facet whose clip
  /// changed gets ClipShapeChanged, in pre-order; errors pass through, the
  /// move made. Raises kKVLErrInvalidFrame, moving nothing, for a frame not
  /// placed here (null, the root frame or an embedded one included).
  void MovePlacedFrame(KVLFrame* frame, POINTL offset);
  /// Makes room for `count` facets in all, so that placing up to that many
  /// makes no index anew; restoring a stored window knows its count.
  void ReserveFacets(std::size_t count);
  /// The top facets (the root facet and those of placed frames), bottom to
  /// top; embedded facets hang below them (Facet::GetChildren).
  std::vector<Facet*> GetFacets() const;
  /// The number of top facets, the root facet included.
  std::size_t GetFacetCount() const;
  /// Every facet in drawing order: the top facets bottom to top, each
  /// followed by its subtree in pre-order (children bottom to top).
  std::vector<Facet*> GetFacetsInDrawingOrder() const;
  /// The facet showing `frame` (at any depth), or null.
  Facet* FindFacet(KVLFrame* frame) const;
  /// Whether `facet` is among the window's facets now: a top facet in the
  /// window's stack at its level, an embedded one among its containing
  /// facet's children. False for a facet made but not yet added, or taken.
  bool HoldsFacet(const Facet& facet) const;
  /// The innermost facet whose clip holds window point `where`: the topmost
  /// top facet holding it, then down the tree the topmost child holding
  /// it; null when no facet does. Its cost grows with the depth reached,
  /// not with the number of facets or siblings.
  Facet* FindInnermostFacet(POINTL where) const;
  /// The bottom-most facet of a placed frame given `name`, or null; the root
  /// frame's name is not looked up here (see GetFrameName).
  Facet* FindPlacedFacetNamed(const std::string& name) const;
  /// The name given to `frame` (root or placed) here; "" for none.
  std::string GetFrameName(KVLFrame* frame) const;
  void SetRootFrameName(std::string name);

  /// Clears the window to white and draws every facet in drawing order
  /// (see GetFacetsInDrawingOrder) through its frame's part's Draw. A facet made while
  /// the window draws is drawn next time; one removed is not drawn.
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
  /// clip shapes are cut to the new size; each embedded facet whose clip
  /// changed gets ClipShapeChanged, in pre-order.
  void Resize(LONG width, LONG height);

  /// Delivers a mouse-down at window point `where` to the innermost facet
  /// that contains it (FindInnermostFacet; to nobody when none does);
  /// answers the part's HandleEvent. The point stays in window coordinates.
  KVLBoolean MouseDown(POINTL where);
  /// Delivers a key-down (an auto-key for KeyPress::kAutoRepeat) to the
  /// frame holding the key focus when this window shows it (at any depth),
  /// else to the root frame.
  KVLBoolean KeyDown(KeyPress press);

  /// Mouse tracking: the pointer is at window point `where` (window
  /// coordinates, as a click's event; handed to the part as a KVLPoint made
  /// from it). One facet is tracked at a time, the innermost one under the
  /// pointer (FindInnermostFacet): when that is the tracked facet, its part
  /// gets MouseWithin(facet, where); otherwise the tracked facet's part gets
  /// MouseLeave(facet), then the facet under the point (looked up again: the
  /// part told may have changed the facets) becomes the tracked one and its
  /// part gets MouseEnter(facet, where). Entering an embedded facet so
  /// leaves its containing facet. A point on no facet (outside the window
  /// too) leaves the tracked facet and tracks none. A facet that goes while
  /// tracked (unplaced, taken out, its window closed) is forgotten without
  /// a call: its part heard FacetRemoved. Tracking follows the pointer only:
  /// a facet moved or reshaped under a still pointer is told at the next
  /// move. Errors a part raises pass through, the tracking already changed.
  void MovePointer(POINTL where);
  /// The pointer left the window: the tracked facet's part gets MouseLeave;
  /// none is tracked afterwards. Nothing happens while none is.
  void LeavePointer();
  /// The facet the pointer is tracked in, or null.
  Facet* GetTrackedFacet() const;

  /// Asserts the window's invariants ([W2], [W3] as far as the window can
  /// tell, [W7], [W8], [W11] to [W17]); tests call it after each step that
  /// could break them.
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
  /// Makes facets for the frames embedded in `facet`'s frame, bottom to
  /// top, each followed by its own (pre-order), each part told FacetAdded.
  void AddEmbeddedFacets(Facet& facet);
  /// Makes the facet of `frame` (embedded in `containing`'s frame) on top of
  /// `containing`'s children, takes a reference on the frame, tells its part
  /// (FacetAdded) and makes the facets embedded in it.
  Facet& AddEmbeddedFacet(Facet& containing, Frame* frame);
  /// Removes `facet`'s children, topmost first, each with its subtree.
  void RemoveChildren(Facet& facet);
  /// Removes the embedded `facet` and its subtree (deepest and topmost
  /// first), each part told FacetRemoved while its facet is still here,
  /// and gives back their references.
  void RemoveEmbeddedFacet(Facet& facet);
  /// Files the embedded `facet` anew under FrameBoxOnWindow, in its
  /// containing facet's grid when it has one.
  void RefileEmbedded(Facet& facet);
  /// Marks for a new clip every child of `containing` below `level` whose
  /// filed box meets `was` or `now` (window coordinates), and answers them
  /// bottom to top; through the child grid when there is one.
  static std::vector<Facet*> RecutChildrenBelow(Facet& containing, std::uint64_t level,
                                                const WindowBox& was, const WindowBox& now);
  /// Makes anew the clips of `roots` and their subtrees (each root a child
  /// of the one before or above it, in pre-order) and answers, in
  /// pre-order, the frames of the facets whose clips changed.
  static std::vector<Frame*> RemakeClips(const std::vector<Facet*>& roots);
  /// Calls `tell` with the facet of each of `frames` on this window, in
  /// order; the frames are held meanwhile and each facet is found again
  /// before it is told, so a part may add or remove facets while told.
  template <class Tell> void TellEach(const std::vector<Frame*>& frames, Tell tell);
  /// The window's part of DraftWindows: the embedded `frame` has a new
  /// facet, goes, moved, or changed its shape.
  void ShowEmbedded(Facet& containing, Frame* frame);
  void HideEmbedded(Facet& facet);
  void MoveEmbedded(Facet& facet);
  void RestackEmbedded(Facet& facet);
  void Reshape(Facet& facet);
  /// Draws `facet`'s subtree (not `facet`) in pre-order; the frames are held
  /// while they draw, each facet found again before it draws.
  void DrawSubtree(Facet& facet, Environment* ev);
  /// Files `facet` in the grid anew under its current clip.
  void Refile(Facet& facet);
  /// Makes the grid anew for the window's size, every facet filed again.
  void RefileAll();
  /// The facet right above stacking `level`, or null.
  Facet* FacetAbove(std::uint64_t level) const;

  /// Raises kKVLErrInvalidFrame unless `frame` may be placed here.
  void RequirePlaceable(KVLFrame* frame) const;
  /// A frame on this window, the stacking level of its facet and where the
  /// facet was among the window's facets (a hint for FacetOf);
  /// kEmbeddedLevel for an embedded frame.
  struct FrameOnWindow {
    KVLFrame* frame;
    std::uint64_t level;
    std::size_t position;
  };
  static constexpr std::uint64_t kEmbeddedLevel = ~std::uint64_t{0};
  /// Every frame the window holds a reference on, in drawing order: the
  /// root frame (at level 0, whether or not Open has made its facet), then
  /// the placed frames bottom to top, each followed by the frames embedded
  /// in it in pre-order.
  std::vector<FrameOnWindow> FramesBottomUp() const;
  /// The facet showing `shown.frame` now, or null; the same as
  /// FindFacet(shown.frame), quicker while the facet at `shown.level` is
  /// still the frame's.
  Facet* FacetOf(const FrameOnWindow& shown) const;
  /// Whether `frame` is the root frame or has a facet here.
  bool Shows(KVLFrame* frame) const;
  /// The surface of the platform window.
  PixelSurface& Pixels() const;
  /// Removes every facet, top to bottom, each part told first (FacetRemoved),
  /// and gives back every frame reference; the window shows nothing
  /// afterwards. Called once, when the window closes.
  void GiveBackFrames();
  /// Makes `facet` (null: none) the tracked one and tells its part
  /// MouseEnter at `where`.
  void EnterFacet(Facet* facet, POINTL where);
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
  Facet* fTracked = nullptr; // [W17] the facet the pointer is in, or null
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
  /// Files the frame's facets anew; for each window, tells ClipShapeChanged
  /// to each embedded facet whose clip changed, in pre-order.
  void FrameShapeChanged(KVLFrame* frame) override;
  /// Makes the facet of the embedded `frame` in each window showing its
  /// containing frame (and those below it); tells ClipShapeChanged to the
  /// siblings below it whose clips it cut.
  void FrameEmbedded(KVLFrame* frame) override;
  /// Removes the facets of `frame` and their subtrees from every window;
  /// tells ClipShapeChanged to the siblings below whose clips grew.
  void FrameUnembedding(KVLFrame* frame) override;
  /// Moves the facets of `frame` to its external transform: in each window
  /// ExternalTransformChanged on its facet, then ClipShapeChanged on each
  /// facet whose clip changed, in pre-order.
  void FrameMoved(KVLFrame* frame) override;
  /// Gives the facets of `frame` its new place among their siblings; then
  /// ClipShapeChanged on each facet whose clip changed, in pre-order.
  void FrameRestacked(KVLFrame* frame) override;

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
  /// Calls `visit(window, facet)` for each open window showing `frame`,
  /// with its facet; a window closed meanwhile is skipped.
  template <class Visit> void ForEachWindowShowing(KVLFrame* frame, Visit visit);

  SessionServices& fSession;
  std::vector<std::unique_ptr<Window>> fWindows; // in the order made
  KVLID fNextID = 1;
  KVLID fActiveID = 0; // kKVLNULLID: no window is active
  std::deque<PendingActivation> fPending;
};
