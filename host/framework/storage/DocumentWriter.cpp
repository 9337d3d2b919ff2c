//===- framework/storage/DocumentWriter.cpp - Saving a document -------------===//
//
// Relies on the format invariants [F1]..[F11] at the top of DocumentFile.cpp
// and the store invariants [S1]..[S10] at the top of UnitStore.cpp.
//
//===----------------------------------------------------------------------===//
#include "framework/storage/DocumentFile.h"

#include "framework/storage/DocumentFileInternals.h"
#include "framework/storage/DocumentSchema.h"
#include "framework/storage/SqliteDatabase.h"
#include "framework/storage/UnitStore.h"
#include "kvl/KVLError.h"
#include "support/AtomicFile.h"
#include "support/Text.h"

#include <cassert>
#include <optional>
#include <string>
#include <vector>

namespace {

/// weak, and is written as dropped so that every target is a unit of the
/// document [F6] and the number stays taken [S5].
void WriteUnits(Database& db, const UnitStore& store, const std::vector<KVLID>& saved) {
  std::vector<bool> savedAt(store.UnitCount()); // by the unit's place: no search per reference
  for (KVLID id : saved)
    savedAt[*store.PlaceOf(id)] = true;
  const auto isSaved = [&](KVLID id) {
    const std::optional<std::size_t> place = store.PlaceOf(id);
    return place && savedAt[*place];
  };
  Statement unitRow(db, "INSERT INTO storage_unit(id) VALUES (?1)");
  Statement propertyRow(db, "INSERT INTO property(su, pos, name) VALUES (?1, ?2, ?3)");
  Statement valueRow(
      db, "INSERT INTO value(su, prop_pos, pos, type, data) VALUES (?1, ?2, ?3, ?4, ?5)");
  Statement refRow(db, "INSERT INTO su_ref(su, ref, target, strong) VALUES (?1, ?2, ?3, ?4)");
  for (KVLID id : saved) {
    const UnitContent& content = store.ContentOf(id);
    unitRow.Bind(1, std::int64_t{id});
    unitRow.Run();
    for (std::size_t p = 0; p < content.properties.size(); ++p) {
      const UnitProperty& property = content.properties[p];
      const auto propertyPos = static_cast<std::int64_t>(p + 1); // [F3]
      propertyRow.Bind(1, std::int64_t{id});
      propertyRow.Bind(2, propertyPos);
      propertyRow.Bind(3, property.name);
      propertyRow.Run();
      for (std::size_t v = 0; v < property.values.size(); ++v) {
        valueRow.Bind(1, std::int64_t{id});
        valueRow.Bind(2, propertyPos);
        valueRow.Bind(3, static_cast<std::int64_t>(v + 1));
        valueRow.Bind(4, property.values[v].type);
        valueRow.Bind(5, property.values[v].data);
        valueRow.Run();
      }
    }
    for (const auto& [ref, held] :
         content.references) { // dropped ones too, to keep their numbers [S5]
      const bool kept = isSaved(held.target);
      assert((kept || !held.strong || held.target == kKVLNULLID) && "a strong target is saved");
      refRow.Bind(1, std::int64_t{id});
      refRow.Bind(2, std::int64_t{ref});
      refRow.Bind(3, std::int64_t{kept ? held.target : kKVLNULLID});
      refRow.Bind(4, std::int64_t{kept && held.strong});
      refRow.Run();
    }
  }
}

void WriteMeta(Database& db, const UnitStore& store, std::int32_t formatVersion) {
  Statement metaRow(db, "INSERT INTO draft(key, value) VALUES (?1, ?2)");
  metaRow.Bind(1, std::string(kFormatKey));
  metaRow.Bind(2, std::to_string(formatVersion)); // [F1]
  metaRow.Run();
  for (const auto& [key, value] : store.Meta()) {
    metaRow.Bind(1, key);
    metaRow.Bind(2, value);
    metaRow.Run();
  }
}

void WriteDocument(Database& db, const UnitStore& store, const std::vector<KVLID>& saved) {
  // The file is thrown away if anything fails, so the journal need not
  // outlive a crash; FULL makes the data durable before the rename [F8].
  db.Execute("PRAGMA journal_mode=MEMORY");
  db.Execute("PRAGMA synchronous=FULL");
  db.Execute("BEGIN");
  db.Execute("PRAGMA application_id=" + std::to_string(kKVLDocumentApplicationID)); // [F1]
  const std::int32_t formatVersion = FormatVersionOf(store, saved);
  db.Execute("PRAGMA user_version=" + std::to_string(formatVersion));
  CreateTables(db);
  WriteUnits(db, store, saved);
  WriteMeta(db, store, formatVersion);
  db.Execute("COMMIT");
}

/// Has SQLite apply the write-ahead log or roll back the journal beside the
/// document at `target` into the file itself, and end WAL mode, so that no
/// journal stays beside it to be applied to the new document's pages [F11].
/// The document's content stays as an open reads it.
void SettleJournal(const std::string& target, const std::string& path) {
  Database db(path, target, SQLITE_OPEN_READWRITE, "cannot save over its journal");
  db.DistrustSchema();
  db.Execute("PRAGMA journal_mode=DELETE");
  db.Close(); // SQLite removes the log and its index as WAL mode ends
}

/// Raises unless the file a save wrote would open again [F8], checked
/// without reading it whole or making a part: the framework's entries of
/// the units saved (in memory) [F7], then the file as CheckWrittenRows
/// checks it.
void CheckWrittenFile(const UnitStore& store, const std::vector<KVLID>& saved,
                      const std::string& written, const std::string& path) {
  try {
    std::vector<std::pair<KVLID, const UnitContent*>> units;
    units.reserve(saved.size());
    for (KVLID id : saved)
      units.emplace_back(id, &store.ContentOf(id));
    CheckFrameworkEntries(path, store.Meta(), units);
    CheckWrittenRows(written, path, saved);
  } catch (const KVLException& failure) {
    const std::string prefix = MaskControlCharacters(path) + ": ";
    std::string why = failure.what();
    if (why.starts_with(prefix))
      why.erase(0, prefix.size());
    FailDocument(path, "not saved, what was written would not open again (" + why + ")");
  }
}

} // namespace

void CheckWrittenRows(const std::string& written, const std::string& path,
                      const std::vector<KVLID>& saved) {
  Database db(path, written, SQLITE_OPEN_READONLY, "damaged document");
  db.DistrustSchema();
  CheckSchema(db);
  {
    Statement ids(db, "SELECT id FROM storage_unit ORDER BY id");
    for (KVLID id : saved)
      if (!ids.Step() || ids.IntegerAt(0, "storage_unit.id", 1, kMaxStoredID) != id)
        DamagedDocument(path, "unit " + std::to_string(id) + " is missing");
    if (ids.Step())
      DamagedDocument(path, "it holds units the draft did not save");
    Statement dangling(db, "SELECT count(*) FROM su_ref WHERE target <> 0"
                           " AND target NOT IN (SELECT id FROM storage_unit)");
    if (dangling.Step() && dangling.IntegerAt(0, "a count", 0, kMaxStoredID) != 0)
      DamagedDocument(path, "a reference names a unit it does not hold");
  }
  db.Close(); // after its statements
}

DocumentVersion SaveDocument(const UnitStore& store, const std::string& path, ForeignFile foreign,
                             const DocumentVersion* expected,
                             const std::optional<std::vector<KVLID>>& roots) {
  if (store.GetMeta(std::string(kFormatKey)))
    FailDocument(path, "the metadata key \"format\" is reserved for the format version");
  try {
    AtomicFile file(path);
    const Inspection existing = Inspect(file.Target());
    if (existing.kind == FileKind::kUnusable)
      FailDocument(path, existing.problem);
    if (existing.kind == FileKind::kForeign && foreign == ForeignFile::kRefuse)
      FailDocument(path, "refusing to overwrite, " + existing.problem);
    // [F9]; a deleted file holds no change to keep.
    if (expected && existing.kind != FileKind::kMissing &&
        VersionOfFile(file.Target()) != *expected)
      FailDocument(path,
                   "changed on disk since it was opened or saved; not saved, to keep the other "
                   "change (save under another name)");
    if (existing.kind == FileKind::kDocument)
      file.SetPermissions(existing.permissions);
    if (existing.kind == FileKind::kDocument && HasJournal(file.Target(), existing))
      SettleJournal(file.Target(), path); // [F11]
    const std::vector<KVLID> saved =
        roots ? store.ReachableFrom(*roots) : store.UnitIDs(); // ascending
    {
      Database db(path, file.TemporaryName(), SQLITE_OPEN_READWRITE, "cannot save");
      WriteDocument(db, store, saved);
      db.Close();
    }
#ifdef KELVORA_CHECK_INVARIANTS
    CheckInvariants(file.TemporaryName());
#endif
    CheckWrittenFile(store, saved, file.TemporaryName(), path); // [F8]
    const DocumentVersion written = VersionOfFile(file.TemporaryName());
    file.Commit(); // [F8]
    return written;
  } catch (const AtomicFileError& failure) { FailDocument(path, failure.what()); }
}
