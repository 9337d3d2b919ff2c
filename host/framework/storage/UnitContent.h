//===- framework/storage/UnitContent.h - The plain data of a unit ---------===//
///
/// \file
/// What a storage unit holds, without its selection or reference count: the
/// form in which the store hands a unit to the document file and back.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "framework/KVLTypes.h"
#include "framework/storage/InternedText.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

/// The bytes of a value. Almost every value a frame or a part stores is a
/// few bytes long, so up to kInline bytes are kept in the object itself and
/// only a longer value takes memory of its own.
class ValueBytes {
public:
  static constexpr std::uint32_t kInline = 24;

  ValueBytes() = default;
  /// A copy of `size` bytes at `bytes`.
  ValueBytes(const std::byte* bytes, std::size_t size);
  ValueBytes(const std::vector<std::byte>& bytes) : ValueBytes(bytes.data(), bytes.size()) {}
  ValueBytes(const ValueBytes& other) : ValueBytes(other.data(), other.size()) {}
  ValueBytes(ValueBytes&& other) noexcept;
  ValueBytes& operator=(const ValueBytes& other);
  ValueBytes& operator=(ValueBytes&& other) noexcept;
  ~ValueBytes() { Release(); }

  std::byte* data() { return IsInline() ? fInline : fHeap; }
  const std::byte* data() const { return IsInline() ? fInline : fHeap; }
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
  bool IsInline() const { return fCapacity == kInline; }
  void Release();

  std::uint32_t fSize = 0;
  std::uint32_t fCapacity = kInline; // kInline: the bytes are in fInline
  union {
    std::byte fInline[kInline];
    std::byte* fHeap;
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

/// The values of a property in order. Almost every property has one value,
/// kept in the object itself; only a property with more takes memory of its
/// own for them. The members that share a name with std::vector's do what
/// those do.
class ValueList {
public:
  ValueList() {}
  ValueList(std::initializer_list<StoredValue> values);
  ValueList(const ValueList& other);
  ValueList(ValueList&& other) noexcept;
  ValueList& operator=(const ValueList& other);
  ValueList& operator=(ValueList&& other) noexcept;
  ~ValueList();

  StoredValue* begin() { return data(); }
  StoredValue* end() { return data() + fSize; }
  const StoredValue* begin() const { return data(); }
  const StoredValue* end() const { return data() + fSize; }
  std::size_t size() const { return fSize; }
  bool empty() const { return fSize == 0; }
  StoredValue& operator[](std::size_t index) { return data()[index]; }
  const StoredValue& operator[](std::size_t index) const { return data()[index]; }

  void reserve(std::size_t capacity);
  void push_back(StoredValue value);
  /// Removes the value at `at`; answers where the next one now is.
  StoredValue* erase(const StoredValue* at);

  friend bool operator==(const ValueList& a, const ValueList& b);
  /// Exchanges two lists; allocates nothing. Moving a unit's properties
  /// about (a replaced value moves its property to the end) swaps them.
  friend void swap(ValueList& a, ValueList& b) noexcept;

private:
  bool IsInline() const { return fCapacity == 1; }
  StoredValue* data() { return IsInline() ? &fInline : fHeap; }
  const StoredValue* data() const { return IsInline() ? &fInline : fHeap; }
  /// Moves the values to memory of their own for `capacity` (above 1) values.
  void Grow(std::size_t capacity);
  void Clear();

  std::uint32_t fSize = 0;
  std::uint32_t fCapacity = 1; // 1: the value, if any, is fInline
  union {
    StoredValue fInline;
    StoredValue* fHeap;
  };
};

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
/// holds a few, and new numbers go at the end [S5], so an array costs a
/// twelfth of a tree node per reference and is found by a binary search.
/// The members that share a name with std::map's do what those do.
class ReferenceTable {
public:
  using Entry = std::pair<KVLStorageUnitRef, StoredRef>;
  using iterator = std::vector<Entry>::iterator;
  using const_iterator = std::vector<Entry>::const_iterator;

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

  std::vector<Entry> fEntries; // ascending numbers
};

/// The properties of a unit in order, at most one per name, and its
/// references by number.
struct UnitContent {
  std::vector<StoredProperty> properties;
  ReferenceTable references;
  bool operator==(const UnitContent&) const = default;
};
