//===- framework/storage/UnitStore.cpp - The storage units of one draft ---===//
//
// Store invariants, cited as [S1]..[S10] here, in StorageUnit.cpp,
// KVLStorageUnitView.cpp and the Document*.cpp files:
//
// S1. Every unit has an ID >= 1 that is unique in its store; fNextID is above
//     every ID the store has made or restored, so an ID is never reused. It
//     may pass the largest ID: CreateUnit then refuses, it never wraps.
// S2. A unit lives as long as its store, whatever its reference count: IDs and
//     pointers to units stay valid while the store exists.
// S3. Within a unit property names are unique, within a property value types
//     are unique; both lists keep the order of insertion (document order).
// S4. A unit's selection: a selected property index is in range; a value is
//     selected only together with its property, and its index is in range;
//     the offset is at most the selected value's size, and 0 when no value is
//     selected. Properties and values only ever get appended and values only
//     grow, except through Remove and the clone steps, which clear the
//     selection.
// S5. Reference numbers are >= 1 and never reused within a unit: a removed or
//     dropped reference stays as a weak entry with target kKVLNULLID, and a
//     new reference gets the number above the largest one held; past the
//     largest number a new reference is refused.
// S6. Every valid reference names a unit of the same store, except the
//     references a copy took over while its clone key is open: those name
//     units of the source store until EndClone re-points or AbortClone drops
//     them.
// S7. Under one clone key an original has at most one copy, recorded before
//     anything it reaches is copied (so cycles end); when CloneTo or CloneInto
//     returns, the target of every strong reference of every recorded
//     original has a copy too.
// S8. Clone keys are >= 1 and never reused within a store; past the largest
//     key BeginClone refuses.
// S9. A unit's target index, when it has one, maps each (target, strength) of
//     its valid references to the lowest reference number held for it: every
//     change to the references keeps it so or drops it, so a reference is
//     found without a walk over all the unit holds.
// S10. fUnits holds the units in ascending ID order, and fIDs their IDs, so
//     a unit is found by its place when IDs have no gaps and by a binary
//     search when they have.
//
//===----------------------------------------------------------------------===//
#include "framework/storage/UnitStore.h"

#include "framework/storage/StorageUnit.h"
#include "kvl/KVLDraft.h"
#include "kvl/KVLError.h"
#include "support/ScopeExit.h"
#include "support/SelfCheck.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <utility>

namespace {

/// The numbers of the valid references in `content`: the ones a copy takes
/// over and that must be re-pointed or dropped when the key ends.
std::vector<KVLStorageUnitRef> ValidReferences(const UnitContent& content) {
  std::vector<KVLStorageUnitRef> refs;
  for (const auto& [ref, held] : content.references)
    if (held.target != kKVLNULLID)
      refs.push_back(ref);
  return refs;
}

/// The IDs the strong references in `content` name.
std::vector<KVLID> StrongTargets(const UnitContent& content) {
  std::vector<KVLID> targets;
  for (const auto& [ref, held] : content.references)
    if (held.strong && held.target != kKVLNULLID)
      targets.push_back(held.target);
  return targets;
}

/// A new unit of `draft`, which the draft keeps [S2]: the clone hands out
/// references only to the copies it answers.
StorageUnit& NewUnitIn(KVLDraft& draft) {
  StorageUnit& unit = AsStorageUnit(draft.CreateStorageUnit());
  unit.Release();
  return unit;
}

std::string KeyText(KVLDraftKey key) { return "clone key " + std::to_string(key); }

} // namespace

UnitStore::UnitStore(KVLSession* session, KVLDraft* draft) : fSession(session), fDraft(draft) {}

UnitStore::~UnitStore() = default;

template <class Step> decltype(auto) UnitStore::WhileCopying(Step step) {
  fCopying = true;
  const ScopeExit done([this] { fCopying = false; });
  return step();
}

KVLStorageUnit* UnitStore::CreateUnit() {
  if (fNextID > kMaxUnitID)
    THROW(kKVLErrOutOfRange,
          "no storage unit ID is left: the draft holds the largest, " + std::to_string(kMaxUnitID));
  const auto id = static_cast<KVLID>(fNextID++); // [S1]
  assert((fIDs.empty() || fIDs.back() < id) && "[S1] a new ID is above every ID in use");
  fUnits.emplace_back(*this, id, UnitContent{}); // [S10]
  fIDs.push_back(id);
  fUnits.back().IncrementRefCount();
  CheckAfterChange();
  return &fUnits.back();
}

KVLStorageUnit* UnitStore::GetUnit(KVLID id) {
  StorageUnit& unit = UnitWithID(id);
  unit.IncrementRefCount();
  return &unit;
}

bool UnitStore::HasUnit(KVLID id) const { return FindUnit(id) != nullptr; }

std::vector<KVLID> UnitStore::UnitIDs() const { return fIDs; }

std::size_t UnitStore::UnitCount() const { return fUnits.size(); }

std::vector<KVLID> UnitStore::UnitsStillReferenced() const {
  std::vector<KVLID> ids;
  for (const StorageUnit& unit : fUnits)
    if (const_cast<StorageUnit&>(unit).GetRefCount() != 0)
      ids.push_back(const_cast<StorageUnit&>(unit).GetID());
  return ids;
}

std::vector<KVLID> UnitStore::ReachableFrom(const std::vector<KVLID>& roots) const {
  std::vector<bool> reached(fUnits.size()); // by place
  std::vector<KVLID> pending(roots.begin(), roots.end());
  while (!pending.empty()) {
    const std::optional<std::size_t> place = PlaceOf(pending.back());
    pending.pop_back();
    if (!place || reached[*place])
      continue;
    reached[*place] = true;
    for (const auto& [ref, held] :
         fUnits[*place].Content().references) // [S6]: targets are this store's
      if (held.strong && held.target != kKVLNULLID)
        pending.push_back(held.target);
  }
  std::vector<KVLID> ids;
  for (std::size_t place = 0; place < reached.size(); ++place)
    if (reached[place])
      ids.push_back(fIDs[place]); // [S10]: ascending
  return ids;
}

const UnitContent& UnitStore::ContentOf(KVLID id) const { return UnitWithID(id).Content(); }

StorageUnit& UnitStore::UnitWithID(KVLID id) const {
  StorageUnit* found = FindUnit(id);
  if (!found)
    THROW(kKVLErrInvalidID, "no storage unit with ID " + std::to_string(id));
  return *found;
}

KVLDraftKey UnitStore::BeginClone(KVLDraft* destination) {
  if (!destination)
    THROW(kKVLErrIllegalNullInput, "BeginClone: null destination draft");
  if (fNextKey > std::numeric_limits<KVLDraftKey>::max())
    THROW(kKVLErrOutOfRange, "no clone key is left");
  const auto key = static_cast<KVLDraftKey>(fNextKey++); // [S8]
  fClones.emplace(key, CloneState{destination, {}});
  CheckAfterChange();
  return key;
}

void UnitStore::EndClone(KVLDraftKey key) {
  const CloneState clone = TakeClone(key);
  for (const auto& [originalID, record] : clone.copies) {
    for (KVLStorageUnitRef ref : record.takenOver) {
      if (!record.copy->IsValidStorageUnitRef(ref))
        continue; // removed through the copy meanwhile
      const HeldRef held = record.copy->Content().references.at(ref);
      auto targetCopy = clone.copies.find(held.target); // an ID of this store [S6]
      if (targetCopy != clone.copies.end()) {
        record.copy->Retarget(ref, targetCopy->second.copy->GetID());
      } else {
        assert(!held.strong && "[S7] the target of a strong reference is always copied");
        record.copy->RemoveStorageUnitRef(ref);
      }
    }
  }
  CheckAfterChange();
}

void UnitStore::AbortClone(KVLDraftKey key) {
  const CloneState clone = TakeClone(key);
  for (const auto& [originalID, record] : clone.copies)
    for (KVLStorageUnitRef ref : record.takenOver)
      if (record.copy->IsValidStorageUnitRef(ref))
        record.copy->RemoveStorageUnitRef(ref); // it names a unit of this store [S6]
  CheckAfterChange();
}

UnitStore::CloneState& UnitStore::OpenClone(KVLDraftKey key) {
  auto found = fClones.find(key);
  if (found == fClones.end())
    THROW(kKVLErrCloneKey, KeyText(key) + " is not open");
  return found->second;
}

UnitStore::CloneState UnitStore::TakeClone(KVLDraftKey key) {
  CloneState clone = std::move(OpenClone(key));
  fClones.erase(key);
  for (const auto& [originalID, record] : clone.copies)
    --record.copy->Store().fCopiesUnderOpenKeys; // [S6]: re-pointed or dropped next
  return clone;
}

StorageUnit& UnitStore::CloneUnit(KVLDraftKey key, StorageUnit& original, KVLDraft* destination) {
  if (!destination)
    THROW(kKVLErrIllegalNullInput, "CloneTo: null destination draft");
  CloneState& clone = OpenClone(key);
  if (destination != clone.destination)
    THROW(kKVLErrCloneKey,
          "CloneTo: the destination is not the draft " + KeyText(key) + " copies into");
  auto earlier = clone.copies.find(original.GetID());
  if (earlier != clone.copies.end()) {
    earlier->second.copy->IncrementRefCount(); // what it reaches is copied already [S7]
    return *earlier->second.copy;
  }
  StorageUnit& copy = WhileCopying([&]() -> StorageUnit& {
    StorageUnit& made = RecordNewCopy(clone, original.GetID());
    CopyStrongTargets(clone, original.GetID());
    return made;
  });
  copy.IncrementRefCount();
  CheckAfterChange();
  return copy;
}

void UnitStore::CloneUnitInto(KVLDraftKey key, StorageUnit& original, StorageUnit& destination) {
  CloneState& clone = OpenClone(key);
  if (destination.GetDraft() != clone.destination)
    THROW(kKVLErrCloneKey,
          "CloneInto: the destination unit is not in the draft " + KeyText(key) + " copies into");
  if (clone.copies.contains(original.GetID()))
    THROW(kKVLErrCloneKey, "CloneInto: unit " + std::to_string(original.GetID()) +
                               " was already copied under " + KeyText(key));
  WhileCopying([&] {
    destination.MergeCopyOf(original.Content());
    RecordCopy(clone, original.GetID(), destination);
    CopyStrongTargets(clone, original.GetID());
  });
  CheckAfterChange();
}

void UnitStore::RecordCopy(CloneState& clone, KVLID originalID, StorageUnit& copy) {
  clone.copies.emplace(originalID,
                       CopyRecord{&copy, ValidReferences(UnitWithID(originalID).Content())});
  ++copy.Store().fCopiesUnderOpenKeys; // [S6]
}

StorageUnit& UnitStore::RecordNewCopy(CloneState& clone, KVLID originalID) {
  const UnitContent& original = UnitWithID(originalID).Content();
  StorageUnit& copy = NewUnitIn(*clone.destination);
  copy.TakeCopyOf(original);
  RecordCopy(clone, originalID, copy);
  return copy;
}

void UnitStore::CopyStrongTargets(CloneState& clone, KVLID originalID) {
  std::vector<KVLID> pending = StrongTargets(UnitWithID(originalID).Content());
  while (!pending.empty()) {
    const KVLID id = pending.back();
    pending.pop_back();
    if (clone.copies.contains(id))
      continue;               // copied once per key [S7]
    RecordNewCopy(clone, id); // a unit of this store [S2] [S6]
    const std::vector<KVLID> further = StrongTargets(UnitWithID(id).Content());
    pending.insert(pending.end(), further.begin(), further.end());
  }
}

void UnitStore::SetMeta(const std::string& key, const std::string& value) { fMeta[key] = value; }

std::optional<std::string> UnitStore::GetMeta(const std::string& key) const {
  auto found = fMeta.find(key);
  return found != fMeta.end() ? std::optional<std::string>(found->second) : std::nullopt;
}

const std::map<std::string, std::string>& UnitStore::Meta() const { return fMeta; }

void UnitStore::Restore(std::vector<std::pair<KVLID, UnitContent>> units,
                        std::map<std::string, std::string> meta) {
  assert(fUnits.empty() && fMeta.empty() && "Restore fills an empty store");
  fIDs.reserve(units.size());
  for (auto& [id, content] : units) {
    assert((fIDs.empty() || fIDs.back() < id) && "[S10] restored IDs ascend");
    fUnits.emplace_back(*this, id, std::move(content));
    fIDs.push_back(id);
  }
  fNextID = fIDs.empty() ? 1 : std::uint64_t{fIDs.back()} + 1; // [S1]
  fMeta = std::move(meta);
  CheckAfterChange();
}

void UnitStore::CheckInvariants() const {
#ifndef NDEBUG
  assert(fUnits.size() == fIDs.size() && "[S10] fIDs holds the IDs of fUnits");
  for (std::size_t place = 0; place < fUnits.size(); ++place) {
    const StorageUnit& unit = fUnits[place];
    const KVLID id = fIDs[place];
    assert(id >= 1 && id < fNextID && "[S1] an ID is >= 1 and below the next one");
    assert((place == 0 || fIDs[place - 1] < id) && "[S10] units ascend by ID, each once");
    assert(const_cast<StorageUnit&>(unit).GetID() == id && "[S10] fIDs holds the IDs of fUnits");
    assert(unit.BelongsTo(*this) && "[S2] a unit stays in the store that made it");
    unit.CheckInvariants(); // [S3] [S4] [S5] [S9]
    for (const auto& [ref, held] : unit.Content().references)
      assert((held.target == kKVLNULLID || HasUnit(held.target) || fCopiesUnderOpenKeys != 0) &&
             "[S6] a valid reference names a unit of the store");
  }
  for (const auto& [key, clone] : fClones) {
    assert(key >= 1 && key < fNextKey && "[S8] a clone key is >= 1 and below the next one");
    std::set<const StorageUnit*> copies;
    for (const auto& [originalID, record] : clone.copies) {
      assert(copies.insert(record.copy).second && "[S7] an original has one copy per key");
      for (KVLID target : StrongTargets(ContentOf(originalID)))
        assert((fCopying || clone.copies.contains(target)) &&
               "[S7] what an original holds strongly is copied");
    }
  }
#endif
}

void UnitStore::CheckAfterChange() const { ::CheckAfterChange(*this, fUnits.size()); }

StorageUnit* UnitStore::FindUnit(KVLID id) const {
  const std::optional<std::size_t> place = PlaceOf(id);
  // A unit is not part of the store's own state: a const lookup may hand it out.
  return place ? const_cast<StorageUnit*>(&fUnits[*place]) : nullptr;
}

std::optional<std::size_t> UnitStore::PlaceOf(KVLID id) const {
  // A store made by CreateUnit alone holds IDs 1, 2, 3, ... at places 0, 1, 2, ...
  if (id >= 1 && id <= fIDs.size() && fIDs[id - 1] == id)
    return id - 1;
  auto found = std::lower_bound(fIDs.begin(), fIDs.end(), id);
  if (found == fIDs.end() || *found != id)
    return std::nullopt;
  return static_cast<std::size_t>(found - fIDs.begin()); // [S10]
}
