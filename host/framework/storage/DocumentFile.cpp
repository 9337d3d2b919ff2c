//===- framework/storage/DocumentFile.cpp - A store as one document file --===//
//
// Format invariants, cited as [F1]..[F8] below:
//
// F1. A document is a SQLite database whose header has application_id
//     kKVLDocumentApplicationID and user_version kKVLDocumentFormatVersion,
//     and whose draft table has the entry ("format", "1").
// F2. The schema holds exactly the five tables of kTables with exactly their
//     columns (name, declared type, NOT NULL, primary key place), plus the
//     indices SQLite makes for their primary keys, and nothing else.
// F3. Positions count from 1 without gaps in document order: property.pos per
//     unit, value.pos per property of a unit.
// F4. Every property, value and su_ref row belongs to an existing unit, and
//     every value row to an existing property of it.
// F5. IDs and reference numbers are integers in 1..2^32-1, a target is 0 or
//     such an ID, strong is 0 or 1; names, types, metadata keys and values
//     are TEXT without NUL characters; data is a BLOB, possibly empty.
// F6. Rows keep the store invariants: property names unique per unit and
//     value types unique per property [S3]; a dropped reference has target 0
//     and is weak [S5]; every other target is a unit of the document [S6].
// F7. A save writes everything in one transaction into an AtomicFile, so the
//     path always holds either the old or the new document, never a mix.
// F9. A save that expects a version of the document compares it with what
//     is there while it holds the AtomicFile's directory lock, so no other
//     save of this program can replace the file between check and rename.
// F8. Nothing read from a file becomes SQL text, a path or a module name: SQL
//     is fixed text with bound parameters, and a file is read through a
//     read-only connection that trusts nothing in its schema.
//
//===----------------------------------------------------------------------===//
#include "framework/storage/DocumentFile.h"

#include "framework/storage/UnitStore.h"
#include "kvl/KVLError.h"
#include "support/AtomicFile.h"
#include "support/Text.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFormatKey = "format";
constexpr std::int64_t kMaxID = std::numeric_limits<KVLID>::max();

/// Raises the document error for `path`; control characters (from a path or
/// from names in a file) are masked so that the message stays on one line.
[[noreturn]] void Fail(const std::string& path, const std::string& what) {
  THROW(kKVLErrDocument, MaskControlCharacters(path + ": " + what));
}

[[noreturn]] void Damaged(const std::string& path, const std::string& what) {
  Fail(path, "damaged document: " + what);
}

// ---- What a file at a path is --------------------------------------------

enum class FileKind { kMissing, kUnusable, kForeign, kDocument };

struct Inspection {
  FileKind kind;
  std::string problem;            ///< why the file is not a usable document
  std::int32_t formatVersion = 0; ///< SQLite's user_version is signed
  fs::perms permissions = fs::perms::none;
};

std::uint32_t BigEndianAt(const std::array<unsigned char, 100>& header, std::size_t at) {
  return std::uint32_t{header[at]} << 24 | std::uint32_t{header[at + 1]} << 16 |
         std::uint32_t{header[at + 2]} << 8 | std::uint32_t{header[at + 3]};
}

/// Classifies the file at `path` from its status and its 100-byte SQLite
/// header, which holds the application ID at byte 68 and the user version at
/// byte 60 [F1].
Inspection Inspect(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found)
    return {FileKind::kMissing, "no such file"};
  if (error)
    return {FileKind::kUnusable, "cannot be read: " + error.message()};
  if (status.type() == fs::file_type::directory)
    return {FileKind::kUnusable, "is a directory"};
  if (status.type() != fs::file_type::regular)
    return {FileKind::kUnusable, "not a regular file"};
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return {FileKind::kUnusable, std::string("cannot be read: ") + std::strerror(errno)};
  std::array<unsigned char, 100> header{};
  in.read(reinterpret_cast<char*>(header.data()), header.size());
  const auto length = static_cast<std::size_t>(in.gcount());
  if (length == 0)
    return {FileKind::kForeign, "empty file"};
  constexpr std::string_view kMagic("SQLite format 3\0", 16);
  if (length < header.size() ||
      std::string_view(reinterpret_cast<const char*>(header.data()), 16) != kMagic)
    return {FileKind::kForeign, "not a SQLite database"};
  if (BigEndianAt(header, 68) != static_cast<std::uint32_t>(kKVLDocumentApplicationID))
    return {FileKind::kForeign, "not a Kelvora document (another application's SQLite file)"};
  return {FileKind::kDocument, "", static_cast<std::int32_t>(BigEndianAt(header, 60)),
          status.permissions()};
}

// ---- SQLite connections and statements -------------------------------------

/// A connection to one database file. `fPath` is the document's path as the
/// caller gave it, for messages; `fFailure` says what a failing call means.
class Database {
public:
  Database(const std::string& path, const std::string& file, int flags, std::string failure)
      : fPath(path), fFailure(std::move(failure)) {
    // An absolute name is never taken for a "file:" URI.
    std::error_code error;
    const std::string name = fs::absolute(file, error).string();
    if (error)
      Fail(fPath, "cannot open: " + error.message());
    // A connection lives within one call on one thread: it needs no lock of
    // its own around every call into it.
    const int rc = sqlite3_open_v2(name.c_str(), &fDb,
                                   flags | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      // No destructor runs for a constructor that raises: close here.
      const std::string reason = fDb ? sqlite3_errmsg(fDb) : sqlite3_errstr(rc);
      sqlite3_close_v2(fDb); // always SQLITE_OK for a connection without statements
      Fail(fPath, fFailure + ": cannot open: " + reason);
    }
  }
  ~Database() {
    [[maybe_unused]] const int rc = sqlite3_close_v2(fDb);
    assert(rc == SQLITE_OK && "statements are finalized before their connection closes");
  }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  /// Raises for the failed call that answered `rc`.
  [[noreturn]] void FailWith(int rc, const std::string& doing) const {
    if ((rc & 0xff) == SQLITE_NOTADB)
      Fail(fPath, "not a SQLite database");
    Fail(fPath, fFailure + ": " + doing + ": " + (fDb ? sqlite3_errmsg(fDb) : sqlite3_errstr(rc)));
  }
  void Check(int rc, const char* doing) const {
    if (rc != SQLITE_OK)
      FailWith(rc, doing);
  }
  /// Runs fixed SQL text that takes no parameters.
  void Execute(const std::string& sql) {
    Check(sqlite3_exec(fDb, sql.c_str(), nullptr, nullptr, nullptr), "exec");
  }
  /// Closes the connection, raising when SQLite reports a failure.
  void Close() {
    Check(sqlite3_close(fDb), "close");
    fDb = nullptr;
  }
  /// Makes SQL found in the file (views, triggers) unable to call functions
  /// with side effects, and forbids writes that could damage the file [F8].
  void DistrustSchema() {
    Check(sqlite3_db_config(fDb, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr), "config");
    Check(sqlite3_db_config(fDb, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr), "config");
  }
  sqlite3* Handle() const { return fDb; }
  const std::string& Path() const { return fPath; }

private:
  std::string fPath;
  std::string fFailure;
  sqlite3* fDb = nullptr;
};

/// A prepared statement of fixed SQL text; every value goes through a bound
/// parameter [F8]. SQLite copies bound text (SQLITE_TRANSIENT), so a
/// temporary may be bound; an interned text and a blob are bound in place,
/// so they must stay unchanged until the statement has run.
class Statement {
public:
  Statement(Database& db, const char* sql) : fDb(db) {
    fDb.Check(sqlite3_prepare_v2(fDb.Handle(), sql, -1, &fStatement, nullptr), "prepare");
  }
  // The result of finalize repeats the last step's failure, already raised.
  ~Statement() { sqlite3_finalize(fStatement); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Bind(int index, std::int64_t value) {
    fDb.Check(sqlite3_bind_int64(fStatement, index, value), "bind");
  }
  void Bind(int index, const std::string& text) {
    fDb.Check(sqlite3_bind_text64(fStatement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                  SQLITE_UTF8),
              "bind");
  }
  /// Binds in place: an interned text lives as long as the process.
  void Bind(int index, InternedText text) {
    fDb.Check(sqlite3_bind_text64(fStatement, index, text.str().data(), text.str().size(),
                                  SQLITE_STATIC, SQLITE_UTF8),
              "bind");
  }
  void Bind(int index, const ValueBytes& blob) {
    // A blob bound from no bytes would be NULL; the data column is NOT NULL.
    fDb.Check(blob.empty()
                  ? sqlite3_bind_zeroblob(fStatement, index, 0)
                  : sqlite3_bind_blob64(fStatement, index, blob.data(), blob.size(), SQLITE_STATIC),
              "bind");
  }
  /// Steps once; answers whether a row came.
  bool Step() {
    const int rc = sqlite3_step(fStatement);
    if (rc == SQLITE_ROW)
      return true;
    if (rc != SQLITE_DONE)
      fDb.FailWith(rc, "step");
    return false;
  }
  /// Runs a statement that returns no rows and makes it ready for new
  /// values; it keeps its bindings, and every run binds every parameter anew.
  void Run() {
    [[maybe_unused]] const bool row = Step();
    assert(!row && "Run is for statements that return no rows");
    fDb.Check(sqlite3_reset(fStatement), "reset");
  }

  // The column's value is fetched once and asked for its type and content:
  // each sqlite3_column_ call looks the column up anew.

  std::int64_t IntegerAt(int column, const char* what, std::int64_t min, std::int64_t max) const {
    sqlite3_value* cell = sqlite3_column_value(fStatement, column);
    if (sqlite3_value_type(cell) != SQLITE_INTEGER)
      Damaged(fDb.Path(), std::string(what) + " is not an integer"); // [F5]
    const std::int64_t value = sqlite3_value_int64(cell);
    if (value < min || value > max)
      Damaged(fDb.Path(), std::string(what) + " " + std::to_string(value) + " is out of range");
    return value;
  }
  std::string TextAt(int column, const char* what) const {
    return std::string(TextViewAt(column, what));
  }
  /// As TextAt, interned.
  InternedText InternedTextAt(int column, const char* what) const {
    return InternedText(TextViewAt(column, what));
  }
  /// As InternedTextAt, trying `likely` first, which becomes the text
  /// answered: comparing with the text a row like this one had costs less
  /// than interning.
  InternedText InternedTextAt(int column, const char* what, InternedText& likely) const {
    const std::string_view text = TextViewAt(column, what);
    if (likely != text)
      likely = InternedText(text);
    return likely;
  }
  /// As TextAt, the characters left where SQLite keeps them until the next step.
  std::string_view TextViewAt(int column, const char* what) const {
    sqlite3_value* cell = sqlite3_column_value(fStatement, column);
    if (sqlite3_value_type(cell) != SQLITE_TEXT)
      Damaged(fDb.Path(), std::string(what) + " is not text"); // [F5]
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(cell));
    const std::string_view value(text, static_cast<std::size_t>(sqlite3_value_bytes(cell)));
    if (value.find('\0') != std::string_view::npos)
      Damaged(fDb.Path(), std::string(what) + " holds a NUL character");
    return value;
  }
  /// The blob in `column`: a copy of `likely` when the blob holds its bytes,
  /// else the blob, which becomes `likely`. A copy of a long value shares
  /// its bytes, so the values that repeat from unit to unit are kept once.
  ValueBytes BlobAt(int column, const char* what, ValueBytes& likely) const {
    sqlite3_value* cell = sqlite3_column_value(fStatement, column);
    if (sqlite3_value_type(cell) != SQLITE_BLOB)
      Damaged(fDb.Path(), std::string(what) + " is not a blob"); // [F5]
    const auto* bytes = static_cast<const std::byte*>(sqlite3_value_blob(cell));
    const auto size = static_cast<std::size_t>(sqlite3_value_bytes(cell));
    if (likely.size() != size || (size != 0 && std::memcmp(likely.data(), bytes, size) != 0))
      likely = ValueBytes(bytes, size);
    return likely;
  }

private:
  Database& fDb;
  sqlite3_stmt* fStatement = nullptr;
};

// ---- The schema --------------------------------------------------------------

struct ColumnShape {
  std::string_view name;
  std::string_view type;
  bool notNull;
  int primaryKeyPlace; ///< 1-based place in the primary key, 0 when not part of it
  bool operator==(const ColumnShape&) const = default;
};

struct TableShape {
  std::string_view name;
  const char* create;
  std::vector<ColumnShape> columns;
};

/// The tables of a document [F2]. The declared types are written in upper
/// case, as SQLite reports them back.
const std::array<TableShape, 5>& Tables() {
  static const std::array<TableShape, 5> tables{{
      {"storage_unit",
       "CREATE TABLE storage_unit(id INTEGER PRIMARY KEY)",
       {{"id", "INTEGER", false, 1}}},
      {"property",
       "CREATE TABLE property(su INTEGER NOT NULL, pos INTEGER NOT NULL, name TEXT NOT NULL, "
       "PRIMARY KEY (su, pos))",
       {{"su", "INTEGER", true, 1}, {"pos", "INTEGER", true, 2}, {"name", "TEXT", true, 0}}},
      {"value",
       "CREATE TABLE value(su INTEGER NOT NULL, prop_pos INTEGER NOT NULL, pos INTEGER NOT NULL, "
       "type TEXT NOT NULL, data BLOB NOT NULL, PRIMARY KEY (su, prop_pos, pos))",
       {{"su", "INTEGER", true, 1},
        {"prop_pos", "INTEGER", true, 2},
        {"pos", "INTEGER", true, 3},
        {"type", "TEXT", true, 0},
        {"data", "BLOB", true, 0}}},
      {"su_ref",
       "CREATE TABLE su_ref(su INTEGER NOT NULL, ref INTEGER NOT NULL, target INTEGER NOT NULL, "
       "strong INTEGER NOT NULL, PRIMARY KEY (su, ref))",
       {{"su", "INTEGER", true, 1},
        {"ref", "INTEGER", true, 2},
        {"target", "INTEGER", true, 0},
        {"strong", "INTEGER", true, 0}}},
      {"draft",
       "CREATE TABLE draft(key TEXT PRIMARY KEY, value)",
       {{"key", "TEXT", false, 1}, {"value", "", false, 0}}},
  }};
  return tables;
}

const TableShape* FindTable(std::string_view name) {
  for (const TableShape& table : Tables())
    if (table.name == name)
      return &table;
  return nullptr;
}

std::string UpperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

void CheckColumns(Database& db, const TableShape& table) {
  Statement info(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)");
  info.Bind(1, std::string(table.name));
  std::size_t count = 0;
  for (; info.Step(); ++count) {
    const std::string name = info.TextAt(0, "a column name");
    const std::string type = UpperCase(info.TextAt(1, "a column type"));
    const ColumnShape found{name, type, info.IntegerAt(2, "a NOT NULL flag", 0, 1) == 1,
                            static_cast<int>(info.IntegerAt(3, "a primary key place", 0, 64))};
    if (count >= table.columns.size() || !(found == table.columns[count]))
      Damaged(db.Path(),
              "table " + Quoted(table.name) + " has an unexpected column " + Quoted(name));
  }
  if (count != table.columns.size())
    Damaged(db.Path(), "table " + Quoted(table.name) + " lacks columns");
}

/// Checks that the schema is exactly a document's [F2].
void CheckSchema(Database& db) {
  Statement schema(db, "SELECT type, name, tbl_name FROM sqlite_schema");
  std::set<std::string> tablesFound;
  while (schema.Step()) {
    const std::string type = schema.TextAt(0, "a schema entry type");
    const std::string name = schema.TextAt(1, "a schema entry name");
    const std::string table = schema.TextAt(2, "a schema entry table");
    const bool ourTable = type == "table" && FindTable(name);
    const bool keyIndex =
        type == "index" && name.starts_with("sqlite_autoindex_") && FindTable(table);
    if (!ourTable && !keyIndex)
      Damaged(db.Path(), "unexpected " + type + " " + Quoted(name) + " in the schema");
    if (ourTable)
      tablesFound.insert(name);
  }
  for (const TableShape& table : Tables()) {
    if (!tablesFound.contains(std::string(table.name)))
      Damaged(db.Path(), "table " + Quoted(table.name) + " is missing");
    CheckColumns(db, table);
  }
}

// ---- Reading -----------------------------------------------------------------

std::map<std::string, std::string> ReadMeta(Database& db) {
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
  if (format != std::to_string(kKVLDocumentFormatVersion)) // [F1]
    Damaged(db.Path(),
            "the format entry does not say " + std::to_string(kKVLDocumentFormatVersion));
  return meta;
}

/// The units being read, in ascending ID order. Rows are read in the order
/// the file keeps them, which for a document this program wrote is the order
/// of their keys: each row then goes straight into its unit. Rows in another
/// order, or rows that break a rule, make the table be read again, sorted
/// first, and that reading gives the verdict, so the first fault in key
/// order is the one reported. Every rule of [F3]-[F6] is checked on the rows
/// as they are taken, never by a query of its own.
class UnitsRead {
public:
  explicit UnitsRead(Database& db) : fDb(db) {}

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
    Statement count(fDb, "SELECT count(*) FROM storage_unit");
    if (count.Step())
      fUnits.reserve(static_cast<std::size_t>(count.IntegerAt(0, "the unit count", 0, kMaxID)));
    Statement rows(fDb, "SELECT id FROM storage_unit");
    while (rows.Step())
      fUnits.emplace_back(static_cast<KVLID>(rows.IntegerAt(0, "storage_unit.id", 1, kMaxID)),
                          UnitContent{});
    SortByKey(fUnits, [](const auto& unit) { return unit.first; });
    for (std::size_t n = 1; n < fUnits.size(); ++n)
      if (fUnits[n - 1].first == fUnits[n].first)
        Damaged(fDb.Path(), "two units have the ID " + std::to_string(fUnits[n].first));
  }

  void ReadPropertiesSorted() {
    struct Row {
      std::int64_t su, pos;
      InternedText name;
    };
    std::vector<Row> rows;
    Statement statement(fDb, "SELECT su, pos, name FROM property");
    while (statement.Step())
      rows.push_back({statement.IntegerAt(0, "property.su", 1, kMaxID),
                      statement.IntegerAt(1, "property.pos", 1, kMaxID),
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
          Damaged(fDb.Path(), "the properties of unit " + std::to_string(su) +
                                  " are not numbered 1, 2, 3, ..."); // [F3]
        properties.push_back(UnitProperty{rows[end].name, {}});
      }
      if (HasRepeats(properties, [](const UnitProperty& property) { return property.name; }))
        Damaged(fDb.Path(), "a unit has two properties of the same name"); // [F6, S3]
      first = end;
    }
  }

  void ReadValuesSorted() {
    struct Row {
      std::int64_t su, property, pos;
      UnitValue value;
    };
    std::vector<Row> rows;
    Statement statement(fDb, "SELECT su, prop_pos, pos, type, data FROM value");
    while (statement.Step()) {
      const std::int64_t su = statement.IntegerAt(0, "value.su", 1, kMaxID);
      const std::int64_t property = statement.IntegerAt(1, "value.prop_pos", 1, kMaxID);
      rows.push_back({su, property, statement.IntegerAt(2, "value.pos", 1, kMaxID),
                      UnitValue{statement.InternedTextAt(3, "value.type"),
                                  statement.BlobAt(4, "value.data",
                                                   LikelyAt(fDataAt, fUnlikelyData, property))}});
    }
    SortByKey(rows, [](const Row& row) { return std::tuple(row.su, row.property, row.pos); });
    for (std::size_t first = 0; first < rows.size();) {
      const std::int64_t su = rows[first].su, property = rows[first].property;
      auto& properties = UnitOfRow(su, "value").properties;
      if (property > static_cast<std::int64_t>(properties.size()))
        Damaged(fDb.Path(), "a value of property " + std::to_string(property) + " of unit " +
                                std::to_string(su) + ", which does not exist"); // [F4]
      auto& values = properties[static_cast<std::size_t>(property - 1)].values;
      std::size_t end = first;
      while (end < rows.size() && rows[end].su == su && rows[end].property == property)
        ++end;
      values.reserve(values.size() + (end - first));
      for (end = first; end < rows.size() && rows[end].su == su && rows[end].property == property;
           ++end) {
        if (rows[end].pos != static_cast<std::int64_t>(values.size()) + 1)
          Damaged(fDb.Path(), "the values of property " + std::to_string(property) + " of unit " +
                                  std::to_string(su) + " are not numbered 1, 2, 3, ..."); // [F3]
        values.push_back(std::move(rows[end].value));
      }
      if (HasRepeats(values, [](const UnitValue& value) { return value.type; }))
        Damaged(fDb.Path(), "a property has two values of the same type"); // [F6, S3]
      first = end;
    }
  }

  void ReadReferences() {
    Statement rows(fDb, "SELECT su, ref, target, strong FROM su_ref");
    while (rows.Step()) {
      const std::int64_t su = rows.IntegerAt(0, "su_ref.su", 1, kMaxID);
      auto& references = UnitOfRow(su, "su_ref").references;
      const auto ref = static_cast<KVLStorageUnitRef>(rows.IntegerAt(1, "su_ref.ref", 1, kMaxID));
      const auto target = static_cast<KVLID>(rows.IntegerAt(2, "su_ref.target", 0, kMaxID));
      const bool strong = rows.IntegerAt(3, "su_ref.strong", 0, 1) == 1;
      const auto which = [&] {
        return "reference " + std::to_string(ref) + " of unit " + std::to_string(su);
      };
      if (target == kKVLNULLID && strong)
        Damaged(fDb.Path(), which() + " is dropped but strong"); // [F6, S5]
      if (target != kKVLNULLID && !Find(target))
        Damaged(fDb.Path(), which() + " names unit " + std::to_string(target) +
                                ", which does not exist"); // [F6, S6]
      // Rows come by number within a unit, so each goes at the end.
      if (!references.emplace(ref, HeldRef{target, strong}))
        Damaged(fDb.Path(), which() + " is listed twice");
    }
  }

  std::vector<std::pair<KVLID, UnitContent>> Take() { return std::move(fUnits); }

private:
  /// Takes the property rows as they come; answers false, leaving rows
  /// taken in their units, at the first row out of key order or against a
  /// rule.
  bool StreamProperties() {
    Statement rows(fDb, "SELECT su, pos, name FROM property");
    UnitContent* unit = nullptr;
    std::int64_t su = 0;
    std::size_t expected = 0; // the property count of the unit before: most units are alike
    while (rows.Step()) {
      const std::int64_t rowSu = rows.IntegerAt(0, "property.su", 1, kMaxID);
      const std::int64_t pos = rows.IntegerAt(1, "property.pos", 1, kMaxID);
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
    return !HasRepeats(unit.properties,
                       [](const UnitProperty& property) { return property.name; });
  }

  /// As StreamProperties, for the value rows.
  bool StreamValues() {
    Statement rows(fDb, "SELECT su, prop_pos, pos, type, data FROM value");
    UnitContent* unit = nullptr;
    ValueList* values = nullptr;
    std::int64_t su = 0, property = 0;
    const auto distinct = [this](const ValueList* list) {
      return !list || !HasRepeats(*list, [](const UnitValue& value) { return value.type; });
    };
    while (rows.Step()) {
      const std::int64_t rowSu = rows.IntegerAt(0, "value.su", 1, kMaxID);
      const std::int64_t rowProperty = rows.IntegerAt(1, "value.prop_pos", 1, kMaxID);
      const std::int64_t pos = rows.IntegerAt(2, "value.pos", 1, kMaxID);
      UnitValue value{
          rows.InternedTextAt(3, "value.type", LikelyAt(fTypeAt, fUnlikelyText, rowProperty)),
          rows.BlobAt(4, "value.data", LikelyAt(fDataAt, fUnlikelyData, rowProperty))};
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
      Damaged(fDb.Path(), std::string("a ") + table + " row of unit " + std::to_string(id) +
                              ", which does not exist"); // [F4]
    return *unit;
  }

  Database& fDb;
  std::vector<std::pair<KVLID, UnitContent>> fUnits; // ascending IDs
  std::vector<InternedText> fScratch;
  std::vector<InternedText> fNameAt, fTypeAt; // by property place, by value's property place
  std::vector<ValueBytes> fDataAt;            // by value's property place
  InternedText fUnlikelyText;                 // for places beyond those
  ValueBytes fUnlikelyData;
};

// ---- Writing -----------------------------------------------------------------

/// The version of the file at `path` as it is now; a missing file has
/// size 0 and hash 0 like an empty one, which no document is.
DocumentVersion VersionOfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  DocumentVersion version{0, 0};
  std::array<char, 1 << 16> chunk;
  while (in) {
    in.read(chunk.data(), chunk.size());
    const auto length = static_cast<std::size_t>(in.gcount());
    if (length == 0)
      break;
    version.size += length;
    version.hash =
        version.hash * 0x100000001b3 ^ std::hash<std::string_view>{}({chunk.data(), length});
  }
  return version;
}

/// Writes the units in `saved`; a reference to a unit not saved can only be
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

void WriteMeta(Database& db, const UnitStore& store) {
  Statement metaRow(db, "INSERT INTO draft(key, value) VALUES (?1, ?2)");
  metaRow.Bind(1, std::string(kFormatKey));
  metaRow.Bind(2, std::to_string(kKVLDocumentFormatVersion)); // [F1]
  metaRow.Run();
  for (const auto& [key, value] : store.Meta()) {
    metaRow.Bind(1, key);
    metaRow.Bind(2, value);
    metaRow.Run();
  }
}

void WriteDocument(Database& db, const UnitStore& store, const std::vector<KVLID>& saved) {
  // The file is thrown away if anything fails, so the journal need not
  // outlive a crash; FULL makes the data durable before the rename [F7].
  db.Execute("PRAGMA journal_mode=MEMORY");
  db.Execute("PRAGMA synchronous=FULL");
  db.Execute("BEGIN");
  db.Execute("PRAGMA application_id=" + std::to_string(kKVLDocumentApplicationID)); // [F1]
  db.Execute("PRAGMA user_version=" + std::to_string(kKVLDocumentFormatVersion));
  for (const TableShape& table : Tables())
    db.Execute(table.create);
  WriteUnits(db, store, saved);
  WriteMeta(db, store);
  db.Execute("COMMIT");
}

} // namespace

DocumentVersion SaveDocument(const UnitStore& store, const std::string& path, ForeignFile foreign,
                             const DocumentVersion* expected,
                             const std::optional<std::vector<KVLID>>& roots) {
  if (store.GetMeta(std::string(kFormatKey)))
    Fail(path, "the metadata key \"format\" is reserved for the format version");
  try {
    AtomicFile file(path);
    const Inspection existing = Inspect(file.Target());
    if (existing.kind == FileKind::kUnusable)
      Fail(path, existing.problem);
    if (existing.kind == FileKind::kForeign && foreign == ForeignFile::kRefuse)
      Fail(path, "refusing to overwrite, " + existing.problem);
    if (expected && VersionOfFile(file.Target()) != *expected) // [F9]
      Fail(path, "changed on disk since it was opened or saved; not saved, to keep the other "
                 "change (save under another name)");
    if (existing.kind == FileKind::kDocument)
      file.SetPermissions(existing.permissions);
    {
      Database db(path, file.TemporaryName(), SQLITE_OPEN_READWRITE, "cannot save");
      const std::vector<KVLID> saved =
          roots ? store.ReachableFrom(*roots) : store.UnitIDs(); // ascending
      WriteDocument(db, store, saved);
      db.Close();
    }
    const DocumentVersion written = VersionOfFile(file.TemporaryName());
    file.Commit(); // [F7]
    return written;
  } catch (const AtomicFileError& failure) { Fail(path, failure.what()); }
}

DocumentVersion LoadDocument(UnitStore& store, const std::string& path) {
  if (store.UnitCount() != 0 || !store.Meta().empty())
    Fail(path, "cannot load into a store that is not empty");
  // A killed save's file may look whole; it is never taken for the document.
  if (AtomicFile::IsTemporaryName(fs::path(path).filename().string()))
    Fail(path,
         "the temporary file of an unfinished save, not a document (the next save removes it)");
  const Inspection file = Inspect(path);
  if (file.kind != FileKind::kDocument)
    Fail(path, file.problem);
  // Taken first: a file replaced while it is read is then seen as changed.
  const DocumentVersion version = VersionOfFile(path);
  if (file.formatVersion != kKVLDocumentFormatVersion) // [F1]
    Fail(path, "unknown format version " + std::to_string(file.formatVersion));
  Database db(path, path, SQLITE_OPEN_READONLY, "damaged document");
  db.DistrustSchema();
  CheckSchema(db);
  std::map<std::string, std::string> meta = ReadMeta(db);
  UnitsRead units(db);
  units.ReadIDs();
  units.ReadProperties();
  units.ReadValues();
  units.ReadReferences();
  db.Close();
  store.Restore(units.Take(), std::move(meta)); // the rows keep the store invariants [F3-F6]
  return version;
}
