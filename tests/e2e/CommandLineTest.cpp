//===- tests/e2e/CommandLineTest.cpp - The subcommands and their options --===//

#include "KelvoraRun.h"
#include "Pictures.h"
#include "ScriptLanguage.h"

#include <regex>
#include <set>
#include <sstream>

namespace e2e {
namespace {

// Starts the program with one command line after another and checks what a user would meet: exit
// status, standard output, standard error and the files left behind. A typical test makes a
// document in the test's own directory, then asks show, dump or kinds and compares the parsed or
// literal answer. Tests that use bare file names pass In(dir), so that relative paths and defaults
// land in that directory. Helper functions further down put text into man page form, pull names
// out of help sections and fill a parts directory for the search path tests.
class CommandLineTest : public E2ETest {
protected:
  // Returns the first summary that show prints, or an empty one if there is none, so a caller has
  // to check the frame count before it indexes. The summary is read from standard output: with
  // --quiet there is nothing to read, and with --png - it goes to standard error. The status check
  // is an EXPECT because GoogleTest's ASSERT needs a function that returns void.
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
  // The other size makes sure that a file wrongly replaced would differ from the first one.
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
  // Three different widths tell the pictures apart; window c gives no size and gets the default
  // width of 320.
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
  // Run in dir, so that a dash taken for a file name would leave its file where the check below
  // looks.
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
  // Shows the document the run before made; with no --png, the picture lands beside it as q.png.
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
  // Finds the first character outside the letters of the program's name, digits, dots, blanks and
  // the newline: 1.2 passes, while 1.2-x would stop at the hyphen.
  EXPECT_EQ(version.out.find_first_not_of("kelvora 0123456789.\n"), std::string::npos)
      << version.out;
}

// `help [COMMAND]` and -V are --help, COMMAND --help and --version.
TEST_F(CommandLineTest, HelpCommandAndShortVersionAreTheLongOnes) {
  // Both sides come from the program, so the wording of the help can change without touching this
  // test.
  EXPECT_EQ(RunKelvora({"help"}).out, RunKelvora({"--help"}).out);
  for (const char* command : {"new", "show", "run", "dump", "view", "help"}) {
    Outcome help = RunKelvora({"help", command});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out, RunKelvora({command, "--help"}).out) << command;
  }
  Outcome version = RunKelvora({"-V"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, RunKelvora({"--version"}).out);
}

// After --, a word that starts with '-' is an argument.
TEST_F(CommandLineTest, DoubleDashEndsTheOptions) {
  // A full path would begin with a slash, so only a bare name can look like an option here. The
  // --quiet ahead of the dashes still counts as one.
  Outcome made = RunKelvora({"new", "--quiet", "--", "-x.kvd"}, In(dir));
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "-x.kvd"));
  Outcome dumped = RunKelvora({"dump", "--", "-x.kvd"}, In(dir));
  EXPECT_EQ(dumped.status, 0) << dumped.err;
  EXPECT_TRUE(dumped.out.starts_with("document: \"-x.kvd\"\n")) << dumped.out;
}

// `dump -` reads the document from standard input, through a copy it
// removes, and names it "standard input".
TEST_F(CommandLineTest, DumpDashReadsStandardInput) {
  fs::path doc = dir / "box.kvd";
  ASSERT_EQ(RunKelvora({"new", doc.string(), "--seed", "3"}).status, 0);
  for (std::vector<std::string> form : {std::vector<std::string>{}, {"--json"}}) {
    std::vector<std::string> fromFile = {"dump", doc.string()}, fromInput = {"dump", "-"};
    fromFile.insert(fromFile.end(), form.begin(), form.end());
    fromInput.insert(fromInput.end(), form.begin(), form.end());
    RunOptions fromDocument;
    fromDocument.input = doc;
    Outcome piped = RunKelvora(fromInput, fromDocument);
    ASSERT_EQ(piped.status, 0) << piped.err;
    std::string expected = RunKelvora(fromFile).out;
    // Only the first mention of the path is swapped. The path has to be in the output, since
    // replace throws when find returns npos.
    expected.replace(expected.find(doc.string()), doc.string().size(), "standard input");
    EXPECT_EQ(piped.out, expected);
  }
  // A leftover copy is known by the start of its name, so this prefix has to follow the one the
  // program uses.
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::temp_directory_path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("kelvora-stdin-")) << entry.path();
}

// Binary on a terminal is refused in one line; numbers and articles read
// right; the runtime's warning names the program.
TEST_F(CommandLineTest, MessagesReadRight) {
  fs::path doc = dir / "box.kvd";
  Outcome made = RunKelvora({"new", doc.string()});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_NE(made.out.find(": a part of kind Torvo:Kind:Tovel, colour #"), std::string::npos)
      << made.out;
  Outcome shown = RunKelvora({"show", doc.string()});
  EXPECT_NE(shown.out.find(", 1 display frame\n"), std::string::npos) << shown.out;
  Outcome terminal = RunOnTerminal({"show", doc.string(), "--png", "-"});
  // A wrong use of an option exits with 2, where a failure with a file, such as a document that
  // already exists, exits with 1.
  EXPECT_EQ(terminal.status, 2);
  // The message is read from out and ends in a carriage return and a newline, as a terminal turns
  // a newline into both.
  EXPECT_EQ(terminal.out, "kelvora: show: --png - writes a PNG to standard output, which is a "
                          "terminal; redirect it to a file or a pipe (see kelvora --help)\r\n");
  Outcome warned = RunKelvora({"kinds"}, WithEnvironment({{"SOM_TRACELEVEL", "x"}}));
  EXPECT_TRUE(warned.err.starts_with("kelvora: SOM_TRACELEVEL: not a whole number")) << warned.err;
}

/// `text` as the man page writes it: hyphens escaped.
std::string inRoff(const std::string& text) {
  std::string roff;
  // A hyphen grows to two characters: --png, 5 long, comes back 7 long.
  for (char c : text)
    roff += c == '-' ? std::string("\\-") : std::string(1, c);
  return roff;
}

/// The words of `text` between the line `from` and the next blank line.
std::vector<std::string> sectionWords(const std::string& text, const std::string& from) {
  // The newlines on both sides make the heading match only as a whole line. If it is absent, start
  // is npos and substr throws, which fails the test. If no blank line follows the section, end is
  // npos and substr runs to the end of the text.
  std::size_t start = text.find("\n" + from + "\n");
  std::size_t end = text.find("\n\n", start + 1);
  std::istringstream section(text.substr(start, end - start));
  std::vector<std::string> words;
  // Entries are indented by exactly two blanks; deeper lines are passed over. In a line of two
  // blanks, the word new and a description, the next blank is at 5, so 5 - 2 = 3 characters are
  // taken: new.
  for (std::string line; std::getline(section, line);)
    if (line.starts_with("  ") && line.find_first_not_of(' ') == 2)
      words.push_back(line.substr(2, line.find(' ', 2) - 2));
  return words;
}

// The man page is the program's own: every subcommand with every option
// its help lists (or among the common ones), and each form of each script
// command as a tag of its own.
TEST_F(CommandLineTest, ManPageHoldsEverySubcommandOptionAndScriptForm) {
  Outcome man = RunKelvora({"--man"});
  ASSERT_EQ(man.status, 0) << man.err;
  const std::string& page = man.out;
  // The common options are read as the text between these two headings, so their order in the page
  // matters.
  std::size_t common = page.find("\n.SH COMMON OPTIONS\n"), commands = page.find("\n.SH COMMANDS\n");
  ASSERT_LT(common, commands);
  std::vector<std::string> subcommands = sectionWords(RunKelvora({"--help"}).out, "Subcommands:");
  // Guards the loop below: a help section that was read wrongly could give few names or none, and
  // the loop would then pass with little checked.
  ASSERT_GE(subcommands.size(), 8u);
  for (const std::string& command : subcommands) {
    std::size_t section = page.find("\n.SS \\fBkelvora " + inRoff(command) + "\\fR");
    ASSERT_NE(section, std::string::npos) << command;
    // The section ends at the next heading of either level. npos is the largest value, so min also
    // works when one of the two is not found.
    std::size_t next = std::min(page.find("\n.SS ", section + 1), page.find("\n.SH ", section + 1));
    std::string help = RunKelvora({command, "--help"}).out;
    std::regex option(R"(--[a-z][a-z-]*)");
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it) {
      std::string entry = "\\fB" + inRoff(it->str()) + "\\fR";
      // The search runs on past this section, so a hit only counts when it lies before next; a
      // miss is npos, which cannot be less than next.
      std::size_t at = page.find(entry, section);
      bool inSection = at < next, amongCommon = page.substr(common, commands - common).find(entry) !=
                                                std::string::npos;
      EXPECT_TRUE(inSection || amongCommon) << command << " " << it->str();
    }
  }
  for (const char* heading : {"SCRIPT LANGUAGE", "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES"})
    EXPECT_NE(page.find("\n.SH " + std::string(heading) + "\n"), std::string::npos) << heading;
  for (const char* variable : {"KELVORA_PARTS_PATH", "SOM_TRACELEVEL", "SDL_VIDEODRIVER"})
    EXPECT_NE(page.find(variable), std::string::npos) << variable;
  // ScriptCommands() is the measure, so a form added there has to reach the man page too. The
  // usage text holds one form a line.
  for (const ScriptCommand& command : ScriptCommands()) {
    std::istringstream forms(command.usage);
    // Each form a tag of its own (.TP, then .TQ), never run into the text.
    for (std::string form; std::getline(forms, form);) {
      std::string line = "\\fB" + inRoff(form) + "\\fR\n";
      EXPECT_TRUE(page.find(".TP\n" + line) != std::string::npos ||
                  page.find(".TQ\n" + line) != std::string::npos)
          << form;
    }
  }
}

// The common options are the same before the subcommand's name and after it.
TEST_F(CommandLineTest, CommonOptionsStandBeforeOrAfterTheSubcommand) {
  // Ahead of the name, after it, and split around it with one common option on either side.
  const std::vector<std::vector<std::string>> commandLines = {
      {"--quiet", "--trace-level", "1", "new", "a.kvd"},
      {"new", "b.kvd", "--quiet", "--trace-level", "1"},
      {"--quiet", "new", "--trace-level", "1", "c.kvd"},
  };
  for (const std::vector<std::string>& args : commandLines) {
    Outcome made = RunKelvora(args, In(dir));
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, "") << args[0];
    // The trace line shows that --trace-level arrived, and the lack of output that --quiet did; a
    // quiet run still traces.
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
  // The script has no srand, so the seed can only come from the option.
  made({"run", "s.kvs", "--seed", "5"});
  // A script's own srand wins over --seed.
  WriteFile(dir / "srand.kvs", "srand 5\nnew srand.kvd\nwindow main\nsave\n");
  made({"run", "srand.kvs", "--seed", "6"});
  std::string five = colourOf("seeded.kvd");
  EXPECT_EQ(colourOf("again.kvd"), five);
  EXPECT_EQ(colourOf("script.kvd"), five);
  EXPECT_EQ(colourOf("srand.kvd"), five);
  made({"new", "six.kvd", "--seed", "6"});
  // Shows that the seed matters; with one fixed colour the equal pairs above would pass as well.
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
  // Asks only that the three are not all alike, since two separate draws may give the same colour
  // by chance.
  EXPECT_GT(unseeded.size(), 1u);
}

/// Puts the colour-box part's module and manifest into `directory`.
void InstallPartInto(const fs::path& directory) {
  fs::create_directories(directory);
  // Links, not copies: remove_all takes the links away and leaves the files they point to. A
  // second install into the same directory would throw, because the links already exist.
  for (const char* file : {"STVLPRT.so", "STVLPRT.kvpart"})
    fs::create_symlink(fs::path(KELVORA_PARTS_DIR) / file, directory / file);
}

// A copy of the program outside the build tree finds kinds where an install
// puts them, in the user's folder, in $KELVORA_PARTS_PATH and in --parts-dir.
TEST_F(CommandLineTest, FindsKindsAlongItsSearchPath) {
  RunOptions copy = In(dir);
  copy.program = CopyProgramInto(dir);
  // A home inside the test directory keeps parts the user has installed out of the search.
  copy.env["HOME"] = (dir / "home").string();
  // Normalised as text, as the directory does not exist yet; the expected messages compare the
  // path letter by letter.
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
  // The places are tried one at a time, each in a directory of its own. In the environment entry
  // the colons at both ends make empty path entries, which must not disturb the search.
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
    // A fresh copy each round, so that one place's variables do not reach the next.
    RunOptions run = copy;
    run.env.insert(place.env.begin(), place.env.end());
    std::vector<std::string> kinds = {"kinds"};
    kinds.insert(kinds.end(), place.options.begin(), place.options.end());
    Outcome listed = RunKelvora(kinds, run);
    EXPECT_EQ(listed.out, "Torvo:Kind:Tovel: module STVLPRT, class STovelPart, in " +
                              place.directory.string() + "\n")
        << listed.err;
    // Each place gets its own document name, as new refuses a file that exists.
    std::vector<std::string> made = {"new", std::string(place.name) + ".kvd"};
    made.insert(made.end(), place.options.begin(), place.options.end());
    EXPECT_EQ(RunKelvora(made, run).status, 0);
    EXPECT_TRUE(fs::is_regular_file(dir / (std::string(place.name) + ".kvd")));
    // Has to go before the next round: the same kind in two places is an error, as the check after
    // the loop shows.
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

// A NUL in a manifest is shown masked, and the message goes on past it.
TEST_F(CommandLineTest, ANulInAManifestIsMaskedNotTheEndOfItsMessage) {
  fs::create_directory(dir / "p");
  // Joined from pieces, because a literal turned into a string on its own would end at the NUL.
  WriteFile(dir / "p" / "X.kvpart",
            std::string("format = 1\nkind = Foo") + '\0' + "bar\nmodule = X\nclass = Y\n");
  Outcome listed = RunKelvora({"kinds", "--parts-dir", "p"}, In(dir));
  EXPECT_EQ(listed.err, "kelvora: warning: p/X.kvpart: bad kind 'Foo?bar' (1 to 256 printable "
                        "characters without blanks); skipped\n");
}

// Relative entries of the search path would be taken from the current
// directory, and a module there would run: they are passed over, with one
// warning naming them.
TEST_F(CommandLineTest, IgnoresRelativePartsDirectoriesWithOneWarning) {
  RunOptions copy = In(dir);
  copy.program = CopyProgramInto(dir);
  const fs::path installed = (dir / "bin" / KELVORA_PARTS_FROM_BINDIR).lexically_normal();
  // Real parts lie where the relative entries lead from dir, so following either entry would list
  // the kind and break the check for none.
  InstallPartInto(dir / "parts");
  InstallPartInto(dir / "home" / ".local/lib/kelvora/parts");
  copy.env["HOME"] = "home";
  // One relative and one absolute entry: the first is left out, while the second stays in the list
  // of places looked in although it does not exist.
  copy.env["KELVORA_PARTS_PATH"] = "parts:" + (dir / "absent").string();
  Outcome listed = RunKelvora({"kinds"}, copy);
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out, "no part kinds found: looked in " + installed.string() + " and " +
                            (dir / "absent").string() + "\n");
  EXPECT_EQ(listed.err, "kelvora: warning: relative parts directories ignored: HOME "
                        "home/.local/lib/kelvora/parts, KELVORA_PARTS_PATH parts\n");
}

} // namespace
} // namespace e2e
