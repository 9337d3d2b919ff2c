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
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/// The bytes of a value. Almost every value a frame or a part stores is a
/// few bytes long, so up to kInline bytes are kept in the object itself and
/// only a longer value takes memory of its own. That memory is shared by the
/// copies of the value (a copy costs no bytes of its own, and a document's
/// frames mostly hold the same long values), and the first change through
/// any of them gives it a block of its own first. The object is 8 bytes,
/// aligned to 1, so that a value and its four-byte type take 12.
class ValueBytes {
public:
  static constexpr std::uint32_t kInline = 7;

  ValueBytes() = default;
  /// A copy of `size` bytes at `bytes`.
  ValueBytes(const std::byte* bytes, std::size_t size);
  ValueBytes(const std::vector<std::byte>& bytes) : ValueBytes(bytes.data(), bytes.size()) {}
  /// Shares the bytes of `other` when they are not in place.
  ValueBytes(const ValueBytes& other) noexcept;
  ValueBytes(ValueBytes&& other) noexcept;
  ValueBytes& operator=(const ValueBytes& other) noexcept;
  ValueBytes& operator=(ValueBytes&& other) noexcept;
  ~ValueBytes() { Release(); }

  const std::byte* data() const { return IsInline() ? fWord + 1 : BlockOf()->Bytes(); }
  /// The bytes, to be written through: a value that shares them with
  /// another first takes a copy of its own, so no other value changes.
  std::byte* WritableData();
  std::size_t size() const { return IsInline() ? InlineSize() : BlockOf()->size; }
  bool empty() const { return size() == 0; }
  const std::byte* begin() const { return data(); }
  const std::byte* end() const { return data() + size(); }
  /// Grows or shrinks to `size` bytes; new bytes are 0. A value is at most
  /// 4 GiB (the storage unit keeps it to kMaxStoredValueBytes before).
  void resize(std::size_t size);
  /// Becomes a copy of the `size` bytes at `bytes`, in the room it has when
  /// they fit and it shares them with no other value.
  void assign(const std::byte* bytes, std::size_t size);
  /// Whether the bytes are in a block that another value holds too.
  bool SharesBytes() const;
  /// Asserts [V1] (UnitContent.cpp) for this value, with a message naming
  /// it; does nothing in a build without asserts. Storage units check their
  /// values with it.
  void CheckInvariants() const;
  /// Exchanges the bytes of two values; allocates nothing.
  friend void swap(ValueBytes& a, ValueBytes& b) noexcept;

  friend bool operator==(const ValueBytes& a, const ValueBytes& b);

private:
  /// The memory of a longer value: a header and then `capacity` bytes, the
  /// first `size` of them the value's.
  struct Block {
    explicit Block(std::uint32_t room) : capacity(room) {}
    std::byte* Bytes() { return reinterpret_cast<std::byte*>(this + 1); }
    std::uint32_t owners = 1; // the values that hold the block; one thread only
    std::uint32_t capacity;
    std::uint32_t size = 0;
  };

  /// [V1]: an odd first byte, twice the size plus one, marks bytes in place.
  bool IsInline() const { return (std::to_integer<unsigned>(fWord[0]) & 1u) != 0; }
  std::uint32_t InlineSize() const { return std::to_integer<std::uint32_t>(fWord[0]) >> 1; }
  void SetInlineSize(std::uint32_t size) { fWord[0] = static_cast<std::byte>(size << 1 | 1u); }
  /// The block of a longer value, whose address is kept in fWord.
  Block* BlockOf() const;
  void SetBlock(Block* block);
  /// Moves the bytes into a new block of `capacity` bytes held by this value
  /// alone, keeping at most `capacity` of them.
  void MoveToOwnBlock(std::uint32_t capacity);
  void Release();

  std::byte fWord[8] = {std::byte{1}}; // [V1]: the size and bytes in place, or a Block*
};

/// A list that keeps one element in the object itself and more in memory
/// of its own: most properties of a unit hold one value and most units hold
/// one reference, and each then costs no allocation. The members that share
/// a name with std::vector's do what those do; `T` must move without
/// raising, and its first four bytes must hold no padding and never be all
/// zero (a number that is never 0): the list has no room besides the
/// element's and tells by them whether it holds one in place. It is the size
/// of T, and at least 12 bytes; it is aligned as T is (the block's address
/// is kept as bytes), so that it packs beside a four-byte name.
template <class T> class OneInlineList {
public:
  OneInlineList() : fOut{} {}
  OneInlineList(std::initializer_list<T> items) : OneInlineList() {
    reserve(items.size());
    for (const T& item : items)
      push_back(item);
  }
  OneInlineList(const OneInlineList& other) : OneInlineList() {
    reserve(other.size());
    for (const T& item : other)
      push_back(item);
  }
  OneInlineList(OneInlineList&& other) noexcept : OneInlineList() {
    if (other.IsInline()) {
      new (&fInline) T(std::move(other.fInline));
      other.Clear();
    } else {
      fOut = other.fOut;
      other.fOut = Out{};
    }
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
  T* end() { return data() + size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  std::size_t size() const { return IsInline() ? 1 : OutBlock() ? OutBlock()->size : 0; }
  bool empty() const { return size() == 0; }
  T& operator[](std::size_t index) { return data()[index]; }
  const T& operator[](std::size_t index) const { return data()[index]; }
  const T& back() const { return data()[size() - 1]; }

  void reserve(std::size_t capacity) {
    if (capacity > Capacity())
      Grow(capacity);
  }
  void push_back(T item) { insert(end(), std::move(item)); }
  /// Puts `item` before `at`; answers where it now is.
  T* insert(const T* at, T item) {
    const std::size_t index = static_cast<std::size_t>(at - data());
    if (size() == 0 && !OutBlock()) {
      new (&fInline) T(std::move(item));
      assert(IsInline() && "an element's first four bytes are never all zero");
      return &fInline;
    }
    if (size() == Capacity())
      Grow(Capacity() * 2);
    new (end()) T(std::move(item));
    ++OutBlock()->size;
    std::rotate(begin() + index, end() - 1, end());
    return begin() + index;
  }
  /// Removes the element at `at`; answers where the next one now is.
  T* erase(const T* at) {
    if (IsInline()) {
      Clear();
      return end();
    }
    T* first = begin() + (at - data());
    std::move(first + 1, end(), first);
    std::destroy_at(end() - 1);
    --OutBlock()->size;
    return first;
  }

  friend bool operator==(const OneInlineList& a, const OneInlineList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  /// Allocates nothing; moving a unit's properties about swaps them.
  friend void swap(OneInlineList& a, OneInlineList& b) noexcept {
    using std::swap;
    if (a.IsInline() && b.IsInline()) {
      swap(a.fInline, b.fInline);
    } else if (!a.IsInline() && !b.IsInline()) {
      swap(a.fOut, b.fOut);
    } else {
      OneInlineList held(std::move(a));
      a = std::move(b);
      b = std::move(held);
    }
  }

private:
  static_assert(sizeof(T) >= sizeof(std::uint32_t) && alignof(T) <= alignof(std::uint64_t));

  /// Room for `capacity` elements, the first `size` of them constructed.
  struct Block {
    std::uint32_t size;
    std::uint32_t capacity;
    T* Items() { return reinterpret_cast<T*>(this + 1); }
  };
  /// What the list holds while its element is not in place: none, or a
  /// block, whose address is kept as bytes so that Out needs no more than
  /// T's alignment.
  struct Out {
    std::byte zero[sizeof(std::uint32_t)] = {}; // where an element in place has its first bytes
    std::byte block[sizeof(Block*)] = {};       // all zero: none
  };

  Block* OutBlock() const {
    Block* block;
    std::memcpy(&block, fOut.block, sizeof block);
    return block;
  }
  void SetOutBlock(Block* block) { std::memcpy(fOut.block, &block, sizeof block); }

  bool IsInline() const {
    std::uint32_t first;
    std::memcpy(&first, static_cast<const void*>(this), sizeof first);
    return first != 0;
  }
  std::size_t Capacity() const { return IsInline() || !OutBlock() ? 1 : OutBlock()->capacity; }
  T* data() { return IsInline() ? &fInline : OutBlock() ? OutBlock()->Items() : nullptr; }
  const T* data() const { return const_cast<OneInlineList*>(this)->data(); }
  void Grow(std::size_t capacity) {
    auto* grown = static_cast<Block*>(::operator new(sizeof(Block) + capacity * sizeof(T)));
    const auto count = static_cast<std::uint32_t>(size());
    std::uninitialized_move_n(data(), count, grown->Items());
    Clear();
    grown->size = count;
    grown->capacity = static_cast<std::uint32_t>(capacity);
    SetOutBlock(grown);
  }
  void Clear() {
    const bool inPlace = IsInline(); // told before the element's bytes end
    std::destroy_n(data(), size());
    if (!inPlace && OutBlock())
      ::operator delete(OutBlock());
    new (&fOut) Out{};
  }

  union {
    T fInline;
    Out fOut;
  };
};

/// One value of a property: its type and its bytes.
struct UnitValue {
  InternedText type;
  ValueBytes data;
  bool operator==(const UnitValue&) const = default;
  friend void swap(UnitValue& a, UnitValue& b) noexcept {
    std::swap(a.type, b.type);
    swap(a.data, b.data);
  }
};

/// The values of a property in order: almost every property has one.
using ValueList = OneInlineList<UnitValue>;
// A list tells an element in place by its first four bytes: a value's are
// its type, the number of an interned text, which is never 0 [T1].
static_assert(offsetof(UnitValue, type) == 0 && sizeof(InternedText) == 4,
              "a value starts with its nonzero interned type");

/// A property: its name and its values in order, at most one per type.
struct UnitProperty {
  InternedText name;
  ValueList values;
  bool operator==(const UnitProperty&) const = default;
  friend void swap(UnitProperty& a, UnitProperty& b) noexcept {
    std::swap(a.name, b.name);
    swap(a.values, b.values);
  }
};

/// A reference held by a unit. A target of kKVLNULLID marks a reference that
/// was removed or dropped: it is kept (always weak) so that its number is
/// never given out again.
struct HeldRef {
  KVLID target = kKVLNULLID;
  bool strong = false;
  bool operator==(const HeldRef&) const = default;
};

/// A unit's references by number, ascending, in one array: a unit mostly
/// holds one or a few, and new numbers go at the end [S5], so an array
/// costs a fraction of a tree node per reference and is found by a binary
/// search.
/// The members that share a name with std::map's do what those do.
class ReferenceTable {
public:
  using Entry = std::pair<KVLStorageUnitRef, HeldRef>;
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
  HeldRef& at(KVLStorageUnitRef ref);
  const HeldRef& at(KVLStorageUnitRef ref) const;
  /// The entry `ref`, made (dropped and weak) when missing.
  HeldRef& operator[](KVLStorageUnitRef ref);
  /// Adds `held` as entry `ref`; answers false, changing nothing, when the
  /// table has that entry already. Quickest for a number above every other.
  bool emplace(KVLStorageUnitRef ref, HeldRef held);

  bool operator==(const ReferenceTable&) const = default;

private:
  iterator LowerBound(KVLStorageUnitRef ref);

  OneInlineList<Entry> fEntries; // ascending numbers, each >= 1 [S5]: never all zero
};
// An entry's first four bytes are its number, >= 1 [S5]: never all zero.
static_assert(offsetof(ReferenceTable::Entry, first) == 0 && sizeof(KVLStorageUnitRef) == 4,
              "a reference entry starts with its nonzero number");

/// The properties of a unit in order, at most one per name, and its
/// references by number.
struct UnitContent {
  std::vector<UnitProperty> properties;
  ReferenceTable references;
  bool operator==(const UnitContent&) const = default;
};
