//===- framework/storage/UnitContent.h - The plain data of a unit ---------===//
///
/// \file
/// What a storage unit holds, without its selection or reference count: the
/// form in which the store hands a unit to the document file and back.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "framework/storage/InternedText.h"
#include "kvl/KVLTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/// The bytes of a value. Almost every value a frame or a part stores is a
/// few bytes long, so up to kInline bytes are kept in the object itself and
/// only a longer value takes memory of its own. The object is 24 bytes.
class ValueBytes {
public:
  static constexpr std::uint32_t kInline = 20;

  ValueBytes() = default;
  /// A copy of `size` bytes at `bytes`.
  ValueBytes(const std::byte* bytes, std::size_t size);
  ValueBytes(const std::vector<std::byte>& bytes) : ValueBytes(bytes.data(), bytes.size()) {}
  ValueBytes(const ValueBytes& other) : ValueBytes(other.data(), other.size()) {}
  ValueBytes(ValueBytes&& other) noexcept;
  ValueBytes& operator=(const ValueBytes& other);
  ValueBytes& operator=(ValueBytes&& other) noexcept;
  ~ValueBytes() { Release(); }

  std::byte* data() { return IsInline() ? fStorage : Heap().bytes; }
  const std::byte* data() const { return IsInline() ? fStorage : Heap().bytes; }
  std::size_t size() const { return fSize; }
  bool empty() const { return fSize == 0; }
  const std::byte* begin() const { return data(); }
  const std::byte* end() const { return data() + fSize; }
  /// Grows or shrinks to `size` bytes; new bytes are 0. A value is at most
  /// 4 GiB (the storage unit checks that before).
  void resize(std::size_t size);
  /// Becomes a copy of the `size` bytes at `bytes`, in the room it has when
  /// they fit.
  void assign(const std::byte* bytes, std::size_t size);
  /// Exchanges the bytes of two values; allocates nothing.
  friend void swap(ValueBytes& a, ValueBytes& b) noexcept;

  friend bool operator==(const ValueBytes& a, const ValueBytes& b);

private:
  /// Where a longer value's bytes are, kept in fStorage.
  struct HeapBytes {
    std::uint32_t capacity;
    std::byte* bytes;
  };
  static_assert(sizeof(HeapBytes) <= kInline);

  bool IsInline() const { return fSize <= kInline; }
  HeapBytes Heap() const;
  void SetHeap(HeapBytes heap);
  void Release();

  std::uint32_t fSize = 0;
  std::byte fStorage[kInline]; // the bytes while fSize <= kInline, else a HeapBytes
};

/// A list that keeps one element in the object itself and more in memory
/// of its own: most properties of a unit hold one value and most units hold
/// one reference, and each then costs no allocation. The members that share
/// a name with std::vector's do what those do; `T` must move without
/// raising.
template <class T> class OneInlineList {
public:
  OneInlineList() {}
  OneInlineList(std::initializer_list<T> items) {
    reserve(items.size());
    for (const T& item : items)
      push_back(item);
  }
  OneInlineList(const OneInlineList& other) {
    reserve(other.size());
    for (const T& item : other)
      push_back(item);
  }
  OneInlineList(OneInlineList&& other) noexcept : fSize(other.fSize), fCapacity(other.fCapacity) {
    if (!other.IsInline()) {
      fHeap = other.fHeap;
      other.fCapacity = 1;
    } else if (fSize == 1) {
      new (&fInline) T(std::move(other.fInline));
      other.fInline.~T();
      other.fHeap = nullptr; // what an empty list holds
    }
    other.fSize = 0;
  }
  OneInlineList& operator=(const OneInlineList& other) {
    if (this != &other)
      *this = OneInlineList(other);
    return *this;
  }
  OneInlineList& operator=(OneInlineList&& other) noexcept {
    if (this != &other) {
      Clear();
      new (this) OneInlineList(std::move(other));
    }
    return *this;
  }
  ~OneInlineList() { Clear(); }

  T* begin() { return data(); }
  T* end() { return data() + fSize; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + fSize; }
  std::size_t size() const { return fSize; }
  bool empty() const { return fSize == 0; }
  T& operator[](std::size_t index) { return data()[index]; }
  const T& operator[](std::size_t index) const { return data()[index]; }
  const T& back() const { return data()[fSize - 1]; }

  void reserve(std::size_t capacity) {
    if (capacity > fCapacity)
      Grow(capacity);
  }
  void push_back(T item) { insert(end(), std::move(item)); }
  /// Puts `item` before `at`; answers where it now is.
  T* insert(const T* at, T item) {
    const std::size_t index = static_cast<std::size_t>(at - data());
    if (fSize == fCapacity)
      Grow(std::size_t{fCapacity} * 2);
    new (end()) T(std::move(item));
    ++fSize;
    std::rotate(begin() + index, end() - 1, end());
    return begin() + index;
  }
  /// Removes the element at `at`; answers where the next one now is.
  T* erase(const T* at) {
    T* first = begin() + (at - data());
    std::move(first + 1, end(), first);
    std::destroy_at(end() - 1);
    --fSize;
    return first;
  }

  friend bool operator==(const OneInlineList& a, const OneInlineList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  /// Allocates nothing; moving a unit's properties about swaps them.
  friend void swap(OneInlineList& a, OneInlineList& b) noexcept {
    using std::swap;
    if (a.IsInline() && b.IsInline() && a.fSize == 1 && b.fSize == 1) {
      swap(a.fInline, b.fInline);
    } else if (!a.IsInline() && !b.IsInline()) {
      swap(a.fHeap, b.fHeap);
      swap(a.fSize, b.fSize);
      swap(a.fCapacity, b.fCapacity);
    } else {
      OneInlineList held(std::move(a));
      a = std::move(b);
      b = std::move(held);
    }
  }

private:
  // fCapacity is 1 while the element, if any, is fInline, constructed only
  // while fSize is 1; otherwise fHeap holds room for fCapacity elements,
  // the first fSize of them constructed.
  bool IsInline() const { return fCapacity == 1; }
  T* data() { return IsInline() ? &fInline : fHeap; }
  const T* data() const { return IsInline() ? &fInline : fHeap; }
  void Grow(std::size_t capacity) {
    T* grown = std::allocator<T>().allocate(capacity);
    std::uninitialized_move_n(data(), fSize, grown);
    const std::uint32_t size = fSize;
    Clear();
    fHeap = grown;
    fSize = size;
    fCapacity = static_cast<std::uint32_t>(capacity);
  }
  void Clear() {
    std::destroy_n(data(), fSize);
    if (!IsInline())
      std::allocator<T>().deallocate(fHeap, fCapacity);
    fSize = 0;
    fCapacity = 1;
  }

  std::uint32_t fSize = 0;
  std::uint32_t fCapacity = 1;
  union {
    T fInline;
    T* fHeap = nullptr;
  };
};

/// One value of a property: its type and its bytes.
struct StoredValue {
  InternedText type;
  ValueBytes data;
  bool operator==(const StoredValue&) const = default;
  friend void swap(StoredValue& a, StoredValue& b) noexcept {
    std::swap(a.type, b.type);
    swap(a.data, b.data);
  }
};

/// The values of a property in order: almost every property has one.
using ValueList = OneInlineList<StoredValue>;

/// A property: its name and its values in order, at most one per type.
struct StoredProperty {
  InternedText name;
  ValueList values;
  bool operator==(const StoredProperty&) const = default;
  friend void swap(StoredProperty& a, StoredProperty& b) noexcept {
    std::swap(a.name, b.name);
    swap(a.values, b.values);
  }
};

/// A reference held by a unit. A target of kKVLNULLID marks a reference that
/// was removed or dropped: it is kept (always weak) so that its number is
/// never given out again.
struct StoredRef {
  KVLID target = kKVLNULLID;
  bool strong = false;
  bool operator==(const StoredRef&) const = default;
};

/// A unit's references by number, ascending, in one array: a unit mostly
/// holds one or a few, and new numbers go at the end [S5], so an array
/// costs a fraction of a tree node per reference and is found by a binary
/// search.
/// The members that share a name with std::map's do what those do.
class ReferenceTable {
public:
  using Entry = std::pair<KVLStorageUnitRef, StoredRef>;
  using iterator = Entry*;
  using const_iterator = const Entry*;

  ReferenceTable() = default;
  ReferenceTable(std::initializer_list<Entry> entries);

  bool empty() const { return fEntries.empty(); }
  std::size_t size() const { return fEntries.size(); }
  iterator begin() { return fEntries.begin(); }
  iterator end() { return fEntries.end(); }
  const_iterator begin() const { return fEntries.begin(); }
  const_iterator end() const { return fEntries.end(); }
  /// The entry with the largest number; the table must not be empty.
  const Entry& back() const { return fEntries.back(); }

  iterator find(KVLStorageUnitRef ref);
  const_iterator find(KVLStorageUnitRef ref) const;
  /// The entry `ref`; raises std::out_of_range when there is none.
  StoredRef& at(KVLStorageUnitRef ref);
  const StoredRef& at(KVLStorageUnitRef ref) const;
  /// The entry `ref`, made (dropped and weak) when missing.
  StoredRef& operator[](KVLStorageUnitRef ref);
  /// Adds `held` as entry `ref`; answers false, changing nothing, when the
  /// table has that entry already. Quickest for a number above every other.
  bool emplace(KVLStorageUnitRef ref, StoredRef held);

  bool operator==(const ReferenceTable&) const = default;

private:
  iterator LowerBound(KVLStorageUnitRef ref);

  OneInlineList<Entry> fEntries; // ascending numbers
};

/// The properties of a unit in order, at most one per name, and its
/// references by number.
struct UnitContent {
  std::vector<StoredProperty> properties;
  ReferenceTable references;
  bool operator==(const UnitContent&) const = default;
};
