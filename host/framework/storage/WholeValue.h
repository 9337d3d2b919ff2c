//===- framework/storage/WholeValue.h - Values read and written whole -----===//
///
/// \file
/// Helpers of the framework for values it reads and writes in one piece.
/// They are defined beside the view they work through
/// (KVLStorageUnitView.cpp).
///
//===----------------------------------------------------------------------===//
#pragma once

#include "kvl/KVLTypes.h"

#include <string>

/// The whole value of type `valueType` in `property` of `unit`, as bytes in
/// a string; "" when the value is missing. The unit's selection stays.
std::string ReadWholeValue(KVLStorageUnit* unit, KVLPropertyName property, KVLValueType valueType);

/// Removes `property` from `unit` (with all its values) and, unless `length`
/// is 0, writes the bytes as its one value, of type `valueType`, so that no
/// byte of an older, longer value stays behind.
void ReplaceValue(KVLStorageUnit* unit, KVLPropertyName property, KVLValueType valueType,
                  KVLULong length, const void* bytes);
