//===- framework/Windows.cpp - Platform windows, windows, facets ----------===//
//
// Invariants:
//  (1) Every live platform window has its own surface and one presentation
//      space on it; a handle is never given out twice.
//  (2) A window's facets hold at most one facet per frame; the root facet,
//      once Open has made it, is the first.
//  (3) A window holds one reference on its root frame and one on the frame
//      of each placed facet, from the moment it shows the frame until
//      GiveBackFrames or UnplaceFrame gives it back.
//  (4) An open window's platform window is live and its canvas is on that
//      platform window's presentation space.
//  (5) fActiveID is 0 or the ID of an open window; queued activations name
//      windows by ID, so one that has closed since is skipped, never reached.
//  (6) A facet's clip is its frame's shape cut to the window as they are now:
//      it is made again whenever the frame's shape, the window's size
//      (fSizeChanges) or the clip shape itself has changed since it was made,
//      and never otherwise, so drawing and hit testing cost no region work.
//  (7) The grid files every facet under its clip's box in window coordinates
//      (fFiledBox), ordered by stacking level: placing and Open file it,
//      unplacing takes it out, Resize files all anew, and a frame's
//      ChangeShape refiles it through WindowState::FrameShapeChanged.
//  (8) Facets::byLevel holds every facet of the window, and byName, once
//      made, the same without the root facet; a facet's level never
//      changes, and levels grow in the order of placing, so by level is
//      bottom to top. byName is made by the first lookup by name: opening a
//      window of many frames pays nothing for an index it may never use.
//  (9) A frame's part hears of each of its facets: FacetAdded once the facet
//      is among the window's facets, FacetRemoved while it still is, just
//      before it goes.
// (10) A facet stays at one address in its window's slab from AddFacet until
//      UnplaceFrame or GiveBackFrames takes it; only then may a later facet
//      be made in its slot. A part holds facet pointers while it is called.
// (11) A facet is on its frame's list of facets (Frame::fFacets, linked
//      through fNextOfFrame) from its making until it goes: finding a
//      frame's facet in a window reads the frame and its few facets, one a
//      window at most (invariant 2), and no index of the window's. Only the
//      framework's own frames are ever shown (PlaceFrame takes a Frame).
//
// Persistence (Externalize, Internalize) is in WindowPersistence.cpp.
//
//===----------------------------------------------------------------------===//

#include "framework/Windows.h"

#include "framework/Arbitrator.h"
#include "framework/Draft.h"
#include "framework/Frame.h"
#include "framework/Limits.h"
#include "framework/PartObject.h"
#include "framework/SessionServices.h"
#include "kvl/AddressIndex.h"
#include "kvl/KVLError.h"
#include "kvl/KVLEvent.h"
#include "kvl/KVLPart.h"
#include "kvl/KVLStdProps.h"
#include "part/KV_Part.h"
#include "pm/GpiHost.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

static_assert(kMaxWindowSide <= std::numeric_limits<std::int16_t>::max(),
              "a WindowBox holds any box within a window");

/// Whether `box` holds `point`.
bool boxHolds(const WindowBox& box, POINTL point) {
  return point.x >= box.xLeft && point.x < box.xRight && point.y >= box.yBottom &&
         point.y < box.yTop;
}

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

/// Tells the part of the facet's frame that the facet has come (invariant 9).
void tellFacetAdded(Facet& facet, Environment* ev) {
  if (KV_Part* part = PartObjectOf(facet.GetFrame()))
    part->FacetAdded(ev, &facet);
}

/// Tells the part of the facet's frame that the facet is about to go
/// (invariant 9).
void tellFacetRemoved(Facet& facet, Environment* ev) {
  if (KV_Part* part = PartObjectOf(facet.GetFrame()))
    part->FacetRemoved(ev, &facet);
}

/// How many frames ahead of the one told of an activation a frame is
/// fetched into the cache (see WindowState::PrefetchAhead).
constexpr std::size_t kFramesAhead = 16;

EventRecord eventFor(ULONG what, HWND window, MPARAM mp1, POINTL where) {
  return EventRecord{what, window, 0, mp1, 0, where, 0, 0};
}

} // namespace

//===-- PlatformWindows ---------------------------------------------------===//

PlatformWindows::PlatformWindows() = default;

PlatformWindows::~PlatformWindows() {
  for (auto& [hwnd, platform] : fLive)
    KvDestroyPS(platform.presentationSpace);
}

HWND PlatformWindows::Create(std::int64_t width, std::int64_t height) {
  if (!IsWindowSide(width) || !IsWindowSide(height))
    return 0;
  auto surface = std::make_unique<PixelSurface>(static_cast<int>(width), static_cast<int>(height),
                                                PixelSurface::kWhite);
  HPS presentationSpace = KvCreatePS(*surface);
  if (presentationSpace == NULLHANDLE)
    return 0;
  HWND hwnd = fNextHandle++; // invariant 1: never reused
  fLive.emplace(hwnd, Platform{std::move(surface), presentationSpace});
  return hwnd;
}

bool PlatformWindows::IsLive(HWND hwnd) const { return fLive.contains(hwnd); }

void PlatformWindows::Destroy(HWND hwnd) {
  auto platform = fLive.find(hwnd);
  if (platform == fLive.end())
    return;
  KvDestroyPS(platform->second.presentationSpace); // before its surface goes
  fLive.erase(platform);
}

PixelSurface& PlatformWindows::SurfaceOf(HWND hwnd) { return *LivePlatform(hwnd).surface; }

HPS PlatformWindows::PresentationSpaceOf(HWND hwnd) { return LivePlatform(hwnd).presentationSpace; }

PlatformWindows::Platform& PlatformWindows::LivePlatform(HWND hwnd) {
  auto platform = fLive.find(hwnd);
  if (platform == fLive.end())
    THROW(kKVLErrWindow, "no live platform window " + std::to_string(hwnd));
  return platform->second;
}

//===-- Facet -------------------------------------------------------------===//

Facet::Facet(Window& window, Frame* frame, POINTL offset, std::string name, std::uint64_t level)
    : fWindow(window), fFrame(frame), fNextOfFrame(frame->fFacets), fName(std::move(name)),
      fLevel(level), fTransform(KVLPlatTransform::Translation(offset.x, offset.y)) {
  frame->fFacets = this; // invariant 11
}

Facet::~Facet() {
  Facet** link = &fFrame->fFacets;
  while (*link != this) {
    assert(*link && "a facet is on its frame's list while it lives");
    link = &(*link)->fNextOfFrame;
  }
  *link = fNextOfFrame; // invariant 11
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
  const KVLPlatShape& clip = CurrentClip(); // invariant 6
  if (!boxHolds(fClipBox, where))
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
    return fClip; // invariant 6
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

//===-- FacetGrid ---------------------------------------------------------===//

namespace {

/// A uniform grid over a window: each cell lists the facets whose clip box
/// meets it, by stacking level, lowest first, each with that box, so that a
/// hit test rejects most facets without touching them. A facet that would meet more
/// than kMaxCellsPerFacet cells (the root facet, say) is kept in one list of
/// large facets instead, so that its filing costs as little as a small one's.
class FacetGrid {
public:
  struct Entry {
    Facet* facet; // ordered by its level, which never changes (invariant 8)
    WindowBox box;
  };

  /// An empty grid for a window of `width` x `height`.
  void Reset(LONG width, LONG height) {
    fSide = std::max<LONG>(kMinCellSide,
                           (std::max(width, height) + kMaxCellsPerSide - 1) / kMaxCellsPerSide);
    fColumns = (width + fSide - 1) / fSide;
    fRows = (height + fSide - 1) / fSide;
    fCells.assign(static_cast<std::size_t>(fColumns) * static_cast<std::size_t>(fRows), {});
    fLarge.clear();
    fWidth = width;
    fHeight = height;
  }

  /// Files `entry` under its box (within the window); an empty box files
  /// nothing.
  void File(const Entry& entry) {
    const std::uint64_t level = entry.facet->GetLevel();
    ForEachList(entry.box, [&](std::vector<Entry>& list) {
      if (list.empty() || list.back().facet->GetLevel() < level) {
        list.push_back(entry); // placed last, as most are
        return;
      }
      list.insert(std::upper_bound(list.begin(), list.end(), level, isBelow), entry);
    });
  }

  /// Takes back what File(entry) filed.
  void Unfile(const Entry& entry) {
    const std::uint64_t level = entry.facet->GetLevel();
    ForEachList(entry.box, [&](std::vector<Entry>& list) {
      auto at = std::lower_bound(list.begin(), list.end(), level, isLower);
      assert(at != list.end() && at->facet == entry.facet && "unfiling a facet not filed");
      list.erase(at);
    });
  }

  /// The topmost facet for which `contains` answers true among those filed
  /// where `where` lies, or null.
  template <class Contains> Facet* Topmost(POINTL where, Contains contains) const {
    if (where.x < 0 || where.y < 0 || where.x >= fWidth || where.y >= fHeight)
      return nullptr; // every clip is cut to the window
    const Entry* best = TopmostIn(Cell(where.x / fSide, where.y / fSide), where, 0, contains);
    if (const Entry* large =
            TopmostIn(fLarge, where, best ? best->facet->GetLevel() + 1 : 0, contains))
      best = large;
    return best ? best->facet : nullptr;
  }

private:
  static constexpr LONG kMinCellSide = 16;
  static constexpr LONG kMaxCellsPerSide = 256;
  static constexpr std::int64_t kMaxCellsPerFacet = 64;

  static bool isBelow(std::uint64_t level, const Entry& entry) {
    return level < entry.facet->GetLevel();
  }
  static bool isLower(const Entry& entry, std::uint64_t level) {
    return entry.facet->GetLevel() < level;
  }

  const std::vector<Entry>& Cell(LONG column, LONG row) const {
    return fCells[static_cast<std::size_t>(row) * static_cast<std::size_t>(fColumns) +
                  static_cast<std::size_t>(column)];
  }

  template <class Contains>
  static const Entry* TopmostIn(const std::vector<Entry>& list, POINTL where,
                                std::uint64_t minLevel, Contains contains) {
    for (auto entry = list.rbegin(); entry != list.rend(); ++entry) {
      if (minLevel > 0 && entry->facet->GetLevel() < minLevel)
        break;
      if (boxHolds(entry->box, where) && contains(entry->facet))
        return &*entry;
    }
    return nullptr;
  }

  template <class Visit> void ForEachList(const WindowBox& box, Visit visit) {
    if (box.xLeft >= box.xRight || box.yBottom >= box.yTop)
      return;
    assert(box.xLeft >= 0 && box.yBottom >= 0 && box.xRight <= fWidth && box.yTop <= fHeight &&
           "a filed box lies within the window");
    const LONG c0 = box.xLeft / fSide, c1 = (box.xRight - 1) / fSide;
    const LONG r0 = box.yBottom / fSide, r1 = (box.yTop - 1) / fSide;
    if (std::int64_t{c1 - c0 + 1} * (r1 - r0 + 1) > kMaxCellsPerFacet) {
      visit(fLarge);
      return;
    }
    for (LONG row = r0; row <= r1; ++row)
      for (LONG column = c0; column <= c1; ++column)
        visit(fCells[static_cast<std::size_t>(row) * static_cast<std::size_t>(fColumns) +
                     static_cast<std::size_t>(column)]);
  }

  LONG fSide = kMinCellSide;
  LONG fColumns = 0, fRows = 0, fWidth = 0, fHeight = 0;
  std::vector<std::vector<Entry>> fCells;
  std::vector<Entry> fLarge;
};

} // namespace

/// Room for a window's facets (invariant 10): blocks of slots, each twice
/// the one before up to kMaxBlock slots, filled in the order facets are
/// made, a freed slot reused first. A walk over the facets in placing order
/// reads memory mostly in order, and no facet costs an allocation of its
/// own. A slot stays where it is until the slab goes.
class FacetSlab {
public:
  FacetSlab() = default;
  FacetSlab(const FacetSlab&) = delete;
  FacetSlab& operator=(const FacetSlab&) = delete;

  /// Room for one facet, to be made there.
  void* Allocate() {
    if (Slot* reused = fFree) {
      fFree = reused->next;
      return reused;
    }
    if (fBlocks.empty() || fLastUsed == fLastSize) {
      const std::size_t size = fBlocks.empty() ? kFirstBlock : std::min(2 * fLastSize, kMaxBlock);
      fBlocks.push_back(std::make_unique<Slot[]>(size));
      fLastSize = size;
      fLastUsed = 0;
    }
    return &fBlocks.back()[fLastUsed++];
  }
  /// Frees the room `Allocate` gave, its facet gone or never made.
  void Free(void* room) {
    Slot* freed = static_cast<Slot*>(room);
    freed->next = fFree;
    fFree = freed;
  }

private:
  static constexpr std::size_t kFirstBlock = 16;
  static constexpr std::size_t kMaxBlock = 4096;
  union Slot {
    Slot* next; // while free
    alignas(Facet) std::byte facet[sizeof(Facet)];
  };
  std::vector<std::unique_ptr<Slot[]>> fBlocks;
  std::size_t fLastSize = 0, fLastUsed = 0; // of the last block
  Slot* fFree = nullptr;
};

/// A window's facets by stacking level, bottom to top, in one array: walking
/// them reads memory in order, and finding one by level is a binary search.
/// A removed facet leaves a gap that is closed once gaps are half the array.
/// The stack owns its facets, made in its slab.
class FacetStack {
public:
  FacetStack() = default;
  FacetStack(const FacetStack&) = delete;
  FacetStack& operator=(const FacetStack&) = delete;
  ~FacetStack() {
    for (const Entry& entry : fEntries)
      if (entry.facet)
        entry.facet->~Facet();
  }

  /// Adds the facet `make(room)` makes in `room` at `level`; when making it
  /// raises, adds nothing.
  template <class Make> Facet& Add(std::uint64_t level, Make make) {
    if (fEntries.size() == fEntries.capacity()) // so that the insert below cannot fail
      fEntries.reserve(std::max<std::size_t>(kFirstCapacity, 2 * fEntries.size()));
    void* room = fSlab.Allocate();
    Facet* facet = nullptr;
    try {
      facet = make(room);
    } catch (...) {
      fSlab.Free(room);
      throw;
    }
    const Entry entry{level, facet->GetFrame(), facet};
    if (fEntries.empty() || fEntries.back().level < level) // every facet but the root
      fEntries.push_back(entry);
    else
      fEntries.insert(std::upper_bound(fEntries.begin(), fEntries.end(), level, isBelow), entry);
    return *facet;
  }

  void Remove(std::uint64_t level) {
    auto found = !fEntries.empty() && fEntries.back().level == level // placed last, as often
                     ? fEntries.end() - 1
                     : std::lower_bound(fEntries.begin(), fEntries.end(), level, isLower);
    assert(found != fEntries.end() && found->level == level && found->facet &&
           "removing a facet not here");
    found->facet->~Facet();
    fSlab.Free(std::exchange(found->facet, nullptr));
    if (++fGaps * 2 > fEntries.size()) {
      std::erase_if(fEntries, [](const Entry& entry) { return !entry.facet; });
      fGaps = 0;
    }
  }

  /// The lowest facet above `level`, or null; Above(-1 as unsigned) is never asked.
  Facet* Above(std::uint64_t level) const {
    for (auto at = std::upper_bound(fEntries.begin(), fEntries.end(), level, isBelow);
         at != fEntries.end(); ++at)
      if (at->facet)
        return at->facet;
    return nullptr;
  }
  Facet* Bottom() const {
    for (const Entry& entry : fEntries)
      if (entry.facet)
        return entry.facet;
    return nullptr;
  }
  std::size_t Count() const { return fEntries.size() - fGaps; }
  void Reserve(std::size_t count) { fEntries.reserve(count); }

  /// Calls `visit` with each facet, bottom to top; `visit` must not add or
  /// remove facets.
  template <class Visit> void ForEach(Visit visit) const {
    for (const Entry& entry : fEntries)
      if (entry.facet)
        visit(*entry.facet);
  }
  /// Calls `visit` with the level, frame and position of each facet, bottom
  /// to top, reading no facet; `visit` must not add or remove facets. The
  /// position holds until a facet is added or removed.
  template <class Visit> void ForEachFrame(Visit visit) const {
    for (std::size_t at = 0; at < fEntries.size(); ++at)
      if (fEntries[at].facet)
        visit(fEntries[at].level, fEntries[at].frame, at);
  }
  /// The levels of the facets, top to bottom.
  std::vector<std::uint64_t> LevelsTopDown() const {
    std::vector<std::uint64_t> levels;
    for (auto entry = fEntries.rbegin(); entry != fEntries.rend(); ++entry)
      if (entry->facet)
        levels.push_back(entry->level);
    return levels;
  }
  /// The facet at `level`, or null when there is none (any more).
  Facet* At(std::uint64_t level) const {
    auto found = std::lower_bound(fEntries.begin(), fEntries.end(), level, isLower);
    return found != fEntries.end() && found->level == level ? found->facet : nullptr;
  }
  /// The facet at `level` when it shows `frame`, else null; reads no facet.
  /// Looks at `position` (from ForEachFrame) first, where the facet is while
  /// no facet has come or gone since.
  Facet* AtShowing(std::uint64_t level, const KVLFrame* frame, std::size_t position) const {
    auto found = position < fEntries.size() && fEntries[position].level == level
                     ? fEntries.begin() + static_cast<std::ptrdiff_t>(position)
                     : std::lower_bound(fEntries.begin(), fEntries.end(), level, isLower);
    return found != fEntries.end() && found->level == level && found->frame == frame ? found->facet
                                                                                     : nullptr;
  }

private:
  struct Entry {
    std::uint64_t level;
    KVLFrame* frame; // the facet's, kept here for walks that need no more
    Facet* facet;    // null: removed
  };
  static constexpr std::size_t kFirstCapacity = 16;
  static bool isBelow(std::uint64_t level, const Entry& entry) { return level < entry.level; }
  static bool isLower(const Entry& entry, std::uint64_t level) { return entry.level < level; }

  FacetSlab fSlab;             // declared first: it goes after the facets in it
  std::vector<Entry> fEntries; // ascending levels
  std::size_t fGaps = 0;
};

//===-- Window ------------------------------------------------------------===//

/// The placed facets by name, for the host's lookups (invariant 8): open
/// addressing with linear probing over one array of slots, each a name's
/// hash and its facet, at most half the slots used. Adding a facet touches
/// one slot and allocates nothing but on growth, where a node-based map
/// touches a bucket and a node far apart in a large window and allocates a
/// node. Names are compared through the facets, only where hashes agree.
class FacetsByName {
public:
  /// Room for `count` facets, so that adding that many grows nothing.
  void Reserve(std::size_t count) {
    std::size_t size = kFirstSize;
    while (size < 2 * count)
      size *= 2;
    if (size > fSlots.size())
      Rehash(size);
  }

  void Add(Facet& facet) {
    if (2 * (fUsed + 1) > fSlots.size())
      Rehash(fSlots.empty() ? kFirstSize : 2 * fSlots.size());
    const std::size_t hash = HashOf(facet.GetName());
    fSlots[EmptySlotFrom(hash)] = Slot{hash, &facet};
    ++fUsed;
  }

  /// Starts loading the slot where a facet named `name` would go, so that
  /// its cache miss overlaps the work before the Add.
  void Prefetch(std::string_view name) const {
    if (!fSlots.empty())
      __builtin_prefetch(&fSlots[HashOf(name) & (fSlots.size() - 1)], 1);
  }

  /// Forgets `facet`, which must have been added.
  void Remove(const Facet& facet) {
    const std::size_t mask = fSlots.size() - 1;
    std::size_t slot = HashOf(facet.GetName()) & mask;
    while (fSlots[slot].facet != &facet) {
      assert(fSlots[slot].facet && "FacetsByName::Remove: the facet was never added");
      slot = (slot + 1) & mask;
    }
    EraseSlot(slot);
  }

  /// The lowest facet named `name`, or null.
  Facet* Lowest(std::string_view name) const {
    if (fSlots.empty())
      return nullptr;
    const std::size_t hash = HashOf(name);
    const std::size_t mask = fSlots.size() - 1;
    Facet* lowest = nullptr;
    for (std::size_t slot = hash & mask; fSlots[slot].facet; slot = (slot + 1) & mask) {
      Facet* facet = fSlots[slot].facet;
      if (fSlots[slot].hash == hash && facet->GetName() == name &&
          (!lowest || facet->GetLevel() < lowest->GetLevel()))
        lowest = facet;
    }
    return lowest;
  }

private:
  static constexpr std::size_t kFirstSize = 16;

  struct Slot {
    std::size_t hash = 0;
    Facet* facet = nullptr; // null: the slot is free
  };

  static std::size_t HashOf(std::string_view name) { return std::hash<std::string_view>()(name); }

  std::size_t EmptySlotFrom(std::size_t hash) const {
    const std::size_t mask = fSlots.size() - 1;
    std::size_t slot = hash & mask;
    while (fSlots[slot].facet)
      slot = (slot + 1) & mask;
    return slot;
  }

  void Rehash(std::size_t size) {
    const std::vector<Slot> old = std::exchange(fSlots, std::vector<Slot>(size));
    for (const Slot& moved : old)
      if (moved.facet)
        fSlots[EmptySlotFrom(moved.hash)] = moved;
  }

  void EraseSlot(std::size_t slot) {
    const std::size_t mask = fSlots.size() - 1;
    EraseFromProbeRun(
        fSlots, slot, [](const Slot& entry) { return !entry.facet; },
        [mask](const Slot& entry) { return entry.hash & mask; });
    --fUsed;
  }

  std::vector<Slot> fSlots;
  std::size_t fUsed = 0;
};

struct Window::Facets {
  FacetStack byLevel;                         // bottom to top
  mutable std::optional<FacetsByName> byName; // placed facets
  FacetGrid grid;                             // invariant 7
  std::uint64_t nextLevel = 1;                // the root facet is level 0
};

Window::Window(WindowState& state, KVLID id, HWND platformWindow, Frame* rootFrame)
    : fState(state), fID(id), fPlatformWindow(platformWindow),
      fCanvas(state.fSession.GetPlatformWindows().PresentationSpaceOf(platformWindow)),
      fRootFrame(rootFrame), fFacets(std::make_unique<Facets>()) {
  assert(rootFrame && "a window shows a root frame");
  fFacets->grid.Reset(GetWidth(), GetHeight());
}

Window::~Window() = default;

KVLID Window::GetID() { return fID; }

void Window::Open() {
  if (FindFacet(fRootFrame))
    return;
  // invariant 2: the root facet goes below every placed facet
  Facet& root = AddFacet(fRootFrame, {0, 0}, "", 0);
  tellFacetAdded(root, fState.fSession.GetEnvironment()); // invariant 9
}

void Window::Show() { fShown = true; }

void Window::Select() { fState.Activate(*this); }

KVLBoolean Window::IsActive() { return fState.fActiveID == fID ? kKVLTrue : kKVLFalse; }

KVLFrame* Window::GetRootFrame() { return fRootFrame; }

HWND Window::GetPlatformWindow() { return fPlatformWindow; }

const std::string& Window::GetName() const { return fName; }

void Window::SetName(std::string name) { fName = std::move(name); }

LONG Window::GetWidth() const { return Pixels().Width(); }

LONG Window::GetHeight() const { return Pixels().Height(); }

bool Window::IsShown() const { return fShown; }

Facet& Window::PlaceFrame(Frame* frame, POINTL offset, std::string name) {
  if (fFacets->byName) // in a large window its slot is far: load it while the checks run
    fFacets->byName->Prefetch(name);
  RequirePlaceable(frame);
  frame->IncrementRefCount(); // invariant 3
  const std::uint64_t level = fFacets->nextLevel++;
  Facet& facet = AddFacet(frame, offset, std::move(name), level);
  tellFacetAdded(facet, fState.fSession.GetEnvironment()); // invariant 9
  return facet;
}

Facet& Window::AddFacet(Frame* frame, POINTL offset, std::string name, std::uint64_t level) {
  Facet& facet = fFacets->byLevel.Add(level, [&](void* room) {
    return new (room) Facet(*this, frame, offset, std::move(name), level);
  });
  if (fFacets->byName && facet.fFrame != fRootFrame)
    fFacets->byName->Add(facet);
  Refile(facet);
  return facet;
}

void Window::Refile(Facet& facet) {
  FacetGrid& grid = fFacets->grid;
  grid.Unfile({&facet, facet.fFiledBox});
  facet.fFiledBox = facet.CurrentBox();
  grid.File({&facet, facet.fFiledBox});
}

void Window::RefileAll() {
  fFacets->grid.Reset(GetWidth(), GetHeight());
  fFacets->byLevel.ForEach([&](Facet& facet) {
    facet.fFiledBox = facet.CurrentBox();
    fFacets->grid.File({&facet, facet.fFiledBox});
  });
}

void Window::RequirePlaceable(KVLFrame* frame) const {
  if (!frame)
    THROW(kKVLErrInvalidFrame, "no frame to place");
  if (frame->IsRoot())
    THROW(kKVLErrInvalidFrame, "a root frame is shown only as a window's root");
  if (Shows(frame))
    THROW(kKVLErrInvalidFrame, "the frame is shown in this window already"); // invariant 2
  if (frame->GetDraft() != fRootFrame->GetDraft())
    THROW(kKVLErrInvalidFrame, "the frame belongs to another draft than the window");
}

void Window::UnplaceFrame(Frame* frame) {
  if (!frame || frame == fRootFrame)
    return;
  Facet* placed = FindFacet(frame);
  if (!placed)
    return;
  tellFacetRemoved(*placed, fState.fSession.GetEnvironment()); // invariant 9
  fFacets->grid.Unfile({placed, placed->fFiledBox});
  if (auto& byName = fFacets->byName)
    byName->Remove(*placed);
  fFacets->byLevel.Remove(placed->fLevel); // the facet goes
  frame->Release();                        // invariant 3
}

void Window::ReserveFacets(std::size_t count) { fFacets->byLevel.Reserve(count); }

std::vector<Facet*> Window::GetFacets() const {
  std::vector<Facet*> facets;
  facets.reserve(fFacets->byLevel.Count());
  fFacets->byLevel.ForEach([&](Facet& facet) { facets.push_back(&facet); });
  return facets;
}

std::size_t Window::GetFacetCount() const { return fFacets->byLevel.Count(); }

Facet* Window::FindFacet(KVLFrame* frame) const {
  // Frame is final: comparing the types is the whole check, and cheap.
  if (!frame || typeid(*frame) != typeid(Frame))
    return nullptr; // invariant 11: not a frame a window shows
  return Facet::OfFrameIn(static_cast<const Frame&>(*frame), *this);
}

Facet* Window::FindPlacedFacetNamed(const std::string& name) const {
  auto& byName = fFacets->byName;
  if (!byName) {
    byName.emplace();
    byName->Reserve(fFacets->byLevel.Count());
    fFacets->byLevel.ForEach([&](Facet& facet) {
      if (facet.fFrame != fRootFrame)
        byName->Add(facet);
    });
  }
  return byName->Lowest(name);
}

Facet* Window::FacetAbove(std::uint64_t level) const { return fFacets->byLevel.Above(level); }

std::string Window::GetFrameName(KVLFrame* frame) const {
  if (frame && frame == fRootFrame)
    return fRootFrameName;
  Facet* facet = FindFacet(frame);
  return facet ? facet->fName : "";
}

void Window::SetRootFrameName(std::string name) { fRootFrameName = std::move(name); }

void Window::Draw() {
  Pixels().Fill(PixelSurface::kWhite);
  Environment* ev = fState.fSession.GetEnvironment();
  // By level: a part that places or removes frames while it draws leaves no
  // facet pointer dangling here.
  Facet* facet = fFacets->byLevel.Bottom();
  while (facet) {
    const std::uint64_t level = facet->fLevel;
    if (KV_Part* part = PartObjectOf(facet->GetFrame()))
      part->Draw(ev, facet, nullptr);
    facet = FacetAbove(level);
  }
}

const PixelSurface& Window::GetSurface() { return Pixels(); }

void Window::ForgetPixels() { Pixels().Discard(); }

void Window::Resize(LONG width, LONG height) {
  if (!IsWindowSide(width) || !IsWindowSide(height))
    THROW(kKVLErrWindow, "a window's sides are 1 to " + std::to_string(kMaxWindowSide) + " pixels");
  PlatformWindows& platforms = fState.fSession.GetPlatformWindows();
  HWND resized = platforms.Create(width, height);
  if (!resized)
    THROW(kKVLErrWindow, "no platform window could be made");
  platforms.Destroy(fPlatformWindow);
  fPlatformWindow = resized;
  fCanvas = KVLPlatCanvas(platforms.PresentationSpaceOf(resized)); // invariant 4
  ++fSizeChanges; // invariant 6: every clip is cut to the new size when next used
  RefileAll();    // before the part hears of it: the grid fits the window whatever it does
  fRootFrame->ChangeShape({0, 0, width, height});
}

KVLBoolean Window::MouseDown(POINTL where) {
  KVLBoolean handled = kKVLFalse;
  Facet* hit =
      fFacets->grid.Topmost(where, [where](Facet* facet) { return facet->Contains(where); });
  if (hit) {
    EventRecord event = eventFor(kKVLEvtMouseDown, fPlatformWindow, 0, where);
    handled = Deliver(event, hit->GetFrame());
  }
  fState.DispatchPendingEvents();
  return handled;
}

KVLBoolean Window::KeyDown(bool autoRepeat) {
  SessionServices& session = fState.fSession;
  KVLFrame* keyOwner = session.GetFocusArbitrator().GetFocusOwner(session.Tokenize(kKVLKeyFocus));
  KVLFrame* target = keyOwner && Shows(keyOwner) ? keyOwner : fRootFrame;
  EventRecord event =
      eventFor(autoRepeat ? kKVLEvtAutoKey : kKVLEvtKeyDown, fPlatformWindow, 0, {0, 0});
  KVLBoolean handled = Deliver(event, target);
  fState.DispatchPendingEvents();
  return handled;
}

std::vector<Window::Shown> Window::ShownFrames() const {
  std::vector<Shown> shown{{fRootFrame, 0, 0}};
  shown.reserve(fFacets->byLevel.Count() + 1);
  fFacets->byLevel.ForEachFrame([&](std::uint64_t level, KVLFrame* frame, std::size_t position) {
    if (frame != fRootFrame)
      shown.push_back({frame, level, position});
  });
  return shown;
}

Facet* Window::FacetOf(const Shown& shown) const {
  // By level first: where the facet was in the window's array, read in
  // order over many frames, without reaching the frame or its facets.
  if (Facet* facet = fFacets->byLevel.AtShowing(shown.level, shown.frame, shown.position))
    return facet;                // invariant 2: the only facet of the frame
  return FindFacet(shown.frame); // unplaced, or placed again at another level
}

PixelSurface& Window::Pixels() const {
  return fState.fSession.GetPlatformWindows().SurfaceOf(fPlatformWindow); // invariant 4
}

bool Window::Shows(KVLFrame* frame) const { return frame == fRootFrame || FindFacet(frame); }

void Window::GiveBackFrames() {
  std::vector<Shown> frames = ShownFrames();
  // Invariant 9: each part hears of its facets going, top to bottom; by
  // level, as a part told of one facet may remove others.
  for (std::uint64_t level : fFacets->byLevel.LevelsTopDown())
    if (Facet* facet = fFacets->byLevel.At(level))
      tellFacetRemoved(*facet, fState.fSession.GetEnvironment());
  fFacets = std::make_unique<Facets>();
  fRootFrame = nullptr;
  for (const Shown& shown : frames)
    shown.frame->Release(); // invariant 3
}

KVLBoolean Window::Deliver(EventRecord& event, KVLFrame* frame) {
  return DeliverThrough(event, frame, FindFacet(frame));
}

KVLBoolean Window::DeliverThrough(EventRecord& event, KVLFrame* frame, Facet* facet) {
  KV_Part* part = PartObjectOf(frame);
  if (!part)
    return kKVLFalse;
  return part->HandleEvent(fState.fSession.GetEnvironment(), &event, frame, facet);
}

//===-- WindowState -------------------------------------------------------===//

WindowState::WindowState(SessionServices& session) : fSession(session) {}

WindowState::~WindowState() {
  while (!fWindows.empty())
    CloseWindow(fWindows.back().get());
}

KVLPlatWindow* WindowState::GetWindow(KVLID id) { return FindWindow(id); }

KVLPlatWindow* WindowState::CreateWindow(HWND platformWindow, KVLPart* rootPart) {
  PlatformWindows& platforms = fSession.GetPlatformWindows();
  if (!rootPart || !rootPart->GetRealPart() || !platforms.IsLive(platformWindow) ||
      CarriesWindow(platformWindow))
    return nullptr;
  auto* draft = static_cast<Draft*>(rootPart->GetDraft()); // the framework's drafts are Drafts
  assert(draft && "a part always belongs to a draft");
  const PixelSurface& surface = platforms.SurfaceOf(platformWindow);
  Frame* rootFrame = draft->CreateFrame(rootPart, {0, 0, surface.Width(), surface.Height()}, true);
  try {
    draft->AddDisplayFrame(rootFrame); // the part lists it, and the draft notes that
  } catch (...) {
    rootFrame->Release();
    throw;
  }
  return &AddWindow(platformWindow, rootFrame);
}

Window* WindowState::FindWindow(KVLID id) {
  for (const auto& window : fWindows)
    if (window->fID == id)
      return window.get();
  return nullptr;
}

Window* WindowState::FindWindowByName(const std::string& name) {
  for (const auto& window : fWindows)
    if (window->fName == name)
      return window.get();
  return nullptr;
}

std::vector<Window*> WindowState::GetWindows() const {
  std::vector<Window*> windows;
  for (const auto& window : fWindows)
    windows.push_back(window.get());
  return windows;
}

Window* WindowState::GetActiveWindow() const {
  for (const auto& window : fWindows)
    if (window->fID == fActiveID)
      return window.get();
  return nullptr;
}

void WindowState::DeactivateAll() {
  if (fActiveID == 0)
    return;
  fPending.push_back({fActiveID, false});
  fActiveID = 0;
}

void WindowState::DispatchPendingEvents() {
  // One at a time from the front: a handler may queue more, or dispatch
  // itself, and every event is still delivered once, in order.
  while (!fPending.empty()) {
    PendingActivation pending = fPending.front();
    fPending.pop_front();
    DeliverActivation(pending);
  }
}

void WindowState::PrefetchAhead(const Window& window, const std::vector<Window::Shown>& frames,
                                std::size_t at) {
  // A prefetch never faults: a frame released meanwhile costs nothing here.
  // Its first two cache lines: wherever the allocation put the frame, they
  // hold the fields a part reads first (its part and part info).
  if (at + kFramesAhead < frames.size()) {
    const char* frame = reinterpret_cast<const char*>(frames[at + kFramesAhead].frame);
    __builtin_prefetch(frame);
    __builtin_prefetch(frame + 64);
  }
  // The part info is read through its frame (asked for before), so only
  // from a frame the window still shows, and holds a reference on.
  if (at + kFramesAhead / 2 < frames.size()) {
    const Window::Shown& nearer = frames[at + kFramesAhead / 2];
    if (window.FacetOf(nearer))
      __builtin_prefetch(nearer.frame->GetPartInfo());
  }
}

void WindowState::DeliverActivation(const PendingActivation& pending) {
  Window* window = FindWindow(pending.window);
  if (!window)
    return; // invariant 5: it closed after the event was queued
  const std::vector<Window::Shown> frames = window->ShownFrames();
  for (std::size_t at = 0; at < frames.size(); ++at) {
    const Window::Shown& shown = frames[at];
    // A handler may close the window or unplace a frame: look both up again.
    window = FindWindow(pending.window);
    if (!window)
      return;
    PrefetchAhead(*window, frames, at);
    KVLFrame* frame = shown.frame;
    Facet* facet = window->FacetOf(shown);
    if (!facet && frame != window->fRootFrame)
      continue; // unplaced meanwhile
    EventRecord event =
        eventFor(kKVLEvtActivate, window->fPlatformWindow, pending.activate ? 1 : 0, {0, 0});
    window->DeliverThrough(event, frame, facet);
  }
}

void WindowState::CloseWindow(Window* window) {
  auto open = std::find_if(fWindows.begin(), fWindows.end(),
                           [window](const auto& candidate) { return candidate.get() == window; });
  if (open == fWindows.end())
    return;
  // Unregistered first, so that whatever a frame's release sets off no
  // longer finds the window.
  std::unique_ptr<Window> closing = std::move(*open);
  fWindows.erase(open);
  if (fActiveID == closing->fID)
    fActiveID = 0; // invariant 5
  closing->GiveBackFrames();
  fSession.GetPlatformWindows().Destroy(closing->fPlatformWindow);
}

void WindowState::FrameShapeChanged(KVLFrame* frame) {
  for (const auto& window : fWindows)
    if (Facet* facet = window->FindFacet(frame))
      window->Refile(*facet); // invariant 7
}

void WindowState::CloseWindowsOf(Draft& draft) {
  for (Window* window : GetWindows())
    if (window->GetRootFrame()->GetDraft() == &draft)
      CloseWindow(window);
}

Window& WindowState::AddWindow(HWND platformWindow, Frame* rootFrame) {
  fWindows.push_back(
      std::unique_ptr<Window>(new Window(*this, fNextID++, platformWindow, rootFrame)));
  return *fWindows.back();
}

void WindowState::Activate(Window& window) {
  if (fActiveID == window.fID)
    return;
  if (fActiveID != 0)
    fPending.push_back({fActiveID, false});
  fActiveID = window.fID;
  fPending.push_back({window.fID, true});
}

bool WindowState::CarriesWindow(HWND platformWindow) const {
  return std::any_of(fWindows.begin(), fWindows.end(), [platformWindow](const auto& window) {
    return window->fPlatformWindow == platformWindow;
  });
}
