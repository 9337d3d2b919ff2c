//===- kvl/OrderedCollection.cpp ------------------------------------------===//
//
// Invariants:
//  [C1] fIndex holds for each element e in fSlots the position of the first e
//       there and the number of e there, and holds no element that is not
//       there.
//  [C2] fSlots holds fGaps gaps, at most half its length. The slots before
//       fFront are gaps and fSlots[fFront] is the first element (fFront is
//       the length when there is none); the last slot holds an element.
//  [C3] fFound is any number; Contains trusts it only after comparing the
//       slot there (or the one after) with the element looked up.
//
//===----------------------------------------------------------------------===//

#include "kvl/OrderedCollection.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

ElementType OrderedCollection::Gap() { return reinterpret_cast<ElementType>(~std::uintptr_t{0}); }

void OrderedCollection::AddLast(ElementType element) {
  if (fSlots.size() >= std::numeric_limits<Position>::max())
    throw std::length_error("an ordered collection holds fewer than 2^32 elements");
  const auto at = static_cast<Position>(fSlots.size());
  fSlots.push_back(element);
  ++fIndex.Insert(element, Held{at, 0}).count; // [C1]
}

bool OrderedCollection::Remove(ElementType element) {
  Held* held = fIndex.Find(element);
  if (!held)
    return false;
  const std::size_t removed = held->first;
  if (--held->count == 0)
    fIndex.Erase(element);
  else // [C1]: the next occurrence becomes the first
    held->first =
        static_cast<Position>(std::find(fSlots.begin() + static_cast<std::ptrdiff_t>(removed) + 1,
                                        fSlots.end(), element) -
                              fSlots.begin());
  fSlots[removed] = Gap();
  ++fGaps;
  Tidy();
  return true;
}

void OrderedCollection::Tidy() {
  while (!fSlots.empty() && fSlots.back() == Gap()) {
    fSlots.pop_back();
    --fGaps;
  }
  fFront = ElementAtOrAfter(std::min(fFront, fSlots.size()));
  if (2 * fGaps > fSlots.size()) // [C2]
    Compact();
}

void OrderedCollection::Compact() {
  std::size_t kept = 0;
  for (std::size_t at = fFront; at < fSlots.size(); ++at) {
    ElementType element = fSlots[at];
    if (element == Gap())
      continue;
    Held* held = fIndex.Find(element);
    if (held->first == at) // [C1]: positions before it are the same as before
      held->first = static_cast<Position>(kept);
    fSlots[kept++] = element;
  }
  fSlots.resize(kept);
  fGaps = 0;
  fFront = 0;
}

bool OrderedCollection::Contains(ElementType element) const {
  // A walk in order looks up the element after the one found last: the slot
  // is in the cache, where the index's would not be ([C3]).
  if (fFound < fSlots.size() && fSlots[fFound] == element)
    return true;
  if (fFound + 1 < fSlots.size() && fSlots[fFound + 1] == element) {
    ++fFound;
    return true;
  }
  const Held* held = fIndex.Find(element);
  if (!held)
    return false;
  fFound = held->first;
  return true;
}

ElementType OrderedCollection::First() const {
  return fFront < fSlots.size() ? fSlots[fFront] : nullptr; // [C2]
}

std::size_t OrderedCollection::ElementAtOrAfter(std::size_t from) const {
  while (from < fSlots.size() && fSlots[from] == Gap())
    ++from;
  return from;
}

OrderedCollectionIterator::OrderedCollectionIterator(OrderedCollection* collection)
    : fCollection(collection), fCurrent(collection->fFront) {}

ElementType OrderedCollectionIterator::First() {
  fCurrent = fCollection->fFront; // [C2]
  return IsNotComplete() ? fCollection->fSlots[fCurrent] : nullptr;
}

ElementType OrderedCollectionIterator::Next() {
  if (IsNotComplete())
    fCurrent = fCollection->ElementAtOrAfter(fCurrent + 1);
  return IsNotComplete() ? fCollection->fSlots[fCurrent] : nullptr;
}

bool OrderedCollectionIterator::IsNotComplete() const {
  return fCurrent < fCollection->fSlots.size();
}
