//===- framework/storage/UnitNotes.cpp - Notes on units, held beyond memory ===//

#include "framework/storage/UnitNotes.h"

#include "framework/storage/SqliteDatabase.h"

#include <cassert>
#include <string>

namespace {

std::string column(int field) { return "n" + std::to_string(field); }

} // namespace

struct UnitNotes::Opened {
  Opened(const std::string& path, int fields)
      : db(Database::PrivateTemporary{}, path, "cannot keep notes on its units") {
    // One transaction from the first note to the last: nothing is ever
    // committed, and the page cache spills to the file as it fills.
    db.Execute("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -" +
               std::to_string(kCacheBytes / 1024) + "; BEGIN");
    // The columns' names are the program's own, never a document's [F10].
    std::string table = "CREATE TABLE notes(id INTEGER PRIMARY KEY";
    std::string select = "SELECT ";
    for (int field = 0; field < fields; ++field) {
      table += ", " + column(field) + " BLOB";
      select += (field ? ", " : "") + column(field);
    }
    db.Execute(table + ")");
    noting.reserve(static_cast<std::size_t>(fields));
    for (int field = 0; field < fields; ++field) {
      const std::string name = column(field);
      noting.emplace_back(db, ("INSERT INTO notes(id, " + name + ") VALUES(?1, ?2) " +
                               "ON CONFLICT(id) DO UPDATE SET " + name + " = coalesce(" + name +
                               ", excluded." + name + ")")
                                  .c_str());
    }
    lookup.emplace(db, (select + " FROM notes WHERE id = ?1").c_str());
  }

  // Declared so that the statements are finalized before the connection closes.
  Database db;
  std::vector<Statement> noting; // by field
  std::optional<Statement> lookup;
};

UnitNotes::UnitNotes(const std::string& path, int fields) {
  assert(fields >= 1 && fields <= kMaxFields && "a unit's notes have 1 to kMaxFields fields");
  fOpened = std::make_unique<Opened>(path, fields);
}

UnitNotes::~UnitNotes() = default;

void UnitNotes::NoteOnce(KVLID id, int field, std::string_view text) {
  assert(field >= 0 && static_cast<std::size_t>(field) < fOpened->noting.size() &&
         "a field of the notes");
  Statement& note = fOpened->noting[static_cast<std::size_t>(field)];
  note.Bind(1, std::int64_t{id});
  note.BindBytes(2, text);
  note.Run();
}

std::vector<std::optional<std::string>> UnitNotes::NotesOf(KVLID id) {
  Statement& lookup = *fOpened->lookup;
  std::vector<std::optional<std::string>> fields(fOpened->noting.size());
  lookup.Bind(1, std::int64_t{id});
  if (lookup.Step())
    for (std::size_t field = 0; field < fields.size(); ++field)
      if (std::optional<std::string_view> text = lookup.BytesAt(static_cast<int>(field)))
        fields[field] = std::string(*text);
  lookup.Reset();
  return fields;
}
