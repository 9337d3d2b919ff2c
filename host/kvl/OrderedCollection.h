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

#include <cstddef>
#include <list>
#include <vector>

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

  /// The slot of `element` in fKeys, or of the empty slot where it would go.
  std::size_t SlotOf(ElementType element) const;
  /// Doubles the slots, every key placed again.
  void Grow();
  /// Empties `slot`, moving later keys of its run back so that each stays
  /// reachable from its home slot.
  void EraseSlot(std::size_t slot);

  std::list<ElementType> fElements;
  // The index: open addressing with linear probing over a power-of-two
  // number of slots, at most half of them used; the all-ones address, never
  // an element, marks an empty slot. The keys lie apart from what they hold, so
  // that Contains reads one array, and an element's home slot follows its
  // address, so that walking elements made one after another reads the keys
  // in order too, as it reads the elements.
  std::vector<ElementType> fKeys;
  std::vector<Held> fHeld;
  std::size_t fUsed = 0;
  unsigned fSlotBits = 0;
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
