//===- tests/viewer/MultiDocumentTest.cpp - Several documents in the viewer ===//
//
// kelvora view on an Xvfb of its own shows two documents at once, each with
// a window `main`; the tests act on them with xdotool as a person would and
// replay what the viewer recorded.
//
//===----------------------------------------------------------------------===//

#include "Desktop.h"
#include "KelvoraRun.h"

#include <thread>

namespace {

using desktop::Process;
using desktop::XServer;
using e2e::Outcome;
using e2e::RunKelvora;
namespace fs = std::filesystem;

/// a.kvd: a colour box in window main (320x240); b.kvd: another in window
/// main (200x150) with a frame f at 100,50 (80x80), on the desktop from
/// 100,20 to 179,99.
const std::vector<std::string> kDocumentsScript = {
    "srand 3", "new a.kvd", "window main 320x240", "save",
    "srand 4", "new b.kvd", "window main 200x150", "frame f in main at 100,50 size 80x80",
    "save",
};

class MultiDocumentViewerTest : public e2e::E2ETest {
protected:
  void SetUp() override {
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    Outcome made = RunKelvora({"run", Script("make.kvs", kDocumentsScript).string()});
    ASSERT_EQ(made.status, 0) << made.err;
  }

  std::unique_ptr<Process> View(const std::vector<std::string>& args) {
    std::vector<std::string> all{"view"};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<Process>(KELVORA_EXE, all, dir,
                                     std::map<std::string, std::string>{
                                         {"DISPLAY", x.Display()},
                                         {"SDL_VIDEODRIVER", "x11"},
                                         {"SDL_AUDIODRIVER", "dummy"},
                                         {"WAYLAND_DISPLAY", ""},
                                         {"SOM_TRACELEVEL", ""},
                                         {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"},
                                     });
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

  void Keys(const std::string& keys) { ASSERT_EQ(x.Run({"xdotool", "key", keys}), 0); }

  XServer x;
};

// Both documents are shown, each title naming its own; a click in the
// second's window makes it current, and Ctrl+S there saves that one alone;
// New from the menu makes a third with one window; quitting saves each; the
// record replays to the same bytes, twice.
TEST_F(MultiDocumentViewerTest, EachWindowActsOnItsOwnDocumentAndTheRecordReplays) {
  const std::string a = ReadFile(dir / "a.kvd"), b = ReadFile(dir / "b.kvd");
  auto viewer =
      View({"a.kvd", "b.kvd", "--record", "session.kvs", "--seed", "1", "--save-on-exit"});
  ASSERT_TRUE(viewer->WaitForLine(
      "viewing a.kvd: main (320x240); b.kvd: main (200x150); Ctrl+S saves, Ctrl+Q quits"))
      << viewer->Out() << viewer->Err();
  const std::string inA = MainOf("a\\.kvd"), inB = MainOf("b\\.kvd");
  ASSERT_FALSE(inA.empty());
  ASSERT_FALSE(inB.empty());

  ASSERT_EQ(x.Run({"xdotool", "windowfocus", "--sync", inB}), 0);
  Press(inB, 140, 60, "1"); // f becomes the active frame: a change
  ASSERT_TRUE(viewer->WaitForLine("click main 140,89: handled")) << viewer->Out();
  EXPECT_FALSE(MainOf("b\\.kvd", true).empty()) << "b's title marks its change";
  Keys("ctrl+s");
  ASSERT_TRUE(viewer->WaitForLine("saved b.kvd")) << viewer->Out();
  EXPECT_TRUE(ReadFile(dir / "b.kvd") != b) << "b is saved with its change";
  EXPECT_TRUE(ReadFile(dir / "a.kvd") == a) << "Ctrl+S saved the focused window's document alone";
  EXPECT_FALSE(MainOf("b\\.kvd").empty());

  ASSERT_EQ(x.Run({"xdotool", "windowfocus", "--sync", inA}), 0);
  Press(inA, 10, 10, "3");
  ASSERT_TRUE(viewer->WaitForLine("menu open over main")) << viewer->Out();
  Press(inA, 22, 23, "1"); // the menu's row 1, New...
  ASSERT_TRUE(viewer->WaitForLine("chose New...")) << viewer->Out();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(x.Run({"xdotool", "type", "c.kvd"}), 0);
  Keys("Return");
  ASSERT_TRUE(viewer->WaitForLine("window main: 320x240")) << viewer->Out() << viewer->Err();
  EXPECT_FALSE(MainOf("c\\.kvd", true).empty()) << "a new document is unsaved";
  Keys("ctrl+q");
  ASSERT_EQ(viewer->WaitForExit(), 0) << viewer->Err();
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
  const fs::path replay = dir / "replay";
  fs::create_directories(replay);
  for (const char* kept : {"session-start.kvd", "session-start-2.kvd", "session.kvs"})
    fs::copy_file(dir / kept, replay / kept);
  for (int run = 0; run < 2; ++run) {
    Outcome replayed = RunKelvora({"run", (replay / "session.kvs").string()});
    ASSERT_EQ(replayed.status, 0) << replayed.err << record;
    for (const auto& [replayed, viewed] : {std::pair{"session-replay.kvd", "a.kvd"},
                                           {"session-replay-2.kvd", "b.kvd"},
                                           {"session-replay-3.kvd", "c.kvd"}})
      EXPECT_TRUE(ReadFile(replay / replayed) == ReadFile(dir / viewed)) << viewed << "\n"
                                                                         << record;
  }
}

} // namespace
