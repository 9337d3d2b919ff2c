//===- framework/KVLPlatGraphics.cpp - Shapes and transforms --------------===//
//
// Invariant: a shape's fRegion is a live region that the shape alone owns,
// from construction to destruction.
//
//===----------------------------------------------------------------------===//

#include "framework/KVLPlatGraphics.h"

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

} // namespace

KVLPlatTransform::KVLPlatTransform() : fMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1} {}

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

KVLPlatShape::KVLPlatShape() : fRegion(createRegion(nullptr)) {}

KVLPlatShape::KVLPlatShape(const RECTL& rect) : fRegion(createRegion(&rect)) {}

KVLPlatShape::~KVLPlatShape() {
  [[maybe_unused]] BOOL destroyed = GpiDestroyRegion(NULLHANDLE, fRegion);
  assert(destroyed && "a shape's region is still selected as a clip region");
}

void KVLPlatShape::CopyFrom(KVLPlatShape* source) {
  ++fChanges;
  if (!source) {
    SetRectangle({0, 0, 0, 0});
    return;
  }
  GpiCombineRegion(NULLHANDLE, fRegion, source->fRegion, NULLHANDLE, CRGN_COPY);
}

void KVLPlatShape::Transform(KVLPlatTransform* transform) {
  if (!transform)
    return;
  ++fChanges;
  MATRIXLF fixed = transform->ToFixedMatrix();
  KvTransformRegion(fRegion, &fixed);
}

void KVLPlatShape::Intersect(KVLPlatShape* other) {
  if (!other)
    return;
  ++fChanges;
  GpiCombineRegion(NULLHANDLE, fRegion, fRegion, other->fRegion, CRGN_AND);
}

void KVLPlatShape::SetRectangle(const RECTL& rect) {
  ++fChanges;
  HRGN replacement = createRegion(&rect);
  GpiCombineRegion(NULLHANDLE, fRegion, replacement, NULLHANDLE, CRGN_COPY);
  GpiDestroyRegion(NULLHANDLE, replacement);
}

HRGN KVLPlatShape::GetPlatformShape(KVLGraphicsSystem system) {
  return system == kKVLOS2PM ? fRegion : NULLHANDLE;
}

RECTL KVLPlatShape::GetBoundingBox() const {
  RECTL box{};
  GpiQueryRegionBox(NULLHANDLE, fRegion, &box);
  return box;
}

bool KVLPlatShape::IsEmpty() const {
  RECTL box{};
  return GpiQueryRegionBox(NULLHANDLE, fRegion, &box) == RGN_NULL;
}

bool KVLPlatShape::ContainsPoint(POINTL pt) const {
  return GpiPtInRegion(NULLHANDLE, fRegion, &pt) == PRGN_INSIDE;
}
