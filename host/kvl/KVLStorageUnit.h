//===- kvl/KVLStorageUnit.h - A unit of document storage ------------------===//
///
/// \file
/// A storage unit holds an ordered list of named properties; each property
/// holds an ordered list of values, one per value type, and each value is a
/// string of bytes. A unit also holds numbered references to other units of
/// its draft.
///
/// A unit keeps a selection that the value operations work on: a property,
/// optionally one of its values, and a byte position in that value.
///
/// Units are reference counted, but the draft keeps every unit it made until
/// the draft is closed, also a unit whose count has dropped to 0. A unit's ID
/// and a pointer to it therefore stay valid while its draft is open, and a
/// unit nobody references is still part of the document.
///
/// Every failure is raised as a KVLException (kvl/KVLError.h). A call
/// that raises leaves the unit as it was.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "kvl/KVLTypes.h"

#include <memory>

class KVLStorageUnit {
public:
  virtual ~KVLStorageUnit() = default;

  /// The session of the unit's draft; borrowed.
  virtual KVLSession* GetSession() = 0;
  /// The draft that holds the unit; borrowed.
  virtual KVLDraft* GetDraft() = 0;
  /// The unit's ID within its draft, never kKVLNULLID.
  virtual KVLID GetID() = 0;

  /// Takes one more reference on the unit.
  virtual void IncrementRefCount() = 0;
  /// Gives back one reference. The unit stays in its draft at count 0.
  /// Releasing a unit whose count is 0 is a programming error (asserted).
  virtual void Release() = 0;
  /// The number of references currently held.
  virtual KVLULong GetRefCount() = 0;

  /// Selects a property and optionally one of its values, and puts the
  /// position at the start of the selection. Returns this unit.
  ///
  /// The property: by name when `property` is non-null (the position code is
  /// then ignored); otherwise `propertyPosition` moves from the selected
  /// property: kKVLPosSame or kKVLPosUndefined keep it, kKVLPosFirstSib,
  /// kKVLPosLastSib, kKVLPosNextSib and kKVLPosPrevSib move among the unit's
  /// properties.
  ///
  /// The value, within that property: by type when `valueType` is non-null;
  /// else by 1-based `valueIndex` when it is nonzero; else `valuePosition`
  /// decides: kKVLPosUndefined selects no value (only the property),
  /// kKVLPosFirstSib and kKVLPosLastSib pick the first or last value, and
  /// kKVLPosSame, kKVLPosNextSib and kKVLPosPrevSib move from the selected
  /// value when the property stays the same one.
  ///
  /// Raises kKVLErrPropertyNotFound or kKVLErrValueNotFound when what is
  /// asked for is not there (kKVLPosAll never is); the previous selection
  /// then stays as it was.
  virtual KVLStorageUnit* Focus(KVLPropertyName property, KVLPositionCode propertyPosition,
                                KVLValueType valueType, KVLValueIndex valueIndex,
                                KVLPositionCode valuePosition) = 0;

  /// Selects the property named `property`, appending an empty one when the
  /// unit has none of that name; no value is selected afterwards. Returns
  /// this unit. Raises kKVLErrIllegalNullInput for a null name.
  virtual KVLStorageUnit* AddProperty(KVLPropertyName property) = 0;

  /// Selects the value of type `valueType` in the selected property,
  /// appending an empty one when there is none; the position is 0 afterwards.
  /// Returns this unit. Raises kKVLErrIllegalNullInput for a null type and
  /// kKVLErrNoFocus when no property is selected.
  virtual KVLStorageUnit* AddValue(KVLValueType valueType) = 0;

  /// Removes the selected value, or, when only a property is selected, the
  /// property with all its values. Nothing is selected afterwards. Returns
  /// this unit. Raises kKVLErrNoFocus when nothing is selected.
  virtual KVLStorageUnit* Remove() = 0;

  // The value operations below work on the selected value and raise
  // kKVLErrNoFocus when no value is selected (checked before anything else),
  // and kKVLErrIllegalNullInput for a null buffer with a nonzero length.

  /// Moves the position within the selected value. An offset equal to the
  /// size is allowed (it is where SetValue appends); a larger one raises
  /// kKVLErrOutOfRange.
  virtual void SetOffset(KVLULong offset) = 0;
  /// The position within the selected value.
  virtual KVLULong GetOffset() = 0;

  /// Copies at most `length` bytes from the position into `buffer`, never
  /// reading past the end of the value, and advances the position by what it
  /// read. Answers the number of bytes read (0 at the end of the value).
  virtual KVLULong GetValue(KVLULong length, void* buffer) = 0;
  /// Writes `length` bytes at the position, overwriting and extending the
  /// value as needed, and advances the position past them. Raises
  /// kKVLErrOutOfRange when the value would grow beyond what a KVLULong
  /// counts.
  virtual void SetValue(KVLULong length, const void* buffer) = 0;
  /// The size of the selected value in bytes.
  virtual KVLULong GetSize() = 0;

  // References. A reference is a number that is meaningful only inside the
  // unit that holds it; numbers start at 1 and a number is never given to
  // another target later, also not after the reference was removed or
  // dropped. A part stores the 4-byte number inside its values.

  /// The strong reference this unit holds to `target`, made on first
  /// request; the same number is answered for the same target again. A
  /// strong reference makes the target part of this unit when cloning.
  /// Raises kKVLErrIllegalNullInput for a null target and
  /// kKVLErrInvalidStorageUnitRef when the target is in another draft.
  virtual KVLStorageUnitRef GetStrongStorageUnitRef(KVLStorageUnit* target) = 0;
  /// As GetStrongStorageUnitRef, for a weak reference: cloning follows it
  /// only to a target that is copied anyway, and drops it otherwise. A weak
  /// and a strong reference to the same target have different numbers.
  virtual KVLStorageUnitRef GetWeakStorageUnitRef(KVLStorageUnit* target) = 0;
  /// Whether this unit holds `ref` (and it was neither removed nor dropped).
  virtual KVLBoolean IsValidStorageUnitRef(KVLStorageUnitRef ref) = 0;
  /// The ID of the unit `ref` refers to. Raises kKVLErrInvalidStorageUnitRef
  /// when IsValidStorageUnitRef(ref) is false.
  virtual KVLID GetIDFromStorageUnitRef(KVLStorageUnitRef ref) = 0;
  /// Gives up `ref`; its number stays taken. Raises
  /// kKVLErrInvalidStorageUnitRef when IsValidStorageUnitRef(ref) is false.
  virtual void RemoveStorageUnitRef(KVLStorageUnitRef ref) = 0;

  // Cloning. A clone is opened on the source draft with KVLDraft::BeginClone
  // and closed with EndClone, which re-points the references held by the
  // copies: a reference whose target was copied under the same key then
  // names the target's copy; a weak reference whose target was not copied is
  // dropped (its bytes in the values stay, but it is no longer valid). A copy
  // keeps the reference numbers of its original, so numbers stored inside
  // its values stay meaningful. Until EndClone, the references of a copy
  // still name units of the source draft: use them only after the key ends.
  // After a CloneTo or CloneInto that raised, abort the key (AbortClone
  // drops every reference the copies took over).

  /// Copies this unit into `destination` (the draft the key was opened
  /// for) and answers the copy, referenced. Every unit reachable from this
  /// one through strong references is copied too. A unit already copied
  /// under `key` is not copied again: its copy is answered, referenced once
  /// more. `scope` is accepted and ignored: what is copied follows from the
  /// strong references alone.
  /// Raises kKVLErrCloneKey when `key` is not open on this unit's draft or
  /// `destination` is not the key's destination, kKVLErrIllegalNullInput
  /// for a null destination.
  virtual KVLStorageUnit* CloneTo(KVLDraftKey key, KVLDraft* destination,
                                  KVLStorageUnit* scope) = 0;

  /// Copies this unit's properties and values into the existing unit
  /// `destination` of the key's destination draft: a property of the same
  /// name is replaced, others are appended, and the destination's other
  /// properties stay; its selection is cleared. The references this unit
  /// holds are taken over with their numbers, replacing a reference of the
  /// destination with the same number. `destination` is recorded as this
  /// unit's copy under `key`; strong references reach further copies as in
  /// CloneTo. `scope` is ignored.
  /// Raises kKVLErrIllegalNullInput for a null destination, kKVLErrCloneKey
  /// when `key` is not open, `destination` is not in the key's destination
  /// draft, or this unit was already copied under `key`.
  virtual void CloneInto(KVLDraftKey key, KVLStorageUnit* destination, KVLStorageUnit* scope) = 0;
};

/// Gives back one unit reference at the end of a scope, however it is left.
struct KVLStorageUnitReleaser {
  void operator()(KVLStorageUnit* unit) const { unit->Release(); }
};
using KVLStorageUnitHolder = std::unique_ptr<KVLStorageUnit, KVLStorageUnitReleaser>;
