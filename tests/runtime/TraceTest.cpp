// Trace lines buffered when the trace stream is not a terminal: nothing lost
// at exit, order kept, written out when the level or the stream changes.

#include "Files.h"
#include "ScratchDirectory.h"
#include "runtime/som.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string numberedLines(int count) {
  std::string text;
  for (int n = 1; n <= count; ++n)
    text += "trace " + std::to_string(n) + "\n";
  return text;
}

/// An empty file in a scratch directory of its own, removed afterwards.
class ScratchFile {
public:
  ScratchFile() { std::ofstream{fPath}; }
  const std::string& Path() const { return fPath; }
  long Size() const {
    struct stat info {};
    return stat(fPath.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
  }

private:
  ScratchDirectory fDirectory;
  std::string fPath = (fDirectory / "trace.txt").string();
};

// stderr sent to a file, as `kelvora ... 2>trace.txt` does: the lines are
// buffered in the process, and every one of them must reach the file.
TEST(RuntimeTraceBufferTest, EveryLineReachesAFileInOrderWhateverTheWayOut) {
  struct Case {
    int lines;
    const char* end;
    int status;
    std::string expected;
  };
  const Case cases[] = {
      {.lines = 3, .end = "return", .status = 0, .expected = numberedLines(3)},
      {.lines = 3, .end = "exit", .status = 1, .expected = numberedLines(3)},
      // Several buffers full.
      {.lines = 5000, .end = "return", .status = 0, .expected = numberedLines(5000)},
      {.lines = 5000, .end = "exit", .status = 1, .expected = numberedLines(5000)},
      // A line longer than a buffer.
      {.lines = -2,
       .end = "return",
       .status = 0,
       .expected = numberedLines(2) + std::string(70000, 'x') + "\n"},
      {.lines = 3,
       .end = "message",
       .status = 1,
       .expected = numberedLines(3) + "error: after the trace\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " " + c.end);
    ScratchFile file;
    std::string command = std::string(TRACE_WRITER) + " " + std::to_string(c.lines) + " " + c.end +
                          " 2>" + file.Path();
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(ReadFile(file.Path()), c.expected);
  }
}

/// Points this process's stderr at a scratch file while it lives.
class StderrToFile {
public:
  StderrToFile() : fSaved(dup(STDERR_FILENO)) {
    std::fflush(stderr);
    int descriptor = open(fFile.Path().c_str(), O_WRONLY | O_TRUNC);
    dup2(descriptor, STDERR_FILENO);
    close(descriptor);
    fPrevious = somSetTraceStream(stderr);
  }
  ~StderrToFile() {
    somSetTraceStream(fPrevious);
    std::fflush(stderr);
    dup2(fSaved, STDERR_FILENO);
    close(fSaved);
  }
  const ScratchFile& File() const { return fFile; }

private:
  ScratchFile fFile;
  int fSaved;
  std::FILE* fPrevious = nullptr;
};

TEST(RuntimeTraceBufferTest, LinesWaitUntilTheLevelOrTheStreamChangesOrAFlush) {
  const int level = SOM_TraceLevel;
  struct Case {
    const char* what;
    void (*change)();
  };
  const Case cases[] = {
      {"somSetTraceLevel", [] { somSetTraceLevel(SOM_TraceLevel + 1); }},
      {"a level changed directly, seen at the next line",
       [] {
         SOM_TraceLevel += 1;
         somPrintf("next\n");
       }},
      {"somFlushTrace", [] { somFlushTrace(); }},
      {"somSetTraceStream", [] { somSetTraceStream(somSetTraceStream(nullptr)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StderrToFile redirected;
    somPrintf("first\n");
    somPrintf("second\n");
    EXPECT_EQ(redirected.File().Size(), 0) << "written before it had to be";
    c.change();
    EXPECT_EQ(ReadFile(redirected.File().Path()).substr(0, 13), "first\nsecond\n");
    SOM_TraceLevel = level;
  }
}

TEST(RuntimeTraceBufferTest, ATerminalGetsEachLineAtOnce) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0)
    GTEST_SKIP() << "no pseudo-terminal can be opened here";
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::FILE* terminal = std::fopen(ptsname(master), "w");
  ASSERT_NE(terminal, nullptr);
  std::FILE* previous = somSetTraceStream(terminal);

  somPrintf("at once\n");
  fcntl(master, F_SETFL, O_NONBLOCK);
  char seen[64] = "";
  ssize_t got = read(master, seen, sizeof seen - 1);

  somSetTraceStream(previous);
  std::fclose(terminal);
  close(master);
  ASSERT_GT(got, 0);
  EXPECT_EQ(std::string(seen, static_cast<std::size_t>(got)).substr(0, 7), "at once");
}

// A stream of the caller's keeps the buffering stdio gave it: lines wait in
// its buffer, in order with what else the caller writes to it.
TEST(RuntimeTraceBufferTest, AFileStreamKeepsItsOwnBufferAndOrder) {
  ScratchFile file;
  std::FILE* stream = std::fopen(file.Path().c_str(), "w");
  ASSERT_NE(stream, nullptr);
  std::FILE* previous = somSetTraceStream(stream);
  somPrintf("traced\n");
  EXPECT_EQ(file.Size(), 0);
  std::fputs("written by the caller\n", stream);
  somPrintf("traced again\n");
  somSetTraceStream(previous);
  std::fclose(stream);
  EXPECT_EQ(ReadFile(file.Path()), "traced\nwritten by the caller\ntraced again\n");
}

} // namespace
