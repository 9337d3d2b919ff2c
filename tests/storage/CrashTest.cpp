//===- tests/storage/CrashTest.cpp - Saves killed at random moments -------===//
//
// A child process saves a large document over the one on disk and is killed
// with SIGKILL after a random delay, up to as long as a whole save takes
// (the median of three). After every kill the file must open and be byte
// for byte the old or the new document, and once the next save has run no
// temporary file may be left. KELVORA_CRASH_KILLS sets how many kills (default: a short run for
// every test run; ./dev crash-test runs the full 150).
//
//===----------------------------------------------------------------------===//
#include "Files.h"
#include "ScratchDirectory.h"
#include "SqliteFile.h"
#include "StorageTestSupport.h"

#include "framework/storage/DocumentFile.h"
#include "support/AtomicFile.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int kShortRunKills = 20;
constexpr int kUnits = 2000;
constexpr std::size_t kValueBytes = 2048;

int KillsToMake() {
  const char* asked = std::getenv("KELVORA_CRASH_KILLS");
  return asked ? std::max(1, std::atoi(asked)) : kShortRunKills;
}

/// A store of kUnits units of kValueBytes each, every unit referring to the
/// next; `generation` changes every value and the metadata.
void Fill(TestDraft& draft, char generation) {
  std::vector<UnitPtr> units;
  for (int i = 0; i < kUnits; ++i) {
    units.emplace_back(draft.CreateStorageUnit());
    Put(units.back().get(), "Content", "bytes",
        std::string(kValueBytes, static_cast<char>(generation + i % 7)));
    if (i > 0)
      units[i - 1]->GetStrongStorageUnitRef(units[i].get());
  }
  draft.store.SetMeta("generation", std::string(1, generation));
}

class CrashTest : public ::testing::Test {
protected:
  void SetUp() override {
    Fill(versions[0], 'a');
    Fill(versions[1], 'n');
    for (int i = 0; i < 2; ++i) {
      SaveDocument(versions[i].store, path);
      bytes[i] = ReadFile(path);
    }
    ASSERT_NE(bytes[0], bytes[1]);
  }

  /// The temporary files in the directory.
  int TemporaryFiles() const {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(directory))
      count += AtomicFile::IsTemporaryNameOf(entry.path().filename().string(), "doc.kvd");
    return count;
  }

  /// Which version the file holds: 0 or 1, or -1 for neither.
  int VersionOnDisk() const {
    const std::string now = ReadFile(path);
    return now == bytes[0] ? 0 : now == bytes[1] ? 1 : -1;
  }

  /// How long a whole save of version `which` takes in a child process.
  std::chrono::microseconds TimeOneSave(int which) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = SaveInChild(which);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  }

  pid_t SaveInChild(int which) {
    const pid_t child = ::fork();
    if (child == 0) {
      try {
        SaveDocument(versions[which].store, path);
      } catch (...) { ::_exit(1); }
      ::_exit(0);
    }
    return child;
  }

  /// The median time of three whole saves.
  long SaveTime() {
    std::vector<long> times;
    for (int i = 0; i < 3; ++i)
      times.push_back(TimeOneSave(i % 2).count());
    std::sort(times.begin(), times.end());
    return times[1];
  }

  TestDraft versions[2];
  std::string bytes[2];
  ScratchDirectory scratch;
  const fs::path& directory = scratch.Path();
  const std::string path = (directory / "doc.kvd").string();
};

TEST_F(CrashTest, AKilledSaveLeavesTheOldOrTheNewDocumentAndTheNextSaveLeavesNoTemporaryFile) {
  const long saveTime = SaveTime();
  std::mt19937 random(12345);
  std::uniform_int_distribution<long> delay(0, saveTime);
  int killedDuringSave = 0, finishedFirst = 0, oldKept = 0, newWritten = 0;
  const int kills = KillsToMake();
  for (int round = 0; round < kills; ++round) {
    const int onDisk = VersionOnDisk();
    ASSERT_NE(onDisk, -1);
    const pid_t child = SaveInChild(1 - onDisk);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
      ++killedDuringSave;
    else
      ++finishedFirst;

    const int after = VersionOnDisk();
    ASSERT_NE(after, -1) << "round " << round
                         << ": the file is neither the old nor the new document";
    (after == onDisk ? oldKept : newWritten) += 1;
    TestDraft loaded;
    LoadDocument(loaded.store, path);
    ASSERT_EQ(loaded.store.GetMeta("generation"), versions[after].store.GetMeta("generation"));
    ASSERT_LE(TemporaryFiles(), 1) << "round " << round;

    SaveDocument(versions[after].store, path); // the next save
    ASSERT_EQ(TemporaryFiles(), 0) << "round " << round << ": the next save left a temporary file";
    ASSERT_EQ(VersionOnDisk(), after);
  }
  std::printf(
      "crash test: %d kills during a save (%d saves finished first); the old document was kept %d "
      "times, the new one written %d times; one save takes %ld us\n",
      killedDuringSave, finishedFirst, oldKept, newWritten, saveTime);
  EXPECT_GT(killedDuringSave, 0) << "no kill landed during a save: nothing was tested";
}

// The old document holds a committed change in its write-ahead log, which
// a save first settles into the file. Killed at any moment, the save leaves
// a document that opens holding that change or the new document, never the
// file without its log; the next save leaves no log, index or journal.
TEST_F(CrashTest, AKilledSaveOverALoggedChangeKeepsTheChangeOrTheNewDocument) {
  const long saveTime = SaveTime();
  std::mt19937 random(54321);
  std::uniform_int_distribution<long> delay(0, saveTime);
  int killedDuringSave = 0, changeKept = 0, newWritten = 0;
  const int kills = KillsToMake();
  for (int round = 0; round < kills; ++round) {
    WriteFile(path, bytes[0]);
    RunSQLAndDie(path, "UPDATE draft SET value = 'w' WHERE key = 'generation'", true);
    const pid_t child = SaveInChild(1);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    killedDuringSave += WIFSIGNALED(status);

    TestDraft loaded;
    LoadDocument(loaded.store, path);
    const std::optional<std::string> generation = loaded.store.GetMeta("generation");
    ASSERT_TRUE(generation == "w" || generation == "n")
        << "round " << round << ": generation " << generation.value_or("none");
    (*generation == "w" ? changeKept : newWritten) += 1;

    SaveDocument(versions[1].store, path); // the next save
    ASSERT_EQ(DirectoryEntries(directory), std::vector<std::string>{"doc.kvd"})
        << "round " << round;
  }
  std::printf("crash test over a logged change: %d kills during a save; the change kept %d "
              "times, the new document written %d times\n",
              killedDuringSave, changeKept, newWritten);
  EXPECT_GT(killedDuringSave, 0) << "no kill landed during a save: nothing was tested";
}

} // namespace
