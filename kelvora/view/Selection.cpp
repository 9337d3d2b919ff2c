//===- kelvora/view/Selection.cpp - The frame the viewer has selected -----===//
//
// Invariants:
//  [E1] A drag is under way only while a frame is selected.
//  [E2] While a frame is selected, its box and the box shown are not empty:
//       a handle never takes an edge to, or past, the edge opposite.
//  [E3] While no drag is under way, the box shown is the frame's box.
//
//===----------------------------------------------------------------------===//

#include "view/Selection.h"

#include "support/SelfCheck.h"

#include <algorithm>
#include <cassert>

namespace {

/// Where a handle sits on a box: its column (0 the left edge, 1 the middle,
/// 2 the right edge) and row (0 the bottom edge, 1 the middle, 2 the top),
/// which are also the edges dragging it moves. Corners first: they win
/// where handles meet on a small box.
struct HandleSpot {
  Grip grip;
  int column, row;
};
constexpr HandleSpot kHandles[] = {
    {Grip::kBottomLeft, 0, 0}, {Grip::kBottomRight, 2, 0}, {Grip::kTopLeft, 0, 2},
    {Grip::kTopRight, 2, 2},   {Grip::kLeft, 0, 1},        {Grip::kRight, 2, 1},
    {Grip::kBottom, 1, 0},     {Grip::kTop, 1, 2},
};

const HandleSpot& spotOf(Grip grip) {
  const HandleSpot* spot = std::find_if(std::begin(kHandles), std::end(kHandles),
                                        [grip](const HandleSpot& s) { return s.grip == grip; });
  assert(spot != std::end(kHandles) && "every grip but the body has a handle");
  return *spot;
}

[[maybe_unused]] bool isEmpty(const RECTL& box) {
  return box.xRight <= box.xLeft || box.yTop <= box.yBottom;
}

bool sameBox(const RECTL& a, const RECTL& b) {
  return a.xLeft == b.xLeft && a.yBottom == b.yBottom && a.xRight == b.xRight && a.yTop == b.yTop;
}

/// The handle's centre pixel on `box`.
POINTL centreOf(const HandleSpot& spot, const RECTL& box) {
  auto at = [](int place, LONG low, LONG high) {
    return place == 0 ? low : place == 2 ? high - 1 : low + (high - low - 1) / 2;
  };
  return {at(spot.column, box.xLeft, box.xRight), at(spot.row, box.yBottom, box.yTop)};
}

/// The handle's square on `box`, exclusive at xRight and yTop.
RECTL handleBox(const HandleSpot& spot, const RECTL& box) {
  const POINTL centre = centreOf(spot, box);
  constexpr LONG half = kHandleSide / 2;
  return {centre.x - half, centre.y - half, centre.x + half + 1, centre.y + half + 1};
}

bool holds(const RECTL& box, POINTL where) {
  return where.x >= box.xLeft && where.x < box.xRight && where.y >= box.yBottom &&
         where.y < box.yTop;
}

/// Fills `box` cut to `pixels`.
void fill(PixelSurface& pixels, const RECTL& box, std::uint32_t colour) {
  const int left = int(std::clamp<LONG>(box.xLeft, 0, pixels.Width()));
  const int right = int(std::clamp<LONG>(box.xRight, left, pixels.Width()));
  const int bottom = int(std::clamp<LONG>(box.yBottom, 0, pixels.Height()));
  const int top = int(std::clamp<LONG>(box.yTop, bottom, pixels.Height()));
  pixels.FillBox(left, bottom, right, top, colour);
}

} // namespace

void Selection::Select(const std::string& window, const std::string& frame, const RECTL& box) {
  assert(!frame.empty() && !isEmpty(box) && "a selected frame has a name and a box");
  fWindow = window;
  fFrame = frame;
  fBox = fShown = box;
  fDrag.reset();
  CheckAfterChange(*this, 1);
}

void Selection::Clear() {
  fWindow.clear();
  fFrame.clear();
  fDrag.reset(); // [E1]
  CheckAfterChange(*this, 1);
}

void Selection::Follow(const RECTL& box) {
  if (IsEmpty() || fDrag)
    return;
  assert(!isEmpty(box) && "[E2] a frame shown has a box");
  fBox = fShown = box; // [E3]
  CheckAfterChange(*this, 1);
}

std::optional<Grip> Selection::GripAt(POINTL where) const {
  if (IsEmpty())
    return std::nullopt;
  for (const HandleSpot& spot : kHandles)
    if (holds(handleBox(spot, fShown), where))
      return spot.grip;
  if (holds(fShown, where))
    return Grip::kBody;
  return std::nullopt;
}

void Selection::BeginDrag(Grip grip, POINTL from) {
  assert(!IsEmpty() && "[E1] a drag is of the selected frame");
  fDrag = Drag{grip, from};
  CheckAfterChange(*this, 1);
}

void Selection::DragTo(POINTL to) {
  if (!fDrag)
    return;
  const LONG dx = to.x - fDrag->from.x, dy = to.y - fDrag->from.y;
  if (fDrag->grip == Grip::kBody) {
    fShown = {fBox.xLeft + dx, fBox.yBottom + dy, fBox.xRight + dx, fBox.yTop + dy};
  } else {
    const HandleSpot& spot = spotOf(fDrag->grip);
    fShown = fBox;
    // [E2]: each edge stops a pixel short of the one opposite.
    if (spot.column == 0)
      fShown.xLeft = std::min(fBox.xLeft + dx, fBox.xRight - 1);
    if (spot.column == 2)
      fShown.xRight = std::max(fBox.xRight + dx, fBox.xLeft + 1);
    if (spot.row == 0)
      fShown.yBottom = std::min(fBox.yBottom + dy, fBox.yTop - 1);
    if (spot.row == 2)
      fShown.yTop = std::max(fBox.yTop + dy, fBox.yBottom + 1);
  }
  CheckAfterChange(*this, 1);
}

std::optional<SelectionChange> Selection::FinishDrag() {
  if (!fDrag)
    return std::nullopt;
  const Grip grip = fDrag->grip;
  const RECTL shown = fShown;
  CancelDrag();
  if (sameBox(shown, fBox))
    return std::nullopt;
  return SelectionChange{grip,
                         {shown.xLeft - fBox.xLeft, shown.yBottom - fBox.yBottom},
                         {shown.xRight - shown.xLeft, shown.yTop - shown.yBottom}};
}

void Selection::CancelDrag() {
  fDrag.reset();
  fShown = fBox; // [E3]
  CheckAfterChange(*this, 1);
}

void Selection::Draw(PixelSurface& pixels) const {
  if (IsEmpty())
    return;
  const RECTL& box = fShown;
  fill(pixels, {box.xLeft, box.yBottom, box.xRight, box.yBottom + 1}, kSelectionColour);
  fill(pixels, {box.xLeft, box.yTop - 1, box.xRight, box.yTop}, kSelectionColour);
  fill(pixels, {box.xLeft, box.yBottom, box.xLeft + 1, box.yTop}, kSelectionColour);
  fill(pixels, {box.xRight - 1, box.yBottom, box.xRight, box.yTop}, kSelectionColour);
  for (const HandleSpot& spot : kHandles)
    fill(pixels, handleBox(spot, box), kSelectionColour);
}

void Selection::CheckInvariants() const {
  assert((!fDrag || !IsEmpty()) && "[E1] a drag is under way only while a frame is selected");
  assert((IsEmpty() || (!isEmpty(fBox) && !isEmpty(fShown))) &&
         "[E2] a selected frame's box and the box shown are not empty");
  assert((fDrag || sameBox(fShown, fBox)) && "[E3] without a drag the box shown is the frame's");
}
