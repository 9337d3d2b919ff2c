//===- framework/WindowsFacet.cpp - A facet and its clip ------------------===//
//
// A facet keeps its clip and makes it again only when what it was made from
// has changed ([W6]); it is on its frame's list of facets while it lives
// ([W11]).
//
//===----------------------------------------------------------------------===//

#include "framework/Windows.h"

#include "framework/Frame.h"
#include "framework/Limits.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

static_assert(kMaxWindowSide <= std::numeric_limits<std::int16_t>::max(),
              "a WindowBox holds any box within a window");

LONG clampToLong(std::int64_t value) {
  return static_cast<LONG>(std::clamp<std::int64_t>(value, std::numeric_limits<LONG>::min(),
                                                    std::numeric_limits<LONG>::max()));
}

/// The window box of a clip box `inFrame` (frame coordinates, cut to the
/// window) of a facet at `offset`; an empty box for an empty clip.
WindowBox windowBoxOf(const RECTL& inFrame, POINTL offset) {
  if (inFrame.xLeft >= inFrame.xRight || inFrame.yBottom >= inFrame.yTop)
    return WindowBox{};
  // Inside the window, so the sums stay in range and fit 16 bits.
  return WindowBox{static_cast<std::int16_t>(inFrame.xLeft + offset.x),
                   static_cast<std::int16_t>(inFrame.yBottom + offset.y),
                   static_cast<std::int16_t>(inFrame.xRight + offset.x),
                   static_cast<std::int16_t>(inFrame.yTop + offset.y)};
}

} // namespace

Facet::Facet(Window& window, Frame* frame, POINTL offset, std::string name, std::uint64_t level)
    : fWindow(window), fFrame(frame), fNextOfFrame(frame->fFacets), fName(std::move(name)),
      fLevel(level), fTransform(KVLPlatTransform::Translation(offset.x, offset.y)) {
  frame->fFacets = this; // [W11]
}

Facet::~Facet() {
  Facet** link = &fFrame->fFacets;
  while (*link != this) {
    assert(*link && "a facet is on its frame's list while it lives");
    link = &(*link)->fNextOfFrame;
  }
  *link = fNextOfFrame; // [W11]
}

Facet* Facet::OfFrameIn(const Frame& frame, const Window& window) {
  for (Facet* facet = frame.fFacets; facet; facet = facet->fNextOfFrame)
    if (&facet->fWindow == &window)
      return facet;
  return nullptr;
}

KVLFrame* Facet::GetFrame() { return fFrame; }

KVLPlatCanvas* Facet::GetCanvas() { return &fWindow.fCanvas; }

KVLPlatWindow* Facet::GetWindow() { return &fWindow; }

KVLPlatShape* Facet::GetAggregateClipShape() { return &CurrentClip(); }

KVLPlatTransform* Facet::GetContentTransform() { return &fTransform; }

POINTL Facet::GetOffset() const {
  const MATRIXLF matrix = fTransform.ToFixedMatrix(); // the translation stays as it is
  return {matrix.lM31, matrix.lM32};
}

bool Facet::Contains(POINTL where) const {
  const KVLPlatShape& clip = CurrentClip(); // [W6]
  if (!fClipBox.Holds(where))
    return false;
  if (fClipIsRect)
    return true;
  // Inside the clip's box, which is inside the window: no sum leaves the range.
  const POINTL offset = GetOffset();
  return clip.ContainsPoint({where.x - offset.x, where.y - offset.y});
}

Facet::ClipSource Facet::SourceNow() const {
  const KVLPlatShape* shape = fFrame->GetFrameShape();
  return {shape,
          (shape ? shape->GetChangeCount() : 0) + fWindow.fSizeChanges + fClip.GetChangeCount()};
}

KVLPlatShape& Facet::CurrentClip() const {
  const ClipSource now = SourceNow();
  if (fClipSource.shape == now.shape && fClipSource.changes == now.changes)
    return fClip; // [W6]
  // The window's rectangle in frame coordinates; far offsets clamp, which
  // leaves the cut the same since no frame shape reaches past the range.
  const POINTL offset = GetOffset();
  const std::int64_t dx = offset.x, dy = offset.y;
  KVLPlatShape window(RECTL{clampToLong(-dx), clampToLong(-dy),
                            clampToLong(fWindow.GetWidth() - dx),
                            clampToLong(fWindow.GetHeight() - dy)});
  fClip.CopyFrom(fFrame->GetFrameShape());
  fClip.Intersect(&window);
  fClipBox = windowBoxOf(fClip.GetBoundingBox(), offset);
  fClipIsRect = fClip.IsRectangle();
  fClipSource = SourceNow(); // the clip's own changes just made included
  return fClip;
}

WindowBox Facet::CurrentBox() const {
  CurrentClip();
  return fClipBox;
}
