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
#include <map>
#include <string>
#include <vector>

/// One value of a property: its type and its bytes.
struct StoredValue {
  InternedText type;
  std::vector<std::byte> data;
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
