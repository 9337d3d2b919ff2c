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


