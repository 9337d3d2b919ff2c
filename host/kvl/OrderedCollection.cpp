//===- kvl/OrderedCollection.cpp ------------------------------------------===//
//
// Invariant: fIndex[e] holds the position of the first e in fElements and
// the number of e there, and holds no element that is not there.
//
//===----------------------------------------------------------------------===//

#include "kvl/OrderedCollection.h"

#include <algorithm>

void OrderedCollection::AddLast(ElementType element) {
  fElements.push_back(element);
  auto [held, added] = fIndex.try_emplace(element, Held{std::prev(fElements.end()), 0});
  ++held->second.count;
}

bool OrderedCollection::Remove(ElementType element) {
  auto found = fIndex.find(element);
  if (found == fIndex.end())
    return false;
  Held& held = found->second;
  const Position removed = held.first;
  if (--held.count == 0)
    fIndex.erase(found);
  else
    held.first = std::find(std::next(removed), fElements.end(), element);
  fElements.erase(removed);
  return true;
}

bool OrderedCollection::Contains(ElementType element) const { return fIndex.count(element) != 0; }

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
