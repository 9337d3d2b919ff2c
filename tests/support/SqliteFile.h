//===- tests/support/SqliteFile.h - A document file read and changed by SQLite ===//
///
/// \file
/// Tests read what a save wrote, and damage or craft files, with SQLite
/// itself rather than through the framework they test. A target that
/// includes this links SQLite::SQLite3.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

/// Runs `statements` on the SQLite file at `path`, creating it when missing.
/// A statement that fails fails the test, naming SQLite's error and the
/// statements; the ones before it have run.
inline void RunSQL(const std::filesystem::path& path, const std::string& statements) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK) << path;
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "") << " in: " << statements;
  sqlite3_free(error);
  EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

/// The rows `query` answers on the SQLite file at `path`, opened read-only,
/// each row's columns joined by '|' (a NULL as "NULL"). A file that cannot
/// be opened or a query that fails fails the test and answers what was read.
inline std::vector<std::string> QueryRows(const std::filesystem::path& path,
                                          const std::string& query) {
  sqlite3* db = nullptr;
  std::vector<std::string> rows;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK) << path;
  auto collect = [](void* out, int columns, char** values, char**) {
    std::string row;
    for (int i = 0; i < columns; ++i)
      row += (i ? "|" : "") + std::string(values[i] ? values[i] : "NULL");
    static_cast<std::vector<std::string>*>(out)->push_back(row);
    return 0;
  };
  EXPECT_EQ(sqlite3_exec(db, query.c_str(), collect, &rows, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db) << " in: " << query;
  sqlite3_close(db);
  return rows;
}

/// Runs `statements` on the SQLite file at `path` in a child process that
/// ends without closing it, as a program killed there would. With `wal`,
/// the file is put in WAL mode first and the change, committed, stays in
/// the "-wal" file beside it; without, the change runs in a transaction
/// that never commits, through a one-page cache, so that changed pages
/// reach the file and a hot "-journal" stays beside it (the change should
/// touch more than a page, e.g. a few thousand bytes).
inline void RunSQLAndDie(const std::filesystem::path& path, const std::string& statements,
                         bool wal) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sqlite3* db = nullptr;
    const std::string run =
        (wal ? "PRAGMA journal_mode=WAL;" : "PRAGMA cache_size=1; BEGIN;") + statements;
    const bool ran = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                     sqlite3_exec(db, run.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    ::_exit(ran ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "in: " << statements;
  ASSERT_TRUE(std::filesystem::exists(path.string() + (wal ? "-wal" : "-journal")));
}
