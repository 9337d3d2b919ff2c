//===- kelvora/view/Selection.h - The frame the viewer has selected -------===//
///
/// \file
/// The viewer edits frames as the framework, not through their parts: a
/// frame selected with Ctrl and the left button is drawn with an outline and
/// eight handles over the window; dragging its body moves it, dragging a
/// handle moves that edge or corner, and letting go gives one change to make.
/// This is the selection's state and geometry alone, in window coordinates
/// (framework pixels, y up from the bottom, boxes exclusive at xRight and
/// yTop); the viewer routes events to it and does the change through the
/// host. What a selection draws goes onto the window's pixels, so it shows
/// exactly, at every scale.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "Syntax.h"

#include "pm/Gpi.h"
#include "pm/Surface.h"

#include <cstdint>
#include <optional>
#include <string>

/// The colour of the selection's outline and handles.
inline constexpr std::uint32_t kSelectionColour = 0x00FF6A00;
/// A handle's side, in framework pixels: an odd number, so that a handle is
/// centred on its corner's or edge's middle pixel.
inline constexpr int kHandleSide = 5;

/// What the pointer took hold of: the body, or the handle of an edge or a
/// corner (named by the edges it moves).
enum class Grip {
  kBody,
  kLeft,
  kRight,
  kBottom,
  kTop,
  kBottomLeft,
  kBottomRight,
  kTopLeft,
  kTopRight
};

/// What a finished drag asks for: the frame's origin moved by `shift` and,
/// for a handle, the frame made `size`.
struct SelectionChange {
  Grip grip;
  POINTL shift;
  Size size;
};

class Selection {
public:
  /// Selects the frame named `frame` of window `window`, whose frame box
  /// there is `box` (not empty); a drag under way is given up.
  void Select(const std::string& window, const std::string& frame, const RECTL& box);
  /// Nothing is selected afterwards.
  void Clear();
  bool IsEmpty() const { return fFrame.empty(); }
  /// The selected frame's name and window; "" when none is selected.
  const std::string& Frame() const { return fFrame; }
  const std::string& Window() const { return fWindow; }

  /// The selected frame is at `box` now (it moved for another reason: an
  /// undo, say). Ignored while a drag is under way.
  void Follow(const RECTL& box);

  /// What a press at window point `where` of the selected frame's window
  /// takes hold of: a handle first (corners before edges where they meet),
  /// then the body; nothing outside both, or when none is selected.
  std::optional<Grip> GripAt(POINTL where) const;

  /// A drag of `grip` begins at window point `from`.
  void BeginDrag(Grip grip, POINTL from);
  bool IsDragging() const { return fDrag.has_value(); }
  /// The pointer is at `to`: the box shown follows, the body moved, a
  /// handle's edges moved, each edge kept at least one pixel from the one
  /// opposite. Ignored while no drag is under way.
  void DragTo(POINTL to);
  /// Ends the drag: the change to make, or nothing when the box shown is
  /// the frame's own (a press let go where it began). The box shown goes
  /// back to the frame's until the viewer follows the change.
  std::optional<SelectionChange> FinishDrag();
  /// Gives the drag up (Escape): the box shown is the frame's again.
  void CancelDrag();

  /// The box drawn: the frame's, or where a drag under way would put it.
  const RECTL& ShownBox() const { return fShown; }

  /// Draws the outline (one pixel just inside the shown box's edge) and the
  /// eight handles over `pixels`, cut to them; nothing when none is selected.
  void Draw(PixelSurface& pixels) const;

  /// Asserts [E1] .. [E3] (Selection.cpp).
  void CheckInvariants() const;

private:
  struct Drag {
    Grip grip;
    POINTL from;
  };

  std::string fWindow, fFrame;
  RECTL fBox{};   ///< the frame's box
  RECTL fShown{}; ///< the box drawn
  std::optional<Drag> fDrag;
};
