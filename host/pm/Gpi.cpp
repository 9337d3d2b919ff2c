//===- pm/Gpi.cpp - Presentation spaces, regions, drawing -----------------===//
///
/// \file
/// The two registries (presentation spaces and regions), the GPI calls and
/// the rasterisation of boxes and lines. The registries are the only global
/// state; they are used from one thread only, so there are no locks.
///
/// Invariants:
///  (1) Handles of both kinds come from one counter, in increasing order, and
///      are never reused: a handle names at most one object, ever, so a PS
///      handle never names a region and the other way round.
///  (2) A region that some PS has selected as its current clip is live:
///      GpiDestroyRegion refuses it. A saved state may name a region that has
///      been destroyed since; drawing looks the clip up on every call, so a
///      restored stale handle clips everything away.
///  (3) A PS formats call-log text only while it keeps a log, and then holds
///      at most the number of lines it was given; further lines are counted,
///      not kept.
///  (4) Rasterising cuts each box and each line against every box of the
///      surface and the clip region once, then writes only the pixels inside
///      those boxes, stepping along the line by increments. The cost of a
///      call grows with the pixels it draws and the boxes of the clip, never
///      with the coordinates or with what lies outside the clip.
///
//===----------------------------------------------------------------------===//
#include "pm/GpiHost.h"

#include "pm/RegionSet.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <unordered_map>

namespace {

using kvpm::Box;
using kvpm::RegionSet;
using kvpm::SetOp;
using i64 = std::int64_t;
using i128 = __int128;

constexpr i64 kLongMin = std::numeric_limits<LONG>::min();
constexpr i64 kLongMax = std::numeric_limits<LONG>::max();
constexpr std::size_t kMaxSaveDepth = 4096;

i64 ClampLong(i64 v) { return std::clamp(v, kLongMin, kLongMax); }

//===----------------------------------------------------------------------===//
// State and registries.
//===----------------------------------------------------------------------===//

/// What GpiSavePS saves and GpiRestorePS brings back.
struct PsState {
  LONG colour = CLR_DEFAULT;    // as given to GpiSetColor
  std::uint32_t rgb = 0x000000; // what it draws
  LONG lineType = LINETYPE_DEFAULT;
  MATRIXLF model = kIdentityMatrix;
  HRGN clip = NULLHANDLE;
  POINTL position = {0, 0};
};

struct CallLog {
  std::size_t limit = 0; // the most lines kept; 0: no log is kept
  std::vector<std::string> lines;
  std::size_t dropped = 0; // lines not kept since the log was last emptied
};

struct PresentationSpace {
  PixelSurface* surface = nullptr;
  PsState state;
  std::vector<PsState> saved;
  CallLog log;
  // Line pattern: whether the next GpiLine continues the previous one, and
  // the pattern index of that line's last pixel (modulo the pattern length).
  bool lineContinues = false;
  i64 lastPatternIndex = 0;
};

struct Registries {
  std::unordered_map<HPS, std::unique_ptr<PresentationSpace>> spaces;
  std::unordered_map<HRGN, RegionSet> regions;
  std::uint32_t next = 1;

  /// A fresh handle (invariant 1), or NULLHANDLE when all 2^32 - 2 are used up.
  std::uint32_t NewHandle() { return next == HRGN_ERROR ? NULLHANDLE : next++; }
};

Registries& TheRegistries() {
  static Registries registries;
  return registries;
}

PresentationSpace* FindPs(HPS hps) {
  auto& spaces = TheRegistries().spaces;
  auto found = spaces.find(hps);
  return found == spaces.end() ? nullptr : found->second.get();
}

RegionSet* FindRegion(HRGN hrgn) {
  auto& regions = TheRegistries().regions;
  auto found = regions.find(hrgn);
  return found == regions.end() ? nullptr : &found->second;
}

/// For region calls: hps may be NULLHANDLE (*ps = nullptr) or a live PS.
bool OptionalPs(HPS hps, PresentationSpace** ps) {
  *ps = nullptr;
  if (hps == NULLHANDLE)
    return true;
  *ps = FindPs(hps);
  return *ps != nullptr;
}

//===----------------------------------------------------------------------===//
// Log formatting.
//===----------------------------------------------------------------------===//

std::string Decimal(i64 v) { return std::to_string(v); }

std::string PointText(const POINTL* p) {
  if (!p)
    return "NULL";
  return "(" + Decimal(p->x) + "," + Decimal(p->y) + ")";
}

std::string BoxText(const Box& b) {
  return "(" + Decimal(b.x0) + "," + Decimal(b.y0) + "," + Decimal(b.x1) + "," + Decimal(b.y1) +
         ")";
}

std::string RgbText(LONG v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
  return buf;
}

std::string ColourText(LONG v) {
  switch (v) {
  case CLR_BLACK: return "CLR_BLACK";
  case CLR_WHITE: return "CLR_WHITE";
  case CLR_DEFAULT: return "CLR_DEFAULT";
  }
  return v >= 0 ? RgbText(v) : Decimal(v);
}

std::string DroText(LONG v) {
  switch (v) {
  case DRO_FILL: return "DRO_FILL";
  case DRO_OUTLINE: return "DRO_OUTLINE";
  case DRO_OUTLINEFILL: return "DRO_OUTLINEFILL";
  }
  return Decimal(v);
}

std::string LineTypeText(LONG v) {
  static const char* const kNames[] = {
      "LINETYPE_DEFAULT",       "LINETYPE_DOT",       "LINETYPE_SHORTDASH",
      "LINETYPE_DASHDOT",       "LINETYPE_DOUBLEDOT", "LINETYPE_LONGDASH",
      "LINETYPE_DASHDOUBLEDOT", "LINETYPE_SOLID",     "LINETYPE_INVISIBLE"};
  return v >= 0 && v <= 8 ? kNames[v] : Decimal(v);
}

std::string TransformText(LONG v) {
  switch (v) {
  case TRANSFORM_REPLACE: return "TRANSFORM_REPLACE";
  case TRANSFORM_ADD: return "TRANSFORM_ADD";
  case TRANSFORM_PREEMPT: return "TRANSFORM_PREEMPT";
  }
  return Decimal(v);
}

std::string CombineText(LONG v) {
  switch (v) {
  case CRGN_OR: return "CRGN_OR";
  case CRGN_COPY: return "CRGN_COPY";
  case CRGN_XOR: return "CRGN_XOR";
  case CRGN_AND: return "CRGN_AND";
  case CRGN_DIFF: return "CRGN_DIFF";
  }
  return Decimal(v);
}

/// Appends the line `describe()` makes, ending in " ERROR" when the call
/// failed, to the log of `ps`; makes no text at all unless `ps` keeps a log
/// (invariant 3).
template <class Describe> void LogCall(PresentationSpace* ps, bool ok, Describe&& describe) {
  if (!ps || ps->log.limit == 0)
    return;
  if (ps->log.lines.size() >= ps->log.limit) {
    ++ps->log.dropped;
    return;
  }
  std::string line = describe();
  if (!ok)
    line += " ERROR";
  ps->log.lines.push_back(std::move(line));
}

//===----------------------------------------------------------------------===//
// Transform.
//===----------------------------------------------------------------------===//

/// A point in device pixels; 64 bits, since a transform may carry world
/// points far beyond the LONG range.
struct DevicePoint {
  i64 x, y;
};

/// round(v / 65536), halves away from zero.
i64 RoundFixed(i128 v) { return v >= 0 ? i64((v + 32768) >> 16) : -i64((-v + 32768) >> 16); }

/// World point (x, y) through the model transform (see Gpi.h).
DevicePoint ToDevice(const MATRIXLF& m, i64 x, i64 y) {
  const i128 scaledX = i128(m.fxM11) * x + i128(m.fxM21) * y;
  const i128 scaledY = i128(m.fxM12) * x + i128(m.fxM22) * y;
  return {RoundFixed(scaledX) + m.lM31, RoundFixed(scaledY) + m.lM32};
}

/// a * b, row vectors: a point goes through a first, then through b.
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

//===----------------------------------------------------------------------===//
// Line patterns.
//===----------------------------------------------------------------------===//

/// A line type as runs of device pixels along the major axis: on, off, on,
/// off, ... A solid line is one "on" run repeated.
struct Pattern {
  std::span<const int> runs;
  int period; // the sum of the runs
  bool invisible;
};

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

/// A place in a pattern: the run it is in and the pixels left of that run.
/// Found once per line and clip box, then moved one pixel at a time.
class PatternCursor {
public:
  PatternCursor(const Pattern& pattern, i64 index) : fRuns(pattern.runs) {
    i64 intoPeriod = index % pattern.period;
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
    fRun = fRun + 1 == fRuns.size() ? 0 : fRun + 1;
    fLeft = fRuns[fRun];
  }

private:
  std::span<const int> fRuns;
  std::size_t fRun = 0;
  int fLeft = 0;
};

//===----------------------------------------------------------------------===//
// Rasterisation, confined to the surface and the clip region (invariant 4).
//===----------------------------------------------------------------------===//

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

Target TargetOf(PresentationSpace& ps) {
  Target target{ps.surface, nullptr, false, ps.state.rgb};
  if (ps.state.clip != NULLHANDLE) {
    target.clip = FindRegion(ps.state.clip); // invariant 2: it may be gone
    target.clipsEverything = target.clip == nullptr;
  }
  return target;
}

/// Fills the device pixels [x0, x1] x [y0, y1] (inclusive; any order).
void FillBox(const Target& target, i64 x0, i64 y0, i64 x1, i64 y1) {
  if (x0 > x1)
    std::swap(x0, x1);
  if (y0 > y1)
    std::swap(y0, y1);
  target.ForEachVisibleBox({x0, y0, x1 + 1, y1 + 1}, [&](const Box& box) {
    target.surface->FillBox(int(box.x0), int(box.y0), int(box.x1), int(box.y1), target.rgb);
  });
}

/// ceil(numerator / denominator) for numerator >= 0, denominator > 0.
i128 CeilDiv(i128 numerator, i128 denominator) {
  return (numerator + denominator - 1) / denominator;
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
  if (line.steps > 0) {
    const i128 numerator = i128(twoRise) * range.first + line.steps;
    offset = i64(numerator / twoSteps);
    remainder = i64(numerator % twoSteps);
  }
  const i64 major = line.major0 + line.majorSign * range.first;
  const i64 minor = line.minor0 + line.minorSign * offset;
  PixelSurface& surface = *target.surface;
  std::uint32_t* pixel =
      line.xMajor ? surface.Row(int(minor)) + major : surface.Row(int(major)) + minor;
  const std::ptrdiff_t width = surface.Width();
  const std::ptrdiff_t majorStride = line.xMajor ? line.majorSign : line.majorSign * width;
  const std::ptrdiff_t minorStride = line.xMajor ? line.minorSign * width : line.minorSign;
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

/// Draws the line from `from` to `to`, both ends included; step i (0 at
/// `from`) has pattern index base + i. Returns the number of steps,
/// max(|dx|, |dy|), whether or not any is drawn.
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

/// The region's bounding box as a RECTL (coordinates are within LONG).
RECTL ToRectl(const Box& b) { return {LONG(b.x0), LONG(b.y0), LONG(b.x1), LONG(b.y1)}; }

} // namespace

//===----------------------------------------------------------------------===//
// Host side.
//===----------------------------------------------------------------------===//

HPS KvCreatePS(PixelSurface& surface) {
  Registries& registries = TheRegistries();
  const HPS hps = registries.NewHandle();
  if (hps == NULLHANDLE)
    return NULLHANDLE;
  auto ps = std::make_unique<PresentationSpace>();
  ps->surface = &surface;
  registries.spaces.emplace(hps, std::move(ps));
  return hps;
}

BOOL KvDestroyPS(HPS hps) { return TheRegistries().spaces.erase(hps) ? GPI_OK : GPI_ERROR; }

BOOL KvKeepCallLog(HPS hps, std::size_t maxLines) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps)
    return GPI_ERROR;
  ps->log = CallLog{std::min(maxLines, kMaxCallLogLines), {}, 0};
  return GPI_OK;
}

const std::vector<std::string>& KvCallLog(HPS hps) {
  static const std::vector<std::string> kEmpty;
  PresentationSpace* ps = FindPs(hps);
  return ps ? ps->log.lines : kEmpty;
}

std::size_t KvCallLogDropped(HPS hps) {
  PresentationSpace* ps = FindPs(hps);
  return ps ? ps->log.dropped : 0;
}

void KvClearCallLog(HPS hps) {
  if (PresentationSpace* ps = FindPs(hps)) {
    ps->log.lines.clear();
    ps->log.dropped = 0;
  }
}

//===----------------------------------------------------------------------===//
// State.
//===----------------------------------------------------------------------===//

LONG GpiSavePS(HPS hps) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps)
    return 0;
  const bool ok = ps->saved.size() < kMaxSaveDepth;
  if (ok)
    ps->saved.push_back(ps->state);
  LogCall(ps, ok, [] { return std::string("GpiSavePS"); });
  return ok ? LONG(ps->saved.size()) : 0;
}

BOOL GpiRestorePS(HPS hps, LONG id) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps)
    return GPI_ERROR;
  const i64 depth = i64(ps->saved.size());
  const i64 level = id > 0 ? i64(id) : depth + i64(id) + 1; // 1-based save level
  const bool ok = id != 0 && level >= 1 && level <= depth;
  if (ok) {
    ps->state = ps->saved[std::size_t(level - 1)];
    ps->saved.resize(std::size_t(level - 1));
    ps->lineContinues = false;
  }
  LogCall(ps, ok, [&] { return "GpiRestorePS " + Decimal(id); });
  return ok ? GPI_OK : GPI_ERROR;
}

BOOL GpiResetPS(HPS hps, ULONG options) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps)
    return GPI_ERROR;
  const ULONG known = GRES_ATTRS | GRES_SEGMENTS | GRES_ALL;
  const bool ok = options != 0 && (options & ~known) == 0;
  if (ok && (options & (GRES_ATTRS | GRES_ALL))) {
    ps->state.colour = CLR_DEFAULT;
    ps->state.rgb = 0x000000;
    ps->state.lineType = LINETYPE_DEFAULT;
    ps->state.position = {0, 0};
    ps->lineContinues = false;
  }
  if (ok && (options & GRES_ALL)) {
    ps->state.model = kIdentityMatrix;
    ps->state.clip = NULLHANDLE;
    ps->saved.clear();
  }
  LogCall(ps, ok, [&] { return "GpiResetPS " + Decimal(options); });
  return ok ? GPI_OK : GPI_ERROR;
}

//===----------------------------------------------------------------------===//
// Regions.
//===----------------------------------------------------------------------===//

HRGN GpiCreateRegion(HPS hps, LONG count, const RECTL* rects) {
  PresentationSpace* ps;
  if (!OptionalPs(hps, &ps))
    return NULLHANDLE;
  Registries& registries = TheRegistries();
  const bool ok = count >= 0 && (count == 0 || rects) && registries.next != HRGN_ERROR;
  const RegionSet* region = nullptr;
  HRGN hrgn = NULLHANDLE;
  if (ok) {
    auto boxOf = [](const RECTL& r) { return Box{r.xLeft, r.yBottom, r.xRight, r.yTop}; };
    RegionSet made;
    if (count == 1) { // a shape's rectangle: no list to make
      const Box box = boxOf(rects[0]);
      made = RegionSet::FromBoxes({&box, 1});
    } else {
      std::vector<Box> boxes;
      std::transform(rects, rects + count, std::back_inserter(boxes), boxOf);
      made = RegionSet::FromBoxes(boxes);
    }
    hrgn = registries.NewHandle();
    region = &registries.regions.emplace(hrgn, std::move(made)).first->second;
  }
  LogCall(ps, ok, [&] {
    return "GpiCreateRegion " + Decimal(count) + (ok ? " " + BoxText(region->Bounds()) : "");
  });
  return hrgn;
}

BOOL GpiDestroyRegion(HPS hps, HRGN hrgn) {
  PresentationSpace* ps;
  if (!OptionalPs(hps, &ps))
    return GPI_ERROR;
  Registries& registries = TheRegistries();
  bool ok = FindRegion(hrgn) != nullptr;
  for (const auto& [handle, other] : registries.spaces)
    if (other->state.clip == hrgn)
      ok = false; // invariant 2; PM refuses too
  if (ok)
    registries.regions.erase(hrgn);
  LogCall(ps, ok, [] { return std::string("GpiDestroyRegion"); });
  return ok ? GPI_OK : GPI_ERROR;
}

namespace {

/// The set operation of a combine mode (CRGN_COPY copies src1 without one);
/// false for an unknown mode.
bool SetOpOf(LONG mode, SetOp* op) {
  switch (mode) {
  case CRGN_OR:
  case CRGN_COPY: *op = SetOp::Or; return true;
  case CRGN_AND: *op = SetOp::And; return true;
  case CRGN_XOR: *op = SetOp::Xor; return true;
  case CRGN_DIFF: *op = SetOp::Diff; return true;
  }
  return false;
}

} // namespace

LONG GpiCombineRegion(HPS hps, HRGN dest, HRGN src1, HRGN src2, LONG mode) {
  PresentationSpace* ps;
  if (!OptionalPs(hps, &ps))
    return RGN_ERROR;
  RegionSet* target = FindRegion(dest);
  const RegionSet* first = FindRegion(src1);
  const RegionSet* second = mode == CRGN_COPY ? nullptr : FindRegion(src2);
  SetOp op = SetOp::Or;
  const bool ok = SetOpOf(mode, &op) && target && first && (mode == CRGN_COPY || second);
  if (ok)
    *target = mode == CRGN_COPY ? *first : RegionSet::Combine(*first, *second, op);
  LogCall(ps, ok, [&] {
    return "GpiCombineRegion " + CombineText(mode) + (ok ? " " + BoxText(target->Bounds()) : "");
  });
  return ok ? target->Complexity() : RGN_ERROR;
}

BOOL GpiOffsetRegion(HPS hps, HRGN hrgn, const POINTL* offset) {
  PresentationSpace* ps;
  if (!OptionalPs(hps, &ps))
    return GPI_ERROR;
  RegionSet* region = FindRegion(hrgn);
  bool ok = region && offset;
  if (ok && !region->Empty()) {
    const Box b = region->Bounds();
    ok = b.x0 + offset->x >= kLongMin && b.x1 + offset->x <= kLongMax &&
         b.y0 + offset->y >= kLongMin && b.y1 + offset->y <= kLongMax;
  }
  if (ok)
    region->Offset(offset->x, offset->y);
  LogCall(ps, ok, [&] {
    return "GpiOffsetRegion " + PointText(offset) + (ok ? " " + BoxText(region->Bounds()) : "");
  });
  return ok ? GPI_OK : GPI_ERROR;
}

LONG GpiQueryRegionBox(HPS hps, HRGN hrgn, RECTL* box) {
  PresentationSpace* ps;
  if (!OptionalPs(hps, &ps))
    return RGN_ERROR;
  const RegionSet* region = FindRegion(hrgn);
  const bool ok = region && box;
  if (ok)
    *box = ToRectl(region->Bounds());
  LogCall(ps, ok, [&] {
    return "GpiQueryRegionBox" + (ok ? " " + BoxText(region->Bounds()) : std::string());
  });
  return ok ? region->Complexity() : RGN_ERROR;
}

LONG GpiPtInRegion(HPS hps, HRGN hrgn, const POINTL* point) {
  PresentationSpace* ps;
  if (!OptionalPs(hps, &ps))
    return PRGN_ERROR;
  const RegionSet* region = FindRegion(hrgn);
  const bool ok = region && point;
  const bool inside = ok && region->Contains(point->x, point->y);
  LogCall(ps, ok, [&] {
    return "GpiPtInRegion " + PointText(point) +
           (!ok      ? ""
            : inside ? " PRGN_INSIDE"
                     : " PRGN_OUTSIDE");
  });
  if (!ok)
    return PRGN_ERROR;
  return inside ? PRGN_INSIDE : PRGN_OUTSIDE;
}

namespace {

/// The bounding box of `box`'s corners mapped through `matrix`, clamped to
/// the LONG range.
Box MapBox(const MATRIXLF& matrix, const Box& box) {
  const DevicePoint corners[4] = {
      ToDevice(matrix, box.x0, box.y0), ToDevice(matrix, box.x1, box.y0),
      ToDevice(matrix, box.x0, box.y1), ToDevice(matrix, box.x1, box.y1)};
  Box bounds{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const DevicePoint& corner : corners) {
    bounds.x0 = std::min(bounds.x0, corner.x);
    bounds.y0 = std::min(bounds.y0, corner.y);
    bounds.x1 = std::max(bounds.x1, corner.x);
    bounds.y1 = std::max(bounds.y1, corner.y);
  }
  return {ClampLong(bounds.x0), ClampLong(bounds.y0), ClampLong(bounds.x1), ClampLong(bounds.y1)};
}

} // namespace

BOOL KvTransformRegion(HRGN hrgn, const MATRIXLF* matrix) {
  RegionSet* region = FindRegion(hrgn);
  if (!region || !matrix)
    return GPI_ERROR;
  if (region->Complexity() == RGN_RECT) { // one box: no list to make
    const Box mapped = MapBox(*matrix, region->Bounds());
    *region = RegionSet::FromBoxes({&mapped, 1});
    return GPI_OK;
  }
  std::vector<Box> mapped = region->Boxes();
  for (Box& box : mapped)
    box = MapBox(*matrix, box);
  *region = RegionSet::FromBoxes(mapped);
  return GPI_OK;
}

LONG GpiSetClipRegion(HPS hps, HRGN hrgn, HRGN* oldRegion) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps)
    return RGN_ERROR;
  const RegionSet* region = hrgn == NULLHANDLE ? nullptr : FindRegion(hrgn);
  const bool ok = hrgn == NULLHANDLE || region;
  if (ok) {
    if (oldRegion)
      *oldRegion = ps->state.clip;
    ps->state.clip = hrgn;
  }
  LogCall(ps, ok, [&] {
    if (!ok)
      return std::string("GpiSetClipRegion");
    return "GpiSetClipRegion " + (region ? BoxText(region->Bounds()) : std::string("NULLHANDLE"));
  });
  if (!ok)
    return RGN_ERROR;
  return region ? region->Complexity() : RGN_RECT;
}

HRGN GpiQueryClipRegion(HPS hps) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps)
    return HRGN_ERROR;
  LogCall(ps, true, [] { return std::string("GpiQueryClipRegion"); });
  return ps->state.clip;
}

//===----------------------------------------------------------------------===//
// Attributes.
//===----------------------------------------------------------------------===//

LONG GpiQueryColorIndex(HPS hps, ULONG options, LONG rgb) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps)
    return GPI_ALTERROR;
  const bool ok = rgb >= 0 && rgb <= 0x00FFFFFF;
  LogCall(ps, ok, [&] { return "GpiQueryColorIndex " + Decimal(options) + " " + RgbText(rgb); });
  return ok ? rgb : GPI_ALTERROR;
}

BOOL GpiSetColor(HPS hps, LONG colour) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps)
    return GPI_ERROR;
  bool ok = true;
  std::uint32_t rgb = 0;
  switch (colour) {
  case CLR_BLACK:
  case CLR_DEFAULT: rgb = 0x000000; break;
  case CLR_WHITE: rgb = 0xFFFFFF; break;
  default: ok = colour >= 0 && colour <= 0x00FFFFFF; rgb = std::uint32_t(colour);
  }
  if (ok) {
    ps->state.colour = colour;
    ps->state.rgb = rgb;
  }
  LogCall(ps, ok, [&] { return "GpiSetColor " + ColourText(colour); });
  return ok ? GPI_OK : GPI_ERROR;
}

LONG GpiQueryColor(HPS hps) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps)
    return CLR_ERROR;
  LogCall(ps, true, [] { return std::string("GpiQueryColor"); });
  return ps->state.colour;
}

BOOL GpiSetLineType(HPS hps, LONG lineType) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps)
    return GPI_ERROR;
  const bool ok = lineType >= LINETYPE_DEFAULT && lineType <= LINETYPE_INVISIBLE;
  if (ok) {
    ps->state.lineType = lineType;
    ps->lineContinues = false;
  }
  LogCall(ps, ok, [&] { return "GpiSetLineType " + LineTypeText(lineType); });
  return ok ? GPI_OK : GPI_ERROR;
}

LONG GpiQueryLineType(HPS hps) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps)
    return LINETYPE_ERROR;
  LogCall(ps, true, [] { return std::string("GpiQueryLineType"); });
  return ps->state.lineType;
}

namespace {

/// "<count> [<elements>] <options>" of GpiSetModelTransformMatrix's log line.
std::string MatrixArgumentsText(LONG count, const MATRIXLF* matrix, LONG options) {
  std::string text = Decimal(count) + " ";
  if (!matrix) {
    text += "NULL";
  } else {
    const LONG e[9] = {matrix->fxM11, matrix->fxM12, matrix->lM13, matrix->fxM21, matrix->fxM22,
                       matrix->lM23,  matrix->lM31,  matrix->lM32, matrix->lM33};
    text += "[";
    for (LONG i = 0; i < std::min<LONG>(count, 9); ++i)
      text += (i ? " " : "") + Decimal(e[i]);
    text += "]";
  }
  return text + " " + TransformText(options);
}

} // namespace

BOOL GpiSetModelTransformMatrix(HPS hps, LONG count, const MATRIXLF* matrix, LONG options) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps)
    return GPI_ERROR;
  const bool ok =
      count == 9 && matrix &&
      (options == TRANSFORM_REPLACE || options == TRANSFORM_ADD || options == TRANSFORM_PREEMPT);
  if (ok) {
    if (options == TRANSFORM_REPLACE)
      ps->state.model = *matrix;
    else if (options == TRANSFORM_ADD)
      ps->state.model = Compose(ps->state.model, *matrix);
    else
      ps->state.model = Compose(*matrix, ps->state.model);
  }
  LogCall(ps, ok, [&] {
    return "GpiSetModelTransformMatrix " + MatrixArgumentsText(count, matrix, options);
  });
  return ok ? GPI_OK : GPI_ERROR;
}

BOOL GpiQueryModelTransformMatrix(HPS hps, LONG count, MATRIXLF* matrix) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps)
    return GPI_ERROR;
  const bool ok = count == 9 && matrix;
  if (ok)
    *matrix = ps->state.model;
  LogCall(ps, ok, [&] { return "GpiQueryModelTransformMatrix " + Decimal(count); });
  return ok ? GPI_OK : GPI_ERROR;
}

//===----------------------------------------------------------------------===//
// Drawing.
//===----------------------------------------------------------------------===//

namespace {

/// Draws the box from the current position to `corner`, as GpiBox says.
void DrawBox(PresentationSpace& ps, LONG control, POINTL corner) {
  const MATRIXLF& model = ps.state.model;
  const POINTL start = ps.state.position;
  // Corners in outline order: start, along x, opposite, along y.
  const DevicePoint corners[4] = {
      ToDevice(model, start.x, start.y), ToDevice(model, corner.x, start.y),
      ToDevice(model, corner.x, corner.y), ToDevice(model, start.x, corner.y)};
  const Target target = TargetOf(ps);
  if (control & DRO_FILL) {
    i64 x0 = corners[0].x, y0 = corners[0].y, x1 = corners[0].x, y1 = corners[0].y;
    for (const DevicePoint& c : corners) {
      x0 = std::min(x0, c.x);
      y0 = std::min(y0, c.y);
      x1 = std::max(x1, c.x);
      y1 = std::max(y1, c.y);
    }
    FillBox(target, x0, y0, x1, y1);
  }
  if (control & DRO_OUTLINE) {
    const Pattern pattern = PatternOf(ps.state.lineType);
    i64 index = 0;
    for (int k = 0; k < 4; ++k)
      index = (index + DrawLine(target, corners[k], corners[(k + 1) % 4], pattern, index)) %
              pattern.period;
  }
}

} // namespace

LONG GpiBox(HPS hps, LONG control, const POINTL* corner, LONG hround, LONG vround) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps)
    return GPI_ERROR;
  const bool ok =
      corner && (control == DRO_FILL || control == DRO_OUTLINE || control == DRO_OUTLINEFILL);
  if (ok)
    DrawBox(*ps, control, *corner);
  LogCall(ps, ok, [&] {
    return "GpiBox " + DroText(control) + " " + PointText(corner) + " " + Decimal(hround) + " " +
           Decimal(vround);
  });
  return ok ? GPI_OK : GPI_ERROR;
}

BOOL GpiMove(HPS hps, const POINTL* point) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps)
    return GPI_ERROR;
  if (point) {
    ps->state.position = *point;
    ps->lineContinues = false;
  }
  LogCall(ps, point != nullptr, [&] { return "GpiMove " + PointText(point); });
  return point ? GPI_OK : GPI_ERROR;
}

LONG GpiLine(HPS hps, const POINTL* point) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps)
    return GPI_ERROR;
  if (point) {
    const MATRIXLF& model = ps->state.model;
    const POINTL start = ps->state.position;
    const Pattern pattern = PatternOf(ps->state.lineType);
    const i64 base = ps->lineContinues ? ps->lastPatternIndex : 0;
    const i64 steps = DrawLine(TargetOf(*ps), ToDevice(model, start.x, start.y),
                               ToDevice(model, point->x, point->y), pattern, base);
    ps->lastPatternIndex = (base + steps) % pattern.period;
    ps->lineContinues = true;
    ps->state.position = *point;
  }
  LogCall(ps, point != nullptr, [&] { return "GpiLine " + PointText(point); });
  return point ? GPI_OK : GPI_ERROR;
}

BOOL GpiQueryCurrentPosition(HPS hps, POINTL* point) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps)
    return GPI_ERROR;
  if (point)
    *point = ps->state.position;
  LogCall(ps, point != nullptr, [] { return std::string("GpiQueryCurrentPosition"); });
  return point ? GPI_OK : GPI_ERROR;
}
