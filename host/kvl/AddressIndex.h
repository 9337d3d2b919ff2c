//===- kvl/AddressIndex.h - A hash index keyed by address ----------------===//
///
/// \file
/// An index from addresses to values for collections of many objects: open
/// addressing with linear probing over one array of slots, each a key with
/// its value beside it (a lookup reads one cache line, not one per array),
/// at most half the slots used. An address's home slot follows the address
/// itself, so that objects made one after another have their keys side by
/// side: walking them, or adding one more, reads keys that are in the cache
/// already, where a node-based hash map reaches a node far away for each.
/// The all-ones address is never a key.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <class Value> class AddressIndex {
public:
  using Key = const void*;

  /// The value kept for `key`, or null when there is none.
  Value* Find(Key key) {
    if (fSlots.empty())
      return nullptr;
    Slot& slot = fSlots[SlotOf(key)];
    return slot.key == key ? &slot.value : nullptr;
  }
  const Value* Find(Key key) const { return const_cast<AddressIndex*>(this)->Find(key); }

  /// The value kept for `key`, made from `made` when there was none; the
  /// reference holds until the index next changes.
  Value& Insert(Key key, const Value& made) {
    if (2 * (fUsed + 1) > fSlots.size())
      Grow(fSlots.empty() ? kFirstSlotBits : fSlotBits + 1);
    Slot& slot = fSlots[SlotOf(key)];
    if (slot.key != key) {
      slot = Slot{key, made};
      ++fUsed;
    }
    return slot.value;
  }

  /// Forgets `key`; answers whether it was there.
  bool Erase(Key key) {
    if (fSlots.empty())
      return false;
    const std::size_t slot = SlotOf(key);
    if (fSlots[slot].key != key)
      return false;
    EraseSlot(slot);
    return true;
  }

  /// Makes room for `count` keys, so that adding up to that many grows
  /// nothing.
  void Reserve(std::size_t count) {
    unsigned bits = fSlots.empty() ? kFirstSlotBits : fSlotBits;
    while ((std::size_t{1} << bits) < 2 * count)
      ++bits;
    if (fSlots.empty() || bits > fSlotBits)
      Grow(bits);
  }

private:
  static constexpr unsigned kFirstSlotBits = 4;
  static Key Empty() { return reinterpret_cast<Key>(~std::uintptr_t{0}); }

  struct Slot {
    Key key = Empty();
    Value value{};
  };

  /// Twice the address over the allocation grain (16 bytes): objects made
  /// one after another have homes near each other, yet never side by side,
  /// so that no long runs form that erasing would have to walk. The bits
  /// above the table fold in, so that addresses a table's span apart do not
  /// all share a home, and the bits below the grain spread over the table,
  /// so that addresses closer than the grain (small integers used as
  /// elements, say) do not either.
  std::size_t HomeOf(Key key) const {
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(key);
    const std::uintptr_t grain = address >> 4;
    const std::uintptr_t above = grain >> (fSlotBits - 1);
    const std::uintptr_t below = (address & 15) << (fSlotBits - 4); // fSlotBits >= 4
    return static_cast<std::size_t>(((grain << 1) ^ above ^ below) & (fSlots.size() - 1));
  }

  /// The slot of `key`, or of the empty slot where it would go.
  std::size_t SlotOf(Key key) const {
    const std::size_t mask = fSlots.size() - 1;
    std::size_t slot = HomeOf(key);
    while (fSlots[slot].key != Empty() && fSlots[slot].key != key)
      slot = (slot + 1) & mask;
    return slot;
  }

  /// Makes 2^bits slots, every key placed again.
  void Grow(unsigned bits) {
    std::vector<Slot> old = std::move(fSlots);
    fSlotBits = bits;
    fSlots.assign(std::size_t{1} << bits, Slot{});
    for (const Slot& moved : old)
      if (moved.key != Empty())
        fSlots[SlotOf(moved.key)] = moved;
  }

  /// Empties `slot`, moving later keys of its run back so that each stays
  /// reachable from its home: every key sits at its home or after it with
  /// no empty slot between (wrapping around).
  void EraseSlot(std::size_t slot) {
    const std::size_t mask = fSlots.size() - 1;
    std::size_t hole = slot;
    for (std::size_t next = (hole + 1) & mask; fSlots[next].key != Empty();
         next = (next + 1) & mask)
      if (((next - HomeOf(fSlots[next].key)) & mask) >= ((next - hole) & mask)) {
        fSlots[hole] = fSlots[next];
        hole = next;
      }
    fSlots[hole] = Slot{};
    --fUsed;
  }

  std::vector<Slot> fSlots;
  std::size_t fUsed = 0;
  unsigned fSlotBits = 0;
};
