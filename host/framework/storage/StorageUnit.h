//===- framework/storage/StorageUnit.h - The store's storage unit ----------===//
///
/// \file
/// The one implementation of KVLStorageUnit, made and owned by a UnitStore.
/// Framework code outside this folder uses KVLStorageUnit and
/// KVLStorageUnitView; this class is for the store, the view and clones.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "framework/storage/UnitContent.h"
#include "kvl/KVLStorageUnit.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

class UnitStore;

class StorageUnit final : public KVLStorageUnit {
public:
  /// A unit of `store` with `id` holding `content`, reference count 0.
  StorageUnit(UnitStore& store, KVLID id, UnitContent content);

  KVLSession* GetSession() override;
  KVLDraft* GetDraft() override;
  KVLID GetID() override;
  void IncrementRefCount() override;
  void Release() override;
  KVLULong GetRefCount() override;

  KVLStorageUnit* Focus(KVLPropertyName property, KVLPositionCode propertyPosition,
                        KVLValueType valueType, KVLValueIndex valueIndex,
                        KVLPositionCode valuePosition) override;
  KVLStorageUnit* AddProperty(KVLPropertyName property) override;
  KVLStorageUnit* AddValue(KVLValueType valueType) override;
  KVLStorageUnit* Remove() override;

  void SetOffset(KVLULong offset) override;
  KVLULong GetOffset() override;
  KVLULong GetValue(KVLULong length, void* buffer) override;
  void SetValue(KVLULong length, const void* buffer) override;
  KVLULong GetSize() override;

  KVLStorageUnitRef GetStrongStorageUnitRef(KVLStorageUnit* target) override;
  KVLStorageUnitRef GetWeakStorageUnitRef(KVLStorageUnit* target) override;
  KVLBoolean IsValidStorageUnitRef(KVLStorageUnitRef ref) override;
  KVLID GetIDFromStorageUnitRef(KVLStorageUnitRef ref) override;
  void RemoveStorageUnitRef(KVLStorageUnitRef ref) override;

  KVLStorageUnit* CloneTo(KVLDraftKey key, KVLDraft* destination, KVLStorageUnit* scope) override;
  void CloneInto(KVLDraftKey key, KVLStorageUnit* destination, KVLStorageUnit* scope) override;

  /// What the unit holds.
  const UnitContent& Content() const;
  /// The store that made the unit.
  UnitStore& Store() const { return fStore; }
  /// Asserts the invariants of the store that hold within one unit (its
  /// names and types [S3], its selection [S4], its reference numbers [S5]
  /// and its target index [S9]) and of its values [V1], each with a
  /// message naming it. Does nothing in a build without asserts.
  void CheckInvariants() const;
  /// Whether the unit is one of `store`'s.
  bool BelongsTo(const UnitStore& store) const;

  // Access by property name and value type, for views: none of these touch
  // the selection. They behave as the selected-value operations of the same
  // name, a missing value being empty.

  /// The size of the value, 0 when it does not exist.
  KVLULong SizeOfValue(InternedText property, InternedText valueType) const;
  /// The value's bytes where the unit keeps them, empty when it does not
  /// exist; valid until the unit next changes.
  std::string_view BytesOfValue(InternedText property, InternedText valueType) const;
  /// Reads from `offset`; answers the number of bytes read.
  KVLULong ReadValue(InternedText property, InternedText valueType, KVLULong offset,
                     KVLULong length, void* buffer) const;
  /// Writes at `offset`, creating the property and the value when missing.
  void WriteValue(InternedText property, InternedText valueType, KVLULong offset, KVLULong length,
                  const void* buffer);

  /// What ReplaceValue (KVLStorageUnitView.h) does to this unit: the
  /// property goes last, holding only a value of `valueType` with the bytes
  /// (none when `length` is 0), and the selection is cleared; `property`,
  /// `valueType` and, unless `length` is 0, `bytes` are not null.
  void ReplaceValue(InternedText property, InternedText valueType, KVLULong length,
                    const void* bytes);

  // Clone steps, for the store.

  /// Replaces everything the unit holds by `original`, and clears the selection.
  void TakeCopyOf(const UnitContent& original);
  /// Replaces or appends the properties of `original` by name and takes over
  /// its references by number, and clears the selection.
  void MergeCopyOf(const UnitContent& original);
  /// Makes the valid reference `ref` name `target`.
  void Retarget(KVLStorageUnitRef ref, KVLID target);

private:
  /// An index or none in four bytes, so that a unit's selection costs 12:
  /// no unit holds 2^32 - 1 properties or values.
  class Place {
  public:
    Place() = default;
    Place(std::nullopt_t) {}
    Place(std::size_t index) : fIndex(static_cast<std::uint32_t>(index)) {}
    Place(std::optional<std::size_t> index)
        : fIndex(index ? static_cast<std::uint32_t>(*index) : kNone) {}
    operator std::optional<std::size_t>() const {
      return fIndex == kNone ? std::nullopt : std::optional<std::size_t>(fIndex);
    }
    explicit operator bool() const { return fIndex != kNone; }
    std::size_t operator*() const { return fIndex; }

  private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    std::uint32_t fIndex = kNone;
  };

  struct Selection {
    Place property;
    Place value;
    KVLULong offset = 0;
  };

  struct TargetIndex {
    /// The lowest reference number held to `target` with that strength.
    std::unordered_map<std::uint64_t, KVLStorageUnitRef> lowest;
    bool hasTwins = false; // some target is held twice with one strength
  };

  UnitValue& SelectedValue();
  KVLStorageUnitRef ReferenceTo(KVLStorageUnit* target, bool strong);
  /// The number of the valid reference to (target, strong), if the unit holds one.
  std::optional<KVLStorageUnitRef> HeldReferenceTo(KVLID target, bool strong);
  const HeldRef& ValidReference(KVLStorageUnitRef ref) const;
  /// Whether the unit holds `ref` as `held`.
  bool IsValidRefTo(KVLStorageUnitRef ref, const HeldRef& held) const;
  /// Drops the target index; it is made again when next needed.
  void ForgetTargetIndex();

  UnitStore& fStore;
  KVLID fID;
  KVLULong fRefCount = 0;
  // The selection may lie in the content's tail padding: 8 bytes a unit.
  [[no_unique_address]] UnitContent fContent;
  Selection fSelection;
  std::unique_ptr<TargetIndex> fTargetIndex; // [S9]; only for units with many references
};

/// The StorageUnit behind `unit`. Asserts that `unit` is one: every unit the
/// framework hands out comes from a UnitStore.
StorageUnit& AsStorageUnit(KVLStorageUnit* unit);
