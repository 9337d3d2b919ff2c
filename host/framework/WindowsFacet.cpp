//===- framework/WindowsFacet.cpp - A facet and its clip ------------------===//
//
// A facet keeps its clip and makes it again only when what it was made from
// has changed ([W6], [W15]); it is on its frame's list of facets while it
// lives ([W11]).
//
//===----------------------------------------------------------------------===//

#include "framework/Windows.h"

#include "framework/Frame.h"
#include "framework/Limits.h"
#include "framework/WindowsFacets.h"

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

POINTL translationOf(const KVLPlatTransform& transform) {
  const MATRIXLF matrix = transform.ToFixedMatrix(); // the translation stays as it is
  return {matrix.lM31, matrix.lM32};
}

RECTL shifted(const RECTL& rect, POINTL by) {
  return {rect.xLeft + by.x, rect.yBottom + by.y, rect.xRight + by.x, rect.yTop + by.y};
}

bool meets(const RECTL& a, const RECTL& b) {
  return std::max(a.xLeft, b.xLeft) < std::min(a.xRight, b.xRight) &&
         std::max(a.yBottom, b.yBottom) < std::min(a.yTop, b.yTop);
}

/// Makes `into` the shape `from` moved by `by`, a rectangle while `from` is
/// one (a transform would make it a region).
void copyShifted(KVLPlatShape& into, KVLPlatShape& from, POINTL by) {
  if (from.IsRectangle()) {
    into.SetRectangle(from.IsEmpty() ? RECTL{} : shifted(from.GetBoundingBox(), by));
    return;
  }
  into.CopyFrom(&from);
  KVLPlatTransform move = KVLPlatTransform::Translation(by.x, by.y);
  into.Transform(&move);
}

bool sameRect(const RECTL& a, const RECTL& b) {
  return a.xLeft == b.xLeft && a.yBottom == b.yBottom && a.xRight == b.xRight && a.yTop == b.yTop;
}

/// Whether `a` and `b` cover the same points.
bool isSameShape(KVLPlatShape& a, KVLPlatShape& b) {
  if (a.IsRectangle() && b.IsRectangle())
    return sameRect(a.GetBoundingBox(), b.GetBoundingBox());
  KVLPlatShape rest;
  rest.CopyFrom(&a);
  rest.Subtract(&b);
  if (!rest.IsEmpty())
    return false;
  rest.CopyFrom(&b);
  rest.Subtract(&a);
  return rest.IsEmpty();
}

} // namespace

Facet::Facet(Window& window, Frame* frame, POINTL offset, std::string name, std::uint64_t level)
    : fWindow(window), fFrame(frame), fNextOfFrame(frame->fFacets), fName(std::move(name)),
      fLevel(level), fTransform(KVLPlatTransform::Translation(offset.x, offset.y)) {
  frame->fFacets = this; // [W11]
}

Facet::Facet(Facet& containing, Frame* frame, std::uint64_t level)
    : fWindow(containing.fWindow), fFrame(frame), fNextOfFrame(frame->fFacets), fLevel(level),
      fContaining(&containing), fNest(std::make_unique<Nest>()) {
  fNest->external = *frame->GetExternalTransform(); // [W14]
  const POINTL base = containing.GetOffset(), by = translationOf(fNest->external);
  fTransform = KVLPlatTransform::Translation(base.x + by.x, base.y + by.y);
  fFiledBox = FrameBoxOnWindow();
  frame->fFacets = this; // [W11]
}

Facet::~Facet() {
  Facet** link = &fFrame->fFacets;
  while (*link != this) {
    assert(*link && "a facet is on its frame's list while it lives");
    link = &(*link)->fNextOfFrame;
  }
  *link = fNextOfFrame; // [W11]
  if (fWindow.fTracked == this)
    fWindow.fTracked = nullptr; // [W17]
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

Facet* Facet::GetContainingFacet() { return fContaining; }

KVLPlatTransform* Facet::GetExternalTransform() {
  return fContaining ? &fNest->external : &fTransform;
}

std::vector<Facet*> Facet::GetChildren() const {
  std::vector<Facet*> children;
  if (fNest)
    for (const std::unique_ptr<Facet>& child : fNest->children)
      children.push_back(child.get());
  return children;
}

bool Facet::HasChildren() const { return fNest && !fNest->children.empty(); }

Facet::Nest& Facet::OwnNest() {
  if (!fNest)
    fNest = std::make_unique<Nest>();
  return *fNest;
}

std::uint64_t Facet::ClipGeneration() const { return fNest ? fNest->clipGeneration : 0; }

POINTL Facet::GetOffset() const { return translationOf(fTransform); }

bool Facet::Contains(POINTL where) const {
  const KVLPlatShape& clip = CurrentClip(); // [W6]
  if (!fClipBox.Holds(where))
    return false;
  // Inside the clip's box, which is inside the window: no sum leaves the
  // range. A clip with no region (most) answers from its rectangle.
  const POINTL offset = GetOffset();
  return clip.ContainsPoint({where.x - offset.x, where.y - offset.y});
}

std::uint64_t Facet::ClipChangesNow() const {
  std::uint64_t changes = fFrame->GetFrameShape()->GetChangeCount() + fClip.GetChangeCount();
  if (fContaining) {
    fContaining->CurrentClip(); // [W15]: its generation is current
    changes += fContaining->ClipGeneration() + fNest->recuts;
  } else {
    changes += fWindow.fSizeChanges;
  }
  return changes;
}

KVLPlatShape& Facet::CurrentClip() const {
  if (fClipMadeAt == ClipChangesNow())
    return fClip; // [W6]
  const POINTL offset = GetOffset();
  if (fContaining) {
    // [W15]: the generation grows only when the content changes, so that the
    // facets below remake theirs only then, and ClipShapeChanged goes only
    // to the facets whose clips did change.
    const bool made = fClipMadeAt != kClipNeverMade;
    KVLPlatShape fresh;
    MakeEmbeddedClip(fresh);
    if (!made || !isSameShape(fresh, fClip)) {
      fClip.CopyFrom(&fresh);
      fNest->clipGeneration += made; // the first clip is no change
    }
  } else {
    MakeTopClip(fClip);
    if (fNest)
      ++fNest->clipGeneration;
  }
  fClipBox = windowBoxOf(fClip.GetBoundingBox(), offset);
  fClipMadeAt = ClipChangesNow(); // the clip's own changes just made included
  return fClip;
}

WindowBox Facet::CurrentBox() const {
  CurrentClip();
  return fClipBox;
}

void Facet::MakeTopClip(KVLPlatShape& clip) const {
  // The window's rectangle in frame coordinates; far offsets clamp, which
  // leaves the cut the same since no frame shape reaches past the range.
  const POINTL offset = GetOffset();
  const std::int64_t dx = offset.x, dy = offset.y;
  KVLPlatShape window(RECTL{clampToLong(-dx), clampToLong(-dy),
                            clampToLong(fWindow.GetWidth() - dx),
                            clampToLong(fWindow.GetHeight() - dy)});
  clip.CopyFrom(fFrame->GetFrameShape());
  clip.Intersect(&window);
}

void Facet::MakeEmbeddedClip(KVLPlatShape& clip) const {
  const POINTL at = translationOf(fNest->external);
  clip.CopyFrom(fFrame->GetFrameShape());
  KVLPlatShape cut;
  copyShifted(cut, fContaining->CurrentClip(), {-at.x, -at.y});
  clip.Intersect(&cut);
  const std::uint64_t level = fLevel;
  for (const Facet* above : fContaining->ChildrenMeeting(
           fFiledBox, [level](std::uint64_t sibling) { return sibling > level; })) {
    const Facet& sibling = *above;
    const POINTL there = translationOf(sibling.fNest->external);
    const POINTL delta{there.x - at.x, there.y - at.y};
    KVLPlatShape* shape = sibling.fFrame->GetFrameShape();
    if (clip.IsEmpty())
      return;
    if (!meets(shifted(shape->GetBoundingBox(), delta), clip.GetBoundingBox()))
      continue; // most siblings lie elsewhere: no region work for them
    copyShifted(cut, *shape, delta);
    clip.Subtract(&cut);
  }
}

WindowBox Facet::FrameBoxOnWindow() const {
  const RECTL box = fFrame->GetFrameShape()->GetBoundingBox();
  const POINTL offset = GetOffset();
  const auto cut = [](std::int64_t value, LONG side) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, 0, side));
  };
  const LONG width = fWindow.GetWidth(), height = fWindow.GetHeight();
  WindowBox onWindow{cut(std::int64_t{box.xLeft} + offset.x, width),
                     cut(std::int64_t{box.yBottom} + offset.y, height),
                     cut(std::int64_t{box.xRight} + offset.x, width),
                     cut(std::int64_t{box.yTop} + offset.y, height)};
  if (onWindow.xLeft >= onWindow.xRight || onWindow.yBottom >= onWindow.yTop)
    return WindowBox{};
  return onWindow;
}

Facet* Facet::TopmostChildAt(POINTL where) const {
  if (!fNest)
    return nullptr;
  if (fNest->childGrid) // [W15]: among many children a click looks at few
    return fNest->childGrid->Topmost(where,
                                     [where](Facet* child) { return child->Contains(where); });
  for (auto child = fNest->children.rbegin(); child != fNest->children.rend(); ++child)
    if ((*child)->fFiledBox.Holds(where) && (*child)->Contains(where))
      return child->get();
  return nullptr;
}

void Facet::TakeExternalTransform() {
  fNest->external = *fFrame->GetExternalTransform(); // [W14]
  PlaceOnContaining(*this);
  ForEachBelow(PlaceOnContaining);
}

void Facet::MoveTopTo(POINTL offset) {
  assert(!fContaining && "only a top facet moves to a window point");
  fTransform = KVLPlatTransform::Translation(offset.x, offset.y);
  fClipMadeAt = kClipNeverMade; // [W6]: the window cuts the shape elsewhere now
  ForEachBelow(PlaceOnContaining);
}

void Facet::PlaceOnContaining(Facet& facet) {
  const POINTL base = facet.fContaining->GetOffset(), by = translationOf(facet.fNest->external);
  facet.fTransform = KVLPlatTransform::Translation(base.x + by.x, base.y + by.y); // [W14]
  ++facet.fNest->recuts; // its clip's box on the window moved with it
}

void Facet::CheckTree(int depth, std::size_t& embedded) const {
  assert(depth <= kMaxEmbeddingDepth && "[W16] a path down the tree is at most the depth limit");
  if (!fContaining) {
    KVLPlatShape fresh;
    MakeTopClip(fresh);
    assert(isSameShape(fresh, CurrentClip()) &&
           "[W6] a top facet's clip is its frame's shape cut to the window as they are now");
  }
  if (!fNest)
    return;
  const std::vector<Frame*>& frames = fFrame->GetEmbeddedFrames();
  std::size_t matched = 0;
  const Facet* below = nullptr;
  for (const std::unique_ptr<Facet>& child : fNest->children) {
    ++embedded;
    assert(child->fContaining == this && &child->fWindow == &fWindow &&
           child->fFrame->GetContainingFrame() == fFrame &&
           "[W12] a child shows a frame embedded in its containing facet's frame");
    assert((!below || below->fLevel < child->fLevel) && child->fLevel < fNest->nextChildLevel &&
           "[W12] children ascend by level");
    while (matched < frames.size() && frames[matched] != child->fFrame)
      ++matched;
    assert(matched < frames.size() && "[W13] children follow their frames' order");
    ++matched;
    [[maybe_unused]] const POINTL by = translationOf(child->fNest->external),
                                  at = child->GetOffset();
    [[maybe_unused]] const POINTL expected = child->fFrame->GetExternalOffset(), base = GetOffset();
    assert(by.x == expected.x && by.y == expected.y && at.x == base.x + by.x &&
           at.y == base.y + by.y && "[W14] a child is placed by its frame's external transform");
    KVLPlatShape fresh;
    child->MakeEmbeddedClip(fresh);
    assert(isSameShape(fresh, child->CurrentClip()) &&
           "[W15] a child's clip is its frame shape cut by its containing clip and siblings above");
    assert(child->fFiledBox == child->FrameBoxOnWindow() &&
           "[W15] a child is filed under its frame box on the window");
    assert(child->fFrame->GetRefCount() > 0 && "[W3] the window holds a reference on its frames");
    assert(OfFrameIn(*child->fFrame, fWindow) == child.get() &&
           "[W11] a facet is on its frame's list of facets");
    child->CheckTree(depth + 1, embedded);
    below = child.get();
  }
  if (const std::unique_ptr<FacetGrid>& grid = fNest->childGrid)
    grid->CheckFiled([&](auto visit) {
      for (const std::unique_ptr<Facet>& child : fNest->children)
        visit(*child, child->fFiledBox);
    });
  (void)below;
  (void)matched;
}
