//===- tests/e2e/CommandLineTest.cpp - The subcommands and their options --===//

#include "KelvoraRun.h"
#include "Pictures.h"

namespace e2e {
namespace {

class CommandLineTest : public E2ETest {
protected:
  Summary ShowSummary(const std::vector<std::string>& args) {
    Outcome shown = RunKelvora(args);
    EXPECT_EQ(shown.status, 0) << shown.err;
    std::vector<Summary> summaries = SummariesIn(shown.out);
    return summaries.empty() ? Summary{} : summaries.front();
  }
};

TEST_F(CommandLineTest, NewMakesOneWindowThatShowDraws) {
  fs::path doc = dir / "box.kvd";
  Outcome made = RunKelvora({"new", doc.string(), "--size", "200x100"});
  ASSERT_EQ(made.status, 0) << made.err;
  Summary summary = ShowSummary({"show", doc.string()});
  ASSERT_EQ(summary.frames.size(), 1u);
  const FrameRow& root = summary.frames[0];
  EXPECT_EQ(root.name, "main");
  EXPECT_TRUE(root.root);
  EXPECT_EQ(std::pair(root.width, root.height), std::pair(200, 100));
  // The default picture is the document's name with ".png".
  EXPECT_TRUE(ShowsFrames(KvReadPNG(dir / "box.png"), summary.frames));
}

TEST_F(CommandLineTest, NewKeepsAnExistingFileUnlessForced) {
  fs::path doc = dir / "box.kvd";
  ASSERT_EQ(RunKelvora({"new", doc.string()}).status, 0);
  std::string first = ReadFile(doc);
  Outcome again = RunKelvora({"new", doc.string(), "--size", "50x40"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "kelvora: " + doc.string() +
                           ": already exists (use --force to replace a document)\n");
  EXPECT_EQ(ReadFile(doc), first);
  ASSERT_EQ(RunKelvora({"new", doc.string(), "--size", "50x40", "--force"}).status, 0);
  Summary summary = ShowSummary({"show", doc.string(), "--png", (dir / "p.png").string()});
  ASSERT_EQ(summary.frames.size(), 1u);
  EXPECT_EQ(std::pair(summary.frames[0].width, summary.frames[0].height), std::pair(50, 40));
}

TEST_F(CommandLineTest, ShowDrawsEachWindowIntoItsOwnPicture) {
  WriteFile(dir / "two.kvs", "new two.kvd\nwindow a 30x20\nwindow b 40x10\nwindow c\nsave\n");
  ASSERT_EQ(RunKelvora({"run", (dir / "two.kvs").string()}).status, 0);
  Summary summary = ShowSummary({"show", (dir / "two.kvd").string()});
  EXPECT_EQ(KvReadPNG(dir / "two.png").Width(), 30);
  EXPECT_EQ(KvReadPNG(dir / "two-2.png").Width(), 40);
  EXPECT_EQ(KvReadPNG(dir / "two-3.png").Width(), 320);
  EXPECT_TRUE(ShowsFrames(KvReadPNG(dir / "two-2.png"), summary.FramesOf("b")));
}

TEST_F(CommandLineTest, QuietPrintsNothingButDoesTheWork) {
  fs::path doc = dir / "q.kvd";
  Outcome made = RunKelvora({"new", doc.string(), "--quiet"});
  Outcome shown = RunKelvora({"show", doc.string(), "--quiet"});
  Outcome demo = RunKelvora({"demo", "--quiet", "--out", (dir / "demo").string()});
  for (const Outcome* run : {&made, &shown, &demo}) {
    EXPECT_EQ(run->status, 0) << run->err;
    EXPECT_EQ(run->out, "");
  }
  EXPECT_TRUE(fs::is_regular_file(dir / "q.png"));
  EXPECT_TRUE(fs::is_regular_file(dir / "demo" / "demo-clone.kvd"));
}

TEST_F(CommandLineTest, DemoGoesToTheCurrentDirectoryByDefault) {
  Outcome demo = RunKelvora({"demo"}, In(dir));
  EXPECT_EQ(demo.status, 0) << demo.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "kelvora-demo" / "demo.kvd"));
}

TEST_F(CommandLineTest, HelpDescribesEveryCommandAndOption) {
  Outcome help = RunKelvora({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"new", "show", "run", "demo", "clone-into DOC", "expect frames N",
                           "Exit status"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  for (const char* command : {"new", "show", "run", "demo"}) {
    Outcome commandHelp = RunKelvora({command, "--help"});
    EXPECT_EQ(commandHelp.status, 0);
    for (const char* option : {"--trace-level", "--parts-dir", "--quiet"})
      EXPECT_NE(commandHelp.out.find(option), std::string::npos) << command << " " << option;
  }
}

// Without --parts-dir the program looks beside itself, then where an install
// puts the parts; a copy of the program shows both.
TEST_F(CommandLineTest, FindsThePartsBesideItselfOrWhereInstalled) {
  fs::create_directories(dir / "bin");
  fs::copy_file(KELVORA_EXE, dir / "bin" / "kelvora");
  // The program finds the platform library relative to itself, in ../lib.
  fs::create_directories(dir / "lib");
  fs::create_symlink(KELVORA_PLATFORM_LIBRARY, dir / "lib" / fs::path(KELVORA_PLATFORM_LIBRARY).filename());
  RunOptions copy = In(dir);
  copy.program = dir / "bin" / "kelvora";

  Outcome none = RunKelvora({"new", "a.kvd"}, copy);
  EXPECT_EQ(none.status, 1);
  fs::path installedParts = (dir / "bin" / KELVORA_PARTS_FROM_BINDIR).lexically_normal();
  EXPECT_EQ(none.err, "kelvora: no parts directory: looked in " + (dir / "bin" / "parts").string() +
                          " and " + installedParts.string() + " (use --parts-dir DIR)\n");

  fs::create_directories(installedParts);
  fs::create_symlink(fs::path(KELVORA_PARTS_DIR) / "STVLPRT.so", installedParts / "STVLPRT.so");
  Outcome installed = RunKelvora({"new", "a.kvd"}, copy);
  EXPECT_EQ(installed.status, 0) << installed.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "a.kvd"));
}

} // namespace
} // namespace e2e
