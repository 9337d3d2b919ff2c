//===- support/AddressIndex.h - A hash index keyed by address ------------===//
///
/// \file
/// An index from addresses to values for collections of many objects, on
/// the host's open-addressing table (OpenTable.h). An address's home slot is
/// the top bits of the address times 2^64 over the golden ratio (Fibonacci
/// hashing): one multiply, and addresses of any spacing, small integers
/// used as addresses included, spread evenly over the slots. The all-ones
/// address is never a key.
///
/// The keys' slots hold the keys alone; the values lie in an array of their
/// own, at the same places. Whether a key is there (Contains) then reads
/// only keys, eight to a cache line, from a table half the size: in a large
/// collection a lookup misses the cache about once, and lookups one after
/// another wait for none before them. (Homes that followed the addresses,
/// to keep the keys of objects made one after another side by side, made
/// lookups in an order unrelated to the addresses 1.5 to 1.9 times as slow
/// at 100,000 and 1,000,000 keys, with nearly every key at its home.)
///
/// Not installed: parts reach it only through the platform library.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "support/OpenTable.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <class Value> class AddressIndex {
public:
  using Key = const void*;

  /// The value kept for `key`, or null when there is none.
  Value* Find(Key key) {
    if (fTable.SlotCount() == 0)
      return nullptr;
    const std::size_t slot = SlotOf(key);
    return fTable.At(slot).key == key ? &fValues[slot] : nullptr;
  }
  const Value* Find(Key key) const { return const_cast<AddressIndex*>(this)->Find(key); }

  /// Whether `key` is held; reads no value.
  bool Contains(Key key) const {
    return fTable.SlotCount() != 0 && fTable.At(SlotOf(key)).key == key;
  }

  /// The value kept for `key`, made from `made` when there was none; the
  /// reference holds until the index next changes.
  Value& Insert(Key key, const Value& made) {
    if (!fTable.HasRoomForOneMore())
      Grow(fTable.SlotCount() == 0 ? kFirstSlotBits : fSlotBits + 1);
    const std::size_t at = SlotOf(key);
    if (fTable.At(at).key != key) {
      fTable.Fill(at, Slot{key});
      fValues[at] = made;
    }
    return fValues[at];
  }

  /// Forgets `key`; answers whether it was there.
  bool Erase(Key key) {
    if (fTable.SlotCount() == 0)
      return false;
    const std::size_t slot = SlotOf(key);
    if (fTable.At(slot).key != key)
      return false;
    fTable.Erase(
        slot, [this](const Slot& entry) { return HomeOf(entry.key); },
        [this](std::size_t from, std::size_t to) { fValues[to] = fValues[from]; });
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

  /// Asserts the table's invariants ([T1] to [T3]) with this index's homes,
  /// and that each slot has its value's place.
  void CheckInvariants() const {
    fTable.CheckInvariants([this](const Slot& entry) { return HomeOf(entry.key); });
    assert(fValues.size() == fTable.SlotCount() && "AddressIndex: a value's place beside each slot");
  }

private:
  static constexpr unsigned kFirstSlotBits = 4;
  static constexpr std::uint64_t kGoldenRatio = 0x9E3779B97F4A7C15ull; // 2^64 / phi
  static Key Empty() { return reinterpret_cast<Key>(~std::uintptr_t{0}); }

  struct Slot {
    Key key = Empty();
    bool IsFree() const { return key == Empty(); }
  };

  std::size_t HomeOf(Key key) const {
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
    return static_cast<std::size_t>((address * kGoldenRatio) >> (64 - fSlotBits));
  }

  /// The slot of `key`, or of the free slot where it would go.
  std::size_t SlotOf(Key key) const {
    return fTable.Probe(HomeOf(key), [key](const Slot& slot) { return slot.key == key; });
  }

  /// Makes 2^bits slots and places every key again, with its value.
  void Grow(unsigned bits) {
    const std::vector<Slot> old = fTable.Renew(bits);
    const std::vector<Value> values = std::exchange(fValues, std::vector<Value>(fTable.SlotCount()));
    fSlotBits = bits;
    for (std::size_t from = 0; from < old.size(); ++from)
      if (!old[from].IsFree()) {
        const std::size_t slot = SlotOf(old[from].key);
        fTable.Fill(slot, old[from]);
        fValues[slot] = values[from];
      }
  }

  OpenTable<Slot> fTable;
  std::vector<Value> fValues; // the value of the key in fTable's slot n is fValues[n]
  unsigned fSlotBits = 0;
};
