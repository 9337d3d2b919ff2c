//===- support/OpenTable.h - Slots for open addressing --------------------===//
///
/// \file
/// The host's one open-addressing table: linear probing over one array of
/// 2^n slots, at most half of them used, each slot an entry (a key with its
/// value beside it, so that a lookup reads one cache line, not one per
/// array). The table does not hash: its user gives each probe its home slot,
/// and an entry tells whether it is free (`IsFree()`; a value-initialised
/// entry is free). Probing, growth and the erase that keeps every run
/// reachable are written here once.
///
/// Invariants (checked by CheckInvariants):
///  [T1] fUsed is the number of entries that are not free.
///  [T2] At most half the slots are used, and the slot count is 0 or a
///       power of two.
///  [T3] Every entry sits at its home or after it (wrapping round) with no
///       free slot between: a probe from the home reaches it.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <cassert>
#include <cstddef>
#include <utility>
#include <vector>

template <class Entry> class OpenTable {
public:
  /// The number of slots: 0 before the first Renew, else a power of two.
  std::size_t SlotCount() const { return fSlots.size(); }
  /// The number of entries held.
  std::size_t Used() const { return fUsed; }
  /// Whether one more entry keeps at most half the slots used ([T2]); false
  /// while there are no slots.
  bool HasRoomForOneMore() const { return 2 * (fUsed + 1) <= fSlots.size(); }

  /// The entry in `slot`, which must be below SlotCount().
  Entry& At(std::size_t slot) { return fSlots[slot]; }
  const Entry& At(std::size_t slot) const { return fSlots[slot]; }

  /// The first slot from `home` on (wrapping round; `home` is masked) that
  /// is free or holds an entry for which `matches` answers true. The table
  /// must have slots; at most half used, a free slot always ends the walk.
  template <class Matches> std::size_t Probe(std::size_t home, Matches matches) const {
    assert(!fSlots.empty() && "OpenTable::Probe: a table without slots");
    const std::size_t mask = fSlots.size() - 1;
    std::size_t slot = home & mask;
    while (!fSlots[slot].IsFree() && !matches(fSlots[slot]))
      slot = (slot + 1) & mask;
    return slot;
  }

  /// Puts `entry` (not free) in `slot`, a free slot that a probe from the
  /// entry's home reached ([T3]).
  void Fill(std::size_t slot, const Entry& entry) {
    assert(fSlots[slot].IsFree() && !entry.IsFree() && "OpenTable::Fill: a free slot, an entry");
    fSlots[slot] = entry;
    ++fUsed; // [T1]
  }

  /// Empties `slot`, moving later entries of its run back so that each
  /// stays reachable from its home ([T3]); `homeOf(entry)` is an entry's
  /// home slot.
  template <class HomeOf> void Erase(std::size_t slot, HomeOf homeOf) {
    Erase(slot, homeOf, [](std::size_t, std::size_t) {});
  }

  /// The same, calling `moved(from, to)` for each entry moved back, so that
  /// a user keeping something per slot beside the table moves it along.
  template <class HomeOf, class Moved>
  void Erase(std::size_t slot, HomeOf homeOf, Moved moved) {
    assert(!fSlots[slot].IsFree() && "OpenTable::Erase: the slot holds no entry");
    const std::size_t mask = fSlots.size() - 1;
    std::size_t hole = slot;
    for (std::size_t next = (hole + 1) & mask; !fSlots[next].IsFree(); next = (next + 1) & mask)
      if (((next - homeOf(fSlots[next])) & mask) >= ((next - hole) & mask)) {
        fSlots[hole] = fSlots[next];
        moved(next, hole);
        hole = next;
      }
    fSlots[hole] = Entry{};
    --fUsed; // [T1]
  }

  /// Makes 2^bits free slots and hands back the slots held before, for the
  /// user to place their entries again with Probe and Fill.
  std::vector<Entry> Renew(unsigned bits) {
    fUsed = 0;
    return std::exchange(fSlots, std::vector<Entry>(std::size_t{1} << bits));
  }

  /// The fewest bits, `least` or more, whose 2^bits slots hold `count`
  /// entries at most half used.
  static unsigned BitsFor(std::size_t count, unsigned least) {
    unsigned bits = least;
    while ((std::size_t{1} << bits) < 2 * count)
      ++bits;
    return bits;
  }

  /// Asserts [T1] to [T3]; `homeOf(entry)` is an entry's home slot.
  template <class HomeOf> void CheckInvariants(HomeOf homeOf) const {
    const std::size_t size = fSlots.size();
    assert((size & (size - 1)) == 0 && 2 * fUsed <= size && "[T2] at most half of 2^n slots used");
    std::size_t used = 0;
    for (std::size_t slot = 0; slot < size; ++slot) {
      if (fSlots[slot].IsFree())
        continue;
      ++used;
      for (std::size_t on = homeOf(fSlots[slot]) & (size - 1); on != slot;
           on = (on + 1) & (size - 1))
        assert(!fSlots[on].IsFree() && "[T3] no free slot between an entry's home and the entry");
    }
    assert(used == fUsed && "[T1] fUsed counts the entries held");
    (void)used;
  }

private:
  std::vector<Entry> fSlots;
  std::size_t fUsed = 0;
};
