//===- kvl/OrderedCollection.cpp ------------------------------------------===//
//
// The elements lie in order in one gapped vector (support/GappedVector.h),
// and an address index (support/AddressIndex.h) from element to place
// beside it makes Contains and Remove take constant time.
//
// Invariants:
//  [C1] The index holds for each element e in the slots the place of the
//       first e there and the number of e there, and holds no element that
//       is not there.
//  [C2] The slots are a gapped vector ([G1] to [G3]) of fewer than 2^32
//       slots; a gap is the all-ones address, never an element.
//  [C3] `found` is any number; Contains trusts it only after comparing the
//       slot there (or the one after) with the element looked up.
//
//===----------------------------------------------------------------------===//

#include "kvl/OrderedCollection.h"

#include "support/AddressIndex.h"
#include "support/GappedVector.h"
#include "support/SelfCheck.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>

namespace {

/// A place in the slots.
using Position = std::uint32_t;

ElementType gap() { return reinterpret_cast<ElementType>(~std::uintptr_t{0}); }

struct ElementGaps {
  static bool IsGap(ElementType element) { return element == gap(); }
  static void MarkGap(ElementType& element) { element = gap(); }
};

/// Where an element first is, and how often it is there. Elements are
/// rarely added twice, so no list of places is kept: removing the first of
/// several finds the next one by walking on from it.
struct Held {
  Position first;
  Position count;
};

} // namespace

struct OrderedCollection::Storage {
  GappedVector<ElementType, ElementGaps> slots;
  AddressIndex<Held> index;
  std::size_t found = 0; // where Contains last found an element ([C3])
};

OrderedCollection::OrderedCollection() : fStorage(std::make_unique<Storage>()) {}

OrderedCollection::~OrderedCollection() = default;

void OrderedCollection::AddLast(ElementType element) {
  Storage& s = *fStorage;
  if (s.slots.End() >= std::numeric_limits<Position>::max())
    throw std::length_error("an ordered collection holds fewer than 2^32 elements"); // [C2]
  const auto at = static_cast<Position>(s.slots.End());
  s.slots.PushBack(element);
  ++s.index.Insert(element, Held{at, 0}).count; // [C1]
  CheckAfterChange(*this, s.slots.Count());
}

bool OrderedCollection::Remove(ElementType element) {
  Storage& s = *fStorage;
  Held* held = s.index.Find(element);
  if (!held)
    return false;
  const std::size_t removed = held->first;
  if (--held->count == 0) {
    s.index.Erase(element);
  } else { // [C1]: the next occurrence becomes the first
    const auto slots = s.slots.Slots();
    held->first = static_cast<Position>(
        std::find(slots.begin() + static_cast<std::ptrdiff_t>(removed) + 1, slots.end(), element) -
        slots.begin());
  }
  s.slots.Remove(removed, [&s](ElementType moved, std::size_t from, std::size_t to) {
    Held* movedHeld = s.index.Find(moved);
    if (movedHeld->first == from) // [C1]: places before it are the same as before
      movedHeld->first = static_cast<Position>(to);
  });
  CheckAfterChange(*this, s.slots.Count());
  return true;
}

bool OrderedCollection::Contains(ElementType element) const {
  Storage& s = *fStorage;
  // A walk in order looks up the element after the one found last: the slot
  // is in the cache, where the index's would not be ([C3]).
  const std::size_t end = s.slots.End();
  if (s.found < end && s.slots[s.found] == element)
    return true;
  if (s.found + 1 < end && s.slots[s.found + 1] == element) {
    ++s.found;
    return true;
  }
  const Held* held = s.index.Find(element);
  if (!held)
    return false;
  s.found = held->first;
  return true;
}

ElementType OrderedCollection::First() const {
  const Storage& s = *fStorage;
  return s.slots.Front() < s.slots.End() ? s.slots[s.slots.Front()] : nullptr; // [G2]
}

std::size_t OrderedCollection::Count() const { return fStorage->slots.Count(); }

void OrderedCollection::CheckInvariants() const {
  const Storage& s = *fStorage;
  s.slots.CheckInvariants();
  s.index.CheckInvariants();
  assert(s.slots.End() < std::numeric_limits<Position>::max() && "[C2] fewer than 2^32 slots");
  std::map<ElementType, Held> seen;
  for (std::size_t at = s.slots.Front(); at < s.slots.End();
       at = s.slots.ElementAtOrAfter(at + 1)) {
    auto [entry, first] = seen.try_emplace(s.slots[at], Held{static_cast<Position>(at), 0});
    ++entry->second.count;
    (void)first;
  }
  assert(seen.size() == s.index.Count() && "[C1] the index holds only elements in the slots");
  for (const auto& [element, held] : seen) {
    const Held* indexed = s.index.Find(element);
    assert(indexed && indexed->first == held.first && indexed->count == held.count &&
           "[C1] the index holds each element's first place and count");
    (void)indexed;
  }
}

OrderedCollectionIterator::OrderedCollectionIterator(OrderedCollection* collection)
    : fCollection(collection), fCurrent(collection->fStorage->slots.Front()) {}

ElementType OrderedCollectionIterator::First() {
  fCurrent = fCollection->fStorage->slots.Front(); // [G2]
  return IsNotComplete() ? fCollection->fStorage->slots[fCurrent] : nullptr;
}

ElementType OrderedCollectionIterator::Next() {
  const auto& slots = fCollection->fStorage->slots;
  if (IsNotComplete())
    fCurrent = slots.ElementAtOrAfter(fCurrent + 1);
  return IsNotComplete() ? slots[fCurrent] : nullptr;
}

bool OrderedCollectionIterator::IsNotComplete() const {
  return fCurrent < fCollection->fStorage->slots.End();
}
