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

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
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
};

/// A property: its name and its values in order, at most one per type.
struct StoredProperty {
  InternedText name;
  std::vector<StoredValue> values;
  bool operator==(const StoredProperty&) const = default;
};

/// A reference held by a unit. A target of kKVLNULLID marks a reference that
/// was removed or dropped: it is kept (always weak) so that its number is
/// never given out again.
struct StoredRef {
  KVLID target = kKVLNULLID;
  bool strong = false;
  bool operator==(const StoredRef&) const = default;
};

/// The properties of a unit in order, at most one per name, and its
/// references by number.
struct UnitContent {
  std::vector<StoredProperty> properties;
  std::map<KVLStorageUnitRef, StoredRef> references;
  bool operator==(const UnitContent&) const = default;
};
