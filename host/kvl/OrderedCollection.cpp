//===- kvl/OrderedCollection.cpp ------------------------------------------===//
//
// Invariant: fIndex holds for each element e in fElements the position of the
// first e there and the number of e there, and holds no element that is not
// there.
//
//===----------------------------------------------------------------------===//

#include "kvl/OrderedCollection.h"

#include <algorithm>

void OrderedCollection::AddLast(ElementType element) {
  fElements.push_back(element);
  ++fIndex.Insert(element, Held{std::prev(fElements.end()), 0}).count;
}

bool OrderedCollection::Remove(ElementType element) {
  Held* held = fIndex.Find(element);
  if (!held)
    return false;
  const Position removed = held->first;
  if (--held->count == 0)
    fIndex.Erase(element);
  else
    held->first = std::find(std::next(removed), fElements.end(), element);
  fElements.erase(removed);
  return true;
}

bool OrderedCollection::Contains(ElementType element) const {
  return fIndex.Find(element) != nullptr;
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
