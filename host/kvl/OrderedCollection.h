//===- kvl/OrderedCollection.h - A list with constant-time lookup ---------===//
///
/// \file
/// The framework's ordered collection of untyped elements. The elements lie
/// in one array in order, and an index from element to position beside it
/// makes Contains and Remove take constant time however long the collection
/// grows (a part may list 100,000 frames). An element is any address but the
/// all-ones one. A collection holds fewer than 2^32 elements.
///
/// Lookups that walk the collection in order, as drawing, activating and
/// saving a window's frames do, read the array one element after the other
/// rather than the index.
///
/// A collection is used from one thread at a time, Contains included.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "kvl/AddressIndex.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using ElementType = void*;

class OrderedCollection {
public:
  /// An empty collection.
  OrderedCollection() = default;
  virtual ~OrderedCollection() = default;

  OrderedCollection(const OrderedCollection&) = delete;
  OrderedCollection& operator=(const OrderedCollection&) = delete;

  /// Appends `element`; an element may be added more than once. Raises
  /// std::length_error, adding nothing, when the collection is full.
  void AddLast(ElementType element);

  /// Removes the first occurrence of `element`; answers whether there was one.
  bool Remove(ElementType element);

  /// Whether `element` is in the collection.
  bool Contains(ElementType element) const;

  /// The first element, or null when the collection is empty.
  ElementType First() const;

  std::size_t Count() const { return fSlots.size() - fGaps; }

private:
  friend class OrderedCollectionIterator;
  /// A place in fSlots.
  using Position = std::uint32_t;

  /// Where an element first is, and how often it is there. Elements are
  /// rarely added twice, so no list of positions is kept: removing the first
  /// of several finds the next one by walking on from it.
  struct Held {
    Position first;
    Position count;
  };

  /// What a removed element leaves in fSlots until the array is compacted.
  static ElementType Gap();
  /// The first place at or after `from` that holds an element, or the end.
  std::size_t ElementAtOrAfter(std::size_t from) const;
  /// Drops the gaps at the front and the back after a removal, and closes
  /// the others once they are half the array.
  void Tidy();
  /// Closes every gap, moving each element's first position with it.
  void Compact();

  std::vector<ElementType> fSlots; // the elements in order, and gaps
  AddressIndex<Held> fIndex;
  std::size_t fGaps = 0;
  std::size_t fFront = 0;         // fSlots before it are gaps
  mutable std::size_t fFound = 0; // where Contains last found an element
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
  std::size_t fCurrent;
};
