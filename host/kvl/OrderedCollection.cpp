//===- kvl/OrderedCollection.cpp ------------------------------------------===//
//
// Invariant: fIndex[e] holds exactly the positions of e in fElements, in list
// order, and holds no key without positions.
//
//===----------------------------------------------------------------------===//

#include "kvl/OrderedCollection.h"

void OrderedCollection::AddLast(ElementType element) {
  fElements.push_back(element);
  fIndex[element].push_back(std::prev(fElements.end()));
}

bool OrderedCollection::Remove(ElementType element) {
  auto found = fIndex.find(element);
  if (found == fIndex.end())
    return false;
  fElements.erase(found->second.front()); // earliest added is first in list order
  found->second.erase(found->second.begin());
  if (found->second.empty())
    fIndex.erase(found);
  return true;
}

bool OrderedCollection::Contains(ElementType element) const {
  return fIndex.count(element) != 0;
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
