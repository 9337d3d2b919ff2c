//===- framework/storage/UnitContent.cpp - The plain data of a unit -------===//
//
// Invariant: fCapacity is kInline while the bytes are in fInline; otherwise
// fHeap holds fCapacity bytes (more than kInline) allocated with new[], and
// fSize <= fCapacity always.
//
//===----------------------------------------------------------------------===//
#include "framework/storage/UnitContent.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

ValueBytes::ValueBytes(const std::byte* bytes, std::size_t size) {
  assert(size <= std::numeric_limits<std::uint32_t>::max() && "a value is at most 4 GiB");
  fSize = static_cast<std::uint32_t>(size);
  if (fSize > kInline) { // just the room it needs: a value read or copied seldom grows
    fHeap = new std::byte[fSize];
    fCapacity = fSize;
  }
  if (size != 0)
    std::memcpy(data(), bytes, size);
}

ValueBytes::ValueBytes(ValueBytes&& other) noexcept : fSize(other.fSize), fCapacity(other.fCapacity) {
  if (other.IsInline()) {
    std::memcpy(fInline, other.fInline, fSize);
  } else {
    fHeap = other.fHeap;
    other.fCapacity = kInline;
  }
  other.fSize = 0;
}

ValueBytes& ValueBytes::operator=(const ValueBytes& other) {
  if (this != &other) {
    resize(other.fSize);
    if (fSize != 0)
      std::memcpy(data(), other.data(), fSize);
  }
  return *this;
}

ValueBytes& ValueBytes::operator=(ValueBytes&& other) noexcept {
  if (this != &other) {
    Release();
    new (this) ValueBytes(std::move(other));
  }
  return *this;
}

void ValueBytes::Release() {
  if (!IsInline())
    delete[] fHeap;
  fCapacity = kInline;
  fSize = 0;
}

void ValueBytes::resize(std::size_t size) {
  assert(size <= std::numeric_limits<std::uint32_t>::max() && "a value is at most 4 GiB");
  const auto wanted = static_cast<std::uint32_t>(size);
  if (wanted > fCapacity) {
    // Doubling keeps a value written a little at a time linear.
    const std::uint32_t capacity =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(wanted, std::uint64_t{fCapacity} * 2),
                                                           std::numeric_limits<std::uint32_t>::max()));
    auto* grown = new std::byte[capacity];
    std::memcpy(grown, data(), fSize);
    if (!IsInline())
      delete[] fHeap;
    fHeap = grown;
    fCapacity = capacity;
  }
  if (wanted > fSize)
    std::memset(data() + fSize, 0, wanted - fSize);
  fSize = wanted;
}

void ValueBytes::assign(const std::byte* bytes, std::size_t size) {
  resize(size);
  if (size != 0)
    std::memcpy(data(), bytes, size);
}

void swap(ValueBytes& a, ValueBytes& b) noexcept {
  // The inline bytes or the heap pointer, whichever each holds: the union's
  // bytes say all there is, and neither points into its own object.
  std::byte held[ValueBytes::kInline];
  std::memcpy(held, a.fInline, sizeof held);
  std::memcpy(a.fInline, b.fInline, sizeof held);
  std::memcpy(b.fInline, held, sizeof held);
  std::swap(a.fSize, b.fSize);
  std::swap(a.fCapacity, b.fCapacity);
}

bool operator==(const ValueBytes& a, const ValueBytes& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

ReferenceTable::ReferenceTable(std::initializer_list<Entry> entries) {
  for (const Entry& entry : entries)
    (*this)[entry.first] = entry.second;
}

ReferenceTable::iterator ReferenceTable::LowerBound(KVLStorageUnitRef ref) {
  return std::lower_bound(fEntries.begin(), fEntries.end(), ref,
                          [](const Entry& entry, KVLStorageUnitRef wanted) { return entry.first < wanted; });
}

ReferenceTable::iterator ReferenceTable::find(KVLStorageUnitRef ref) {
  auto at = LowerBound(ref);
  return at != fEntries.end() && at->first == ref ? at : fEntries.end();
}

ReferenceTable::const_iterator ReferenceTable::find(KVLStorageUnitRef ref) const {
  return const_cast<ReferenceTable*>(this)->find(ref);
}

StoredRef& ReferenceTable::at(KVLStorageUnitRef ref) {
  auto found = find(ref);
  if (found == fEntries.end())
    throw std::out_of_range("no reference " + std::to_string(ref));
  return found->second;
}

const StoredRef& ReferenceTable::at(KVLStorageUnitRef ref) const { return const_cast<ReferenceTable*>(this)->at(ref); }

StoredRef& ReferenceTable::operator[](KVLStorageUnitRef ref) {
  if (fEntries.empty() || fEntries.back().first < ref)
    return fEntries.emplace_back(ref, StoredRef{}).second;
  auto at = LowerBound(ref);
  if (at == fEntries.end() || at->first != ref)
    at = fEntries.insert(at, Entry{ref, StoredRef{}});
  return at->second;
}

bool ReferenceTable::emplace(KVLStorageUnitRef ref, StoredRef held) {
  if (fEntries.empty() || fEntries.back().first < ref) {
    fEntries.emplace_back(ref, held);
    return true;
  }
  auto at = LowerBound(ref);
  if (at != fEntries.end() && at->first == ref)
    return false;
  fEntries.insert(at, Entry{ref, held});
  return true;
}

// ValueList invariant: fCapacity is 1 while the values (none or one) are in
// fInline, constructed only while fSize is 1; otherwise fHeap holds room for
// fCapacity values, the first fSize of them constructed.

ValueList::ValueList(std::initializer_list<StoredValue> values) {
  reserve(values.size());
  for (const StoredValue& value : values)
    push_back(value);
}

ValueList::ValueList(const ValueList& other) {
  reserve(other.size());
  for (const StoredValue& value : other)
    push_back(value);
}

ValueList::ValueList(ValueList&& other) noexcept : fSize(other.fSize), fCapacity(other.fCapacity) {
  if (!other.IsInline()) {
    fHeap = other.fHeap;
    other.fCapacity = 1;
  } else if (fSize == 1) {
    new (&fInline) StoredValue(std::move(other.fInline));
    other.fInline.~StoredValue();
  }
  other.fSize = 0;
}

ValueList& ValueList::operator=(const ValueList& other) {
  if (this != &other) {
    ValueList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

ValueList& ValueList::operator=(ValueList&& other) noexcept {
  if (this != &other) {
    Clear();
    new (this) ValueList(std::move(other));
  }
  return *this;
}

ValueList::~ValueList() { Clear(); }

void ValueList::Clear() {
  std::destroy_n(data(), fSize);
  if (!IsInline())
    std::allocator<StoredValue>().deallocate(fHeap, fCapacity);
  fSize = 0;
  fCapacity = 1;
}

void ValueList::Grow(std::size_t capacity) {
  assert(capacity > fCapacity && capacity <= std::numeric_limits<std::uint32_t>::max());
  StoredValue* grown = std::allocator<StoredValue>().allocate(capacity);
  std::uninitialized_move_n(data(), fSize, grown);
  const std::uint32_t size = fSize;
  Clear();
  fHeap = grown;
  fSize = size;
  fCapacity = static_cast<std::uint32_t>(capacity);
}

void ValueList::reserve(std::size_t capacity) {
  if (capacity > fCapacity)
    Grow(capacity);
}

void ValueList::push_back(StoredValue value) {
  if (fSize == fCapacity)
    Grow(std::size_t{fCapacity} * 2);
  new (data() + fSize) StoredValue(std::move(value));
  ++fSize;
}

StoredValue* ValueList::erase(const StoredValue* at) {
  StoredValue* first = data() + (at - data());
  std::move(first + 1, end(), first);
  std::destroy_at(end() - 1);
  --fSize;
  return first;
}

bool operator==(const ValueList& a, const ValueList& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

void swap(ValueList& a, ValueList& b) noexcept {
  if (a.IsInline() && b.IsInline() && a.fSize == 1 && b.fSize == 1) {
    swap(a.fInline, b.fInline);
  } else if (!a.IsInline() && !b.IsInline()) {
    std::swap(a.fHeap, b.fHeap);
    std::swap(a.fSize, b.fSize);
    std::swap(a.fCapacity, b.fCapacity);
  } else {
    ValueList held(std::move(a));
    a = std::move(b);
    b = std::move(held);
  }
}
