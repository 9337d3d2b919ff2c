//===- tests/e2e/ScriptTest.cpp - Session scripts, run by the program -----===//

#include "KelvoraRun.h"
#include "Pictures.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <regex>

namespace e2e {
namespace {

// Each test here hands the program a session script and judges the run by its exit status, by what
// it wrote to its two output streams and by the files it left. The parameterized suites derive
// from this fixture and differ in what they vary: the example run, the expectation that fails, the
// way the script is handed over, or the source of the trace level. The scripts mostly check
// themselves with `expect` lines, so a status of 0 already means that those held; `print` adds
// summaries and `draw` adds pictures, which the tests read back.
class ScriptTest : public E2ETest {
protected:
  /// Runs the script `lines`, written as s.kvs in the test's directory.
  Outcome RunLines(const std::vector<std::string>& lines, const RunOptions& options = {}) {
    // The path goes to the program in full, and errors begin with it as given; that is why the
    // tests compare them with `(dir / "s.kvs").string()` and not with a bare `s.kvs`.
    return RunKelvora({"run", Script("s.kvs", lines).string()}, options);
  }

  /// Runs a copy of an example in the test's directory, so its files go there.
  Outcome RunExample(const std::string& name) {
    // A script's relative paths start from its own directory, so moving the script is enough to
    // move its output. `copy_file` throws when the target exists: run an example once per test.
    fs::copy_file(fs::path(KELVORA_EXAMPLES_DIR) / name, dir / name);
    return RunKelvora({"run", (dir / name).string()});
  }
};

// The parameter is a file name in the examples directory; a new example needs only its name added
// to the `Values` below.
class ExampleTest : public ScriptTest, public ::testing::WithParamInterface<const char*> {};

// Each example checks its own expectations; a failed one exits with 1.
TEST_P(ExampleTest, RunsToTheEnd) {
  Outcome run = RunExample(GetParam());
  EXPECT_EQ(run.status, 0) << run.err;
  // A run that succeeds but leaves a warning on standard error fails here too.
  EXPECT_EQ(run.err, "");
}

// Named after the file, "two-windows.kvs" as two_windows.
INSTANTIATE_TEST_SUITE_P(Examples, ExampleTest,
                         ::testing::Values("demo.kvs", "two-windows.kvs", "roundtrip.kvs"),
                         [](const auto& info) {
                           // GoogleTest takes only letters, digits and underscores in a test name,
                           // so the extension is dropped with `stem` and the hyphens are replaced.
                           // An example with another such character in its name needs the same
                           // treatment here.
                           std::string name = fs::path(info.param).stem().string();
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST_F(ScriptTest, RoundtripExampleReopensWhatItSaved) {
  Outcome run = RunExample("roundtrip.kvs");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<Summary> summaries = SummariesIn(run.out);
  // The example prints once before it closes its document and once after reopening it. This has to
  // be an ASSERT, since both summaries are indexed below.
  ASSERT_EQ(summaries.size(), 2u) << run.out;
  ExpectReopened(summaries[0], summaries[1]);
  EXPECT_EQ(summaries[1].Find("plain")->presentation, "Roundtrip:Presentation:Plain");
  // The frames come from the reopened document, so the picture is held against what was read back
  // from disk.
  EXPECT_TRUE(ShowsFrames(KvReadPNG(dir / "roundtrip.png"), summaries[1].FramesOf("main")));
  EXPECT_TRUE(fs::is_regular_file(dir / "roundtrip-copy.kvd"));
}

// One script that must stop at a failed expectation, and the error it must stop with.
struct FailedExpectation {
  const char* name;
  std::vector<std::string> lines;
  // Counted from 1 in the whole script, in which five lines come before `lines`: the first of a
  // case's own lines is 6, the second 7.
  int line;
  // What follows "path:line: " in the error, without the line feed that ends it.
  std::string message;
};

// GoogleTest finds this by its parameter's type and prints the name in failure messages; without
// it, a struct like this is shown as raw bytes.
void PrintTo(const FailedExpectation& c, std::ostream* out) { *out << c.name; }

// The parameter supplies only the lines that differ; the test puts the common start and the final
// `save` around them.
class ExpectationTest : public ScriptTest,
                        public ::testing::WithParamInterface<FailedExpectation> {};

// A failed expectation names its line (comments and blank lines count), ends
// the run with 1, and nothing after it runs: the last line would save.
TEST_P(ExpectationTest, FailsWithItsLineAndWhatWasFound) {
  // The cases depend on these five lines. Adding or removing one shifts every expected line
  // number, `srand 1` gives the part the colour #67C669 that the colour cases name, and `window
  // main` leaves main active with one frame.
  std::vector<std::string> lines = {"# made by the test", "", "srand 1", "new s.kvd",
                                    "window main"};
  lines.insert(lines.end(), GetParam().lines.begin(), GetParam().lines.end());
  // `new` alone writes no file, so s.kvd can only come from this line, and its absence below shows
  // that the script stopped.
  lines.push_back("save");
  Outcome run = RunLines(lines);
  EXPECT_EQ(run.status, 1);
  // The whole of standard error is compared, so a second message after the first would fail the
  // test as well.
  EXPECT_EQ(run.err, (dir / "s.kvs").string() + ":" + std::to_string(GetParam().line) + ": " +
                         GetParam().message + "\n");
  EXPECT_FALSE(fs::exists(dir / "s.kvd"));
}

INSTANTIATE_TEST_SUITE_P(
    Expectations, ExpectationTest,
    ::testing::Values(
        FailedExpectation{.name = "Inactive",
                          .lines = {"expect main inactive"},
                          .line = 6,
                          .message = "expected main inactive, found active"},
        FailedExpectation{.name = "Active",
                          .lines = {"frame f in main at 0,0 size 10x10", "expect f active"},
                          .line = 7,
                          .message = "expected f active, found inactive"},
        FailedExpectation{.name = "NeedsActivating",
                          .lines = {"expect main needs-activating"},
                          .line = 6,
                          .message = "expected main needs-activating, found no-activating"},
        FailedExpectation{.name = "NoActivating",
                          .lines = {"deactivate main", "expect main no-activating"},
                          .line = 7,
                          .message = "expected main no-activating, found needs-activating"},
        FailedExpectation{.name = "Colour",
                          .lines = {"expect main colour #67C669", "expect main colour #000000"},
                          .line = 7,
                          .message = "expected main colour #000000, found #67C669"},
        // Earlier scripts and recordings spell the word "color".
        FailedExpectation{.name = "ColourSpelledColor",
                          .lines = {"expect main color #000000"},
                          .line = 6,
                          .message = "expected main colour #000000, found #67C669"},
        // A flag word decides first: a frame may be named "frames" or "beeps".
        FailedExpectation{.name = "FrameNamedFrames",
                          .lines = {"window frames", "expect frames inactive"},
                          .line = 7,
                          .message = "expected frames inactive, found active"},
        FailedExpectation{.name = "Frames",
                          .lines = {"expect frames 2"},
                          .line = 6,
                          .message = "expected 2 frames, found 1"},
        FailedExpectation{.name = "Beeps",
                          .lines = {"key main", "expect beeps 2"},
                          .line = 7,
                          .message = "expected 2 beeps, found 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptTest, RemovedAndClosedFramesLeaveThePartAndTheWindow) {
  // The count includes the window's root frame: main and five placed frames make 6, and giving up
  // a and b leaves the 4 expected. The frame clipped reaches 250,200 in a window of 200x150, so it
  // is cut in the picture. The two `print` lines stand on either side of the close and reopen, to
  // be compared with each other.
  Outcome run = RunLines({
      "new f.kvd",
      "window main 200x150",
      "frame a in main at 10,10 size 50x50",
      "frame b in main at 100,60 size 80x80",
      "frame clipped in main at 150,100 size 100x100",
      "frame unpainted in main at 20,80 size 60x40 presentation Other:Presentation",
      "frame explicit in main at 70,5 size 40x40 view Kelvora:ViewAs:Frame "
      "presentation TovelPart:Presentation:Normal",
      "remove a",
      "close-frame b",
      "expect frames 4",
      "draw main f.png",
      "print",
      "save",
      "close",
      "open f.kvd",
      "print",
  });
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<Summary> summaries = SummariesIn(run.out);
  ASSERT_EQ(summaries.size(), 2u);
  const Summary& before = summaries[0];
  // Frames sit where the script put them, at the size it gave; the window too.
  const FrameRow* clipped = before.Find("clipped");
  ASSERT_NE(clipped, nullptr);
  // The summary gives the frame's full size, not the 50x50 that shows inside the window.
  EXPECT_EQ(std::tuple(clipped->x, clipped->y, clipped->width, clipped->height),
            std::tuple(150, 100, 100, 100));
  EXPECT_EQ(std::pair(before.Find("main")->width, before.Find("main")->height),
            std::pair(200, 150));
  EXPECT_EQ(before.Find("a"), nullptr);
  EXPECT_EQ(before.Find("b"), nullptr);
  ASSERT_NE(before.Find("unpainted"), nullptr);
  // The script named no view for this frame, so this is the default one.
  EXPECT_EQ(before.Find("unpainted")->view, "Kelvora:ViewAs:Frame");
  // A presentation the part does not paint is still kept under its name; the picture check below
  // expects what lies beneath the frame to show through.
  EXPECT_EQ(before.Find("unpainted")->presentation, "Other:Presentation");
  EXPECT_TRUE(ShowsFrames(KvReadPNG(dir / "f.png"), before.FramesOf("main")));
  ExpectReopened(before, summaries[1]);
}

TEST_F(ScriptTest, ClicksOutsideTheWindowReachNobody) {
  // The window spans 0 to 100, so 150 lies past its right edge and -1 before its left. Such a
  // click is logged as not handled but is no error: the script goes on, and its last two lines
  // check that the active frame did not change.
  Outcome run =
      RunLines({"new c.kvd", "window main 100x100", "frame f in main at 10,10 size 20x20",
                "click main 150,50", "click main -1,5", "expect main active", "expect f inactive"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("click main 150,50: not handled\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("click main -1,5: not handled\n"), std::string::npos) << run.out;
}

TEST_F(ScriptTest, KeysRingTheBellOnlyAtATerminal) {
  // The two keys and the autokey give one tone each, hence 3. The script never saves, so the same
  // file can be run three times without its `new` meeting a document from an earlier run.
  fs::path keys = Script("k.kvs", {"new k.kvd", "window main", "key main", "autokey main",
                                   "key main", "expect beeps 3"});
  // Counts BEL characters, the bytes that make a terminal ring.
  auto bells = [](const std::string& text) { return std::count(text.begin(), text.end(), '\a'); };

  // Tones are counted and logged although nothing rings: the script's own `expect beeps 3` must
  // pass here too.
  Outcome intoFile = RunKelvora({"run", keys.string()});
  EXPECT_EQ(intoFile.status, 0) << intoFile.err;
  EXPECT_NE(intoFile.out.find("autokey main: 1 tone\n"), std::string::npos) << intoFile.out;
  EXPECT_EQ(bells(intoFile.out), 0);

  Outcome atTerminal = RunOnTerminal({"run", keys.string()});
  EXPECT_EQ(atTerminal.status, 0) << atTerminal.out;
  EXPECT_EQ(bells(atTerminal.out), 3);

  // `--quiet` silences the bells along with the log, even at a terminal, while the script still
  // counts its 3 beeps.
  Outcome quiet = RunOnTerminal({"run", keys.string(), "--quiet"});
  EXPECT_EQ(quiet.status, 0) << quiet.out;
  EXPECT_EQ(quiet.out, "");
}

TEST_F(ScriptTest, TheSeedAloneChoosesThePartsColour) {
  // Runs a fresh document under the given seed lines and returns its part's colour, or "" when no
  // summary was printed. The seed has to come before `new`, which makes the part. Nothing is
  // saved, so each call can make r.kvd anew.
  auto colourWith = [&](const std::vector<std::string>& seed) {
    std::vector<std::string> lines = seed;
    lines.insert(lines.end(), {"new r.kvd", "print"});
    Outcome run = RunLines(lines);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<Summary> summaries = SummariesIn(run.out);
    return summaries.empty() ? std::string() : summaries[0].partColour;
  };
  std::string five = colourWith({"srand 5"});
  EXPECT_EQ(colourWith({"srand 5"}), five);
  EXPECT_NE(colourWith({"srand 6"}), five);
}

TEST_F(ScriptTest, PathsAreTakenFromTheScriptsDirectory) {
  fs::create_directory(dir / "sub");
  WriteFile(dir / "sub" / "s.kvs", "new here.kvd\nwindow main 40x30\nsave\ndraw main here.png\n");
  // The program runs in `dir` while the script lies in `dir/sub`, so the two candidate directories
  // differ and a path taken from the wrong one shows up in the last check.
  Outcome run = RunKelvora({"run", "sub/s.kvs"}, In(dir));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "sub" / "here.kvd"));
  EXPECT_EQ(KvReadPNG(dir / "sub" / "here.png").Width(), 40);
  EXPECT_FALSE(fs::exists(dir / "here.kvd"));
}

TEST_F(ScriptTest, CommentsBeginAWordButAColourIsNone) {
  // Three uses of # that must be told apart: a comment after a word or after leading spaces, a
  // character inside `out#1.png`, and a colour that itself begins a word. `srand 1` gives the
  // colour expected.
  Outcome run = RunLines({"srand 1 # seeded", "new c.kvd", "  # indented comment", "window main",
                          "draw main out#1.png", "expect main color #67C669 # the seed's colour"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "out#1.png"));
}

// A quoted word is one word whatever it holds, never a comment; inside it
// \" stands for a quote and \\ for a backslash.
TEST_F(ScriptTest, QuotedWordsNameAnyFile) {
  // `written` is the word as it stands in the script, quotes and escapes included; `file` is the
  // name that must then be on disk.
  struct Case {
    const char* written;
    const char* file;
  };
  // Raw strings keep the backslashes as the script sees them. The tab case is an ordinary literal,
  // because there \t has to become a real tab.
  const Case cases[] = {
      {R"("My Documents/box.png")", "My Documents/box.png"},
      {R"("say \"hi\".png")", R"(say "hi".png)"},
      {R"("back\\slash.png")", R"(back\slash.png)"},
      {R"("#1.png")", "#1.png"},
      {"\"tab\tand  spaces.png\"", "tab\tand  spaces.png"},
      {R"("é.png")", "é.png"},
  };
  fs::create_directory(dir / "My Documents");
  for (const Case& c : cases) {
    // `force` is needed from the second round on, as each round saves the same document. The
    // comment after the quoted word checks that the closing quote ends the word and that # has its
    // usual meaning again.
    Outcome run = RunLines({"new \"My Documents/a \\\"b\\\".kvd\" force", "window main 20x10",
                            std::string("draw main ") + c.written + " # a comment", "save"});
    EXPECT_EQ(run.status, 0) << c.written << ": " << run.err;
    EXPECT_EQ(KvReadPNG(dir / c.file).Width(), 20) << c.written;
  }
  EXPECT_TRUE(fs::is_regular_file(dir / "My Documents" / "a \"b\".kvd"));
}

// However its lines end, a script runs line by line and errors name the line
// a reader counts.
TEST_F(ScriptTest, LinesEndAtLineFeedCarriageReturnOrBoth) {
  const std::vector<std::string> lines = {"srand 1", "new c.kvd",       "window main",
                                          "save",    "expect frames 2", "save-as never.kvd"};
  for (std::string ending : {"\n", "\r\n", "\r"}) {
    std::string text;
    for (const std::string& line : lines)
      text += line + ending;
    WriteFile(dir / "s.kvs", text);
    Outcome run = RunKelvora({"run", (dir / "s.kvs").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, (dir / "s.kvs").string() + ":5: expected 2 frames, found 1\n");
    EXPECT_TRUE(fs::is_regular_file(dir / "c.kvd"));
    EXPECT_FALSE(fs::exists(dir / "never.kvd"));
    // `new` without `force` refuses a path that is taken, so the next round, and the run after the
    // loop, need this file gone.
    fs::remove(dir / "c.kvd");
  }
  // Mixed endings, and a last line with none.
  WriteFile(dir / "s.kvs", "srand 1\r\nnew c.kvd\rwindow main\n\r\nsave\r\rexpect frames 2");
  // The lines count as: srand 1, new 2, window 3, a blank 4 ended by "\r\n", save 5, a blank 6
  // ended by the second "\r", and expect 7.
  Outcome run = RunKelvora({"run", (dir / "s.kvs").string()});
  EXPECT_EQ(run.err, (dir / "s.kvs").string() + ":7: expected 2 frames, found 1\n");
}

TEST_F(ScriptTest, NewWithForceReplacesADocument) {
  ASSERT_EQ(RunKelvora({"new", (dir / "box.kvd").string(), "--size", "50x40"}).status, 0);
  Outcome run = RunLines({"new box.kvd force", "window side 30x20", "save"});
  ASSERT_EQ(run.status, 0) << run.err;
  Outcome shown = RunKelvora({"show", (dir / "box.kvd").string()});
  ASSERT_EQ(shown.status, 0) << shown.err;
  std::vector<Summary> summaries = SummariesIn(shown.out);
  ASSERT_EQ(summaries.size(), 1u);
  // One frame in all: the window of the replaced document is gone, not merely joined by the new
  // one.
  ASSERT_EQ(summaries[0].frames.size(), 1u);
  EXPECT_EQ(summaries[0].frames[0].name, "side");
}

// One way of handing over the script, and the directory its output must then land in.
struct SourceCase {
  const char* name;
  std::vector<std::string> args; ///< after "run"
  bool scriptOnInput;            ///< standard input reads scripts/s.kvs
  const char* made;              ///< where s.kvd appears, from the test's directory
};

void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.name; }

class ScriptSourceTest : public ScriptTest, public ::testing::WithParamInterface<SourceCase> {};

// The program runs in cwd/; the script is scripts/s.kvs. A script read from
// a file takes its paths from the file's directory; one read from standard
// input or a name the system gives it (/dev/stdin) from the current
// directory; --in DIR overrides both and makes DIR.
TEST_P(ScriptSourceTest, TakesRelativePathsFromTheRightDirectory) {
  const SourceCase& c = GetParam();
  fs::create_directories(dir / "cwd");
  fs::create_directories(dir / "scripts");
  WriteFile(dir / "scripts" / "s.kvs", "new s.kvd\nwindow main 20x10\ndraw main s.png\nsave\n");
  RunOptions options = In(dir / "cwd");
  if (c.scriptOnInput)
    options.input = dir / "scripts" / "s.kvs";
  std::vector<std::string> args = {"run"};
  // "ABS" stands for an absolute path under the test's directory, which is not known yet when the
  // table of cases is built.
  for (const std::string& arg : c.args)
    args.push_back(arg == "ABS" ? (dir / "abs").string() : arg);
  Outcome run = RunKelvora(args, options);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_regular_file(dir / c.made / "s.kvd")) << run.out;
  EXPECT_EQ(KvReadPNG(dir / c.made / "s.png").Width(), 20);
  // Searches the whole tree, so a second document in a wrong directory is noticed even when the
  // right one exists.
  std::vector<fs::path> documents;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.path().extension() == ".kvd")
      documents.push_back(entry.path());
  EXPECT_EQ(documents.size(), 1u) << "more than one document was made";
}

// A relative `--in` is itself taken from the current directory, so "FileIn" ends in cwd/out and
// not in scripts/out. The option is given after the script in some cases and before it in
// "InAbsolute": both orders must work.
INSTANTIATE_TEST_SUITE_P(
    Sources, ScriptSourceTest,
    ::testing::Values(
        SourceCase{.name = "File",
                   .args = {"../scripts/s.kvs"},
                   .scriptOnInput = false,
                   .made = "scripts"},
        SourceCase{.name = "StandardInput", .args = {"-"}, .scriptOnInput = true, .made = "cwd"},
        SourceCase{
            .name = "DevStdin", .args = {"/dev/stdin"}, .scriptOnInput = true, .made = "cwd"},
        SourceCase{.name = "ProcSelfFd",
                   .args = {"/proc/self/fd/0"},
                   .scriptOnInput = true,
                   .made = "cwd"},
        SourceCase{.name = "FileIn",
                   .args = {"../scripts/s.kvs", "--in", "out"},
                   .scriptOnInput = false,
                   .made = "cwd/out"},
        SourceCase{.name = "StandardInputIn",
                   .args = {"-", "--in", "out/deeper"},
                   .scriptOnInput = true,
                   .made = "cwd/out/deeper"},
        SourceCase{.name = "InAbsolute",
                   .args = {"--in", "ABS", "../scripts/s.kvs"},
                   .scriptOnInput = false,
                   .made = "abs"}),
    [](const auto& info) { return std::string(info.param.name); });

// A pipe named as the script is read like standard input.
TEST_F(ScriptTest, APipeTakesPathsFromTheCurrentDirectory) {
  fs::create_directories(dir / "cwd");
  fs::create_directories(dir / "scripts");
  fs::path pipe = dir / "scripts" / "pipe.kvs";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // The writer waits at most 10 s for the program to open its end.
  std::thread writer([&] {
    for (int tries = 0; tries < 1000; ++tries) {
      // Without a reader, a non-blocking open for writing fails at once, so it is tried again
      // every 10 ms. A blocking open would wait forever if the program never opened the pipe, and
      // `join` with it.
      int end = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (end >= 0) {
        const std::string text = "new p.kvd\nwindow main\nsave\n";
        // The text is far shorter than what a pipe takes in one piece, so a single write suffices.
        EXPECT_EQ(write(end, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        // Closing the only writing end is what gives the program its end of file; until then it
        // would wait for more script.
        close(end);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  // This returns only when the program has ended, so the writer must already be running in its own
  // thread.
  Outcome run = RunKelvora({"run", pipe.string()}, In(dir / "cwd"));
  writer.join();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "cwd" / "p.kvd"));
  EXPECT_FALSE(fs::exists(dir / "scripts" / "p.kvd"));
}

TEST_F(ScriptTest, StandardInputIsNamedInErrors) {
  WriteFile(dir / "bad.kvs", "new b.kvd\n\nfrobnicate\n");
  RunOptions options = In(dir);
  options.input = dir / "bad.kvs";
  Outcome run = RunKelvora({"run", "-"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "<stdin>:3: unknown command 'frobnicate'\n");
}

// One combination of the three places a trace level can come from: the environment, the command
// line and the script. The defaults let a case name only those it uses.
struct TraceCase {
  const char* name;
  std::vector<std::string> args = {};
  std::map<std::string, std::string> env = {};
  std::vector<std::string> firstLines = {};
  bool traced;
};

void PrintTo(const TraceCase& c, std::ostream* out) { *out << c.name; }

class TraceTest : public ScriptTest, public ::testing::WithParamInterface<TraceCase> {};

// Trace lines name the part's source file; they go to standard error only.
TEST_P(TraceTest, TracesThePartOnStandardError) {
  // These go before `new`, so that a `trace` command is in force when the part is opened; that
  // opening writes the line looked for.
  std::vector<std::string> lines = GetParam().firstLines;
  lines.insert(lines.end(), {"new t.kvd", "window main"});
  std::vector<std::string> args = {"run", Script("t.kvs", lines).string()};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  Outcome run = RunKelvora(args, WithEnvironment(GetParam().env));
  EXPECT_EQ(run.status, 0) << run.err;
  // The source line number is left open, so that editing the part's source does not break the
  // test. The tab and the space before the line feed belong to the format.
  const std::regex traceLine("\"STvlPrt\\.cpp\": \\d+:\tIn STovelPart:Open \n");
  EXPECT_EQ(std::regex_search(run.err, traceLine), GetParam().traced) << run.err;
  EXPECT_EQ(run.out.find("STvlPrt.cpp"), std::string::npos);
  if (!GetParam().traced) {
    // With tracing off, standard error must be empty, not just free of this one line.
    EXPECT_EQ(run.err, "");
  }
}

// Together the cases fix the precedence: `trace 0` in the script beats `--trace-level 1`, and
// `--trace-level 0` beats 1 in the environment.
INSTANTIATE_TEST_SUITE_P(
    Trace, TraceTest,
    ::testing::Values(TraceCase{.name = "Off", .traced = false},
                      TraceCase{.name = "ScriptCommand", .firstLines = {"trace 1"}, .traced = true},
                      // A level beyond the runtime's int is the largest it takes.
                      TraceCase{.name = "ScriptCommandLargestLevel",
                                .firstLines = {"trace 4294967295"},
                                .traced = true},
                      TraceCase{.name = "ScriptCommandOff",
                                .args = {"--trace-level", "1"},
                                .firstLines = {"trace 0"},
                                .traced = false},
                      TraceCase{.name = "Option", .args = {"--trace-level", "2"}, .traced = true},
                      TraceCase{
                          .name = "Environment", .env = {{"SOM_TRACELEVEL", "1"}}, .traced = true},
                      TraceCase{.name = "OptionOverEnvironment",
                                .args = {"--trace-level", "0"},
                                .env = {{"SOM_TRACELEVEL", "1"}},
                                .traced = false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e

namespace e2e {
namespace {

// What the viewer records: a picture asked to be adorned shows the frames
// and the active one; a resize reaches the root frame; closing a window
// closes its frames with it, and a save then keeps only the open windows.
TEST_F(ScriptTest, DrawsAdornedPicturesResizesAndClosesWindows) {
  // Frame f covers 10..40 by 20..40, so both clicks at 15,25 fall on it, and f is active when the
  // adorned picture is drawn. The first two pictures come before the resize, the third after it.
  // Of four frames, closing side takes its root frame and g, leaving the 2 expected.
  Outcome run =
      RunLines({"new d.kvd", "window main 100x80", "frame f in main at 10,20 size 30x20",
                "window side 50x40", "frame g in side at 5,5 size 10x10", "click main 15,25",
                "click main 15,25", "expect f active", "draw main plain.png",
                "draw main adorned.png adorned", "resize main 60x50", "draw main small.png",
                "close-window side", "expect frames 2", "print", "save"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<Summary> summaries = SummariesIn(run.out);
  ASSERT_EQ(summaries.size(), 1u);
  const Summary& after = summaries[0];
  // Bottom to top, as the picture helpers need them: the root frame first, then f on it.
  std::vector<FrameRow> before = {*after.Find("main"), *after.Find("f")};
  // The summary was printed after the resize and says 60x50, while the pictures compared here were
  // drawn at 100x80.
  before[0].width = 100, before[0].height = 80;
  EXPECT_TRUE(ShowsFrames(KvReadPNG(dir / "plain.png"), before));
  // Starting from the program's own plain picture, this allows the adorned one to differ in the
  // bands alone.
  EXPECT_EQ(KvReadPNG(dir / "adorned.png"),
            WithAdornments(KvReadPNG(dir / "plain.png"), before, "f"));
  PixelSurface small = KvReadPNG(dir / "small.png");
  EXPECT_EQ(std::pair(small.Width(), small.Height()), std::pair(60, 50));
  EXPECT_EQ(std::pair(after.Find("main")->width, after.Find("main")->height), std::pair(60, 50));
  EXPECT_EQ(after.Find("g"), nullptr);
  EXPECT_NE(run.out.find("closed window side\n"), std::string::npos) << run.out;
  Outcome shown = RunKelvora({"show", (dir / "d.kvd").string(), "--plain"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  std::vector<Summary> reopened = SummariesIn(shown.out);
  ASSERT_EQ(reopened.size(), 1u);
  // Only main and f come back: the save did not keep the closed window or its frames.
  EXPECT_EQ(reopened[0].frames.size(), 2u) << shown.out;
}

} // namespace
} // namespace e2e
