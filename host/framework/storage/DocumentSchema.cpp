//===- framework/storage/DocumentSchema.cpp - The tables of a document ------===//
//
// Relies on the format invariants [F1]..[F11] at the top of DocumentFile.cpp.
//
//===----------------------------------------------------------------------===//
#include "framework/storage/DocumentSchema.h"

#include "framework/storage/SqliteDatabase.h"
#include "support/Text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Holds the expected layout of a document's tables in one static list, which serves both to make
// the tables in a new database and to compare an existing database with it. The check first walks
// the schema entries and rejects any that is neither a listed table nor a primary key index of
// one, then goes through the list for missing tables and compares each one's columns in order. A
// mismatch ends the check through DamagedDocument, so later steps can rely on what earlier ones
// established.
struct ColumnShape {
  std::string_view name;
  std::string_view type;
  bool notNull;
  // In `PRIMARY KEY (su, pos)`, su has place 1 and pos has place 2, the same numbering as SQLite's
  // `pk` column.
  int primaryKeyPlace; ///< 1-based place in the primary key, 0 when not part of it
  bool operator==(const ColumnShape&) const = default;
};

struct TableShape {
  std::string_view name;
  // Must agree with `columns`: a change to one without the other makes CheckSchema reject the
  // tables that CreateTables has just made.
  const char* create;
  std::vector<ColumnShape> columns;
};

/// The tables of a document [F2]. The declared types are written in upper
/// case, as SQLite reports them back.
const std::array<TableShape, 5>& Tables() {
  // Static, so the pointers FindTable hands out stay valid after it returns. SQLite reports NOT
  // NULL only where it is declared, hence false for the keys of storage_unit and draft; draft's
  // `value` has no declared type, hence "".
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
  // The lambda takes unsigned char because std::toupper is undefined for negative char values.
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
    // `found` only views `name` and `type`, so it must not outlive this pass of the loop.
    const ColumnShape found{name, type, info.IntegerAt(2, "a NOT NULL flag", 0, 1) == 1,
                            static_cast<int>(info.IntegerAt(3, "a primary key place", 0, 64))};
    // The count is tested first, so a surplus column is reported instead of being read past the
    // end of the list.
    if (count >= table.columns.size() || !(found == table.columns[count]))
      DamagedDocument(db.Path(),
                      "table " + Quoted(table.name) + " has an unexpected column " + Quoted(name));
  }
  // Only too few columns can get here: a property table with just su and pos leaves count at 2
  // against 3.
  if (count != table.columns.size())
    DamagedDocument(db.Path(), "table " + Quoted(table.name) + " lacks columns");
}

} // namespace

void CreateTables(Database& db) {
  for (const TableShape& table : Tables())
    db.Execute(table.create);
}

void CheckSchema(Database& db) {
  Statement schema(db, "SELECT type, name, tbl_name FROM sqlite_schema");
  std::set<std::string> tablesFound;
  while (schema.Step()) {
    const std::string type = schema.TextAt(0, "a schema entry type");
    const std::string name = schema.TextAt(1, "a schema entry name");
    const std::string table = schema.TextAt(2, "a schema entry table");
    const bool ourTable = type == "table" && FindTable(name);
    // SQLite makes such an index for each key except storage_unit's, since an INTEGER PRIMARY KEY
    // is the rowid itself.
    const bool keyIndex =
        type == "index" && name.starts_with("sqlite_autoindex_") && FindTable(table);
    if (!ourTable && !keyIndex)
      DamagedDocument(db.Path(), "unexpected " + type + " " + Quoted(name) + " in the schema");
    if (ourTable)
      tablesFound.insert(name);
  }
  for (const TableShape& table : Tables()) {
    if (!tablesFound.contains(std::string(table.name)))
      DamagedDocument(db.Path(), "table " + Quoted(table.name) + " is missing");
    CheckColumns(db, table);
  }
}
