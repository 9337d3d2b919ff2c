//===- kvl/OrderedCollection.cpp ------------------------------------------===//
//
// Invariants:
//  (1) For each element e in fElements, fKeys holds e in exactly one slot s,
//      and fHeld[s] holds the position of the first e in fElements and the
//      number of e there; fKeys holds no element that is not there.
//  (2) Every key sits in its home slot or after it with no empty slot
//      between (linear probing, wrapping around); fUsed keys in all, at most
//      half the slots.
//
//===----------------------------------------------------------------------===//

#include "kvl/OrderedCollection.h"

#include <algorithm>
#include <cstdint>

namespace {

const ElementType kEmpty = reinterpret_cast<ElementType>(~std::uintptr_t{0});
constexpr unsigned kFirstSlotBits = 4;

/// The home slot of `element` among 2^bits slots: its address over the
/// allocation grain, so that elements made one after another have their
/// homes one after another; the bits above the table fold in, so that
/// addresses a table's span apart do not all share a home.
std::size_t homeOf(ElementType element, unsigned bits) {
  const std::uintptr_t grain = reinterpret_cast<std::uintptr_t>(element) >> 4;
  return static_cast<std::size_t>((grain ^ (grain >> bits)) & ((std::uintptr_t{1} << bits) - 1));
}

} // namespace

std::size_t OrderedCollection::SlotOf(ElementType element) const {
  const std::size_t mask = fKeys.size() - 1;
  std::size_t slot = homeOf(element, fSlotBits);
  while (fKeys[slot] != kEmpty && fKeys[slot] != element)
    slot = (slot + 1) & mask;
  return slot;
}

void OrderedCollection::Grow() {
  std::vector<ElementType> keys = std::move(fKeys);
  std::vector<Held> held = std::move(fHeld);
  fSlotBits = keys.empty() ? kFirstSlotBits : fSlotBits + 1;
  fKeys.assign(std::size_t{1} << fSlotBits, kEmpty);
  fHeld.assign(fKeys.size(), Held{});
  for (std::size_t old = 0; old < keys.size(); ++old)
    if (keys[old] != kEmpty) {
      const std::size_t slot = SlotOf(keys[old]);
      fKeys[slot] = keys[old];
      fHeld[slot] = held[old];
    }
}

void OrderedCollection::EraseSlot(std::size_t slot) {
  const std::size_t mask = fKeys.size() - 1;
  std::size_t hole = slot;
  for (std::size_t next = (hole + 1) & mask; fKeys[next] != kEmpty; next = (next + 1) & mask) {
    // A key may fill the hole when its home is not after the hole, going
    // round from the key's slot (invariant 2).
    const std::size_t home = homeOf(fKeys[next], fSlotBits);
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      fKeys[hole] = fKeys[next];
      fHeld[hole] = fHeld[next];
      hole = next;
    }
  }
  fKeys[hole] = kEmpty;
  --fUsed;
}

void OrderedCollection::AddLast(ElementType element) {
  fElements.push_back(element);
  if (2 * (fUsed + 1) > fKeys.size())
    Grow();
  const std::size_t slot = SlotOf(element);
  if (fKeys[slot] == kEmpty) {
    fKeys[slot] = element;
    fHeld[slot] = Held{std::prev(fElements.end()), 0};
    ++fUsed;
  }
  ++fHeld[slot].count;
}

bool OrderedCollection::Remove(ElementType element) {
  if (fKeys.empty())
    return false;
  const std::size_t slot = SlotOf(element);
  if (fKeys[slot] == kEmpty)
    return false;
  Held& held = fHeld[slot];
  const Position removed = held.first;
  if (--held.count == 0)
    EraseSlot(slot);
  else
    held.first = std::find(std::next(removed), fElements.end(), element);
  fElements.erase(removed);
  return true;
}

bool OrderedCollection::Contains(ElementType element) const {
  return !fKeys.empty() && fKeys[SlotOf(element)] == element;
}

ElementType OrderedCollection::First() const {
  return fElements.empty() ? nullptr : fElements.front();
}

OrderedCollectionIterator::OrderedCollectionIterator(OrderedCollection* collection)
    : fCollection(collection), fCurrent(collection->fElements.begin()) {}

ElementType OrderedCollectionIterator::First() {
  fCurrent = fCollection->fElements.begin();
  return IsNotComplete() ? *fCurrent : nullptr;
}

ElementType OrderedCollectionIterator::Next() {
  if (IsNotComplete())
    ++fCurrent;
  return IsNotComplete() ? *fCurrent : nullptr;
}

bool OrderedCollectionIterator::IsNotComplete() const {
  return fCurrent != fCollection->fElements.end();
}
