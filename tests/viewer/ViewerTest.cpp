//===- tests/viewer/ViewerTest.cpp - kelvora view under a real X server ---===//
//
// Each test makes a document with `kelvora run`, shows it with `kelvora
// view` on an Xvfb of its own, acts as a person would (focus, clicks, keys,
// resizes, closing windows), and checks what the screen shows against what
// `kelvora show` and `kelvora run` draw for the same state, what the saved
// document holds, and what the sound device was given.
//
//===----------------------------------------------------------------------===//

#include "Pictures.h"
#include "SummaryText.h"
#include "ViewerFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using desktop::DifferingPixels;
using desktop::kSanitizerOptions;
using desktop::Process;
using e2e::Outcome;
using e2e::RunKelvora;
using e2e::Summary;
using e2e::fs::path;

/// Two windows: main (320x240) with frames left and right placed in it, and
/// side (200x150). Saved with side active, so opened again main and side
/// each have their root frame needing activation.
const std::vector<std::string> kDocumentScript = {
    "srand 7",
    "new demo.kvd",
    "window main 320x240",
    "frame left in main at 20,40 size 120x100",
    "frame right in main at 170,90 size 120x100",
    "window side 200x150",
    "save",
};

/// A point inside frame left, in framework coordinates, and where the
/// desktop shows it at scale 1: y counted from the top.
constexpr int kLeftX = 60, kLeftY = 80;
const std::string kLeftOnDesktop[] = {std::to_string(kLeftX), std::to_string(239 - kLeftY)};

class ViewerTest : public desktop::ViewerFixture {
protected:
  void SetUp() override { MakeDocument(kDocumentScript); }

  /// `kelvora view demo.kvd args...` on the test's X server.
  std::unique_ptr<Process> View(const std::vector<std::string>& args,
                                std::map<std::string, std::string> env = {}) {
    std::vector<std::string> all{"view"};
    all.insert(all.end(), args.begin(), args.end());
    auto viewer = StartKelvora(all, std::move(env));
    EXPECT_TRUE(
        viewer->WaitForLine("viewing main (320x240) side (200x150); Ctrl+S saves, Ctrl+Q quits"))
        << viewer->Out() << viewer->Err();
    return viewer;
  }

  /// `kelvora view --script SCRIPT --save-on-exit` on the test's X server,
  /// with a short pause after each command.
  std::unique_ptr<Process> ViewScript(const path& script) {
    return StartKelvora({"view", "--script", script.string(), "--pause", "20", "--save-on-exit"});
  }

  std::string Window(const std::string& name) {
    std::string id = x.FindWindow("^\\*?" + titleDocument + " .+ " + name + "$");
    EXPECT_FALSE(id.empty()) << "no window " << name;
    return id;
  }

  /// Gives `window` the input focus and waits until the viewer has settled
  /// with it active: the window system may pass the focus around on its
  /// way (SDL also holds focus changes back for 200 ms), so the focus is
  /// given again until the last activation the viewer reports is this one.
  void Focus(Process& viewer, const std::string& name) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      ASSERT_EQ(x.Run({"xdotool", "windowfocus", Window(name)}), 0);
      viewer.WaitForQuiet(std::chrono::milliseconds(500));
      std::string out = "\n" + viewer.Out();
      std::size_t last = out.rfind("\nactivated window ");
      if (last != std::string::npos &&
          out.compare(last, out.find('\n', last + 1) - last, "\nactivated window " + name) == 0)
        return;
    }
    FAIL() << "window " << name << " did not become active:\n" << viewer.Out();
  }

  void ClickLeft(Process& viewer) {
    ASSERT_EQ(x.Run({"xdotool", "mousemove", "--window", Window("main"), kLeftOnDesktop[0],
                     kLeftOnDesktop[1], "click", "1"}),
              0);
    ASSERT_TRUE(viewer.WaitForLine("click main " + std::to_string(kLeftX) + "," +
                                   std::to_string(kLeftY) + ": handled"))
        << viewer.Out();
  }

  void Keys(const std::string& keys) { ASSERT_EQ(x.Run({"xdotool", "key", keys}), 0); }

  /// Waits until the window shows `expected` pixel for pixel (the last
  /// screenshot is shot-NAME.png); says how many pixels differed last when
  /// it never did.
  ::testing::AssertionResult Shows(const std::string& name, const PixelSurface& expected) {
    return ShowsPicture(Window(name), dir / ("shot-" + name + ".png"), expected);
  }

  ::testing::AssertionResult ShowsPicture(const std::string& window, const path& shot,
                                          const PixelSurface& expected) {
    std::size_t differing = 0;
    auto until = std::chrono::steady_clock::now() + desktop::kPatience;
    do {
      differing = DifferingPixels(x.Screenshot(window, shot), expected);
      if (differing == 0)
        return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    return ::testing::AssertionFailure()
           << differing << " pixels of window " << window << " differ from what was expected";
  }

  /// `kelvora show` on a document: its summary, its windows' pictures as
  /// shown-WINDOW.png, plain (the part's pixels) unless `adorned`.
  Summary Show(const path& document, bool adorned = false) {
    std::vector<std::string> args{"show", document.string(), "--png", (dir / "shown.png").string()};
    if (!adorned)
      args.push_back("--plain");
    Outcome shown = RunKelvora(args);
    EXPECT_EQ(shown.status, 0) << shown.err;
    std::vector<Summary> summaries = e2e::SummariesIn(shown.out);
    return summaries.empty() ? Summary{} : summaries.front();
  }

  /// What show draws of the original document's window, with the active
  /// frame's border around `active` ("" for none).
  PixelSurface ShownWithActive(const std::string& window, const std::string& active) {
    path original = dir / "original.kvd";
    WriteFile(original, this->original);
    Summary summary = Show(original);
    return e2e::WithAdornments(KvReadPNG(dir / ("shown-" + window + ".png")),
                               summary.FramesOf(window), active);
  }

  /// Replays the viewer's session.kvs, followed by `more` lines, in
  /// replay/ with nothing but the copy of the document the viewer kept
  /// beside it (its pictures go there too), twice: each replay ends with
  /// the bytes the viewer saved, and leaves the copy as it was.
  /// Quits the viewer with Ctrl+Q, expecting it to end well; answers the
  /// record it wrote.
  std::string QuitAndReadRecord(Process& viewer) {
    Keys("ctrl+q");
    EXPECT_EQ(viewer.WaitForExit(), 0) << viewer.Err();
    return ReadFile(dir / "session.kvs");
  }

  void ExpectReplayed(const std::string& more = "") {
    path replay = dir / "replay";
    e2e::fs::create_directories(replay);
    EXPECT_EQ(ReadFile(dir / "session-start.kvd"), original);
    WriteFile(replay / "session-start.kvd", ReadFile(dir / "session-start.kvd"));
    WriteFile(replay / "session.kvs", ReadFile(dir / "session.kvs") + more);
    for (int run = 0; run < 2; ++run) {
      Outcome replayed = RunKelvora({"run", (replay / "session.kvs").string()});
      ASSERT_EQ(replayed.status, 0) << replayed.err << ReadFile(dir / "session.kvs");
      EXPECT_EQ(ReadFile(replay / "session-replay.kvd"), ReadFile(dir / "demo.kvd"))
          << ReadFile(dir / "session.kvs");
    }
  }

  /// The document the windows' titles name, as a regular expression.
  std::string titleDocument = "demo\\.kvd";
};

// The first check: a click on an inactive frame of the active
// window moves the border there, on screen and in the saved part info; the
// recorded session replays to the same bytes and pictures.
TEST_F(ViewerTest, ClickMovesTheActiveBorderAndTheRecordReplaysIt) {
  // Seed 0 is a seed, not "none": the record must say so.
  auto viewer = View({"demo.kvd", "--record", "session.kvs", "--seed", "0"});
  Focus(*viewer, "main");
  // Activated, main's root frame takes the selection back.
  EXPECT_TRUE(Shows("main", ShownWithActive("main", "main")));
  ClickLeft(*viewer);
  EXPECT_TRUE(Shows("main", ShownWithActive("main", "left")));
  EXPECT_TRUE(Shows("side", ShownWithActive("side", "")));
  Keys("ctrl+s");
  ASSERT_TRUE(viewer->WaitForLine("saved demo.kvd")) << viewer->Out();
  if (const char* keep = std::getenv("KELVORA_VIEWER_SCREENSHOT"))
    e2e::fs::copy_file(dir / "shot-main.png", keep, e2e::fs::copy_options::overwrite_existing);
  Keys("ctrl+q"); // nothing unsaved: no question
  EXPECT_EQ(viewer->WaitForExit(), 0) << viewer->Err();

  Summary saved = Show(dir / "demo.kvd");
  ASSERT_EQ(saved.frames.size(), 4u);
  EXPECT_TRUE(saved.Find("left")->needsActivating);
  EXPECT_FALSE(saved.Find("main")->needsActivating);
  EXPECT_FALSE(saved.Find("right")->needsActivating);

  // The record starts with its header line, then the viewer's seed and the
  // copy of the document, and holds the click and the save in the order they
  // were made.
  std::string session = ReadFile(dir / "session.kvs");
  EXPECT_EQ(session.rfind("# a kelvora view session; kelvora run replays it\n", 0), 0u) << session;
  EXPECT_NE(session.find("\nsrand 0\nopen session-start.kvd\nsave-as session-replay.kvd\n"
                         "activate main\n"),
            std::string::npos)
      << session;
  EXPECT_NE(session.find("\nclick main 60,80\nsave\n"), std::string::npos) << session;
  ExpectReplayed("draw main main.png adorned\ndraw side side.png adorned\n");
  EXPECT_EQ(KvReadPNG(dir / "replay" / "main.png"), KvReadPNG(dir / "shot-main.png"));
  EXPECT_EQ(KvReadPNG(dir / "replay" / "side.png"), KvReadPNG(dir / "shot-side.png"));
}

// The record replaces only a missing file or an earlier record: never the
// document, a script or any other file, which keep their bytes; nothing is
// written before the record has its first lines.
TEST_F(ViewerTest, RecordReplacesOnlyAnEarlierRecord) {
  WriteFile(dir / "notes.kvs", "new mine.kvd\nsave\n");
  const std::map<std::string, std::string> env = desktop::ViewerEnvironment(x);
  for (const char* kept : {"demo.kvd", "notes.kvs"}) {
    SCOPED_TRACE(kept);
    const std::string before = ReadFile(dir / kept);
    Outcome refused = RunKelvora({"view", "demo.kvd", "--record", kept}, {dir, env});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "kelvora: " + std::string(kept) +
                               ": refusing to overwrite, not a record of kelvora view (record "
                               "into a new file)\n");
    EXPECT_EQ(ReadFile(dir / kept), before);
    EXPECT_FALSE(e2e::fs::exists(dir / (e2e::fs::path(kept).stem().string() + "-start.kvd")))
        << "a refused record keeps no copy of the document";
  }
  for (int take = 0; take < 2; ++take) {
    // The copy the record keeps is never replaced, so each take removes it.
    e2e::fs::remove(dir / "session-start.kvd");
    auto viewer = View({"demo.kvd", "--record", "session.kvs", "--seed", std::to_string(take)});
    Keys("ctrl+q");
    EXPECT_EQ(viewer->WaitForExit(), 0) << viewer->Err();
    const std::string record = ReadFile(dir / "session.kvs");
    EXPECT_EQ(record.rfind("# a kelvora view session; kelvora run replays it\n", 0), 0u) << record;
    EXPECT_NE(record.find("\nsrand " + std::to_string(take) + "\n"), std::string::npos) << record;
  }
}

// Ctrl+Shift+S asks for a name, typed over the window, and saves the
// document under it; Escape gives up, leaving nothing drawn over the window.
// A document deleted under the viewer is saved again at its path.
TEST_F(ViewerTest, SaveAsTakesATypedNameAndADeletedDocumentIsSavedAgain) {
  auto viewer = View({"demo.kvd", "--record", "session.kvs"});
  Focus(*viewer, "main");
  ClickLeft(*viewer);
  const PixelSurface plain = ShownWithActive("main", "left");
  ASSERT_TRUE(Shows("main", plain));

  e2e::fs::remove(dir / "demo.kvd");
  Keys("ctrl+s");
  ASSERT_TRUE(viewer->WaitForLine("saved demo.kvd")) << viewer->Err();

  const auto asked = [&] {
    Keys("ctrl+shift+s");
    const auto until = std::chrono::steady_clock::now() + desktop::kPatience;
    while (DifferingPixels(x.Screenshot(Window("main"), dir / "shot-main.png"), plain) == 0 &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return DifferingPixels(x.Screenshot(Window("main"), dir / "shot-main.png"), plain) > 0;
  };
  ASSERT_TRUE(asked()) << "the name asked for is drawn over the window";
  ASSERT_EQ(x.Run({"xdotool", "type", "gone.kvd"}), 0);
  Keys("Escape");
  EXPECT_TRUE(Shows("main", plain));

  ASSERT_TRUE(asked());
  ASSERT_EQ(x.Run({"xdotool", "key", "--repeat", "8", "BackSpace"}), 0);
  ASSERT_EQ(x.Run({"xdotool", "type", "copy.kvd"}), 0);
  Keys("Return");
  ASSERT_TRUE(viewer->WaitForLine("saved copy.kvd")) << viewer->Err();
  titleDocument = "copy\\.kvd"; // the titles name the document under its new name
  EXPECT_TRUE(Shows("main", plain));
  Keys("ctrl+q");
  EXPECT_EQ(viewer->WaitForExit(), 0) << viewer->Err();

  EXPECT_FALSE(e2e::fs::exists(dir / "gone.kvd"));
  EXPECT_TRUE(Show(dir / "copy.kvd").Find("left")->needsActivating);
  EXPECT_EQ(ReadFile(dir / "copy.kvd"), ReadFile(dir / "demo.kvd"));
  const std::string session = ReadFile(dir / "session.kvs");
  EXPECT_NE(session.find("\nsave\nsave-as copy.kvd\n"), std::string::npos) << session;
}

// The document's first window starts active, on the desktop and in the
// framework, before anything is done; the record says so.
TEST_F(ViewerTest, TheFirstWindowStartsActive) {
  auto viewer = View({"demo.kvd", "--record", "session.kvs"});
  ASSERT_TRUE(viewer->WaitForLine("activated window main")) << viewer->Out();
  EXPECT_TRUE(Shows("main", ShownWithActive("main", "main")));
  EXPECT_TRUE(Shows("side", ShownWithActive("side", "")));
  Keys("a");
  EXPECT_TRUE(viewer->WaitForLine("key main: 1 tone")) << viewer->Out();
  Keys("ctrl+q");
  EXPECT_EQ(viewer->WaitForExit(), 0) << viewer->Err();
  EXPECT_NE(ReadFile(dir / "session.kvs").find("\nactivate main\nkey main\n"), std::string::npos)
      << ReadFile(dir / "session.kvs");
}

// Without a sound device the viewer says so once, in its own words, and
// goes on: the sound libraries' lines never reach standard error.
TEST_F(ViewerTest, NoSoundDeviceIsOneLineAndTonesGoOnLogged) {
  auto viewer = View({"demo.kvd"}, {{"SDL_AUDIODRIVER", "alsa"},
                                    {"ALSA_CONFIG_PATH", (dir / "no-such.conf").string()}});
  Focus(*viewer, "main");
  EXPECT_EQ(viewer->Err(), "") << "the device opens only for a tone";
  Keys("a");
  ASSERT_TRUE(viewer->WaitForLine("key main: 1 tone")) << viewer->Out();
  Keys("b");
  ASSERT_TRUE(viewer->WaitForLine("key main: 1 tone", 2)) << viewer->Out();
  Keys("ctrl+q");
  EXPECT_EQ(viewer->WaitForExit(), 0) << viewer->Err();
  EXPECT_EQ(e2e::LineCount(viewer->Err()), 1) << viewer->Err();
  EXPECT_TRUE(viewer->Err().starts_with("kelvora: no sound device: ")) << viewer->Err();
  EXPECT_TRUE(viewer->Err().ends_with("; tones are logged only\n")) << viewer->Err();
}

// The focus check: switching the input focus to the other window and
// back brings back the frame that was active.
TEST_F(ViewerTest, FocusMovingBetweenWindowsBringsBackTheActiveFrame) {
  auto viewer = View({"demo.kvd", "--save-on-exit"});
  Focus(*viewer, "main");
  ClickLeft(*viewer);
  EXPECT_TRUE(Shows("main", ShownWithActive("main", "left")));
  Focus(*viewer, "side");
  ASSERT_TRUE(viewer->WaitForLine("deactivated window main")) << viewer->Out();
  // side's root frame needed activating: the selection goes there.
  EXPECT_TRUE(Shows("main", ShownWithActive("main", "")));
  EXPECT_TRUE(Shows("side", ShownWithActive("side", "side")));
  Focus(*viewer, "main");
  EXPECT_TRUE(Shows("main", ShownWithActive("main", "left")));
  EXPECT_TRUE(Shows("side", ShownWithActive("side", "")));
  Keys("ctrl+q");
  EXPECT_EQ(viewer->WaitForExit(), 0) << viewer->Err();
  EXPECT_TRUE(Show(dir / "demo.kvd").Find("left")->needsActivating);
}

// A click in an inactive window only selects it; the viewer then brings it
// forward with the input focus, so the next key goes there.
TEST_F(ViewerTest, ClickInAnInactiveWindowGivesItTheFocus) {
  auto viewer = View({"demo.kvd"});
  Focus(*viewer, "main");
  ASSERT_EQ(x.Run({"xdotool", "mousemove", "--window", Window("side"), "50", "50", "click", "1"}),
            0);
  ASSERT_TRUE(viewer->WaitForLine("click side 50,99: handled")) << viewer->Out();
  // side's root frame needed activating: the selection went there with it.
  EXPECT_TRUE(Shows("side", ShownWithActive("side", "side")));
  EXPECT_TRUE(Shows("main", ShownWithActive("main", "")));
  viewer->WaitForQuiet(std::chrono::milliseconds(500));
  Keys("a");
  EXPECT_TRUE(viewer->WaitForLine("key side: 1 tone")) << viewer->Out();
}

// The tone check: a key sounds 200 Hz for about 20 ms, read back
// from the samples SDL's disk audio driver wrote.
TEST_F(ViewerTest, KeySoundsATwoHundredHertzToneOfTwentyMilliseconds) {
  path audio = dir / "audio.raw";
  auto viewer =
      View({"demo.kvd"}, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", audio.string()}});
  Focus(*viewer, "main");
  Keys("a");
  ASSERT_TRUE(viewer->WaitForLine("key main: 1 tone")) << viewer->Out();
  Keys("ctrl+q");
  ASSERT_EQ(viewer->WaitForExit(), 0) << viewer->Err();

  std::string bytes = ReadFile(audio);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  auto sounding = [](std::int16_t sample) { return sample != 0; };
  auto first = std::find_if(samples.begin(), samples.end(), sounding);
  ASSERT_NE(first, samples.end()) << "the device was given only silence";
  auto last = std::find_if(samples.rbegin(), samples.rend(), sounding).base();
  EXPECT_NEAR(double(last - first) / 48, 20, 1) << "milliseconds";
  // Half a period lies between neighbouring zero crossings.
  std::vector<long> crossings;
  for (auto sample = first + 1; sample < last; ++sample)
    if ((*sample >= 0) != (*(sample - 1) >= 0))
      crossings.push_back(sample - samples.begin());
  ASSERT_GE(crossings.size(), 2u);
  double halfPeriods = double(crossings.size() - 1);
  double seconds = double(crossings.back() - crossings.front()) / 48000;
  EXPECT_NEAR(halfPeriods / 2 / seconds, 200, 5) << "hertz";
}

// A key held down repeats: the first press is a key, the repeats autokeys,
// each with its tone. An expose shows the pixels again without the part
// drawing: no Draw is traced for it.
TEST_F(ViewerTest, HeldKeysRepeatAndExposesRedrawWithoutThePart) {
  auto viewer = View({"demo.kvd", "--trace-level", "1"});
  Focus(*viewer, "main");
  ASSERT_EQ(x.Run({"xdotool", "keydown", "a"}), 0);
  bool repeated = viewer->WaitForLine("autokey main: 1 tone");
  ASSERT_EQ(x.Run({"xdotool", "keyup", "a"}), 0);
  ASSERT_TRUE(repeated) << viewer->Out();
  EXPECT_TRUE(viewer->WaitForLine("key main: 1 tone")) << viewer->Out();

  viewer->WaitForQuiet(std::chrono::milliseconds(300));
  auto draws = [&] {
    std::string err = viewer->Err();
    std::size_t count = 0;
    for (std::size_t at = 0; (at = err.find("In STovelPart:Draw", at)) != std::string::npos; ++at)
      ++count;
    return count;
  };
  std::size_t before = draws();
  ASSERT_GT(before, 0u);
  // side, which has not the focus: hiding and showing it moves no focus.
  ASSERT_EQ(x.Run({"xdotool", "windowunmap", "--sync", Window("side")}), 0);
  ASSERT_EQ(x.Run({"xdotool", "windowmap", "--sync", Window("side")}), 0);
  EXPECT_TRUE(Shows("side", ShownWithActive("side", "")));
  EXPECT_EQ(draws(), before) << viewer->Out();
}

// Desktop pixels are scaled; clicks are divided back, flipped to y-up.
// Resizing the desktop window resizes the framework window; --save-on-exit
// saves without asking.
TEST_F(ViewerTest, ScaledWindowsTakeClicksAndResizesInFrameworkUnits) {
  auto viewer = View({"demo.kvd", "--scale", "2", "--save-on-exit", "--record", "session.kvs"});
  Focus(*viewer, "main");
  ASSERT_EQ(
      x.Run({"xdotool", "mousemove", "--window", Window("main"), std::to_string(kLeftX * 2 + 1),
             std::to_string((239 - kLeftY) * 2 + 1), "click", "1"}),
      0);
  ASSERT_TRUE(viewer->WaitForLine("click main 60,80: handled")) << viewer->Out();
  EXPECT_TRUE(Shows("main", desktop::Enlarged(ShownWithActive("main", "left"), 2)));
  ASSERT_EQ(x.Run({"xdotool", "windowsize", Window("main"), "400", "300"}), 0);
  ASSERT_TRUE(viewer->WaitForLine("resized window main to 200x150")) << viewer->Out();
  Keys("ctrl+q");
  EXPECT_EQ(viewer->WaitForExit(), 0) << viewer->Err();
  Summary saved = Show(dir / "demo.kvd");
  const e2e::FrameRow* main = saved.Find("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(std::pair(main->width, main->height), std::pair(200, 150));
  EXPECT_TRUE(saved.Find("left")->needsActivating);
  EXPECT_NE(ReadFile(dir / "session.kvs").find("\nresize main 200x150\n"), std::string::npos);
  ExpectReplayed();
}

// Quitting with unsaved changes asks: Escape cancels (nothing saved, the
// viewer stays), Return saves and quits.
TEST_F(ViewerTest, UnsavedChangesAreAskedAboutBeforeQuitting) {
  auto viewer = View({"demo.kvd"});
  Focus(*viewer, "main");
  ClickLeft(*viewer);
  Keys("ctrl+q");
  std::string question = x.FindWindow("unsaved changes");
  ASSERT_FALSE(question.empty()) << viewer->Out();
  ASSERT_EQ(x.Run({"xdotool", "windowfocus", question}), 0);
  Keys("Escape");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(viewer->IsRunning());
  EXPECT_EQ(ReadFile(dir / "demo.kvd"), original);

  Focus(*viewer, "main");
  Keys("ctrl+q");
  question = x.FindWindow("unsaved changes");
  ASSERT_FALSE(question.empty()) << viewer->Out();
  ASSERT_EQ(x.Run({"xdotool", "windowfocus", question}), 0);
  Keys("Return");
  EXPECT_EQ(viewer->WaitForExit(), 0) << viewer->Err();
  EXPECT_NE(ReadFile(dir / "demo.kvd"), original);
  EXPECT_TRUE(Show(dir / "demo.kvd").Find("left")->needsActivating);
}

// Closing a window closes it and its frames; closing the last one quits.
TEST_F(ViewerTest, ClosingWindowsClosesTheirFramesAndTheLastQuits) {
  auto viewer = View({"demo.kvd", "--save-on-exit", "--record", "session.kvs"});
  ASSERT_TRUE(x.RequestClose(Window("side")));
  ASSERT_TRUE(viewer->WaitForLine("closed window side")) << viewer->Out();
  ASSERT_TRUE(viewer->IsRunning());
  ASSERT_TRUE(x.RequestClose(Window("main")));
  EXPECT_EQ(viewer->WaitForExit(), 0) << viewer->Err();
  Summary saved = Show(dir / "demo.kvd");
  EXPECT_EQ(saved.frames.size(), 3u);
  EXPECT_EQ(saved.Find("side"), nullptr);
  EXPECT_NE(ReadFile(dir / "session.kvs").find("\nclose-window side\nsave\n"), std::string::npos)
      << ReadFile(dir / "session.kvs");
  ExpectReplayed();
}

// --script runs visibly, then leaves its windows to the person.
TEST_F(ViewerTest, ScriptRunsVisiblyAndLeavesItsWindowsOpen) {
  path script = Script("show.kvs", {"new made.kvd", "window main 120x90",
                                    "frame box in main at 10,10 size 40x30", "click main 20,20",
                                    "draw main drawn.png adorned"});
  auto viewer = ViewScript(script);
  ASSERT_TRUE(viewer->WaitForLine("viewing main (120x90); Ctrl+S saves, Ctrl+Q quits"))
      << viewer->Out() << viewer->Err();
  std::string window = x.FindWindow("^\\*?made\\.kvd .+ main$");
  ASSERT_FALSE(window.empty());
  EXPECT_TRUE(ShowsPicture(window, dir / "shot.png", KvReadPNG(dir / "drawn.png")));
  ASSERT_EQ(x.Run({"xdotool", "windowfocus", window}), 0);
  Keys("ctrl+q");
  EXPECT_EQ(viewer->WaitForExit(), 0) << viewer->Err();
  EXPECT_TRUE(e2e::fs::is_regular_file(dir / "made.kvd"));
}

/// A compound document under the same names: main's root frame a page
/// holding a colour box (left) and a second page (inner) holding another
/// colour box (deep), two levels down; side as before.
const std::vector<std::string> kCompoundScript = {
    "srand 7",
    "new demo.kvd kind Kelvora:Kind:Page force",
    "window main 320x240",
    "embed Torvo:Kind:Tovel as left in main at 20,130 size 120x90",
    "embed Kelvora:Kind:Page as inner in main at 140,20 size 160x90",
    "embed Torvo:Kind:Tovel as deep in inner at 20,15 size 100x60",
    "window side 200x150",
    "save",
};

/// A point inside deep: window box [160,260) x [35,95).
constexpr int kDeepX = 200, kDeepY = 60;

// The desktop shows a compound document as the headless run draws it, the
// outlines of the frames at both depths included; a click on the colour box
// two levels down makes it the active frame (the log, the picture, and in
// a replay of the record the framework's selection focus), and the keys go
// to it: the page takes no typing, the colour box beeps.
TEST_F(ViewerTest, ClicksAndKeysReachAColourBoxEmbeddedTwoDeep) {
  Outcome made = RunKelvora({"run", Script("compound.kvs", kCompoundScript).string()});
  ASSERT_EQ(made.status, 0) << made.err;
  original = ReadFile(dir / "demo.kvd");
  /// What `kelvora run` draws of main, adorned, after `lines` on the
  /// document as it was.
  const auto headless = [&](const std::vector<std::string>& lines) {
    WriteFile(dir / "headless.kvd", original);
    std::vector<std::string> script{"open headless.kvd"};
    script.insert(script.end(), lines.begin(), lines.end());
    script.push_back("draw main headless.png adorned");
    Outcome drawn = RunKelvora({"run", Script("headless.kvs", script).string()});
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    return KvReadPNG(dir / "headless.png");
  };

  auto viewer = View({"demo.kvd", "--record", "session.kvs", "--save-on-exit"});
  Focus(*viewer, "main");
  EXPECT_TRUE(Shows("main", headless({"activate main"})));
  Keys("a");
  ASSERT_TRUE(viewer->WaitForLine("key main: 0 tones")) << viewer->Out();

  ASSERT_EQ(x.Run({"xdotool", "mousemove", "--window", Window("main"), std::to_string(kDeepX),
                   std::to_string(239 - kDeepY), "click", "1"}),
            0);
  const std::string click = "click main " + std::to_string(kDeepX) + "," + std::to_string(kDeepY);
  ASSERT_TRUE(viewer->WaitForLine(click + ": handled")) << viewer->Out();
  EXPECT_TRUE(Shows("main", headless({"activate main", click, "expect focus Selection deep"})));
  Keys("b");
  ASSERT_TRUE(viewer->WaitForLine("key main: 1 tone")) << viewer->Out();
  Keys("ctrl+q");
  EXPECT_EQ(viewer->WaitForExit(), 0) << viewer->Err();

  ExpectReplayed("expect focus Selection deep\ndraw main main.png adorned\n");
  EXPECT_EQ(KvReadPNG(dir / "replay" / "main.png"), KvReadPNG(dir / "shot-main.png"));
}

// Ctrl+C copies the active frame, Ctrl+V over a colour box is refused in one
// line and left out of the record, Ctrl+X cuts the frame.
TEST_F(ViewerTest, ClipboardKeysCopyAndCutTheActiveFrameAndPasteUnderThePointer) {
  auto viewer = View({"demo.kvd", "--record", "session.kvs", "--save-on-exit"});
  Focus(*viewer, "main");
  ClickLeft(*viewer); // left is active, the pointer over it
  Keys("ctrl+c");
  ASSERT_TRUE(viewer->WaitForLine("copied left (Torvo:Kind:Tovel)")) << viewer->Out();
  Keys("ctrl+v");
  Keys("ctrl+x");
  ASSERT_TRUE(viewer->WaitForLine("removed frame left of window main")) << viewer->Out();
  Keys("ctrl+q");
  EXPECT_EQ(viewer->WaitForExit(), 0) << viewer->Err();
  EXPECT_NE(viewer->Err().find(
                "kelvora: paste into left: its part, of kind Torvo:Kind:Tovel, embeds no frames\n"),
            std::string::npos)
      << viewer->Err();
  std::string session = ReadFile(dir / "session.kvs");
  EXPECT_NE(session.find("\ncopy left\ncut left\n"), std::string::npos) << session;
  Summary saved = Show(dir / "demo.kvd");
  EXPECT_EQ(saved.frames.size(), 3u);
  EXPECT_EQ(saved.Find("left"), nullptr);
}

// Ctrl+Z takes back a move a visible script made, Ctrl+Shift+Z and Ctrl+Y
// do it again; each window's title has the unsaved mark exactly while the
// move is in effect, and what is saved at the end is what the keys left.
TEST_F(ViewerTest, UndoAndRedoKeysTakeBackAnEditAndTheTitleMarksUnsavedChanges) {
  Outcome made = RunKelvora({"run", Script("compound.kvs", kCompoundScript).string()});
  ASSERT_EQ(made.status, 0) << made.err;
  path script = Script("move.kvs", {"open demo.kvd", "move-frame left 30,140"});
  auto viewer = ViewScript(script);
  ASSERT_TRUE(viewer->WaitForLine("moved frame left to 30,140")) << viewer->Out() << viewer->Err();
  const std::string main = x.FindWindow("^\\*demo\\.kvd \u2014 main$");
  ASSERT_FALSE(main.empty()) << "no marked title";
  EXPECT_EQ(x.FindWindow("^\\*demo\\.kvd \u2014 side$").empty(), false);
  ASSERT_EQ(x.Run({"xdotool", "windowfocus", main}), 0);
  const struct {
    const char* keys;
    const char* line;
    int occurrence;
    const char* title;
  } steps[] = {
      {"ctrl+z", "undo: 0 actions left to undo", 1, "^demo\\.kvd \u2014 main$"},
      {"ctrl+shift+z", "redo: 0 actions left to redo", 1, "^\\*demo\\.kvd \u2014 main$"},
      {"ctrl+z", "undo: 0 actions left to undo", 2, "^demo\\.kvd \u2014 main$"},
      {"ctrl+y", "redo: 0 actions left to redo", 2, "^\\*demo\\.kvd \u2014 main$"},
      {"ctrl+z", "undo: 0 actions left to undo", 3, "^demo\\.kvd \u2014 main$"},
  };
  for (const auto& step : steps) {
    Keys(step.keys);
    ASSERT_TRUE(viewer->WaitForLine(step.line, step.occurrence)) << step.keys << viewer->Out();
    EXPECT_EQ(x.FindWindow(step.title), main) << step.keys;
  }
  Keys("ctrl+q");
  EXPECT_EQ(viewer->WaitForExit(), 0) << viewer->Err();
  const Summary saved = Show(dir / "demo.kvd");
  const e2e::FrameRow* left = saved.Find("left");
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(std::pair(left->x, left->y), std::pair(20, 130));
}

// Real pointer motion: into the colour box two levels down, within it, onto
// its page, and out of the desktop window. The log says what the framework
// told (however many motion events came), the colour box traces its mouse
// methods, nothing is left unsaved, and the record replays.
TEST_F(ViewerTest, ThePointerIsTrackedIntoAnEmbeddedColourBoxAndOutOfTheWindow) {
  Outcome made = RunKelvora({"run", Script("compound.kvs", kCompoundScript).string()});
  ASSERT_EQ(made.status, 0) << made.err;
  original = ReadFile(dir / "demo.kvd");
  auto viewer = View({"demo.kvd", "--record", "session.kvs"}, {{"SOM_TRACELEVEL", "1"}});
  Focus(*viewer, "main");
  const auto moveTo = [&](int atX, int atY, const std::string& told) {
    ASSERT_EQ(x.Run({"xdotool", "mousemove", "--window", Window("main"), std::to_string(atX),
                     std::to_string(239 - atY)}),
              0);
    ASSERT_TRUE(viewer->WaitForLine("pointer main " + std::to_string(atX) + "," +
                                    std::to_string(atY) + ": " + told))
        << viewer->Out();
  };
  moveTo(kDeepX, kDeepY, "enters deep");
  moveTo(kDeepX + 3, kDeepY, "within deep");
  moveTo(150, 30, "leaves deep, enters inner"); // inner's box: [140,300) x [20,110)
  ASSERT_EQ(x.Run({"xdotool", "mousemove", "1200", "1000"}), 0); // on no window
  ASSERT_TRUE(viewer->WaitForLine("pointer main out: leaves inner")) << viewer->Out();
  Keys("ctrl+q"); // tracking changed nothing: no question
  EXPECT_EQ(viewer->WaitForExit(), 0) << viewer->Err();
  for (const char* method : {"MouseEnter", "MouseWithin", "MouseLeave"})
    EXPECT_NE(viewer->Err().find("In STovelPart:" + std::string(method) + " "), std::string::npos)
        << method << "\n"
        << viewer->Err();
  ExpectReplayed();
}

struct NoDisplay {
  const char* name;
  std::map<std::string, std::string> env;
  std::string error; ///< how standard error begins
};

void PrintTo(const NoDisplay& c, std::ostream* out) { *out << c.name; }

class NoDisplayTest : public e2e::E2ETest, public ::testing::WithParamInterface<NoDisplay> {};

// Without a display: one line, exit 1, nothing written; this needs no X server.
TEST_P(NoDisplayTest, FailsWithOneLineAndDoesNothing) {
  Outcome made = RunKelvora({"run", Script("make.kvs", kDocumentScript).string()});
  ASSERT_EQ(made.status, 0) << made.err;
  std::string before = ReadFile(dir / "demo.kvd");
  std::map<std::string, std::string> env = GetParam().env;
  env.emplace("ASAN_OPTIONS", kSanitizerOptions);
  Outcome viewed =
      RunKelvora({"view", "demo.kvd", "--record", "r.kvs", "--save-on-exit"}, {dir, env});
  EXPECT_EQ(viewed.status, 1);
  EXPECT_EQ(viewed.err.rfind(GetParam().error, 0), 0u) << viewed.err;
  EXPECT_EQ(e2e::LineCount(viewed.err), 1) << viewed.err;
  EXPECT_EQ(viewed.out, "");
  EXPECT_EQ(ReadFile(dir / "demo.kvd"), before);
  EXPECT_FALSE(e2e::fs::exists(dir / "r.kvs"));
}

INSTANTIATE_TEST_SUITE_P(
    Displays, NoDisplayTest,
    ::testing::Values(NoDisplay{"NoneSet",
                                {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}},
                                "kelvora: cannot open a display: DISPLAY is not set\n"},
                      NoDisplay{"NoServerThere",
                                {{"DISPLAY", ":4987"}, {"SDL_VIDEODRIVER", "x11"}},
                                "kelvora: cannot open a display: "}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The middle button drags the colour box two levels down: over the other
// colour box the pointer turns to no-drop (the box answered never-drop),
// over the page's background back to the arrow, and letting go there
// embeds the box in the page at that point; the record replays it.
TEST_F(ViewerTest, MiddleButtonDragsAFrameShowingNoDropOverAColourBox) {
  Outcome made = RunKelvora({"run", Script("compound.kvs", kCompoundScript).string()});
  ASSERT_EQ(made.status, 0) << made.err;
  original = ReadFile(dir / "demo.kvd");
  auto viewer = View({"demo.kvd", "--record", "session.kvs", "--save-on-exit"});
  Focus(*viewer, "main");
  const auto moveTo = [&](int toX, int toY, std::vector<std::string> then) {
    std::vector<std::string> args{"xdotool", "mousemove", "--window", Window("main"),
                                  std::to_string(toX), std::to_string(239 - toY)};
    args.insert(args.end(), then.begin(), then.end());
    return x.Run(args);
  };
  ASSERT_EQ(moveTo(kDeepX, kDeepY, {"mousedown", "2"}), 0);
  ASSERT_EQ(moveTo(60, 170, {}), 0);
  ASSERT_TRUE(viewer->WaitForLine("drag deep: DragEnter on left: 0xBFFF0003 (never drop)"))
      << viewer->Out();
  ASSERT_TRUE(viewer->WaitForLine("pointer: no-drop")) << viewer->Out();
  ASSERT_EQ(moveTo(50, 60, {}), 0);
  ASSERT_TRUE(viewer->WaitForLine("pointer: arrow")) << viewer->Out();
  ASSERT_EQ(x.Run({"xdotool", "mouseup", "2"}), 0);
  ASSERT_TRUE(viewer->WaitForLine("dragged deep to main 50,60: dropped in main")) << viewer->Out();
  Keys("ctrl+q");
  EXPECT_EQ(viewer->WaitForExit(), 0) << viewer->Err();
  EXPECT_NE(ReadFile(dir / "session.kvs").find("\ndrag deep to main 50,60\n"), std::string::npos)
      << ReadFile(dir / "session.kvs");
  ExpectReplayed("expect deep in main\nexpect main at 55,65 frame deep\n");
}

// Ctrl held as the middle button goes up drops a copy and leaves the box
// where it was; Escape during the drag cancels it: the target hears
// DragLeave, nothing changes and nothing is recorded. Each record replays.
TEST_F(ViewerTest, CtrlMakesTheDropACopyAndEscapeCancelsTheDrag) {
  struct Case {
    const char* name;
    std::vector<std::string> release; ///< xdotool steps over the page's background
    const char* logged;
    const char* recorded; ///< the drag line of the record; null: none
    const char* replayedCheck;
  };
  const Case cases[] = {
      {"copy", {"keydown", "ctrl", "mouseup", "2", "keyup", "ctrl"},
       "dragged deep to main 50,60: copied into main as deep-copy1",
       "\ndrag deep to main 50,60 copy\n",
       "expect deep-copy1 in main\nexpect deep in inner\n"},
      {"cancel", {"key", "Escape", "mouseup", "2"}, "drag deep cancelled: nothing changed",
       nullptr, "expect deep in inner\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* recorded : {"session.kvs", "session-start.kvd", "replay"})
      e2e::fs::remove_all(dir / recorded);
    Outcome made = RunKelvora({"run", Script("compound.kvs", kCompoundScript).string()});
    ASSERT_EQ(made.status, 0) << made.err;
    original = ReadFile(dir / "demo.kvd");
    auto viewer = View({"demo.kvd", "--record", "session.kvs", "--save-on-exit"});
    Focus(*viewer, "main");
    std::vector<std::string> down{"xdotool",  "mousemove", "--window", Window("main"),
                                  std::to_string(kDeepX), std::to_string(239 - kDeepY),
                                  "mousedown", "2"};
    ASSERT_EQ(x.Run(down), 0);
    ASSERT_EQ(x.Run({"xdotool", "mousemove", "--window", Window("main"), "50",
                     std::to_string(239 - 60)}),
              0);
    ASSERT_TRUE(viewer->WaitForLine("drag deep: DragEnter on main: 0x00200001")) << viewer->Out();
    std::vector<std::string> steps{"xdotool"};
    steps.insert(steps.end(), c.release.begin(), c.release.end());
    ASSERT_EQ(x.Run(steps), 0);
    ASSERT_TRUE(viewer->WaitForLine(c.logged)) << viewer->Out();
    const std::string record = QuitAndReadRecord(*viewer);
    if (c.recorded)
      EXPECT_NE(record.find(c.recorded), std::string::npos) << record;
    else
      EXPECT_EQ(record.find("\ndrag "), std::string::npos) << record;
    ExpectReplayed(c.replayedCheck);
  }
}

// A document dropped from the desktop on a window (SDL's drop-file event, sent
// here by a drag-and-drop source of the test's own) is inserted into the
// innermost container under the pointer as a copy of its root part; Insert >
// Document... (Ctrl+I) asks for a path and inserts into the active frame.
// Each is recorded as one `insert` line, and the record replays to the same
// bytes.
TEST_F(ViewerTest, ADocumentDroppedFromTheDesktopIsInsertedUnderThePointer) {
  Outcome box = RunKelvora(
      {"run", Script("box.kvs", {"srand 4", "new box.kvd", "window w 30x20", "save"}).string()});
  ASSERT_EQ(box.status, 0) << box.err;
  Outcome made = RunKelvora({"run", Script("compound.kvs", kCompoundScript).string()});
  ASSERT_EQ(made.status, 0) << made.err;
  original = ReadFile(dir / "demo.kvd");
  auto viewer = View({"demo.kvd", "--record", "session.kvs", "--save-on-exit"});
  Focus(*viewer, "main");
  // Over the background of the page `inner`, beside the colour box in it.
  ASSERT_EQ(x.Run({"xdotool", "mousemove", "--window", Window("main"), "280",
                   std::to_string(239 - 100)}),
            0);
  ASSERT_TRUE(x.DropFile(Window("main"), dir / "box.kvd"));
  ASSERT_TRUE(viewer->WaitForLine("inserted " + (dir / "box.kvd").string() +
                                  " as inserted1 (Torvo:Kind:Tovel) into inner at 140,80 size 30x20"))
      << viewer->Out() << viewer->Err();
  // A click on inner's background, below the box just inserted, makes it the active frame.
  ASSERT_EQ(x.Run({"xdotool", "mousemove", "--window", Window("main"), "275",
                   std::to_string(239 - 30), "click", "1"}),
            0);
  ASSERT_TRUE(viewer->WaitForLine("click main 275,30: handled")) << viewer->Out();
  Keys("ctrl+i");
  ASSERT_EQ(x.Run({"xdotool", "type", "box.kvd"}), 0);
  Keys("Return");
  ASSERT_TRUE(viewer->WaitForLine("inserted box.kvd as inserted2 (Torvo:Kind:Tovel) into inner at "
                                  "10,10 size 30x20"))
      << viewer->Out() << viewer->Err();
  const std::string record = QuitAndReadRecord(*viewer);
  for (const char* line : {"\ninsert box.kvd into inner at 140,80 as inserted1\n",
                           "\ninsert box.kvd into inner at 10,10 as inserted2\n"})
    EXPECT_NE(record.find(line), std::string::npos) << record;
  e2e::fs::create_directories(dir / "replay");
  WriteFile(dir / "replay" / "box.kvd", ReadFile(dir / "box.kvd"));
  ExpectReplayed("expect inserted1 in inner\nexpect main at 285,105 frame inserted1\n"
                 "expect inserted2 in inner\n");
}

// The middle button carries the colour box two levels down out of demo.kvd's
// window into the window of a second open document, b.kvd: the drop there
// copies it (the page hears a copy), demo.kvd keeps it; the drop is recorded
// as `drag ... in DOC` and the record replays both documents to the bytes
// the session saved.
TEST_F(ViewerTest, ADragIntoAnotherDocumentsWindowCopiesTheFrameThere) {
  Outcome made = RunKelvora({"run", Script("compound.kvs", kCompoundScript).string()});
  ASSERT_EQ(made.status, 0) << made.err;
  Outcome other = RunKelvora(
      {"run", Script("b.kvs", {"new b.kvd kind Kelvora:Kind:Page", "window main 200x150", "save"})
                  .string()});
  ASSERT_EQ(other.status, 0) << other.err;
  original = ReadFile(dir / "demo.kvd");
  auto viewer =
      StartKelvora({"view", "demo.kvd", "b.kvd", "--record", "session.kvs", "--save-on-exit"});
  ASSERT_TRUE(viewer->WaitForLine("viewing demo.kvd: main (320x240) side (200x150); b.kvd: main "
                                  "(200x150); Ctrl+S saves, Ctrl+Q quits"))
      << viewer->Out() << viewer->Err();
  Focus(*viewer, "main");
  const std::string inB = x.FindWindow("^\\*?b\\.kvd .+ main$");
  ASSERT_FALSE(inB.empty());
  ASSERT_EQ(x.Run({"xdotool", "mousemove", "--window", Window("main"), std::to_string(kDeepX),
                   std::to_string(239 - kDeepY), "mousedown", "2"}),
            0);
  ASSERT_EQ(x.Run({"xdotool", "mousemove", "--window", inB, "30", std::to_string(149 - 30)}), 0);
  ASSERT_TRUE(viewer->WaitForLine("drag deep: DragEnter on main: 0x00100001")) << viewer->Out();
  ASSERT_EQ(x.Run({"xdotool", "mouseup", "2"}), 0);
  ASSERT_TRUE(viewer->WaitForLine("dragged deep to main 30,30 of b.kvd: copied into main as "
                                  "deep-copy1"))
      << viewer->Out() << viewer->Err();
  const std::string record = QuitAndReadRecord(*viewer);
  EXPECT_NE(record.find("\ndrag deep to main 30,30 in "), std::string::npos) << record;
  const path replay = dir / "replay";
  e2e::fs::create_directories(replay);
  for (const char* start : {"session-start.kvd", "session-start-2.kvd"})
    WriteFile(replay / start, ReadFile(dir / start));
  WriteFile(replay / "session.kvs",
            record + "use session-replay.kvd\nexpect deep in inner\nexpect frames 5\n"
                     "use session-replay-2.kvd\nexpect deep-copy1 in main\n");
  Outcome replayed = RunKelvora({"run", (replay / "session.kvs").string()});
  ASSERT_EQ(replayed.status, 0) << replayed.err << record;
  EXPECT_EQ(ReadFile(replay / "session-replay.kvd"), ReadFile(dir / "demo.kvd"));
  EXPECT_EQ(ReadFile(replay / "session-replay-2.kvd"), ReadFile(dir / "b.kvd"));
}

} // namespace
