//===- kvl/OrderedCollection.cpp ------------------------------------------===//
//
// The elements lie in order in one gapped vector (support/GappedVector.h),
// and an address index (support/AddressIndex.h) from element to place
// beside it makes Contains and Remove take constant time. Contains asks
// the index's keys alone, one cache miss at most in a long list, and
// nothing it keeps from one lookup to the next waits on such a miss, except
// now and then: lookups in no order overlap their misses. A walk in order
// finds the element after the one found last at hand, without the index.
//
// Invariants:
//  [C1] The index holds for each element e in the slots the place of the
//       first e there and the number of e there, and holds no element that
//       is not there.
//  [C2] The slots are a gapped vector ([G1] to [G3]) of fewer than 2^32
//       slots; a gap is the all-ones address, never an element.
//  [C3] `next` is a gap, or the element in the slot after `found`. Only
//       Contains moves them; Remove, which may change that slot, makes
//       `next` a gap (AddLast changes no slot there).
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

/// Whether Contains, finding `element` by the index, takes its place, so
/// that the next lookup may find the element after it at hand: for one
/// element in 256, picked by the top bits of its Fibonacci hash. Taking the
/// place reads the element's record and the slot after it, and the next
/// lookup waits for both reads; taking it on every lookup, or on every n-th
/// by a counter (a store that each lookup waits for), made lookups in no
/// order cost 1.5 to 2.9 times a flat set's. A walk in order meets such an
/// element within about 256 lookups.
bool TakesPlaceFound(ElementType element) {
  const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(element));
  return (address * 0x9E3779B97F4A7C15ull) >> 56 == 0;
}

} // namespace

struct OrderedCollection::Storage {
  GappedVector<ElementType, ElementGaps> slots;
  AddressIndex<Held> index;
  std::size_t found = 0;  // where Contains last took an element's place ([C3])
  ElementType next = gap(); // the element in the slot after it, or a gap ([C3])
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
  s.next = gap(); // [C3]: the slot after `found` may change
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
  // A walk in order asks for the element after the one found last, which
  // is kept at hand: the index's slot for it would not be in the cache.
  if (element == s.next) {
    ++s.found;
    s.next = s.found + 1 < s.slots.End() ? s.slots[s.found + 1] : gap(); // [C3]
    return true;
  }
  if (!TakesPlaceFound(element))
    return s.index.Contains(element); // [C1]
  const Held* held = s.index.Find(element);
  if (!held)
    return false;
  s.found = held->first;
  s.next = s.found + 1 < s.slots.End() ? s.slots[s.found + 1] : gap(); // [C3]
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
  assert((s.next == gap() || (s.found + 1 < s.slots.End() && s.slots[s.found + 1] == s.next)) &&
         "[C3] next is a gap or the element after the one found last");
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
