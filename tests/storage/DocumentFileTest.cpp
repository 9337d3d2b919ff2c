//===- tests/storage/DocumentFileTest.cpp - Saving and opening documents --===//
#include "Files.h"
#include "ScratchDirectory.h"
#include "SqliteFile.h"
#include "StorageTestSupport.h"

#include "framework/Limits.h"
#include "framework/storage/DocumentFile.h"
#include "framework/storage/DocumentFileInternals.h"

#include <sqlite3.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

namespace fs = std::filesystem;

namespace {

// Saves a small document into a scratch directory, disturbs the file through SQL, raw bytes, a
// journal or a write limit, and checks what a later open or save gives or raises. The tests share
// the fixture's draft as the source of a save and one path as its target, and open into a fresh
// TestDraft when they need to compare. Table-driven tests put the path back into a known state
// before each case, so that no case sees what the one before it left. Refused saves are judged by
// the bytes of the old file, and often by the directory listing, where a leftover temporary file
// would show.
class DocumentFileTest : public StorageTest {
protected:
  /// Fills the draft with a bit of everything a document holds.
  void FillDraft() {
    // Order matters here: in a fresh draft the root becomes unit 1, the part unit 2 and the
    // unreferenced one unit 3. Tests below name these numbers in SQL and in expected messages, so
    // a unit created earlier would break them.
    UnitPtr root = NewUnit(), part = NewUnit();
    KVLStorageUnit* unreferenced = draft.CreateStorageUnit();
    // The explicit length of 7 keeps the leading NUL in the string; built from the bare literal it
    // would end there and be empty. The literal is split so that the \x7f escape does not swallow
    // the hex digit e of the next word.
    Put(root.get(), "Kelvora:Property:Contents", "bytes",
        std::string("\0\x01\xff\x7f"
                    "end",
                    7));
    Put(root.get(), "Kelvora:Property:Contents", "text", "second value");
    // A property without values and one whose value has no bytes are different things, and a round
    // trip must keep both. Together with the contents they give the root three properties, at
    // positions 1 to 3.
    root->AddProperty("Empty");
    root->AddProperty("Blank")->AddValue("nothing");
    Put(part.get(), "Name", "text", "part");
    root->GetStrongStorageUnitRef(part.get());
    // The part's reference numbers run on from here: 1 is the weak one to the root, 2 the strong
    // one made and removed in the next statement, 3 the weak one to the unreferenced unit. Number
    // 2 stays behind as a dropped entry, which the file must carry too.
    part->GetWeakStorageUnitRef(root.get());
    part->RemoveStorageUnitRef(part->GetStrongStorageUnitRef(unreferenced));
    part->GetWeakStorageUnitRef(unreferenced);
    Put(unreferenced, "Name", "text", "nobody holds me");
    // Gives up the hold that creating the unit gave us. The unit stays in the store, with only the
    // part's weak reference naming it.
    unreferenced->Release();
    draft.store.SetMeta("root_part", "1");
    // The quotes and the semicolon would break or end a statement if the text were pasted into
    // SQL, so this title comes back whole only if it is stored as data.
    draft.store.SetMeta("title", "A \"quoted\" title; DROP TABLE value;");
  }

  /// What loading `path` raises, checking that the store stays empty.
  Raised LoadRaises() {
    // A new draft for each call, since loading needs an empty store and a failed load must be seen
    // to leave nothing half read behind.
    TestDraft loaded;
    const Raised raised = RaisedBy([&] { LoadDocument(loaded.store, path); });
    EXPECT_EQ(loaded.store.UnitCount(), 0u);
    EXPECT_TRUE(loaded.store.Meta().empty());
    return raised;
  }

  // Must stay declared before the two members below: members are initialised in declaration order,
  // the directory is a reference to what the scratch object returns, and the path is built from
  // that.
  ScratchDirectory scratch;
  const fs::path& directory = scratch.Path();
  const std::string path = (directory / "doc.kvd").string();
};

// Root -> kept (strong) -> root (weak), kept -> weakOnly (weak), and a
// unit nobody references: from the root, a save keeps what strong references
// reach; a weak reference to a unit left out is written dropped, keeping its
// number, so the file still names only its own units.
TEST_F(DocumentFileTest, SaveFromRootsWritesOnlyWhatStrongReferencesReach) {
  // The four units get the IDs 1 to 4 in this order. Only the root and the unit it holds strongly
  // are expected in the file.
  UnitPtr root = NewUnit(), kept = NewUnit(), weakOnly = NewUnit(), nobody = NewUnit();
  Put(weakOnly.get(), "Name", "text", "only weakly held");
  Put(nobody.get(), "Name", "text", "held by nothing");
  const KVLStorageUnitRef toKept = root->GetStrongStorageUnitRef(kept.get());
  const KVLStorageUnitRef backToRoot = kept->GetWeakStorageUnitRef(root.get());
  const KVLStorageUnitRef toWeakOnly = kept->GetWeakStorageUnitRef(weakOnly.get());
  // Asks the store directly first, so that a wrong walk over the references is told apart from a
  // wrong save.
  EXPECT_EQ(draft.store.ReachableFrom({root->GetID(), 999}),
            (std::vector<KVLID>{root->GetID(), kept->GetID()}))
      << "an ID the store does not have is left out";

  SaveDocument(draft.store, path, ForeignFile::kRefuse, nullptr, std::vector<KVLID>{root->GetID()});
  CheckInvariants(path);
  TestDraft loaded;
  LoadDocument(loaded.store, path);
  EXPECT_EQ(loaded.store.UnitIDs(), (std::vector<KVLID>{root->GetID(), kept->GetID()}));
  const UnitContent& keptContent = loaded.store.ContentOf(kept->GetID());
  // The weak reference back to the root keeps its target, because the root is itself saved; it
  // also closes a cycle, which the walk must survive.
  EXPECT_EQ(keptContent.references.at(backToRoot), (HeldRef{root->GetID(), false}));
  // A null target that is not strong is how a dropped reference looks. The entry has to remain
  // under its old number, or a number held elsewhere would come to mean something else.
  EXPECT_EQ(keptContent.references.at(toWeakOnly), (HeldRef{kKVLNULLID, false}));
  EXPECT_EQ(loaded.store.ContentOf(root->GetID()).references.at(toKept),
            (HeldRef{kept->GetID(), true}));
  // Without roots everything is written, as before.
  SaveDocument(draft.store, path);
  // A second draft is needed, as the first one is no longer empty. All 4 units are back, so the
  // earlier save from the root took nothing out of the draft itself.
  TestDraft whole;
  LoadDocument(whole.store, path);
  EXPECT_EQ(whole.store.UnitCount(), 4u);
}

// Compares the store before saving with the store after loading, piece by piece, and then goes on
// working in the loaded draft, since counters that continue wrongly show only when something new
// is made.
TEST_F(DocumentFileTest, RoundTripKeepsUnitsValuesReferencesMetadataAndIDs) {
  FillDraft();
  SaveDocument(draft.store, path);
  CheckInvariants(path);
  const std::string saved = ReadFile(path);

  TestDraft loaded;
  LoadDocument(loaded.store, path);
  EXPECT_EQ(ReadFile(path), saved) << "loading never changes the file";
  EXPECT_EQ(loaded.store.UnitIDs(), draft.store.UnitIDs());
  for (KVLID id : draft.store.UnitIDs())
    EXPECT_EQ(loaded.store.ContentOf(id), draft.store.ContentOf(id)) << "unit " << id;
  EXPECT_EQ(loaded.store.Meta(), draft.store.Meta());
  // Loading must leave no unit counted as in use: nobody has asked for one yet.
  EXPECT_TRUE(loaded.store.UnitsStillReferenced().empty());

  // The largest loaded ID is 3, so the next is 4. A counter starting again at 1 would hand out an
  // ID that is taken.
  UnitPtr fresh(loaded.CreateStorageUnit());
  EXPECT_EQ(fresh->GetID(), 4u) << "new IDs continue above the loaded ones";
  UnitPtr part(loaded.GetStorageUnit(2));
  EXPECT_EQ(part->GetIDFromStorageUnitRef(1), 1u);
  // The part came back with the numbers 1, 2 (dropped) and 3, so the next free one is 4. Had the
  // dropped entry been lost or reused, the answer would be another number.
  EXPECT_EQ(part->GetWeakStorageUnitRef(fresh.get()), 4u)
      << "the dropped reference 2 keeps its number";
  EXPECT_EQ(WholeValue(part->Focus("Name", kKVLPosUndefined, "text", 0, kKVLPosUndefined)), "part");
}

// Looks at the file through SQLite itself instead of LoadDocument. A mistake made in the same way
// by saving and loading would pass a round trip but not this test.
TEST_F(DocumentFileTest, FileCarriesTheApplicationIDTheVersionAndPositionsFromOne) {
  FillDraft();
  SaveDocument(draft.store, path);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // Runs a query and returns the first column of its first row. The statement is finalized each
  // time, because the connection cannot be closed while one is open.
  const auto integer = [&](const char* sql) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sql;
    EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW) << sql;
    const std::int64_t value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
  };
  EXPECT_EQ(integer("PRAGMA application_id"), 0x4B564C44);
  EXPECT_EQ(integer("PRAGMA user_version"), 1);
  // The comparison is done in SQL and yields 1 or 0, so a text entry can be checked with the
  // integer helper; a missing entry gives no row and fails in the helper.
  EXPECT_EQ(integer("SELECT value = '1' FROM draft WHERE key = 'format'"), 1);
  // Positions are unique per unit (primary key): 1..3 for three properties.
  EXPECT_EQ(integer("SELECT min(pos) FROM property WHERE su = 1"), 1);
  EXPECT_EQ(integer("SELECT max(pos) FROM property WHERE su = 1"), 3);
  EXPECT_EQ(integer("SELECT count(*) FROM property WHERE su = 1"), 3);
  // Order within a property counts as well: the bytes were put first and the text second, so they
  // must stand at positions 1 and 2.
  EXPECT_EQ(integer("SELECT count(*) FROM value WHERE su = 1 AND prop_pos = 1 AND "
                    "((pos = 1 AND type = 'bytes') OR (pos = 2 AND type = 'text'))"),
            2);
  EXPECT_EQ(integer("SELECT count(*) FROM storage_unit"), 3) << "the unreferenced unit is saved";
  // Closing answers SQLITE_BUSY while a statement is still open, so this also checks that each
  // query above was finalized.
  EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

// Version 2 is written exactly when a unit saved holds an embedded frame;
// both versions open.
TEST_F(DocumentFileTest, FormatVersionIsTwoJustWhenASavedUnitHoldsAnEmbeddedFrame) {
  UnitPtr plain = NewUnit(), embedded = NewUnit();
  // Both properties concern frames, but only the second one raises the version. The version
  // therefore follows from which property a unit holds, not from its having frame data at all.
  Put(plain.get(), "Kelvora:Property:FrameShape", "t", "0 0 1 1");
  Put(embedded.get(), "Kelvora:Property:ContainingFrame", "t", "ref");
  struct Case {
    std::vector<KVLID> roots;
    std::string format; ///< the format entry and the header's version
  };
  // The same draft is saved three times with different roots. In the first case the embedded unit
  // is in the draft but not in the file, and the version stays 1: what is written decides, not
  // what the draft holds.
  const Case cases[] = {{{plain->GetID()}, "1|1"},
                        {{plain->GetID(), embedded->GetID()}, "2|2"},
                        {{embedded->GetID()}, "2|2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    fs::remove_all(path);
    SaveDocument(draft.store, path, ForeignFile::kRefuse, nullptr, c.roots);
    // Reads the format entry and the header's version in one row, joined by a bar, so 2|2 means
    // that both agree. An open refuses a document in which they differ.
    EXPECT_EQ(QueryRows(path, "SELECT (SELECT value FROM draft WHERE key = 'format'), "
                              "user_version FROM pragma_user_version"),
              std::vector<std::string>{c.format});
    TestDraft loaded;
    LoadDocument(loaded.store, path);
    // The units hold no references to each other, so exactly the roots are saved.
    EXPECT_EQ(loaded.store.UnitIDs(), c.roots);
  }
}

// One way to put something unsuitable at the path, with the error expected for it. The make
// function is called with nothing at the path, so it may create a file, create a directory or do
// nothing.
struct BadFile {
  const char* label;
  std::function<void(const std::string& path)> make;
  const char* problem; ///< the message after "PATH: "
};

/// A document, then `sql` run on it.
std::function<void(const std::string&)> Altered(std::string sql) {
  // Captures the SQL by value, since the returned function runs long after the argument is gone.
  // The document it alters has two units: unit 1 has one property P with one value of type t, and
  // its reference 1 names unit 2 weakly. The messages expected in the cases follow from these
  // numbers.
  return [sql](const std::string& path) {
    TestDraft draft;
    UnitPtr a(draft.CreateStorageUnit()), b(draft.CreateStorageUnit());
    Put(a.get(), "P", "t", "a");
    a->GetWeakStorageUnitRef(b.get());
    SaveDocument(draft.store, path);
    RunSQL(path, sql);
  };
}

// Each case breaks one rule of the format and expects the exact message for it, so a check that
// fires too early, or for another reason, fails the test too. The cases run from what is at the
// path, through the application ID, version and schema, down to single rows. The ID case uses
// 4294967296, one more than 32 bits can hold.
TEST_F(DocumentFileTest, LoadRejectsWhatIsNotADocumentNamingTheFile) {
  const BadFile cases[] = {
      {"missing", [](const std::string&) {}, "no such file"},
      {"directory", [](const std::string& p) { fs::create_directory(p); }, "is a directory"},
      {"empty", [](const std::string& p) { WriteFile(p, ""); }, "empty file"},
      {"text", [](const std::string& p) { WriteFile(p, "just some text\nover two lines\n"); },
       "not a SQLite database"},
      {"other application",
       [](const std::string& p) {
         // The table bears a name that documents use too, so the file must be turned away by its
         // application ID and not because a table is missing.
         RunSQL(p, "PRAGMA application_id=1; CREATE TABLE storage_unit(id INTEGER PRIMARY KEY)");
       },
       "not a Kelvora document (another application's SQLite file)"},
      {"plain SQLite", [](const std::string& p) { RunSQL(p, "CREATE TABLE t(x)"); },
       "not a Kelvora document (another application's SQLite file)"},
      {"unknown version", Altered("PRAGMA user_version=7"), "unknown format version 7"},
      {"the version after embedding", Altered("PRAGMA user_version=3"), "unknown format version 3"},
      {"version 2 whose format entry says 1", Altered("PRAGMA user_version=2"),
       "damaged document: the format entry does not say 2"},
      {"extra table", Altered("CREATE TABLE extra(x)"),
       "damaged document: unexpected table \"extra\" in the schema"},
      {"trigger", Altered("CREATE TRIGGER t AFTER INSERT ON value BEGIN SELECT 1; END"),
       "damaged document: unexpected trigger \"t\" in the schema"},
      {"missing table", Altered("DROP TABLE su_ref"),
       "damaged document: table \"su_ref\" is missing"},
      {"extra column", Altered("ALTER TABLE property ADD COLUMN note TEXT"),
       "damaged document: table \"property\" has an unexpected column \"note\""},
      {"missing column", Altered("ALTER TABLE su_ref DROP COLUMN strong"),
       "damaged document: table \"su_ref\" lacks columns"},
      {"renamed column", Altered("ALTER TABLE property RENAME COLUMN name TO label"),
       "damaged document: table \"property\" has an unexpected column \"label\""},
      {"format entry", Altered("UPDATE draft SET value = '2' WHERE key = 'format'"),
       "damaged document: the format entry does not say 1"},
      {"position gap", Altered("UPDATE property SET pos = 2"),
       "damaged document: the properties of unit 1 are not numbered 1, 2, 3, ..."},
      {"value without property", Altered("UPDATE value SET prop_pos = 5"),
       "damaged document: a value of property 5 of unit 1, which does not exist"},
      {"row of no unit", Altered("INSERT INTO property VALUES (9, 1, 'x')"),
       "damaged document: a property row of unit 9, which does not exist"},
      {"duplicate name", Altered("INSERT INTO property VALUES (1, 2, 'P')"),
       "damaged document: a unit has two properties of the same name"},
      {"name not text", Altered("UPDATE property SET name = x'50'"),
       "damaged document: property.name is not text"},
      {"NUL in a name", Altered("UPDATE property SET name = 'P' || char(0) || 'Q'"),
       "damaged document: property.name holds a NUL character"},
      {"data not a blob", Altered("UPDATE value SET data = 'a'"),
       "damaged document: value.data is not a blob"},
      {"dropped but strong", Altered("UPDATE su_ref SET target = 0, strong = 1"),
       "damaged document: reference 1 of unit 1 is dropped but strong"},
      {"dangling target", Altered("UPDATE su_ref SET target = 77"),
       "damaged document: reference 1 of unit 1 names unit 77, which does not exist"},
      {"ID out of range", Altered("INSERT INTO storage_unit VALUES (4294967296)"),
       "damaged document: storage_unit.id 4294967296 is out of range"},
      {"control characters", Altered("CREATE TABLE \"a\nb\"(x)"),
       "damaged document: unexpected table \"a?b\" in the schema"},
  };
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.label);
    // Removes whatever the last case made, including the directory, and does nothing when there is
    // nothing there.
    fs::remove_all(path);
    c.make(path);
    const Raised raised = LoadRaises();
    EXPECT_EQ(raised.code, kKVLErrDocument);
    EXPECT_EQ(raised.message, path + ": " + c.problem);
  }
}

// The file is a valid, empty document, so the unit already in the store is the only reason left to
// refuse. That unit must still be there afterwards.
TEST_F(DocumentFileTest, LoadNeedsAnEmptyStore) {
  SaveDocument(draft.store, path);
  UnitPtr unit = NewUnit();
  const Raised raised = RaisedBy([&] { LoadDocument(draft.store, path); });
  EXPECT_EQ(raised.code, kKVLErrDocument);
  EXPECT_EQ(draft.store.UnitCount(), 1u);
}

// Each foreign file is tried twice: the default mode must leave it byte for byte, and kOverwrite
// must then replace that same file with a document that opens.
TEST_F(DocumentFileTest, SaveRefusesToOverwriteAForeignFileUnlessTold) {
  const BadFile cases[] = {
      {"text", [](const std::string& p) { WriteFile(p, "notes\n"); },
       "refusing to overwrite, not a SQLite database"},
      {"empty", [](const std::string& p) { WriteFile(p, ""); },
       "refusing to overwrite, empty file"},
      {"other application", [](const std::string& p) { RunSQL(p, "CREATE TABLE t(x)"); },
       "refusing to overwrite, not a Kelvora document (another application's SQLite file)"},
  };
  FillDraft();
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(path);
    c.make(path);
    const std::string before = ReadFile(path);
    const Raised raised = RaisedBy([&] { SaveDocument(draft.store, path); });
    EXPECT_EQ(raised.code, kKVLErrDocument);
    EXPECT_EQ(raised.message, path + ": " + c.problem);
    EXPECT_EQ(ReadFile(path), before);
    // Also shows that the refused save left no temporary file beside the target.
    EXPECT_EQ(DirectoryEntries(directory), std::vector<std::string>{"doc.kvd"});

    SaveDocument(draft.store, path, ForeignFile::kOverwrite);
    TestDraft loaded;
    LoadDocument(loaded.store, path);
    EXPECT_EQ(loaded.store.UnitCount(), 3u);
  }
}

// What a save writes is read back before it replaces the document: a store
// whose framework entries an open would refuse is not saved, and the old
// document stays byte for byte.
TEST_F(DocumentFileTest, SaveThatWouldNotOpenAgainKeepsTheOldDocument) {
  // Unit 2, the part, is the one spoiled below. The good document saved next is the one each
  // refused save has to leave in place.
  FillDraft();
  SaveDocument(draft.store, path);
  const std::string before = ReadFile(path);
  const struct {
    const char* label;
    std::function<void()> spoil, mend;
    std::string why;
  } cases[] = {
      {"a display-frame list holding another type",
       [&] {
         // The temporary UnitPtr lives until the end of the whole statement, so the unit is held
         // while the value is put and let go right after.
         Put(UnitPtr(draft.GetStorageUnit(2)).get(), "Kelvora:Property:DisplayFrames",
             "Kelvora:Type:ULong", "1234");
       },
       [&] {
         // Takes the whole property out again. The cases share one draft, and with this entry left
         // in, the next save would be refused for the old reason instead of its own.
         UnitPtr(draft.GetStorageUnit(2))
             ->Focus("Kelvora:Property:DisplayFrames", kKVLPosUndefined, nullptr, 0,
                     kKVLPosUndefined)
             ->Remove();
       },
       "the display-frame list of unit 2 holds a value of another type, "
       "\"Kelvora:Type:ULong\""},
      {"a windows entry naming a unit without a window list",
       [&] { draft.store.SetMeta("windows", "1"); }, [] {}, // the last case: nothing to mend
       "the windows entry names unit 1, which holds no window list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    c.spoil();
    const Raised raised = RaisedBy([&] { SaveDocument(draft.store, path); });
    EXPECT_EQ(raised.code, kKVLErrDocument);
    // The reason in brackets is the one an open would give. It is reported at the save, while the
    // good document is still on disk.
    EXPECT_EQ(raised.message, path +
                                  ": not saved, what was written would not open again "
                                  "(damaged document: " +
                                  c.why + ")");
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(DirectoryEntries(directory), std::vector<std::string>{"doc.kvd"});
    c.mend();
  }
}

// Every stored quantity has a limit. A value's size is checked before a
// byte of it is read (SQLite's own memory stays far below the value), a
// name's as it is read, and a value cannot grow beyond the limit in memory.
TEST_F(DocumentFileTest, ValuesAndNamesBeyondTheirLimitsAreRefusedBeforeTheyAreRead) {
  FillDraft();
  SaveDocument(draft.store, path);
  const std::string limit = std::to_string(kMaxStoredValueBytes);
  // One byte over the limit for names: 4096 + 1 gives the 4097 in the messages. The same string
  // serves as a property name and as a metadata value, as both share that limit.
  const std::string longName(kMaxStoredNameBytes + 1, 'n');
  const struct {
    std::string edit, problem;
  } cases[] = {
      {"UPDATE value SET data = zeroblob(" + limit + " + 1) WHERE su = 2",
       "value 1 of property 1 of unit 2 is " + std::to_string(kMaxStoredValueBytes + 1) +
           " bytes; a stored value is at most " + limit},
      {"UPDATE property SET name = '" + longName + "' WHERE su = 2",
       "property.name is 4097 bytes long; a stored name or text is at most 4096"},
      {"UPDATE draft SET value = '" + longName + "' WHERE key = 'title'",
       "a metadata value is 4097 bytes long; a stored name or text is at most 4096"},
  };
  const std::string sound = ReadFile(path);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit.substr(0, 60));
    // Starts each case from the sound file, since the edits would otherwise pile up and the first
    // one would answer for all.
    WriteFile(path, sound);
    RunSQL(path, c.edit);
    // Resets SQLite's high-water mark to what is in use now. It has to come after the edit, whose
    // own memory must not count against the load.
    sqlite3_memory_highwater(1);
    const Raised raised = LoadRaises();
    EXPECT_EQ(raised.message, path + ": damaged document: " + c.problem);
    // The bound is 8 MiB, far below the 64 MiB of the oversized value, so a load that fetched the
    // value before checking its size would go past it.
    EXPECT_LT(sqlite3_memory_highwater(0), 8 << 20) << "bytes SQLite held while reading";
  }
  // The limit itself is allowed: the same edit without the extra byte must load, which pins the
  // edge from both sides.
  WriteFile(path, sound);
  RunSQL(path, "UPDATE value SET data = zeroblob(" + limit + ") WHERE su = 2");
  TestDraft loaded;
  LoadDocument(loaded.store, path); // a value of the largest size opens
  const std::string tooLong(kMaxStoredValueBytes + 1, 'x');
  UnitPtr unit = NewUnit();
  // The limit holds in memory as well, so a value that no save could store is refused when it is
  // made.
  EXPECT_EQ(RaisedBy([&] { Put(unit.get(), "Big", "bytes", tooLong); }).message,
            "a value cannot grow beyond 64 MiB, the most a document stores");
}

// A document's content is its file and the journal beside it together. An
// open reads both, as SQLite would, and leaves every file as it was; a save
// over such a document keeps what it read and leaves nothing beside the new
// document that SQLite would apply to its pages.
TEST_F(DocumentFileTest, AJournalBesideADocumentIsReadAndNeverStranded) {
  // Each case names a change and the title an open must then show. In the third, the change was
  // never committed: the journal holds the old pages, and the old title is the right answer even
  // where new pages have reached the file. Its 40 rows of 3000 characters, about 120,000 bytes,
  // spread the change over many pages.
  const struct {
    const char* label;
    bool wal;
    std::string change, title;
    bool closed = false; ///< the change made by a program that closed the file
  } cases[] = {
      {"a change in the write-ahead log", true,
       "UPDATE draft SET value = 'logged' WHERE key = 'title'", "logged"},
      {"WAL mode, the log checkpointed and gone", true,
       "PRAGMA journal_mode=WAL; UPDATE draft SET value = 'in WAL mode' WHERE key = 'title'",
       "in WAL mode", true},
      {"a hot rollback journal", false,
       "UPDATE draft SET value = 'rolled back' WHERE key = 'title';"
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)"
       " INSERT INTO draft SELECT 'k' || i, hex(zeroblob(1500)) FROM n",
       "A \"quoted\" title; DROP TABLE value;"},
  };
  FillDraft();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Clears the whole directory and not just the document, because a log or journal left from one
    // case would be applied to the next document of the same name.
    fs::remove_all(directory);
    fs::create_directory(directory);
    SaveDocument(draft.store, path);
    // A program that closes properly folds its log into the file and removes it, leaving only WAL
    // mode set. One that dies leaves its log or journal lying beside the document.
    if (c.closed)
      RunSQL(path, c.change);
    else
      RunSQLAndDie(path, c.change, c.wal);
    // Taken after the change and before the open, so the listing includes any log or journal.
    // Reading must not settle or delete it, as opening the file normally with SQLite could.
    const std::vector<std::string> files = DirectoryEntries(directory);
    const std::string document = ReadFile(path);

    TestDraft loaded;
    const DocumentVersion version = LoadDocument(loaded.store, path);
    EXPECT_EQ(loaded.store.GetMeta("title"), c.title);
    EXPECT_EQ(DirectoryEntries(directory), files) << "an open adds or removes nothing";
    EXPECT_EQ(ReadFile(path), document);

    // Passes the version the load returned. The journal was there at the load and still is, so the
    // versions match and the save may go ahead.
    SaveDocument(loaded.store, path, ForeignFile::kRefuse, &version);
    // An old log or journal beside the new document could be applied to pages it does not belong
    // to, so it has to be gone.
    EXPECT_EQ(DirectoryEntries(directory), std::vector<std::string>{"doc.kvd"});
    TestDraft reopened;
    LoadDocument(reopened.store, path);
    EXPECT_EQ(reopened.store.Meta(), loaded.store.Meta());
  }
}

// Another program's change may sit in the log alone, the file unchanged:
// a save that expects the version it opened still notices it.
TEST_F(DocumentFileTest, SaveNoticesAChangeLoggedSinceItWasOpened) {
  FillDraft();
  SaveDocument(draft.store, path);
  // Leaves a log behind before the document is opened, so the version taken next covers a file
  // together with a log. The second change then only adds to that log.
  RunSQLAndDie(path, "UPDATE draft SET value = 'logged' WHERE key = 'title'", true);
  TestDraft mine;
  const DocumentVersion opened = LoadDocument(mine.store, path);
  const std::string file = ReadFile(path);
  RunSQLAndDie(path, "UPDATE draft SET value = 'theirs' WHERE key = 'title'", true);
  // The premise of the test: if the change had reached the file, comparing the file's bytes would
  // be enough to notice it.
  ASSERT_EQ(ReadFile(path), file) << "the change is in the log alone";
  const Raised raised =
      RaisedBy([&] { SaveDocument(mine.store, path, ForeignFile::kRefuse, &opened); });
  EXPECT_NE(raised.message.find("changed on disk since it was opened or saved"), std::string::npos)
      << raised.message;
  TestDraft theirs;
  // The refused save must have kept the log too. Without it the title would fall back to an
  // earlier one, though the file's bytes had not changed.
  LoadDocument(theirs.store, path);
  EXPECT_EQ(theirs.store.GetMeta("title"), "theirs");
}

// A save puts a new file in the old one's place, and a new file has permissions of its own unless
// the old ones are carried over. Narrowing them to the owner shows whether they are.
TEST_F(DocumentFileTest, SaveReplacesADocumentAndKeepsItsPermissions) {
  SaveDocument(draft.store, path);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  FillDraft();
  SaveDocument(draft.store, path);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  TestDraft loaded;
  LoadDocument(loaded.store, path);
  EXPECT_EQ(loaded.store.UnitCount(), 3u);
  EXPECT_EQ(DirectoryEntries(directory), std::vector<std::string>{"doc.kvd"});
}

// The targets fail in three ways: the directory is missing, the directory is a plain file, or the
// target itself is a directory. Messages name the full target, which is what the caller asked for.
TEST_F(DocumentFileTest, SaveToWhereNoFileCanBeMadeFailsNamingTheFile) {
  WriteFile(directory / "plain", "a file, not a directory");
  fs::create_directory(directory / "folder.kvd");
  const std::pair<std::string, std::string> cases[] = {
      {(directory / "missing" / "doc.kvd").string(),
       "cannot open its directory: No such file or directory"},
      {(directory / "plain" / "doc.kvd").string(), "cannot open its directory: Not a directory"},
      {(directory / "folder.kvd").string(), "is a directory"},
  };
  FillDraft();
  for (const auto& [target, problem] : cases) {
    SCOPED_TRACE(target);
    const std::string& path = target; // clang 14 cannot capture a structured binding
    // Permission to overwrite covers foreign files but not directories, so both modes must give
    // the same error.
    for (ForeignFile foreign : {ForeignFile::kRefuse, ForeignFile::kOverwrite}) {
      const Raised raised = RaisedBy([&] { SaveDocument(draft.store, path, foreign); });
      EXPECT_EQ(raised.code, kKVLErrDocument);
      EXPECT_EQ(raised.message, target + ": " + problem);
    }
  }
  // Nothing was created on the way, neither the missing directory nor a temporary file.
  EXPECT_EQ(DirectoryEntries(directory), (std::vector<std::string>{"folder.kvd", "plain"}));
}

/// Caps the size of files this process may write, for one scope.
class FileSizeCap {
public:
  // Lowers only the soft limit. The hard one stays as it was, so the destructor may raise the soft
  // limit again without special rights. The cap holds for the whole process, not just for the
  // document being saved, so keep the scope short.
  explicit FileSizeCap(rlim_t bytes) {
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &fBefore), 0);
    fSignal = std::signal(SIGXFSZ, SIG_IGN); // a write past the cap fails instead of killing us
    rlimit capped = fBefore;
    capped.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &capped), 0);
  }
  // Undoes the steps in reverse: the limit goes back first, so that at no moment a write can meet
  // the cap while the signal again has its earlier effect, which by default ends the process.
  ~FileSizeCap() {
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &fBefore), 0);
    std::signal(SIGXFSZ, fSignal);
  }

private:
  rlimit fBefore{};
  void (*fSignal)(int) = nullptr;
};

TEST_F(DocumentFileTest, FailedSaveLeavesThePreviousDocumentByteForByte) {
  FillDraft();
  SaveDocument(draft.store, path);
  const std::string before = ReadFile(path);

  UnitPtr big = NewUnit();
  // One value of 1 MiB is more than the 256 KiB cap below lets into a file, so the save is bound
  // to fail part way through its writing.
  Put(big.get(), "Big", "bytes", std::string(1 << 20, 'x'));
  Raised raised;
  {
    // In a block of its own, so the cap is lifted before the checks run. The result is declared
    // outside to outlive it.
    FileSizeCap cap(256 * 1024);
    raised = RaisedBy([&] { SaveDocument(draft.store, path); });
  }
  EXPECT_EQ(raised.code, kKVLErrDocument);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix
  // alone and leaves the rest of the message open.
  EXPECT_EQ(raised.message.rfind(path + ": cannot save: ", 0), 0u) << raised.message;
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(DirectoryEntries(directory), std::vector<std::string>{"doc.kvd"})
      << "no temporary file is left";

  // A save writes the format entry itself, so a metadata key of the same name would clash with it.
  // This failure needs no cap and must spare the old document as well.
  draft.store.SetMeta("format", "2");
  raised = RaisedBy([&] { SaveDocument(draft.store, path); });
  EXPECT_EQ(raised.message,
            path + ": the metadata key \"format\" is reserved for the format version");
  EXPECT_EQ(ReadFile(path), before);
}

} // namespace

namespace {

// A document whose counters are at their end opens, and then refuses to make
// what would need a new ID or reference number instead of wrapping to 0 and
// writing over unit 0 or 1.
TEST_F(DocumentFileTest, CountersAtTheirEndRefuseInsteadOfWrapping) {
  FillDraft();
  SaveDocument(draft.store, path);
  // Gives unit 3 the largest 32-bit number, 4294967295, in each table that names it, and then the
  // part's reference 3 the largest reference number. All the statements are needed: a row still
  // naming unit 3 would make the document damaged, and it would not open.
  RunSQL(path, "UPDATE storage_unit SET id = 4294967295 WHERE id = 3;"
               "UPDATE property SET su = 4294967295 WHERE su = 3;"
               "UPDATE value SET su = 4294967295 WHERE su = 3;"
               "UPDATE su_ref SET target = 4294967295 WHERE target = 3;"
               "UPDATE su_ref SET ref = 4294967295 WHERE su = 2 AND ref = 3;");
  TestDraft loaded;
  LoadDocument(loaded.store, path);
  const std::size_t units = loaded.store.UnitCount();

  const Raised noID = RaisedBy([&] { loaded.CreateStorageUnit(); });
  EXPECT_EQ(noID.code, kKVLErrOutOfRange);
  EXPECT_EQ(noID.message, "no storage unit ID is left: the draft holds the largest, 4294967295");
  // The refusal has to come before anything is added, or the store would hold a unit without a
  // usable ID.
  EXPECT_EQ(loaded.store.UnitCount(), units);

  UnitPtr part(loaded.GetStorageUnit(2)), root(loaded.GetStorageUnit(1));
  // Asking for a weak reference the part already has needs no new number, so it works even with
  // the counter at its end.
  EXPECT_EQ(part->GetWeakStorageUnitRef(root.get()), 1u)
      << "a reference it holds is answered again";
  // The part holds the root only weakly, so a strong reference would be a new entry. Its number
  // would be 4294967295 + 1, which wraps to 0 in 32 bits.
  const Raised noRef = RaisedBy([&] { part->GetStrongStorageUnitRef(root.get()); });
  EXPECT_EQ(noRef.code, kKVLErrOutOfRange);
  EXPECT_EQ(noRef.message, "unit 2 has used every reference number");
  // Numbers 1, 2 and 4294967295; the dropped one counts as an entry.
  EXPECT_EQ(loaded.store.ContentOf(2).references.size(), 3u) << "nothing was added";
}

// The version tells files apart by every byte and its place, in each
// piece the file is read in (the second starts at 256 KiB) and in the last
// bytes after the whole 32-byte blocks; equal bytes give equal versions.
TEST_F(DocumentFileTest, VersionOfFileSeesEveryChangedByte) {
  // 307,245 bytes: past the 262,144 of the first piece, and 13 more than a multiple of 32, so both
  // a second piece and a tail after the last whole block exist.
  std::string original(300 * 1024 + 45, '\0');
  for (std::size_t n = 0; n < original.size(); ++n)
    original[n] = static_cast<char>(n * 131 % 251);
  const auto flipped = [&](std::size_t at) {
    std::string bytes = original;
    // Flips the lowest bit only, the smallest change a byte can have.
    bytes[at] = static_cast<char>(bytes[at] ^ 1);
    return bytes;
  };
  std::string blocksSwapped = original;
  // Exchanges bytes 0 to 31 with 64 to 95. A hash that merely added the blocks up would not
  // notice.
  std::swap_ranges(blocksSwapped.begin(), blocksSwapped.begin() + 32, blocksSwapped.begin() + 64);
  std::string wordsSwapped = original; // two words a lane takes in turn
  // Exchanges bytes 64 to 71 with 96 to 103, the first 8-byte words of two neighbouring blocks.
  // Both go to the same lane, so only a lane that depends on the order of its words can tell.
  std::swap_ranges(wordsSwapped.begin() + 64, wordsSwapped.begin() + 72, wordsSwapped.begin() + 96);
  const struct {
    const char* what;
    std::string bytes;
  } changes[] = {
      {"first byte", flipped(0)},
      {"a byte of the second lane", flipped(8)},
      {"a byte of the fourth lane", flipped(31)},
      {"a byte in the second piece", flipped(256 * 1024 + 5)},
      {"a byte after the last whole block", flipped(original.size() - 3)},
      {"last byte", flipped(original.size() - 1)},
      {"two blocks swapped", blocksSwapped},
      {"two words of a lane swapped", wordsSwapped},
      {"a byte less", original.substr(0, original.size() - 1)},
  };
  WriteFile(path, original);
  const DocumentVersion before = VersionOfFile(path);
  EXPECT_EQ(before.size, original.size());
  // Writes the file anew with the same bytes: the version must depend on content and not on when
  // the file was written.
  WriteFile(path, original);
  EXPECT_EQ(VersionOfFile(path), before) << "the same bytes again";
  for (const auto& change : changes) {
    WriteFile(path, change.bytes);
    // Compares the hash and not the whole version, as the file that is a byte shorter would differ
    // by its size alone.
    EXPECT_NE(VersionOfFile(path).hash, before.hash) << change.what;
  }
  fs::remove(path);
  // A missing file has a version of its own and raises nothing, so a file that has vanished can be
  // compared like any other state.
  EXPECT_EQ(VersionOfFile(path), kNoDocumentFile) << "no file";
}

// Two drafts load the same version and both try to save. The first save is allowed, since the file
// is still what was read; the second passes the same version, now out of date, and is refused.
TEST_F(DocumentFileTest, SaveOverAFileChangedSinceItWasReadKeepsThatFile) {
  FillDraft();
  const DocumentVersion written = SaveDocument(draft.store, path);
  TestDraft mine;
  const DocumentVersion read = LoadDocument(mine.store, path);
  // A save returns the version a load of that file would give, so a program can save again and
  // again without loading in between.
  EXPECT_EQ(read, written);

  // Another program saves its change in between.
  TestDraft theirs;
  LoadDocument(theirs.store, path);
  theirs.store.SetMeta("title", "their change");
  // Expects the version read above, which still matches, and returns the new one. A caller has to
  // keep the returned version for its next save.
  const DocumentVersion theirVersion =
      SaveDocument(theirs.store, path, ForeignFile::kRefuse, &read);
  EXPECT_NE(theirVersion, read);
  const std::string theirBytes = ReadFile(path);

  mine.store.SetMeta("title", "my change");
  const Raised raised =
      RaisedBy([&] { SaveDocument(mine.store, path, ForeignFile::kRefuse, &read); });
  EXPECT_EQ(raised.code, kKVLErrDocument);
  EXPECT_EQ(raised.message,
            path + ": changed on disk since it was opened or saved; not saved, to keep the "
                   "other change (save under another name)");
  EXPECT_EQ(ReadFile(path), theirBytes);
  EXPECT_EQ(DirectoryEntries(directory), std::vector<std::string>{"doc.kvd"});
  // Mine is still whole: it saves under another name.
  SaveDocument(mine.store, (directory / "mine.kvd").string());
  // The refusal left the draft untouched, so the change that could not be saved over the other one
  // is not lost.
  TestDraft again;
  LoadDocument(again.store, (directory / "mine.kvd").string());
  EXPECT_EQ(again.store.GetMeta("title"), "my change");
}

// The link must stay a link and the file it names must change. Replacing the link itself would
// leave the real document old and split the two apart.
TEST_F(DocumentFileTest, SaveThroughASymbolicLinkWritesItsTarget) {
  fs::create_directory(directory / "real");
  FillDraft();
  SaveDocument(draft.store, (directory / "real" / "doc.kvd").string());
  fs::remove(path);
  fs::create_symlink("real/doc.kvd", path); // relative: read from the link's directory
  draft.store.SetMeta("title", "through the link");
  SaveDocument(draft.store, path);
  EXPECT_TRUE(fs::is_symlink(path));
  TestDraft loaded;
  LoadDocument(loaded.store, (directory / "real" / "doc.kvd").string());
  EXPECT_EQ(loaded.store.GetMeta("title"), "through the link");
  // No temporary file is left in the target's own directory either, where a save through the link
  // has its effect.
  EXPECT_EQ(DirectoryEntries(directory / "real"), std::vector<std::string>{"doc.kvd"});
}

} // namespace

/// SQL that stores every row of the row tables again in the opposite order,
/// as another program writing the same document might.
constexpr const char* kRowsReversed =
    "CREATE TABLE kept AS SELECT * FROM property; DELETE FROM property;"
    " INSERT INTO property SELECT * FROM kept ORDER BY rowid DESC; DROP TABLE kept;"
    "CREATE TABLE kept AS SELECT * FROM value; DELETE FROM value;"
    " INSERT INTO value SELECT * FROM kept ORDER BY rowid DESC; DROP TABLE kept;"
    "CREATE TABLE kept AS SELECT * FROM su_ref; DELETE FROM su_ref;"
    " INSERT INTO su_ref SELECT * FROM kept ORDER BY rowid DESC; DROP TABLE kept;";

// Rows carry their own unit, property and position numbers, so the order in which a table stores
// them must not matter to an open.
TEST_F(DocumentFileTest, RowsStoredInAnotherOrderLoadAsTheSameUnits) {
  FillDraft();
  UnitPtr many = NewUnit();
  // Five properties with values of 10, 30, 50, 70 and 90 bytes, each of another letter, so a value
  // that lands on the wrong property shows by both length and content.
  for (int n = 0; n < 5; ++n)
    Put(many.get(), ("P" + std::to_string(n)).c_str(), "t", std::string(10 + 20 * n, 'a' + n));
  SaveDocument(draft.store, path);
  // Copies each table aside, refills it backwards and drops the copy. The drop matters: an extra
  // table would make the document damaged.
  RunSQL(path, kRowsReversed);

  TestDraft loaded;
  LoadDocument(loaded.store, path);
  // An ASSERT, because the loop below looks up each of these IDs in the loaded store.
  ASSERT_EQ(loaded.store.UnitIDs(), draft.store.UnitIDs());
  for (KVLID id : draft.store.UnitIDs())
    EXPECT_EQ(loaded.store.ContentOf(id), draft.store.ContentOf(id)) << "unit " << id;
  EXPECT_EQ(loaded.store.Meta(), draft.store.Meta());
}

// A check that compares only neighbouring rows, or relies on positions arriving in rising order,
// could miss damage here. The duplicate rows are inserted last, at position 2, so the reversal
// stores them ahead of the ones they repeat.
TEST_F(DocumentFileTest, DamageIsFoundWhateverOrderTheRowsAreIn) {
  const BadFile cases[] = {
      {"duplicate name",
       Altered(std::string("INSERT INTO property VALUES (1, 2, 'P');") + kRowsReversed),
       "damaged document: a unit has two properties of the same name"},
      {"duplicate type",
       Altered(std::string("INSERT INTO value VALUES (1, 1, 2, 't', x'00');") + kRowsReversed),
       "damaged document: a property has two values of the same type"},
      {"position gap", Altered(std::string("UPDATE property SET pos = 2;") + kRowsReversed),
       "damaged document: the properties of unit 1 are not numbered 1, 2, 3, ..."},
  };
  for (const BadFile& bad : cases) {
    SCOPED_TRACE(bad.label);
    fs::remove(path);
    bad.make(path);
    const Raised raised = LoadRaises();
    EXPECT_EQ(raised.code, kKVLErrDocument);
    EXPECT_EQ(raised.message, path + ": " + bad.problem);
  }
}

namespace {

// Read a batch of units at a time, a document gives the units, contents and
// metadata that loading it whole gives: each unit once, in ID order, across
// the batches' edges.
TEST_F(DocumentFileTest, DocumentUnitsHandsOutWhatLoadingGives) {
  FillDraft();
  UnitPtr first = NewUnit();
  // With the four units made before, this comes to two full batches and 14 units more, so the walk
  // has to cross at least two batch edges.
  for (std::int64_t n = 0; n < 2 * DocumentUnits::kBatch + 10; ++n) {
    KVLStorageUnit* unit = draft.CreateStorageUnit();
    Put(unit, "Name", "text", "unit " + std::to_string(n));
    unit->GetWeakStorageUnitRef(first.get());
    // Only the hold from creating the unit is given up; the store keeps the unit for the save.
    unit->Release();
  }
  SaveDocument(draft.store, path);
  TestDraft loaded;
  LoadDocument(loaded.store, path);

  DocumentUnits units(path);
  EXPECT_EQ(units.Meta(), loaded.store.Meta());
  std::vector<KVLID> ids;
  units.ForEachUnit([&](KVLID id, const UnitContent& content) {
    ids.push_back(id);
    EXPECT_EQ(content, loaded.store.ContentOf(id)) << "unit " << id;
  });
  EXPECT_EQ(ids, loaded.store.UnitIDs());
  // Fifth from the end, so it is far from the first batch. Reading it directly must work without
  // walking there.
  const KVLID late = ids[ids.size() - 5];
  EXPECT_EQ(units.ReadUnit(late), loaded.store.ContentOf(late));
  // An ID the document does not have is answered with no value rather than an error.
  EXPECT_EQ(units.ReadUnit(ids.back() + 1), std::nullopt);

  // Left in the file, a unit's references are read one at a time, and are
  // those loading gives.
  using References = DocumentUnits::References;
  std::vector<KVLID> again;
  units.ForEachUnit(
      [&](KVLID id, const UnitContent& content) {
        again.push_back(id);
        const UnitContent& whole = loaded.store.ContentOf(id);
        // With the references left in the file the content carries an empty table, so a caller in
        // this mode must not take it to mean that the unit has none.
        EXPECT_EQ(content, (UnitContent{whole.properties, {}})) << "unit " << id;
        ReferenceTable references;
        // Runs inside the walk over the units, and looks each reference up again inside its own
        // loop, so the three reads must not disturb one another's place.
        units.ForEachReference(id, [&](KVLStorageUnitRef ref, const HeldRef& held) {
          // Adding to the table fails for a number already in it, which would mean that a
          // reference was handed out twice.
          EXPECT_TRUE(references.emplace(ref, held)) << "unit " << id << " ref " << ref;
          EXPECT_EQ(units.FindReference(id, ref), held) << "unit " << id << " ref " << ref;
        });
        EXPECT_EQ(references, whole.references) << "unit " << id;
      },
      References::kLeftInTheFile);
  EXPECT_EQ(again, ids);
  EXPECT_EQ(units.ReadUnit(late, References::kLeftInTheFile),
            (UnitContent{loaded.store.ContentOf(late).properties, {}}));
  // The last entry has the highest number, so one more is a reference the unit never had.
  const KVLStorageUnitRef beyond = loaded.store.ContentOf(late).references.back().first + 1;
  EXPECT_EQ(units.FindReference(late, beyond), std::nullopt);
  // A unit that does not exist gives the same answer as a reference that does not.
  EXPECT_EQ(units.FindReference(ids.back() + 1, 1), std::nullopt);
}

// Batches end where their values would pass kBatchBytes, a unit that holds
// more alone making a batch of its own: every unit still comes once, whole,
// in ID order.
TEST_F(DocumentFileTest, DocumentUnitsCutsBatchesByTheBytesOfTheirValues) {
  // Just over half the limit, so two such values never fit into one batch.
  const std::int64_t half = DocumentUnits::kBatchBytes / 2 + 1;
  // Going by the rule above, the units fall into four batches: 1 and half; half and 1; the
  // oversized one alone; the last 1. So there are cuts before a unit that no longer fits and on
  // both sides of one that never could.
  for (std::int64_t size : {std::int64_t{1}, half, half, std::int64_t{1},
                            DocumentUnits::kBatchBytes + 1, std::int64_t{1}}) {
    UnitPtr unit = NewUnit();
    Put(unit.get(), "Data", "bytes", std::string(static_cast<std::size_t>(size), 'v'));
  }
  SaveDocument(draft.store, path);
  TestDraft loaded;
  LoadDocument(loaded.store, path);

  DocumentUnits units(path);
  std::vector<KVLID> ids;
  units.ForEachUnit([&](KVLID id, const UnitContent& content) {
    // Collected in the order of the calls, so the comparison after the walk finds a unit skipped
    // at an edge, given twice or out of order.
    ids.push_back(id);
    EXPECT_EQ(content, loaded.store.ContentOf(id)) << "unit " << id;
  });
  EXPECT_EQ(ids, loaded.store.UnitIDs());
}

} // namespace
