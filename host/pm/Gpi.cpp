//===- pm/Gpi.cpp - Presentation spaces, regions, drawing -----------------===//
///
/// \file
/// The two registries (presentation spaces and regions), the GPI calls and
/// the rasterisation of boxes and lines. The registries are the only global
/// state; they are used from one thread only, so there are no locks.
///
//===----------------------------------------------------------------------===//
#include "pm/Gpi.h"

#include "pm/RegionSet.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>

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

struct GState {
  LONG colour = CLR_DEFAULT;       // as given to GpiSetColor
  std::uint32_t rgb = 0x000000;    // what it draws
  LONG lineType = LINETYPE_DEFAULT;
  MATRIXLF model = kIdentityMatrix;
  HRGN clip = NULLHANDLE;
  POINTL pos = {0, 0};
};

struct PresentationSpace {
  PixelSurface* surface = nullptr;
  GState st;
  std::vector<GState> saved;
  std::vector<std::string> log;
  // Line pattern: whether the next GpiLine continues the previous one, and
  // the pattern index of that line's last pixel (modulo the pattern length).
  bool lineContinues = false;
  i64 lastPatternIndex = 0;
};

// The single-threaded registries. Handles of both kinds come from one counter,
// in increasing order, and are never reused; so a PS handle never names a
// region and the other way round.
struct Registries {
  std::map<HPS, std::unique_ptr<PresentationSpace>> ps;
  std::map<HRGN, RegionSet> regions;
  std::uint32_t next = 1;

  /// A fresh handle, or NULLHANDLE when all 2^32 - 2 are used up.
  std::uint32_t NewHandle() { return next == HRGN_ERROR ? NULLHANDLE : next++; }
};

Registries& Reg() {
  static Registries registries;
  return registries;
}

PresentationSpace* FindPs(HPS hps) {
  auto& map = Reg().ps;
  auto it = map.find(hps);
  return it == map.end() ? nullptr : it->second.get();
}

RegionSet* FindRegion(HRGN hrgn) {
  auto& map = Reg().regions;
  auto it = map.find(hrgn);
  return it == map.end() ? nullptr : &it->second;
}

/// For region calls: hps may be NULLHANDLE (*ps = nullptr) or a live PS.
bool OptionalPs(HPS hps, PresentationSpace** ps) {
  *ps = nullptr;
  if (hps == NULLHANDLE) return true;
  *ps = FindPs(hps);
  return *ps != nullptr;
}

//===----------------------------------------------------------------------===//
// Log formatting.
//===----------------------------------------------------------------------===//

std::string Num(i64 v) { return std::to_string(v); }

std::string PointText(const POINTL* p) {
  if (!p) return "NULL";
  return "(" + Num(p->x) + "," + Num(p->y) + ")";
}

std::string BoxText(const Box& b) {
  return "(" + Num(b.x0) + "," + Num(b.y0) + "," + Num(b.x1) + "," + Num(b.y1) + ")";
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
  return v >= 0 ? RgbText(v) : Num(v);
}

std::string DroText(LONG v) {
  switch (v) {
  case DRO_FILL: return "DRO_FILL";
  case DRO_OUTLINE: return "DRO_OUTLINE";
  case DRO_OUTLINEFILL: return "DRO_OUTLINEFILL";
  }
  return Num(v);
}

std::string LineTypeText(LONG v) {
  static const char* const kNames[] = {
      "LINETYPE_DEFAULT",  "LINETYPE_DOT",      "LINETYPE_SHORTDASH",
      "LINETYPE_DASHDOT",  "LINETYPE_DOUBLEDOT", "LINETYPE_LONGDASH",
      "LINETYPE_DASHDOUBLEDOT", "LINETYPE_SOLID", "LINETYPE_INVISIBLE"};
  return v >= 0 && v <= 8 ? kNames[v] : Num(v);
}

std::string TransformText(LONG v) {
  switch (v) {
  case TRANSFORM_REPLACE: return "TRANSFORM_REPLACE";
  case TRANSFORM_ADD: return "TRANSFORM_ADD";
  case TRANSFORM_PREEMPT: return "TRANSFORM_PREEMPT";
  }
  return Num(v);
}

std::string CombineText(LONG v) {
  switch (v) {
  case CRGN_OR: return "CRGN_OR";
  case CRGN_COPY: return "CRGN_COPY";
  case CRGN_XOR: return "CRGN_XOR";
  case CRGN_AND: return "CRGN_AND";
  case CRGN_DIFF: return "CRGN_DIFF";
  }
  return Num(v);
}

void Log(PresentationSpace* ps, const std::string& line) {
  if (ps) ps->log.push_back(line);
}

void LogResult(PresentationSpace* ps, const std::string& line, bool ok) {
  if (ps) ps->log.push_back(ok ? line : line + " ERROR");
}

//===----------------------------------------------------------------------===//
// Transform.
//===----------------------------------------------------------------------===//

struct DPoint {
  i64 x, y;
};

/// round(v / 65536), halves away from zero.
i64 RoundFixed(i128 v) {
  return v >= 0 ? i64((v + 32768) >> 16) : -i64((-v + 32768) >> 16);
}

DPoint Map(const MATRIXLF& m, i64 x, i64 y) {
  const i128 xx = i128(m.fxM11) * x + i128(m.fxM21) * y;
  const i128 yy = i128(m.fxM12) * x + i128(m.fxM22) * y;
  return {RoundFixed(xx) + m.lM31, RoundFixed(yy) + m.lM32};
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

struct Pattern {
  const int* runs; // on, off, on, off, ...
  int count;       // 0: solid (or invisible)
  int total;       // sum of the runs; 1 for solid and invisible
  bool invisible;
};

Pattern PatternOf(LONG lineType) {
  static const int kDot[] = {1, 2};
  static const int kShortDash[] = {4, 4};
  static const int kDashDot[] = {8, 3, 1, 3};
  static const int kDoubleDot[] = {1, 2, 1, 5};
  static const int kLongDash[] = {12, 4};
  static const int kDashDoubleDot[] = {8, 3, 1, 3, 1, 3};
  switch (lineType) {
  case LINETYPE_DOT: return {kDot, 2, 3, false};
  case LINETYPE_SHORTDASH: return {kShortDash, 2, 8, false};
  case LINETYPE_DASHDOT: return {kDashDot, 4, 15, false};
  case LINETYPE_DOUBLEDOT: return {kDoubleDot, 4, 9, false};
  case LINETYPE_LONGDASH: return {kLongDash, 2, 16, false};
  case LINETYPE_DASHDOUBLEDOT: return {kDashDoubleDot, 6, 19, false};
  case LINETYPE_INVISIBLE: return {nullptr, 0, 1, true};
  default: return {nullptr, 0, 1, false};
  }
}

bool PatternOn(const Pattern& p, i64 index) {
  if (p.count == 0) return true;
  i64 k = index % p.total;
  if (k < 0) k += p.total;
  for (int r = 0; r < p.count; ++r) {
    if (k < p.runs[r]) return r % 2 == 0;
    k -= p.runs[r];
  }
  return false;
}

//===----------------------------------------------------------------------===//
// Rasterisation, confined to the surface and the clip region.
//===----------------------------------------------------------------------===//

struct Target {
  PixelSurface* surface;
  const RegionSet* clip; // nullptr: the whole surface
  bool nothing;          // the clip handle is stale: draw nothing
  std::uint32_t rgb;

  bool Visible(i64 x, i64 y) const {
    return !nothing && x >= 0 && y >= 0 && x < surface->Width() && y < surface->Height() &&
           (!clip || clip->Contains(x, y));
  }
  void Put(i64 x, i64 y) const {
    if (Visible(x, y)) surface->Row(int(y))[x] = rgb;
  }
};

Target TargetOf(PresentationSpace& ps) {
  Target t{ps.surface, nullptr, false, ps.st.rgb};
  if (ps.st.clip != NULLHANDLE) {
    t.clip = FindRegion(ps.st.clip);
    t.nothing = t.clip == nullptr;
  }
  return t;
}

/// Fills the device pixels [x0, x1] x [y0, y1] (inclusive; any order).
void FillBox(const Target& t, i64 x0, i64 y0, i64 x1, i64 y1) {
  if (t.nothing) return;
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  // Half-open, clipped to the surface.
  Box box{std::max<i64>(x0, 0), std::max<i64>(y0, 0),
          std::min<i64>(x1 + 1, t.surface->Width()), std::min<i64>(y1 + 1, t.surface->Height())};
  if (box.Empty()) return;
  auto fill = [&](const Box& b) {
    for (i64 y = b.y0; y < b.y1; ++y) std::fill(t.surface->Row(int(y)) + b.x0, t.surface->Row(int(y)) + b.x1, t.rgb);
  };
  if (!t.clip) {
    fill(box);
    return;
  }
  for (const kvpm::Band& band : t.clip->Bands()) {
    if (band.y1 <= box.y0 || band.y0 >= box.y1) continue;
    for (const kvpm::Span& s : band.spans) {
      Box part{std::max(s.x0, box.x0), std::max(band.y0, box.y0), std::min(s.x1, box.x1),
               std::min(band.y1, box.y1)};
      if (!part.Empty()) fill(part);
    }
  }
}

/// floor(a / b) for b > 0.
i128 FloorDiv(i128 a, i128 b) {
  i128 q = a / b;
  if ((a % b) != 0 && a < 0) --q;
  return q;
}

/// Draws the Bresenham line from p0 to p1, both ends included; pixel i
/// (0 at p0) has pattern index base + i. Only the steps whose pixel lies on
/// the surface are visited. Returns the number of steps (max(|dx|, |dy|)).
i64 DrawLine(const Target& t, DPoint p0, DPoint p1, const Pattern& pattern, i64 base) {
  const i64 dxs = p1.x - p0.x, dys = p1.y - p0.y;
  const bool xMajor = (dxs < 0 ? -dxs : dxs) >= (dys < 0 ? -dys : dys);
  // Major axis a, minor axis b.
  const i64 a0 = xMajor ? p0.x : p0.y, b0 = xMajor ? p0.y : p0.x;
  const i64 da = xMajor ? dxs : dys, db = xMajor ? dys : dxs;
  const i64 n = da < 0 ? -da : da;
  const i64 m = db < 0 ? -db : db;
  const i64 sa = da < 0 ? -1 : 1, sb = db < 0 ? -1 : 1;
  if (t.nothing || pattern.invisible) return n;
  const i64 aSize = xMajor ? t.surface->Width() : t.surface->Height();
  const i64 bSize = xMajor ? t.surface->Height() : t.surface->Width();
  if (aSize == 0 || bSize == 0) return n;

  // Minor offset of step i: round(i * m / n), halves up.
  auto minor = [&](i64 i) -> i64 {
    if (n == 0) return 0;
    return i64(FloorDiv(i128(2) * m * i + n, i128(2) * n));
  };
  // Steps whose major coordinate a0 + sa*i is in [0, aSize - 1].
  i64 lo = 0, hi = n;
  if (sa > 0) {
    lo = std::max(lo, -a0);
    hi = std::min(hi, aSize - 1 - a0);
  } else {
    lo = std::max(lo, a0 - (aSize - 1));
    hi = std::min(hi, a0);
  }
  if (lo > hi) return n;
  // Minor coordinate b0 + sb*minor(i) in [0, bSize - 1], i.e. minor(i) in
  // [mlo, mhi]; minor() does not decrease with i, so binary search.
  const i64 mlo = sb > 0 ? -b0 : b0 - (bSize - 1);
  const i64 mhi = sb > 0 ? bSize - 1 - b0 : b0;
  {
    i64 l = lo, h = hi + 1; // first i in [lo, hi] with minor(i) >= mlo
    while (l < h) {
      const i64 mid = l + (h - l) / 2;
      if (minor(mid) >= mlo) h = mid; else l = mid + 1;
    }
    lo = l;
  }
  {
    i64 l = lo - 1, h = hi; // last i in [lo, hi] with minor(i) <= mhi
    while (l < h) {
      const i64 mid = h - (h - l) / 2;
      if (minor(mid) <= mhi) l = mid; else h = mid - 1;
    }
    hi = l;
  }
  for (i64 i = lo; i <= hi; ++i) {
    if (!PatternOn(pattern, base + i)) continue;
    const i64 a = a0 + sa * i, b = b0 + sb * minor(i);
    if (xMajor) t.Put(a, b); else t.Put(b, a);
  }
  return n;
}

/// The region's bounding box as a RECTL (coordinates are within LONG).
RECTL ToRectl(const Box& b) {
  return {LONG(b.x0), LONG(b.y0), LONG(b.x1), LONG(b.y1)};
}

} // namespace

//===----------------------------------------------------------------------===//
// Host side.
//===----------------------------------------------------------------------===//

HPS KvCreatePS(PixelSurface& surface) {
  Registries& r = Reg();
  const HPS h = r.NewHandle();
  if (h == NULLHANDLE) return NULLHANDLE;
  auto ps = std::make_unique<PresentationSpace>();
  ps->surface = &surface;
  r.ps.emplace(h, std::move(ps));
  return h;
}

BOOL KvDestroyPS(HPS hps) {
  return Reg().ps.erase(hps) ? GPI_OK : GPI_ERROR;
}

const std::vector<std::string>& KvCallLog(HPS hps) {
  static const std::vector<std::string> kEmpty;
  PresentationSpace* ps = FindPs(hps);
  return ps ? ps->log : kEmpty;
}

void KvClearCallLog(HPS hps) {
  if (PresentationSpace* ps = FindPs(hps)) ps->log.clear();
}

//===----------------------------------------------------------------------===//
// State.
//===----------------------------------------------------------------------===//

LONG GpiSavePS(HPS hps) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps) return 0;
  const bool ok = ps->saved.size() < kMaxSaveDepth;
  if (ok) ps->saved.push_back(ps->st);
  LogResult(ps, "GpiSavePS", ok);
  return ok ? LONG(ps->saved.size()) : 0;
}

BOOL GpiRestorePS(HPS hps, LONG id) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps) return GPI_ERROR;
  const i64 depth = i64(ps->saved.size());
  const i64 level = id > 0 ? i64(id) : depth + i64(id) + 1; // 1-based save level
  const bool ok = id != 0 && level >= 1 && level <= depth;
  if (ok) {
    ps->st = ps->saved[std::size_t(level - 1)];
    ps->saved.resize(std::size_t(level - 1));
    ps->lineContinues = false;
  }
  LogResult(ps, "GpiRestorePS " + Num(id), ok);
  return ok ? GPI_OK : GPI_ERROR;
}

BOOL GpiResetPS(HPS hps, ULONG options) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps) return GPI_ERROR;
  const ULONG known = GRES_ATTRS | GRES_SEGMENTS | GRES_ALL;
  const bool ok = options != 0 && (options & ~known) == 0;
  if (ok && (options & (GRES_ATTRS | GRES_ALL))) {
    ps->st.colour = CLR_DEFAULT;
    ps->st.rgb = 0x000000;
    ps->st.lineType = LINETYPE_DEFAULT;
    ps->st.pos = {0, 0};
    ps->lineContinues = false;
  }
  if (ok && (options & GRES_ALL)) {
    ps->st.model = kIdentityMatrix;
    ps->st.clip = NULLHANDLE;
    ps->saved.clear();
  }
  LogResult(ps, "GpiResetPS " + Num(options), ok);
  return ok ? GPI_OK : GPI_ERROR;
}

//===----------------------------------------------------------------------===//
// Regions.
//===----------------------------------------------------------------------===//

HRGN GpiCreateRegion(HPS hps, LONG count, const RECTL* rects) {
  PresentationSpace* ps;
  if (!OptionalPs(hps, &ps)) return NULLHANDLE;
  const std::string line = "GpiCreateRegion " + Num(count);
  Registries& r = Reg();
  if (count < 0 || (count > 0 && !rects) || r.next == HRGN_ERROR) {
    LogResult(ps, line, false);
    return NULLHANDLE;
  }
  std::vector<Box> boxes;
  boxes.reserve(std::size_t(count));
  for (LONG i = 0; i < count; ++i)
    boxes.push_back({rects[i].xLeft, rects[i].yBottom, rects[i].xRight, rects[i].yTop});
  const HRGN h = r.NewHandle();
  RegionSet& region = r.regions.emplace(h, RegionSet::FromBoxes(boxes)).first->second;
  Log(ps, line + " " + BoxText(region.Bounds()));
  return h;
}

BOOL GpiDestroyRegion(HPS hps, HRGN hrgn) {
  PresentationSpace* ps;
  if (!OptionalPs(hps, &ps)) return GPI_ERROR;
  Registries& r = Reg();
  bool ok = FindRegion(hrgn) != nullptr;
  for (const auto& [handle, other] : r.ps)
    if (other->st.clip == hrgn) ok = false; // selected: PM refuses too
  if (ok) r.regions.erase(hrgn);
  LogResult(ps, "GpiDestroyRegion", ok);
  return ok ? GPI_OK : GPI_ERROR;
}

LONG GpiCombineRegion(HPS hps, HRGN dest, HRGN src1, HRGN src2, LONG mode) {
  PresentationSpace* ps;
  if (!OptionalPs(hps, &ps)) return RGN_ERROR;
  const std::string line = "GpiCombineRegion " + CombineText(mode);
  RegionSet* d = FindRegion(dest);
  RegionSet* a = FindRegion(src1);
  RegionSet* b = mode == CRGN_COPY ? nullptr : FindRegion(src2);
  bool ok = d && a && (mode == CRGN_COPY || b);
  SetOp op = SetOp::Or;
  switch (mode) {
  case CRGN_OR: case CRGN_COPY: op = SetOp::Or; break;
  case CRGN_AND: op = SetOp::And; break;
  case CRGN_XOR: op = SetOp::Xor; break;
  case CRGN_DIFF: op = SetOp::Diff; break;
  default: ok = false;
  }
  if (!ok) {
    LogResult(ps, line, false);
    return RGN_ERROR;
  }
  *d = mode == CRGN_COPY ? RegionSet(*a) : RegionSet::Combine(*a, *b, op);
  Log(ps, line + " " + BoxText(d->Bounds()));
  return d->Complexity();
}

BOOL GpiOffsetRegion(HPS hps, HRGN hrgn, const POINTL* offset) {
  PresentationSpace* ps;
  if (!OptionalPs(hps, &ps)) return GPI_ERROR;
  const std::string line = "GpiOffsetRegion " + PointText(offset);
  RegionSet* region = FindRegion(hrgn);
  bool ok = region && offset;
  if (ok && !region->Empty()) {
    const Box b = region->Bounds();
    ok = b.x0 + offset->x >= kLongMin && b.x1 + offset->x <= kLongMax &&
         b.y0 + offset->y >= kLongMin && b.y1 + offset->y <= kLongMax;
  }
  if (!ok) {
    LogResult(ps, line, false);
    return GPI_ERROR;
  }
  region->Offset(offset->x, offset->y);
  Log(ps, line + " " + BoxText(region->Bounds()));
  return GPI_OK;
}

LONG GpiQueryRegionBox(HPS hps, HRGN hrgn, RECTL* box) {
  PresentationSpace* ps;
  if (!OptionalPs(hps, &ps)) return RGN_ERROR;
  RegionSet* region = FindRegion(hrgn);
  if (!region || !box) {
    LogResult(ps, "GpiQueryRegionBox", false);
    return RGN_ERROR;
  }
  const Box b = region->Bounds();
  *box = ToRectl(b);
  Log(ps, "GpiQueryRegionBox " + BoxText(b));
  return region->Complexity();
}

LONG GpiPtInRegion(HPS hps, HRGN hrgn, const POINTL* point) {
  PresentationSpace* ps;
  if (!OptionalPs(hps, &ps)) return PRGN_ERROR;
  const std::string line = "GpiPtInRegion " + PointText(point);
  RegionSet* region = FindRegion(hrgn);
  if (!region || !point) {
    LogResult(ps, line, false);
    return PRGN_ERROR;
  }
  const bool inside = region->Contains(point->x, point->y);
  Log(ps, line + (inside ? " PRGN_INSIDE" : " PRGN_OUTSIDE"));
  return inside ? PRGN_INSIDE : PRGN_OUTSIDE;
}

BOOL KvTransformRegion(HRGN hrgn, const MATRIXLF* matrix) {
  RegionSet* region = FindRegion(hrgn);
  if (!region || !matrix) return GPI_ERROR;
  std::vector<Box> mapped;
  for (const Box& b : region->Boxes()) {
    const DPoint c[4] = {Map(*matrix, b.x0, b.y0), Map(*matrix, b.x1, b.y0),
                         Map(*matrix, b.x0, b.y1), Map(*matrix, b.x1, b.y1)};
    Box m{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const DPoint& p : c) {
      m.x0 = std::min(m.x0, p.x);
      m.y0 = std::min(m.y0, p.y);
      m.x1 = std::max(m.x1, p.x);
      m.y1 = std::max(m.y1, p.y);
    }
    mapped.push_back({ClampLong(m.x0), ClampLong(m.y0), ClampLong(m.x1), ClampLong(m.y1)});
  }
  *region = RegionSet::FromBoxes(mapped);
  return GPI_OK;
}

LONG GpiSetClipRegion(HPS hps, HRGN hrgn, HRGN* oldRegion) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps) return RGN_ERROR;
  const RegionSet* region = nullptr;
  if (hrgn != NULLHANDLE) {
    region = FindRegion(hrgn);
    if (!region) {
      LogResult(ps, "GpiSetClipRegion", false);
      return RGN_ERROR;
    }
  }
  if (oldRegion) *oldRegion = ps->st.clip;
  ps->st.clip = hrgn;
  Log(ps, "GpiSetClipRegion " + (region ? BoxText(region->Bounds()) : std::string("NULLHANDLE")));
  return region ? region->Complexity() : RGN_RECT;
}

HRGN GpiQueryClipRegion(HPS hps) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps) return HRGN_ERROR;
  Log(ps, "GpiQueryClipRegion");
  return ps->st.clip;
}

//===----------------------------------------------------------------------===//
// Attributes.
//===----------------------------------------------------------------------===//

LONG GpiQueryColorIndex(HPS hps, ULONG options, LONG rgb) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps) return GPI_ALTERROR;
  const bool ok = rgb >= 0 && rgb <= 0x00FFFFFF;
  LogResult(ps, "GpiQueryColorIndex " + Num(options) + " " + RgbText(rgb), ok);
  if (!ok) return GPI_ALTERROR;
  return rgb;
}

BOOL GpiSetColor(HPS hps, LONG colour) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps) return GPI_ERROR;
  bool ok = true;
  std::uint32_t rgb = 0;
  switch (colour) {
  case CLR_BLACK: case CLR_DEFAULT: rgb = 0x000000; break;
  case CLR_WHITE: rgb = 0xFFFFFF; break;
  default:
    ok = colour >= 0 && colour <= 0x00FFFFFF;
    rgb = std::uint32_t(colour);
  }
  if (ok) {
    ps->st.colour = colour;
    ps->st.rgb = rgb;
  }
  LogResult(ps, "GpiSetColor " + ColourText(colour), ok);
  return ok ? GPI_OK : GPI_ERROR;
}

LONG GpiQueryColor(HPS hps) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps) return CLR_ERROR;
  Log(ps, "GpiQueryColor");
  return ps->st.colour;
}

BOOL GpiSetLineType(HPS hps, LONG lineType) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps) return GPI_ERROR;
  const bool ok = lineType >= LINETYPE_DEFAULT && lineType <= LINETYPE_INVISIBLE;
  if (ok) {
    ps->st.lineType = lineType;
    ps->lineContinues = false;
  }
  LogResult(ps, "GpiSetLineType " + LineTypeText(lineType), ok);
  return ok ? GPI_OK : GPI_ERROR;
}

LONG GpiQueryLineType(HPS hps) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps) return LINETYPE_ERROR;
  Log(ps, "GpiQueryLineType");
  return ps->st.lineType;
}

BOOL GpiSetModelTransformMatrix(HPS hps, LONG count, const MATRIXLF* matrix, LONG options) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps) return GPI_ERROR;
  std::string line = "GpiSetModelTransformMatrix " + Num(count) + " ";
  if (!matrix) {
    line += "NULL";
  } else {
    const LONG e[9] = {matrix->fxM11, matrix->fxM12, matrix->lM13, matrix->fxM21, matrix->fxM22,
                       matrix->lM23,  matrix->lM31,  matrix->lM32, matrix->lM33};
    line += "[";
    for (LONG i = 0; i < std::min<LONG>(count, 9); ++i) line += (i ? " " : "") + Num(e[i]);
    line += "]";
  }
  line += " " + TransformText(options);
  const bool ok = count == 9 && matrix &&
                  (options == TRANSFORM_REPLACE || options == TRANSFORM_ADD ||
                   options == TRANSFORM_PREEMPT);
  if (ok) {
    if (options == TRANSFORM_REPLACE)
      ps->st.model = *matrix;
    else if (options == TRANSFORM_ADD)
      ps->st.model = Compose(ps->st.model, *matrix);
    else
      ps->st.model = Compose(*matrix, ps->st.model);
  }
  LogResult(ps, line, ok);
  return ok ? GPI_OK : GPI_ERROR;
}

BOOL GpiQueryModelTransformMatrix(HPS hps, LONG count, MATRIXLF* matrix) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps) return GPI_ERROR;
  const bool ok = count == 9 && matrix;
  if (ok) *matrix = ps->st.model;
  LogResult(ps, "GpiQueryModelTransformMatrix " + Num(count), ok);
  return ok ? GPI_OK : GPI_ERROR;
}

//===----------------------------------------------------------------------===//
// Drawing.
//===----------------------------------------------------------------------===//

LONG GpiBox(HPS hps, LONG control, const POINTL* corner, LONG hround, LONG vround) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps) return GPI_ERROR;
  const std::string line = "GpiBox " + DroText(control) + " " + PointText(corner) + " " +
                           Num(hround) + " " + Num(vround);
  const bool ok = corner && (control == DRO_FILL || control == DRO_OUTLINE ||
                             control == DRO_OUTLINEFILL);
  if (!ok) {
    LogResult(ps, line, false);
    return GPI_ERROR;
  }
  const MATRIXLF& m = ps->st.model;
  const POINTL p = ps->st.pos, q = *corner;
  // Corners in outline order: start, along x, opposite, along y.
  const DPoint c[4] = {Map(m, p.x, p.y), Map(m, q.x, p.y), Map(m, q.x, q.y), Map(m, p.x, q.y)};
  const Target t = TargetOf(*ps);
  if (control & DRO_FILL) {
    i64 x0 = c[0].x, y0 = c[0].y, x1 = c[0].x, y1 = c[0].y;
    for (const DPoint& d : c) {
      x0 = std::min(x0, d.x);
      y0 = std::min(y0, d.y);
      x1 = std::max(x1, d.x);
      y1 = std::max(y1, d.y);
    }
    FillBox(t, x0, y0, x1, y1);
  }
  if (control & DRO_OUTLINE) {
    const Pattern pattern = PatternOf(ps->st.lineType);
    i64 index = 0;
    for (int k = 0; k < 4; ++k)
      index = (index + DrawLine(t, c[k], c[(k + 1) % 4], pattern, index)) % pattern.total;
  }
  Log(ps, line);
  return GPI_OK;
}

BOOL GpiMove(HPS hps, const POINTL* point) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps) return GPI_ERROR;
  if (point) {
    ps->st.pos = *point;
    ps->lineContinues = false;
  }
  LogResult(ps, "GpiMove " + PointText(point), point != nullptr);
  return point ? GPI_OK : GPI_ERROR;
}

LONG GpiLine(HPS hps, const POINTL* point) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps) return GPI_ERROR;
  const std::string line = "GpiLine " + PointText(point);
  if (!point) {
    LogResult(ps, line, false);
    return GPI_ERROR;
  }
  const MATRIXLF& m = ps->st.model;
  const Pattern pattern = PatternOf(ps->st.lineType);
  const i64 base = ps->lineContinues ? ps->lastPatternIndex : 0;
  const i64 steps = DrawLine(TargetOf(*ps), Map(m, ps->st.pos.x, ps->st.pos.y),
                             Map(m, point->x, point->y), pattern, base);
  ps->lastPatternIndex = (base + steps) % pattern.total;
  ps->lineContinues = true;
  ps->st.pos = *point;
  Log(ps, line);
  return GPI_OK;
}

BOOL GpiQueryCurrentPosition(HPS hps, POINTL* point) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps) return GPI_ERROR;
  if (point) *point = ps->st.pos;
  LogResult(ps, "GpiQueryCurrentPosition", point != nullptr);
  return point ? GPI_OK : GPI_ERROR;
}
