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
