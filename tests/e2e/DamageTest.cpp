//===- tests/e2e/DamageTest.cpp - Damaged documents and scripts, end to end -===//
//
// One table: each case damages a valid document (made by the program itself)
// the way an attacker or a careless user would, then runs `kelvora show` or
// `kelvora run` on it. Each gives a one-line error and exit 1, or opens
// soundly; the document changes only when the case saves it, no picture is
// made when the document is refused, and no temporary file is left.
//
//===----------------------------------------------------------------------===//

#include "KelvoraRun.h"
#include "Setups.h"
#include "SqliteFile.h"

#include "framework/Limits.h"
#include "framework/DocumentForm.h"

#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <limits>
#include <set>
#include <thread>

namespace e2e {
namespace {

/// The document every case starts from: one window "main" with a root frame
/// and a placed frame "f".
const std::vector<std::string> kMakeDocument = {
    "srand 3", "new d.kvd", "window main 200x150", "frame f in main at 10,10 size 50x40",
    "save",    "close"};

/// The rows of `property` in units that hold it (SQL text for a WHERE).
std::string valueOf(const std::string& property) {
  return "(su, prop_pos) IN (SELECT su, pos FROM property WHERE name = 'Kelvora:Property:" +
         property + "')";
}

Setup bySQL(const std::string& statements) {
  return [statements](const fs::path& dir) { RunSQL(dir / "d.kvd", statements); };
}

/// Leaves a change in a write-ahead log (`wal`) or a hot rollback journal
/// beside d.kvd, as a program killed while it wrote would (RunSQLAndDie).
Setup byDyingSQL(const std::string& statements, bool wal) {
  return [statements, wal](const fs::path& dir) { RunSQLAndDie(dir / "d.kvd", statements, wal); };
}

/// The journals and logs SQLite keeps beside the files in `dir`.
std::set<fs::path> Sidecars(const fs::path& dir) {
  std::set<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir))
    for (const char* suffix : {"-wal", "-shm", "-journal"})
      if (entry.path().string().ends_with(suffix))
        found.insert(entry.path());
  return found;
}

/// Edits the stored window list (count, then each window) as bytes.
Setup windowList(std::function<void(std::string& list)> edit) {
  return [edit](const fs::path& dir) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "d.kvd").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db, ("SELECT data FROM value WHERE " + valueOf("Windows")).c_str(), -1,
                       &read, nullptr);
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
    std::string list(static_cast<const char*>(sqlite3_column_blob(read, 0)),
                     static_cast<std::size_t>(sqlite3_column_bytes(read, 0)));
    sqlite3_finalize(read);
    edit(list);
    sqlite3_stmt* write = nullptr;
    sqlite3_prepare_v2(db, ("UPDATE value SET data = ?1 WHERE " + valueOf("Windows")).c_str(), -1,
                       &write, nullptr);
    sqlite3_bind_blob(write, 1, list.data(), static_cast<int>(list.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(write), SQLITE_DONE);
    sqlite3_finalize(write);
    sqlite3_close(db);
  };
}

/// Edits the stored windows as the framework reads them and stores them
/// again in the framework's form: the edit may give them sizes and
/// references no window has.
Setup storedWindows(std::function<void(std::vector<StoredWindow>& windows)> edit) {
  return windowList([edit](std::string& list) {
    const auto* bytes = reinterpret_cast<const std::byte*>(list.data());
    WindowListReading reading = DecodeWindowList({bytes, bytes + list.size()});
    ASSERT_EQ(reading.fault, WindowListReading::Fault::kNone) << "the document's own window list";
    edit(reading.windows);
    const std::vector<std::byte> encoded = EncodeWindowList(reading.windows);
    list.assign(reinterpret_cast<const char*>(encoded.data()), encoded.size());
  });
}

struct DamageCase {
  const char* name;
  Setup damage;
  std::vector<std::string> args;
  int status;
  std::string message = ""; ///< the start of the one line on standard error; "" for none
  bool saves = false;       ///< whether d.kvd may change
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class DamageTest : public E2ETest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamageTest, RefusesInOneLineOrOpensSoundlyAndLeavesTheDocumentAlone) {
  const DamageCase& c = GetParam();
  ASSERT_EQ(RunKelvora({"run", "--quiet", Script("make.kvs", kMakeDocument).string()}).status, 0);
  c.damage(dir);
  const std::string before = ReadFile(dir / "d.kvd");
  std::set<fs::path> temporaryBefore;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".tmp")
      temporaryBefore.insert(entry.path());

  const std::set<fs::path> sidecarsBefore = Sidecars(dir);

  Outcome run = RunKelvora(c.args, In(dir));
  EXPECT_EQ(run.status, c.status) << run.err;
  if (c.message.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_EQ(run.err.substr(0, c.message.size()), c.message) << run.err;
    EXPECT_EQ(LineCount(run.err), 1) << run.err;
  }
  if (!c.saves) {
    EXPECT_EQ(ReadFile(dir / "d.kvd"), before) << "the document was changed";
  }
  if (c.status != 0) {
    EXPECT_FALSE(fs::exists(dir / "d.png")) << "a picture of a refused document";
  }
  // A database is never separated from its journal: an open leaves them as
  // they were, a save leaves none.
  EXPECT_EQ(Sidecars(dir), c.saves ? std::set<fs::path>{} : sidecarsBefore);
  // A case's own temporary file may stay when nothing is saved; a save removes it.
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".tmp") {
      EXPECT_TRUE(temporaryBefore.contains(entry.path()) && !c.saves)
          << entry.path() << " was left";
    }
}

const std::vector<std::string> kShow = {"show", "--quiet", "d.kvd"};

/// Unit 6, a copy of the part's unit 1 sharing its content unit, made the
/// part of the placed frame (unit 4).
const std::string kSecondPartSharingTheList =
    "INSERT INTO storage_unit VALUES (6);"
    "INSERT INTO property SELECT 6, pos, name FROM property WHERE su = 1;"
    "INSERT INTO value SELECT 6, prop_pos, pos, type, data FROM value WHERE su = 1;"
    "INSERT INTO su_ref SELECT 6, ref, target, strong FROM su_ref WHERE su = 1;"
    "UPDATE su_ref SET target = 6 WHERE su = 4 AND target = 1;";
const std::string kDamaged = "kelvora: d.kvd: damaged document: ";
/// A change that leaves the window list damaged, were it not rolled back:
/// more than a page of it, so that pages reach the file before the commit.
const std::string kUncommittedChange =
    "UPDATE value SET data = x'01' WHERE " + valueOf("Windows") +
    ";WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)"
    " INSERT INTO draft SELECT 'k' || i, hex(zeroblob(1500)) FROM n;";
/// A committed change: a metadata entry of its own.
const std::string kLoggedChange = "INSERT INTO draft VALUES ('note', 'in the log');";
/// Opens, saves, and opens what was saved.
const std::string kSaveAndReopen = "open d.kvd\nwindow extra\nsave\nclose\nopen d.kvd\n";

INSTANTIATE_TEST_SUITE_P(
    Documents, DamageTest,
    ::testing::Values(
        DamageCase{.name = "SoundDocumentOpens", .damage = Nothing(), .args = kShow, .status = 0},
        // Counters at their end: opening is fine, making a unit or a reference is refused, nothing saved.
        DamageCase{
            .name = "LargestUnitIDOpens",
            .damage = bySQL(
                "UPDATE storage_unit SET id = 4294967295 WHERE id = 1;"
                "UPDATE property SET su = 4294967295 WHERE su = 1;"
                "UPDATE value SET su = 4294967295 WHERE su = 1;"
                "UPDATE su_ref SET su = 4294967295 WHERE su = 1;"
                "UPDATE su_ref SET target = 4294967295 WHERE target = 1;"
                "UPDATE draft SET value = '4294967295' WHERE value = '1' AND key <> 'format';"),
            .args = kShow,
            .status = 0},
        DamageCase{
            .name = "NoUnitIDLeftForANewWindow",
            .damage = Both(bySQL("UPDATE storage_unit SET id = 4294967295 WHERE id = (SELECT "
                                 "max(id) FROM storage_unit);"
                                 "UPDATE property SET su = 4294967295 WHERE su NOT IN (SELECT id "
                                 "FROM storage_unit);"
                                 "UPDATE value SET su = 4294967295 WHERE su NOT IN (SELECT id FROM "
                                 "storage_unit);"
                                 "UPDATE su_ref SET su = 4294967295 WHERE su NOT IN (SELECT id "
                                 "FROM storage_unit);"
                                 "UPDATE su_ref SET target = 4294967295 WHERE target <> 0 AND "
                                 "target NOT IN (SELECT id FROM storage_unit);"
                                 "UPDATE draft SET value = '4294967295' WHERE key = 'windows' AND "
                                 "CAST(value AS INTEGER) NOT IN (SELECT id FROM storage_unit);"),
                           Files({{"s.kvs", "open d.kvd\nwindow extra\nsave\n"}})),
            .args = {"run", "s.kvs"},
            .status = 1,
            .message =
                "s.kvs:2: no storage unit ID is left: the draft holds the largest, 4294967295"},
        DamageCase{
            .name = "NoReferenceNumberLeftForASave",
            .damage = Both(
                Both(bySQL("UPDATE su_ref SET ref = 4294967295 WHERE ref = 2 AND su = "
                           "CAST((SELECT value FROM draft WHERE key = 'windows') AS INTEGER);"),
                     storedWindows([](std::vector<StoredWindow>& windows) {
                       windows[0].placed[0].frame = 4294967295u;
                     })),
                Files({{"s.kvs", "open d.kvd\nwindow extra\nsave\n"}})),
            .args = {"run", "s.kvs"},
            .status = 1,
            .message = "s.kvs:3: unit "},
        // Shapes and sizes beyond what a window can have.
        DamageCase{
            .name = "HugeFrameShape",
            .damage = bySQL("UPDATE value SET data = CAST('0 0 2147483647 1' AS BLOB) WHERE " +
                            valueOf("FrameShape") + ";"),
            .args = kShow,
            .status = 1,
            .message = kDamaged + "stored window 1 \"main\" cannot show its root frame: frame "},
        DamageCase{
            .name = "FrameShapeThatOverflows",
            .damage = bySQL("UPDATE value SET data = CAST('-2147483648 0 100 100' AS BLOB) WHERE " +
                            valueOf("FrameShape") + ";"),
            .args = kShow,
            .status = 1,
            .message = kDamaged + "stored window 1 \"main\" cannot show its root frame: frame "},
        DamageCase{.name = "UnreadableFrameShape",
                   .damage = bySQL("UPDATE value SET data = CAST('0 0 100' AS BLOB) WHERE " +
                                   valueOf("FrameShape") + ";"),
                   .args = kShow,
                   .status = 1,
                   .message = kDamaged +
                              "stored window 1 \"main\" cannot show its root frame: frame "},
        DamageCase{.name = "WindowTooWide",
                   .damage = storedWindows([](std::vector<StoredWindow>& windows) {
                     windows[0].width = kMaxWindowSide + 1;
                   }),
                   .args = kShow,
                   .status = 1,
                   .message = kDamaged + "stored window 1 \"main\" has the size " +
                              std::to_string(kMaxWindowSide + 1) +
                              "x150; a window's sides are 1 to " + std::to_string(kMaxWindowSide)},
        DamageCase{.name = "WindowOfNegativeSize",
                   .damage = storedWindows([](std::vector<StoredWindow>& windows) {
                     windows[0].height = std::numeric_limits<LONG>::min();
                   }),
                   .args = kShow,
                   .status = 1,
                   .message = kDamaged + "stored window 1 \"main\" has the size 200x-2147483648"},
        DamageCase{.name = "TwoWindowsOnOneRootFrame",
                   .damage = storedWindows([](std::vector<StoredWindow>& windows) {
                     windows.push_back(windows[0]);
                   }),
                   .args = kShow,
                   .status = 1,
                   .message = kDamaged + "stored window 2 \"main\" has frame "},
        DamageCase{.name = "WindowListCutShort",
                   .damage = windowList([](std::string& list) { list.resize(list.size() - 3); }),
                   .args = kShow,
                   .status = 1,
                   .message = kDamaged + "the window list is cut short in window 1 of 1"},
        DamageCase{.name = "WindowListRunsOn",
                   .damage = windowList([](std::string& list) { list += "more"; }),
                   .args = kShow,
                   .status = 1,
                   .message = kDamaged + "the window list has bytes after its last window"},
        DamageCase{.name = "WindowRootIsNoFrame",
                   .damage = storedWindows([](std::vector<StoredWindow>& windows) {
                     windows[0].rootFrame = 999;
                   }),
                   .args = kShow,
                   .status = 1,
                   .message = kDamaged + "stored window 1 \"main\" names no root frame"},
        DamageCase{.name = "WindowRootIsAPlacedFrame",
                   .damage = storedWindows([](std::vector<StoredWindow>& windows) {
                     windows[0].rootFrame = windows[0].placed[0].frame;
                   }),
                   .args = kShow,
                   .status = 1,
                   .message = kDamaged + "stored window 1 \"main\" has frame 4 as its root, "
                                         "which is not a root frame"},
        // Display frames the part and the windows disagree on.
        DamageCase{.name = "PartListsAFrameTwice",
                   .damage = bySQL(
                       "UPDATE value SET data = CAST(data || substr(data, 1, 4) AS BLOB) WHERE " +
                       valueOf("DisplayFrames") + " AND type = 'Kelvora:Type:IDs';"),
                   .args = kShow,
                   .status = 0},
        // A second part sharing the first one's content unit, and the placed
        // frame made that part's: each part lists the other's frame too. Both
        // are closed and freed, and what is saved opens again.
        DamageCase{.name = "PartListsAFrameOfAnotherPart",
                   .damage = bySQL(kSecondPartSharingTheList),
                   .args = kShow,
                   .status = 0},
        DamageCase{.name = "PartsSharingAListSaveWhatOpensAgain",
                   .damage = Both(bySQL(kSecondPartSharingTheList),
                                  Files({{"s.kvs", "open d.kvd\nsave\nclose\nopen d.kvd\n"}})),
                   .args = {"run", "--quiet", "s.kvs"},
                   .status = 0,
                   .saves = true},
        DamageCase{.name = "WindowShowsAFrameThePartDoesNotList",
                   .damage = bySQL("UPDATE value SET data = substr(data, 1, 4) WHERE " +
                                   valueOf("DisplayFrames") + " AND type = 'Kelvora:Type:IDs';"),
                   .args = kShow,
                   .status = 1,
                   .message = kDamaged + "stored window 1 \"main\" shows a placed frame "},
        // A part reads its list by position: a value of another type in the
        // list property, behind the list or ahead of it, is damage.
        DamageCase{.name = "ValueOfAnUnexpectedType",
                   .damage = bySQL("INSERT INTO value SELECT su, prop_pos, pos + 1, type || '2', "
                                   "data FROM value WHERE " +
                                   valueOf("DisplayFrames") + ";"),
                   .args = kShow,
                   .status = 1,
                   .message = kDamaged + "the display-frame list of unit "},
        DamageCase{
            .name = "ValueOfAnUnexpectedTypeAheadOfTheList",
            .damage = bySQL("UPDATE value SET pos = pos + 1 WHERE " + valueOf("DisplayFrames") +
                            ";INSERT INTO value SELECT su, prop_pos, 1, 'Kelvora:Type:ULong', "
                            "x'01000000' FROM value WHERE " +
                            valueOf("DisplayFrames") + ";"),
            .args = kShow,
            .status = 1,
            .message = kDamaged + "the display-frame list of unit "},
        DamageCase{.name = "FormatEntryIsMissing",
                   .damage = bySQL("DELETE FROM draft WHERE key = 'format';"),
                   .args = kShow,
                   .status = 1,
                   .message = kDamaged + "the format entry does not say 1\n"},
        DamageCase{.name = "UnitWithIDZero",
                   .damage = bySQL("INSERT INTO storage_unit VALUES (0);"),
                   .args = kShow,
                   .status = 1,
                   .message = kDamaged + "storage_unit.id 0 is out of range\n"},
        // A change a killed program left in a write-ahead log is read, and a
        // save keeps it; a hot rollback journal is rolled back, as SQLite
        // would. Neither open changes a file; a save leaves no journal.
        DamageCase{.name = "ChangeInTheWriteAheadLog",
                   .damage = byDyingSQL(kLoggedChange, true),
                   .args = kShow,
                   .status = 0},
        DamageCase{
            .name = "ChangeInTheWriteAheadLogSaves",
            .damage = Both(byDyingSQL(kLoggedChange, true), Files({{"s.kvs", kSaveAndReopen}})),
            .args = {"run", "--quiet", "s.kvs"},
            .status = 0,
            .saves = true},
        DamageCase{.name = "HotRollbackJournal",
                   .damage = byDyingSQL(kUncommittedChange, false),
                   .args = kShow,
                   .status = 0},
        DamageCase{.name = "HotRollbackJournalSaves",
                   .damage = Both(byDyingSQL(kUncommittedChange, false),
                                  Files({{"s.kvs", kSaveAndReopen}})),
                   .args = {"run", "--quiet", "s.kvs"},
                   .status = 0,
                   .saves = true},
        DamageCase{.name = "RootPartIsMissing",
                   .damage = bySQL("DELETE FROM draft WHERE key = 'root_part';"),
                   .args = kShow,
                   .status = 1,
                   .message = kDamaged + "no root part"},
        DamageCase{
            .name = "ReferenceToAMissingUnit",
            .damage = bySQL(
                "UPDATE su_ref SET target = 999 WHERE rowid = (SELECT min(rowid) FROM su_ref);"),
            .args = kShow,
            .status = 1,
            .message = kDamaged + "reference "}),
    [](const auto& info) { return std::string(info.param.name); });

/// A case per "windows" metadata entry that names no sound windows unit:
/// each is refused, never opened with its windows dropped.
std::vector<DamageCase> WindowsEntryCases() {
  const std::pair<const char*, const char*> entries[] = {
      {"RootPartUnit", "1"}, {"MissingUnit", "99"}, {"Letters", "abc"},      {"Empty", ""},
      {"Zero", "0"},         {"LeadingZero", "08"}, {"TrailingBlank", "8 "}, {"Sign", "+8"}};
  std::vector<DamageCase> cases;
  for (const auto& [name, entry] : entries) {
    const std::string text = entry;
    const std::string why = text == "1"    ? "names unit 1, which holds no window list"
                            : text == "99" ? "names unit 99, which does not exist"
                                           : "\"" + text + "\" is not a unit ID";
    cases.push_back(
        {.name = name,
         .damage = bySQL("UPDATE draft SET value = '" + text + "' WHERE key = 'windows';"),
         .args = kShow,
         .status = 1,
         .message = kDamaged + "the windows entry " + why + "\n"});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(WindowsEntry, DamageTest, ::testing::ValuesIn(WindowsEntryCases()),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Files, DamageTest,
    ::testing::Values(
        // Pictures go only to a new file or over a PNG: never over the document.
        DamageCase{
            .name = "ShowDocumentNamedLikeItsPicture",
            .damage =
                [](const fs::path& dir) {
                  fs::rename(dir / "d.kvd", dir / "p.png");
                  fs::copy(dir / "p.png", dir / "d.kvd");
                },
            .args = {"show", "--quiet", "p.png"},
            .status = 1,
            .message = "kelvora: p.png: cannot write the picture: refusing to overwrite, not a PNG file"},
        DamageCase{
            .name = "PictureOverTheDocument",
            .damage = Nothing(),
            .args = {"show", "--quiet", "d.kvd", "--png", "d.kvd"},
            .status = 1,
            .message = "kelvora: d.kvd: cannot write the picture: refusing to overwrite, not a PNG file"},
        DamageCase{
            .name = "ScriptDrawsOverItself",
            .damage = Files({{"s.kvs", "open d.kvd\ndraw main s.kvs\n"}}),
            .args = {"run", "s.kvs"},
            .status = 1,
            .message = "s.kvs:2: s.kvs: cannot write the picture: refusing to overwrite, not a PNG file"},
        // A save that finds the document changed since it was opened keeps that change.
        DamageCase{
            .name = "SaveOverAChangedDocument",
            .damage = Files({{"s.kvs", "open d.kvd\nwindow extra\nclone-into d.kvd\nsave\n"}}),
            .args = {"run", "s.kvs"},
            .status = 1,
            .message = "s.kvs:4: d.kvd: changed on disk since it was opened or saved; not saved, "
                       "to keep the other change",
            .saves = true},
        DamageCase{.name = "StaleTemporaryFileIsRemovedBySaving",
                   .damage = Files({{".d.kvd.0badf00d.tmp", "half a document"},
                                    {"s.kvs", "open d.kvd\nsave\n"}}),
                   .args = {"run", "s.kvs"},
                   .status = 0,
                   .message = "",
                   .saves = true},
        DamageCase{.name = "KilledSavesFileIsNoDocument",
                   .damage =
                       [](const fs::path& dir) {
                         fs::copy_file(dir / "d.kvd", dir / ".d.kvd.0badf00d.tmp");
                       },
                   .args = {"show", "--quiet", ".d.kvd.0badf00d.tmp"},
                   .status = 1,
                   .message = "kelvora: .d.kvd.0badf00d.tmp: the temporary file of an unfinished "
                              "save, not a document"},
        DamageCase{.name = "SaveThroughALinkKeepsTheLink",
                   .damage =
                       [](const fs::path& dir) {
                         fs::create_symlink("d.kvd", dir / "link.kvd");
                         WriteFile(dir / "s.kvs", "open link.kvd\nwindow extra\nsave\n");
                       },
                   .args = {"run", "--quiet", "s.kvs"},
                   .status = 0,
                   .message = "",
                   .saves = true},
        // Control characters in a path are masked: the error stays one line.
        DamageCase{.name = "PathWithANewline",
                   .damage = Nothing(),
                   .args = {"show", "a\nb.kvd"},
                   .status = 1,
                   .message = "kelvora: a?b.kvd: no such file\n"},
        DamageCase{.name = "ScriptPathWithANewline",
                   .damage = Files({{"s\n.kvs", "frobnicate\n"}}),
                   .args = {"run", "s\n.kvs"},
                   .status = 1,
                   .message = "s?.kvs:1: unknown command 'frobnicate'\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two programs open one document, each adds a window and saves. Whatever
// the interleaving, no change is lost silently: either both saves succeed
// (the second opened what the first saved, so both windows are there) or
// one is refused as changed on disk and the file holds the other's window.
TEST_F(E2ETest, ConcurrentSavesNeverLoseAChangeSilently) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove(dir / "d.kvd");
    ASSERT_EQ(RunKelvora({"run", "--quiet", Script("make.kvs", kMakeDocument).string()}).status, 0);
    const fs::path scripts[] = {Script("a.kvs", {"open d.kvd", "window a", "save"}),
                                Script("b.kvs", {"open d.kvd", "window b", "save"})};
    Outcome outcomes[2];
    std::thread other([&] { outcomes[1] = RunKelvora({"run", "--quiet", scripts[1].string()}); });
    outcomes[0] = RunKelvora({"run", "--quiet", scripts[0].string()});
    other.join();

    const std::string summary =
        RunKelvora({"run", Script("p.kvs", {"open d.kvd", "print"}).string()}).out;
    const bool shows[] = {summary.find("window a: ") != std::string::npos,
                          summary.find("window b: ") != std::string::npos};
    for (int i = 0; i < 2; ++i) {
      if (outcomes[i].status == 0) {
        EXPECT_TRUE(shows[i]) << "a save that succeeded was lost:\n" << summary;
      } else {
        EXPECT_EQ(outcomes[i].status, 1);
        EXPECT_NE(outcomes[i].err.find("d.kvd: changed on disk since it was opened or saved"),
                  std::string::npos)
            << outcomes[i].err;
        EXPECT_FALSE(shows[i]);
        EXPECT_EQ(outcomes[1 - i].status, 0) << "only the later save is refused";
      }
    }
  }
}

} // namespace
} // namespace e2e
