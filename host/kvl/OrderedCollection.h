//===- kvl/OrderedCollection.h - A list with constant-time lookup ---------===//
///
/// \file
/// The framework's ordered collection of untyped elements. Besides the list it
/// keeps an index from element to position, so Contains and Remove take
/// constant time however long the list grows (a part may list 100,000
/// frames). An element is any address but the all-ones one.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "kvl/AddressIndex.h"

#include <cstddef>
#include <list>

using ElementType = void*;

class OrderedCollection {
public:
  /// An empty collection.
  OrderedCollection() = default;
  virtual ~OrderedCollection() = default;

  OrderedCollection(const OrderedCollection&) = delete;
  OrderedCollection& operator=(const OrderedCollection&) = delete;

  /// Appends `element`; an element may be added more than once.
  void AddLast(ElementType element);

  /// Removes the first occurrence of `element`; answers whether there was one.
  bool Remove(ElementType element);

  /// Whether `element` is in the collection.
  bool Contains(ElementType element) const;

  /// The first element, or null when the collection is empty.
  ElementType First() const;

  std::size_t Count() const { return fElements.size(); }

private:
  friend class OrderedCollectionIterator;
  using Position = std::list<ElementType>::iterator;

  /// Where an element first is, and how often it is there. Elements are
  /// rarely added twice, so no list of positions is kept: removing the first
  /// of several finds the next one by walking on from it.
  struct Held {
    Position first;
    std::size_t count;
  };

  std::list<ElementType> fElements;
  AddressIndex<Held> fIndex;
};

/// Walks a collection in order: for (x = it.First(); it.IsNotComplete(); x =
/// it.Next()). The collection must not change while it is walked.
class OrderedCollectionIterator {
public:
  explicit OrderedCollectionIterator(OrderedCollection* collection);

  /// The first element (null when empty); starts the walk again.
  ElementType First();
  /// The element after the current one, or null past the end.
  ElementType Next();
  /// Whether the walk is on an element.
  bool IsNotComplete() const;

private:
  OrderedCollection* fCollection;
  std::list<ElementType>::iterator fCurrent;
};
