//===- framework/storage/DocumentFile.cpp - A store as one document file --===//
//
// Format invariants, cited as [F1]..[F11] here and in the other Document*.cpp
// and SqliteDatabase.h files of this folder:
//
// F1. A document is a SQLite database whose header has application_id
//     kKVLDocumentApplicationID and a user_version this build reads
//     (kKVLDocumentFormatVersion, or kKVLEmbeddingFormatVersion for one
//     with embedded frames), and whose draft table has the entry
//     ("format", that version in decimal).
// F2. The schema holds exactly the five tables of Tables() with exactly their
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
// F7. The framework's own entries are sound: a "windows" metadata entry is
//     the decimal ID (no sign, zero, blank or leading zero) of a unit that
//     holds the window-list value, and a display-frame list property holds
//     values of the ID-list type only.
// F8. A save writes everything in one transaction into an AtomicFile and,
//     before the rename, reads what it wrote back under [F1]..[F7] and finds
//     every unit it saved there; so the path always holds either the old or
//     the new document, never a mix and never a file that does not open.
// F9. A save that expects a version of the document compares it with what
//     is there while it holds the AtomicFile's directory lock, so no other
//     save of this program can replace the file between check and rename.
// F10. Nothing read from a file becomes SQL text, a path or a module name: SQL
//      is fixed text with bound parameters, and a file is read through a
//      connection that trusts nothing in its schema, read-only but for a
//      private copy and the settling of a journal [F11].
// F11. A document and its journal are never separated: one with a
//      write-ahead log or a rollback journal beside it (or in WAL mode) is
//      read from a private copy of both, where SQLite applies the log or
//      rolls the journal back, so an open leaves nothing beside it; a save
//      over it first has SQLite settle the journal into the file and end
//      WAL mode, so no "-wal", "-shm" or "-journal" is left beside the new
//      document to be applied to its pages.
//
// This file says what a file at a path is; DocumentReader.cpp opens one,
// DocumentWriter.cpp saves one, DocumentSchema.cpp holds the tables and
// SqliteDatabase.h the connection.
//
//===----------------------------------------------------------------------===//
#include "framework/storage/DocumentFileInternals.h"
#include "framework/storage/DocumentSchema.h"
#include "framework/storage/SqliteDatabase.h"

#include "framework/DocumentForm.h"
#include "framework/storage/UnitContent.h"
#include "framework/storage/UnitStore.h"
#include "kvl/KVLError.h"
#include "kvl/KVLStdProps.h"
#include "support/Text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

void FailDocument(const std::string& path, const std::string& what) {
  THROW(kKVLErrDocument, MaskControlCharacters(path + ": " + what));
}

void DamagedDocument(const std::string& path, const std::string& what) {
  FailDocument(path, "damaged document: " + what);
}

bool IsReadableFormatVersion(std::int32_t version) {
  return version == kKVLDocumentFormatVersion || version == kKVLEmbeddingFormatVersion;
}

std::int32_t FormatVersionOf(const UnitStore& store, const std::vector<KVLID>& saved) {
  for (KVLID id : saved)
    for (const UnitProperty& property : store.ContentOf(id).properties)
      if (property.name == kPropContainingFrame)
        return kKVLEmbeddingFormatVersion;
  return kKVLDocumentFormatVersion;
}

namespace {

std::uint32_t BigEndianAt(const std::array<unsigned char, 100>& header, std::size_t at) {
  return std::uint32_t{header[at]} << 24 | std::uint32_t{header[at + 1]} << 16 |
         std::uint32_t{header[at + 2]} << 8 | std::uint32_t{header[at + 3]};
}

} // namespace

// The 100-byte SQLite header holds the application ID at byte 68 and the
// user version at byte 60 [F1].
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
  // Bytes 18 and 19, the write and read versions, are 2 in WAL mode.
  return {FileKind::kDocument, "", static_cast<std::int32_t>(BigEndianAt(header, 60)),
          status.permissions(), header[18] == 2 || header[19] == 2};
}

std::string SidecarOf(const std::string& path, const char* suffix) {
  std::error_code error;
  const fs::path target = fs::canonical(path, error); // SQLite names them after the real file
  return (error ? path : target.string()) + suffix;
}

bool HasJournal(const std::string& path, const Inspection& file) {
  std::error_code error;
  return file.walMode || fs::exists(SidecarOf(path, "-wal"), error) ||
         fs::exists(SidecarOf(path, "-journal"), error);
}

namespace {

const UnitContent& ContentOf(const UnitContent& content) { return content; }
const UnitContent& ContentOf(const UnitContent* content) { return *content; }

template <class Content>
const UnitContent* FindUnit(const std::vector<std::pair<KVLID, Content>>& units, KVLID id) {
  auto found = std::lower_bound(units.begin(), units.end(), id,
                                [](const auto& unit, KVLID wanted) { return unit.first < wanted; });
  return found != units.end() && found->first == id ? &ContentOf(found->second) : nullptr;
}

bool HoldsTheWindowList(const UnitContent& unit) {
  return std::any_of(unit.properties.begin(), unit.properties.end(), [](const UnitProperty& p) {
    return p.name == kPropWindows &&
           std::any_of(p.values.begin(), p.values.end(),
                       [](const UnitValue& v) { return v.type == kWindowListType; });
  });
}

/// A 64-bit hash of a byte stream fed in pieces: four lanes, each taking
/// every fourth 8-byte word by a multiply and a rotate, so that the lanes
/// run side by side at about the speed the bytes arrive; a word's place
/// counts (each lane is a chain), and the bytes after the last whole block
/// of 32 are mixed in one by one. Not for adversaries: it tells whether a
/// file changed, which any change to its bytes does but with odds of 2^-64.
class StreamHash {
public:
  static constexpr std::size_t kBlock = 32;

  /// Adds `bytes`; every piece but the last must be whole blocks.
  void Add(const unsigned char* bytes, std::size_t length) {
    assert(!fEnded && "StreamHash: only the last piece may end inside a block");
    const std::size_t whole = length - length % kBlock;
    for (std::size_t at = 0; at < whole; at += kBlock)
      for (std::size_t lane = 0; lane < 4; ++lane) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at + 8 * lane, sizeof word);
        fLanes[lane] = std::rotl(fLanes[lane] + word * kPrime2, 31) * kPrime1;
      }
    for (std::size_t at = whole; at < length; ++at)
      fTail = (fTail ^ bytes[at]) * kPrime1;
    fEnded = whole < length;
  }

  std::uint64_t Result() const {
    std::uint64_t hash = fTail;
    for (std::uint64_t lane : fLanes)
      hash = std::rotl(hash ^ lane, 27) * kPrime1 + kPrime2;
    return hash ^ hash >> 29;
  }

private:
  static constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87, kPrime2 = 0xC2B2AE3D27D4EB4F;
  std::uint64_t fLanes[4] = {kPrime1, kPrime2, ~kPrime1, ~kPrime2};
  std::uint64_t fTail = 0x27D4EB2F165667C5;
  bool fEnded = false;
};

/// Fills `buffer` from `descriptor` as far as the file goes; answers how
/// many bytes it holds (a read error ends the file there, as a short read).
std::size_t ReadPiece(int descriptor, unsigned char* buffer, std::size_t capacity) {
  std::size_t filled = 0;
  while (filled < capacity) {
    const ssize_t read = ::read(descriptor, buffer + filled, capacity - filled);
    if (read < 0 && errno == EINTR)
      continue;
    if (read <= 0)
      break;
    filled += static_cast<std::size_t>(read);
  }
  return filled;
}

/// Adds the length and hash of `file` to `version`; a missing or empty
/// file adds nothing. Plain reads into a buffer that stays in the cache
/// (no stream's copy, no mapping that a shrinking file would fault).
void AddToVersion(DocumentVersion& version, const std::string& file) {
  const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    return;
  constexpr std::size_t kPiece = std::size_t{1} << 18;
  static_assert(kPiece % StreamHash::kBlock == 0, "every piece but the last is whole blocks");
  const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kPiece]);
  StreamHash hash;
  std::uint64_t size = 0;
  for (std::size_t filled = kPiece; filled == kPiece; size += filled) {
    filled = ReadPiece(descriptor, buffer.get(), kPiece);
    hash.Add(buffer.get(), filled);
  }
  ::close(descriptor);
  if (size == 0)
    return;
  version.size += size;
  version.hash = version.hash * 0x100000001b3 ^ hash.Result();
}

} // namespace

DocumentVersion VersionOfFile(const std::string& path) {
  DocumentVersion version{0, 0};
  AddToVersion(version, path);
  AddToVersion(version, SidecarOf(path, "-wal")); // a change may be there alone [F11]
  return version;
}

namespace {

/// Whether `query`, a count, finds no row that breaks a rule.
[[maybe_unused]] bool NoneFound(Database& db, const char* query) {
  Statement count(db, query);
  return count.Step() && count.IntegerAt(0, "a count", 0, kMaxStoredID) == 0;
}

[[maybe_unused]] bool HasTheSchema(Database& db) {
  try {
    CheckSchema(db);
    return true;
  } catch (const KVLException&) { return false; }
}

} // namespace

void CheckInvariants(const std::string& path) {
#ifndef NDEBUG
  const Inspection file = Inspect(path);
  assert(file.kind == FileKind::kDocument && IsReadableFormatVersion(file.formatVersion) &&
         "[F1] the header holds the document's application ID and format version");
  Database db(path, path, SQLITE_OPEN_READONLY, "cannot check");
  db.DistrustSchema();
  assert(HasTheSchema(db) && "[F2] the schema is exactly a document's");
  const std::string otherFormat =
      "SELECT count(*) FROM draft WHERE key = 'format' AND value IS NOT '" +
      std::to_string(file.formatVersion) + "'";
  assert(NoneFound(db, otherFormat.c_str()) &&
         NoneFound(db, "SELECT 1 - count(*) FROM draft WHERE key = 'format'") &&
         "[F1] the draft table says the header's format version");
  assert(NoneFound(db, "SELECT count(*) FROM (SELECT su FROM property GROUP BY su"
                       " HAVING min(pos) <> 1 OR max(pos) <> count(*))") &&
         NoneFound(db, "SELECT count(*) FROM (SELECT su FROM value GROUP BY su, prop_pos"
                       " HAVING min(pos) <> 1 OR max(pos) <> count(*))") &&
         "[F3] positions count from 1 without gaps");
  assert(
      NoneFound(db,
                "SELECT count(*) FROM property WHERE su NOT IN (SELECT id FROM storage_unit)") &&
      NoneFound(db, "SELECT count(*) FROM su_ref WHERE su NOT IN (SELECT id FROM storage_unit)") &&
      NoneFound(db, "SELECT count(*) FROM value v WHERE NOT EXISTS (SELECT 1 FROM property p"
                    " WHERE p.su = v.su AND p.pos = v.prop_pos)") &&
      "[F4] every row belongs to an existing unit and property");
  constexpr const char* kBadID = " NOT BETWEEN 1 AND 4294967295";
  assert(
      NoneFound(db, (std::string(
                         "SELECT count(*) FROM storage_unit WHERE typeof(id) <> 'integer' OR id") +
                     kBadID)
                        .c_str()) &&
      NoneFound(db,
                (std::string("SELECT count(*) FROM su_ref WHERE typeof(ref) <> 'integer' OR ref") +
                 kBadID + " OR typeof(target) <> 'integer' OR (target <> 0 AND target" + kBadID +
                 ") OR strong NOT IN (0, 1) OR typeof(strong) <> 'integer'")
                    .c_str()) &&
      NoneFound(db, "SELECT count(*) FROM property WHERE typeof(name) <> 'text'"
                    " OR instr(CAST(name AS BLOB), x'00') > 0") &&
      NoneFound(db, "SELECT count(*) FROM value WHERE typeof(type) <> 'text'"
                    " OR instr(CAST(type AS BLOB), x'00') > 0 OR typeof(data) <> 'blob'") &&
      NoneFound(
          db, "SELECT count(*) FROM draft WHERE typeof(key) <> 'text' OR typeof(value) <> 'text'"
              " OR instr(CAST(key AS BLOB), x'00') > 0 OR instr(CAST(value AS BLOB), x'00') > 0") &&
      "[F5] numbers are in range and names, types and metadata are text without NUL");
  assert(
      NoneFound(
          db,
          "SELECT count(*) FROM (SELECT 1 FROM property GROUP BY su, name HAVING count(*) > 1)") &&
      NoneFound(db, "SELECT count(*) FROM (SELECT 1 FROM value GROUP BY su, prop_pos, type"
                    " HAVING count(*) > 1)") &&
      NoneFound(db, "SELECT count(*) FROM su_ref WHERE (target = 0 AND strong = 1)"
                    " OR (target <> 0 AND target NOT IN (SELECT id FROM storage_unit))") &&
      "[F6] rows keep the store invariants");
  db.Close();
#endif
}

template <class Content>
void CheckFrameworkEntries(const std::string& path, const std::map<std::string, std::string>& meta,
                           const std::vector<std::pair<KVLID, Content>>& units) {
  if (auto entry = meta.find(kWindowsKey); entry != meta.end()) {
    const std::string& text = entry->second;
    const std::optional<std::uint32_t> id = ParseDecimalID(text);
    if (!id || std::to_string(*id) != text)
      DamagedDocument(path, "the windows entry " + Quoted(text) + " is not a unit ID");
    const UnitContent* unit = FindUnit(units, *id);
    if (!unit)
      DamagedDocument(path, "the windows entry names unit " + text + ", which does not exist");
    if (!HoldsTheWindowList(*unit))
      DamagedDocument(path,
                      "the windows entry names unit " + text + ", which holds no window list");
  }
  for (const auto& [id, content] : units)
    for (const UnitProperty& property : ContentOf(content).properties)
      if (property.name == kKVLPropDisplayFrames)
        for (const UnitValue& value : property.values)
          if (value.type != kKVLIDs)
            DamagedDocument(path, "the display-frame list of unit " + std::to_string(id) +
                                      " holds a value of another type, " +
                                      Quoted(value.type.view()));
}

template void CheckFrameworkEntries(const std::string&, const std::map<std::string, std::string>&,
                                    const std::vector<std::pair<KVLID, UnitContent>>&);
template void CheckFrameworkEntries(const std::string&, const std::map<std::string, std::string>&,
                                    const std::vector<std::pair<KVLID, const UnitContent*>>&);
