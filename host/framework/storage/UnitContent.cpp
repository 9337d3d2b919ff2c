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

ValueBytes::ValueBytes(const std::byte* bytes, std::size_t size) {
  resize(size);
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

bool operator==(const ValueBytes& a, const ValueBytes& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}
