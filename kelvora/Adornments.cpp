//===- kelvora/Adornments.cpp - What the framework draws over the parts ---===//

#include "Adornments.h"

#include "framework/Arbitrator.h"
#include "framework/Session.h"
#include "framework/Windows.h"
#include "kvl/KVLFrame.h"
#include "kvl/KVLPart.h"
#include "kvl/KVLStdProps.h"
#include "part/KV_Part.h"

#include <algorithm>
#include <memory>

namespace {

/// Paints adornments of one facet: only on the window's pixels where the
/// facet's frame shows, so that a frame covered by a sibling above it, or
/// reaching out of its containing frame, is not marked over what covers it.
class FacetPainter {
public:
  FacetPainter(PixelSurface& pixels, Facet& facet)
      : fPixels(pixels), fClip(*facet.GetAggregateClipShape()), fOffset(facet.GetOffset()),
        fClipIsBox(fClip.IsRectangle()) {}

  /// A band `width` pixels wide just inside the edge of `box` (window
  /// pixels, exclusive at xRight and yTop).
  void Band(const RECTL& box, int width, std::uint32_t colour) {
    if (box.xRight <= box.xLeft || box.yTop <= box.yBottom)
      return;
    Fill(box.xLeft, box.yBottom, box.xRight, box.yBottom + width, colour);
    Fill(box.xLeft, box.yTop - width, box.xRight, box.yTop, colour);
    Fill(box.xLeft, box.yBottom, box.xLeft + width, box.yTop, colour);
    Fill(box.xRight - width, box.yBottom, box.xRight, box.yTop, colour);
  }

private:
  void Fill(LONG left, LONG bottom, LONG right, LONG top, std::uint32_t colour) {
    left = std::max<LONG>(left, 0);
    bottom = std::max<LONG>(bottom, 0);
    right = std::max(left, std::min<LONG>(right, fPixels.Width()));
    top = std::min<LONG>(top, fPixels.Height());
    for (LONG y = bottom; y < top; ++y) {
      std::uint32_t* row = fPixels.Row(y);
      if (fClipIsBox) { // the box lies inside the clip's bounding box
        std::fill(row + left, row + right, colour);
        continue;
      }
      for (LONG x = left; x < right; ++x)
        if (fClip.ContainsPoint({x - fOffset.x, y - fOffset.y}))
          row[x] = colour;
    }
  }

  PixelSurface& fPixels;
  KVLPlatShape& fClip;
  POINTL fOffset;
  bool fClipIsBox;
};

/// The box of `facet`'s frame that its adornments go round, in window
/// pixels: the bounding box of where the frame shows, and for an embedded
/// frame of that cut by the border shape its containing part answers to
/// AdjustBorderShape, when it answers one (no answer: nothing more is cut).
RECTL adornedBox(Environment* ev, Facet& facet) {
  KVLPlatShape border;
  border.CopyFrom(facet.GetAggregateClipShape());
  KVLFrame* frame = facet.GetFrame();
  if (KVLFrame* containing = frame->GetContainingFrame()) {
    KVLPlatShape asked;
    asked.CopyFrom(frame->GetFrameShape());
    // A new shape in the frame's coordinates, which the caller deletes.
    std::unique_ptr<KVLPlatShape> answer(
        containing->GetPart()->GetRealPart()->AdjustBorderShape(ev, frame, &asked));
    if (answer)
      border.Intersect(answer.get());
  }
  RECTL box = border.GetBoundingBox();
  POINTL offset = facet.GetOffset();
  return {box.xLeft + offset.x, box.yBottom + offset.y, box.xRight + offset.x, box.yTop + offset.y};
}

} // namespace

PixelSurface AdornedPixels(Session& session, Window& window) {
  PixelSurface pixels = window.GetSurface();
  Environment* ev = session.GetEnvironment();
  KVLFrame* root = window.GetRootFrame();
  for (Facet* facet : window.GetFacetsInDrawingOrder()) // each above what it covers
    if (facet->GetFrame() != root)
      FacetPainter(pixels, *facet).Band(adornedBox(ev, *facet), 1, kFrameOutlineColour);
  KVLFrame* active =
      session.GetFocusArbitrator().GetFocusOwner(session.Tokenize(kKVLSelectionFocus));
  if (Facet* facet = active ? window.FindFacet(active) : nullptr)
    FacetPainter(pixels, *facet)
        .Band(adornedBox(ev, *facet), kActiveBorderWidth, kActiveBorderColour);
  return pixels;
}
