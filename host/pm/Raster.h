//===- pm/Raster.h - Transforms and rasterisation (internal) --------------===//
///
/// \file
/// INTERNAL to the pm layer (included only by host/pm/*.cpp): the model
/// transform's arithmetic, line patterns, and boxes and lines drawn into a
/// pixel surface, cut to the surface and a clip region. No handles and no
/// presentation-space state: Gpi.cpp finds those and calls these. Drawing
/// keeps Gpi.cpp's [G4]: the cost of a call grows with the pixels it draws
/// and the boxes of the clip, never with the coordinates.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "pm/Gpi.h"
#include "pm/RegionSet.h"
#include "pm/Surface.h"

#include <cstdint>
#include <limits>
#include <span>

namespace kvpm {

inline constexpr std::int64_t kLongMin = std::numeric_limits<LONG>::min();
inline constexpr std::int64_t kLongMax = std::numeric_limits<LONG>::max();

/// `v` clamped to the LONG range.
inline std::int64_t ClampLong(std::int64_t v) {
  return v < kLongMin ? kLongMin : v > kLongMax ? kLongMax : v;
}

/// A point in device pixels; 64 bits, since a transform may carry world
/// points far beyond the LONG range.
struct DevicePoint {
  std::int64_t x, y;
};

/// A model transform made ready to map points (see Gpi.h): made once when
/// the transform changes, so that mapping each point of a drawing call
/// neither analyses the matrix nor, for the common transforms, multiplies
/// in 128 bits. A transform without rotation or shear whose scales are
/// whole numbers (translations among them) maps by one multiply and add per
/// coordinate, exactly as the general rounding formula does; any other goes
/// through that formula.
class DeviceMap {
public:
  explicit DeviceMap(const MATRIXLF& matrix);
  /// World point (x, y) through the transform.
  DevicePoint Map(std::int64_t x, std::int64_t y) const {
    if (fWholeScales)
      return {x * fScaleX + fMatrix.lM31, y * fScaleY + fMatrix.lM32};
    return MapThroughMatrix(x, y);
  }
  /// The transform it was made from.
  const MATRIXLF& Matrix() const { return fMatrix; }
  /// Whether it has no rotation or shear and whole-number scales: a mapped
  /// x then depends on x alone, a mapped y on y alone.
  bool HasWholeScales() const { return fWholeScales; }

private:
  DevicePoint MapThroughMatrix(std::int64_t x, std::int64_t y) const;

  MATRIXLF fMatrix;
  bool fWholeScales;              // no rotation or shear, whole-number scales
  std::int64_t fScaleX, fScaleY; // the scales when fWholeScales
};

/// a * b, row vectors: a point goes through a first, then through b.
/// Elements beyond the LONG range are clamped to it.
MATRIXLF Compose(const MATRIXLF& a, const MATRIXLF& b);

/// The bounding box of `box`'s corners mapped through `map`, clamped to
/// the LONG range.
Box MapBox(const DeviceMap& map, const Box& box);

/// A line type as runs of device pixels along the major axis: on, off, on,
/// off, ... A solid line is one "on" run repeated.
struct Pattern {
  std::span<const int> runs;
  int period; // the sum of the runs
  bool invisible;
};

/// The pattern of a line type; an unknown one draws solid.
Pattern PatternOf(LONG lineType);

/// Where drawing may put pixels, and in what colour.
struct Target {
  PixelSurface* surface;
  const RegionSet* clip; // nullptr: no clip region, the whole surface
  bool clipsEverything;  // the selected clip region has been destroyed
  std::uint32_t rgb;

  /// Calls visit(box) for each box of the surface within the clip that
  /// meets `area`, cut to `area`.
  template <class Visit> void ForEachVisibleBox(const Box& area, Visit&& visit) const {
    if (clipsEverything)
      return;
    const Box onSurface = area.Cut({0, 0, surface->Width(), surface->Height()});
    if (onSurface.Empty())
      return;
    if (clip)
      clip->ForEachBoxWithin(onSurface, visit);
    else
      visit(onSurface);
  }
};

/// Fills the device pixels [x0, x1] x [y0, y1] (inclusive; any order).
void FillBox(const Target& target, std::int64_t x0, std::int64_t y0, std::int64_t x1,
             std::int64_t y1);

/// Draws the line from `from` to `to`, both ends included; step i (0 at
/// `from`) has pattern index base + i. Returns the number of steps,
/// max(|dx|, |dy|), whether or not any is drawn.
std::int64_t DrawLine(const Target& target, DevicePoint from, DevicePoint to,
                      const Pattern& pattern, std::int64_t base);

} // namespace kvpm
