//===- framework/storage/UnitNotes.h - Notes on units, held beyond memory -===//
///
/// \file
/// A few texts noted per unit ID, for a reader that must not hold what it
/// learns of a document whole (`kelvora dump`): the notes live in a private
/// temporary SQLite database, so what memory holds is its page cache
/// (kCacheBytes) whatever the number of units and the length of the texts;
/// beyond that they go to a file of the system's temporary folder, removed
/// with the notes. A field keeps the first text noted for it.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "kvl/KVLTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class UnitNotes {
public:
  /// The most fields a unit's notes may have.
  static constexpr int kMaxFields = 8;
  /// What the notes hold in memory at most, in bytes (SQLite's page cache).
  static constexpr std::int64_t kCacheBytes = std::int64_t{2} << 20;

  /// Notes of `fields` fields per unit (1 .. kMaxFields), none noted yet.
  /// Raises a document error of `path` ("PATH: cannot keep notes on its
  /// units: ...") when the database cannot be made, and so does every call
  /// below that fails (such as a full temporary folder).
  UnitNotes(const std::string& path, int fields);
  ~UnitNotes();
  UnitNotes(const UnitNotes&) = delete;
  UnitNotes& operator=(const UnitNotes&) = delete;

  /// Notes `text` as field `field` (0 .. fields - 1) of unit `id`, unless
  /// that field of the unit holds a text already.
  void NoteOnce(KVLID id, int field, std::string_view text);
  /// The fields of unit `id` in order, nothing for those not noted.
  std::vector<std::optional<std::string>> NotesOf(KVLID id);

private:
  struct Opened;
  std::unique_ptr<Opened> fOpened;
};
