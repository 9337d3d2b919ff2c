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
/// How many bytes of address a slot stands for (the grain) is chosen each
/// time the table grows, from how far apart the keys held lie. However far
/// apart homes are, adding a key loads the home that the next key would
/// have if it lay as far beyond this one as this one lies beyond the key
/// added before: a run of objects made one after another finds each new
/// key's slot in the cache, in a table much larger than the cache.
/// The all-ones address is never a key.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

/// Empties `slot` of a table with linear probing over `slots` (a power of
/// two long), moving later entries of its run back so that each stays
/// reachable from its home: every entry sits at its home or after it with
/// no free slot between (wrapping around). `isFree(entry)` tells a free
/// slot and `homeOf(entry)` an entry's home; the slot left over becomes
/// `Slot{}`, which must be free.
template <class Slot, class IsFree, class HomeOf>
void EraseFromProbeRun(std::vector<Slot>& slots, std::size_t slot, IsFree isFree, HomeOf homeOf) {
  const std::size_t mask = slots.size() - 1;
  std::size_t hole = slot;
  for (std::size_t next = (hole + 1) & mask; !isFree(slots[next]); next = (next + 1) & mask)
    if (((next - homeOf(slots[next])) & mask) >= ((next - hole) & mask)) {
      slots[hole] = slots[next];
      hole = next;
    }
  slots[hole] = Slot{};
}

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
    std::size_t at = SlotOf(key);
    if (fSlots[at].key != key) {
      // Keys crowding onto the homes of a coarse grain: back to the fine one.
      if (fGrainBits != kAllocationGrainBits && Distance(HomeOf(key), at) > kFarthest) {
        Rebuild(kAllocationGrainBits);
        at = SlotOf(key);
      }
      fSlots[at] = Slot{key, made};
      ++fUsed;
      PrefetchNextHome(key);
    }
    return fSlots[at].value;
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
  static constexpr unsigned kAllocationGrainBits = 4; // 16 bytes
  static constexpr unsigned kMaxGrainBits = 12;
  static constexpr std::size_t kKeysToMeasure = 64;
  static constexpr std::size_t kFarthest = 32; // slots from home a new key may land
  static Key Empty() { return reinterpret_cast<Key>(~std::uintptr_t{0}); }
  static std::uintptr_t AddressOf(Key key) { return reinterpret_cast<std::uintptr_t>(key); }

  struct Slot {
    Key key = Empty();
    Value value{};
  };

  /// Twice the address over the grain: objects made one after another have
  /// homes near each other, yet never side by side, so that no long runs
  /// form that erasing would have to walk. The bits above the table fold in,
  /// so that addresses a table's span apart do not all share a home, and the
  /// bits below the allocation grain (16 bytes) spread over the table, so
  /// that addresses closer than it (small integers used as elements, say)
  /// do not either.
  std::size_t HomeOf(Key key) const {
    const std::uintptr_t address = AddressOf(key);
    const std::uintptr_t grain = address >> fGrainBits;
    const std::uintptr_t above = grain >> (fSlotBits - 1);
    const std::uintptr_t below = (address & 15) << (fSlotBits - 4); // fSlotBits >= 4
    return static_cast<std::size_t>(((grain << 1) ^ above ^ below) & (fSlots.size() - 1));
  }

  /// How many slots on from `home` (wrapping round) `slot` is.
  std::size_t Distance(std::size_t home, std::size_t slot) const {
    return (slot - home) & (fSlots.size() - 1);
  }

  /// The slot of `key`, or of the empty slot where it would go.
  std::size_t SlotOf(Key key) const {
    const std::size_t mask = fSlots.size() - 1;
    std::size_t slot = HomeOf(key);
    while (fSlots[slot].key != Empty() && fSlots[slot].key != key)
      slot = (slot + 1) & mask;
    return slot;
  }

  /// Makes 2^bits slots, every key placed again with the grain the keys
  /// held suggest.
  void Grow(unsigned bits) {
    fSlotBits = bits;
    Rebuild(GrainFor(fSlots));
  }

  /// Places every key again with `grain`, or with the allocation grain once
  /// `grain` puts them further than a slot from home on average.
  void Rebuild(unsigned grain) {
    const std::vector<Slot> old = std::move(fSlots);
    fGrainBits = grain;
    if (grain == kAllocationGrainBits || !PlaceAll(old, fUsed))
      PlaceAll(old, std::numeric_limits<std::size_t>::max());
  }

  /// The grain of about the distance between neighbouring keys in `slots`,
  /// so that objects made one after another, which lie about that far
  /// apart, have homes a slot or two apart: adding one more reads a slot in
  /// the cache already. The farthest few keys either way are left out, so
  /// that one key far from the rest does not make the grain coarse. The
  /// allocation grain for too few keys to tell.
  static unsigned GrainFor(const std::vector<Slot>& slots) {
    std::vector<std::uintptr_t> addresses;
    for (const Slot& slot : slots)
      if (slot.key != Empty())
        addresses.push_back(AddressOf(slot.key));
    if (addresses.size() < kKeysToMeasure)
      return kAllocationGrainBits;
    const std::size_t trimmed = addresses.size() / kKeysToMeasure;
    auto low = addresses.begin() + static_cast<std::ptrdiff_t>(trimmed);
    auto high = addresses.end() - 1 - static_cast<std::ptrdiff_t>(trimmed);
    std::nth_element(addresses.begin(), low, addresses.end());
    std::nth_element(low, high, addresses.end());
    const std::uintptr_t apart = (*high - *low) / static_cast<std::uintptr_t>(high - low);
    const unsigned bits = static_cast<unsigned>(std::bit_width(apart));
    return std::clamp(bits == 0 ? 0 : bits - 1, kAllocationGrainBits, kMaxGrainBits);
  }

  /// Places every key of `slots` in fresh slots with fGrainBits; gives up,
  /// answering false, once the keys placed lie more than `budget` slots
  /// from home in all.
  bool PlaceAll(const std::vector<Slot>& slots, std::size_t budget) {
    fSlots.assign(std::size_t{1} << fSlotBits, Slot{});
    std::size_t away = 0;
    for (const Slot& moved : slots)
      if (moved.key != Empty()) {
        const std::size_t slot = SlotOf(moved.key);
        away += Distance(HomeOf(moved.key), slot);
        if (away > budget)
          return false;
        fSlots[slot] = moved;
      }
    return true;
  }

  /// Loads the home of the key one stride beyond `key` (the stride from
  /// the key added before it), without waiting for it.
  void PrefetchNextHome(Key key) {
    const std::uintptr_t stride = AddressOf(key) - AddressOf(fLastAdded);
    fLastAdded = key;
    __builtin_prefetch(&fSlots[HomeOf(reinterpret_cast<Key>(AddressOf(key) + stride))]);
  }

  void EraseSlot(std::size_t slot) {
    EraseFromProbeRun(
        fSlots, slot, [](const Slot& entry) { return entry.key == Empty(); },
        [this](const Slot& entry) { return HomeOf(entry.key); });
    --fUsed;
  }

  std::vector<Slot> fSlots;
  std::size_t fUsed = 0;
  Key fLastAdded = nullptr; // the stride of PrefetchNextHome
  unsigned fSlotBits = 0;
  unsigned fGrainBits = kAllocationGrainBits;
};
