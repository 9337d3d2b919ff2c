//===- framework/storage/StorageUnit.cpp - The store's storage unit --------===//
//
// Relies on the store invariants [S1]..[S10] listed at the top of UnitStore.cpp,
// and on the value invariants [V1]..[V2] at the top of UnitContent.cpp.
//
//===----------------------------------------------------------------------===//
#include "framework/storage/StorageUnit.h"

#include "framework/Limits.h"
#include "framework/storage/UnitStore.h"
#include "kvl/KVLError.h"
#include "support/Text.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

using Bytes = ValueBytes;

/// Where `code` moves from `current` among `count` siblings; nothing when
/// there is nothing at that place.
std::optional<std::size_t> Step(std::optional<std::size_t> current, std::size_t count,
                                KVLPositionCode code) {
  // First and last depend only on the count, while next and previous need a current place. Among 3
  // siblings, next from 2 gives nothing because 2 + 1 is not below 3, and previous from 2 gives 1.
  // Same hands back `current` unchecked, so it must already be in range.
  switch (code) {
  case kKVLPosSame: return current;
  case kKVLPosFirstSib: return count != 0 ? std::optional<std::size_t>(0) : std::nullopt;
  case kKVLPosLastSib: return count != 0 ? std::optional<std::size_t>(count - 1) : std::nullopt;
  case kKVLPosNextSib:
    return current && *current + 1 < count ? std::optional<std::size_t>(*current + 1)
                                           : std::nullopt;
  case kKVLPosPrevSib:
    return current && *current > 0 ? std::optional<std::size_t>(*current - 1) : std::nullopt;
  default: return std::nullopt;
  }
}

// Names and types are looked up interned: comparing two is comparing pointers.

std::optional<std::size_t> IndexOfProperty(const std::vector<UnitProperty>& properties,
                                           InternedText name) {
  // The first match is the only one, since names are unique within a unit [S3].
  auto found = std::find_if(properties.begin(), properties.end(),
                            [&](const UnitProperty& p) { return p.name == name; });
  return found != properties.end() ? std::optional<std::size_t>(found - properties.begin())
                                   : std::nullopt;
}

std::optional<std::size_t> IndexOfValue(const ValueList& values, InternedText type) {
  auto found = std::find_if(values.begin(), values.end(),
                            [&](const UnitValue& v) { return v.type == type; });
  return found != values.end() ? std::optional<std::size_t>(found - values.begin()) : std::nullopt;
}

/// The index of the property named `name`, appended when missing [S3].
std::size_t PropertyIndexFor(std::vector<UnitProperty>& properties, InternedText name) {
  // An index is answered, not a reference: it still names the same property after a later append
  // moves the elements of the vector.
  if (auto index = IndexOfProperty(properties, name))
    return *index;
  properties.push_back(UnitProperty{name, {}});
  return properties.size() - 1;
}

/// The index of the value of type `type`, appended empty when missing [S3].
std::size_t ValueIndexFor(ValueList& values, InternedText type) {
  if (auto index = IndexOfValue(values, type))
    return *index;
  values.push_back(UnitValue{type, {}});
  return values.size() - 1;
}

// Null stands both for a missing property and for a missing value of that type. The pointer leads
// into the content's own lists, so it is good only until a property or value is added or removed.
const UnitValue* FindValue(const UnitContent& content, InternedText property, InternedText type) {
  auto p = IndexOfProperty(content.properties, property);
  if (!p)
    return nullptr;
  const auto& values = content.properties[*p].values;
  auto v = IndexOfValue(values, type);
  return v ? &values[*v] : nullptr;
}

void RequireBuffer(KVLULong length, const void* buffer) {
  if (!buffer && length != 0)
    THROW(kKVLErrIllegalNullInput, "null buffer with a nonzero length");
}

/// Copies at most `length` bytes of `data` from `offset`; answers how many.
KVLULong ReadAt(const Bytes& data, KVLULong offset, KVLULong length, void* buffer) {
  // Checked ahead of the offset, so a null buffer with a nonzero length raises even when there is
  // nothing left to read.
  RequireBuffer(length, buffer);
  // Reading at or past the end is not an error but gives 0 bytes; it also keeps the subtraction
  // below from wrapping.
  if (offset >= data.size())
    return 0;
  // With 10 bytes of data, offset 8 and length 5, the smaller of 5 and 2 is copied: 2 bytes.
  const auto count = static_cast<KVLULong>(std::min<std::size_t>(length, data.size() - offset));
  std::memcpy(buffer, data.data() + offset, count);
  return count;
}

/// Writes `length` bytes at `offset`, growing `data` as needed; raises before
/// changing anything.
void WriteAt(Bytes& data, KVLULong offset, KVLULong length, const void* buffer) {
  RequireBuffer(length, buffer);
  // An offset equal to the size is allowed and appends. Anything beyond would leave a gap of bytes
  // that nobody wrote.
  if (offset > data.size())
    THROW(kKVLErrOutOfRange, "write position beyond the end of the value");
  // The sum is formed in 64 bits, so the limit is compared with the true end and not with one cut
  // to the width of KVLULong.
  const std::uint64_t end = std::uint64_t{offset} + length;
  if (end > kMaxStoredValueBytes)
    THROW(kKVLErrOutOfRange, "a value cannot grow beyond " +
                                 std::to_string(kMaxStoredValueBytes >> 20) +
                                 " MiB, the most a document stores");
  // A write never shrinks the value. With 10 bytes, writing 5 at offset 8 ends at 13 and grows it
  // to 13; writing 1 there ends at 9 and leaves the size at 10. Bytes added here are all
  // overwritten by the copy below, because the offset is at most the old size.
  if (end > data.size())
    data.resize(end);
  if (length != 0)
    std::memcpy(data.WritableData() + offset, buffer, length); // [V2]
}

/// Below this many references a walk is as quick as an index and costs no memory.
constexpr std::size_t kIndexedReferences = 16;

// The lowest bit keeps strong and weak references to one target apart: target 5 gives 11 when
// strong and 10 when weak. The id is widened before the shift, which then works in 64 bits.
std::uint64_t TargetKey(KVLID target, bool strong) {
  return std::uint64_t{target} << 1 | (strong ? 1 : 0);
}

/// Checks a unit as a change to it ends, also by raising, when built with
/// KELVORA_CHECK_INVARIANTS.
class CheckedChange {
public:
  // Declare it first in a method that changes the unit: it is then destroyed after the method's
  // other locals and sees the final state. Since it also runs when the method raises, a failing
  // change must leave the invariants intact too.
  explicit CheckedChange(const StorageUnit& unit) : fUnit(unit) {}
  ~CheckedChange() {
#ifdef KELVORA_CHECK_INVARIANTS
    fUnit.CheckInvariants();
#endif
  }
  CheckedChange(const CheckedChange&) = delete;
  CheckedChange& operator=(const CheckedChange&) = delete;

private:
  [[maybe_unused]] const StorageUnit& fUnit;
};

} // namespace

// Each frame of an open document has a unit: its fields are packed to keep
// it within 88 bytes (a 96-byte heap block).
static_assert(sizeof(StorageUnit) <= 88);

// The content may arrive with references already in it. No index of them is made here;
// HeldReferenceTo builds one at the first lookup that needs it.
StorageUnit::StorageUnit(UnitStore& store, KVLID id, UnitContent content)
    : fStore(store), fID(id), fContent(std::move(content)) {}

KVLSession* StorageUnit::GetSession() { return fStore.fSession; }
KVLDraft* StorageUnit::GetDraft() { return fStore.fDraft; }
KVLID StorageUnit::GetID() { return fID; }

void StorageUnit::IncrementRefCount() { ++fRefCount; }

void StorageUnit::Release() {
  assert(fRefCount > 0 && "Release of a storage unit nobody references");
  --fRefCount; // the unit stays in its store [S2]
}

KVLULong StorageUnit::GetRefCount() { return fRefCount; }

KVLStorageUnit* StorageUnit::Focus(KVLPropertyName property, KVLPositionCode propertyPosition,
                                   KVLValueType valueType, KVLValueIndex valueIndex,
                                   KVLPositionCode valuePosition) {
  const CheckedChange checked(*this);
  // Both places are worked out in locals and the selection is assigned only at the end, so a Focus
  // that raises leaves the earlier selection as it was. A property name wins over a position; with
  // neither, the selected property stays.
  const auto& properties = fContent.properties;
  const auto p = property
                     ? IndexOfProperty(properties, property)
                     : Step(fSelection.property, properties.size(),
                            propertyPosition == kKVLPosUndefined ? kKVLPosSame : propertyPosition);
  if (!p)
    THROW(kKVLErrPropertyNotFound, "Focus: unit " + std::to_string(fID) + " has no property " +
                                       (property ? Quoted(property) : "at that position"));
  const auto& values = properties[*p].values;
  // The type wins over the index, and the index over the position. Indices count from 1, with 0
  // meaning none given, so index 1 is place 0 and an index equal to the count is the last value. A
  // position starts from the selected value only if the property stays the same; in another
  // property only first and last can succeed.
  std::optional<std::size_t> v;
  if (valueType)
    v = IndexOfValue(values, valueType);
  else if (valueIndex != 0)
    v = valueIndex <= values.size() ? std::optional<std::size_t>(valueIndex - 1) : std::nullopt;
  else if (valuePosition != kKVLPosUndefined)
    v = Step(p == std::optional<std::size_t>(fSelection.property) ? fSelection.value : Place(),
             values.size(), valuePosition);
  // Tells a value that was not asked for, which leaves just the property selected, from one that
  // was asked for and not found, which raises.
  const bool valueAsked = valueType || valueIndex != 0 || valuePosition != kKVLPosUndefined;
  if (valueAsked && !v)
    THROW(kKVLErrValueNotFound, "Focus: property " + Quoted(properties[*p].name.view()) +
                                    " of unit " + std::to_string(fID) + " has no value " +
                                    (valueType ? Quoted(valueType) : "at that index or position"));
  fSelection = Selection{p, v, 0};
  return this;
}

KVLStorageUnit* StorageUnit::AddProperty(KVLPropertyName property) {
  const CheckedChange checked(*this);
  if (!property)
    THROW(kKVLErrIllegalNullInput, "AddProperty: null property name");
  // A property that exists already is selected with its values untouched. The value selection is
  // cleared either way, so AddValue or Focus must follow before bytes are read or written.
  fSelection = Selection{PropertyIndexFor(fContent.properties, property), std::nullopt, 0};
  return this;
}

KVLStorageUnit* StorageUnit::AddValue(KVLValueType valueType) {
  const CheckedChange checked(*this);
  if (!valueType)
    THROW(kKVLErrIllegalNullInput, "AddValue: null value type");
  if (!fSelection.property)
    THROW(kKVLErrNoFocus, "AddValue: no property selected");
  fSelection.value = ValueIndexFor(fContent.properties[*fSelection.property].values, valueType);
  // The old offset belonged to the value selected before. An existing value keeps its bytes, so
  // writing 4 bytes into one of 10 from here leaves the other 6 in place.
  fSelection.offset = 0;
  return this;
}

KVLStorageUnit* StorageUnit::Remove() {
  const CheckedChange checked(*this);
  auto& properties = fContent.properties;
  // The value is tried first because a selected value implies a selected property: only the value
  // goes then, and its property stays even when it has no values left.
  if (fSelection.value) {
    auto& values = properties[*fSelection.property].values; // [S4]
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(*fSelection.value));
  } else if (fSelection.property) {
    properties.erase(properties.begin() + static_cast<std::ptrdiff_t>(*fSelection.property));
  } else {
    THROW(kKVLErrNoFocus, "Remove: nothing selected");
  }
  fSelection = Selection{}; // indices after the removed one moved [S4]
  return this;
}

// Checking the value is enough, as a value is selected only together with its property. The
// reference must not be kept across a change to the property or value lists.
UnitValue& StorageUnit::SelectedValue() {
  if (!fSelection.value)
    THROW(kKVLErrNoFocus, "no value selected in unit " + std::to_string(fID));
  return fContent.properties[*fSelection.property].values[*fSelection.value]; // [S4]
}

void StorageUnit::SetOffset(KVLULong offset) {
  const CheckedChange checked(*this);
  // An offset equal to the size is accepted: there GetValue answers 0 and SetValue appends.
  if (offset > SelectedValue().data.size())
    THROW(kKVLErrOutOfRange,
          "SetOffset: offset " + std::to_string(offset) + " beyond the end of the value");
  fSelection.offset = offset;
}

KVLULong StorageUnit::GetOffset() {
  // Called only for its check: without a selected value this raises instead of answering 0.
  SelectedValue();
  return fSelection.offset;
}

KVLULong StorageUnit::GetValue(KVLULong length, void* buffer) {
  // Moving on by the count actually read keeps the offset within the value [S4]. Reading 10 bytes
  // in pieces of 4 answers 4, 4, 2 and then 0.
  const KVLULong count = ReadAt(SelectedValue().data, fSelection.offset, length, buffer);
  fSelection.offset += count;
  return count;
}

void StorageUnit::SetValue(KVLULong length, const void* buffer) {
  const CheckedChange checked(*this);
  // WriteAt raises before it changes anything, so after a refused write both the bytes and the
  // offset are as before.
  WriteAt(SelectedValue().data, fSelection.offset, length, buffer); // offset <= size [S4]
  fSelection.offset += length;
}

KVLULong StorageUnit::GetSize() { return static_cast<KVLULong>(SelectedValue().data.size()); }

KVLStorageUnitRef StorageUnit::GetStrongStorageUnitRef(KVLStorageUnit* target) {
  return ReferenceTo(target, true);
}

KVLStorageUnitRef StorageUnit::GetWeakStorageUnitRef(KVLStorageUnit* target) {
  return ReferenceTo(target, false);
}

void StorageUnit::CheckInvariants() const {
#ifndef NDEBUG
  const auto& properties = fContent.properties;
  // Each name is compared with those before it, so the cost grows with the square of the count. It
  // is paid only in builds with asserts.
  for (std::size_t p = 0; p < properties.size(); ++p) {
    assert(std::none_of(
               properties.begin(), properties.begin() + p,
               [&](const UnitProperty& earlier) { return earlier.name == properties[p].name; }) &&
           "[S3] property names are unique within a unit");
    const ValueList& values = properties[p].values;
    for (const UnitValue& value : values)
      value.data.CheckInvariants(); // [V1]
    for (std::size_t v = 0; v < values.size(); ++v)
      assert(
          std::none_of(values.begin(), values.begin() + v,
                       [&](const UnitValue& earlier) { return earlier.type == values[v].type; }) &&
          "[S3] value types are unique within a property");
  }
  assert((!fSelection.property || *fSelection.property < properties.size()) &&
         "[S4] a selected property is in range");
  assert(
      (!fSelection.value || (fSelection.property &&
                             *fSelection.value < properties[*fSelection.property].values.size())) &&
      "[S4] a value is selected only with its property, and in range");
  assert((fSelection.value
              ? fSelection.offset <=
                    properties[*fSelection.property].values[*fSelection.value].data.size()
              : fSelection.offset == 0) &&
         "[S4] the offset is within the selected value, and 0 without one");
  // Starting from 0 makes the one comparison in the loop prove both that the first number is at
  // least 1 and that the numbers ascend.
  KVLStorageUnitRef previous = 0;
  for (const auto& [ref, held] : fContent.references) {
    assert(ref > previous && "[S5] reference numbers are >= 1 and ascend");
    assert((held.target != kKVLNULLID || !held.strong) && "[S5] a dropped reference is weak");
    previous = ref;
  }
  if (!fTargetIndex)
    return;
  for (const auto& [ref, held] : fContent.references) {
    if (held.target == kKVLNULLID)
      continue;
    // Two facts together prove the indexed number the lowest: it is not above any number held for
    // the key, and it is itself held for that same target and strength.
    auto found = fTargetIndex->lowest.find(TargetKey(held.target, held.strong));
    assert(found != fTargetIndex->lowest.end() && found->second <= ref &&
           IsValidRefTo(found->second, held) && "[S9] the index names the lowest number held");
  }
#endif
}

bool StorageUnit::IsValidRefTo(KVLStorageUnitRef ref, const HeldRef& held) const {
  auto found = fContent.references.find(ref);
  return found != fContent.references.end() && found->second == held;
}

KVLStorageUnitRef StorageUnit::ReferenceTo(KVLStorageUnit* target, bool strong) {
  const CheckedChange checked(*this);
  if (!target)
    THROW(kKVLErrIllegalNullInput, "null target of a storage unit reference");
  StorageUnit& unit = AsStorageUnit(target);
  // An id is looked up within one store, so the target must belong to this unit's own.
  if (!unit.BelongsTo(fStore))
    THROW(kKVLErrInvalidStorageUnitRef,
          "unit " + std::to_string(fID) + " cannot refer to a unit of another draft");
  // Asking again for the same target and strength answers the number already held and adds no
  // entry.
  if (std::optional<KVLStorageUnitRef> held = HeldReferenceTo(unit.fID, strong))
    return *held;
  auto& references = fContent.references;
  // Dropped entries stay in the list and still count: after 1, 2 and 3 were given out and 3
  // removed, the next number is 4. The sum is formed in 64 bits so that running out is noticed
  // below instead of wrapping.
  const std::uint64_t next =
      references.empty() ? 1 : std::uint64_t{references.back().first} + 1; // [S5]
  if (next > std::numeric_limits<KVLStorageUnitRef>::max())
    THROW(kKVLErrOutOfRange, "unit " + std::to_string(fID) + " has used every reference number");
  const auto ref = static_cast<KVLStorageUnitRef>(next);
  references.emplace(ref, HeldRef{unit.fID, strong});
  if (fTargetIndex)
    fTargetIndex->lowest.emplace(TargetKey(unit.fID, strong), ref); // [S9]: a new target, highest number
  return ref;
}

std::optional<KVLStorageUnitRef> StorageUnit::HeldReferenceTo(KVLID target, bool strong) {
  const auto& references = fContent.references;
  // Built at the first lookup with 16 or more entries, dropped ones included. Once built, it is
  // used until ForgetTargetIndex discards it.
  if (!fTargetIndex && references.size() >= kIndexedReferences) {
    fTargetIndex = std::make_unique<TargetIndex>();
    // A failed insertion means that two numbers share a target and strength. With 1 and 4 both
    // strong references to unit 7, the key 15 keeps number 1, and 4 sets `hasTwins`.
    for (const auto& [ref, held] : references) // ascending: the lowest number stays [S9]
      if (held.target != kKVLNULLID)
        fTargetIndex->hasTwins |=
            !fTargetIndex->lowest.emplace(TargetKey(held.target, held.strong), ref).second;
  }
  if (fTargetIndex) {
    auto found = fTargetIndex->lowest.find(TargetKey(target, strong));
    return found != fTargetIndex->lowest.end() ? std::optional(found->second) : std::nullopt;
  }
  // A dropped entry has target kKVLNULLID, which no unit has [S1] [S5].
  for (const auto& [ref, held] : references)
    if (held.target == target && held.strong == strong)
      return ref;
  return std::nullopt;
}

// The next HeldReferenceTo rebuilds the index from the references if there are still enough of
// them, so discarding it costs time but never changes an answer.
void StorageUnit::ForgetTargetIndex() { fTargetIndex.reset(); }

const HeldRef& StorageUnit::ValidReference(KVLStorageUnitRef ref) const {
  auto found = fContent.references.find(ref);
  // A dropped number is still in the list, so finding the entry is not enough: its target must be
  // checked as well.
  if (found == fContent.references.end() || found->second.target == kKVLNULLID)
    THROW(kKVLErrInvalidStorageUnitRef,
          "unit " + std::to_string(fID) + " holds no reference " + std::to_string(ref));
  return found->second;
}

KVLBoolean StorageUnit::IsValidStorageUnitRef(KVLStorageUnitRef ref) {
  auto found = fContent.references.find(ref);
  return found != fContent.references.end() && found->second.target != kKVLNULLID ? kKVLTrue
                                                                                  : kKVLFalse;
}

KVLID StorageUnit::GetIDFromStorageUnitRef(KVLStorageUnitRef ref) {
  return ValidReference(ref).target;
}

void StorageUnit::RemoveStorageUnitRef(KVLStorageUnitRef ref) {
  const CheckedChange checked(*this);
  // A copy, because ValidReference answers the very entry that the next line overwrites, and the
  // old target is needed for the index key further down.
  const HeldRef held = ValidReference(ref);
  fContent.references[ref] = HeldRef{}; // the number stays taken [S5]
  if (!fTargetIndex)
    return;
  // `hasTwins` speaks for the whole unit, not for this target, so one pair anywhere makes each
  // removal discard the index. Without twins the key had this one number and can simply be erased.
  if (fTargetIndex->hasTwins)
    ForgetTargetIndex(); // another number may now be the lowest for the target [S9]
  else
    fTargetIndex->lowest.erase(TargetKey(held.target, held.strong));
}

KVLStorageUnit* StorageUnit::CloneTo(KVLDraftKey key, KVLDraft* destination,
                                     KVLStorageUnit* /*scope*/) {
  return &fStore.CloneUnit(key, *this, destination);
}

void StorageUnit::CloneInto(KVLDraftKey key, KVLStorageUnit* destination,
                            KVLStorageUnit* /*scope*/) {
  // Null is refused here because AsStorageUnit does not raise for it but only asserts.
  if (!destination)
    THROW(kKVLErrIllegalNullInput, "CloneInto: null destination unit");
  fStore.CloneUnitInto(key, *this, AsStorageUnit(destination));
}

const UnitContent& StorageUnit::Content() const { return fContent; }

bool StorageUnit::BelongsTo(const UnitStore& store) const { return &fStore == &store; }

KVLULong StorageUnit::SizeOfValue(InternedText property, InternedText valueType) const {
  // The selection plays no part here. A missing value has size 0, just like an empty one, so
  // WriteValue can start a missing value only at offset 0.
  const UnitValue* value = FindValue(fContent, property, valueType);
  return value ? static_cast<KVLULong>(value->data.size()) : 0;
}

std::string_view StorageUnit::BytesOfValue(InternedText property, InternedText valueType) const {
  const UnitValue* value = FindValue(fContent, property, valueType);
  if (!value)
    return {};
  // The view points at the value's own bytes and holds no copy, so it must not outlive a change to
  // that value.
  return {reinterpret_cast<const char*>(value->data.data()), value->data.size()};
}

KVLULong StorageUnit::ReadValue(InternedText property, InternedText valueType, KVLULong offset,
                                KVLULong length, void* buffer) const {
  static const Bytes
      kMissing{}; // {}: clang requires a const object of this class to be initialised
  const UnitValue* value = FindValue(fContent, property, valueType);
  // A missing value is read as an empty one, which keeps the check of the buffer and answers 0.
  return ReadAt(value ? value->data : kMissing, offset, length, buffer);
}

void StorageUnit::WriteValue(InternedText property, InternedText valueType, KVLULong offset,
                             KVLULong length, const void* buffer) {
  const CheckedChange checked(*this);
  // Both checks come before anything is appended, so a null buffer or a bad offset does not leave
  // an empty property or value behind.
  RequireBuffer(length, buffer);
  if (offset > SizeOfValue(property, valueType))
    THROW(kKVLErrOutOfRange, "write position beyond the end of the value");
  // Appending keeps the selection's indices valid [S4].
  auto& values = fContent.properties[PropertyIndexFor(fContent.properties, property)].values;
  // Since WriteAt never shrinks a value, the selection's offset stays valid even if this is the
  // selected value [S4].
  WriteAt(values[ValueIndexFor(values, valueType)].data, offset, length, buffer);
}

void StorageUnit::ReplaceValue(InternedText property, InternedText valueType, KVLULong length,
                               const void* bytes) {
  const CheckedChange checked(*this);
  auto& properties = fContent.properties;
  // Cleared at the start because each path below may move or remove what the indices named.
  fSelection = Selection{}; // [S4]
  const auto found = IndexOfProperty(properties, property);
  // Replacing with no bytes removes the whole property, values of other types included, and adds
  // nothing back.
  if (length == 0) {
    if (found)
      properties.erase(properties.begin() + static_cast<std::ptrdiff_t>(*found));
    return;
  }
  // As removing the property and appending it anew, reusing its place.
  if (found)
    std::rotate(properties.begin() + static_cast<std::ptrdiff_t>(*found),
                properties.begin() + static_cast<std::ptrdiff_t>(*found) + 1, properties.end());
  else
    properties.push_back(UnitProperty{property, {}});
  // Either branch leaves the property last: replacing B in A B C D rotates the list to A C D B,
  // the order that removing and appending would give.
  ValueList& values = properties.back().values;
  const auto* data = static_cast<const std::byte*>(bytes);
  if (values.size() == 1 && values[0].type == valueType) {
    // Mostly the value it had: its room is reused unless it is shared [V2].
    values[0].data.assign(data, length);
    return;
  }
  // Values of other types go as well; only the new one remains.
  values = ValueList();
  values.push_back(UnitValue{valueType, Bytes(data, length)});
}

void StorageUnit::TakeCopyOf(const UnitContent& original) {
  const CheckedChange checked(*this);
  // Everything the unit held is replaced, references with their numbers included, so the selection
  // and the index no longer describe it.
  fContent = original;
  fSelection = Selection{}; // [S4]
  ForgetTargetIndex();      // [S9]
}

void StorageUnit::MergeCopyOf(const UnitContent& original) {
  const CheckedChange checked(*this);
  // A property of the same name is replaced whole, not value by value; properties that only this
  // unit has stay.
  for (const UnitProperty& property : original.properties)
    fContent.properties[PropertyIndexFor(fContent.properties, property.name)] = property; // [S3]
  // Entries are matched by number, and the original's win: if 2 led to unit 5 here and to unit 9
  // there, it leads to 9 afterwards. Dropped entries are copied too.
  for (const auto& [ref, held] : original.references)
    fContent.references[ref] = held;
  fSelection = Selection{}; // a replaced property may have fewer values [S4]
  ForgetTargetIndex();      // [S9]
}

void StorageUnit::Retarget(KVLStorageUnitRef ref, KVLID target) {
  const CheckedChange checked(*this);
  auto& held = fContent.references.at(ref);
  assert(held.target != kKVLNULLID && target != kKVLNULLID &&
         "Retarget moves a valid reference to a unit");
  // The number and its strength stay. If 1 leads to unit 5 and 2 to unit 6, moving 2 to unit 5 can
  // give two numbers for one target, so the index is discarded and not patched.
  held.target = target;
  ForgetTargetIndex(); // [S9]
}

// The unit must not be null and must come from a UnitStore; callers refuse null first, as
// ReferenceTo and CloneInto do.
StorageUnit& AsStorageUnit(KVLStorageUnit* unit) {
  auto* stored = dynamic_cast<StorageUnit*>(unit);
  assert(stored && "a storage unit that does not come from a UnitStore");
  return *stored;
}
