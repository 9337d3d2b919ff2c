//===- tests/supportlib/AtomicFileTest.cpp - Replacing a file whole -------===//
#include "Files.h"
#include "ScratchDirectory.h"
#include "support/AtomicFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks a file writer that puts new content in a temporary file beside its target and swaps it in
// on Commit. The fixture gives a test an empty scratch directory and a target path in it; the
// tests that write make an AtomicFile in an inner block, write to its temporary name, then compare
// the directory's listing or the target's bytes once the block has ended. DirectoryIsFree probes
// the lock the writer holds meanwhile.
class AtomicFileTest : public ::testing::Test {
protected:
  std::vector<std::string> Entries() const { return DirectoryEntries(dir); }
  /// Whether another writer could lock the directory now.
  bool DirectoryIsFree() const {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    // flock locks belong to an open file description, so this fresh open conflicts with a lock
    // held through another descriptor even in the same process. LOCK_NB makes it answer at once,
    // and the close gives back a lock just gained.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
  }

  ScratchDirectory scratch;
  // Bound to the path inside scratch, so it must stay declared after scratch and before target:
  // members are initialised in declaration order.
  const fs::path& dir = scratch.Path();
  const std::string target = (dir / "doc.kvd").string();
};

TEST_F(AtomicFileTest, TemporaryNamesAreHiddenAndTiedToTheirTarget) {
  // The part before .tmp must be exactly eight lowercase hex digits: 0123abcd passes, while seven
  // or nine digits or capitals do not.
  struct Case {
    const char* name;
    bool temporary;
  } cases[] = {
      {".doc.kvd.0123abcd.tmp", true},    {".doc.kvd.0123ABCD.tmp", false},
      {".doc.kvd.0123abc.tmp", false},    {".doc.kvd.0123abcde.tmp", false},
      {"doc.kvd.0123abcd.tmp", false},    {".doc.kvd.0123abcd.tmpx", false},
      {".other.kvd.0123abcd.tmp", false}, {".doc.kvd.0123abcd", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AtomicFile::IsTemporaryNameOf(c.name, "doc.kvd"), c.temporary) << c.name;
  for (const char* name : {".doc.kvd.0123abcd.tmp", ".x.0123abcd.tmp"})
    EXPECT_TRUE(AtomicFile::IsTemporaryName(name)) << name;
  // The first two lack a target name between the leading dot and the digits; the last has a z,
  // which is no hex digit.
  for (const char* name : {"..0123abcd.tmp", ".0123abcd.tmp", "doc.kvd", ".doc.kvd.0123abcz.tmp"})
    EXPECT_FALSE(AtomicFile::IsTemporaryName(name)) << name;
}

TEST_F(AtomicFileTest, CommitReplacesTheTargetAndRemovesWhatKilledWritersLeft) {
  WriteFile(target, "old");
  const char* stale = ".doc.kvd.0123abcd.tmp";
  const std::vector<std::string> kept = {".doc.kvd.0123ABCD.tmp", ".other.kvd.0123abcd.tmp",
                                         "doc.kvd.0123abcd.tmp"};
  WriteFile(dir / stale, "half a document");
  for (const std::string& name : kept)
    WriteFile(dir / name, "not ours");
  {
    AtomicFile file(target);
    EXPECT_FALSE(fs::exists(dir / stale)) << "removed before the new one is made";
    EXPECT_FALSE(DirectoryIsFree()) << "writers of the directory take turns";
    EXPECT_EQ(ReadFile(target), "old");
    WriteFile(file.TemporaryName(), "new");
    file.Commit();
  }
  EXPECT_TRUE(DirectoryIsFree());
  EXPECT_EQ(ReadFile(target), "new");
  std::vector<std::string> expected = kept;
  expected.push_back("doc.kvd");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(), expected);
}

TEST_F(AtomicFileTest, WithoutCommitTheTargetStaysAndNothingIsLeft) {
  WriteFile(target, "old");
  {
    AtomicFile file(target);
    WriteFile(file.TemporaryName(), "new, never committed");
  }
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"doc.kvd"});
}

TEST_F(AtomicFileTest, FollowsLinksToTheFileTheyEndAtAndRefusesALoop) {
  fs::create_directory(dir / "sub");
  fs::create_symlink("sub/middle.kvd", target);
  fs::create_symlink("real.kvd", dir / "sub" / "middle.kvd"); // relative to sub
  {
    AtomicFile file(target);
    EXPECT_EQ(file.Target(), (dir / "sub" / "real.kvd").string());
    WriteFile(file.TemporaryName(), "through two links");
    file.Commit();
  }
  // A rename onto the link's own path would have put a plain file here; the link must outlive the
  // commit.
  EXPECT_TRUE(fs::is_symlink(target));
  EXPECT_EQ(ReadFile(dir / "sub" / "real.kvd"), "through two links");

  fs::create_symlink("loop-b", dir / "loop-a");
  fs::create_symlink("loop-a", dir / "loop-b");
  try {
    AtomicFile loop((dir / "loop-a").string());
    ADD_FAILURE() << "a loop of links was followed";
  } catch (const AtomicFileError& e) {
    EXPECT_EQ(std::string(e.what()),
              std::string("cannot follow the symbolic links: ") + std::strerror(ELOOP));
  }
}

} // namespace
