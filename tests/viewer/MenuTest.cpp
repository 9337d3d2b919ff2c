//===- tests/viewer/MenuTest.cpp - The viewer's menu and help under X -----===//
//
// The menu opened by the right button and by F10, entries chosen by the
// mouse with their effect in the log, on screen and in the record's replay;
// the help on F1; the same menu drawn alike in two runs.
//
//===----------------------------------------------------------------------===//

#include "ViewerFixture.h"

#include <thread>

namespace {

using desktop::DifferingPixels;
using desktop::Process;
using e2e::Outcome;
using e2e::RunKelvora;
using e2e::fs::path;

/// A page (320x240) holding a colour box at 200,20 of size 100x80: on the
/// desktop, x 200..299 and y 140..219 from the top.
const std::vector<std::string> kDocumentScript = {
    "srand 7",
    "new demo.kvd kind Kelvora:Kind:Page",
    "window main 320x240",
    "embed Torvo:Kind:Tovel as box in main at 200,20 size 100x80",
    "save",
};

/// Points on the desktop (from the window's top-left corner): inside the
/// box, on the page's background, and where the tests open the menu.
constexpr int kBoxX = 250, kBoxY = 180, kPageX = 20, kPageY = 220, kMenuX = 10, kMenuY = 10;

/// The middle of the menu's row `row` opened at kMenuX, kMenuY: rows are 7
/// pixels high below a 3-pixel margin. Rows: 0 Document, 1 New, 2 Open,
/// 3 Save, 4 Save As, 5 Close, 6 Edit, 7 Undo, 8 Redo, 9 Cut, 10 Copy,
/// 11 Paste, 12 Remove, 13 Bring to Front, 14 Send to Back, 15 Insert, 16..
/// the kinds as `kelvora kinds` lists them.
std::vector<std::string> MenuRow(int row) {
  return {std::to_string(kMenuX + 12), std::to_string(kMenuY + 3 + 7 * row + 3)};
}

class MenuTest : public desktop::ViewerFixture {
protected:
  void SetUp() override { MakeDocument(kDocumentScript); }

  /// `kelvora view args... --seed 5` on the test's X server, traced, with
  /// window main active.
  std::unique_ptr<Process> View(const std::vector<std::string>& args) {
    std::vector<std::string> all{"view", "--seed", "5"};
    all.insert(all.end(), args.begin(), args.end());
    auto viewer = StartKelvora(all, {{"SOM_TRACELEVEL", "1"}});
    EXPECT_TRUE(viewer->WaitForLine("activated window main")) << viewer->Out() << viewer->Err();
    window = x.FindWindow("^demo\\.kvd .+ main$");
    EXPECT_FALSE(window.empty());
    // Input reaches the window once it has the focus and the viewer settled.
    EXPECT_EQ(x.Run({"xdotool", "windowfocus", "--sync", window}), 0);
    viewer->WaitForQuiet(std::chrono::milliseconds(500));
    return viewer;
  }

  /// Presses `button` at `point` of the window.
  void Press(const std::vector<std::string>& point, const char* button) {
    ASSERT_EQ(x.Run({"xdotool", "mousemove", "--window", window, point[0], point[1], "click",
                     button}),
              0);
  }

  void Keys(const std::string& keys) { ASSERT_EQ(x.Run({"xdotool", "key", keys}), 0); }

  PixelSurface Shot(const std::string& name) { return x.Screenshot(window, dir / (name + ".png")); }

  /// The window's picture once it differs from `before` (the overlay drawn)
  /// or, with `same`, once it equals it again.
  PixelSurface ShotOnce(const PixelSurface& before, bool same, const std::string& name) {
    auto until = std::chrono::steady_clock::now() + desktop::kPatience;
    PixelSurface now = Shot(name);
    while ((DifferingPixels(now, before) == 0) != same && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      now = Shot(name);
    }
    EXPECT_EQ(DifferingPixels(now, before) == 0, same) << name;
    return now;
  }

  std::string window;
};

// Entries chosen by the mouse act as their keys and script commands do:
// before each opening the part holding the menu focus adjusts its menus;
// Copy and Remove take the active box away, Paste puts its copy back at the
// pointer, Insert embeds a new colour box in the active page, Undo takes it
// back and Redo does it again; the record replays to the picture left on
// screen.
TEST_F(MenuTest, EntriesChosenByTheMouseEditTheDocumentAndTheRecordReplays) {
  Outcome kinds = RunKelvora({"kinds"});
  int tovelRow = 16 + int(std::count(kinds.out.begin(),
                                    kinds.out.begin() + kinds.out.find("Torvo:Kind:Tovel:"), '\n'));
  auto viewer = View({"demo.kvd", "--record", "session.kvs"});
  Press({std::to_string(kBoxX), std::to_string(kBoxY)}, "1");
  ASSERT_TRUE(viewer->WaitForLine("click main 250,59: handled")) << viewer->Out();
  PixelSurface closed = Shot("closed");
  const std::vector<std::string> menuAt = {std::to_string(kMenuX), std::to_string(kMenuY)};
  Press(menuAt, "3");
  ASSERT_TRUE(viewer->WaitForLine("menus adjusted by the part of frame box")) << viewer->Out();
  ASSERT_TRUE(viewer->WaitForLine("menu open over main")) << viewer->Out();
  ShotOnce(closed, false, "menu");

  Press(MenuRow(10), "1");
  ASSERT_TRUE(viewer->WaitForLine("chose Copy")) << viewer->Out();
  Press(menuAt, "3");
  Press(MenuRow(12), "1");
  ASSERT_TRUE(viewer->WaitForLine("chose Remove")) << viewer->Out();
  Press({std::to_string(kPageX), std::to_string(kPageY)}, "1");
  ASSERT_TRUE(viewer->WaitForLine("click main 20,19: handled")) << viewer->Out();
  Press(menuAt, "3");
  ASSERT_TRUE(viewer->WaitForLine("menus adjusted by the part of frame main")) << viewer->Out();
  Press(MenuRow(11), "1"); // pasted at the pointer, over the page
  ASSERT_TRUE(viewer->WaitForLine("chose Paste")) << viewer->Out();
  Press(menuAt, "3");
  Press(MenuRow(tovelRow), "1");
  ASSERT_TRUE(viewer->WaitForLine("embedded frame1 (Torvo:Kind:Tovel) in main at 10,10 size 60x40"))
      << viewer->Out();
  for (auto [row, line] : {std::pair{7, "chose Undo"}, {8, "chose Redo"}}) {
    Press(menuAt, "3");
    Press(MenuRow(row), "1");
    ASSERT_TRUE(viewer->WaitForLine(line)) << viewer->Out();
  }
  Keys("ctrl+s");
  ASSERT_TRUE(viewer->WaitForLine("saved demo.kvd")) << viewer->Out();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  PixelSurface left = Shot("left");
  Keys("ctrl+q");
  EXPECT_EQ(viewer->WaitForExit(), 0) << viewer->Err();
  // The trace reaches standard error by the time the viewer has ended.
  EXPECT_NE(viewer->Err().find("In STovelPart:AdjustMenus"), std::string::npos)
      << "traced:\n" << viewer->Err();

  std::string record = ReadFile(dir / "session.kvs");
  for (const char* command :
       {"\ncopy box\n", "\nremove-frame box\n", "\npaste into main at 22,146 as pasted1\n",
        "\nembed Torvo:Kind:Tovel as frame1 in main at 10,10 size 60x40\n", "\nundo\n",
        "\nredo\n"})
    EXPECT_NE(record.find(command), std::string::npos) << command << " in\n" << record;
  WriteFile(dir / "session.kvs", record + "draw main replayed.png adorned\n");
  Outcome replayed = RunKelvora({"run", (dir / "session.kvs").string()});
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_EQ(DifferingPixels(KvReadPNG((dir / "replayed.png").string()), left), 0u);
  EXPECT_GT(DifferingPixels(closed, left), 0u);
}

// A box under another, activated by a click where it shows, is brought to
// the front by its entry chosen by the mouse and sent back by Ctrl+B: the
// window shows it over, then under the other again, and the record replays
// to the picture left.
TEST_F(MenuTest, BringToFrontByTheMouseAndSendToBackByItsKeyRestackTheBox) {
  Outcome covered = RunKelvora(
      {"run",
       Script("cover.kvs", {"open demo.kvd",
                            "embed Torvo:Kind:Tovel as over in main at 150,40 size 100x80", "save"})
           .string()});
  ASSERT_EQ(covered.status, 0) << covered.err;
  auto viewer = View({"demo.kvd", "--record", "session.kvs"});
  Press({"280", "210"}, "1"); // box alone: over ends at x 250 and desktop y 200
  ASSERT_TRUE(viewer->WaitForLine("click main 280,29: handled")) << viewer->Out();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  PixelSurface under = Shot("under");
  Press({std::to_string(kMenuX), std::to_string(kMenuY)}, "3");
  Press(MenuRow(13), "1");
  ASSERT_TRUE(viewer->WaitForLine("brought frame box to the front of main")) << viewer->Out();
  ShotOnce(under, false, "front");
  Keys("ctrl+b");
  ASSERT_TRUE(viewer->WaitForLine("sent frame box to the back of main")) << viewer->Out();
  PixelSurface back = ShotOnce(under, true, "back");
  Keys("ctrl+s");
  ASSERT_TRUE(viewer->WaitForLine("saved demo.kvd")) << viewer->Out();
  Keys("ctrl+q");
  EXPECT_EQ(viewer->WaitForExit(), 0) << viewer->Err();

  std::string record = ReadFile(dir / "session.kvs");
  for (const char* command : {"\nfront box\n", "\nback box\n"})
    EXPECT_NE(record.find(command), std::string::npos) << command << " in\n" << record;
  WriteFile(dir / "session.kvs", record + "expect undo 2\ndraw main replayed.png adorned\n");
  Outcome replayed = RunKelvora({"run", (dir / "session.kvs").string()});
  ASSERT_EQ(replayed.status, 0) << replayed.err << replayed.out;
  EXPECT_EQ(DifferingPixels(KvReadPNG((dir / "replayed.png").string()), back), 0u);
}

// F10 opens the menu at the window's corner, drawn alike in two runs; F1
// shows the help instead; a key takes either away, putting back the window's
// own picture; the zoom keys show the same window larger and back.
TEST_F(MenuTest, MenuIsDrawnAlikeInTwoRunsF1ShowsTheHelpAndTheZoomKeysScale) {
  std::vector<PixelSurface> menus;
  for (int run = 0; run < 2; ++run) {
    auto viewer = View({"demo.kvd"});
    PixelSurface closed = Shot("closed");
    Keys("F10");
    ASSERT_TRUE(viewer->WaitForLine("menu open over main")) << viewer->Out();
    menus.push_back(ShotOnce(closed, false, "menu"));
    Keys("Escape");
    ShotOnce(closed, true, "closed-again");
    if (run == 1) {
      Keys("F1");
      ASSERT_TRUE(viewer->WaitForLine("help shown over main")) << viewer->Out();
      PixelSurface help = ShotOnce(closed, false, "help");
      EXPECT_GT(DifferingPixels(help, menus.back()), 0u);
      Keys("space");
      ShotOnce(closed, true, "closed-after-help");
      EXPECT_EQ(viewer->Out().find("key main"), std::string::npos)
          << "keys that close a panel reach no part:\n" << viewer->Out();
      Keys("ctrl+equal"); // the framework's window stays as it was, shown larger
      ASSERT_TRUE(viewer->WaitForLine("scale 2")) << viewer->Out();
      ShotOnce(desktop::Enlarged(closed, 2), true, "zoomed");
      Keys("ctrl+minus");
      ASSERT_TRUE(viewer->WaitForLine("scale 1")) << viewer->Out();
      ShotOnce(closed, true, "zoomed-out");
    }
    Keys("ctrl+q");
    EXPECT_EQ(viewer->WaitForExit(), 0) << viewer->Err();
  }
  EXPECT_EQ(DifferingPixels(menus[0], menus[1]), 0u);
}

// With the menu focus held by the framework, nobody owns it: the menu
// opens without asking any part to adjust it.
TEST_F(MenuTest, MenuOpensWithoutAdjustingWhenNobodyOwnsTheMenuFocus) {
  // The click gives the page its focus set; the selection stays with it.
  path script =
      Script("held.kvs", {"open demo.kvd", "activate main", "click main 20,19", "hold-focus Menu"});
  auto viewer = View({"--script", script.string(), "--pause", "20"});
  Keys("F10");
  ASSERT_TRUE(viewer->WaitForLine("menu open over main")) << viewer->Out();
  Keys("Escape");
  Keys("ctrl+q");
  EXPECT_EQ(viewer->WaitForExit(), 0) << viewer->Err();
  EXPECT_EQ(viewer->Out().find("menus adjusted"), std::string::npos) << viewer->Out();
  EXPECT_EQ(viewer->Err().find("AdjustMenus"), std::string::npos) << viewer->Err();
}

} // namespace
