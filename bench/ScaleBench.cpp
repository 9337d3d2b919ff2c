// How per-frame work and whole-document work grow with the number of frames.
// Every figure at 100,000 frames is compared with the same work at a small
// size in the same run, saving with what SQLite itself takes to insert the
// same rows, and opening with plain prepared selects reading the same rows
// without copying them, in process and, for the host program's whole run, as
// a C program of their own. The frames are 4 x 4 pixels on a 5-pixel
// lattice in one 1600 x 1600 window, so that clicks can fall on a frame or
// between frames, and one 20 x 20 frame is drawn.

#include "framework/Draft.h"
#include "framework/Frame.h"
#include "framework/Session.h"
#include "framework/Windows.h"
#include "framework/storage/DocumentFileInternals.h"
#include "kvl/KVLPart.h"
#include "kvl/KVLStdProps.h"
#include "part/KV_Part.h"

#include "NamedFrames.h"
#include "Ratios.h"
#include "ReadRows.h"
#include "STvlPrt.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// POSIX leaves the declaration of this variable to the program. RunKelvora passes it to
// posix_spawn so that the child inherits this environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr LONG kWindowSide = 1600;
constexpr LONG kPitch = 5;
constexpr LONG kSide = 4;
constexpr LONG kPerRow = kWindowSide / kPitch;
constexpr int kLarge = 100000;
constexpr int kMemoryRowFrames = 1000000;

// The directory is made on the first call and the same path is answered afterwards. The process id
// in its name keeps two runs at the same time apart, and main() removes the directory at the end.
fs::path WorkDirectory() {
  static const fs::path directory = [] {
    fs::path made = fs::temp_directory_path() / ("kelvora-scale-" + std::to_string(::getpid()));
    fs::create_directories(made);
    return made;
  }();
  return directory;
}

double Seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

// Fills rows from y = 0 upwards in steps of the pitch. Frame 99,999 is in column 159 of row 312,
// so it lands at (795, 1560). The click benchmarks and the generated script use the same formula
// and depend on it matching what Document placed.
POINTL PlaceOf(int n) { return {(n % kPerRow) * kPitch, (n / kPerRow) * kPitch}; }

/// A session with a document of `count` placed frames of one colour-box part
/// in one window, plus a painted 20 x 20 frame above them.
class Document {
public:
  // Builds the document through the framework as a host would: the part becomes the root of the
  // draft, its own Open makes the window, and the identifier that Open returns is used to look the
  // window up. The window gets its full size, and the events pending after that are dispatched,
  // before the first frame is placed.
  explicit Document(int count) : fSession(KELVORA_PARTS_DIR) {
    fDraft = &fSession.NewDraft();
    fPart = fDraft->CreatePart(kTovelKind);
    fDraft->SetRootPart(fPart);
    Environment* ev = fSession.GetEnvironment();
    fWindow = fSession.GetWindows().FindWindow(fPart->GetRealPart()->Open(ev, nullptr));
    fWindow->SetName("main");
    fWindow->Resize(kWindowSide, kWindowSide);
    fSession.GetWindows().DispatchPendingEvents();
    for (int n = 0; n < count; ++n)
      Place("f" + std::to_string(n), {0, 0, kSide, kSide}, PlaceOf(n));
    // Placed after the lattice, so it lies above the frames it overlaps. It covers 3 to 22 in both
    // directions, which keeps it clear of the spots that Click uses: with 10 frames the last one
    // is at (45, 0).
    fDrawn = Place("drawn", {0, 0, 20, 20}, {3, 3});
  }

  /// Makes a frame of the part, gives it to the part and places it, as the
  /// host's `frame` command does.
  Frame* Place(const std::string& name, const RECTL& shape, POINTL at) {
    Frame* frame =
        fDraft->CreateFrame(fPart, shape, FrameRole::kNotRoot, fSession.Tokenize(kKVLViewAsFrame),
                            fSession.Tokenize(kTovelPresNormal));
    fDraft->AddDisplayFrame(frame);
    fWindow->PlaceFrame(frame, at, name);
    frame->Release();
    return frame;
  }

  // Undoes both registrations that Place made, in the draft and in the window. The benchmarks that
  // add frames call it in each iteration, so the shared document keeps its number of placed
  // frames.
  void Unplace(Frame* frame) {
    fDraft->RemoveDisplayFrame(frame);
    fWindow->UnplaceFrame(frame);
  }

  // Declared first so that it is constructed before the constructor body uses it. The members
  // below are plain pointers to objects reached through this session, and they must not be used
  // once it is gone.
  Session fSession;
  Draft* fDraft;
  KVLPart* fPart;
  Window* fWindow;
  Frame* fDrawn;
};

/// Documents shared by the benchmarks of one size. Closed by main() before
/// it returns: a session must not outlive the runtime's statics, which are
/// destroyed in no order that a function-local static could rely on.
std::map<int, std::unique_ptr<Document>> gDocuments;

// Builds the document on the first request for a size; later benchmarks of that size get the same
// one. Callers ask for it ahead of their timed loop, so the building is not measured. A benchmark
// must leave the document as it found it, or the next one measures something else.
Document& DocumentOf(int count) {
  auto& document = gDocuments[count];
  if (!document)
    document = std::make_unique<Document>(count);
  return *document;
}

/// The document of `count` frames saved once, for opening.
const fs::path& SavedDocument(int count) {
  // An empty path marks a size that has not been saved yet. The document built here is a local of
  // its own, not the shared one from DocumentOf, and its session ends with the block, so what
  // remains for the callers is the file.
  static std::map<int, fs::path> saved;
  fs::path& path = saved[count];
  if (path.empty()) {
    path = WorkDirectory() / ("frames-" + std::to_string(count) + ".kvd");
    Document document(count);
    document.fDraft->Save(path.string());
  }
  return path;
}

//===-- Per-frame work --------------------------------------------------===//

void BM_DrawOneFrame(benchmark::State& state) {
  // The facet, the part and the environment are looked up before the loop, so the timing holds the
  // Draw call alone and not the search for the facet among 100,000 others.
  Document& document = DocumentOf(static_cast<int>(state.range(0)));
  Facet* facet = document.fWindow->FindFacet(document.fDrawn);
  KV_Part* part = document.fPart->GetRealPart();
  Environment* ev = document.fSession.GetEnvironment();
  for (auto _ : state)
    part->Draw(ev, facet, nullptr);
}

void BM_AddAndPlace(benchmark::State& state) {
  Document& document = DocumentOf(static_cast<int>(state.range(0)));
  int n = 0;
  for (auto _ : state) {
    // The name is made before the clock starts and the frame is taken away after it stops, so the
    // manual time covers Place alone. Without that removal the small document would grow from 10
    // placed frames to 2,010 during one run, and the comparison of sizes would mean little.
    const std::string name = "added" + std::to_string(n++);
    const auto start = Clock::now();
    Frame* frame = document.Place(name, {0, 0, kSide, kSide}, {1, 1});
    state.SetIterationTime(Seconds(Clock::now() - start));
    document.Unplace(frame);
  }
}

void BM_RemoveAndUnplace(benchmark::State& state) {
  Document& document = DocumentOf(static_cast<int>(state.range(0)));
  int n = 0;
  for (auto _ : state) {
    // The mirror image of BM_AddAndPlace: here the placing is the untimed preparation and only
    // Unplace lies between the two clock readings.
    Frame* frame = document.Place("removed" + std::to_string(n++), {0, 0, kSide, kSide}, {1, 1});
    const auto start = Clock::now();
    document.Unplace(frame);
    state.SetIterationTime(Seconds(Clock::now() - start));
  }
}

/// A click on the frame placed last of the lattice, or in the gap beside it.
void Click(benchmark::State& state, bool onFrame) {
  // A frame covers 4 of the 5 pixels of its pitch, so the column at frame.x + 4 belongs to no
  // lattice frame. With 10 frames the last is at (45, 0): (46, 1) hits it and (49, 1) falls in the
  // gap, where only the root frame lies.
  const int count = static_cast<int>(state.range(0));
  Document& document = DocumentOf(count);
  const POINTL frame = PlaceOf(count - 1);
  const POINTL where =
      onFrame ? POINTL{frame.x + 1, frame.y + 1} : POINTL{frame.x + kSide, frame.y + 1};
  for (auto _ : state)
    benchmark::DoNotOptimize(document.fWindow->MouseDown(where));
}

void BM_ClickTopmostFrame(benchmark::State& state) { Click(state, true); }

void BM_ClickRootOnly(benchmark::State& state) { Click(state, false); }

void BM_FindFrameByName(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Document& document = DocumentOf(count);
  // Takes a name from the middle, f5 of 10 or f50000 of 100,000, so that a search running from
  // either end of a list would show its cost.
  const std::string name = "f" + std::to_string(count / 2);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        FindNamedFrame(document.fSession.GetWindows(), *document.fDraft, name));
}

/// Time per frame of the window: each activation reaches every frame.
void BM_DeactivateActivatePerFrame(benchmark::State& state) {
  Document& document = DocumentOf(static_cast<int>(state.range(0)));
  WindowState& windows = document.fSession.GetWindows();
  for (auto _ : state) {
    windows.DeactivateAll();
    // Activation changes are delivered as events. Dispatching here, before Select, makes the
    // frames handle the deactivation as a step of its own, and the second dispatch brings the
    // activation work inside the timed loop as well.
    windows.DispatchPendingEvents();
    document.fWindow->Select();
    windows.DispatchPendingEvents();
  }
  // Reporting items makes the comparison row divide by them, so the figure is time per facet and a
  // ratio near 1 means linear growth. The count comes from the window because it shows more than
  // the range(0) lattice frames, such as the drawn one.
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(document.fWindow->GetFacetCount()));
}

//===-- Whole documents -------------------------------------------------===//

void BM_Save(benchmark::State& state) {
  Document& document = DocumentOf(static_cast<int>(state.range(0)));
  // The size is part of the name, so the two sizes do not overwrite each other, and the prefix
  // differs from the files of SavedDocument, which the SQLite baselines read.
  const std::string path =
      (WorkDirectory() / ("save-" + std::to_string(state.range(0)) + ".kvd")).string();
  for (auto _ : state)
    document.fDraft->Save(path);
}

void BM_Open(benchmark::State& state) {
  const std::string path = SavedDocument(static_cast<int>(state.range(0))).string();
  // One session serves all iterations and is made outside the timing. Closing the draft also falls
  // outside, so the manual time is that of OpenDraft alone.
  Session session(KELVORA_PARTS_DIR);
  for (auto _ : state) {
    const auto start = Clock::now();
    Draft& draft = session.OpenDraft(path);
    state.SetIterationTime(Seconds(Clock::now() - start));
    session.CloseDraft(draft);
  }
}

/// The rows of a document file, as plain data.
struct Rows {
  struct Property {
    std::int64_t su, pos;
    std::string name;
  };
  struct Value {
    std::int64_t su, propPos, pos;
    std::string type;
    std::vector<unsigned char> data;
  };
  struct Reference {
    std::int64_t su, ref, target, strong;
  };
  struct Entry {
    std::string key, value;
  };
  // The CREATE TABLE statements as the file itself stores them. InsertRows replays them, so the
  // baseline follows the document format without a second copy of the schema here.
  std::vector<std::string> schema;
  std::vector<std::int64_t> units;
  std::vector<Property> properties;
  std::vector<Value> values;
  std::vector<Reference> references;
  std::vector<Entry> entries;
};

/// A connection without SQLite's mutexes: one thread uses it, as the
/// program uses its own.
class Connection {
public:
  Connection(const std::string& path, int flags) {
    if (sqlite3_open_v2(path.c_str(), &fDb, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + path);
  }
  ~Connection() { sqlite3_close_v2(fDb); }
  void Execute(const std::string& sql) {
    if (sqlite3_exec(fDb, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(fDb));
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(fDb, sql, -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(fDb));
    return statement;
  }

private:
  sqlite3* fDb = nullptr;
};

// The text is fetched before its length because the fetch may convert the value, and the byte
// count then refers to the converted form. The copy is needed since SQLite's pointer lasts only
// until the next step. The column must not be NULL.
std::string TextAt(sqlite3_stmt* row, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(row, column)));
}

/// Reads every row of the file into memory: the rows the save's baseline
/// inserts.
Rows SelectRows(const std::string& path) {
  Rows rows;
  Connection db(path, SQLITE_OPEN_READONLY);
  // Runs one query and hands each result row to `take`, which must copy what it wants to keep
  // before the next step.
  auto each = [&](const char* sql, auto take) {
    sqlite3_stmt* statement = db.Prepare(sql);
    while (sqlite3_step(statement) == SQLITE_ROW)
      take(statement);
    sqlite3_finalize(statement);
  };
  each("SELECT sql FROM sqlite_schema WHERE type = 'table'",
       [&](sqlite3_stmt* s) { rows.schema.push_back(TextAt(s, 0)); });
  each("SELECT id FROM storage_unit",
       [&](sqlite3_stmt* s) { rows.units.push_back(sqlite3_column_int64(s, 0)); });
  each("SELECT su, pos, name FROM property", [&](sqlite3_stmt* s) {
    rows.properties.push_back(
        {sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), TextAt(s, 2)});
  });
  each("SELECT su, prop_pos, pos, type, data FROM value", [&](sqlite3_stmt* s) {
    // For a blob of no bytes SQLite answers a null pointer and a size of 0. Both ends of the range
    // are then equal, and the vector comes out empty.
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(s, 4));
    rows.values.push_back({sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1),
                           sqlite3_column_int64(s, 2), TextAt(s, 3),
                           std::vector<unsigned char>(data, data + sqlite3_column_bytes(s, 4))});
  });
  each("SELECT su, ref, target, strong FROM su_ref", [&](sqlite3_stmt* s) {
    rows.references.push_back({sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1),
                               sqlite3_column_int64(s, 2), sqlite3_column_int64(s, 3)});
  });
  each("SELECT key, value FROM draft", [&](sqlite3_stmt* s) {
    rows.entries.push_back({TextAt(s, 0), TextAt(s, 1)});
  });
  return rows;
}

/// Inserts `rows` into a new file in one transaction with prepared
/// statements and the pragmas a save uses: the baseline of saving.
void InsertRows(const Rows& rows, const std::string& path) {
  // The file of the previous iteration has to go first, or the CREATE TABLE statements would fail
  // on tables that already exist. Removing a file that is not there is no error.
  fs::remove(path);
  Connection db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  db.Execute("PRAGMA journal_mode=MEMORY");
  db.Execute("PRAGMA synchronous=FULL");
  // Without an explicit transaction each insert would commit, and flush, by itself, and the
  // baseline would measure commits instead of rows.
  db.Execute("BEGIN");
  for (const std::string& create : rows.schema)
    db.Execute(create);
  // An INSERT yields no rows, so anything but SQLITE_DONE is a failure. The reset makes the
  // statement ready for the next row; its bindings survive, but the loops below bind every
  // parameter again.
  auto run = [](sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE)
      throw std::runtime_error("an insert failed");
    sqlite3_reset(statement);
  };
  // The statements can be prepared only now: SQLite resolves table names while preparing, so the
  // schema must already have been executed.
  sqlite3_stmt* unit = db.Prepare("INSERT INTO storage_unit(id) VALUES (?1)");
  for (std::int64_t id : rows.units) {
    sqlite3_bind_int64(unit, 1, id);
    run(unit);
  }
  sqlite3_stmt* property = db.Prepare("INSERT INTO property(su, pos, name) VALUES (?1, ?2, ?3)");
  for (const auto& p : rows.properties) {
    sqlite3_bind_int64(property, 1, p.su);
    sqlite3_bind_int64(property, 2, p.pos);
    // SQLITE_STATIC spares a copy by promising that the bytes stay put. That holds because `p`
    // refers to an element of `rows`, which outlives the step.
    sqlite3_bind_text(property, 3, p.name.data(), static_cast<int>(p.name.size()), SQLITE_STATIC);
    run(property);
  }
  sqlite3_stmt* value =
      db.Prepare("INSERT INTO value(su, prop_pos, pos, type, data) VALUES (?1, ?2, ?3, ?4, ?5)");
  for (const auto& v : rows.values) {
    sqlite3_bind_int64(value, 1, v.su);
    sqlite3_bind_int64(value, 2, v.propPos);
    sqlite3_bind_int64(value, 3, v.pos);
    sqlite3_bind_text(value, 4, v.type.data(), static_cast<int>(v.type.size()), SQLITE_STATIC);
    if (v.data.empty())
      sqlite3_bind_zeroblob(value, 5, 0); // a null pointer would bind NULL
    else
      sqlite3_bind_blob(value, 5, v.data.data(), static_cast<int>(v.data.size()), SQLITE_STATIC);
    run(value);
  }
  sqlite3_stmt* reference =
      db.Prepare("INSERT INTO su_ref(su, ref, target, strong) VALUES (?1, ?2, ?3, ?4)");
  for (const auto& r : rows.references) {
    sqlite3_bind_int64(reference, 1, r.su);
    sqlite3_bind_int64(reference, 2, r.ref);
    sqlite3_bind_int64(reference, 3, r.target);
    sqlite3_bind_int64(reference, 4, r.strong);
    run(reference);
  }
  sqlite3_stmt* entry = db.Prepare("INSERT INTO draft(key, value) VALUES (?1, ?2)");
  for (const auto& e : rows.entries) {
    sqlite3_bind_text(entry, 1, e.key.data(), static_cast<int>(e.key.size()), SQLITE_STATIC);
    sqlite3_bind_text(entry, 2, e.value.data(), static_cast<int>(e.value.size()), SQLITE_STATIC);
    run(entry);
  }
  for (sqlite3_stmt* statement : {unit, property, value, reference, entry})
    sqlite3_finalize(statement);
  db.Execute("COMMIT");
}

void BM_InsertSameRows(benchmark::State& state) {
  // The rows are read into memory before the loop, so the timing covers writing the new file and
  // none of the reading.
  const Rows rows = SelectRows(SavedDocument(static_cast<int>(state.range(0))).string());
  const std::string path = (WorkDirectory() / "insert.db").string();
  for (auto _ : state)
    InsertRows(rows, path);
}

/// The part of a save that checks the file it wrote before it replaces the
/// old one, alone: within BM_Save, its cost is printed apart.
void BM_CheckWrittenFile(benchmark::State& state) {
  const std::string path = SavedDocument(static_cast<int>(state.range(0))).string();
  const Rows rows = SelectRows(path);
  const std::vector<KVLID> saved(rows.units.begin(), rows.units.end());
  for (auto _ : state)
    CheckWrittenRows(path, path, saved);
}

/// The baseline of opening: every row read in place.
void BM_ReadSameRows(benchmark::State& state) {
  const std::string path = SavedDocument(static_cast<int>(state.range(0))).string();
  for (auto _ : state) {
    std::uint64_t digest = 0;
    if (kvbench_read_rows(path.c_str(), &digest) != 0)
      throw std::runtime_error("cannot read the rows of " + path);
    benchmark::DoNotOptimize(digest);
  }
}

//===-- The host program on generated scripts ---------------------------===//

/// Runs `program` with `arguments`, its output thrown away; raises unless it
/// exits with 0. Answers the most memory it had resident at once, in bytes.
std::int64_t Run(const char* program, const std::vector<std::string>& arguments) {
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  struct rusage usage {};
  if (failed || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    throw std::runtime_error(std::string(program) + " failed");
  return std::int64_t{usage.ru_maxrss} * 1024; // Linux counts it in KiB
}

std::int64_t RunKelvora(const std::vector<std::string>& arguments) {
  return Run(KELVORA_PROGRAM, arguments);
}

/// A script that builds a document of `count` frames, saves, closes, opens
/// and draws it.
const fs::path& ScriptOf(int count) {
  static std::map<int, fs::path> scripts;
  fs::path& path = scripts[count];
  if (path.empty()) {
    path = WorkDirectory() / ("build-" + std::to_string(count) + ".kvs");
    // The stream is a local of this block, so it is flushed and closed before the path is handed
    // to a child process that reads the script.
    std::ofstream script(path);
    script << "new script-" << count << ".kvd force\nwindow main " << kWindowSide << "x"
           << kWindowSide << "\n";
    for (int n = 0; n < count; ++n) {
      // Gives the lattice of Document in script form: frame 321 becomes "frame f321 in main at 5,5
      // size 4x4" followed by its view and presentation.
      const POINTL at = PlaceOf(n);
      script << "frame f" << n << " in main at " << at.x << "," << at.y << " size " << kSide << "x"
             << kSide << " view " << kKVLViewAsFrame << " presentation " << kTovelPresNormal
             << "\n";
    }
    script << "save\nclose\nopen script-" << count << ".kvd\ndraw main script-" << count
           << ".png\n";
  }
  return path;
}

/// Times `kelvora run` of `script`, one run per iteration.
void TimeKelvoraRuns(benchmark::State& state, const fs::path& script) {
  const std::string path = script.string();
  for (auto _ : state)
    RunKelvora({"run", path});
}

void BM_KelvoraScript(benchmark::State& state) {
  TimeKelvoraRuns(state, ScriptOf(static_cast<int>(state.range(0))));
}

void BM_KelvoraShow(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  // An untimed run of the script makes the document to show. The path below counts on the host
  // writing the script's relative file names beside the script.
  RunKelvora({"run", ScriptOf(count).string()});
  const std::string document =
      (WorkDirectory() / ("script-" + std::to_string(count) + ".kvd")).string();
  const std::string png = (WorkDirectory() / ("show-" + std::to_string(count) + ".png")).string();
  for (auto _ : state)
    RunKelvora({"show", document, "--png", png});
}

/// A script that only opens the saved document of `count` frames.
const fs::path& OpeningScriptOf(int count) {
  static std::map<int, fs::path> scripts;
  fs::path& path = scripts[count];
  if (path.empty()) {
    path = WorkDirectory() / ("open-" + std::to_string(count) + ".kvs");
    std::ofstream(path) << "open " << SavedDocument(count).filename().string() << "\n";
  }
  return path;
}

/// The host program's whole run that opens a document: start, open, exit.
void BM_KelvoraOpen(benchmark::State& state) {
  TimeKelvoraRuns(state, OpeningScriptOf(static_cast<int>(state.range(0))));
}

/// Its baseline: a C program that reads the same rows in place, start to exit.
void BM_ReadRowsProgram(benchmark::State& state) {
  const std::string document = SavedDocument(static_cast<int>(state.range(0))).string();
  for (auto _ : state)
    Run(KELVORA_READ_ROWS_PROGRAM, {document});
}

//===-- Memory ----------------------------------------------------------===//

std::size_t ResidentBytes() {
  // This Linux file counts in pages: the first number is the total size and the second the
  // resident part. With pages of 4,096 bytes, 2,500 resident pages give 10,240,000 bytes.
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

/// The most resident bytes the process has had since the last reset.
std::size_t PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stoul(line.substr(6)) * 1024;
  throw std::runtime_error("no VmHWM in /proc/self/status");
}

/// Makes the peak start again from the resident bytes of now.
void ResetPeakResidentBytes() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

/// In a fresh process: the resident bytes that opening the document adds,
/// at the end of the open and at its peak.
int PrintResidentGrowthOfOpening(const std::string& path) {
  Session session(KELVORA_PARTS_DIR);
  const std::size_t before = ResidentBytes();
  ResetPeakResidentBytes();
  session.OpenDraft(path);
  std::printf("%zu %zu\n", ResidentBytes() - before, PeakResidentBytes() - before);
  return 0;
}

/// The most resident bytes that opening the saved document of `count`
/// frames adds in a fresh process, per frame.
double PeakResidentBytesPerFrame(int count) {
  const std::string path = SavedDocument(count).string();
  const std::string command =
      "'" + fs::read_symlink("/proc/self/exe").string() + "' --resident-growth '" + path + "'";
  FILE* child = ::popen(command.c_str(), "r");
  std::size_t atEnd = 0, peak = 0;
  if (!child || std::fscanf(child, "%zu %zu", &atEnd, &peak) != 2 || ::pclose(child) != 0)
    throw std::runtime_error("the memory probe failed");
  return static_cast<double>(peak) / count;
}

/// Row #10 against the bytes the same frames take in their file, measured
/// in the same run: what the open holds per frame beside what it read.
void BM_PeakResidentMemory(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  double perFrame = 0;
  for (auto _ : state)
    perFrame = PeakResidentBytesPerFrame(count);
  const double filePerFrame = static_cast<double>(fs::file_size(SavedDocument(count))) / count;
  char against[96];
  std::snprintf(against, sizeof against, " (the file: %.0f bytes per frame; ratio %.2f)",
                filePerFrame, perFrame / filePerFrame);
  bench::ReportValue(10,
                     "peak resident memory per frame while opening a document of " +
                         std::to_string(count) + " frames" + against,
                     perFrame, "bytes", 700);
}

/// What the peak memory of `kelvora dump --json` grows by from a tenth of
/// the frames to all of them, per byte the document grows by: the dump
/// streams, so its memory should not follow the document's size.
void BM_DumpPeakMemory(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int tenth = count / 10;
  auto peakOf = [](int frames) {
    const std::string command = "'" + fs::read_symlink("/proc/self/exe").string() +
                                "' --peak-resident '" KELVORA_PROGRAM "' dump --json '" +
                                SavedDocument(frames).string() + "'";
    FILE* child = ::popen(command.c_str(), "r");
    double bytes = 0;
    if (!child || std::fscanf(child, "%lf", &bytes) != 1 || ::pclose(child) != 0)
      throw std::runtime_error("the memory probe of the dump failed");
    return bytes;
  };
  auto sizeOf = [](int frames) {
    return static_cast<double>(fs::file_size(SavedDocument(frames)));
  };
  double perByte = 0;
  for (auto _ : state)
    perByte = (peakOf(count) - peakOf(tenth)) / (sizeOf(count) - sizeOf(tenth));
  bench::ReportValue(51,
                     "kelvora dump --json: peak memory added per byte the document adds, " +
                         std::to_string(tenth) + " to " + std::to_string(count) + " frames",
                     perByte, "bytes per document byte", 0.1);
}

// Builds the name as Google Benchmark prints it for one argument, such as
// "BM_DrawOneFrame/100000". Rows find their samples by exact name, so a mismatch shows as a
// benchmark that did not run.
std::string Name(const char* benchmark, int arg) {
  return std::string(benchmark) + "/" + std::to_string(arg);
}

/// Registers every benchmark at 100,000 frames (1,000 for a `smoke` run)
/// against fewer, and the rows that compare them.
void Register(bool smoke) {
  constexpr int kSmall = 10;
  const int large = smoke ? 1000 : kLarge;
  constexpr int kFramesAddedPerRun = 2000;
  const int tenth = large / 10;
  const std::string many = std::to_string(large);
  // A save or an open is one timed call of a second or so, so each
  // repetition is one sample; more of them keep the medians of rows #7-#9
  // steady on a shared machine, where single saves vary threefold.
  const int wholeDocumentRepetitions = smoke ? 1 : 9;
  benchmark::RegisterBenchmark("BM_DrawOneFrame", BM_DrawOneFrame)->Arg(kSmall)->Arg(large);
  bench::CompareWith(4, "Draw of a 20x20 frame, window of " + many + " vs 10 frames",
                     Name("BM_DrawOneFrame", large), Name("BM_DrawOneFrame", kSmall), 1.2);
  const struct {
    const char* name;
    void (*body)(benchmark::State&);
    const char* what;
    bool manualTime;
  } perFrame[] = {
      {"BM_AddAndPlace", BM_AddAndPlace, "add + place a frame", true},
      {"BM_RemoveAndUnplace", BM_RemoveAndUnplace, "remove + unplace a frame", true},
      {"BM_ClickTopmostFrame", BM_ClickTopmostFrame, "click on a topmost frame", false},
      {"BM_ClickRootOnly", BM_ClickRootOnly, "click where only the root frame is", false},
      {"BM_FindFrameByName", BM_FindFrameByName, "host lookup of a frame by name", false},
  };
  for (const auto& work : perFrame) {
    auto* registered = benchmark::RegisterBenchmark(work.name, work.body)->Arg(kSmall)->Arg(large);
    // Each added frame stays in the draft (a draft keeps its frames until it
    // closes): a fixed count keeps the documents near their sizes.
    if (work.manualTime)
      registered->UseManualTime()->Iterations(kFramesAddedPerRun);
    const std::string suffix =
        work.manualTime ? "/iterations:" + std::to_string(kFramesAddedPerRun) + "/manual_time" : "";
    bench::CompareWith(5, std::string(work.what) + ", " + many + " vs 10 frames",
                       Name(work.name, large) + suffix, Name(work.name, kSmall) + suffix, 2.0);
  }
  benchmark::RegisterBenchmark("BM_DeactivateActivatePerFrame", BM_DeactivateActivatePerFrame)
      ->Arg(kSmall)
      ->Arg(large);
  bench::CompareWith(6, "deactivate + activate a window, per frame, " + many + " vs 10 frames",
                     Name("BM_DeactivateActivatePerFrame", large),
                     Name("BM_DeactivateActivatePerFrame", kSmall), 2.0);

  benchmark::RegisterBenchmark("BM_Save", BM_Save)
      ->Arg(tenth)
      ->Arg(large)
      ->Iterations(1)
      ->Repetitions(wholeDocumentRepetitions)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_InsertSameRows", BM_InsertSameRows)
      ->Arg(large)
      ->Iterations(1)
      ->Repetitions(wholeDocumentRepetitions)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Open", BM_Open)
      ->Arg(tenth)
      ->Arg(large)
      ->Iterations(1)
      ->Repetitions(wholeDocumentRepetitions)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  using Body = void (*)(benchmark::State&);
  for (auto [name, body] : {std::pair<const char*, Body>{"BM_CheckWrittenFile", BM_CheckWrittenFile},
                            std::pair<const char*, Body>{"BM_ReadSameRows", BM_ReadSameRows},
                            std::pair<const char*, Body>{"BM_KelvoraOpen", BM_KelvoraOpen},
                            std::pair<const char*, Body>{"BM_ReadRowsProgram",
                                                         BM_ReadRowsProgram}})
    benchmark::RegisterBenchmark(name, body)
        ->Arg(large)
        ->Iterations(1)
        ->Repetitions(wholeDocumentRepetitions)
        ->Unit(benchmark::kMillisecond);
  bench::CompareWith(7, "save of " + many + " frames vs SQLite inserting the same rows",
                     "BM_Save/" + many + "/iterations:1",
                     "BM_InsertSameRows/" + many + "/iterations:1", 1.15);
  bench::ShowRatio(7, "the check of the written file, within the save of " + many + " frames",
                   "BM_CheckWrittenFile/" + many + "/iterations:1", "BM_Save/" + many + "/iterations:1");
  bench::CompareWith(8, "open of " + many + " frames vs plain selects reading the same rows",
                     "BM_Open/" + many + "/iterations:1/manual_time",
                     "BM_ReadSameRows/" + many + "/iterations:1", 1.2);
  bench::CompareWith(8,
                     "kelvora run opening " + many +
                         " frames, whole process, vs a C program reading the same rows",
                     "BM_KelvoraOpen/" + many + "/iterations:1",
                     "BM_ReadRowsProgram/" + many + "/iterations:1", 1.3);
  bench::CompareWith(9, "save at " + many + " vs " + std::to_string(tenth) + " frames",
                     "BM_Save/" + many + "/iterations:1",
                     "BM_Save/" + std::to_string(tenth) + "/iterations:1", 11);
  bench::CompareWith(9, "open at " + many + " vs " + std::to_string(tenth) + " frames",
                     "BM_Open/" + many + "/iterations:1/manual_time",
                     "BM_Open/" + std::to_string(tenth) + "/iterations:1/manual_time", 11);

  const int scriptSmall = large / 50, scriptLarge = large / 5; // 2,000 and 20,000
  for (auto [name, body, what] :
       {std::tuple<const char*, Body, const char*>{
            "BM_KelvoraScript", BM_KelvoraScript,
            "kelvora run of a script that builds, saves, opens and draws"},
        std::tuple<const char*, Body, const char*>{"BM_KelvoraShow", BM_KelvoraShow,
                                                   "kelvora show: open, draw, summary"}}) {
    benchmark::RegisterBenchmark(name, body)
        ->Arg(scriptSmall)
        ->Arg(scriptLarge)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    bench::CompareWith(9,
                       std::string(what) + ", " + std::to_string(scriptLarge) + " vs " +
                           std::to_string(scriptSmall) + " frames",
                       std::string(name) + "/" + std::to_string(scriptLarge) + "/iterations:1",
                       std::string(name) + "/" + std::to_string(scriptSmall) + "/iterations:1", 11);
  }
  // The memory row opens the largest document: its fixed costs (the
  // window's pixels, the program's own) are a thousandth of a byte a frame.
  benchmark::RegisterBenchmark("BM_PeakResidentMemory", BM_PeakResidentMemory)
      ->Arg(smoke ? large : kMemoryRowFrames)
      ->Iterations(1)
      ->Repetitions(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_DumpPeakMemory", BM_DumpPeakMemory)
      ->Arg(large)
      ->Iterations(1)
      ->Repetitions(1); // a dump of the large document takes seconds, and its peak varies little
}

} // namespace

int main(int argc, char** argv) {
  // A child's peak counts what it held before its exec, which for a child of
  // this process holding its documents is this process: the program is run
  // from a fresh, small one.
  if (argc >= 3 && std::string(argv[1]) == "--peak-resident") {
    std::printf("%lld\n", static_cast<long long>(Run(argv[2], {argv + 3, argv + argc})));
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--resident-growth")
    return PrintResidentGrowthOfOpening(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "--make-document") {
    Document(std::atoi(argv[2])).fDraft->Save(argv[3]);
    return 0;
  }
  const bool smoke = std::any_of(argv + 1, argv + argc,
                                 [](const char* arg) { return std::string(arg) == "--smoke"; });
  Register(smoke);
  const int status = bench::RunAndCompare(argc, argv);
  gDocuments.clear();
  fs::remove_all(WorkDirectory());
  return status;
}
