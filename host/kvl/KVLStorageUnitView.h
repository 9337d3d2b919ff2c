//===- kvl/KVLStorageUnitView.h - One value, own position -----------------===//
///
/// \file
/// A view reads and writes one value of a storage unit, named by property
/// and value type, with a position of its own. It never touches the unit's
/// selection, so framework code can read a part's unit while the part has a
/// value of it selected.
///
/// Construct it directly:
///   KVLStorageUnitView view(unit, "Kelvora:Property:PartInfo", "Kelvora:Type:PartInfo");
///
//===----------------------------------------------------------------------===//
#pragma once

#include "kvl/KVLTypes.h"

#include <string>

class KVLStorageUnitView {
public:
  /// A view on the value of type `valueType` in property `property` of
  /// `unit`, position 0. The value need not exist: a missing value reads as
  /// empty and is created (with its property) by the first SetValue. The
  /// view holds a reference on the unit for its lifetime.
  /// Raises kKVLErrIllegalNullInput when an argument is null.
  KVLStorageUnitView(KVLStorageUnit* unit, KVLPropertyName property, KVLValueType valueType);
  ~KVLStorageUnitView();
  KVLStorageUnitView(const KVLStorageUnitView&) = delete;
  KVLStorageUnitView& operator=(const KVLStorageUnitView&) = delete;

  /// The unit viewed; borrowed.
  KVLStorageUnit* GetStorageUnit();
  /// The size of the value, 0 when it does not exist.
  KVLULong GetSize();
  /// Moves the view's position. Raises kKVLErrOutOfRange beyond the size.
  void SetOffset(KVLULong offset);
  /// Copies at most `length` bytes from the view's position, never past the
  /// end of the value, and advances the position by what it read. Answers
  /// the number of bytes read. Raises kKVLErrIllegalNullInput for a null
  /// buffer with a nonzero length.
  KVLULong GetValue(KVLULong length, void* buffer);
  /// Writes `length` bytes at the view's position, creating and extending
  /// the value as needed, and advances the position past them.
  /// Raises kKVLErrIllegalNullInput for a null buffer with a nonzero length,
  /// kKVLErrOutOfRange when the position lies beyond the end of the value
  /// (the value was shortened or removed through the unit meanwhile) or the
  /// value would grow beyond what a KVLULong counts.
  void SetValue(KVLULong length, const void* buffer);

private:
  KVLStorageUnit& fUnit;         ///< one the framework made, checked on construction
  const std::string* fProperty;  // the interned copy: no copy of its own per
  const std::string* fValueType; // view, and found again by address
  KVLULong fOffset = 0;
};
