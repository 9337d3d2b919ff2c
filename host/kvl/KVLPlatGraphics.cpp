//===- kvl/KVLPlatGraphics.cpp - Shapes and transforms --------------------===//
//
// Invariants:
//  [B1] A shape is either a rectangle (fRegion is NULLHANDLE, fRect holds it,
//       all zeros when empty) or a live region that the shape alone owns
//       (fRect unused). A shape never goes back from a region to a rectangle:
//       whoever has its handle may have selected it.
//  [B2] Rectangle operations give exactly what the region operations would:
//       an empty rectangle is all zeros, as an empty region's box is.
//  [B3] The spare shape blocks are at most kMaxSpareShapes, each from the
//       global operator new for sizeof(KVLPlatShape), each once, and held by
//       no shape.
//
//===----------------------------------------------------------------------===//

#include "kvl/KVLPlatGraphics.h"

#include "pm/GpiHost.h"
#include "support/ScopeExit.h"
#include "support/SelfCheck.h"

#include <algorithm>
#include <cassert>

namespace {

constexpr FIXED kFixedOne = 65536;

HRGN createRegion(const RECTL* rect) {
  HRGN region = GpiCreateRegion(NULLHANDLE, rect ? 1 : 0, rect);
  assert(region != NULLHANDLE && "a region could not be made");
  return region;
}

/// whole * 65536, keeping the low 32 bits (as a shift left by 16 would).
FIXED wholeToFixed(FIXED whole) {
  return static_cast<FIXED>(static_cast<std::uint32_t>(whole) *
                            static_cast<std::uint32_t>(kFixedOne));
}

/// The memory of shapes dropped lately, for the next shapes made (one
/// thread uses the graphics objects). Constant-initialised, so it is
/// destroyed after every shape that static objects made at run time hold.
class SpareShapes {
public:
  constexpr SpareShapes() = default;
  SpareShapes(const SpareShapes&) = delete;
  SpareShapes& operator=(const SpareShapes&) = delete;
  ~SpareShapes() {
    while (fCount > 0)
      ::operator delete(fBlocks[--fCount]);
  }

  /// A block for a shape: a spare one, or a new one.
  void* Take() {
    return fCount > 0 ? fBlocks[--fCount] : ::operator new(sizeof(KVLPlatShape)); // [B3]
  }
  /// Keeps `block` for the next shape while there is room, else frees it.
  void Give(void* block) {
    if (fCount < kMaxSpareShapes)
      fBlocks[fCount++] = block;
    else
      ::operator delete(block);
  }

  /// Asserts [B3]; `shape` (a live one) is not among the spare blocks.
  void CheckHolds(const KVLPlatShape& shape) const {
    assert(fCount <= kMaxSpareShapes && "[B3] at most kMaxSpareShapes spare blocks");
    for (std::size_t at = 0; at < fCount; ++at) {
      assert(fBlocks[at] && fBlocks[at] != &shape && "[B3] a spare block is held by no shape");
      assert(std::find(fBlocks, fBlocks + at, fBlocks[at]) == fBlocks + at &&
             "[B3] a spare block is kept once");
    }
  }

private:
  static constexpr std::size_t kMaxSpareShapes = 16;
  void* fBlocks[kMaxSpareShapes] = {};
  std::size_t fCount = 0;
};

constinit SpareShapes gSpareShapes;

} // namespace

void* KVLPlatShape::operator new(std::size_t size) {
  return size == sizeof(KVLPlatShape) ? gSpareShapes.Take() : ::operator new(size);
}

void KVLPlatShape::operator delete(void* block, std::size_t size) noexcept {
  if (size == sizeof(KVLPlatShape))
    gSpareShapes.Give(block);
  else
    ::operator delete(block);
}

KVLPlatTransform::KVLPlatTransform() : fMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1} {}

KVLPlatTransform::~KVLPlatTransform() = default;

MATRIXLF* KVLPlatTransform::GetPlatformTransform() { return &fMatrix; }

KVLPlatTransform KVLPlatTransform::Translation(LONG dx, LONG dy) {
  KVLPlatTransform translation;
  translation.fMatrix.lM31 = dx;
  translation.fMatrix.lM32 = dy;
  return translation;
}

MATRIXLF KVLPlatTransform::ToFixedMatrix() const {
  MATRIXLF fixed = fMatrix;
  fixed.fxM11 = wholeToFixed(fixed.fxM11);
  fixed.fxM12 = wholeToFixed(fixed.fxM12);
  fixed.fxM21 = wholeToFixed(fixed.fxM21);
  fixed.fxM22 = wholeToFixed(fixed.fxM22);
  return fixed;
}

namespace {

bool isEmptyRect(const RECTL& rect) {
  return rect.xLeft >= rect.xRight || rect.yBottom >= rect.yTop;
}

/// `rect`, or all zeros when it is empty ([B2]).
RECTL normalized(const RECTL& rect) { return isEmptyRect(rect) ? RECTL{} : rect; }

[[maybe_unused]] bool isAllZeros(const RECTL& rect) {
  return rect.xLeft == 0 && rect.yBottom == 0 && rect.xRight == 0 && rect.yTop == 0;
}

/// Checks `shape`'s invariants when the changing call it is made in is
/// done, whichever way that call returns.
auto checkedOnReturn(const KVLPlatShape& shape) {
  return ScopeExit([&shape] { CheckAfterChange(shape, 1); });
}

RECTL intersection(const RECTL& a, const RECTL& b) {
  return normalized({std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom),
                     std::min(a.xRight, b.xRight), std::min(a.yTop, b.yTop)});
}

} // namespace

KVLPlatShape::KVLPlatShape() = default;

KVLPlatShape::KVLPlatShape(const RECTL& rect) : fRect(normalized(rect)) {
  CheckAfterChange(*this, 1);
}

KVLPlatShape::~KVLPlatShape() {
  if (fRegion == NULLHANDLE)
    return;
  [[maybe_unused]] BOOL destroyed = GpiDestroyRegion(NULLHANDLE, fRegion);
  assert(destroyed && "a shape's region is still selected as a clip region");
}

HRGN KVLPlatShape::Region() {
  if (fRegion == NULLHANDLE) {
    fRegion = createRegion(isEmptyRect(fRect) ? nullptr : &fRect); // [B1]
    CheckAfterChange(*this, 1);
  }
  return fRegion;
}

void KVLPlatShape::CopyFrom(KVLPlatShape* source) {
  const auto checked = checkedOnReturn(*this);
  if (!source) {
    SetRectangle({0, 0, 0, 0});
    return;
  }
  if (source->fRegion == NULLHANDLE) {
    SetRectangle(source->fRect);
    return;
  }
  ++fChanges;
  GpiCombineRegion(NULLHANDLE, Region(), source->fRegion, NULLHANDLE, CRGN_COPY);
}

void KVLPlatShape::Transform(KVLPlatTransform* transform) {
  const auto checked = checkedOnReturn(*this);
  if (!transform)
    return;
  ++fChanges;
  const MATRIXLF fixed = transform->ToFixedMatrix();
  if (fRegion == NULLHANDLE) { // [B2]: as the region of the rectangle would map
    fRect = KvTransformRectangle(fRect, fixed);
    return;
  }
  KvTransformRegion(fRegion, &fixed);
}

void KVLPlatShape::Intersect(KVLPlatShape* other) {
  const auto checked = checkedOnReturn(*this);
  if (!other)
    return;
  ++fChanges;
  if (fRegion == NULLHANDLE && other->fRegion == NULLHANDLE) {
    fRect = intersection(fRect, other->fRect);
    return;
  }
  GpiCombineRegion(NULLHANDLE, Region(), Region(), other->Region(), CRGN_AND);
}

void KVLPlatShape::Subtract(KVLPlatShape* other) {
  const auto checked = checkedOnReturn(*this);
  if (!other)
    return;
  ++fChanges;
  if (fRegion == NULLHANDLE && other->fRegion == NULLHANDLE &&
      isEmptyRect(intersection(fRect, other->fRect)))
    return; // nothing to take out: the rectangle stays one
  GpiCombineRegion(NULLHANDLE, Region(), Region(), other->Region(), CRGN_DIFF);
}

void KVLPlatShape::SetRectangle(const RECTL& rect) {
  const auto checked = checkedOnReturn(*this);
  ++fChanges;
  if (fRegion == NULLHANDLE) {
    fRect = normalized(rect);
    return;
  }
  HRGN replacement = createRegion(&rect); // [B1]: a region stays one, its handle the same
  GpiCombineRegion(NULLHANDLE, fRegion, replacement, NULLHANDLE, CRGN_COPY);
  GpiDestroyRegion(NULLHANDLE, replacement);
}

HRGN KVLPlatShape::GetPlatformShape(KVLGraphicsSystem system) {
  return system == kKVLOS2PM ? Region() : NULLHANDLE;
}

HRGN KVLPlatShape::GetRegion() { return GetPlatformShape(kKVLOS2PM); }

RECTL KVLPlatShape::GetBoundingBox() const {
  if (fRegion == NULLHANDLE)
    return fRect;
  RECTL box{};
  GpiQueryRegionBox(NULLHANDLE, fRegion, &box);
  return box;
}

bool KVLPlatShape::IsEmpty() const {
  if (fRegion == NULLHANDLE)
    return isEmptyRect(fRect);
  RECTL box{};
  return GpiQueryRegionBox(NULLHANDLE, fRegion, &box) == RGN_NULL;
}

bool KVLPlatShape::IsRectangle() const {
  if (fRegion == NULLHANDLE)
    return true;
  RECTL box{};
  return GpiQueryRegionBox(NULLHANDLE, fRegion, &box) != RGN_COMPLEX;
}

bool KVLPlatShape::ContainsPoint(POINTL pt) const {
  if (fRegion == NULLHANDLE)
    return pt.x >= fRect.xLeft && pt.x < fRect.xRight && pt.y >= fRect.yBottom && pt.y < fRect.yTop;
  return GpiPtInRegion(NULLHANDLE, fRegion, &pt) == PRGN_INSIDE;
}

void KVLPlatShape::CheckInvariants() const {
  [[maybe_unused]] RECTL box{};
  assert((fRegion != NULLHANDLE || !isEmptyRect(fRect) || isAllZeros(fRect)) &&
         "[B2] an empty rectangle shape is all zeros");
  assert((fRegion == NULLHANDLE || GpiQueryRegionBox(NULLHANDLE, fRegion, &box) != RGN_ERROR) &&
         "[B1] a shape's region is live");
  gSpareShapes.CheckHolds(*this);
}
