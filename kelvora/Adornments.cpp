//===- kelvora/Adornments.cpp - What the framework draws over the parts ---===//

#include "Adornments.h"

#include "framework/Arbitrator.h"
#include "framework/Session.h"
#include "framework/Windows.h"
#include "kvl/KVLFrame.h"
#include "kvl/KVLStdProps.h"

#include <algorithm>

namespace {

/// The part of the window where `facet` shows its frame, in window pixels
/// (exclusive at xRight and yTop).
RECTL visibleBox(Facet& facet) {
  // The outline follows the clip shape's bounding box, so a clip that is not a rectangle is still
  // marked by one. The offset shifts it: xLeft 0 and xRight 50 with an offset of 20 become 20 and
  // 70.
  RECTL box = facet.GetAggregateClipShape()->GetBoundingBox();
  POINTL offset = facet.GetOffset();
  return {box.xLeft + offset.x, box.yBottom + offset.y, box.xRight + offset.x, box.yTop + offset.y};
}

void fillRect(PixelSurface& pixels, LONG left, LONG bottom, LONG right, LONG top,
              std::uint32_t colour) {
  // Clipping to the surface can turn a range round: a box from -20 to -5 becomes 0 to -5. The
  // std::max in the fill then makes its end equal its start, so nothing is written.
  left = std::max<LONG>(left, 0);
  bottom = std::max<LONG>(bottom, 0);
  right = std::min<LONG>(right, pixels.Width());
  top = std::min<LONG>(top, pixels.Height());
  for (LONG y = bottom; y < top; ++y)
    std::fill(pixels.Row(y) + left, pixels.Row(y) + std::max(left, right), colour);
}

/// A band `width` pixels wide just inside the edge of `box`.
void frameRect(PixelSurface& pixels, const RECTL& box, int width, std::uint32_t colour) {
  // Without this, a box of no width would still get its left and right bands painted.
  if (box.xRight <= box.xLeft || box.yTop <= box.yBottom)
    return;
  fillRect(pixels, box.xLeft, box.yBottom, box.xRight, box.yBottom + width, colour);
  fillRect(pixels, box.xLeft, box.yTop - width, box.xRight, box.yTop, colour);
  fillRect(pixels, box.xLeft, box.yBottom, box.xLeft + width, box.yTop, colour);
  fillRect(pixels, box.xRight - width, box.yBottom, box.xRight, box.yTop, colour);
}

} // namespace

PixelSurface AdornedPixels(Session& session, Window& window) {
  PixelSurface pixels = window.GetSurface();
  KVLFrame* root = window.GetRootFrame();
  for (Facet* facet : window.GetFacets())
    if (facet->GetFrame() != root)
      frameRect(pixels, visibleBox(*facet), 1, kFrameOutlineColour);
  // Drawn after the outlines, so the border covers the active frame's own outline. The root frame,
  // skipped above, can get this border too.
  KVLFrame* active =
      session.GetFocusArbitrator().GetFocusOwner(session.Tokenize(kKVLSelectionFocus));
  if (Facet* facet = active ? window.FindFacet(active) : nullptr)
    frameRect(pixels, visibleBox(*facet), kActiveBorderWidth, kActiveBorderColour);
  return pixels;
}
