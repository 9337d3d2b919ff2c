//===- framework/storage/KVLStorageUnitView.cpp - One value, own position -===//
//
// The store invariants [S1]..[S10] are listed at the top of UnitStore.cpp.
// The view finds its value by name and type on every call instead of keeping
// a pointer into the unit: the unit may append, remove or replace properties
// between two calls of the view.
//
//===----------------------------------------------------------------------===//
#include "kvl/KVLStorageUnitView.h"

#include "framework/storage/StorageUnit.h"
#include "framework/storage/WholeValue.h"
#include "kvl/KVLError.h"

namespace {

KVLStorageUnit& ViewedUnit(KVLStorageUnit* unit, KVLPropertyName property, KVLValueType valueType) {
  if (!unit || !property || !valueType)
    THROW(kKVLErrIllegalNullInput, "KVLStorageUnitView: null unit, property or value type");
  return AsStorageUnit(unit);
}

/// The viewed unit as the store's own; the constructor checked that it is one.
StorageUnit& Implementation(KVLStorageUnit& unit) { return static_cast<StorageUnit&>(unit); }

} // namespace

KVLStorageUnitView::KVLStorageUnitView(KVLStorageUnit* unit, KVLPropertyName property,
                                       KVLValueType valueType)
    : fUnit(ViewedUnit(unit, property, valueType)), fProperty(&InternedText(property).str()),
      fValueType(&InternedText(valueType).str()) {
  fUnit.IncrementRefCount(); // fUnit stays valid anyway, units live as long as their store [S2]
}

KVLStorageUnitView::~KVLStorageUnitView() { fUnit.Release(); }

KVLStorageUnit* KVLStorageUnitView::GetStorageUnit() { return &fUnit; }

KVLULong KVLStorageUnitView::GetSize() {
  return Implementation(fUnit).SizeOfValue(*fProperty, *fValueType);
}

void KVLStorageUnitView::SetOffset(KVLULong offset) {
  if (offset > GetSize())
    THROW(kKVLErrOutOfRange,
          "KVLStorageUnitView: offset " + std::to_string(offset) + " beyond the end of the value");
  fOffset = offset;
}

KVLULong KVLStorageUnitView::GetValue(KVLULong length, void* buffer) {
  const KVLULong count =
      Implementation(fUnit).ReadValue(*fProperty, *fValueType, fOffset, length, buffer);
  fOffset += count;
  return count;
}

void KVLStorageUnitView::SetValue(KVLULong length, const void* buffer) {
  Implementation(fUnit).WriteValue(*fProperty, *fValueType, fOffset, length, buffer);
  fOffset += length;
}

std::string ReadWholeValue(KVLStorageUnit* unit, KVLPropertyName property, KVLValueType valueType) {
  KVLStorageUnitView view(unit, property, valueType);
  std::string bytes(view.GetSize(), '\0');
  bytes.resize(view.GetValue(static_cast<KVLULong>(bytes.size()), bytes.data()));
  return bytes;
}

void ReplaceValue(KVLStorageUnit* unit, KVLPropertyName property, KVLValueType valueType,
                  KVLULong length, const void* bytes) {
  if (unit && property && valueType && (bytes || length == 0)) {
    AsStorageUnit(unit).ReplaceValue(property, valueType, length, bytes);
    return;
  }
  // What is wrong is raised as the unit and the view raise it.
  unit->AddProperty(property)->Remove(); // AddProperty selects it, also when missing
  if (length > 0)
    KVLStorageUnitView(unit, property, valueType).SetValue(length, bytes);
}
