//===- framework/storage/DocumentReader.cpp - Opening a document ------------===//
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
#include "framework/DocumentForm.h"
#include "framework/Limits.h"
#include "support/AtomicFile.h"
#include "support/Text.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// The metadata; its format entry must name the header's format version,
/// which the caller has found readable [F1].
std::map<std::string, std::string> ReadMeta(Database& db) {
  Statement version(db, "PRAGMA user_version");
  const std::int64_t formatVersion =
      version.Step() ? version.IntegerAt(0, "the format version", 0, kMaxStoredID) : 0;
  Statement rows(db, "SELECT key, value FROM draft");
  std::map<std::string, std::string> meta;
  std::optional<std::string> format;
  while (rows.Step()) {
    std::string key = rows.TextAt(0, "a metadata key");
    std::string value = rows.TextAt(1, "a metadata value");
    if (key == kFormatKey)
      format = std::move(value);
    else
      meta.emplace(std::move(key), std::move(value));
  }
  if (format != std::to_string(formatVersion)) // [F1]
    DamagedDocument(db.Path(), "the format entry does not say " + std::to_string(formatVersion));
  return meta;
}

/// The units being read, in ascending ID order. Rows are read in the order
/// the file keeps them, which for a document this program wrote is the order
/// of their keys: each row then goes straight into its unit. Rows in another
/// order, or rows that break a rule, make the table be read again, sorted
/// first, and that reading gives the verdict, so the first fault in key
/// order is the one reported. Every rule of [F3]-[F6] is checked on the rows
/// as they are taken, never by a query of its own.
/// The units a reading takes: every one, or those whose IDs lie above
/// `after` and up to `upTo`, with every row whose unit ID lies there. The
/// bounds compare as SQLite compares, so ranges that meet leave no row out,
/// whatever type a damaged row's unit ID has.
struct UnitRange {
  std::optional<std::int64_t> after, upTo;
  bool IsWhole() const { return !after && !upTo; }
};

/// The reference rows: su, ref, target, strong.
constexpr const char* kReferenceRows = "SELECT su, ref, target, strong FROM su_ref";

/// The reference a row of kReferenceRows of unit `su` holds, checked [F5]
/// [F6]: a dropped one is weak [S5].
std::pair<KVLStorageUnitRef, HeldRef> ReferenceAt(const Database& db, const Statement& row,
                                                  std::int64_t su) {
  const auto ref = static_cast<KVLStorageUnitRef>(row.IntegerAt(1, "su_ref.ref", 1, kMaxStoredID));
  const auto target = static_cast<KVLID>(row.IntegerAt(2, "su_ref.target", 0, kMaxStoredID));
  const bool strong = row.IntegerAt(3, "su_ref.strong", 0, 1) == 1;
  if (target == kKVLNULLID && strong)
    DamagedDocument(db.Path(), "reference " + std::to_string(ref) + " of unit " +
                                   std::to_string(su) + " is dropped but strong");
  return {ref, HeldRef{target, strong}};
}

class UnitsRead {
public:
  /// With `keepReferences` false, the reference rows are checked as they
  /// come and left in the file: the units read hold none.
  explicit UnitsRead(Database& db, UnitRange range = {}, bool keepReferences = true)
      : fDb(db), fRange(range), fKeepReferences(keepReferences) {}

  /// Reads the units and all their rows, checking each, in the order of
  /// the tables: so the fault reported is the one opening reports.
  void ReadAll() {
    ReadIDs();
    ReadProperties();
    ReadValues();
    ReadReferences();
  }

  void ReadProperties() {
    if (!StreamProperties()) {
      for (auto& unit : fUnits)
        unit.second.properties.clear();
      ReadPropertiesSorted();
    }
  }

  void ReadValues() {
    if (!StreamValues()) {
      for (auto& unit : fUnits)
        for (UnitProperty& property : unit.second.properties)
          property.values = ValueList();
      ReadValuesSorted();
    }
  }

  void ReadIDs() {
    // Room for every unit at once: growing by doubling would leave the
    // smaller blocks behind as free heap, and the last one freed would move
    // the allocator to take every later block of that size from the heap.
    Statement count = Rows("SELECT count(*) FROM storage_unit", "id");
    if (count.Step())
      fUnits.reserve(
          static_cast<std::size_t>(count.IntegerAt(0, "the unit count", 0, kMaxStoredID)));
    Statement rows = Rows("SELECT id FROM storage_unit", "id");
    while (rows.Step())
      fUnits.emplace_back(static_cast<KVLID>(rows.IntegerAt(0, "storage_unit.id", 1, kMaxStoredID)),
                          UnitContent{});
    SortByKey(fUnits, [](const auto& unit) { return unit.first; });
    for (std::size_t n = 1; n < fUnits.size(); ++n)
      if (fUnits[n - 1].first == fUnits[n].first)
        DamagedDocument(fDb.Path(), "two units have the ID " + std::to_string(fUnits[n].first));
  }

  void ReadPropertiesSorted() {
    struct Row {
      std::int64_t su, pos;
      InternedText name;
    };
    std::vector<Row> rows;
    Statement statement = Rows("SELECT su, pos, name FROM property", "su");
    while (statement.Step())
      rows.push_back({statement.IntegerAt(0, "property.su", 1, kMaxStoredID),
                      statement.IntegerAt(1, "property.pos", 1, kMaxStoredID),
                      statement.InternedTextAt(2, "property.name")});
    SortByKey(rows, [](const Row& row) { return std::pair(row.su, row.pos); });
    for (std::size_t first = 0; first < rows.size();) {
      const std::int64_t su = rows[first].su;
      auto& properties = UnitOfRow(su, "property").properties;
      std::size_t end = first;
      while (end < rows.size() && rows[end].su == su)
        ++end;
      properties.reserve(end - first); // an open document is mostly units: no spare room
      for (end = first; end < rows.size() && rows[end].su == su; ++end) {
        if (rows[end].pos != static_cast<std::int64_t>(properties.size()) + 1)
          DamagedDocument(fDb.Path(), "the properties of unit " + std::to_string(su) +
                                          " are not numbered 1, 2, 3, ..."); // [F3]
        properties.push_back(UnitProperty{rows[end].name, {}});
      }
      if (HasRepeats(properties, [](const UnitProperty& property) { return property.name; }))
        DamagedDocument(fDb.Path(), "a unit has two properties of the same name"); // [F6] [S3]
      first = end;
    }
  }

  void ReadValuesSorted() {
    struct Row {
      std::int64_t su, property, pos;
      UnitValue value;
    };
    std::vector<Row> rows;
    Statement statement = ValueRows();
    while (statement.Step()) {
      const std::int64_t su = statement.IntegerAt(0, "value.su", 1, kMaxStoredID);
      const std::int64_t property = statement.IntegerAt(1, "value.prop_pos", 1, kMaxStoredID);
      rows.push_back({su, property, statement.IntegerAt(2, "value.pos", 1, kMaxStoredID),
                      UnitValue{statement.InternedTextAt(3, "value.type"),
                                DataAt(statement, LikelyAt(fDataAt, fUnlikelyData, property))}});
    }
    SortByKey(rows, [](const Row& row) { return std::tuple(row.su, row.property, row.pos); });
    for (std::size_t first = 0; first < rows.size();) {
      const std::int64_t su = rows[first].su, property = rows[first].property;
      auto& properties = UnitOfRow(su, "value").properties;
      if (property > static_cast<std::int64_t>(properties.size()))
        DamagedDocument(fDb.Path(), "a value of property " + std::to_string(property) +
                                        " of unit " + std::to_string(su) +
                                        ", which does not exist"); // [F4]
      auto& values = properties[static_cast<std::size_t>(property - 1)].values;
      std::size_t end = first;
      while (end < rows.size() && rows[end].su == su && rows[end].property == property)
        ++end;
      values.reserve(values.size() + (end - first));
      for (end = first; end < rows.size() && rows[end].su == su && rows[end].property == property;
           ++end) {
        if (rows[end].pos != static_cast<std::int64_t>(values.size()) + 1)
          DamagedDocument(fDb.Path(), "the values of property " + std::to_string(property) +
                                          " of unit " + std::to_string(su) +
                                          " are not numbered 1, 2, 3, ..."); // [F3]
        values.push_back(std::move(rows[end].value));
      }
      if (HasRepeats(values, [](const UnitValue& value) { return value.type; }))
        DamagedDocument(fDb.Path(), "a property has two values of the same type"); // [F6] [S3]
      first = end;
    }
  }

  void ReadReferences() {
    // Rows left in the file come in key order, so a number listed twice
    // comes twice in a row.
    Statement rows = Rows(kReferenceRows, "su", fKeepReferences ? "" : " ORDER BY su, ref");
    std::pair<std::int64_t, std::int64_t> before{0, 0};
    while (rows.Step()) {
      const std::int64_t su = rows.IntegerAt(0, "su_ref.su", 1, kMaxStoredID);
      auto& references = UnitOfRow(su, "su_ref").references;
      const auto [ref, held] = ReferenceAt(fDb, rows, su);
      const auto [target, strong] = held;
      const auto which = [&, ref = ref] {
        return "reference " + std::to_string(ref) + " of unit " + std::to_string(su);
      };
      if (target != kKVLNULLID && !Exists(target))
        DamagedDocument(fDb.Path(), which() + " names unit " + std::to_string(target) +
                                        ", which does not exist"); // [F6] [S6]
      // Rows come by number within a unit, so each goes at the end.
      const bool twice = fKeepReferences ? !references.emplace(ref, held)
                                         : std::pair(su, std::int64_t{ref}) == before;
      if (twice)
        DamagedDocument(fDb.Path(), which() + " is listed twice");
      before = {su, ref};
    }
  }

  /// The units read so far, in ascending ID order.
  const std::vector<std::pair<KVLID, UnitContent>>& Units() const { return fUnits; }
  std::vector<std::pair<KVLID, UnitContent>> Take() { return std::move(fUnits); }

private:
  /// The rows `select` gives whose unit ID, in `column`, lies in the range
  /// (parameters ?2 and ?3), in the `order` given; every row of the table
  /// for the whole range.
  Statement Rows(const std::string& select, const char* column, const char* order = "") {
    std::string sql = select;
    if (fRange.after)
      sql += std::string(" WHERE ") + column + " > ?2";
    if (fRange.upTo)
      sql += std::string(fRange.after ? " AND " : " WHERE ") + column + " <= ?3";
    sql += order;
    Statement rows(fDb, sql.c_str());
    if (fRange.after)
      rows.Bind(2, *fRange.after);
    if (fRange.upTo)
      rows.Bind(3, *fRange.upTo);
    return rows;
  }

  /// Whether the document has a unit `id`: among those read, or, for a
  /// range, in the file (units of one batch mostly refer to the same few).
  bool Exists(KVLID id) {
    if (Find(id) || id == fKnownBeyond)
      return true;
    if (fRange.IsWhole())
      return false;
    Statement unit(fDb, "SELECT 1 FROM storage_unit WHERE id = ?1");
    unit.Bind(1, std::int64_t{id});
    if (!unit.Step())
      return false;
    fKnownBeyond = id;
    return true;
  }

  /// The value rows: su, prop_pos, pos, type, then the data only when its
  /// length is at most kMaxStoredValueBytes, and that length. SQLite tells a
  /// blob's length from the row's header, so a huge value is refused before
  /// a byte of it is read [F5] (data that is no blob is damage anyway).
  Statement ValueRows() {
    Statement rows = Rows("SELECT su, prop_pos, pos, type,"
                          " CASE WHEN length(data) <= ?1 THEN data END, length(data) FROM value",
                          "su");
    rows.Bind(1, std::int64_t{kMaxStoredValueBytes});
    return rows;
  }

  /// The data of a row of ValueRows, checked for its size first.
  ValueBytes DataAt(const Statement& rows, ValueBytes& likely) const {
    const std::int64_t size =
        rows.IntegerAt(5, "the size of value.data", 0, std::numeric_limits<std::int64_t>::max());
    if (size > kMaxStoredValueBytes)
      DamagedDocument(fDb.Path(),
                      "value " + std::to_string(rows.IntegerAt(2, "value.pos", 1, kMaxStoredID)) +
                          " of property " +
                          std::to_string(rows.IntegerAt(1, "value.prop_pos", 1, kMaxStoredID)) +
                          " of unit " +
                          std::to_string(rows.IntegerAt(0, "value.su", 1, kMaxStoredID)) + " is " +
                          std::to_string(size) + " bytes; a stored value is at most " +
                          std::to_string(kMaxStoredValueBytes));
    return rows.BlobAt(4, "value.data", likely);
  }

  /// Takes the property rows as they come; answers false, leaving rows
  /// taken in their units, at the first row out of key order or against a
  /// rule.
  bool StreamProperties() {
    Statement rows = Rows("SELECT su, pos, name FROM property", "su");
    UnitContent* unit = nullptr;
    std::int64_t su = 0;
    std::size_t expected = 0; // the property count of the unit before: most units are alike
    while (rows.Step()) {
      const std::int64_t rowSu = rows.IntegerAt(0, "property.su", 1, kMaxStoredID);
      const std::int64_t pos = rows.IntegerAt(1, "property.pos", 1, kMaxStoredID);
      const InternedText name =
          rows.InternedTextAt(2, "property.name", LikelyAt(fNameAt, fUnlikelyText, pos));
      if (rowSu != su) {
        if (rowSu < su || (unit && !PropertiesComplete(*unit, expected)))
          return false;
        su = rowSu;
        unit = Find(static_cast<KVLID>(su));
        if (!unit)
          return false;
        unit->properties.reserve(expected);
      }
      if (pos != static_cast<std::int64_t>(unit->properties.size()) + 1) // [F3]
        return false;
      unit->properties.push_back(UnitProperty{name, {}});
    }
    return !unit || PropertiesComplete(*unit, expected);
  }

  /// Whether the properties of `unit`, all read, have distinct names [F6];
  /// gives back room beyond them and notes their count in `count`.
  bool PropertiesComplete(UnitContent& unit, std::size_t& count) {
    if (unit.properties.capacity() > unit.properties.size())
      unit.properties.shrink_to_fit(); // an open document is mostly units: no spare room
    count = unit.properties.size();
    return !HasRepeats(unit.properties, [](const UnitProperty& property) { return property.name; });
  }

  /// As StreamProperties, for the value rows.
  bool StreamValues() {
    Statement rows = ValueRows();
    UnitContent* unit = nullptr;
    ValueList* values = nullptr;
    std::int64_t su = 0, property = 0;
    const auto distinct = [this](const ValueList* list) {
      return !list || !HasRepeats(*list, [](const UnitValue& value) { return value.type; });
    };
    while (rows.Step()) {
      const std::int64_t rowSu = rows.IntegerAt(0, "value.su", 1, kMaxStoredID);
      const std::int64_t rowProperty = rows.IntegerAt(1, "value.prop_pos", 1, kMaxStoredID);
      const std::int64_t pos = rows.IntegerAt(2, "value.pos", 1, kMaxStoredID);
      UnitValue value{
          rows.InternedTextAt(3, "value.type", LikelyAt(fTypeAt, fUnlikelyText, rowProperty)),
          DataAt(rows, LikelyAt(fDataAt, fUnlikelyData, rowProperty))};
      if (rowSu != su || rowProperty != property) {
        if (std::pair(rowSu, rowProperty) < std::pair(su, property) || !distinct(values))
          return false;
        if (rowSu != su && !(unit = Find(static_cast<KVLID>(rowSu))))
          return false;
        su = rowSu;
        property = rowProperty;
        if (property > static_cast<std::int64_t>(unit->properties.size())) // [F4]
          return false;
        values = &unit->properties[static_cast<std::size_t>(property - 1)].values;
      }
      if (pos != static_cast<std::int64_t>(values->size()) + 1) // [F3]
        return false;
      values->push_back(std::move(value));
    }
    return distinct(values);
  }

  /// The text or bytes a row at place `place` of a unit or property likely
  /// has: what the row at that place had last, or `beyond` for a place past
  /// those kept. Units of one kind hold the same names in the same order,
  /// and mostly the same values.
  template <class T> static T& LikelyAt(std::vector<T>& items, T& beyond, std::int64_t place) {
    constexpr std::int64_t kPlaces = 64;
    if (place > kPlaces)
      return beyond;
    if (place > static_cast<std::int64_t>(items.size()))
      items.resize(static_cast<std::size_t>(place));
    return items[static_cast<std::size_t>(place - 1)];
  }

  /// Sorts `rows` by `key` unless they are in that order already.
  template <class Row, class Key> static void SortByKey(std::vector<Row>& rows, Key key) {
    auto before = [&](const Row& a, const Row& b) { return key(a) < key(b); };
    if (!std::is_sorted(rows.begin(), rows.end(), before))
      std::stable_sort(rows.begin(), rows.end(), before);
  }

  /// Whether two of `items` have the same interned `key`.
  template <class Items, class Key> bool HasRepeats(const Items& items, Key key) {
    if (items.size() < 2)
      return false;
    fScratch.clear();
    for (const auto& item : items)
      fScratch.push_back(key(item));
    std::sort(fScratch.begin(), fScratch.end(),
              [](InternedText a, InternedText b) { return a.Before(b); });
    return std::adjacent_find(fScratch.begin(), fScratch.end()) != fScratch.end();
  }

  /// The unit with `id`, or null. A document's IDs mostly run without gaps,
  /// so the unit is looked for first at the place its ID gives it.
  UnitContent* Find(KVLID id) {
    if (fUnits.empty() || id < fUnits.front().first)
      return nullptr;
    const std::size_t place = id - fUnits.front().first;
    if (place < fUnits.size() && fUnits[place].first == id)
      return &fUnits[place].second;
    auto found =
        std::lower_bound(fUnits.begin(), fUnits.end(), id,
                         [](const auto& unit, KVLID wanted) { return unit.first < wanted; });
    return found != fUnits.end() && found->first == id ? &found->second : nullptr;
  }

  UnitContent& UnitOfRow(std::int64_t id, const char* table) {
    UnitContent* unit = Find(static_cast<KVLID>(id));
    if (!unit)
      DamagedDocument(fDb.Path(), std::string("a ") + table + " row of unit " + std::to_string(id) +
                                      ", which does not exist"); // [F4]
    return *unit;
  }

  Database& fDb;
  const UnitRange fRange;
  const bool fKeepReferences;
  KVLID fKnownBeyond = kKVLNULLID; // a unit outside the range known to exist
  std::vector<std::pair<KVLID, UnitContent>> fUnits; // ascending IDs
  std::vector<InternedText> fScratch;
  std::vector<InternedText> fNameAt, fTypeAt; // by property place, by value's property place
  std::vector<ValueBytes> fDataAt;            // by value's property place
  InternedText fUnlikelyText;                 // for places beyond those
  ValueBytes fUnlikelyData;
};

/// A copy of a document and its journals in a folder of its own under the
/// system's temporary folder, removed with the object: SQLite may apply the
/// write-ahead log or roll back the journal there, never beside the
/// document [F11].
class PrivateCopy {
public:
  explicit PrivateCopy(const std::string& path) {
    std::string folder = (fs::temp_directory_path() / "kelvora-open-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
      FailDocument(path,
                   std::string("cannot copy it to read its journal: ") + std::strerror(errno));
    fFolder = folder;
    fCopy = (fFolder / "document").string();
    std::error_code error;
    fs::copy_file(path, fCopy, error);
    for (const char* suffix : {"-wal", "-journal"})
      if (!error && fs::exists(SidecarOf(path, suffix)))
        fs::copy_file(SidecarOf(path, suffix), fCopy + suffix, error);
    if (error)
      FailDocument(path, "cannot copy it to read its journal: " + error.message());
  }
  ~PrivateCopy() {
    std::error_code ignored;
    fs::remove_all(fFolder, ignored);
  }
  PrivateCopy(const PrivateCopy&) = delete;
  PrivateCopy& operator=(const PrivateCopy&) = delete;

  const std::string& File() const { return fCopy; }

private:
  fs::path fFolder;
  std::string fCopy;
};

/// The metadata of the opened document `db`, once its tables are a
/// document's [F2].
std::map<std::string, std::string> CheckedMeta(Database& db) {
  db.DistrustSchema();
  CheckSchema(db);
  return ReadMeta(db);
}

/// Refuses what is not a document before a row of it is read: a save's
/// temporary file, a file that is not a document, another format [F1].
/// Answers what the file is.
Inspection InspectToRead(const std::string& path) {
  // A killed save's file may look whole; it is never taken for the document.
  if (AtomicFile::IsTemporaryName(fs::path(path).filename().string()))
    FailDocument(
        path,
        "the temporary file of an unfinished save, not a document (the next save removes it)");
  const Inspection file = Inspect(path);
  if (file.kind != FileKind::kDocument)
    FailDocument(path, file.problem);
  if (!IsReadableFormatVersion(file.formatVersion)) // [F1]
    FailDocument(path, "unknown format version " + std::to_string(file.formatVersion));
  return file;
}

} // namespace

void ReadDocumentFile(UnitStore& store, const std::string& file, const std::string& shown,
                      bool recover) {
  Database db(shown, file, recover ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY,
              "damaged document");
  std::map<std::string, std::string> meta = CheckedMeta(db);
  UnitsRead units(db);
  units.ReadAll();
  CheckFrameworkEntries(shown, meta, units.Units());
  db.Close();
#ifdef KELVORA_CHECK_INVARIANTS
  CheckInvariants(file);
#endif
  store.Restore(units.Take(), std::move(meta)); // the rows keep the store invariants [F3]..[F6]
}

DocumentVersion LoadDocument(UnitStore& store, const std::string& path) {
  if (store.UnitCount() != 0 || !store.Meta().empty())
    FailDocument(path, "cannot load into a store that is not empty");
  const Inspection file = InspectToRead(path);
  // Taken before a row is read: a file replaced while it is read is then
  // seen as changed.
  const DocumentVersion version = VersionOfFile(path);
  if (HasJournal(path, file)) {
    const PrivateCopy copy(path);
    ReadDocumentFile(store, copy.File(), path, true); // [F11]
  } else {
    ReadDocumentFile(store, path, path);
  }
  return version;
}

//===-- A document read a batch of units at a time -------------------------===//

struct DocumentUnits::Opened {
  explicit Opened(const std::string& path) : Opened(path, InspectToRead(path)) {}
  Opened(const std::string& path, const Inspection& file)
      : shown(path), formatVersion(file.formatVersion),
        copy(HasJournal(path, file) ? new PrivateCopy(path) : nullptr),
        db(path, copy ? copy->File() : path, copy ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY,
           "damaged document"),
        meta(CheckedMeta(db)) {}

  const std::string shown;
  const std::int32_t formatVersion;        // [F1]
  const std::unique_ptr<PrivateCopy> copy; // [F11]
  Database db;
  const std::map<std::string, std::string> meta;
  std::optional<Statement> findReference; // prepared once: the dump asks for one per line
};

DocumentUnits::DocumentUnits(const std::string& path) : fOpened(std::make_unique<Opened>(path)) {
  // Rows are read by unit through the tables' indexes, which opening never
  // reads: an index that does not match its table would show other rows.
  Statement check(fOpened->db, "PRAGMA integrity_check(1)");
  if (check.Step() && check.TextAt(0, "the integrity check") != "ok")
    DamagedDocument(path, "its database structure is damaged (" +
                              check.TextAt(0, "the integrity check") + ")");
  // The reference rows are checked and left in the file: a unit may hold
  // as many as the document has frames, and [F7] looks at none.
  const std::map<std::string, std::string> noMeta;
  ForEachUnit(
      [&](KVLID id, const UnitContent& content) {
        CheckFrameworkEntries(fOpened->shown, noMeta, std::vector{std::pair(id, &content)}); // [F7]
      },
      References::kLeftInTheFile);
  std::vector<std::pair<KVLID, UnitContent>> windows;
  if (auto entry = fOpened->meta.find(kWindowsKey); entry != fOpened->meta.end())
    if (std::optional<std::uint32_t> id = ParseDecimalID(entry->second))
      if (std::optional<UnitContent> unit = ReadUnit(*id, References::kLeftInTheFile))
        windows.emplace_back(*id, std::move(*unit));
  CheckFrameworkEntries(fOpened->shown, fOpened->meta, windows); // [F7]
#ifdef KELVORA_CHECK_INVARIANTS
  CheckInvariants(fOpened->copy ? fOpened->copy->File() : path);
#endif
}

DocumentUnits::~DocumentUnits() = default;

const std::map<std::string, std::string>& DocumentUnits::Meta() const { return fOpened->meta; }

std::int32_t DocumentUnits::FormatVersion() const { return fOpened->formatVersion; }

namespace {

/// Where a batch of the units in `range` must end so that their values
/// take at most DocumentUnits::kBatchBytes: the last unit that fits, or
/// the first unit with values when it alone holds more; nothing when all
/// of them fit. The sizes come from the rows' headers, not their bytes.
std::optional<std::int64_t> LastUnitWithinBytes(Database& db, UnitRange range) {
  std::string sql = "SELECT su, sum(length(data)) FROM value WHERE su > ?1";
  sql += range.upTo ? " AND su <= ?2" : "";
  sql += " GROUP BY su ORDER BY su";
  Statement sizes(db, sql.c_str());
  sizes.Bind(1, range.after.value_or(0));
  if (range.upTo)
    sizes.Bind(2, *range.upTo);
  std::int64_t held = 0;
  std::optional<std::int64_t> last;
  while (sizes.Step()) {
    const std::int64_t su = sizes.IntegerAt(0, "value.su", 1, kMaxStoredID);
    held += sizes.IntegerAt(1, "the size of value.data", 0,
                            std::numeric_limits<std::int64_t>::max() / 2);
    if (held > DocumentUnits::kBatchBytes)
      return last ? last : su;
    last = su;
  }
  return std::nullopt;
}

} // namespace

void DocumentUnits::ForEachUnit(const std::function<void(KVLID, const UnitContent&)>& each,
                                References references) {
  Database& db = fOpened->db;
  for (std::optional<std::int64_t> after;;) {
    // The last ID of this batch; none when the batch holds the last units,
    // so that it takes every row above the one before.
    std::string last = "SELECT id FROM storage_unit";
    last += after ? " WHERE id > ?2" : "";
    last += " ORDER BY id LIMIT 1 OFFSET ?1";
    Statement lastID(db, last.c_str());
    lastID.Bind(1, kBatch - 1);
    if (after)
      lastID.Bind(2, *after);
    std::optional<std::int64_t> upTo;
    if (lastID.Step())
      upTo = lastID.IntegerAt(0, "storage_unit.id", 1, kMaxStoredID);
    if (std::optional<std::int64_t> full = LastUnitWithinBytes(db, {after, upTo}))
      upTo = full;
    assert((!after || !upTo || *upTo > *after) && "every batch takes a unit further");
    UnitsRead units(db, {after, upTo}, references == References::kHeld);
    units.ReadAll(); // [F3]..[F6] on the rows of the range
    for (const auto& [id, content] : units.Units())
      each(id, content);
    if (!upTo)
      return;
    after = upTo;
  }
}

std::optional<UnitContent> DocumentUnits::ReadUnit(KVLID id, References references) {
  UnitsRead units(fOpened->db, {std::int64_t{id} - 1, std::int64_t{id}},
                  references == References::kHeld);
  units.ReadAll();
  std::vector<std::pair<KVLID, UnitContent>> read = units.Take();
  if (read.empty())
    return std::nullopt;
  return std::move(read.front().second);
}

void DocumentUnits::ForEachReference(
    KVLID id, const std::function<void(KVLStorageUnitRef, const HeldRef&)>& each) {
  Statement rows(fOpened->db,
                 (std::string(kReferenceRows) + " WHERE su = ?1 ORDER BY ref").c_str());
  rows.Bind(1, std::int64_t{id});
  while (rows.Step()) {
    const auto [ref, held] = ReferenceAt(fOpened->db, rows, id);
    each(ref, held);
  }
}

std::optional<HeldRef> DocumentUnits::FindReference(KVLID id, KVLStorageUnitRef ref) {
  if (!fOpened->findReference)
    fOpened->findReference.emplace(
        fOpened->db, (std::string(kReferenceRows) + " WHERE su = ?1 AND ref = ?2").c_str());
  Statement& find = *fOpened->findReference;
  find.Bind(1, std::int64_t{id});
  find.Bind(2, std::int64_t{ref});
  std::optional<HeldRef> found;
  if (find.Step())
    found = ReferenceAt(fOpened->db, find, id).second;
  find.Reset();
  return found;
}
