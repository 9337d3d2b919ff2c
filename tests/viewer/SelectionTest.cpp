//===- tests/viewer/SelectionTest.cpp - Frames edited in kelvora view -----===//
//
// Real pointer drags under Xvfb: Ctrl and the left button select a frame
// without its part hearing a click or an activation, the selection is drawn
// over the window, dragging its body moves the frame, dragging a handle
// reshapes it, Delete takes it away, Escape and a plain click elsewhere
// clear it; the record holds one edit per drag and replays to the bytes the
// viewer saved. What is asserted is what the edits did, never how many
// motion events came.
//
//===----------------------------------------------------------------------===//

#include "SummaryText.h"
#include "ViewerFixture.h"

#include "view/Selection.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using desktop::Process;
using e2e::Outcome;
using e2e::RunKelvora;
using e2e::Summary;

/// A page window, 320x240: colour box `box` at window box [20,140) x
/// [130,220), page `inner` at [140,300) x [20,110) holding colour box
/// `deep` at [160,260) x [35,95).
const std::vector<std::string> kCompound = {
    "srand 7",
    "new demo.kvd kind Kelvora:Kind:Page force",
    "window main 320x240",
    "embed Torvo:Kind:Tovel as box in main at 20,130 size 120x90",
    "embed Kelvora:Kind:Page as inner in main at 140,20 size 160x90",
    "embed Torvo:Kind:Tovel as deep in inner at 20,15 size 100x60",
    "save",
};

/// A colour-box window, 320x240, with frames left [20,140) x [40,140) and
/// right [170,290) x [90,190) placed in it.
const std::vector<std::string> kPlaced = {
    "srand 7",
    "new demo.kvd",
    "window main 320x240",
    "frame left in main at 20,40 size 120x100",
    "frame right in main at 170,90 size 120x100",
    "save",
};

class SelectionTest : public desktop::ViewerFixture {
protected:
  /// `kelvora view demo.kvd`, recorded, saving on exit, with main active
  /// and the part's calls traced.
  void View() {
    viewer = StartKelvora({"view", "demo.kvd", "--record", "session.kvs", "--save-on-exit"},
                          {{"SOM_TRACELEVEL", "1"}});
    ASSERT_TRUE(viewer->WaitForLine("activated window main")) << viewer->Out() << viewer->Err();
    window = x.FindWindow("^\\*?demo\\.kvd .+ main$");
    ASSERT_FALSE(window.empty());
    ASSERT_EQ(x.Run({"xdotool", "windowfocus", window}), 0);
    viewer->WaitForQuiet(std::chrono::milliseconds(500));
  }

  /// xdotool `actions`, each point (framework X,Y) moving the pointer there
  /// in the window first.
  void Do(const std::vector<std::string>& actions) {
    ASSERT_EQ(x.Run(desktop::XdotoolCommand(window, actions)), 0);
  }

  /// Ctrl and the left button at `at`, held until the viewer selected
  /// `frame` (the modifier is read as the press is handled).
  void CtrlPress(const std::string& at, const std::string& frame) {
    Do({"keydown", "ctrl", at, "mousedown", "1"});
    ASSERT_TRUE(viewer->WaitForLine("selected " + frame)) << viewer->Out();
  }

  void Expect(const std::string& line) {
    ASSERT_TRUE(viewer->WaitForLine(line)) << line << "\n" << viewer->Out() << viewer->Err();
  }

  /// Quits, then replays the record from the copy it kept: the replay saves
  /// the bytes the viewer saved.
  void QuitAndReplay() {
    Do({"key", "ctrl+q"});
    ASSERT_EQ(viewer->WaitForExit(), 0) << viewer->Err();
    const e2e::fs::path replay = dir / "replay";
    e2e::fs::create_directories(replay);
    WriteFile(replay / "session-start.kvd", ReadFile(dir / "session-start.kvd"));
    WriteFile(replay / "session.kvs", ReadFile(dir / "session.kvs"));
    Outcome replayed = RunKelvora({"run", (replay / "session.kvs").string()});
    ASSERT_EQ(replayed.status, 0) << replayed.err << ReadFile(dir / "session.kvs");
    EXPECT_EQ(ReadFile(replay / "session-replay.kvd"), ReadFile(dir / "demo.kvd"))
        << ReadFile(dir / "session.kvs");
  }

  /// Whether the window comes to show what `kelvora run` draws of main,
  /// adorned, after `lines` on the document as it was, with the selection
  /// drawn over frame box `selected`.
  ::testing::AssertionResult ShowsSelected(const std::vector<std::string>& lines,
                                           const RECTL& selected) {
    WriteFile(dir / "headless.kvd", original);
    std::vector<std::string> script{"open headless.kvd"};
    script.insert(script.end(), lines.begin(), lines.end());
    script.push_back("draw main headless.png adorned");
    Outcome drawn = RunKelvora({"run", Script("headless.kvs", script).string()});
    if (drawn.status != 0)
      return ::testing::AssertionFailure() << drawn.err;
    PixelSurface expected = KvReadPNG(dir / "headless.png");
    Selection selection;
    selection.Select("main", "drawn", selected);
    selection.Draw(expected);
    std::size_t differing = 0;
    const auto until = std::chrono::steady_clock::now() + desktop::kPatience;
    do {
      differing = desktop::DifferingPixels(x.Screenshot(window, dir / "shot.png"), expected);
      if (differing == 0)
        return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    return ::testing::AssertionFailure() << differing << " pixels differ";
  }

  Summary Saved() {
    Outcome shown = RunKelvora({"show", (dir / "demo.kvd").string()});
    EXPECT_EQ(shown.status, 0) << shown.err;
    std::vector<Summary> summaries = e2e::SummariesIn(shown.out);
    return summaries.empty() ? Summary{} : summaries.front();
  }

  /// `lines` of the record, in this order (other lines may come between).
  void ExpectRecorded(const std::vector<std::string>& lines) {
    const std::string record = ReadFile(dir / "session.kvs");
    std::size_t from = 0;
    for (const std::string& line : lines) {
      from = record.find("\n" + line + "\n", from);
      ASSERT_NE(from, std::string::npos) << line << "\n" << record;
    }
  }

  std::unique_ptr<Process> viewer;
  std::string window;
};

std::vector<int> placeOf(const Summary& summary, const std::string& frame) {
  const e2e::FrameRow* row = summary.Find(frame);
  return row ? std::vector{row->x, row->y, row->width, row->height} : std::vector<int>{};
}

// Embedded frames: selecting deep two levels down reaches none of the
// colour boxes' event methods and shows the outline and handles over what
// the parts drew; its body dragged moves it in inner's coordinates, its
// top-right handle asks inner for more than fits, box's bottom-left handle
// moves its origin. Escape clears; Ctrl+Z takes back the last reshape.
TEST_F(SelectionTest, EmbeddedFramesAreSelectedMovedAndReshapedWithoutTheirPartsHearingIt) {
  MakeDocument(kCompound);
  View();
  const std::size_t tracedBefore = viewer->Err().size();
  CtrlPress("200,60", "deep");
  Do({"mouseup", "1", "keyup", "ctrl"});
  EXPECT_TRUE(ShowsSelected({"activate main"}, {160, 35, 260, 95}));
  Do({"mousedown", "1", "205,65", "210,70", "mouseup", "1"}); // from 200,60
  Expect("moved frame deep to 30,25");
  // deep is at [170,270) x [45,105): its top-right handle is at 269,104.
  Do({"269,104", "mousedown", "1", "280,110", "289,114", "mouseup", "1"});
  Expect("reshaped frame deep to 30,25: granted 120x65");
  CtrlPress("60,160", "box");
  Do({"mouseup", "1", "keyup", "ctrl"});
  Do({"20,130", "mousedown", "1", "15,125", "10,120", "mouseup", "1"});
  Expect("reshaped frame box to 10,120: granted 130x100");
  Do({"key", "Escape"});
  Expect("selection cleared");
  Do({"key", "ctrl+z"});
  Expect("undo: 2 actions left to undo");
  const std::string traced = viewer->Err().substr(tracedBefore);
  // A click would reach HandleMouseDown and win the focus (a window's
  // activation, which the desktop may send again, reaches HandleEvent too).
  for (const char* method : {"HandleMouseDown", "ActivateFrame", "FocusAcquired"})
    EXPECT_EQ(traced.find("STovelPart:" + std::string(method) + " "), std::string::npos)
        << method << "\n"
        << traced;
  EXPECT_EQ(viewer->Out().find("click main"), std::string::npos) << viewer->Out();
  QuitAndReplay();
  ExpectRecorded({"move-frame deep 30,25", "reshape-frame deep 30,25 120x70",
                  "reshape-frame box 10,120 130x100", "undo"});
  const Summary saved = Saved();
  EXPECT_EQ(placeOf(saved, "deep"), (std::vector{30, 25, 120, 65}));
  EXPECT_EQ(placeOf(saved, "box"), (std::vector{20, 130, 120, 90}));
}

// Placed frames: Ctrl and a drag move right at once, kept inside the
// window; its top-right handle takes it to the window's top; Delete takes
// the selection away (a placed frame: `remove`); a plain click on the root
// frame clears a selection and reaches the part as a click.
TEST_F(SelectionTest, PlacedFramesMoveInsideTheirWindowAndDeleteRemovesTheSelection) {
  MakeDocument(kPlaced);
  View();
  CtrlPress("200,120", "right");
  Do({"230,120", "260,120", "mouseup", "1", "keyup", "ctrl"});
  Expect("moved frame right to 200,90");
  // right is at [200,320) x [90,190): its top-right handle is at 319,189.
  Do({"319,189", "mousedown", "1", "319,220", "319,239", "mouseup", "1"});
  Expect("reshaped frame right to 200,90: granted 120x150");
  Do({"key", "Delete"});
  Expect("removed frame right of window main");
  CtrlPress("60,80", "left");
  Do({"mouseup", "1", "keyup", "ctrl"});
  Do({"160,20", "click", "1"});
  ASSERT_TRUE(viewer->WaitForLine("selection cleared", 2)) << viewer->Out();
  Expect("click main 160,20: handled");
  QuitAndReplay();
  ExpectRecorded({"move-frame right 230,90", "reshape-frame right 200,90 120x150", "remove right",
                  "click main 160,20"});
  const Summary saved = Saved();
  EXPECT_EQ(saved.Find("right"), nullptr);
  EXPECT_EQ(placeOf(saved, "left"), (std::vector{20, 40, 120, 100}));
}

} // namespace
