//===- tests/e2e/RecoveryTest.cpp - Recovery copies of unsaved changes ----===//
//
// The recovery copy the viewer keeps beside a document with unsaved changes,
// without a desktop: the host runs in this process on a document that
// `kelvora run` made, changes it as the viewer would (a window resized) and
// keeps, offers, recovers, discards or sets aside its copy.
//
//===----------------------------------------------------------------------===//

#include "KelvoraRun.h"
#include "RecoveryDocument.h"

#include "Errors.h"
#include "Host.h"
#include "Recovery.h"

#include <sstream>

namespace e2e {
namespace {

const Size kSaved{320, 240}, kChanged{300, 200};

class RecoveryTest : public E2ETest {
protected:
  void SetUp() override {
    Outcome made = RunKelvora({"run", Script("make.kvs", e2e::kRecoveryDocumentScript).string()});
    ASSERT_EQ(made.status, 0) << made.err;
    saved = ReadFile(document);
  }

  std::unique_ptr<Host> NewHost() {
    return std::make_unique<Host>(std::vector<std::string>{KELVORA_PARTS_DIR}, quiet);
  }

  /// A host that opened the document and resized its window, with the copy
  /// written: what a viewer killed after that change leaves behind.
  void LeaveACopy() {
    auto host = NewHost();
    host->OpenDocument(document);
    RecoveryCopy copy(*host, *host->CurrentDocument());
    host->Resize("main", kChanged);
    copy.Follow(warnings);
    ASSERT_TRUE(fs::exists(copyPath)) << warnings.str();
  }

  static bool SizeIs(Host& host, Size size) {
    Size now = host.SizeOf("main");
    return now.width == size.width && now.height == size.height;
  }

  Log quiet{true};
  std::ostringstream warnings;
  std::string saved; ///< the document's bytes as `kelvora run` saved them
  const std::string document = (dir / "demo.kvd").string();
  const std::string copyPath = (dir / ".demo.kvd.recovery").string();
};

TEST(RecoveryCopyPathTest, IsAHiddenNameBesideTheDocument) {
  const std::pair<std::string, std::string> cases[] = {
      {"demo.kvd", ".demo.kvd.recovery"},
      {"work/sub/a b.kvd", "work/sub/.a b.kvd.recovery"},
      {"/abs/x", "/abs/.x.recovery"},
  };
  for (const auto& [document, copy] : cases)
    EXPECT_EQ(RecoveryCopyPath(document), copy) << document;
}

// Written while there are unsaved changes, as a copy: the document, its
// path and its "changed on disk" bookkeeping stay, so Save still works; a
// save removes it.
TEST_F(RecoveryTest, KeptWhileUnsavedAsACopyAndRemovedBySave) {
  auto host = NewHost();
  host->OpenDocument(document);
  RecoveryCopy copy(*host, *host->CurrentDocument());
  copy.Follow(warnings);
  CheckInvariants(copy);
  EXPECT_FALSE(fs::exists(copyPath)) << "nothing unsaved, nothing to keep";

  host->Resize("main", kChanged);
  copy.Follow(warnings);
  CheckInvariants(copy);
  EXPECT_EQ(copy.Written(), copyPath);
  EXPECT_EQ(host->DocumentPath(), document);
  EXPECT_TRUE(host->HasUnsavedChanges());
  EXPECT_EQ(ReadFile(document), saved);
  auto reader = NewHost();
  reader->OpenDocument(copyPath);
  EXPECT_TRUE(SizeIs(*reader, kChanged)) << "the copy holds the change";

  host->Save(); // raises "changed on disk" if the copy took the document's place
  copy.Follow(warnings);
  CheckInvariants(copy);
  EXPECT_FALSE(fs::exists(copyPath));
  EXPECT_TRUE(warnings.str().empty()) << warnings.str();
}

// Save As moves the document: the copy of the old name goes, and later
// changes are kept beside the new one.
TEST_F(RecoveryTest, FollowsTheDocumentSavedUnderAnotherName) {
  auto host = NewHost();
  host->OpenDocument(document);
  RecoveryCopy copy(*host, *host->CurrentDocument());
  host->Resize("main", kChanged);
  copy.Follow(warnings);
  host->SaveAs((dir / "other.kvd").string());
  host->Resize("main", kSaved);
  copy.Follow(warnings);
  CheckInvariants(copy);
  EXPECT_FALSE(fs::exists(copyPath));
  EXPECT_TRUE(fs::exists(dir / ".other.kvd.recovery"));
  copy.Discard();
  EXPECT_FALSE(fs::exists(dir / ".other.kvd.recovery"));
}

// Each open document keeps its own copy, beside itself, while it has
// unsaved changes; closing one with its changes given up removes its copy
// alone.
TEST_F(RecoveryTest, EachOpenDocumentKeepsItsOwnCopy) {
  const std::string other = (dir / "other.kvd").string();
  fs::copy_file(document, other);
  auto host = NewHost();
  host->OpenDocument(document);
  RecoveryCopy first(*host, *host->CurrentDocument());
  host->OpenDocument(other);
  RecoveryCopy second(*host, *host->CurrentDocument());
  host->UseDocument(document);
  host->Resize("main", kChanged);
  first.Follow(warnings);
  second.Follow(warnings);
  EXPECT_EQ(first.Written(), copyPath);
  EXPECT_EQ(second.Written(), "") << "the other document has nothing unsaved";
  host->UseDocument(other);
  host->Resize("main", kChanged);
  second.Follow(warnings);
  EXPECT_EQ(second.Written(), (dir / ".other.kvd.recovery").string());
  host->CloseDocument();
  first.Follow(warnings);
  second.Follow(warnings);
  CheckInvariants(second);
  EXPECT_FALSE(fs::exists(dir / ".other.kvd.recovery"));
  EXPECT_TRUE(fs::exists(copyPath));
  EXPECT_TRUE(warnings.str().empty()) << warnings.str();
}

TEST_F(RecoveryTest, RecoveringOpensTheCopyAsTheUnsavedDocument) {
  LeaveACopy();
  ASSERT_TRUE(HasRecoveryCopy(document));
  auto host = NewHost();
  EXPECT_EQ(OpenRecovering(*host, document, RecoveryChoice::kRecover, quiet, warnings), copyPath);
  EXPECT_TRUE(SizeIs(*host, kChanged));
  EXPECT_EQ(host->DocumentPath(), document);
  EXPECT_TRUE(host->HasUnsavedChanges());
  EXPECT_EQ(ReadFile(document), saved) << "written only by Save";
  host->Save();
  auto reader = NewHost();
  reader->OpenDocument(document);
  EXPECT_TRUE(SizeIs(*reader, kChanged));
}

TEST_F(RecoveryTest, DiscardingDeletesTheCopyAndOpensTheDocumentAsSaved) {
  LeaveACopy();
  auto host = NewHost();
  EXPECT_EQ(OpenRecovering(*host, document, RecoveryChoice::kDiscard, quiet, warnings), document);
  EXPECT_FALSE(fs::exists(copyPath));
  EXPECT_TRUE(SizeIs(*host, kSaved));
  EXPECT_FALSE(host->HasUnsavedChanges());
}

// A copy older than the document holds changes saved over since: it is not
// offered, and left as it is.
TEST_F(RecoveryTest, ACopyOlderThanTheDocumentIsNotOffered) {
  LeaveACopy();
  fs::last_write_time(copyPath, fs::last_write_time(document) - std::chrono::seconds(5));
  std::string old = ReadFile(copyPath);
  EXPECT_FALSE(HasRecoveryCopy(document));
  auto host = NewHost();
  EXPECT_EQ(OpenRecovering(*host, document, RecoveryChoice::kRecover, quiet, warnings), document);
  EXPECT_TRUE(SizeIs(*host, kSaved));
  EXPECT_EQ(ReadFile(copyPath), old);
}

// A copy that does not open is kept aside, in one line, and the document
// opens; with the place aside taken, nothing moves and the open fails.
TEST_F(RecoveryTest, ADamagedCopyIsSetAsideNeverDeleted) {
  const std::string damaged = "not a document";
  WriteFile(copyPath, damaged);
  auto host = NewHost();
  EXPECT_EQ(OpenRecovering(*host, document, RecoveryChoice::kRecover, quiet, warnings), document);
  EXPECT_TRUE(SizeIs(*host, kSaved));
  EXPECT_FALSE(fs::exists(copyPath));
  EXPECT_EQ(ReadFile(copyPath + ".damaged"), damaged);
  EXPECT_EQ(LineCount(warnings.str()), 1) << warnings.str();
  EXPECT_NE(warnings.str().find("the recovery copy is kept as " + copyPath + ".damaged"),
            std::string::npos)
      << warnings.str();

  WriteFile(copyPath, damaged);
  auto again = NewHost();
  EXPECT_THROW(OpenRecovering(*again, document, RecoveryChoice::kRecover, quiet, warnings),
               HostError);
  EXPECT_EQ(ReadFile(copyPath), damaged);
  EXPECT_FALSE(again->HasDocument());
}

} // namespace
} // namespace e2e
