//===- tests/e2e/CommandLineTest.cpp - The subcommands and their options --===//

#include "KelvoraRun.h"
#include "Pictures.h"

#include <set>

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
  Summary summary = ShowSummary({"show", doc.string(), "--plain"});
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
  EXPECT_EQ(again.err,
            "kelvora: " + doc.string() + ": already exists (use --force to replace a document)\n");
  EXPECT_EQ(ReadFile(doc), first);
  ASSERT_EQ(RunKelvora({"new", doc.string(), "--size", "50x40", "--force"}).status, 0);
  Summary summary = ShowSummary({"show", doc.string(), "--png", (dir / "p.png").string()});
  ASSERT_EQ(summary.frames.size(), 1u);
  EXPECT_EQ(std::pair(summary.frames[0].width, summary.frames[0].height), std::pair(50, 40));
}

TEST_F(CommandLineTest, ShowNamesEachWindowsPictureAfterTheWindow) {
  WriteFile(dir / "two.kvs", "new two.kvd\nwindow a 30x20\nwindow b 40x10\nwindow c\nsave\n");
  ASSERT_EQ(RunKelvora({"run", (dir / "two.kvs").string()}).status, 0);
  Summary summary = ShowSummary({"show", (dir / "two.kvd").string(), "--plain"});
  EXPECT_EQ(KvReadPNG(dir / "two-a.png").Width(), 30);
  EXPECT_EQ(KvReadPNG(dir / "two-b.png").Width(), 40);
  EXPECT_EQ(KvReadPNG(dir / "two-c.png").Width(), 320);
  EXPECT_TRUE(ShowsFrames(KvReadPNG(dir / "two-b.png"), summary.FramesOf("b")));
  EXPECT_FALSE(fs::exists(dir / "two.png"));
  // --png names the pictures the same way.
  ShowSummary({"show", (dir / "two.kvd").string(), "--png", (dir / "out.png").string(), "--plain"});
  EXPECT_EQ(KvReadPNG(dir / "out-a.png").Width(), 30);
  EXPECT_EQ(ReadFile(dir / "out-c.png"), ReadFile(dir / "two-c.png"));
}

TEST_F(CommandLineTest, PngDashWritesThePictureToStandardOutput) {
  fs::path doc = dir / "box.kvd";
  ASSERT_EQ(RunKelvora({"new", doc.string(), "--size", "60x30"}).status, 0);
  ShowSummary({"show", doc.string(), "--png", (dir / "file.png").string()});
  Outcome piped = RunKelvora({"show", doc.string(), "--png", "-"}, In(dir));
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, ReadFile(dir / "file.png"));
  EXPECT_FALSE(fs::exists(dir / "-"));
  // The summary still comes, on standard error.
  std::vector<Summary> summaries = SummariesIn(piped.err);
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(summaries[0].frames.size(), 1u);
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
  for (const char* word :
       {"new", "show", "run", "demo", "clone-into DOC", "expect frames N", "Exit status"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  for (const char* command : {"new", "show", "run", "demo"}) {
    Outcome commandHelp = RunKelvora({command, "--help"});
    EXPECT_EQ(commandHelp.status, 0);
    for (const char* option : {"--trace-level", "--parts-dir", "--quiet"})
      EXPECT_NE(commandHelp.out.find(option), std::string::npos) << command << " " << option;
  }
}

TEST_F(CommandLineTest, VersionIsOneLine) {
  Outcome version = RunKelvora({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("kelvora ")) << version.out;
  EXPECT_EQ(LineCount(version.out), 1);
  EXPECT_EQ(version.out.find_first_not_of("kelvora 0123456789.\n"), std::string::npos)
      << version.out;
}

// The common options are the same before the subcommand's name and after it.
TEST_F(CommandLineTest, CommonOptionsStandBeforeOrAfterTheSubcommand) {
  const std::vector<std::vector<std::string>> commandLines = {
      {"--quiet", "--trace-level", "1", "new", "a.kvd"},
      {"new", "b.kvd", "--quiet", "--trace-level", "1"},
      {"--quiet", "new", "--trace-level", "1", "c.kvd"},
  };
  for (const std::vector<std::string>& args : commandLines) {
    Outcome made = RunKelvora(args, In(dir));
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, "") << args[0];
    EXPECT_NE(made.err.find("In STovelPart:InitPart"), std::string::npos) << args[0];
  }
  for (const char* doc : {"a.kvd", "b.kvd", "c.kvd"})
    EXPECT_TRUE(fs::is_regular_file(dir / doc)) << doc;
  Outcome elsewhere = RunKelvora({"--parts-dir", "nowhere", "new", "d.kvd"}, In(dir));
  EXPECT_EQ(elsewhere.err, "kelvora: parts directory nowhere: no such directory\n");
}

// A frame keeps the colour its part drew when it was made, so show tells
// which seed the part was made with.
TEST_F(CommandLineTest, SeedRepeatsAColourAndEachUnseededPartDrawsItsOwn) {
  auto colourOf = [&](const std::string& doc) {
    Summary summary = ShowSummary({"show", (dir / doc).string()});
    return summary.frames.empty() ? std::string() : summary.frames[0].colour;
  };
  auto made = [&](const std::vector<std::string>& args) {
    Outcome run = RunKelvora(args, In(dir));
    EXPECT_EQ(run.status, 0) << run.err;
  };
  made({"new", "seeded.kvd", "--seed", "5"});
  made({"new", "--seed", "5", "again.kvd"});
  WriteFile(dir / "s.kvs", "new script.kvd\nwindow main\nsave\n");
  made({"run", "s.kvs", "--seed", "5"});
  // A script's own srand wins over --seed.
  WriteFile(dir / "srand.kvs", "srand 5\nnew srand.kvd\nwindow main\nsave\n");
  made({"run", "srand.kvs", "--seed", "6"});
  std::string five = colourOf("seeded.kvd");
  EXPECT_EQ(colourOf("again.kvd"), five);
  EXPECT_EQ(colourOf("script.kvd"), five);
  EXPECT_EQ(colourOf("srand.kvd"), five);
  made({"new", "six.kvd", "--seed", "6"});
  EXPECT_NE(colourOf("six.kvd"), five);
  // 0 is a seed like any other, not "no seed".
  made({"new", "zero.kvd", "--seed", "0"});
  WriteFile(dir / "zero.kvs", "srand 0\nnew zero-srand.kvd\nwindow main\nsave\n");
  made({"run", "zero.kvs"});
  EXPECT_EQ(colourOf("zero.kvd"), colourOf("zero-srand.kvd"));

  // Unseeded, three parts in a row do not all draw the same colour (they
  // would, were rand left unseeded).
  std::set<std::string> unseeded;
  for (const char* doc : {"u1.kvd", "u2.kvd", "u3.kvd"}) {
    made({"new", doc});
    unseeded.insert(colourOf(doc));
  }
  EXPECT_GT(unseeded.size(), 1u);
}

/// Puts the colour-box part's module and manifest into `directory`.
void InstallPartInto(const fs::path& directory) {
  fs::create_directories(directory);
  for (const char* file : {"STVLPRT.so", "STVLPRT.kvpart"})
    fs::create_symlink(fs::path(KELVORA_PARTS_DIR) / file, directory / file);
}

// A copy of the program outside the build tree finds kinds where an install
// puts them, in the user's folder, in $KELVORA_PARTS_PATH and in --parts-dir.
TEST_F(CommandLineTest, FindsKindsAlongItsSearchPath) {
  RunOptions copy = In(dir);
  copy.program = CopyProgramInto(dir);
  copy.env["HOME"] = (dir / "home").string();
  fs::path installed = (dir / "bin" / KELVORA_PARTS_FROM_BINDIR).lexically_normal();
  fs::path user = dir / "home" / ".local/lib/kelvora/parts";

  Outcome none = RunKelvora({"new", "a.kvd"}, copy);
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "kelvora: part kind Torvo:Kind:Tovel is not installed: looked in " +
                          installed.string() + " and " + user.string() + " (see kelvora kinds)\n");
  EXPECT_EQ(RunKelvora({"kinds"}, copy).out, "no part kinds found: looked in " +
                                                 installed.string() + " and " + user.string() +
                                                 "\n");

  struct Place {
    const char* name;
    fs::path directory;
    std::map<std::string, std::string> env = {};
    std::vector<std::string> options = {};
  };
  const Place places[] = {
      {.name = "installed", .directory = installed},
      {.name = "user", .directory = user},
      {.name = "environment",
       .directory = dir / "env",
       .env = {{"KELVORA_PARTS_PATH", ":" + (dir / "env").string() + ":"}}},
      {.name = "option",
       .directory = dir / "opt",
       .options = {"--parts-dir", (dir / "opt").string()}},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    InstallPartInto(place.directory);
    RunOptions run = copy;
    run.env.insert(place.env.begin(), place.env.end());
    std::vector<std::string> kinds = {"kinds"};
    kinds.insert(kinds.end(), place.options.begin(), place.options.end());
    Outcome listed = RunKelvora(kinds, run);
    EXPECT_EQ(listed.out, "Torvo:Kind:Tovel: module STVLPRT, class STovelPart, in " +
                              place.directory.string() + "\n")
        << listed.err;
    std::vector<std::string> made = {"new", std::string(place.name) + ".kvd"};
    made.insert(made.end(), place.options.begin(), place.options.end());
    EXPECT_EQ(RunKelvora(made, run).status, 0);
    EXPECT_TRUE(fs::is_regular_file(dir / (std::string(place.name) + ".kvd")));
    fs::remove_all(place.directory);
  }

  InstallPartInto(installed);
  InstallPartInto(user);
  Outcome twice = RunKelvora({"kinds"}, copy);
  EXPECT_EQ(twice.status, 1);
  EXPECT_EQ(twice.err, "kelvora: part kind Torvo:Kind:Tovel is found twice: in " +
                           (installed / "STVLPRT.kvpart").string() + " and in " +
                           (user / "STVLPRT.kvpart").string() + "\n");
}

} // namespace
} // namespace e2e
