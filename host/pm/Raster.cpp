//===- pm/Raster.cpp - Transforms and rasterisation -----------------------===//
///
/// \file
/// Boxes and lines into a pixel surface. Each box and each line is cut
/// against every box of the surface and the clip region once; only the
/// pixels inside those boxes are written, stepping along a line by
/// increments ([G4] in Gpi.cpp).
///
//===----------------------------------------------------------------------===//
#include "pm/Raster.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace kvpm {
namespace {

using i64 = std::int64_t;
using i128 = __int128;

/// round(v / 65536), halves away from zero.
i64 RoundFixed(i128 v) { return v >= 0 ? i64((v + 32768) >> 16) : -i64((-v + 32768) >> 16); }

/// A place in a pattern: the run it is in and the pixels left of that run.
/// Found once per line and clip box, then moved one pixel at a time.
class PatternCursor {
public:
  PatternCursor(const Pattern& pattern, i64 index) : fRuns(pattern.runs) {
    // Most lines start within the first period: no division then.
    i64 intoPeriod = index >= 0 && index < pattern.period ? index : index % pattern.period;
    if (intoPeriod < 0)
      intoPeriod += pattern.period;
    while (intoPeriod >= fRuns[fRun])
      intoPeriod -= fRuns[fRun++];
    fLeft = fRuns[fRun] - int(intoPeriod);
  }
  /// Whether the pixel here is drawn: the even runs are the "on" ones.
  bool IsOn() const { return fRun % 2 == 0; }
  void Advance() {
    if (--fLeft > 0)
      return;
    NextRun();
  }
  /// The pixels left in this run, this one included.
  int LeftInRun() const { return fLeft; }
  /// Moves to the first pixel of the next run.
  void NextRun() {
    fRun = fRun + 1 == fRuns.size() ? 0 : fRun + 1;
    fLeft = fRuns[fRun];
  }

private:
  std::span<const int> fRuns;
  std::size_t fRun = 0;
  int fLeft = 0;
};

/// numerator / denominator for numerator >= 0, denominator > 0: in 64 bits
/// when both fit, which they do for every line shorter than 2^30 steps; a
/// 128-bit division is a call into the compiler's runtime.
i128 Quotient(i128 numerator, i128 denominator) {
  constexpr i128 kMax64 = std::numeric_limits<i64>::max();
  if (numerator <= kMax64 && denominator <= kMax64)
    return i64(numerator) / i64(denominator);
  return numerator / denominator;
}

/// ceil(numerator / denominator) for numerator >= 0, denominator > 0.
i128 CeilDiv(i128 numerator, i128 denominator) {
  return Quotient(numerator + denominator - 1, denominator);
}

/// A line as steps along its major axis, the axis of the larger change.
/// Step i (0 <= i <= steps) lies at major coordinate major0 + majorSign * i
/// and minor coordinate minor0 + minorSign * Offset(i), where Offset(i) is
/// round(i * rise / steps) with halves rounding up, that is
/// floor((2 * rise * i + steps) / (2 * steps)), and Offset(0) = 0. Offset
/// never decreases as i grows, and grows by at most 1 per step.
struct LineSteps {
  bool xMajor;
  i64 major0, minor0;
  i64 majorSign, minorSign;
  i64 steps; // |change along the major axis|
  i64 rise;  // |change along the minor axis|, at most steps

  static LineSteps Between(DevicePoint from, DevicePoint to) {
    const i64 dx = to.x - from.x, dy = to.y - from.y;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const i64 majorChange = xMajor ? dx : dy, minorChange = xMajor ? dy : dx;
    return {xMajor,
            xMajor ? from.x : from.y,
            xMajor ? from.y : from.x,
            majorChange < 0 ? -1 : 1,
            minorChange < 0 ? -1 : 1,
            std::abs(majorChange),
            std::abs(minorChange)};
  }
};

/// Steps first to last of a line; none when first > last.
struct StepRange {
  i64 first, last;
  bool Empty() const { return first > last; }
  StepRange Cut(StepRange other) const {
    return {std::max(first, other.first), std::min(last, other.last)};
  }
};

constexpr StepRange kNoSteps = {1, 0};

/// The steps whose major coordinate lies in [low, high].
StepRange MajorStepsWithin(const LineSteps& line, i64 low, i64 high) {
  if (line.majorSign > 0)
    return {low - line.major0, high - line.major0};
  return {line.major0 - high, line.major0 - low};
}

/// The steps whose minor coordinate lies in [low, high], from the closed
/// form of Offset rather than by stepping.
StepRange MinorStepsWithin(const LineSteps& line, i64 low, i64 high) {
  // As offsets from minor0 in the direction of minorSign.
  const i64 offsetLow = line.minorSign > 0 ? low - line.minor0 : line.minor0 - high;
  const i64 offsetHigh = line.minorSign > 0 ? high - line.minor0 : line.minor0 - low;
  if (offsetHigh < 0)
    return kNoSteps; // no offset is negative
  if (line.rise == 0)
    return offsetLow <= 0 ? StepRange{0, line.steps} : kNoSteps;
  if (line.rise == line.steps) // Offset(i) is i: the formulas below give the offsets themselves
    return {std::max<i64>(offsetLow, 0), offsetHigh};
  // The products need 128 bits; the quotients fit in 64: DrawLine asks only
  // about boxes cut to the line's extent, so both offsets lie within
  // [0, rise] and each quotient within [0, steps + 1].
  const i128 twoSteps = i128(2) * line.steps, twoRise = i128(2) * line.rise;
  // Offset(i) >= k  <=>  2 * rise * i >= 2 * steps * k - steps.
  const i64 first = offsetLow <= 0 ? 0 : i64(CeilDiv(twoSteps * offsetLow - line.steps, twoRise));
  // Offset(i) <= k  <=>  2 * rise * i < 2 * steps * k + steps.
  const i64 last = i64(CeilDiv(twoSteps * offsetHigh + line.steps, twoRise)) - 1;
  return {first, last};
}

/// The steps of `line` whose pixel lies in `box`.
StepRange StepsWithin(const LineSteps& line, const Box& box) {
  const i64 xLast = box.x1 - 1, yLast = box.y1 - 1;
  const StepRange major =
      line.xMajor ? MajorStepsWithin(line, box.x0, xLast) : MajorStepsWithin(line, box.y0, yLast);
  const StepRange minor =
      line.xMajor ? MinorStepsWithin(line, box.y0, yLast) : MinorStepsWithin(line, box.x0, xLast);
  return StepRange{0, line.steps}.Cut(major).Cut(minor);
}

/// Draws the steps `range` of `line`, all on the surface and inside the
/// clip, with the pattern at index base + i for step i. From one step to the
/// next the pixel's address, the pattern and the remainder of Offset's
/// division move by increments: no division per pixel.
void DrawSteps(const Target& target, const LineSteps& line, StepRange range, const Pattern& pattern,
               i64 base) {
  PatternCursor cursor(pattern, base + range.first);
  const i64 twoSteps = 2 * line.steps, twoRise = 2 * line.rise;
  i64 offset = 0, remainder = 0; // Offset(first) and the remainder of its division
  const bool constantStride = line.rise == 0 || line.rise == line.steps;
  if (constantStride) {
    offset = line.rise == 0 ? 0 : range.first; // Offset(i) is 0, or i; no remainder needed
  } else {
    const i128 numerator = i128(twoRise) * range.first + line.steps;
    offset = i64(Quotient(numerator, twoSteps));
    remainder = i64(numerator - i128(offset) * twoSteps);
  }
  const i64 major = line.major0 + line.majorSign * range.first;
  const i64 minor = line.minor0 + line.minorSign * offset;
  PixelSurface& surface = *target.surface;
  std::uint32_t* pixel =
      line.xMajor ? surface.Row(int(minor)) + major : surface.Row(int(major)) + minor;
  const std::ptrdiff_t width = surface.Width();
  const std::ptrdiff_t majorStride = line.xMajor ? line.majorSign : line.majorSign * width;
  const std::ptrdiff_t minorStride = line.xMajor ? line.minorSign * width : line.minorSign;
  if (constantStride) { // every step moves by the same stride: a run at a time
    const std::ptrdiff_t stride = majorStride + (line.rise == 0 ? 0 : minorStride);
    for (i64 left = range.last - range.first + 1;;) {
      const i64 run = std::min<i64>(cursor.LeftInRun(), left);
      if (cursor.IsOn())
        for (i64 k = 0; k < run; ++k)
          pixel[k * stride] = target.rgb;
      left -= run;
      if (left == 0)
        break; // never point past the last pixel drawn
      pixel += run * stride;
      cursor.NextRun(); // the run was drawn to its end
    }
    return;
  }
  for (i64 step = range.first;; ++step) {
    if (cursor.IsOn())
      *pixel = target.rgb;
    if (step == range.last)
      break; // never point past the last pixel drawn
    cursor.Advance();
    pixel += majorStride;
    remainder += twoRise;
    if (remainder >= twoSteps) {
      remainder -= twoSteps;
      pixel += minorStride;
    }
  }
}

} // namespace

DeviceMap::DeviceMap(const MATRIXLF& matrix)
    : fMatrix(matrix),
      // Whole-number scales have no fraction bits; their whole part is then
      // the arithmetic shift, exactly.
      fWholeScales(matrix.fxM12 == 0 && matrix.fxM21 == 0 && (matrix.fxM11 & 0xFFFF) == 0 &&
                   (matrix.fxM22 & 0xFFFF) == 0),
      fScaleX(matrix.fxM11 >> 16), fScaleY(matrix.fxM22 >> 16) {}

DevicePoint DeviceMap::MapThroughMatrix(i64 x, i64 y) const {
  const MATRIXLF& m = fMatrix;
  const i128 scaledX = i128(m.fxM11) * x + i128(m.fxM21) * y;
  const i128 scaledY = i128(m.fxM12) * x + i128(m.fxM22) * y;
  return {RoundFixed(scaledX) + m.lM31, RoundFixed(scaledY) + m.lM32};
}

MATRIXLF Compose(const MATRIXLF& a, const MATRIXLF& b) {
  auto fx = [](i128 v) { return LONG(ClampLong(RoundFixed(v))); };
  MATRIXLF m{};
  m.fxM11 = fx(i128(a.fxM11) * b.fxM11 + i128(a.fxM12) * b.fxM21);
  m.fxM12 = fx(i128(a.fxM11) * b.fxM12 + i128(a.fxM12) * b.fxM22);
  m.fxM21 = fx(i128(a.fxM21) * b.fxM11 + i128(a.fxM22) * b.fxM21);
  m.fxM22 = fx(i128(a.fxM21) * b.fxM12 + i128(a.fxM22) * b.fxM22);
  m.lM31 = LONG(ClampLong(RoundFixed(i128(a.lM31) * b.fxM11 + i128(a.lM32) * b.fxM21) + b.lM31));
  m.lM32 = LONG(ClampLong(RoundFixed(i128(a.lM31) * b.fxM12 + i128(a.lM32) * b.fxM22) + b.lM32));
  m.lM13 = 0;
  m.lM23 = 0;
  m.lM33 = 1;
  return m;
}

Box MapBox(const DeviceMap& map, const Box& box) {
  if (map.HasWholeScales()) { // two opposite corners bound the other two
    const DevicePoint a = map.Map(box.x0, box.y0), b = map.Map(box.x1, box.y1);
    return {ClampLong(std::min(a.x, b.x)), ClampLong(std::min(a.y, b.y)),
            ClampLong(std::max(a.x, b.x)), ClampLong(std::max(a.y, b.y))};
  }
  const DevicePoint corners[4] = {map.Map(box.x0, box.y0), map.Map(box.x1, box.y0),
                                  map.Map(box.x0, box.y1), map.Map(box.x1, box.y1)};
  Box bounds{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const DevicePoint& corner : corners) {
    bounds.x0 = std::min(bounds.x0, corner.x);
    bounds.y0 = std::min(bounds.y0, corner.y);
    bounds.x1 = std::max(bounds.x1, corner.x);
    bounds.y1 = std::max(bounds.y1, corner.y);
  }
  return {ClampLong(bounds.x0), ClampLong(bounds.y0), ClampLong(bounds.x1), ClampLong(bounds.y1)};
}

Pattern PatternOf(LONG lineType) {
  static const int kSolid[] = {1};
  static const int kDot[] = {1, 2};
  static const int kShortDash[] = {4, 4};
  static const int kDashDot[] = {8, 3, 1, 3};
  static const int kDoubleDot[] = {1, 2, 1, 5};
  static const int kLongDash[] = {12, 4};
  static const int kDashDoubleDot[] = {8, 3, 1, 3, 1, 3};
  switch (lineType) {
  case LINETYPE_DOT: return {kDot, 3, false};
  case LINETYPE_SHORTDASH: return {kShortDash, 8, false};
  case LINETYPE_DASHDOT: return {kDashDot, 15, false};
  case LINETYPE_DOUBLEDOT: return {kDoubleDot, 9, false};
  case LINETYPE_LONGDASH: return {kLongDash, 16, false};
  case LINETYPE_DASHDOUBLEDOT: return {kDashDoubleDot, 19, false};
  case LINETYPE_INVISIBLE: return {kSolid, 1, true};
  default: return {kSolid, 1, false};
  }
}

void FillBox(const Target& target, i64 x0, i64 y0, i64 x1, i64 y1) {
  if (x0 > x1)
    std::swap(x0, x1);
  if (y0 > y1)
    std::swap(y0, y1);
  target.ForEachVisibleBox({x0, y0, x1 + 1, y1 + 1}, [&](const Box& box) {
    target.surface->FillBox(int(box.x0), int(box.y0), int(box.x1), int(box.y1), target.rgb);
  });
}

i64 DrawLine(const Target& target, DevicePoint from, DevicePoint to, const Pattern& pattern,
             i64 base) {
  const LineSteps line = LineSteps::Between(from, to);
  if (pattern.invisible)
    return line.steps;
  const Box extent{std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x) + 1,
                   std::max(from.y, to.y) + 1};
  target.ForEachVisibleBox(extent, [&](const Box& box) {
    const StepRange range = StepsWithin(line, box);
    if (!range.Empty())
      DrawSteps(target, line, range, pattern, base);
  });
  return line.steps;
}

} // namespace kvpm
