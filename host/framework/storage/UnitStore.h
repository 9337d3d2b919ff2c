//===- framework/storage/UnitStore.h - The storage units of one draft -----===//
///
/// \file
/// The store a draft owns and delegates its storage calls to: it makes,
/// finds and keeps the draft's units, runs the clones that start in the
/// draft, and holds the draft's key/value metadata. Units live as long as
/// the store, whatever their reference count.
///
/// The store is not thread safe; a draft is used from one thread.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "framework/storage/StorageUnit.h"
#include "framework/storage/UnitContent.h"
#include "kvl/KVLTypes.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class StorageUnit;

class UnitStore {
public:
  /// An empty store for `draft` in `session`; both are borrowed and handed
  /// out by the units' GetSession and GetDraft.
  UnitStore(KVLSession* session, KVLDraft* draft);
  ~UnitStore();
  UnitStore(const UnitStore&) = delete;
  UnitStore& operator=(const UnitStore&) = delete;

  /// The largest ID a unit can have.
  static constexpr KVLID kMaxUnitID = std::numeric_limits<KVLID>::max();

  /// A new, empty unit with an ID never used in this store before, referenced.
  /// Raises kKVLErrOutOfRange, making nothing, once the store has made or
  /// restored a unit with kMaxUnitID.
  KVLStorageUnit* CreateUnit();
  /// The unit with `id`, referenced. Raises kKVLErrInvalidID when the store
  /// has no unit with that ID.
  KVLStorageUnit* GetUnit(KVLID id);
  /// Whether the store has a unit with `id`.
  bool HasUnit(KVLID id) const;
  /// The IDs of all units, also those nobody references, in ascending order.
  std::vector<KVLID> UnitIDs() const;
  /// The number of units.
  std::size_t UnitCount() const;
  /// The IDs of the units whose reference count is not 0, in ascending
  /// order: a draft that closes cleanly finds none.
  std::vector<KVLID> UnitsStillReferenced() const;
  /// The IDs of the units reachable from `roots` through strong references,
  /// the roots included (IDs the store does not have are left out): the
  /// units a save keeps. A weak reference keeps nothing.
  /// In ascending order.
  std::vector<KVLID> ReachableFrom(const std::vector<KVLID>& roots) const;
  /// The place of the unit with `id` among the units in ascending ID order
  /// (0 for the lowest), or nothing when the store has no such unit. A
  /// unit's place never changes: units are only ever added, above every ID
  /// in use. Takes constant time while IDs have no gaps.
  std::optional<std::size_t> PlaceOf(KVLID id) const;
  /// What the unit with `id` holds; valid until the unit changes. Raises
  /// kKVLErrInvalidID when the store has no unit with that ID.
  const UnitContent& ContentOf(KVLID id) const;

  /// Opens a clone of this store's units into `destination` (possibly this
  /// store's own draft) and answers its key; keys start at 1 and are never
  /// reused. The destination's units are made by its CreateStorageUnit and
  /// must come from a UnitStore. The destination must stay open until the
  /// key is ended or aborted.
  /// Raises kKVLErrIllegalNullInput for a null destination and
  /// kKVLErrOutOfRange when every key has been used.
  KVLDraftKey BeginClone(KVLDraft* destination);
  /// Closes `key`, re-pointing the references of its copies (see
  /// KVLStorageUnit.h). Raises kKVLErrCloneKey when `key` is not open.
  void EndClone(KVLDraftKey key);
  /// Closes `key` without re-pointing: the copies keep their properties and
  /// values, and every reference they took over from their originals is
  /// dropped. Raises kKVLErrCloneKey when `key` is not open.
  void AbortClone(KVLDraftKey key);

  /// Sets the metadata entry `key` to `value`.
  void SetMeta(const std::string& key, const std::string& value);
  /// The metadata entry `key`, if set.
  std::optional<std::string> GetMeta(const std::string& key) const;
  /// All metadata entries, ordered by key.
  const std::map<std::string, std::string>& Meta() const;

  /// Asserts each store invariant [S1]..[S10] (UnitStore.cpp) over the
  /// whole store and its units, with a message naming it. Does nothing in a
  /// build without asserts. Built with KELVORA_CHECK_INVARIANTS, the store
  /// calls it after each of its own changes, and a unit checks itself after
  /// each of its.
  void CheckInvariants() const;

  /// Puts units read from a document, with their IDs in ascending order
  /// (asserted), and the document's metadata into this store, which must be
  /// empty (asserted). New IDs continue above the largest ID restored. The
  /// caller has checked that the contents keep the store's invariants
  /// (UnitStore.cpp).
  void Restore(std::vector<std::pair<KVLID, UnitContent>> units,
               std::map<std::string, std::string> meta);

private:
  friend class StorageUnit;

  /// A unit copied under a key, with the reference numbers it took over from
  /// its original; those still name units of this store until the key ends.
  struct CopyRecord {
    StorageUnit* copy;
    std::vector<KVLStorageUnitRef> takenOver;
  };
  struct CloneState {
    KVLDraft* destination;
    std::map<KVLID, CopyRecord> copies; ///< by the original's ID
  };

  StorageUnit& UnitWithID(KVLID id) const;
  /// The unit with `id`, or null.
  StorageUnit* FindUnit(KVLID id) const;
  CloneState& OpenClone(KVLDraftKey key);
  StorageUnit& CloneUnit(KVLDraftKey key, StorageUnit& original, KVLDraft* destination);
  void CloneUnitInto(KVLDraftKey key, StorageUnit& original, StorageUnit& destination);
  StorageUnit& RecordNewCopy(CloneState& clone, KVLID originalID);
  void CopyStrongTargets(CloneState& clone, KVLID originalID);
  CloneState TakeClone(KVLDraftKey key);
  /// Notes `copy` as one of `clone`'s, made from the unit `originalID`.
  void RecordCopy(CloneState& clone, KVLID originalID, StorageUnit& copy);
  /// Runs `step`, a clone step, and answers what it answers; [S7] is
  /// checked only once it is done.
  template <class Step> decltype(auto) WhileCopying(Step step);
  /// Runs CheckInvariants when built with KELVORA_CHECK_INVARIANTS, while
  /// the store holds at most kSelfCheckedSize units (support/SelfCheck.h).
  void CheckAfterChange() const;

  KVLSession* fSession;
  KVLDraft* fDraft;
  // Units never go before the store does: a deque makes them in blocks of
  // its own, where they never move, without an allocation of each's own.
  std::deque<StorageUnit> fUnits; // ascending IDs [S10]
  std::vector<KVLID> fIDs;   // fUnits' IDs, place by place: a unit is found without touching it
  std::uint64_t fNextID = 1; ///< wider than an ID, so it cannot wrap [S1]
  std::map<KVLDraftKey, CloneState> fClones;
  std::uint64_t fNextKey = 1; ///< [S8]
  /// How many units of this store are copies under a key still open, in
  /// this store or another: their references may name the source's units [S6].
  std::size_t fCopiesUnderOpenKeys = 0;
  /// Whether a CloneTo or CloneInto is under way: [S7] holds once it returns.
  bool fCopying = false;
  std::map<std::string, std::string> fMeta;
};
