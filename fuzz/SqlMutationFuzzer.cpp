//===- fuzz/SqlMutationFuzzer.cpp - Valid documents changed row by row -----===//
//
// Each input is a small program of edits on one of the valid documents in
// the seed directory: the document is loaded into an in-memory SQLite
// database, the edits change its rows (blob bytes and 32-bit words, value
// lengths, reference targets and strength, property names, value types,
// draft entries, whole rows deleted or copied, units renumbered, SQL types),
// and the result goes through the same path as DocumentFuzzer. Edits that
// SQLite refuses (a duplicate key) are skipped. Far more inputs get past the
// file checks this way than from raw bytes.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string>& SeedDocuments() {
  static std::vector<std::string> seeds;
  return seeds;
}

/// Names the framework and the part give properties and value types, a few
/// near misses, and texts a stored value may be parsed from.
constexpr std::array<const char*, 32> kWords = {
    "Kelvora:Property:Contents",
    "Kelvora:Property:DisplayFrames",
    "Kelvora:Property:FramePart",
    "Kelvora:Property:FrameShape",
    "Kelvora:Property:IsRootFrame",
    "Kelvora:Property:PartInfo",
    "Kelvora:Property:PartKind",
    "Kelvora:Property:Presentation",
    "Kelvora:Property:ViewType",
    "Kelvora:Property:Windows",
    "Kelvora:Type:Boolean",
    "Kelvora:Type:IDs",
    "Kelvora:Type:ISOString",
    "Kelvora:Type:PartInfo",
    "Kelvora:Type:StrongStorageUnitRef",
    "Kelvora:Type:ULong",
    "Kelvora:Type:WindowList",
    "Torvo:Kind:Tovel",
    "Torvo:Kind:Other",
    "",
    "0 0 2147483647 1",
    "-2147483648 0 100 100",
    "0 0 8192 8192",
    "0 0 8193 1",
    "0 0 0 0",
    "10 10 0 0",
    "0 0 100 100 ",
    "0",
    "1",
    "4294967295",
    "windows",
    "root_part",
};

constexpr std::array<std::uint32_t, 12> kWords32 = {
    0, 1, 2, 0x7fffffff, 0x80000000, 0xffffffff, 8192, 8193, 0x10000, 100, 0xfffffffe, 0x20000000,
};

constexpr std::array<const char*, 5> kTables = {"storage_unit", "property", "value", "su_ref",
                                                "draft"};

class Mutator {
public:
  Mutator(sqlite3* db, FuzzedDataProvider& input) : fDb(db), fInput(input) {}

  void Apply() {
    switch (fInput.ConsumeIntegralInRange(0, 12)) {
    case 0:
      Run("UPDATE value SET data = edit_byte(data, ?2, ?3) WHERE rowid = ?1", Row("value"),
          Number(), Number());
      break;
    case 1:
      Run("UPDATE value SET data = edit_word(data, ?2, ?3) WHERE rowid = ?1", Row("value"),
          Number(), Word32());
      break;
    case 2:
      Run("UPDATE value SET data = edit_length(data, ?2) WHERE rowid = ?1", Row("value"), Number());
      break;
    case 3: Run("UPDATE su_ref SET target = ?2 WHERE rowid = ?1", Row("su_ref"), UnitID()); break;
    case 4:
      Run("UPDATE su_ref SET strong = ?2 WHERE rowid = ?1", Row("su_ref"),
          fInput.ConsumeIntegralInRange(-1, 2));
      break;
    case 5:
      RunText("UPDATE property SET name = ?2 WHERE rowid = ?1", Row("property"), Word());
      break;
    case 6: RunText("UPDATE value SET type = ?2 WHERE rowid = ?1", Row("value"), Word()); break;
    case 7:
      RunText("UPDATE value SET data = CAST(?2 AS BLOB) WHERE rowid = ?1", Row("value"), Word());
      break;
    case 8: EditDraft(); break;
    case 9: DeleteRow(); break;
    case 10: CopyRow(); break;
    case 11: RenumberUnit(); break;
    case 12: ChangeSqlType(); break;
    }
  }

private:
  std::int64_t Number() { return fInput.ConsumeIntegral<std::uint16_t>(); }
  std::int64_t Word32() {
    return fInput.ConsumeBool()
               ? kWords32[fInput.ConsumeIntegralInRange<std::size_t>(0, kWords32.size() - 1)]
               : fInput.ConsumeIntegral<std::uint32_t>();
  }
  std::string Word() {
    if (fInput.ConsumeBool())
      return kWords[fInput.ConsumeIntegralInRange<std::size_t>(0, kWords.size() - 1)];
    return fInput.ConsumeRandomLengthString(32);
  }
  const char* Table() {
    return kTables[fInput.ConsumeIntegralInRange<std::size_t>(0, kTables.size() - 1)];
  }

  std::int64_t Query(const std::string& sql, std::int64_t parameter = 0) {
    sqlite3_stmt* statement = nullptr;
    std::int64_t answer = 0;
    if (sqlite3_prepare_v2(fDb, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
      sqlite3_bind_int64(statement, 1, parameter);
      if (sqlite3_step(statement) == SQLITE_ROW)
        answer = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    return answer;
  }

  /// The rowid of a row of `table` chosen by the input; 0 when it has none.
  std::int64_t Row(const char* table) {
    const std::int64_t count = Query(std::string("SELECT count(*) FROM ") + table);
    if (count == 0)
      return 0;
    const std::int64_t index = fInput.ConsumeIntegralInRange<std::int64_t>(0, count - 1);
    return Query(std::string("SELECT rowid FROM ") + table + " ORDER BY rowid LIMIT 1 OFFSET ?1",
                 index);
  }

  /// An existing unit, none, one just above the largest, or the largest ID.
  std::int64_t UnitID() {
    switch (fInput.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return Query("SELECT id FROM storage_unit ORDER BY id LIMIT 1 OFFSET ?1",
                   fInput.ConsumeIntegral<std::uint8_t>());
    case 1: return 0;
    case 2: return Query("SELECT max(id) + 1 FROM storage_unit");
    default: return 0xffffffff;
    }
  }

  template <class... Values> void Run(const char* sql, Values... values) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(fDb, sql, -1, &statement, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "fuzz: bad mutation SQL: %s\n", sqlite3_errmsg(fDb));
      std::abort();
    }
    int index = 0;
    (sqlite3_bind_int64(statement, ++index, values), ...);
    sqlite3_step(statement); // a refused edit (a duplicate key) is skipped
    sqlite3_finalize(statement);
  }
  void RunText(const char* sql, std::int64_t row, const std::string& text) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(fDb, sql, -1, &statement, nullptr);
    sqlite3_bind_int64(statement, 1, row);
    sqlite3_bind_text(statement, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
  }

  void EditDraft() {
    const std::int64_t row = Row("draft");
    switch (fInput.ConsumeIntegralInRange(0, 2)) {
    case 0:
      RunText("UPDATE draft SET value = ?2 WHERE rowid = ?1", row, std::to_string(UnitID()));
      break;
    case 1: RunText("UPDATE draft SET value = ?2 WHERE rowid = ?1", row, Word()); break;
    default: RunText("UPDATE draft SET key = ?2 WHERE rowid = ?1", row, Word()); break;
    }
  }

  void DeleteRow() {
    const char* table = Table();
    Run((std::string("DELETE FROM ") + table + " WHERE rowid = ?1").c_str(), Row(table));
  }

  /// Copies a row under a new key: a property, value or reference numbered
  /// after the unit's last, or a whole unit with all its rows.
  void CopyRow() {
    switch (fInput.ConsumeIntegralInRange(0, 3)) {
    case 0:
      Run("INSERT INTO property SELECT su, (SELECT max(pos) + 1 FROM property p WHERE p.su = "
          "property.su), "
          "name || ?2 FROM property WHERE rowid = ?1",
          Row("property"), fInput.ConsumeIntegralInRange(0, 1));
      break;
    case 1:
      Run("INSERT INTO value SELECT su, prop_pos, (SELECT max(pos) + 1 FROM value v WHERE v.su = "
          "value.su AND "
          "v.prop_pos = value.prop_pos), type || ?2, data FROM value WHERE rowid = ?1",
          Row("value"), fInput.ConsumeIntegralInRange(0, 1));
      break;
    case 2:
      Run("INSERT INTO su_ref SELECT su, (SELECT max(ref) + 1 FROM su_ref r WHERE r.su = "
          "su_ref.su), target, "
          "strong FROM su_ref WHERE rowid = ?1",
          Row("su_ref"));
      break;
    default: {
      const std::int64_t from = Row("storage_unit");
      const std::int64_t to = Query("SELECT max(id) + 1 FROM storage_unit");
      Run("INSERT INTO storage_unit VALUES (?2)", from, to);
      Run("INSERT INTO property SELECT ?2, pos, name FROM property WHERE su = ?1", from, to);
      Run("INSERT INTO value SELECT ?2, prop_pos, pos, type, data FROM value WHERE su = ?1", from,
          to);
      Run("INSERT INTO su_ref SELECT ?2, ref, target, strong FROM su_ref WHERE su = ?1", from, to);
      break;
    }
    }
  }

  /// Gives a unit another ID everywhere it is named: its rows, the
  /// references to it and the draft entries that hold it.
  void RenumberUnit() {
    const std::int64_t from = Row("storage_unit");
    std::int64_t to = UnitID();
    if (to == 0 || to == from)
      to = 0xfffffffe;
    Run("UPDATE storage_unit SET id = ?2 WHERE id = ?1", from, to);
    Run("UPDATE property SET su = ?2 WHERE su = ?1", from, to);
    Run("UPDATE value SET su = ?2 WHERE su = ?1", from, to);
    Run("UPDATE su_ref SET su = ?2 WHERE su = ?1", from, to);
    Run("UPDATE su_ref SET target = ?2 WHERE target = ?1", from, to);
    Run("UPDATE draft SET value = CAST(?2 AS TEXT) WHERE value = CAST(?1 AS TEXT)", from, to);
  }

  /// A column of another SQL type than its declared one.
  void ChangeSqlType() {
    static constexpr std::array<const char*, 6> kEdits = {
        "UPDATE value SET data = 7 WHERE rowid = ?1",
        "UPDATE value SET data = 'text' WHERE rowid = ?1",
        "UPDATE property SET name = 5 WHERE rowid = ?1",
        "UPDATE su_ref SET target = 1.5 WHERE rowid = ?1",
        "UPDATE draft SET value = x'00' WHERE rowid = ?1",
        "UPDATE draft SET value = NULL WHERE rowid = ?1",
    };
    const char* edit = kEdits[fInput.ConsumeIntegralInRange<std::size_t>(0, kEdits.size() - 1)];
    const char* table = std::strstr(edit, "UPDATE value") ? "value"
                        : std::strstr(edit, "property")   ? "property"
                        : std::strstr(edit, "su_ref")     ? "su_ref"
                                                          : "draft";
    Run(edit, Row(table));
  }

  sqlite3* fDb;
  FuzzedDataProvider& fInput;
};

// SQL functions for the blob edits: each answers a changed copy.

std::vector<unsigned char> BlobOf(sqlite3_value* value) {
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(value));
  return std::vector<unsigned char>(bytes, bytes + sqlite3_value_bytes(value));
}

void AnswerBlob(sqlite3_context* context, const std::vector<unsigned char>& blob) {
  if (blob.empty())
    sqlite3_result_zeroblob(context, 0);
  else
    sqlite3_result_blob(context, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
}

void EditByte(sqlite3_context* context, int, sqlite3_value** arguments) {
  std::vector<unsigned char> blob = BlobOf(arguments[0]);
  if (!blob.empty())
    blob[static_cast<std::size_t>(sqlite3_value_int64(arguments[1])) % blob.size()] ^=
        static_cast<unsigned char>(1 + sqlite3_value_int64(arguments[2]) % 255);
  AnswerBlob(context, blob);
}

void EditWord(sqlite3_context* context, int, sqlite3_value** arguments) {
  std::vector<unsigned char> blob = BlobOf(arguments[0]);
  if (blob.size() >= 4) {
    const std::size_t at =
        static_cast<std::size_t>(sqlite3_value_int64(arguments[1])) % (blob.size() / 4) * 4;
    const auto word = static_cast<std::uint32_t>(sqlite3_value_int64(arguments[2]));
    for (int i = 0; i < 4; ++i)
      blob[at + i] = static_cast<unsigned char>(word >> (8 * i)); // stored least significant first
  }
  AnswerBlob(context, blob);
}

/// Truncates to a length chosen by the input, or extends by up to 64 bytes.
void EditLength(sqlite3_context* context, int, sqlite3_value** arguments) {
  std::vector<unsigned char> blob = BlobOf(arguments[0]);
  const auto choice = static_cast<std::size_t>(sqlite3_value_int64(arguments[1]));
  if (choice % 2 == 0 && !blob.empty())
    blob.resize(choice / 2 % blob.size());
  else
    blob.resize(blob.size() + choice / 2 % 64 + 1, static_cast<unsigned char>(choice >> 8));
  AnswerBlob(context, blob);
}

void AddEditFunctions(sqlite3* db) {
  sqlite3_create_function(db, "edit_byte", 3, SQLITE_UTF8, nullptr, EditByte, nullptr, nullptr);
  sqlite3_create_function(db, "edit_word", 3, SQLITE_UTF8, nullptr, EditWord, nullptr, nullptr);
  sqlite3_create_function(db, "edit_length", 2, SQLITE_UTF8, nullptr, EditLength, nullptr, nullptr);
}

/// The seed document after the input's edits, as file bytes.
std::string MutatedDocument(const std::string& seed, FuzzedDataProvider& input) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(seed.size()));
  std::memcpy(copy, seed.data(), seed.size());
  sqlite3_deserialize(db, "main", copy, static_cast<sqlite3_int64>(seed.size()),
                      static_cast<sqlite3_int64>(seed.size()),
                      SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
  AddEditFunctions(db);
  Mutator mutator(db, input);
  for (int edit = 0; edit < 16 && input.remaining_bytes() > 0; ++edit)
    mutator.Apply();
  sqlite3_int64 size = 0;
  unsigned char* bytes = sqlite3_serialize(db, "main", &size, 0);
  std::string document(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
  sqlite3_free(bytes);
  sqlite3_close(db);
  return document;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Only the committed documents: a run given this directory to fill adds inputs of its own.
  for (const auto& entry : fs::directory_iterator(KELVORA_FUZZ_SEED_DOCUMENTS))
    if (entry.path().extension() == ".kvd")
      SeedDocuments().push_back(fuzz::ReadBytes(entry.path()));
  if (SeedDocuments().empty()) {
    std::fprintf(stderr, "fuzz: no seed documents in %s\n", KELVORA_FUZZ_SEED_DOCUMENTS);
    std::abort();
  }
  std::sort(SeedDocuments().begin(), SeedDocuments().end()); // the same order in every run
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string& seed =
      SeedDocuments()[input.ConsumeIntegralInRange<std::size_t>(0, SeedDocuments().size() - 1)];
  const auto document = fuzz::ScratchDirectory() / "mutated.kvd";
  fuzz::WriteBytes(document, MutatedDocument(seed, input));
  fuzz::ShowAndRoundTrip(document);
  return 0;
}
