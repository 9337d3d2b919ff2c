//===- framework/KVLPlatGraphics.cpp - Shapes and transforms --------------===//
//
// Invariant: a shape's fRegion is a live region that the shape alone owns,
// from construction to destruction.
//
//===----------------------------------------------------------------------===//

#include "framework/KVLPlatGraphics.h"

#include <cassert>

namespace {

// Wraps PM regions as shapes and 3 by 3 matrices as transforms. A transform keeps whole numbers,
// so 1 means one, and only ToFixedMatrix scales them by this factor, just before Transform hands
// the matrix to the region call. Changes to a shape are written into its one region, so its handle
// stays the same, and they raise fChanges.
constexpr FIXED kFixedOne = 65536;

HRGN createRegion(const RECTL* rect) {
  HRGN region = GpiCreateRegion(NULLHANDLE, rect ? 1 : 0, rect);
  assert(region != NULLHANDLE && "a region could not be made");
  return region;
}

/// a * b + c * d + e in 64 bits, keeping the low 32 bits as coordinates do.
LONG dot(LONG a, LONG b, LONG c, LONG d, LONG e) {
  return static_cast<LONG>(std::int64_t{a} * b + std::int64_t{c} * d + e);
}

// Multiplies unsigned, so a large factor wraps instead of overflowing a signed type: 2 gives
// 131072, -1 gives -65536.
FIXED wholeToFixed(FIXED whole) {
  return static_cast<FIXED>(static_cast<std::uint32_t>(whole) * static_cast<std::uint32_t>(kFixedOne));
}

} // namespace

KVLPlatTransform::KVLPlatTransform() : fMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1} {}

KVLPlatTransform KVLPlatTransform::Translation(LONG dx, LONG dy) {
  KVLPlatTransform translation;
  translation.fMatrix.lM31 = dx;
  translation.fMatrix.lM32 = dy;
  return translation;
}

// Applies this transform first, then `then`. Moving by (10, 0) and then doubling gives lM31 = 10 *
// 2 = 20, so x = 1 goes to 1 * 2 + 20 = 22, the same as (1 + 10) * 2.
KVLPlatTransform KVLPlatTransform::ComposedWith(const KVLPlatTransform& then) const {
  const MATRIXLF& a = fMatrix;
  const MATRIXLF& b = then.fMatrix;
  // Row vectors: (x, y, 1) * A * B.
  KVLPlatTransform result;
  MATRIXLF& m = result.fMatrix;
  m.fxM11 = dot(a.fxM11, b.fxM11, a.fxM12, b.fxM21, 0);
  m.fxM12 = dot(a.fxM11, b.fxM12, a.fxM12, b.fxM22, 0);
  m.fxM21 = dot(a.fxM21, b.fxM11, a.fxM22, b.fxM21, 0);
  m.fxM22 = dot(a.fxM21, b.fxM12, a.fxM22, b.fxM22, 0);
  m.lM31 = dot(a.lM31, b.fxM11, a.lM32, b.fxM21, b.lM31);
  m.lM32 = dot(a.lM31, b.fxM12, a.lM32, b.fxM22, b.lM32);
  return result;
}

POINTL KVLPlatTransform::TransformPoint(POINTL pt) const {
  const MATRIXLF& m = fMatrix;
  return {dot(pt.x, m.fxM11, pt.y, m.fxM21, m.lM31), dot(pt.x, m.fxM12, pt.y, m.fxM22, m.lM32)};
}

// Scales only the four factors; the offsets lM31 and lM32 are plain LONGs in a MATRIXLF and stay
// whole.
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
    // A null source leaves a rectangle without area. SetRectangle counts too, so fChanges rises by
    // two here: it shows that the shape changed, not how often.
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
  // Null means no limit here, so the shape stays as it is, unlike in CopyFrom.
  if (!other)
    return;
  ++fChanges;
  GpiCombineRegion(NULLHANDLE, fRegion, fRegion, other->fRegion, CRGN_AND);
}

void KVLPlatShape::SetRectangle(const RECTL& rect) {
  ++fChanges;
  HRGN replacement = createRegion(&rect);
  // Copying into fRegion, not swapping handles, keeps a handle from GetPlatformShape usable; the
  // temporary region is then freed.
  GpiCombineRegion(NULLHANDLE, fRegion, replacement, NULLHANDLE, CRGN_COPY);
  GpiDestroyRegion(NULLHANDLE, replacement);
}

// The shape still owns the region it returns, so the caller must not destroy it.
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
