//===- framework/WindowsFacets.h - A window's facets, kept three ways -----===//
///
/// \file
/// Inside the windows module only: the facet stack (by stacking level, in
/// the slab that holds the facets), the grid that hit tests look up, and the
/// index of placed facets by name. The window's invariants ([W1] ..) are
/// listed in Windows.cpp.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "framework/Windows.h"
#include "support/GappedVector.h"
#include "support/OpenTable.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

/// A uniform grid over a window: each cell lists the facets whose clip box
/// meets it, by stacking level, lowest first, each with that box, so that a
/// hit test rejects most facets without touching them. A facet that would
/// meet more than kMaxCellsPerFacet cells (the root facet, say) is kept in one list of
/// large facets instead, so that its filing costs as little as a small one's.
class FacetGrid {
public:
  struct Entry {
    Facet* facet; // ordered by its level: a restack renumbers a child grid's in order ([W12])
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

  /// Calls `visit` with each facet filed whose box meets `box`, some more
  /// than once. Answers false, visiting nothing, when `box` meets more
  /// cells than a facet is filed under: a walk over the facets costs less.
  template <class Visit> bool ForEachMeeting(const WindowBox& box, Visit visit) const {
    if (box.xLeft >= box.xRight || box.yBottom >= box.yTop)
      return true;
    const LONG c0 = box.xLeft / fSide, c1 = (box.xRight - 1) / fSide;
    const LONG r0 = box.yBottom / fSide, r1 = (box.yTop - 1) / fSide;
    if (std::int64_t{c1 - c0 + 1} * (r1 - r0 + 1) > kMaxCellsPerFacet)
      return false;
    const auto visitList = [&](const std::vector<Entry>& list) {
      for (const Entry& entry : list)
        if (entry.box.Meets(box))
          visit(entry.facet);
    };
    for (LONG row = r0; row <= r1; ++row)
      for (LONG column = c0; column <= c1; ++column)
        visitList(Cell(column, row));
    visitList(fLarge);
    return true;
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
      if (entry->box.Holds(where) && contains(entry->facet))
        return &*entry;
    }
    return nullptr;
  }

public:
  /// Asserts [W7] for the facets `facets` holds, bottom to top: each filed
  /// under its box in every list the box reaches, and no entry for another.
  template <class ForEachFacet> void CheckFiled(ForEachFacet forEachFacet) const {
    std::size_t filings = 0;
    forEachFacet([&](const Facet& facet, const WindowBox& box) {
      ForEachListOf(*this, box, [&](const std::vector<Entry>& list) {
        ++filings;
        assert(std::any_of(list.begin(), list.end(),
                           [&](const Entry& entry) { return entry.facet == &facet; }) &&
               "[W7] a facet is filed under each cell its box meets");
      });
    });
    std::size_t entries = fLarge.size();
    for (const std::vector<Entry>& list : fCells) {
      entries += list.size();
      assert(std::is_sorted(list.begin(), list.end(),
                            [](const Entry& a, const Entry& b) {
                              return a.facet->GetLevel() < b.facet->GetLevel();
                            }) &&
             "[W7] a cell lists its facets by level");
    }
    assert(entries == filings && "[W7] the grid files nothing but the facets' boxes");
    (void)entries;
    (void)filings;
  }

private:
  /// Calls `visit` with each list `box` files under: the large facets' list,
  /// or each cell the box meets. `Self` is the grid, const or not.
  template <class Self, class Visit>
  static void ForEachListOf(Self& self, const WindowBox& box, Visit visit) {
    if (box.xLeft >= box.xRight || box.yBottom >= box.yTop)
      return;
    assert(box.xLeft >= 0 && box.yBottom >= 0 && box.xRight <= self.fWidth &&
           box.yTop <= self.fHeight && "a filed box lies within the window");
    const LONG side = self.fSide;
    const LONG c0 = box.xLeft / side, c1 = (box.xRight - 1) / side;
    const LONG r0 = box.yBottom / side, r1 = (box.yTop - 1) / side;
    if (std::int64_t{c1 - c0 + 1} * (r1 - r0 + 1) > kMaxCellsPerFacet) {
      visit(self.fLarge);
      return;
    }
    for (LONG row = r0; row <= r1; ++row)
      for (LONG column = c0; column <= c1; ++column)
        visit(self.fCells[static_cast<std::size_t>(row) * static_cast<std::size_t>(self.fColumns) +
                          static_cast<std::size_t>(column)]);
  }
  template <class Visit> void ForEachList(const WindowBox& box, Visit visit) {
    ForEachListOf(*this, box, visit);
  }

  LONG fSide = kMinCellSide;
  LONG fColumns = 0, fRows = 0, fWidth = 0, fHeight = 0;
  std::vector<std::vector<Entry>> fCells;
  std::vector<Entry> fLarge;
};

/// Room for a window's facets ([W10]): blocks of slots, each twice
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

  /// Asserts [W10] for each facet `forEachFacet(visit)` visits: it lies at
  /// the start of a slot given out and not freed since.
  template <class ForEachFacet> void CheckHolds(ForEachFacet forEachFacet) const {
    std::set<const Slot*> free;
    for (const Slot* slot = fFree; slot; slot = slot->next)
      free.insert(slot);
    forEachFacet([&](const Facet& facet) {
      [[maybe_unused]] const Slot* slot = reinterpret_cast<const Slot*>(&facet);
      assert(!free.contains(slot) && "[W10] a facet's slot is not freed while it lives");
      assert(IsGivenOut(slot) && "[W10] a facet lies in a slot of its window's slab");
    });
  }

private:
  static constexpr std::size_t kFirstBlock = 16;
  static constexpr std::size_t kMaxBlock = 4096;
  union Slot {
    Slot* next; // while free
    alignas(Facet) std::byte facet[sizeof(Facet)];
  };
  /// Whether `slot` is one of the slots Allocate has given out, freed or not.
  bool IsGivenOut(const Slot* slot) const {
    std::size_t size = kFirstBlock;
    for (std::size_t at = 0; at < fBlocks.size(); ++at) {
      const Slot* first = fBlocks[at].get();
      const std::size_t used = at + 1 == fBlocks.size() ? fLastUsed : size;
      if (!std::less<>{}(slot, first) && std::less<>{}(slot, first + used))
        return true;
      size = std::min(2 * size, kMaxBlock);
    }
    return false;
  }

  std::vector<std::unique_ptr<Slot[]>> fBlocks;
  std::size_t fLastSize = 0, fLastUsed = 0; // of the last block
  Slot* fFree = nullptr;
};

/// A window's facets by stacking level, bottom to top, in one gapped vector:
/// walking them reads memory in order, and finding one by level is a binary
/// search. A removed facet leaves a gap that keeps its level, so the slots
/// stay sorted. The stack owns its facets, made in its slab.
class FacetStack {
public:
  FacetStack() = default;
  FacetStack(const FacetStack&) = delete;
  FacetStack& operator=(const FacetStack&) = delete;
  ~FacetStack() {
    ForEach([](Facet& facet) { facet.~Facet(); });
  }

  /// Adds the facet `make(room)` makes in `room` at `level`; when making it
  /// raises, adds nothing.
  template <class Make> Facet& Add(std::uint64_t level, Make make) {
    if (fEntries.IsFull()) // so that the insert below cannot fail
      fEntries.Reserve(std::max<std::size_t>(kFirstCapacity, 2 * fEntries.End()));
    void* room = fSlab.Allocate();
    Facet* facet = nullptr;
    try {
      facet = make(room);
    } catch (...) {
      fSlab.Free(room);
      throw;
    }
    const Entry entry{level, facet->GetFrame(), facet};
    const auto slots = fEntries.Slots();
    if (slots.empty() || slots.back().level < level) // every facet but the root
      fEntries.PushBack(entry);
    else
      fEntries.InsertAt(PlaceAbove(level), entry);
    return *facet;
  }

  /// Takes the facet at `level`, which must be here, and frees its room.
  void Remove(std::uint64_t level) {
    const auto slots = fEntries.Slots();
    const std::size_t at = !slots.empty() && slots.back().level == level // placed last, as often
                               ? slots.size() - 1
                               : PlaceAtOrAbove(level);
    assert(at < slots.size() && slots[at].level == level && slots[at].facet &&
           "removing a facet not here");
    Facet* facet = slots[at].facet;
    facet->~Facet();
    fSlab.Free(facet);
    fEntries.Remove(at, [](const Entry&, std::size_t, std::size_t) {});
  }

  /// The lowest facet above `level`, or null.
  Facet* Above(std::uint64_t level) const {
    return FacetAt(fEntries.ElementAtOrAfter(PlaceAbove(level)));
  }
  Facet* Bottom() const { return FacetAt(fEntries.Front()); }
  std::size_t Count() const { return fEntries.Count(); }
  void Reserve(std::size_t count) { fEntries.Reserve(count); }

  /// Calls `visit` with each facet, bottom to top; `visit` must not add or
  /// remove facets.
  template <class Visit> void ForEach(Visit visit) const {
    ForEachFrame([&](std::uint64_t, KVLFrame*, std::size_t at) { visit(*fEntries[at].facet); });
  }
  /// Calls `visit` with the level, frame and place of each facet, bottom to
  /// top, reading no facet; `visit` must not add or remove facets. The
  /// place holds until a facet is added or removed.
  template <class Visit> void ForEachFrame(Visit visit) const {
    for (std::size_t at = fEntries.Front(); at < fEntries.End();
         at = fEntries.ElementAtOrAfter(at + 1))
      visit(fEntries[at].level, fEntries[at].frame, at);
  }
  /// The levels of the facets, top to bottom.
  std::vector<std::uint64_t> LevelsTopDown() const {
    std::vector<std::uint64_t> levels;
    ForEachFrame([&](std::uint64_t level, KVLFrame*, std::size_t) { levels.push_back(level); });
    std::reverse(levels.begin(), levels.end());
    return levels;
  }
  /// The facet at `level`, or null when there is none (any more).
  Facet* At(std::uint64_t level) const {
    const std::size_t at = PlaceAtOrAbove(level);
    return at < fEntries.End() && fEntries[at].level == level ? fEntries[at].facet : nullptr;
  }
  /// The facet at `level` when it shows `frame`, else null; reads no facet.
  /// Looks at `place` (from ForEachFrame) first, where the facet is while
  /// no facet has come or gone since.
  Facet* AtShowing(std::uint64_t level, const KVLFrame* frame, std::size_t place) const {
    const std::size_t at =
        place < fEntries.End() && fEntries[place].level == level ? place : PlaceAtOrAbove(level);
    return at < fEntries.End() && fEntries[at].level == level && fEntries[at].frame == frame
               ? fEntries[at].facet
               : nullptr;
  }

  /// Asserts [W8] for the stack: levels ascend, each entry names its
  /// facet's frame and level, and the slots are a gapped vector ([G1]..);
  /// and [W10]: each facet lies in a live slot of the stack's slab.
  void CheckInvariants() const {
    fEntries.CheckInvariants();
    const auto slots = fEntries.Slots();
    for (std::size_t at = 0; at < slots.size(); ++at) {
      assert((at == 0 || slots[at - 1].level < slots[at].level) && "[W8] levels ascend");
      assert((!slots[at].facet || (slots[at].facet->GetLevel() == slots[at].level &&
                                   slots[at].facet->GetFrame() == slots[at].frame)) &&
             "[W8] an entry holds its facet's level and frame");
    }
    fSlab.CheckHolds([&](auto visit) { ForEach(visit); });
  }

private:
  struct Entry {
    std::uint64_t level;
    KVLFrame* frame; // the facet's, kept here for walks that need no more
    Facet* facet;    // null: removed
  };
  struct EntryGaps {
    static bool IsGap(const Entry& entry) { return !entry.facet; }
    static void MarkGap(Entry& entry) { entry.facet = nullptr; } // the level stays: still sorted
  };
  static constexpr std::size_t kFirstCapacity = 16;

  /// The place of the first slot above `level`, gaps included.
  std::size_t PlaceAbove(std::uint64_t level) const {
    const auto slots = fEntries.Slots();
    return static_cast<std::size_t>(
        std::upper_bound(slots.begin(), slots.end(), level,
                         [](std::uint64_t l, const Entry& entry) { return l < entry.level; }) -
        slots.begin());
  }
  /// The place of the first slot at or above `level`, gaps included.
  std::size_t PlaceAtOrAbove(std::uint64_t level) const {
    const auto slots = fEntries.Slots();
    return static_cast<std::size_t>(
        std::lower_bound(slots.begin(), slots.end(), level,
                         [](const Entry& entry, std::uint64_t l) { return entry.level < l; }) -
        slots.begin());
  }
  Facet* FacetAt(std::size_t at) const {
    return at < fEntries.End() ? fEntries[at].facet : nullptr;
  }

  FacetSlab fSlab;                         // declared first: it goes after the facets in it
  GappedVector<Entry, EntryGaps> fEntries; // ascending levels
};

/// The placed facets by name, for the host's lookups ([W8]), on the host's
/// open-addressing table: each slot a name's hash and its facet. Adding a
/// facet touches one slot and allocates nothing but on growth, where a
/// node-based map touches a bucket and a node far apart in a large window.
/// Names are compared through the facets, only where hashes agree.
class FacetsByName {
public:
  /// Room for `count` facets, so that adding that many grows nothing.
  void Reserve(std::size_t count) {
    const unsigned bits = OpenTable<Slot>::BitsFor(count, kFirstBits);
    if ((std::size_t{1} << bits) > fTable.SlotCount())
      Rehash(bits);
  }

  void Add(Facet& facet) {
    if (!fTable.HasRoomForOneMore())
      Rehash(fTable.SlotCount() == 0 ? kFirstBits : std::countr_zero(fTable.SlotCount()) + 1);
    const std::size_t hash = HashOf(facet.GetName());
    fTable.Fill(FreeSlotFrom(hash), Slot{hash, &facet});
  }

  /// Starts loading the slot where a facet named `name` would go, so that
  /// its cache miss overlaps the work before the Add.
  void Prefetch(std::string_view name) const {
    if (fTable.SlotCount() != 0)
      __builtin_prefetch(&fTable.At(HashOf(name) & (fTable.SlotCount() - 1)), 1);
  }

  /// Forgets `facet`, which must have been added.
  void Remove(const Facet& facet) {
    const std::size_t slot = fTable.Probe(
        HashOf(facet.GetName()), [&facet](const Slot& entry) { return entry.facet == &facet; });
    assert(fTable.At(slot).facet == &facet && "FacetsByName::Remove: the facet was never added");
    fTable.Erase(slot, HomeOf);
  }

  /// The lowest facet named `name`, or null.
  Facet* Lowest(std::string_view name) const {
    if (fTable.SlotCount() == 0)
      return nullptr;
    const std::size_t hash = HashOf(name);
    Facet* lowest = nullptr;
    fTable.Probe(hash, [&](const Slot& entry) { // walks the whole run: names may repeat
      if (entry.hash == hash && entry.facet->GetName() == name &&
          (!lowest || entry.facet->GetLevel() < lowest->GetLevel()))
        lowest = entry.facet;
      return false;
    });
    return lowest;
  }

  /// The number of facets held.
  std::size_t Count() const { return fTable.Used(); }
  /// Asserts the table's invariants ([T1] to [T3]) and that each facet is
  /// filed under its name's hash.
  void CheckInvariants() const {
    fTable.CheckInvariants(HomeOf);
    for (std::size_t slot = 0; slot < fTable.SlotCount(); ++slot)
      assert((fTable.At(slot).IsFree() ||
              fTable.At(slot).hash == HashOf(fTable.At(slot).facet->GetName())) &&
             "[W8] a placed facet is filed under its name");
  }

private:
  static constexpr unsigned kFirstBits = 4;

  struct Slot {
    std::size_t hash = 0;
    Facet* facet = nullptr; // null: the slot is free
    bool IsFree() const { return !facet; }
  };

  static std::size_t HashOf(std::string_view name) { return std::hash<std::string_view>()(name); }
  static std::size_t HomeOf(const Slot& entry) { return entry.hash; }

  std::size_t FreeSlotFrom(std::size_t hash) const {
    return fTable.Probe(hash, [](const Slot&) { return false; });
  }

  void Rehash(unsigned bits) {
    for (const Slot& moved : fTable.Renew(bits))
      if (!moved.IsFree())
        fTable.Fill(FreeSlotFrom(moved.hash), moved);
  }

  OpenTable<Slot> fTable;
};

struct Window::Facets {
  FacetStack byLevel;                         // bottom to top
  mutable std::optional<FacetsByName> byName; // placed facets
  FacetGrid grid;                             // [W7]
  std::uint64_t nextLevel = 1;                // the root facet is level 0
  std::size_t embeddedCount = 0;              // facets with a containing facet
};

/// What a facet has of the tree: its children and, for an embedded facet,
/// what its clip is made from ([W12] .. [W15]). Made when a facet is
/// embedded or gets its first child; a top facet without children has none.
struct Facet::Nest {
  /// Children at most this many hit test by a walk from the top; more are
  /// filed in a grid of their own, so a click costs the same among 10,000
  /// siblings as among 10.
  static constexpr std::size_t kChildrenWalked = 16;

  KVLPlatTransform external;                    // embedded: the frame's, as last taken
  std::vector<std::unique_ptr<Facet>> children; // bottom to top: levels ascend [W12]
  std::uint64_t nextChildLevel = 0;
  std::unique_ptr<FacetGrid> childGrid; // [W15], once children outnumber kChildrenWalked
  std::uint64_t clipGeneration = 0;     // grows each time the clip's content changes
  std::uint64_t recuts = 0;             // grows when the place or the siblings above change

  /// The place of the child at `level` in `children`, or children.size().
  std::size_t PlaceOf(std::uint64_t level) const {
    auto at = std::lower_bound(
        children.begin(), children.end(), level,
        [](const std::unique_ptr<Facet>& child, std::uint64_t l) { return child->GetLevel() < l; });
    return at != children.end() && (*at)->GetLevel() == level
               ? static_cast<std::size_t>(at - children.begin())
               : children.size();
  }
};

template <class Visit> void Facet::ForEachBelow(Visit visit) const {
  if (!fNest)
    return;
  for (const std::unique_ptr<Facet>& child : fNest->children) {
    visit(*child);
    child->ForEachBelow(visit);
  }
}

template <class Keep>
std::vector<Facet*> Facet::ChildrenMeeting(const WindowBox& box, Keep keep) const {
  std::vector<Facet*> meeting;
  const auto consider = [&](Facet* child) {
    if (keep(child->fLevel) && child->fFiledBox.Meets(box))
      meeting.push_back(child);
  };
  if (!fNest->childGrid || !fNest->childGrid->ForEachMeeting(box, consider)) {
    meeting.clear();
    for (const std::unique_ptr<Facet>& child : fNest->children)
      consider(child.get());
    return meeting; // bottom to top already
  }
  std::sort(meeting.begin(), meeting.end(),
            [](const Facet* a, const Facet* b) { return a->fLevel < b->fLevel; });
  meeting.erase(std::unique(meeting.begin(), meeting.end()), meeting.end());
  return meeting;
}
