//===- pm/Gpi.cpp - Presentation spaces, regions, drawing -----------------===//
///
/// \file
/// The two registries (presentation spaces and regions) and the GPI calls:
/// each finds its objects, checks its arguments, changes the state and
/// logs one line. The rasterising is Raster.cpp's, the words of the log
/// lines CallLogText.cpp's. The registries are the only global state; they
/// are used from one thread only, so there are no locks.
///
/// Invariants:
///  [G1] Handles of both kinds come from one counter, in increasing order, and
///      are never reused: a handle names at most one object, ever, so a PS
///      handle never names a region and the other way round.
///  [G2] A region counts the PSs that have it selected as their current
///      clip, and a region so selected is live: GpiDestroyRegion refuses one
///      whose count is not 0. A saved state may name a region that has been
///      destroyed since; restoring the state looks its handle up again, so a
///      restored stale handle clips everything away.
///  [G3] A PS formats call-log text only while it keeps a log, and then holds
///      at most the number of lines it was given; further lines are counted,
///      not kept.
///  [G4] Rasterising cuts each box and each line against every box of the
///      surface and the clip region once, then writes only the pixels inside
///      those boxes, stepping along the line by increments. The cost of a
///      call grows with the pixels it draws and the boxes of the clip, never
///      with the coordinates or with what lies outside the clip.
///  [G5] A PS keeps its current clip resolved: `clipRegion` is the region its
///      clip handle names, null when the handle is NULLHANDLE or names a
///      region that is gone. Drawing reads it without a lookup; by [G2] it
///      stays live while it is selected.
///  [G6] A PS keeps its model transform's point mapping (DeviceMap), made
///      again whenever the transform changes, so that drawing maps points
///      without analysing the matrix each time.
///
//===----------------------------------------------------------------------===//
#include "pm/GpiHost.h"

#include "pm/CallLogText.h"
#include "pm/Raster.h"
#include "pm/RegionSet.h"
#include "support/Limits.h"
#include "support/OpenTable.h"
#include "support/SelfCheck.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <iterator>
#include <memory>
#include <unordered_map>

using namespace kvpm;

namespace {

using i64 = std::int64_t;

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

struct Region {
  RegionSet set;
  std::size_t selections = 0; // the PSs that have it as their current clip [G2]
};

struct PresentationSpace {
  PixelSurface* surface = nullptr;
  PsState state;
  Region* clipRegion = nullptr;       // what state.clip names [G5]
  DeviceMap map{kIdentityMatrix};     // state.model's [G6]
  std::vector<PsState> saved;
  CallLog log;
  // Line pattern: whether the next GpiLine continues the previous one, and
  // the pattern index of that line's last pixel (modulo the pattern length).
  bool lineContinues = false;
  i64 lastPatternIndex = 0;
};

/// The live objects of one kind by handle, each at a fixed address while it
/// lives. An open-addressed table (support/OpenTable.h) of handle and
/// object: a lookup is a multiply, a shift and, nearly always, one compare.
/// The home of a handle is its Fibonacci hash, so that live handles in any
/// pattern (every 64th of a run, say) spread over the slots. The memory of a
/// few destroyed objects is kept for the next ones made, so that a region
/// made and destroyed on every Draw costs no allocation.
template <class Object> class Registry {
public:
  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;
  ~Registry() {
    for (std::size_t slot = 0; slot < fTable.SlotCount(); ++slot)
      delete fTable.At(slot).object;
  }

  /// The object `handle` names, or null.
  Object* Find(std::uint32_t handle) const {
    if (fTable.SlotCount() == 0)
      return nullptr;
    const Entry& entry = fTable.At(SlotOf(handle));
    return entry.handle == handle ? entry.object : nullptr;
  }

  /// A new object, as `Object{}` makes it, kept under `handle`, a fresh
  /// handle [G1].
  Object& Make(std::uint32_t handle) {
    if (!fTable.HasRoomForOneMore())
      Grow();
    std::unique_ptr<Object> made;
    if (fSpare.empty()) {
      made = std::make_unique<Object>();
    } else {
      made = std::move(fSpare.back());
      fSpare.pop_back();
      *made = Object{};
    }
    Object* kept = made.release();
    fTable.Fill(SlotOf(handle), Entry{handle, kept});
    return *kept;
  }

  /// The number of live objects.
  std::size_t Count() const { return fTable.Used(); }

  /// Calls visit(handle, object) for every live object.
  template <class Visit> void ForEach(Visit&& visit) const {
    for (std::size_t slot = 0; slot < fTable.SlotCount(); ++slot)
      if (!fTable.At(slot).IsFree())
        visit(fTable.At(slot).handle, *fTable.At(slot).object);
  }

  /// Destroys the object `handle` names; answers whether there was one.
  bool Destroy(std::uint32_t handle) {
    if (fTable.SlotCount() == 0)
      return false;
    const std::size_t slot = SlotOf(handle);
    if (fTable.At(slot).handle != handle)
      return false;
    std::unique_ptr<Object> object(fTable.At(slot).object);
    fTable.Erase(slot, [this](const Entry& entry) { return HomeOf(entry.handle); });
    if (fSpare.size() < kMaxSpare)
      fSpare.push_back(std::move(object));
    return true;
  }

private:
  struct Entry {
    std::uint32_t handle = NULLHANDLE; // NULLHANDLE: a free slot
    Object* object = nullptr;
    bool IsFree() const { return handle == NULLHANDLE; }
  };
  static constexpr unsigned kFirstBits = 4;
  static constexpr std::size_t kMaxSpare = 16; // the most destroyed objects kept for reuse

  std::size_t HomeOf(std::uint32_t handle) const {
    return static_cast<std::size_t>((handle * 0x9E3779B97F4A7C15ull) >> (64 - fBits));
  }
  std::size_t SlotOf(std::uint32_t handle) const {
    return fTable.Probe(HomeOf(handle), [handle](const Entry& e) { return e.handle == handle; });
  }
  void Grow() {
    fBits = fTable.SlotCount() == 0 ? kFirstBits : fBits + 1;
    for (const Entry& moved : fTable.Renew(fBits))
      if (!moved.IsFree())
        fTable.Fill(SlotOf(moved.handle), moved);
  }

  OpenTable<Entry> fTable;
  unsigned fBits = 0;
  std::vector<std::unique_ptr<Object>> fSpare; // at most kMaxSpare
};

struct Registries {
  Registry<PresentationSpace> spaces;
  Registry<Region> regions;
  std::uint32_t next = 1;

  /// A fresh handle [G1], or NULLHANDLE when all 2^32 - 2 are used up.
  std::uint32_t NewHandle() { return next == HRGN_ERROR ? NULLHANDLE : next++; }

  /// Asserts [G1] to [G3], [G5] and [G6] ([G4] is a matter of cost).
  void CheckInvariants() const;
};

/// Constant-initialised, so that no call pays for a guard and the registries
/// outlive every object destroyed at exit.
constinit Registries gRegistries;

PresentationSpace* FindPs(HPS hps) { return gRegistries.spaces.Find(hps); }

Region* FindRegion(HRGN hrgn) { return gRegistries.regions.Find(hrgn); }

/// The geometry of the region `hrgn` names, or null.
RegionSet* FindGeometry(HRGN hrgn) {
  Region* region = FindRegion(hrgn);
  return region ? &region->set : nullptr;
}

/// For region calls: hps may be NULLHANDLE (*ps = nullptr) or a live PS.
bool OptionalPs(HPS hps, PresentationSpace** ps) {
  *ps = nullptr;
  if (hps == NULLHANDLE)
    return true;
  *ps = FindPs(hps);
  return *ps != nullptr;
}

void Registries::CheckInvariants() const {
  std::unordered_map<const Region*, std::size_t> selections;
  spaces.ForEach([&](std::uint32_t handle, const PresentationSpace& ps) {
    assert(handle < next && !regions.Find(handle) &&
           "[G1] a handle from the counter names one object");
    assert(ps.log.lines.size() <= ps.log.limit && "[G3] a kept log holds at most its limit");
    assert(ps.clipRegion == (ps.state.clip == NULLHANDLE ? nullptr : regions.Find(ps.state.clip)) &&
           "[G5] the resolved clip is the region the clip handle names");
    assert(std::memcmp(&ps.map.Matrix(), &ps.state.model, sizeof(MATRIXLF)) == 0 &&
           "[G6] the point mapping is the model transform's");
    if (ps.clipRegion)
      ++selections[ps.clipRegion];
    (void)handle;
  });
  regions.ForEach([&](std::uint32_t handle, const Region& region) {
    assert(handle < next && "[G1] a handle from the counter");
    assert(region.selections == selections[&region] &&
           "[G2] a region counts the PSs that select it");
    (void)handle;
    (void)region;
  });
}

/// Checks the invariants after a change, when KELVORA_CHECK_INVARIANTS is set.
void CheckRegistriesAfterChange() {
  ::CheckAfterChange(gRegistries, gRegistries.spaces.Count() + gRegistries.regions.Count());
}

/// Makes `clip`, which names `region` (null: none, or one that is gone),
/// the PS's current clip, keeping [G2] and [G5].
void SelectClip(PresentationSpace& ps, HRGN clip, Region* region) {
  if (ps.clipRegion)
    --ps.clipRegion->selections;
  ps.state.clip = clip;
  ps.clipRegion = region;
  if (region)
    ++region->selections;
}

/// Makes `model` the PS's model transform, keeping [G6].
void SetModel(PresentationSpace& ps, const MATRIXLF& model) {
  ps.state.model = model;
  ps.map = DeviceMap(model);
}

/// Makes `state` the PS's state, keeping [G2], [G5] and [G6].
void SetState(PresentationSpace& ps, const PsState& state) {
  const HRGN clip = state.clip;
  ps.state = state;
  // Deselects the region selected before, by its count; [G2]: the saved
  // handle may name a region that is gone.
  SelectClip(ps, clip, clip == NULLHANDLE ? nullptr : FindRegion(clip));
  ps.map = DeviceMap(ps.state.model);
}

/// Appends the line `describe()` makes, ending in " ERROR" when the call
/// failed, to the log of `ps`; makes no text at all unless `ps` keeps a log
/// [G3].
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

Target TargetOf(PresentationSpace& ps) {
  // [G5]: a handle that names no region any more clips everything away.
  const bool clipsEverything = ps.state.clip != NULLHANDLE && !ps.clipRegion;
  return Target{ps.surface, ps.clipRegion ? &ps.clipRegion->set : nullptr, clipsEverything,
                ps.state.rgb};
}

/// The region's bounding box as a RECTL (coordinates are within LONG).
RECTL ToRectl(const Box& b) { return {LONG(b.x0), LONG(b.y0), LONG(b.x1), LONG(b.y1)}; }

} // namespace

//===----------------------------------------------------------------------===//
// Host side.
//===----------------------------------------------------------------------===//

HPS KvCreatePS(PixelSurface& surface) {
  const HPS hps = gRegistries.NewHandle();
  if (hps == NULLHANDLE)
    return NULLHANDLE;
  gRegistries.spaces.Make(hps).surface = &surface;
  CheckRegistriesAfterChange();
  return hps;
}

BOOL KvDestroyPS(HPS hps) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps)
    return GPI_ERROR;
  SelectClip(*ps, NULLHANDLE, nullptr); // [G2]: its clip is no longer selected by it
  gRegistries.spaces.Destroy(hps);
  CheckRegistriesAfterChange();
  return GPI_OK;
}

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

void CheckInvariants() { gRegistries.CheckInvariants(); }

//===----------------------------------------------------------------------===//
// State.
//===----------------------------------------------------------------------===//

LONG GpiSavePS(HPS hps) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps)
    return 0;
  const bool ok = ps->saved.size() < kMaxSavedStates;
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
    SetState(*ps, ps->saved[std::size_t(level - 1)]);
    ps->saved.resize(std::size_t(level - 1));
    ps->lineContinues = false;
  }
  LogCall(ps, ok, [&] { return "GpiRestorePS " + Decimal(id); });
  CheckRegistriesAfterChange();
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
    SetModel(*ps, kIdentityMatrix);
    SelectClip(*ps, NULLHANDLE, nullptr);
    ps->saved.clear();
  }
  LogCall(ps, ok, [&] { return "GpiResetPS " + Decimal(options); });
  CheckRegistriesAfterChange();
  return ok ? GPI_OK : GPI_ERROR;
}

//===----------------------------------------------------------------------===//
// Regions.
//===----------------------------------------------------------------------===//

HRGN GpiCreateRegion(HPS hps, LONG count, const RECTL* rects) {
  PresentationSpace* ps;
  if (!OptionalPs(hps, &ps))
    return NULLHANDLE;
  const bool ok = count >= 0 && (count == 0 || rects) && gRegistries.next != HRGN_ERROR;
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
    hrgn = gRegistries.NewHandle();
    Region& kept = gRegistries.regions.Make(hrgn);
    kept.set = std::move(made);
    region = &kept.set;
  }
  LogCall(ps, ok, [&] {
    return "GpiCreateRegion " + Decimal(count) + (ok ? " " + BoxText(region->Bounds()) : "");
  });
  CheckRegistriesAfterChange();
  return hrgn;
}

BOOL GpiDestroyRegion(HPS hps, HRGN hrgn) {
  PresentationSpace* ps;
  if (!OptionalPs(hps, &ps))
    return GPI_ERROR;
  const Region* region = FindRegion(hrgn);
  const bool ok = region && region->selections == 0; // [G2]; PM refuses a selected one too
  if (ok)
    gRegistries.regions.Destroy(hrgn);
  LogCall(ps, ok, [] { return std::string("GpiDestroyRegion"); });
  CheckRegistriesAfterChange();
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
  RegionSet* target = FindGeometry(dest);
  const RegionSet* first = FindGeometry(src1);
  const RegionSet* second = mode == CRGN_COPY ? nullptr : FindGeometry(src2);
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
  RegionSet* region = FindGeometry(hrgn);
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
  const RegionSet* region = FindGeometry(hrgn);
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
  const RegionSet* region = FindGeometry(hrgn);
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

RECTL KvTransformRectangle(const RECTL& rect, const MATRIXLF& matrix) {
  const Box mapped = MapBox(DeviceMap(matrix), {rect.xLeft, rect.yBottom, rect.xRight, rect.yTop});
  return mapped.Empty() ? RECTL{} : ToRectl(mapped); // an empty region's box
}

BOOL KvTransformRegion(HRGN hrgn, const MATRIXLF* matrix) {
  RegionSet* region = FindGeometry(hrgn);
  if (!region || !matrix)
    return GPI_ERROR;
  const DeviceMap map(*matrix);
  if (region->Complexity() == RGN_RECT) { // one box: no list to make
    const Box mapped = MapBox(map, region->Bounds());
    *region = RegionSet::FromBoxes({&mapped, 1});
    return GPI_OK;
  }
  std::vector<Box> mapped = region->Boxes();
  for (Box& box : mapped)
    box = MapBox(map, box);
  *region = RegionSet::FromBoxes(mapped);
  return GPI_OK;
}

LONG GpiSetClipRegion(HPS hps, HRGN hrgn, HRGN* oldRegion) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps)
    return RGN_ERROR;
  Region* selected = hrgn == NULLHANDLE ? nullptr : FindRegion(hrgn);
  const RegionSet* region = selected ? &selected->set : nullptr;
  const bool ok = hrgn == NULLHANDLE || region;
  if (ok) {
    if (oldRegion)
      *oldRegion = ps->state.clip;
    SelectClip(*ps, hrgn, selected);
  }
  LogCall(ps, ok, [&] {
    if (!ok)
      return std::string("GpiSetClipRegion");
    return "GpiSetClipRegion " + (region ? BoxText(region->Bounds()) : std::string("NULLHANDLE"));
  });
  CheckRegistriesAfterChange();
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

BOOL GpiSetModelTransformMatrix(HPS hps, LONG count, const MATRIXLF* matrix, LONG options) {
  PresentationSpace* ps = FindPs(hps);
  if (!ps)
    return GPI_ERROR;
  const bool ok =
      count == 9 && matrix &&
      (options == TRANSFORM_REPLACE || options == TRANSFORM_ADD || options == TRANSFORM_PREEMPT);
  if (ok) {
    if (options == TRANSFORM_REPLACE)
      SetModel(*ps, *matrix);
    else if (options == TRANSFORM_ADD)
      SetModel(*ps, Compose(ps->state.model, *matrix));
    else
      SetModel(*ps, Compose(*matrix, ps->state.model));
  }
  LogCall(ps, ok, [&] {
    return "GpiSetModelTransformMatrix " + MatrixArgumentsText(count, matrix, options);
  });
  CheckRegistriesAfterChange();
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
  const DeviceMap& map = ps.map; // [G6]
  const POINTL start = ps.state.position;
  // Corners in outline order: start, along x, opposite, along y.
  const DevicePoint corners[4] = {map.Map(start.x, start.y), map.Map(corner.x, start.y),
                                  map.Map(corner.x, corner.y), map.Map(start.x, corner.y)};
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
    const DeviceMap& map = ps->map; // [G6]
    const POINTL start = ps->state.position;
    const Pattern pattern = PatternOf(ps->state.lineType);
    const i64 base = ps->lineContinues ? ps->lastPatternIndex : 0;
    const i64 steps = DrawLine(TargetOf(*ps), map.Map(start.x, start.y),
                               map.Map(point->x, point->y), pattern, base);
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
