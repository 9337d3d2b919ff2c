//===- tests/viewer/WalkthroughTest.cpp - A new user's editing session ----===//
//
// One session in kelvora view under Xvfb, done as a person does it, with
// the mouse and the keys: two empty pages open; colour boxes inserted into
// the first from the menu; one selected, moved and reshaped by dragging
// it, the reshape undone and redone; copied and pasted into the second
// document; a frame dragged with the middle button over a colour box, which
// refuses it; both saved. Then the documents hold what was left, a second
// kelvora view shows the same pixels, and the record replays headless to
// the same bytes and pictures. What is asserted is what the session did
// (saved frames, pictures, log lines), never how many motion events came.
//
//===----------------------------------------------------------------------===//

#include "Desktop.h"
#include "KelvoraRun.h"
#include "SummaryText.h"

#include <thread>

namespace {

using desktop::DifferingPixels;
using desktop::Process;
using desktop::XServer;
using e2e::Outcome;
using e2e::RunKelvora;
using e2e::Summary;
namespace fs = std::filesystem;

/// Two empty pages, each the root part of a window main of 320x240.
const std::vector<std::string> kEmptyPages = {
    "new a.kvd kind Kelvora:Kind:Page", "window main 320x240", "save",
    "new b.kvd kind Kelvora:Kind:Page", "window main 320x240", "save",
};

/// Menu rows are 7 pixels high below a 3-pixel margin; the Insert entries
/// begin at row 16, in the order `kelvora kinds` lists the kinds.
constexpr int kMenuX = 10, kMenuY = 10, kFirstKindRow = 16;

class WalkthroughTest : public e2e::E2ETest {
protected:
  void SetUp() override {
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    Outcome made = RunKelvora({"run", Script("make.kvs", kEmptyPages).string()});
    ASSERT_EQ(made.status, 0) << made.err;
  }

  /// `kelvora view a.kvd b.kvd args...` with the part's calls traced,
  /// once both windows are shown.
  void View(const std::vector<std::string>& args) {
    std::vector<std::string> all{"view", "a.kvd", "b.kvd"};
    all.insert(all.end(), args.begin(), args.end());
    std::map<std::string, std::string> env = desktop::ViewerEnvironment(x);
    env["SOM_TRACELEVEL"] = "1";
    viewer = std::make_unique<Process>(KELVORA_EXE, all, dir, env);
    Expect("viewing a.kvd: main (320x240); b.kvd: main (320x240); Ctrl+S saves, Ctrl+Q quits");
    inA = x.FindWindow("^\\*?a\\.kvd .+ main$");
    inB = x.FindWindow("^\\*?b\\.kvd .+ main$");
    ASSERT_FALSE(inA.empty() || inB.empty());
  }

  /// Gives `window` the keyboard and waits until the viewer settled.
  void Focus(const std::string& window) {
    ASSERT_EQ(x.Run({"xdotool", "windowfocus", "--sync", window}), 0);
    viewer->WaitForQuiet(std::chrono::milliseconds(500));
  }

  /// xdotool `actions` on `window`; an action "X,Y" moves the pointer to
  /// the framework point X,Y there (y from the bottom of 240 rows).
  void Do(const std::string& window, const std::vector<std::string>& actions) {
    ASSERT_EQ(x.Run(desktop::XdotoolCommand(window, actions)), 0);
  }

  /// Opens the menu over `window` with the right button and chooses its
  /// row `row` with the left.
  void Choose(const std::string& window, int row) {
    const std::string atX = std::to_string(kMenuX), atY = std::to_string(kMenuY);
    ASSERT_EQ(x.Run({"xdotool", "mousemove", "--window", window, atX, atY, "click", "3"}), 0);
    Expect("menu open over main");
    ASSERT_EQ(x.Run({"xdotool", "mousemove", "--window", window, std::to_string(kMenuX + 12),
                     std::to_string(kMenuY + 6 + 7 * row), "click", "1"}),
              0);
  }

  void Expect(const std::string& line, int occurrence = 1) {
    ASSERT_TRUE(viewer->WaitForLine(line, occurrence))
        << line << "\n"
        << viewer->Out() << viewer->Err().substr(0, 4000);
  }

  /// The window's picture once two shots in a row agree.
  PixelSurface SettledShot(const std::string& window, const std::string& name) {
    PixelSurface before = x.Screenshot(window, dir / (name + ".png"));
    const auto until = std::chrono::steady_clock::now() + desktop::kPatience;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      PixelSurface now = x.Screenshot(window, dir / (name + ".png"));
      if (DifferingPixels(now, before) == 0 || std::chrono::steady_clock::now() > until)
        return now;
      before = now;
    }
  }

  /// The first summary `kelvora show` prints of `document`.
  Summary Saved(const std::string& document) {
    Outcome shown = RunKelvora({"show", (dir / document).string()});
    EXPECT_EQ(shown.status, 0) << shown.err;
    std::vector<Summary> summaries = e2e::SummariesIn(shown.out);
    return summaries.empty() ? Summary{} : summaries.front();
  }

  XServer x;
  std::unique_ptr<Process> viewer;
  std::string inA, inB;
};

std::vector<int> placeOf(const Summary& summary, const std::string& frame) {
  const e2e::FrameRow* row = summary.Find(frame);
  return row ? std::vector{row->x, row->y, row->width, row->height} : std::vector<int>{};
}

TEST_F(WalkthroughTest, ANewUsersSessionIsSavedReopenedAndReplayedAsLeft) {
  Outcome kinds = RunKelvora({"kinds"});
  const int tovelRow =
      kFirstKindRow + int(std::count(kinds.out.begin(),
                                     kinds.out.begin() + kinds.out.find("Torvo:Kind:Tovel:"), '\n'));
  View({"--record", "session.kvs", "--seed", "5"});

  // Two colour boxes from the Insert menu into a's page, made active by a
  // click on its background.
  Focus(inA);
  Do(inA, {"300,20", "click", "1"});
  Expect("click main 300,20: handled");
  Choose(inA, tovelRow);
  Expect("embedded frame1 (Torvo:Kind:Tovel) in main at 10,10 size 60x40");
  Choose(inA, tovelRow);
  Expect("embedded frame2 (Torvo:Kind:Tovel) in main at 20,20 size 60x40");

  // frame1, [10,70) x [10,50), selected by Ctrl and a press, its body
  // dragged by 100,70; then its top-right handle (169,119 once moved)
  // dragged by 20,20.
  Do(inA, {"keydown", "ctrl", "15,15", "mousedown", "1"});
  Expect("selected frame1");
  Do(inA, {"65,45", "115,85", "mouseup", "1", "keyup", "ctrl"});
  Expect("moved frame frame1 to 110,80");
  Do(inA, {"169,119", "mousedown", "1", "179,129", "189,139", "mouseup", "1"});
  Expect("reshaped frame frame1 to 110,80: granted 80x60");
  Do(inA, {"key", "Escape"});
  Expect("selection cleared");

  // The reshape undone, then done again: the window shows each.
  Do(inA, {"key", "ctrl+z"});
  Expect("undo: 3 actions left to undo");
  const PixelSurface undone = SettledShot(inA, "undone");
  Do(inA, {"key", "ctrl+shift+z"});
  Expect("redo: 0 actions left to redo");
  EXPECT_GT(DifferingPixels(SettledShot(inA, "redone"), undone), 0u);

  // frame1 copied from a and pasted into b with the pointer over b's page
  // (the keys still go to a's window).
  Do(inA, {"150,100", "click", "1"});
  Expect("click main 150,100: handled");
  Do(inA, {"key", "ctrl+c"});
  Expect("copied frame1 (Torvo:Kind:Tovel)");
  Do(inB, {"100,100"});
  viewer->WaitForQuiet(std::chrono::milliseconds(300));
  Do(inA, {"key", "ctrl+v"});
  Expect("pasted pasted1 (Torvo:Kind:Tovel) into main at 100,100 size 80x60");

  // frame2 carried by the middle button over frame1, which never takes a
  // drop: the pointer says so, and letting go there changes nothing.
  Focus(inA);
  Do(inA, {"30,30", "mousedown", "2", "60,60", "150,110", "155,112"});
  Expect("pointer: no-drop");
  Do(inA, {"mouseup", "2"});
  Expect("dragged frame2 to main 155,112: drop refused");

  // Saved, each from its window; the windows as left.
  Do(inA, {"key", "ctrl+s"});
  Expect("saved a.kvd");
  Focus(inB);
  Do(inB, {"key", "ctrl+s"});
  Expect("saved b.kvd");
  const PixelSurface leftA = SettledShot(inA, "left-a"), leftB = SettledShot(inB, "left-b");
  Do(inB, {"key", "ctrl+q"});
  ASSERT_EQ(viewer->WaitForExit(), 0) << viewer->Err();
  const std::string traced = viewer->Err();
  for (const char* method : {"DragEnter", "DragLeave", "DropCompleted", "CloneInto"})
    EXPECT_NE(traced.find("In STovelPart:" + std::string(method) + " "), std::string::npos)
        << method;

  // What was saved: a holds both boxes where left (frame2 not dropped),
  // b the pasted box with frame1's colour and size.
  const Summary a = Saved("a.kvd"), b = Saved("b.kvd");
  EXPECT_EQ(placeOf(a, "frame1"), (std::vector{110, 80, 80, 60}));
  EXPECT_EQ(placeOf(a, "frame2"), (std::vector{20, 20, 60, 40}));
  EXPECT_EQ(placeOf(b, "pasted1"), (std::vector{100, 100, 80, 60}));
  ASSERT_TRUE(a.Find("frame1") && b.Find("pasted1"));
  EXPECT_EQ(b.Find("pasted1")->colour, a.Find("frame1")->colour);

  // Reopened, the windows show the same pixels.
  const std::string savedA = ReadFile(dir / "a.kvd"), savedB = ReadFile(dir / "b.kvd");
  View({});
  Focus(inA);
  Focus(inB);
  EXPECT_EQ(DifferingPixels(SettledShot(inA, "again-a"), leftA), 0u);
  EXPECT_EQ(DifferingPixels(SettledShot(inB, "again-b"), leftB), 0u);
  Do(inB, {"key", "ctrl+q"});
  ASSERT_EQ(viewer->WaitForExit(), 0) << viewer->Err();
  EXPECT_TRUE(ReadFile(dir / "a.kvd") == savedA && ReadFile(dir / "b.kvd") == savedB)
      << "viewing alone changes neither document";

  // The record, replayed headless from the copies it kept, saves the same
  // bytes and draws the same pictures.
  const fs::path replay = dir / "replay";
  fs::create_directories(replay);
  for (const char* kept : {"session-start.kvd", "session-start-2.kvd"})
    fs::copy_file(dir / kept, replay / kept);
  const std::string record = ReadFile(dir / "session.kvs");
  WriteFile(replay / "session.kvs", record + "use session-replay.kvd\ndraw main a.png adorned\n" +
                                        "use session-replay-2.kvd\ndraw main b.png adorned\n");
  Outcome replayed = RunKelvora({"run", (replay / "session.kvs").string()});
  ASSERT_EQ(replayed.status, 0) << replayed.err << record;
  EXPECT_TRUE(ReadFile(replay / "session-replay.kvd") == savedA) << record;
  EXPECT_TRUE(ReadFile(replay / "session-replay-2.kvd") == savedB) << record;
  EXPECT_EQ(DifferingPixels(KvReadPNG((replay / "a.png").string()), leftA), 0u);
  EXPECT_EQ(DifferingPixels(KvReadPNG((replay / "b.png").string()), leftB), 0u);
}

// With a frame selected, Escape during a middle-button drag of another
// cancels the drag and leaves the selection; the next Escape clears it.
TEST_F(WalkthroughTest, EscapeCancelsADragBeforeItClearsTheSelection) {
  Outcome made = RunKelvora(
      {"run", Script("boxes.kvs", {"open a.kvd",
                                   "embed Torvo:Kind:Tovel as box1 in main at 10,10 size 60x40",
                                   "embed Torvo:Kind:Tovel as box2 in main at 150,10 size 60x40",
                                   "save"})
                  .string()});
  ASSERT_EQ(made.status, 0) << made.err;
  View({});
  Focus(inA);
  Do(inA, {"keydown", "ctrl", "20,20", "mousedown", "1"});
  Expect("selected box1");
  Do(inA, {"mouseup", "1", "keyup", "ctrl"});
  Do(inA, {"160,20", "mousedown", "2", "170,30", "250,150", "key", "Escape"});
  Expect("drag box2 cancelled: nothing changed");
  Do(inA, {"mouseup", "2", "key", "Escape"});
  Expect("selection cleared");
  Do(inA, {"key", "ctrl+q"});
  ASSERT_EQ(viewer->WaitForExit(), 0) << viewer->Err();
  EXPECT_EQ(viewer->Out().find("dragged box2"), std::string::npos) << viewer->Out();
}

} // namespace
