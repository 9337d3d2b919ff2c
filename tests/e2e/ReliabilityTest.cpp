//===- tests/e2e/ReliabilityTest.cpp - Other programs and the file system --===//
//
// What another program does to the files a run uses (replacing, making or
// deleting its document, holding a lock on its folder), and output that
// cannot be written. Races run two real processes: the program, and this
// test holding the folder's lock until the program's save is waiting for
// it, acting, then letting the save go on.
//
//===----------------------------------------------------------------------===//

#include "KelvoraRun.h"

#include <cerrno>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace e2e {
namespace {

/// An exclusive lock on a folder, as `flock DIR` takes it, for its life.
class FolderLock {
public:
  explicit FolderLock(const fs::path& folder)
      : fFD(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_GE(fFD, 0) << folder;
    EXPECT_EQ(flock(fFD, LOCK_EX), 0) << folder;
  }
  ~FolderLock() { Release(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  void Release() {
    if (fFD >= 0)
      close(fFD);
    fFD = -1;
  }

private:
  int fFD;
};

/// Runs the program with `args` in `dir` while this test holds the lock on
/// `folder`. The program opens the folder only to lock it for a save, so
/// once it has opened it (inotify says so), its save is waiting: `meanwhile`
/// runs then, as another program would, and the lock goes.
Outcome RunWhileSaveWaits(const std::vector<std::string>& args, const fs::path& dir,
                          const fs::path& folder, const std::function<void()>& meanwhile) {
  FolderLock lock(folder);
  const int watch = inotify_init1(IN_CLOEXEC);
  EXPECT_GE(inotify_add_watch(watch, folder.c_str(), IN_OPEN), 0);
  Outcome outcome;
  std::thread program([&] { outcome = RunKelvora(args, In(dir)); });
  bool waiting = false;
  alignas(inotify_event) char events[4096];
  pollfd ready{watch, POLLIN, 0};
  for (int polled; !waiting && ((polled = poll(&ready, 1, 60'000)) == 1 || errno == EINTR);) {
    if (polled != 1)
      continue;
    const ssize_t length = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      waiting |= event->len == 0; // the folder itself, not a file in it
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  EXPECT_TRUE(waiting) << "the program never came to save";
  try {
    meanwhile();
  } catch (const std::exception& failure) { ADD_FAILURE() << failure.what(); }
  lock.Release();
  program.join();
  close(watch);
  return outcome;
}

class ReliabilityTest : public E2ETest {
protected:
  void SetUp() override {
    fs::create_directory(docs);
    ASSERT_EQ(RunKelvora({"new", "docs/d.kvd"}, In(dir)).status, 0);
    ASSERT_EQ(RunKelvora({"new", "other.kvd"}, In(dir)).status, 0);
    fs::create_symlink("docs/d.kvd", dir / "link.kvd");
  }
  const fs::path docs = dir / "docs";
};

struct RaceCase {
  const char* name;
  std::vector<std::string> script;
  /// What the other program does while the save waits.
  std::function<void(const fs::path& dir)> meanwhile;
  int status;
  std::string message; ///< the one line on standard error; "" for none
  std::string document; ///< what the save writes
  /// Whether `document` ends up holding what the other program put there,
  /// else the program's window w.
  bool keepsTheOther;
};

void PrintTo(const RaceCase& c, std::ostream* out) { *out << c.name; }

class RaceTest : public ReliabilityTest, public ::testing::WithParamInterface<RaceCase> {};

/// The other program puts its own document at docs/d.kvd.
void replaceTheDocument(const fs::path& dir) {
  fs::copy_file(dir / "other.kvd", dir / "docs" / "d.kvd", fs::copy_options::overwrite_existing);
}

TEST_P(RaceTest, AnotherProgramsChangeIsNeverLostSilently) {
  const RaceCase& c = GetParam();
  Script("s.kvs", c.script);
  Outcome run =
      RunWhileSaveWaits({"run", "--quiet", "s.kvs"}, dir, docs, [&] { c.meanwhile(dir); });
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.err, c.message);
  if (c.keepsTheOther)
    EXPECT_EQ(ReadFile(dir / c.document), ReadFile(dir / "other.kvd"));
  else
    EXPECT_NE(RunKelvora({"show", c.document}, In(dir)).out.find("window w: "),
              std::string::npos);
}

const std::string kChanged =
    "docs/d.kvd: changed on disk since it was opened or saved; not saved, to keep the other "
    "change (save under another name)";

INSTANTIATE_TEST_SUITE_P(
    Races, RaceTest,
    ::testing::Values(
        // The one file, spelled another way, is still the file opened.
        RaceCase{.name = "SaveAsTheSameFileSpelledAnotherWay",
                 .script = {"open docs/d.kvd", "window w", "save-as ./docs/../docs/d.kvd"},
                 .meanwhile = replaceTheDocument,
                 .status = 1,
                 .message = "s.kvs:3: ./docs/../" + kChanged + "\n",
                 .document = "docs/d.kvd",
                 .keepsTheOther = true},
        RaceCase{.name = "SaveThroughALinkToTheFileOpened",
                 .script = {"open docs/d.kvd", "window w", "save-as link.kvd"},
                 .meanwhile = replaceTheDocument,
                 .status = 1,
                 .message = "s.kvs:3: link.kvd" + kChanged.substr(10) + "\n",
                 .document = "docs/d.kvd",
                 .keepsTheOther = true},
        // `new` without `force` found nothing there; the save checks again.
        RaceCase{.name = "NewDocumentMadeMeanwhile",
                 .script = {"new docs/n.kvd", "window w", "save"},
                 .meanwhile =
                     [](const fs::path& dir) {
                       fs::copy_file(dir / "other.kvd", dir / "docs" / "n.kvd");
                     },
                 .status = 1,
                 .message = "s.kvs:3: docs/n.kvd" + kChanged.substr(10) + "\n",
                 .document = "docs/n.kvd",
                 .keepsTheOther = true},
        // A document deleted under the program is written again at its path.
        RaceCase{.name = "DeletedDocumentIsSavedAgain",
                 .script = {"open docs/d.kvd", "window w", "save"},
                 .meanwhile = [](const fs::path& dir) { fs::remove(dir / "docs" / "d.kvd"); },
                 .status = 0,
                 .message = "",
                 .document = "docs/d.kvd",
                 .keepsTheOther = false}),
    [](const auto& info) { return std::string(info.param.name); });

// A lock another program holds on the folder is waited for a bounded time,
// then the save or picture fails in one line naming it; nothing is written.
TEST_F(ReliabilityTest, ALockHeldOnTheFolderFailsInOneLineInsteadOfHanging) {
  const std::string before = ReadFile(docs / "d.kvd");
  FolderLock lock(docs);
  const std::string locked = ": another program holds a lock on its directory docs (flock); gave "
                             "up after 2 seconds\n";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"new", "docs/x.kvd"}, "kelvora: docs/x.kvd" + locked},
      {{"new", "docs/d.kvd", "--force"}, "kelvora: docs/d.kvd" + locked},
      {{"show", "docs/d.kvd"}, "kelvora: docs/d.png: cannot write the picture" + locked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    Outcome run = RunKelvora(c.args, In(dir));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.message);
  }
  EXPECT_EQ(ReadFile(docs / "d.kvd"), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(docs), fs::directory_iterator()), 1);
}

// Output that does not reach standard output fails the run in one line,
// whatever the command, its own output the only one that went wrong.
TEST_F(ReliabilityTest, AWriteErrorOnStandardOutputFailsTheRun) {
  RunOptions full = In(dir);
  full.output = "/dev/full";
  const std::vector<std::string> commands[] = {
      {"dump", "--json", "other.kvd"}, {"dump", "other.kvd"}, {"kinds"},
      {"show", "other.kvd"},          {"--version"},         {"--help"},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args.front());
    Outcome run = RunKelvora(args, full);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("kelvora: cannot write to standard output", 0), 0u) << run.err;
    EXPECT_EQ(LineCount(run.err), 1) << run.err;
  }
  // A run that failed already keeps its own one line.
  Outcome failed = RunKelvora({"dump", "missing.kvd"}, full);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "kelvora: missing.kvd: no such file\n");
}

} // namespace
} // namespace e2e
