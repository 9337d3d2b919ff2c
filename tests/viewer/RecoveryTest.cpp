//===- tests/viewer/RecoveryTest.cpp - Unsaved changes survive a crash ----===//
//
// kelvora view on an Xvfb of its own is killed (SIGKILL, by its pid) after a
// click has changed its document; the next view finds the recovery copy it
// left, recovers or discards it as a flag or the person answers, and keeps
// a copy that does not open aside.
//
//===----------------------------------------------------------------------===//

#include "RecoveryDocument.h"
#include "SummaryText.h"
#include "ViewerFixture.h"

#include <thread>

namespace {

using desktop::Process;
using e2e::Outcome;
using e2e::RunKelvora;
namespace fs = std::filesystem;

const std::string kViewing = "viewing main (320x240); Ctrl+S saves, Ctrl+Q quits";

class RecoveryViewerTest : public desktop::ViewerFixture {
protected:
  void SetUp() override { MakeDocument(e2e::kRecoveryDocumentScript); }

  /// `kelvora view demo.kvd args...`; it runs until killed by its pid when
  /// the answer is reset.
  std::unique_ptr<Process> View(const std::vector<std::string>& args) {
    std::vector<std::string> all{"view", "demo.kvd"};
    all.insert(all.end(), args.begin(), args.end());
    return StartKelvora(all);
  }

  /// Views the document with `args`, clicks frame left (which activates
  /// it: a change) and waits until its recovery copy is there.
  std::unique_ptr<Process> ViewAndClick(const std::vector<std::string>& args) {
    auto viewer = View(args);
    EXPECT_TRUE(viewer->WaitForLine(kViewing)) << viewer->Out() << viewer->Err();
    std::string main = x.FindWindow("^demo\\.kvd .+ main$");
    EXPECT_EQ(x.Run({"xdotool", "windowfocus", main}), 0);
    EXPECT_EQ(x.Run({"xdotool", "mousemove", "--window", main, "60", "159", "click", "1"}), 0);
    EXPECT_TRUE(viewer->WaitForLine("click main 60,80: handled")) << viewer->Out();
    auto until = std::chrono::steady_clock::now() + desktop::kPatience;
    while (!fs::exists(copy) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::exists(copy)) << viewer->Out() << viewer->Err();
    return viewer;
  }

  /// ViewAndClick, then kills the viewer (SIGKILL, by its pid).
  void ClickAndKill() {
    ViewAndClick({}).reset();
    EXPECT_EQ(ReadFile(dir / "demo.kvd"), original);
  }

  bool LeftIsFlagged(const fs::path& document) {
    Outcome shown = RunKelvora({"show", document.string()});
    EXPECT_EQ(shown.status, 0) << shown.err;
    std::vector<e2e::Summary> summaries = e2e::SummariesIn(shown.out);
    return !summaries.empty() && summaries.front().Find("left")->needsActivating;
  }

  const fs::path copy = dir / ".demo.kvd.recovery";
};

// The check: the change a killed viewer had not saved comes back
// with --recover, is the document's once saved, and the copy then goes.
TEST_F(RecoveryViewerTest, AKilledViewersChangeIsRecoveredAndSaved) {
  ClickAndKill();
  ASSERT_FALSE(LeftIsFlagged(dir / "demo.kvd"));
  auto viewer = View({"--recover"});
  ASSERT_TRUE(viewer->WaitForLine(kViewing)) << viewer->Out() << viewer->Err();
  EXPECT_TRUE(viewer->WaitForLine("recovered the unsaved changes of demo.kvd from " +
                                  copy.filename().string()))
      << viewer->Out();
  // The recovered changes are unsaved: the title carries the mark.
  std::string main = x.FindWindow("^\\*demo\\.kvd .+ main$");
  ASSERT_FALSE(main.empty()) << "no marked title";
  ASSERT_EQ(x.Run({"xdotool", "windowfocus", main}), 0);
  ASSERT_EQ(x.Run({"xdotool", "key", "ctrl+s"}), 0);
  ASSERT_TRUE(viewer->WaitForLine("saved demo.kvd")) << viewer->Out() << viewer->Err();
  EXPECT_TRUE(LeftIsFlagged(dir / "demo.kvd"));
  ASSERT_EQ(x.Run({"xdotool", "key", "ctrl+q"}), 0);
  EXPECT_EQ(viewer->WaitForExit(), 0) << viewer->Err();
  EXPECT_FALSE(fs::exists(copy));
}

// Asked, Escape answers nothing: the viewer ends in one line and the copy
// stays; --discard-recovery deletes it, and the document is as saved.
TEST_F(RecoveryViewerTest, AnUnansweredQuestionKeepsTheCopyAndDiscardingDeletesIt) {
  ClickAndKill();
  auto asked = View({});
  std::string question = x.FindWindow("recover unsaved changes");
  ASSERT_FALSE(question.empty()) << asked->Out() << asked->Err();
  ASSERT_EQ(x.Run({"xdotool", "windowfocus", question}), 0);
  ASSERT_EQ(x.Run({"xdotool", "key", "Escape"}), 0);
  EXPECT_EQ(asked->WaitForExit(), 1);
  EXPECT_EQ(e2e::LineCount(asked->Err()), 1) << asked->Err();
  EXPECT_TRUE(fs::exists(copy));

  auto viewer = View({"--discard-recovery"});
  ASSERT_TRUE(viewer->WaitForLine(kViewing)) << viewer->Out() << viewer->Err();
  EXPECT_FALSE(fs::exists(copy));
  ASSERT_EQ(x.Run({"xdotool", "windowfocus", x.FindWindow("^demo\\.kvd .+ main$")}), 0);
  ASSERT_EQ(x.Run({"xdotool", "key", "ctrl+q"}), 0);
  EXPECT_EQ(viewer->WaitForExit(), 0) << viewer->Err();
  EXPECT_EQ(ReadFile(dir / "demo.kvd"), original);
}

// Quitting with the changes saved leaves no copy behind.
TEST_F(RecoveryViewerTest, QuittingWithTheChangesSavedRemovesTheCopy) {
  auto viewer = ViewAndClick({"--save-on-exit"});
  ASSERT_EQ(x.Run({"xdotool", "key", "ctrl+q"}), 0);
  EXPECT_EQ(viewer->WaitForExit(), 0) << viewer->Err();
  EXPECT_TRUE(LeftIsFlagged(dir / "demo.kvd"));
  EXPECT_FALSE(fs::exists(copy));
}

// A copy that does not open is set aside in one line, and the document is
// shown as saved.
TEST_F(RecoveryViewerTest, ADamagedCopyIsKeptAsideAndTheDocumentShown) {
  WriteFile(copy, "damaged");
  auto viewer = View({"--recover"});
  ASSERT_TRUE(viewer->WaitForLine(kViewing)) << viewer->Out() << viewer->Err();
  EXPECT_EQ(ReadFile(copy.string() + ".damaged"), "damaged");
  EXPECT_EQ(e2e::LineCount(viewer->Err()), 1) << viewer->Err();
  EXPECT_FALSE(fs::exists(copy));
}

} // namespace
