//===- framework/storage/DocumentFile.h - A store as one document file ----===//
///
/// \file
/// Saves a whole UnitStore as one SQLite database (a ".kvd" file) and opens
/// one into an empty store. The file holds the units with their IDs, their
/// properties and values in order, their references, and the store's
/// metadata; nothing about selections or reference counts.
///
/// Every failure raises a KVLException with code kKVLErrDocument and a
/// one-line message that starts with the path as given and says what is
/// wrong, e.g. "x.kvd: no such file", "x.kvd: is a directory",
/// "x.kvd: empty file", "x.kvd: not a SQLite database",
/// "x.kvd: not a Kelvora document (another application's SQLite file)",
/// "x.kvd: unknown format version 7", "x.kvd: damaged document: ...".
///
//===----------------------------------------------------------------------===//
#pragma once

#include "kvl/KVLTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UnitStore;
struct UnitContent;
struct HeldRef;

/// The SQLite application ID of a document ("KVLD").
inline constexpr std::int32_t kKVLDocumentApplicationID = 0x4B564C44;
/// The format version of a document without embedded frames: what every
/// earlier build wrote and reads, and what this build still writes for such
/// a document, byte for byte. A document's format version is also its
/// SQLite user_version and its "format" metadata entry.
inline constexpr std::int32_t kKVLDocumentFormatVersion = 1;
/// The format version of a document with at least one embedded frame (a
/// unit holding the containing-frame property): earlier builds refuse it
/// in one line. The newest version this build reads.
inline constexpr std::int32_t kKVLEmbeddingFormatVersion = 2;

/// Whether SaveDocument may replace an existing file that is not a document.
enum class ForeignFile { kRefuse, kOverwrite };

/// What a document file held when it was read or written: its length and a
/// hash of its bytes, to tell whether another program has changed or
/// replaced it since.
struct DocumentVersion {
  std::uint64_t size;
  std::uint64_t hash;
  bool operator==(const DocumentVersion&) const = default;
};
/// The version of a path where there is no file: expected, it lets a save
/// write only where no file has appeared meanwhile.
inline constexpr DocumentVersion kNoDocumentFile{0, 0};

/// Writes `store` to `path` through an AtomicFile (support/AtomicFile.h):
/// everything goes in one transaction into a new temporary file beside the
/// file, which is then renamed over it. A save that fails leaves an existing
/// file exactly as it was and removes the temporary file; only a crash can
/// leave one behind (".NAME.XXXXXXXX.tmp"), and the next save of the file
/// removes it. A symbolic link at `path` stays: its target is written.
/// With `expected`, the file must still be that version (what was read or
/// last written) or be gone (a deleted file holds no change to keep), else
/// nothing is written. Answers the version written.
/// With `roots`, only the units reachable from them through strong
/// references are written (UnitStore::ReachableFrom), and a weak reference
/// to a unit left out is written as a dropped one (target 0), keeping its
/// number; without, every unit is. An existing document keeps its
/// permission bits. The metadata key "format" is reserved for the format
/// version and `root_part` is the caller's to set.
/// Raises when `path` is a directory or another non-regular file, when the
/// store sets the "format" key, when writing fails, when the file is not
/// the `expected` version ("changed on disk since it was opened or saved"),
/// and, unless `foreign` is kOverwrite, when `path` holds a file that is not
/// a Kelvora document (including an empty file).
DocumentVersion SaveDocument(const UnitStore& store, const std::string& path,
                             ForeignFile foreign = ForeignFile::kRefuse,
                             const DocumentVersion* expected = nullptr,
                             const std::optional<std::vector<KVLID>>& roots = std::nullopt);

/// Reads the document at `path` into `store`, which must hold no units and
/// no metadata; units keep their IDs and new IDs continue above them. The
/// file is opened read-only and never changed. Raises when `store` is not
/// empty, when `path` is missing, not a regular file, empty, not SQLite, of
/// another application or another format version, when its tables and
/// columns are not exactly a document's, when its name is that of a
/// temporary file of a save (".NAME.XXXXXXXX.tmp"), and when its rows break the rules
/// of a document (listed in DocumentFile.cpp); `store` then stays empty.
/// Answers the version read.
DocumentVersion LoadDocument(UnitStore& store, const std::string& path);

/// Asserts each rule of a document file [F1]..[F6] (DocumentFile.cpp) on
/// the file at `path`, with a message naming the rule, by queries of its
/// own rather than through the reader. Does nothing in a build without
/// asserts. Built with KELVORA_CHECK_INVARIANTS, every save checks the file
/// it wrote before it replaces the old one, and every open the file it
/// read.
void CheckInvariants(const std::string& path);

/// A document read a batch of units at a time, for a reader that must not
/// hold a document whole (`kelvora dump`): what it holds at once does not
/// grow with the number of units. It stays open, read-only, until it is
/// destroyed.
class DocumentUnits {
public:
  /// The most units held at once.
  static constexpr std::int64_t kBatch = 1024;
  /// The most value bytes a batch holds, unless its first unit alone holds
  /// more: what is held at once is then at most this plus one unit's values.
  static constexpr std::int64_t kBatchBytes = std::int64_t{16} << 20;

  /// Opens the document at `path` and checks every rule LoadDocument
  /// checks, reading one batch of units at a time and dropping it. Raises
  /// what LoadDocument raises for the file; a document with one fault is
  /// refused with the same line, one with several may name another of them.
  /// Rows are read through the tables' indexes, which LoadDocument never
  /// reads, so SQLite's integrity check must pass first: a file whose
  /// indexes do not match its rows, which opens, is refused here
  /// ("damaged document: its database structure is damaged (...)").
  explicit DocumentUnits(const std::string& path);
  ~DocumentUnits();
  DocumentUnits(const DocumentUnits&) = delete;
  DocumentUnits& operator=(const DocumentUnits&) = delete;

  /// The metadata, without the format entry, as UnitStore::Meta after a load.
  const std::map<std::string, std::string>& Meta() const;
  /// The document's format version, one this build reads.
  std::int32_t FormatVersion() const;
  /// What a unit handed out holds of its references: all of them, or none,
  /// for a reader that reads them from the file one at a time
  /// (ForEachReference, FindReference) as a unit may hold any number.
  enum class References { kHeld, kLeftInTheFile };

  /// Calls `each` with every unit in ascending ID order; a unit's content
  /// lives until `each` returns. Every row is checked as the constructor
  /// checks it, references too when they are left in the file. Raises as
  /// the constructor does should the file have changed meanwhile.
  void ForEachUnit(const std::function<void(KVLID, const UnitContent&)>& each,
                   References references = References::kHeld);
  /// The unit with `id` as the file holds it; nothing when there is none.
  std::optional<UnitContent> ReadUnit(KVLID id, References references = References::kHeld);
  /// Calls `each` with every reference of unit `id` in ascending number
  /// order, reading them from the file one at a time; none for a unit
  /// that does not exist.
  void ForEachReference(KVLID id,
                        const std::function<void(KVLStorageUnitRef, const HeldRef&)>& each);
  /// Reference `ref` of unit `id` as the file holds it; nothing when the
  /// unit holds no such reference.
  std::optional<HeldRef> FindReference(KVLID id, KVLStorageUnitRef ref);

private:
  struct Opened;
  std::unique_ptr<Opened> fOpened;
};
