//===- framework/storage/UnitContent.cpp - The plain data of a unit -------===//
//
// Invariant: a value of at most kInline bytes has them in fStorage and owns
// no memory; a longer one keeps in fStorage a HeapBytes whose `bytes` hold
// `capacity` bytes allocated with new[], and fSize <= capacity.
//
//===----------------------------------------------------------------------===//
#include "framework/storage/UnitContent.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

ValueBytes::HeapBytes ValueBytes::Heap() const {
  HeapBytes heap;
  std::memcpy(&heap, fStorage, sizeof heap);
  return heap;
}

void ValueBytes::SetHeap(HeapBytes heap) { std::memcpy(fStorage, &heap, sizeof heap); }

ValueBytes::ValueBytes(const std::byte* bytes, std::size_t size) {
  assert(size <= std::numeric_limits<std::uint32_t>::max() && "a value is at most 4 GiB");
  fSize = static_cast<std::uint32_t>(size);
  if (!IsInline()) // just the room it needs: a value read or copied seldom grows
    SetHeap({fSize, new std::byte[fSize]});
  if (size != 0)
    std::memcpy(data(), bytes, size);
}

ValueBytes::ValueBytes(ValueBytes&& other) noexcept : fSize(other.fSize) {
  std::memcpy(fStorage, other.fStorage, kInline); // the bytes, or where they are
  other.fSize = 0;
}

ValueBytes& ValueBytes::operator=(const ValueBytes& other) {
  if (this != &other)
    assign(other.data(), other.size());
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
    delete[] Heap().bytes;
  fSize = 0;
}

void ValueBytes::resize(std::size_t size) {
  assert(size <= std::numeric_limits<std::uint32_t>::max() && "a value is at most 4 GiB");
  const auto wanted = static_cast<std::uint32_t>(size);
  if (wanted <= kInline) {
    if (!IsInline()) { // back in place
      std::byte* held = Heap().bytes;
      std::memcpy(fStorage, held, wanted);
      delete[] held;
    } else if (wanted > fSize) {
      std::memset(fStorage + fSize, 0, wanted - fSize);
    }
    fSize = wanted;
    return;
  }
  const std::uint32_t capacity = IsInline() ? kInline : Heap().capacity;
  if (wanted > capacity) {
    // Doubling keeps a value written a little at a time linear.
    const auto grownCapacity = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::max<std::uint64_t>(wanted, std::uint64_t{capacity} * 2),
                                std::numeric_limits<std::uint32_t>::max()));
    auto* grown = new std::byte[grownCapacity];
    std::memcpy(grown, data(), fSize);
    if (!IsInline())
      delete[] Heap().bytes;
    SetHeap({grownCapacity, grown});
  }
  std::byte* bytes = Heap().bytes;
  if (wanted > fSize)
    std::memset(bytes + fSize, 0, wanted - fSize);
  fSize = wanted;
}

void ValueBytes::assign(const std::byte* bytes, std::size_t size) {
  resize(size);
  if (size != 0)
    std::memcpy(data(), bytes, size);
}

void swap(ValueBytes& a, ValueBytes& b) noexcept {
  // The bytes or where they are: neither points into its own object.
  std::byte held[ValueBytes::kInline];
  std::memcpy(held, a.fStorage, sizeof held);
  std::memcpy(a.fStorage, b.fStorage, sizeof held);
  std::memcpy(b.fStorage, held, sizeof held);
  std::swap(a.fSize, b.fSize);
}

bool operator==(const ValueBytes& a, const ValueBytes& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

ReferenceTable::ReferenceTable(std::initializer_list<Entry> entries) {
  for (const Entry& entry : entries)
    (*this)[entry.first] = entry.second;
}

ReferenceTable::iterator ReferenceTable::LowerBound(KVLStorageUnitRef ref) {
  return std::lower_bound(
      fEntries.begin(), fEntries.end(), ref,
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

const StoredRef& ReferenceTable::at(KVLStorageUnitRef ref) const {
  return const_cast<ReferenceTable*>(this)->at(ref);
}

StoredRef& ReferenceTable::operator[](KVLStorageUnitRef ref) {
  if (fEntries.empty() || fEntries.back().first < ref) {
    fEntries.push_back(Entry{ref, StoredRef{}});
    return fEntries[fEntries.size() - 1].second;
  }
  auto at = LowerBound(ref);
  if (at == fEntries.end() || at->first != ref)
    at = fEntries.insert(at, Entry{ref, StoredRef{}});
  return at->second;
}

bool ReferenceTable::emplace(KVLStorageUnitRef ref, StoredRef held) {
  if (fEntries.empty() || fEntries.back().first < ref) {
    fEntries.push_back(Entry{ref, held});
    return true;
  }
  auto at = LowerBound(ref);
  if (at != fEntries.end() && at->first == ref)
    return false;
  fEntries.insert(at, Entry{ref, held});
  return true;
}
