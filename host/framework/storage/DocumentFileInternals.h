//===- framework/storage/DocumentFileInternals.h - What the reader and writer share ===//
///
/// \file
/// For the files of this folder that read and write documents: the one way
/// they raise a document error, what a file at a path is, and its version.
/// Not for use outside the document file.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "framework/storage/DocumentFile.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The metadata key that holds the format version [F1].
inline constexpr std::string_view kFormatKey = "format";
/// The largest ID or reference number a row may hold [F5].
inline constexpr std::int64_t kMaxStoredID = std::numeric_limits<KVLID>::max();

/// Raises the document error for `path`; control characters (from a path or
/// from names in a file) are masked so that the message stays on one line.
[[noreturn]] void FailDocument(const std::string& path, const std::string& what);
/// Raises "PATH: damaged document: WHAT".
[[noreturn]] void DamagedDocument(const std::string& path, const std::string& what);

enum class FileKind { kMissing, kUnusable, kForeign, kDocument };

/// What the file at a path is.
struct Inspection {
  FileKind kind;
  std::string problem;            ///< why the file is not a usable document
  std::int32_t formatVersion = 0; ///< SQLite's user_version is signed
  std::filesystem::perms permissions = std::filesystem::perms::none;
  bool walMode = false; ///< the header says the database keeps a write-ahead log
};

/// Classifies the file at `path` from its status and its SQLite header;
/// reads at most the header.
Inspection Inspect(const std::string& path);

class UnitStore;
struct UnitContent;

/// Raises "PATH: damaged document: ..." for `path` unless the framework's
/// own entries among `units` (in ascending ID order) and `meta` are sound
/// [F7]. `Content` is UnitContent or a pointer to one.
template <class Content>
void CheckFrameworkEntries(const std::string& path, const std::map<std::string, std::string>& meta,
                           const std::vector<std::pair<KVLID, Content>>& units);

/// Reads the document in `file` into the empty `store` under every rule of
/// [F2]..[F7], naming it `shown` in messages; the caller has inspected the
/// file's header [F1]. With `recover`, the file is a private copy that
/// SQLite may write to as it applies or rolls back a journal beside it.
/// Raises as LoadDocument does, leaving `store` empty.
void ReadDocumentFile(UnitStore& store, const std::string& file, const std::string& shown,
                      bool recover = false);

/// Raises "PATH: damaged document: ..." (`path` as shown) unless the file
/// `written` has a document's schema [F2], exactly the units `saved`
/// (ascending IDs), and no reference naming a unit it does not hold [F6]:
/// the part of a save's check of what it wrote that reads the file [F8].
void CheckWrittenRows(const std::string& written, const std::string& path,
                      const std::vector<KVLID>& saved);

/// The file SQLite keeps beside the database `path` (the end of its links)
/// under `suffix`: "-wal", "-shm" or "-journal".
std::string SidecarOf(const std::string& path, const char* suffix);

/// Whether the document at `path`, inspected as `file`, has a write-ahead
/// log or a rollback journal beside it, or keeps its log in WAL mode: then
/// its content is the file and its journal together [F11].
bool HasJournal(const std::string& path, const Inspection& file);

/// Whether this build reads documents of format `version`.
bool IsReadableFormatVersion(std::int32_t version);
/// The format version a save of the units `saved` of `store` writes:
/// kKVLEmbeddingFormatVersion when one of them holds an embedded frame,
/// else kKVLDocumentFormatVersion.
std::int32_t FormatVersionOf(const UnitStore& store, const std::vector<KVLID>& saved);

/// The version of the document at `path` as it is now: its file and the
/// write-ahead log beside it; a missing file has size 0 and hash 0 like an
/// empty one, which no document is.
DocumentVersion VersionOfFile(const std::string& path);
