//===- framework/storage/SqliteDatabase.h - Connections and statements ------===//
///
/// \file
/// The document file's thin layer over SQLite: a connection that raises a
/// document error for every failed call, and prepared statements of fixed
/// SQL text whose values go through bound parameters [F10] and whose
/// columns are read with the checks of [F5].
///
//===----------------------------------------------------------------------===//
#pragma once

#include "framework/Limits.h"
#include "framework/storage/DocumentFileInternals.h"
#include "framework/storage/UnitContent.h"

#include <sqlite3.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

/// A connection to one database file. `fPath` is the document's path as the
/// caller gave it, for messages; `fFailure` says what a failing call means.
class Database {
public:
  Database(const std::string& path, const std::string& file, int flags, std::string failure)
      : fPath(path), fFailure(std::move(failure)) {
    // An absolute name is never taken for a "file:" URI.
    std::error_code error;
    const std::string name = std::filesystem::absolute(file, error).string();
    if (error)
      FailDocument(fPath, "cannot open: " + error.message());
    Open(name, flags);
  }
  /// A private temporary database of this connection: in memory up to its
  /// page cache, beyond it in a file of the system's temporary folder that
  /// is removed when the connection closes. `path` and `failure` are for
  /// messages, as above.
  struct PrivateTemporary {};
  Database(PrivateTemporary, const std::string& path, std::string failure)
      : fPath(path), fFailure(std::move(failure)) {
    Open("", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE); // "" is SQLite's name for one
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
      FailDocument(fPath, "not a SQLite database");
    FailDocument(fPath,
                 fFailure + ": " + doing + ": " + (fDb ? sqlite3_errmsg(fDb) : sqlite3_errstr(rc)));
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
  /// with side effects, and forbids writes that could damage the file [F10].
  void DistrustSchema() {
    Check(sqlite3_db_config(fDb, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr), "config");
    Check(sqlite3_db_config(fDb, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr), "config");
  }
  sqlite3* Handle() const { return fDb; }
  const std::string& Path() const { return fPath; }

private:
  void Open(const std::string& name, int flags) {
    // A connection lives within one call on one thread: it needs no lock of
    // its own around every call into it.
    const int rc = sqlite3_open_v2(name.c_str(), &fDb,
                                   flags | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      // No destructor runs for a constructor that raises: close here.
      const std::string reason = fDb ? sqlite3_errmsg(fDb) : sqlite3_errstr(rc);
      sqlite3_close_v2(fDb); // always SQLITE_OK for a connection without statements
      FailDocument(fPath, fFailure + ": cannot open: " + reason);
    }
  }

  std::string fPath;
  std::string fFailure;
  sqlite3* fDb = nullptr;
};

/// A prepared statement of fixed SQL text; every value goes through a bound
/// parameter [F10]. SQLite copies bound text (SQLITE_TRANSIENT), so a
/// temporary may be bound; an interned text and a blob are bound in place,
/// so they must stay unchanged until the statement has run.
class Statement {
public:
  Statement(Database& db, const char* sql) : fDb(db) {
    fDb.Check(sqlite3_prepare_v2(fDb.Handle(), sql, -1, &fStatement, nullptr), "prepare");
  }
  // The result of finalize repeats the last step's failure, already raised.
  ~Statement() { sqlite3_finalize(fStatement); }
  Statement(Statement&& other) noexcept
      : fDb(other.fDb), fStatement(std::exchange(other.fStatement, nullptr)) {}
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
  /// Binds a copy of `bytes` as a blob.
  void BindBytes(int index, std::string_view bytes) {
    fDb.Check(sqlite3_bind_blob64(fStatement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT),
              "bind");
  }
  /// Makes a statement that has given its rows ready to run again; it keeps
  /// its bindings.
  void Reset() { fDb.Check(sqlite3_reset(fStatement), "reset"); }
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
      DamagedDocument(fDb.Path(), std::string(what) + " is not an integer"); // [F5]
    const std::int64_t value = sqlite3_value_int64(cell);
    if (value < min || value > max)
      DamagedDocument(fDb.Path(),
                      std::string(what) + " " + std::to_string(value) + " is out of range");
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
  /// The bytes of a blob or text in `column`, left where SQLite keeps them
  /// until the next step; nothing for NULL. For the program's own tables,
  /// whose cells hold what it wrote: no check of [F5].
  std::optional<std::string_view> BytesAt(int column) const {
    sqlite3_value* cell = sqlite3_column_value(fStatement, column);
    if (sqlite3_value_type(cell) == SQLITE_NULL)
      return std::nullopt;
    const auto* bytes = static_cast<const char*>(sqlite3_value_blob(cell));
    return std::string_view(bytes, static_cast<std::size_t>(sqlite3_value_bytes(cell)));
  }
  /// As TextAt, the characters left where SQLite keeps them until the next step.
  std::string_view TextViewAt(int column, const char* what) const {
    sqlite3_value* cell = sqlite3_column_value(fStatement, column);
    if (sqlite3_value_type(cell) != SQLITE_TEXT)
      DamagedDocument(fDb.Path(), std::string(what) + " is not text"); // [F5]
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(cell));
    const std::string_view value(text, static_cast<std::size_t>(sqlite3_value_bytes(cell)));
    if (value.find('\0') != std::string_view::npos)
      DamagedDocument(fDb.Path(), std::string(what) + " holds a NUL character");
    if (value.size() > kMaxStoredNameBytes)
      DamagedDocument(fDb.Path(), std::string(what) + " is " + std::to_string(value.size()) +
                                      " bytes long; a stored name or text is at most " +
                                      std::to_string(kMaxStoredNameBytes));
    return value;
  }
  /// The blob in `column`: a copy of `likely` when the blob holds its bytes,
  /// else the blob, which becomes `likely`. A copy of a long value shares
  /// its bytes, so the values that repeat from unit to unit are kept once.
  ValueBytes BlobAt(int column, const char* what, ValueBytes& likely) const {
    sqlite3_value* cell = sqlite3_column_value(fStatement, column);
    if (sqlite3_value_type(cell) != SQLITE_BLOB)
      DamagedDocument(fDb.Path(), std::string(what) + " is not a blob"); // [F5]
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
