//===- kvl/OrderedCollection.h - A list with constant-time lookup ---------===//
///
/// \file
/// The framework's ordered collection of untyped elements. Contains and
/// Remove take constant time however long the collection grows (a part may
/// list 100,000 frames), and a walk in order reads the elements one after
/// the other. An element is any address but the all-ones one. A collection
/// holds fewer than 2^32 elements.
///
/// The collection's storage lives in the platform library, behind this
/// class: a part module holds a pointer to it and calls its members, and
/// carries none of its code.
///
/// A collection is used from one thread at a time, Contains included.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <memory>

using ElementType = void*;

class OrderedCollection {
public:
  /// An empty collection.
  OrderedCollection();
  virtual ~OrderedCollection();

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

  /// The number of elements, each occurrence counted.
  std::size_t Count() const;

  /// Asserts the collection's invariants ([C1] to [C3]).
  void CheckInvariants() const;

private:
  friend class OrderedCollectionIterator;
  struct Storage; // declared in OrderedCollection.cpp
  std::unique_ptr<Storage> fStorage;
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
