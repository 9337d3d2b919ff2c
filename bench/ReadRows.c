/* The rows of a document file read with plain prepared selects. */
#include "ReadRows.h"

#include <sqlite3.h>
#include <stdio.h>

static const char* const kSelects[] = {
    "SELECT sql FROM sqlite_schema WHERE type = 'table'",
    "SELECT id FROM storage_unit",
    "SELECT su, pos, name FROM property",
    "SELECT su, prop_pos, pos, type, data FROM value",
    "SELECT su, ref, target, strong FROM su_ref",
    "SELECT key, value FROM draft",
};

/* What one column adds to the digest: an integer itself, text or a blob its
   length and first byte, read in place. */
static uint64_t digest_of_column(sqlite3_stmt* row, int column) {
  if (sqlite3_column_type(row, column) == SQLITE_INTEGER)
    return (uint64_t)sqlite3_column_int64(row, column);
  const unsigned char* bytes = (const unsigned char*)sqlite3_column_blob(row, column);
  const int length = sqlite3_column_bytes(row, column);
  return (uint64_t)length + (length > 0 ? bytes[0] : 0u);
}

static int read_table(sqlite3* db, const char* sql, uint64_t* digest) {
  sqlite3_stmt* statement = NULL;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, NULL) != SQLITE_OK)
    return -1;
  const int columns = sqlite3_column_count(statement);
  int step;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW)
    for (int column = 0; column < columns; ++column)
      *digest += digest_of_column(statement, column);
  sqlite3_finalize(statement);
  return step == SQLITE_DONE ? 0 : -1;
}

int kvbench_read_rows(const char* path, uint64_t* digest) {
  sqlite3* db = NULL;
  /* No mutex: one connection on one thread, as the program opens its own. */
  int result =
      sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, NULL) == SQLITE_OK ? 0 : -1;
  *digest = 0;
  for (size_t n = 0; result == 0 && n < sizeof kSelects / sizeof kSelects[0]; ++n)
    result = read_table(db, kSelects[n], digest);
  if (result != 0)
    fprintf(stderr, "%s: %s\n", path, db ? sqlite3_errmsg(db) : "out of memory");
  sqlite3_close_v2(db);
  return result;
}
