//===- tests/viewer/MultiDocumentTest.cpp - Several documents in the viewer ===//
//
// kelvora view on an Xvfb of its own shows two documents at once, each with
// a window `main`; the tests act on them with xdotool as a person would and
// replay what the viewer recorded.
//
//===----------------------------------------------------------------------===//

#include "SummaryText.h"
#include "ViewerFixture.h"

#include <thread>

namespace {

using desktop::Process;
using e2e::Outcome;
using e2e::RunKelvora;
namespace fs = std::filesystem;

/// a.kvd: a colour box in window main (320x240); b.kvd: another in window
/// main (200x150) with a frame f at 100,50 (80x80), on the desktop from
/// 100,20 to 179,99; d.kvd: a colour box in window main (100x100).
const std::vector<std::string> kDocumentsScript = {
    "srand 3", "new a.kvd", "window main 320x240", "save",
    "srand 4", "new b.kvd", "window main 200x150", "frame f in main at 100,50 size 80x80",
    "save",    "srand 5",   "new d.kvd",           "window main 100x100",
    "save",
};

class MultiDocumentViewerTest : public desktop::ViewerFixture {
protected:
  void SetUp() override { ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start"; }

  void Make(const std::vector<std::string>& script) {
    Outcome made = RunKelvora({"run", Script("make.kvs", script).string()});
    ASSERT_EQ(made.status, 0) << made.err;
  }

  std::unique_ptr<Process> View(const std::vector<std::string>& args) {
    std::vector<std::string> all{"view"};
    all.insert(all.end(), args.begin(), args.end());
    return StartKelvora(all);
  }

  /// The window whose title names `document` (a regular expression), with
  /// the unsaved mark when `unsaved`, and window main.
  std::string MainOf(const std::string& document, bool unsaved = false) {
    return x.FindWindow(std::string("^") + (unsaved ? "\\*" : "") + document + " .+ main$");
  }

  /// Presses `button` at `x`,`y` of `window` (from its top-left corner).
  void Press(const std::string& window, int atX, int atY, const char* button) {
    ASSERT_EQ(x.Run({"xdotool", "mousemove", "--window", window, std::to_string(atX),
                     std::to_string(atY), "click", button}),
              0);
  }

  /// Gives `window` the input focus and waits until the viewer settled:
  /// the window system may pass the focus around on its way, and a click
  /// that only focuses a window does not reach it.
  void Focus(Process& viewer, const std::string& window) {
    ASSERT_EQ(x.Run({"xdotool", "windowfocus", "--sync", window}), 0);
    viewer.WaitForQuiet(std::chrono::milliseconds(500));
  }

  void Keys(const std::string& keys) { ASSERT_EQ(x.Run({"xdotool", "key", keys}), 0); }

  /// Replays the viewer's session.kvs in replay/, with nothing but the
  /// copies `kept` the record made beside it, twice: each replay ends with
  /// each file of `saved` (replayed, viewed) holding the bytes the viewer
  /// saved.
  void ExpectReplayed(const std::vector<std::string>& kept,
                      const std::vector<std::pair<std::string, std::string>>& saved) {
    const std::string record = ReadFile(dir / "session.kvs");
    const fs::path replay = dir / "replay";
    fs::create_directories(replay);
    for (const std::string& copy : kept)
      fs::copy_file(dir / copy, replay / copy);
    fs::copy_file(dir / "session.kvs", replay / "session.kvs");
    for (int run = 0; run < 2; ++run) {
      Outcome replayed = RunKelvora({"run", (replay / "session.kvs").string()});
      ASSERT_EQ(replayed.status, 0) << replayed.err << record;
      for (const auto& [inReplay, viewed] : saved)
        EXPECT_TRUE(ReadFile(replay / inReplay) == ReadFile(dir / viewed)) << viewed << "\n"
                                                                           << record;
    }
  }
};

// Both documents are shown, each title naming its own; a click in the
// second's window makes it current, and Ctrl+S there saves that one alone;
// New from the menu makes a third with one window, Ctrl+O opens a fourth
// and Ctrl+W closes it; quitting saves each left; the record replays to the
// same bytes, twice.
TEST_F(MultiDocumentViewerTest, EachWindowActsOnItsOwnDocumentAndTheRecordReplays) {
  Make(kDocumentsScript);
  const std::string a = ReadFile(dir / "a.kvd"), b = ReadFile(dir / "b.kvd");
  auto viewer =
      View({"a.kvd", "b.kvd", "--record", "session.kvs", "--seed", "1", "--save-on-exit"});
  ASSERT_TRUE(viewer->WaitForLine(
      "viewing a.kvd: main (320x240); b.kvd: main (200x150); Ctrl+S saves, Ctrl+Q quits"))
      << viewer->Out() << viewer->Err();
  const std::string inA = MainOf("a\\.kvd"), inB = MainOf("b\\.kvd");
  ASSERT_FALSE(inA.empty());
  ASSERT_FALSE(inB.empty());

  Focus(*viewer, inB);
  Press(inB, 140, 60, "1"); // f becomes the active frame: a change
  ASSERT_TRUE(viewer->WaitForLine("click main 140,89: handled")) << viewer->Out();
  EXPECT_FALSE(MainOf("b\\.kvd", true).empty()) << "b's title marks its change";
  Keys("ctrl+s");
  ASSERT_TRUE(viewer->WaitForLine("saved b.kvd")) << viewer->Out();
  EXPECT_TRUE(ReadFile(dir / "b.kvd") != b) << "b is saved with its change";
  EXPECT_TRUE(ReadFile(dir / "a.kvd") == a) << "Ctrl+S saved the focused window's document alone";
  EXPECT_FALSE(MainOf("b\\.kvd").empty());

  Focus(*viewer, inA);
  Press(inA, 10, 10, "3");
  ASSERT_TRUE(viewer->WaitForLine("menu open over main")) << viewer->Out();
  Press(inA, 22, 23, "1"); // the menu's row 1, New...
  ASSERT_TRUE(viewer->WaitForLine("chose New...")) << viewer->Out();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(x.Run({"xdotool", "type", "c.kvd"}), 0);
  Keys("Return");
  ASSERT_TRUE(viewer->WaitForLine("window main: 320x240")) << viewer->Out() << viewer->Err();
  EXPECT_FALSE(MainOf("c\\.kvd", true).empty()) << "a new document is unsaved";
  Focus(*viewer, MainOf("c\\.kvd", true));
  Keys("ctrl+o");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(x.Run({"xdotool", "type", "d.kvd"}), 0);
  Keys("Return");
  ASSERT_TRUE(viewer->WaitForLine("open d.kvd: 1 window, 1 frame"))
      << viewer->Out() << viewer->Err();
  const std::string inD = MainOf("d\\.kvd");
  ASSERT_FALSE(inD.empty());
  Focus(*viewer, inD);
  Keys("ctrl+w"); // nothing unsaved there: closed unasked, the others stay
  ASSERT_TRUE(viewer->WaitForLine("closed d.kvd")) << viewer->Out() << viewer->Err();
  Focus(*viewer, inA); // d's window went with the keyboard's focus
  Keys("ctrl+q");
  ASSERT_EQ(viewer->WaitForExit(), 0) << viewer->Err();
  EXPECT_EQ(viewer->Out().find("saved d.kvd"), std::string::npos) << viewer->Out();
  for (const char* saved : {"saved a.kvd", "saved b.kvd", "saved c.kvd"})
    EXPECT_NE(viewer->Out().find(saved), std::string::npos) << saved << " in\n" << viewer->Out();

  const std::string record = ReadFile(dir / "session.kvs");
  const std::size_t useB = record.find("\nuse session-replay-2.kvd\n"),
                    click = record.find("\nclick main 140,89\n"),
                    made = record.find("\nnew session-replay-3.kvd kind Torvo:Kind:Tovel force\n"
                                       "window main\n");
  ASSERT_NE(useB, std::string::npos) << record;
  ASSERT_NE(made, std::string::npos) << record;
  EXPECT_LT(useB, click) << record;
  EXPECT_NE(record.find("\nopen session-start-4.kvd\nsave-as session-replay-4.kvd\n"),
            std::string::npos)
      << record;
  ExpectReplayed({"session-start.kvd", "session-start-2.kvd", "session-start-4.kvd"},
                 {{"session-replay.kvd", "a.kvd"},
                  {"session-replay-2.kvd", "b.kvd"},
                  {"session-replay-3.kvd", "c.kvd"},
                  {"session-replay-4.kvd", "d.kvd"}});
}

// A colour box copied in one document's window (Ctrl+C on the active
// frame) and pasted with the pointer over another's (Ctrl+V) lands in that
// other document with its colour; the record replays to the same bytes.
TEST_F(MultiDocumentViewerTest, AColourBoxCopiedInOneDocumentIsPastedIntoAnother) {
  // The box lies at 20,20 (100x80): on the desktop from 20,140 to 119,219.
  Make({"srand 8", "new a.kvd kind Kelvora:Kind:Page", "window main 320x240",
        "embed Torvo:Kind:Tovel as box in main at 20,20 size 100x80", "save",
        "new b.kvd kind Kelvora:Kind:Page", "window main 320x240", "save"});
  auto viewer =
      View({"a.kvd", "b.kvd", "--record", "session.kvs", "--seed", "2", "--save-on-exit"});
  ASSERT_TRUE(viewer->WaitForLine(
      "viewing a.kvd: main (320x240); b.kvd: main (320x240); Ctrl+S saves, Ctrl+Q quits"))
      << viewer->Out() << viewer->Err();
  const std::string inA = MainOf("a\\.kvd"), inB = MainOf("b\\.kvd");
  Focus(*viewer, inA);
  Press(inA, 60, 180, "1");
  ASSERT_TRUE(viewer->WaitForLine("click main 60,59: handled")) << viewer->Out();
  Keys("ctrl+c");
  ASSERT_TRUE(viewer->WaitForLine("copied box (Torvo:Kind:Tovel)")) << viewer->Out();
  ASSERT_EQ(x.Run({"xdotool", "mousemove", "--window", inB, "150", "100"}), 0);
  viewer->WaitForQuiet(std::chrono::milliseconds(300));
  Keys("ctrl+v"); // the keys still go to a's window; the pointer is over b's
  ASSERT_TRUE(
      viewer->WaitForLine("pasted pasted1 (Torvo:Kind:Tovel) into main at 150,139 size 100x80"))
      << viewer->Out() << viewer->Err();
  Keys("ctrl+q");
  ASSERT_EQ(viewer->WaitForExit(), 0) << viewer->Err();

  Outcome shown = RunKelvora(
      {"run",
       Script("check.kvs", {"open b.kvd", "print", "close", "open a.kvd", "print"}).string()});
  ASSERT_EQ(shown.status, 0) << shown.err;
  std::vector<e2e::Summary> summaries = e2e::SummariesIn(shown.out);
  ASSERT_EQ(summaries.size(), 2u) << shown.out;
  const e2e::FrameRow* pasted = summaries[0].Find("pasted1");
  const e2e::FrameRow* box = summaries[1].Find("box");
  ASSERT_TRUE(pasted && box) << shown.out;
  EXPECT_EQ(pasted->colour, box->colour) << shown.out;
  EXPECT_EQ(summaries[1].Find("pasted1"), nullptr) << "a keeps its own frames";
  ExpectReplayed({"session-start.kvd", "session-start-2.kvd"},
                 {{"session-replay.kvd", "a.kvd"}, {"session-replay-2.kvd", "b.kvd"}});
}

// The selection keeps its document: Delete pressed in another document's
// window takes away the selected frame, not a frame of the same name there.
TEST_F(MultiDocumentViewerTest, DeleteTakesAwayTheSelectedFrameFromItsOwnDocument) {
  Make({"srand 3", "new a.kvd", "window main 200x150", "frame f in main at 100,50 size 80x80",
        "save", "srand 4", "new b.kvd", "window main 200x150",
        "frame f in main at 100,50 size 80x80", "save"});
  auto viewer = View({"a.kvd", "b.kvd", "--save-on-exit"});
  ASSERT_TRUE(viewer->WaitForLine(
      "viewing a.kvd: main (200x150); b.kvd: main (200x150); Ctrl+S saves, Ctrl+Q quits"))
      << viewer->Out() << viewer->Err();
  const std::string inA = MainOf("a\\.kvd"), inB = MainOf("b\\.kvd");
  Focus(*viewer, inB);
  ASSERT_EQ(x.Run({"xdotool", "mousemove", "--window", inB, "140", "60", "keydown", "ctrl",
                   "click", "1", "keyup", "ctrl"}),
            0);
  ASSERT_TRUE(viewer->WaitForLine("selected f")) << viewer->Out();
  Focus(*viewer, inA);
  Keys("Delete");
  viewer->WaitForQuiet(std::chrono::milliseconds(500));
  Keys("ctrl+q");
  ASSERT_EQ(viewer->WaitForExit(), 0) << viewer->Err();

  Outcome shown = RunKelvora(
      {"run", Script("check.kvs", {"open a.kvd", "print", "close", "open b.kvd", "print"}).string()});
  ASSERT_EQ(shown.status, 0) << shown.err;
  std::vector<e2e::Summary> summaries = e2e::SummariesIn(shown.out);
  ASSERT_EQ(summaries.size(), 2u) << shown.out;
  EXPECT_NE(summaries[0].Find("f"), nullptr) << "a's f, never selected, stays\n" << shown.out;
  EXPECT_EQ(summaries[1].Find("f"), nullptr) << "b's f, selected, is gone\n" << shown.out;
}

} // namespace
