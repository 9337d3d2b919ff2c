//===- support/AddressIndex.h - A hash index keyed by address ------------===//
///
/// \file
/// An index from addresses to values for collections of many objects, on
/// the host's open-addressing table (OpenTable.h). An address's home slot
/// follows the address itself, so objects made one after another have their
/// keys side by side. Walking them, or adding one more, then reads keys that
/// are in the cache already; a node-based hash map would reach a node far
/// away for each. How many bytes of address a slot stands for (the
/// grain) is chosen each time the table grows, from how far apart the keys
/// held lie. Adding a key also loads the home of the key one stride further
/// on (the stride from the key added before). So a run of objects made one
/// after another finds each new key's slot in the cache, however large the
/// table. The all-ones address is never a key.
///
/// Not installed: parts reach it only through the platform library.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "support/OpenTable.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

template <class Value> class AddressIndex {
public:
  using Key = const void*;

  /// The value kept for `key`, or null when there is none.
  Value* Find(Key key) {
    if (fTable.SlotCount() == 0)
      return nullptr;
    Slot& slot = fTable.At(SlotOf(key));
    return slot.key == key ? &slot.value : nullptr;
  }
  const Value* Find(Key key) const { return const_cast<AddressIndex*>(this)->Find(key); }

  /// The value kept for `key`, made from `made` when there was none; the
  /// reference holds until the index next changes.
  Value& Insert(Key key, const Value& made) {
    if (!fTable.HasRoomForOneMore())
      Grow(fTable.SlotCount() == 0 ? kFirstSlotBits : fSlotBits + 1);
    std::size_t at = SlotOf(key);
    if (fTable.At(at).key != key) {
      // Keys crowding onto the homes of a coarse grain: back to the fine one.
      if (fGrainBits != kAllocationGrainBits && Distance(HomeOf(key), at) > kFarthest) {
        Rebuild(kAllocationGrainBits);
        at = SlotOf(key);
      }
      fTable.Fill(at, Slot{key, made});
      PrefetchNextHome(key);
    }
    return fTable.At(at).value;
  }

  /// Forgets `key`; answers whether it was there.
  bool Erase(Key key) {
    if (fTable.SlotCount() == 0)
      return false;
    const std::size_t slot = SlotOf(key);
    if (fTable.At(slot).key != key)
      return false;
    fTable.Erase(slot, [this](const Slot& entry) { return HomeOf(entry.key); });
    return true;
  }

  /// Makes room for `count` keys, so that adding up to that many grows
  /// nothing.
  void Reserve(std::size_t count) {
    const unsigned bits =
        OpenTable<Slot>::BitsFor(count, fTable.SlotCount() == 0 ? kFirstSlotBits : fSlotBits);
    if (fTable.SlotCount() == 0 || bits > fSlotBits)
      Grow(bits);
  }

  /// The number of keys held.
  std::size_t Count() const { return fTable.Used(); }

  /// Asserts the table's invariants ([T1] to [T3]) with this index's homes.
  void CheckInvariants() const {
    fTable.CheckInvariants([this](const Slot& entry) { return HomeOf(entry.key); });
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
    bool IsFree() const { return key == Empty(); }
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
    return static_cast<std::size_t>(((grain << 1) ^ above ^ below) & (fTable.SlotCount() - 1));
  }

  /// How many slots on from `home` (wrapping round) `slot` is.
  std::size_t Distance(std::size_t home, std::size_t slot) const {
    return (slot - home) & (fTable.SlotCount() - 1);
  }

  /// The slot of `key`, or of the free slot where it would go.
  std::size_t SlotOf(Key key) const {
    return fTable.Probe(HomeOf(key), [key](const Slot& slot) { return slot.key == key; });
  }

  /// Makes 2^bits slots, every key placed again with the grain the keys
  /// held suggest.
  void Grow(unsigned bits) {
    const std::size_t count = fTable.Used();
    const std::vector<Slot> old = fTable.Renew(bits);
    fSlotBits = bits;
    PlaceAgain(old, count, GrainFor(old));
  }

  /// Places every key again with `grain`.
  void Rebuild(unsigned grain) {
    const std::size_t count = fTable.Used();
    PlaceAgain(fTable.Renew(fSlotBits), count, grain);
  }

  /// Places the `count` keys of `old` in the fresh slots with `grain`, or
  /// with the allocation grain once `grain` puts them further than a slot
  /// from home on average.
  void PlaceAgain(const std::vector<Slot>& old, std::size_t count, unsigned grain) {
    fGrainBits = grain;
    if (grain == kAllocationGrainBits || !PlaceAll(old, count))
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
      if (!slot.IsFree())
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

  /// Places every key of `slots` in the table's slots, emptied first, with
  /// fGrainBits; gives up, answering false, once the keys placed lie more
  /// than `budget` slots from home in all.
  bool PlaceAll(const std::vector<Slot>& slots, std::size_t budget) {
    if (fTable.Used() != 0)
      fTable.Renew(fSlotBits);
    std::size_t away = 0;
    for (const Slot& moved : slots)
      if (!moved.IsFree()) {
        const std::size_t slot = SlotOf(moved.key);
        away += Distance(HomeOf(moved.key), slot);
        if (away > budget)
          return false;
        fTable.Fill(slot, moved);
      }
    return true;
  }

  /// Loads the home of the key one stride beyond `key` (the stride from
  /// the key added before it), without waiting for it.
  void PrefetchNextHome(Key key) {
    const std::uintptr_t stride = AddressOf(key) - AddressOf(fLastAdded);
    fLastAdded = key;
    __builtin_prefetch(&fTable.At(HomeOf(reinterpret_cast<Key>(AddressOf(key) + stride))));
  }

  OpenTable<Slot> fTable;
  Key fLastAdded = nullptr; // the stride of PrefetchNextHome
  unsigned fSlotBits = 0;
  unsigned fGrainBits = kAllocationGrainBits;
};
