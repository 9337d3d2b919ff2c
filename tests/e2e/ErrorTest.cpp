//===- tests/e2e/ErrorTest.cpp - Failures, each reported in one line ------===//
//
// Every case runs the program in a fresh directory and checks the exit status,
// that standard error is one line starting with the expected message, that
// files it must not touch keep their bytes, and that nothing it must not make
// appears.
//
//===----------------------------------------------------------------------===//

#include "KelvoraRun.h"
#include "Setups.h"
#include "SqliteFile.h"

#include "Errors.h"
#include "framework/Limits.h"

#include <functional>

namespace e2e {
namespace {

using namespace std::string_literals;

// Fixes the script's name as s.kvs, which the cases then pass to run and which begins the expected
// "s.kvs:LINE:" messages, so a new name here means editing those too. The text is a std::string so
// that it can hold a NUL: the NUL cases pass a literal with the s suffix, because a plain literal
// turned into a std::string ends at its first NUL.
Setup script(const std::string& text) { return Files({{"s.kvs", text}}); }
// Used where a path that should be a file is a directory instead, as in "show sub" and "run sub".
Setup directory(const char* name) {
  // The lambda captures the pointer, not the characters, and runs only when the test body calls
  // it, long after this function has returned. The name must therefore live that long, as a string
  // literal does.
  return [name](const fs::path& dir) { fs::create_directory(dir / name); };
}
/// Another application's SQLite database.
Setup foreign() {
  // Nothing is made when foreign() is called. The returned function does the work once the test
  // has its directory, so one case table can be built before any directory exists.
  return [](const fs::path& dir) {
    // The file has to be a real SQLite database with a table and a row. A text file is turned away
    // earlier, with "not a SQLite database", while this one gets as far as "not a Kelvora
    // document". The row also gives the unchanged check some content to protect.
    RunSQL(dir / "foreign.db", "CREATE TABLE notes(text); INSERT INTO notes VALUES ('mine');");
  };
}
/// A document that has lost its root part.
Setup damaged() {
  // Builds the damage in two steps: the program itself makes a good document, then SQL takes one
  // row out of it. Starting from the program's own output keeps the rest of the file in whatever
  // layout it currently writes.
  return [](const fs::path& dir) {
    // ASSERT_EQ needs a function returning void, which this lambda is. If the program cannot make
    // the document, the failure is recorded here and the lambda returns before the SQL runs.
    ASSERT_EQ(RunKelvora({"new", "damaged.kvd"}, In(dir)).status, 0);
    // Only the row with the key root_part goes, so the file is still a SQLite database and still
    // has its draft table. That is what leads to the message "damaged document" and not "not a
    // Kelvora document".
    RunSQL(dir / "damaged.kvd", "DELETE FROM draft WHERE key = 'root_part';");
  };
}
/// A document with two windows, a and b.
Setup twoWindows() {
  // Used where the number of windows matters, as with "--png -", which takes exactly one picture,
  // and wherever a case simply needs a saved document called two.kvd.
  return [](const fs::path& dir) {
    // The script has its own name, two.kvs, so that Both can combine this setup with script(),
    // which writes s.kvs, without one overwriting the other. The last command has to be save:
    // without it there would be no two.kvd for the cases to open.
    WriteFile(dir / "two.kvs", "new two.kvd\nwindow a\nwindow b\nsave\n");
    // Runs in the test's directory, so the relative name in the script puts two.kvd there. A
    // status other than 0 is reported as a failed setup and not only as a puzzling message from
    // the command under test.
    ASSERT_EQ(RunKelvora({"run", "two.kvs"}, In(dir)).status, 0);
  };
}

// One row of the tables below. The rows use designated initializers, which must follow the order
// of declaration, so a new field has to be placed where the rows can name it in that order. The
// two lists have defaults, so a row may leave out either or both, as ShowDirectory does.
struct ErrorCase {
  // Becomes the last part of the test's name through the lambda that closes each table, so it may
  // hold only what GoogleTest accepts there, such as letters and digits, and must be unique within
  // its table. The same name in two tables is fine: SizeWithZero stands in both CommandLine and
  // ScriptSyntax, and the suite prefix tells them apart.
  const char* name;
  // Called once by the test body, with the fresh directory, before the program starts. Rows that
  // need no files still set it, to Nothing().
  Setup setup;
  // The words after the program's name. Paths in them are relative to the test's directory, which
  // is why the expected messages can quote them exactly, without a temporary path in them.
  std::vector<std::string> args;
  // Compared exactly. In these tables 2 goes with a command line that is itself malformed, such as
  // an unknown option or a bad number, and 1 with a well-formed command that fails on its files,
  // parts or script.
  int status;
  // A message that ends in a newline fixes the whole line, since only one line is allowed. One
  // without it leaves the tail open, which suits endings that vary, such as the system's reason
  // after "nowhere/a.kvd: ".
  std::string message; ///< the start of the one line on standard error
  // Names relative to the test's directory. Each must exist once setup has run, because its bytes
  // are read before the program starts and compared afterwards.
  std::vector<std::string> unchanged = {};
  // Names relative to the test's directory, for files and directories alike: "nowhere" and "out"
  // stand for directories that must not be made. The check follows symbolic links, so to show that
  // nothing was written through a link, list the link's target.
  std::vector<std::string> absent = {};
};

// Test listings name a case by its name, not by its bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

// E2ETest brings the test fixture and WithParamInterface adds GetParam(). The interface is used,
// and not TestWithParam, because TestWithParam has its own ::testing::Test base and would clash
// with the one that comes through E2ETest.
class ErrorTest : public E2ETest, public ::testing::WithParamInterface<ErrorCase> {};

// The one test body behind all the tables. It prepares the directory, records the files to
// protect, runs the program once and then checks the outcome. The checks are EXPECTs, so a wrong
// status does not hide a wrong message or a changed file in the same run.
TEST_P(ErrorTest, ReportsOneLineAndLeavesFilesAlone) {
  const ErrorCase& c = GetParam();
  // Must come before the bytes are recorded: the files named in unchanged are made here.
  c.setup(dir);
  // Keyed by file name and filled between setup and the run, so it holds the state that setup left
  // and nothing the program did.
  std::map<std::string, std::string> before;
  for (const std::string& name : c.unchanged)
    before[name] = ReadFile(dir / name);

  // Runs with the test's directory as its working directory, so the relative names in args, in the
  // scripts and in the two lists all refer to the same files.
  Outcome run = RunKelvora(c.args, In(dir));
  // The error text is added to the failure report, because a status alone, such as 2 where 1 was
  // expected, does not say which check in the program fired.
  EXPECT_EQ(run.status, c.status) << run.err;
  // Compares only as many characters as the expected message has. substr stops at the end of a
  // shorter string, so too little output shows up as a plain mismatch. With the message "kelvora:
  // ", for instance, only the first nine characters are compared.
  EXPECT_EQ(run.err.substr(0, c.message.size()), c.message) << run.err;
  // This is what keeps usage text or a second diagnostic from following the message unnoticed. It
  // also covers words from the user that hold a line break: "frob\nnicate" has to be shown as
  // "frob?nicate" for the count to stay at 1.
  EXPECT_EQ(LineCount(run.err), 1) << run.err;
  EXPECT_EQ(run.err.back(), '\n');
  // Whole contents are compared, not sizes or times, so rewriting a file with the same bytes
  // passes and a change of one byte fails.
  for (const std::string& name : c.unchanged)
    EXPECT_EQ(ReadFile(dir / name), before[name]) << name << " was changed";
  // Looks only for the names listed, so a case that should leave nothing behind has to name what a
  // wrong run would make, such as a.kvd for new or a .png for show.
  for (const std::string& name : c.absent)
    EXPECT_FALSE(fs::exists(dir / name)) << name << " was made";
}

// A part manifest without an sdk line. It ends in a newline so that a case can append one more
// line: ModuleOfAnotherSdk adds "sdk = 9999.0" as the fifth.
const std::string kXManifest = "format = 1\nkind = Test:Kind:X\nmodule = XPRT\nclass = X\n";

// The smallest side that is over the limit, worked out from the limit so that the case keeps
// testing the boundary if the limit changes.
const std::string kTooWide = std::to_string(kMaxWindowSide + 1);
// The tail shared by the size errors of the command line and of scripts, so both must word the
// rule alike. It has no newline: the script cases add one and so fix the whole line, while the
// command line cases leave the end open.
const std::string kBadSize =
    " (expected WIDTHxHEIGHT, each 1 to " + std::to_string(kMaxWindowSide) + ")";

// The show cases fail at ever later stages: no file, a directory, no bytes, not SQLite, another
// application's database, a document with a row missing. The new cases show that --force does not
// extend to files that are not documents. In ModuleOfAnotherSdk the .so is empty, so the SDK
// mismatch has to be found from the manifest, without loading the module. KindFoundTwice names
// any.kvd, which does not exist, so the parts must be checked before the document is opened.
// KELVORA_PARTS_DIR and KELVORA_SDK_VERSION are string literals, joined to their neighbours when
// compiled.
INSTANTIATE_TEST_SUITE_P(
    Documents, ErrorTest,
    ::testing::Values(
        ErrorCase{.name = "ShowMissingFile",
                  .setup = Nothing(),
                  .args = {"show", "missing.kvd"},
                  .status = 1,
                  .message = "kelvora: missing.kvd: no such file\n",
                  .absent = {"missing.png"}},
        ErrorCase{.name = "ShowDirectory",
                  .setup = directory("sub"),
                  .args = {"show", "sub"},
                  .status = 1,
                  .message = "kelvora: sub: is a directory\n"},
        ErrorCase{.name = "ShowEmptyFile",
                  .setup = Files({{"empty.kvd", ""}}),
                  .args = {"show", "empty.kvd"},
                  .status = 1,
                  .message = "kelvora: empty.kvd: empty file\n",
                  .unchanged = {"empty.kvd"},
                  .absent = {"empty.png"}},
        ErrorCase{.name = "ShowTextFile",
                  .setup = Files({{"text.kvd", "not a document\n"}}),
                  .args = {"show", "text.kvd"},
                  .status = 1,
                  .message = "kelvora: text.kvd: not a SQLite database\n",
                  .unchanged = {"text.kvd"}},
        ErrorCase{.name = "ShowForeignDatabase",
                  .setup = foreign(),
                  .args = {"show", "foreign.db"},
                  .status = 1,
                  .message = "kelvora: foreign.db: not a Kelvora document",
                  .unchanged = {"foreign.db"},
                  .absent = {"foreign.png"}},
        ErrorCase{.name = "ShowDamagedDocument",
                  .setup = damaged(),
                  .args = {"show", "damaged.kvd"},
                  .status = 1,
                  .message = "kelvora: damaged.kvd: damaged document",
                  .unchanged = {"damaged.kvd"},
                  .absent = {"damaged.png"}},
        ErrorCase{.name = "NewOverForeignDatabase",
                  .setup = foreign(),
                  .args = {"new", "foreign.db"},
                  .status = 1,
                  .message = "kelvora: foreign.db: already exists",
                  .unchanged = {"foreign.db"}},
        ErrorCase{.name = "NewForcedOverForeignDatabase",
                  .setup = foreign(),
                  .args = {"new", "foreign.db", "--force"},
                  .status = 1,
                  .message = "kelvora: foreign.db: refusing to overwrite",
                  .unchanged = {"foreign.db"}},
        ErrorCase{.name = "NewForcedOverTextFile",
                  .setup = Files({{"text.kvd", "notes\n"}}),
                  .args = {"new", "text.kvd", "--force"},
                  .status = 1,
                  .message = "kelvora: text.kvd: refusing to overwrite",
                  .unchanged = {"text.kvd"}},
        ErrorCase{.name = "NewIntoMissingDirectory",
                  .setup = Nothing(),
                  .args = {"new", "nowhere/a.kvd"},
                  .status = 1,
                  .message = "kelvora: nowhere/a.kvd: ",
                  .absent = {"nowhere"}},
        ErrorCase{.name = "MissingPartsDirectory",
                  .setup = Nothing(),
                  .args = {"new", "a.kvd", "--parts-dir", "nowhere"},
                  .status = 1,
                  .message = "kelvora: parts directory nowhere: no such directory\n",
                  .absent = {"a.kvd"}},
        ErrorCase{.name = "ModuleOfAnotherSdk",
                  .setup = Files({{"parts/XPRT.kvpart", kXManifest + "sdk = 9999.0\n"},
                                  {"parts/XPRT.so", ""}}),
                  .args = {"new", "a.kvd", "--kind", "Test:Kind:X", "--parts-dir", "parts"},
                  .status = 1,
                  .message = "kelvora: part module XPRT (parts/XPRT.kvpart) was built with SDK "
                             "9999.0, and this program's SDK is " KELVORA_SDK_VERSION
                             ": rebuild it against SDK " KELVORA_SDK_VERSION "\n",
                  .absent = {"a.kvd"}},
        ErrorCase{
            .name = "KindFoundTwice",
            .setup = Files({{"parts/XPRT.kvpart", "format = 1\nkind = Torvo:Kind:Tovel\n"
                                                  "module = XPRT\nclass = X\n"},
                            {"parts/XPRT.so", ""}}),
            .args = {"show", "any.kvd", "--parts-dir", "parts"},
            .status = 1,
            .message = "kelvora: part kind Torvo:Kind:Tovel is found twice: in " KELVORA_PARTS_DIR
                       "/STVLPRT.kvpart and in parts/XPRT.kvpart\n"},
        ErrorCase{.name = "KindNotInstalled",
                  .setup = Nothing(),
                  .args = {"new", "a.kvd", "--kind", "Nope:Kind"},
                  .status = 1,
                  .message =
                      "kelvora: part kind Nope:Kind is not installed: looked in " KELVORA_PARTS_DIR,
                  .absent = {"a.kvd"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Bad options give status 2, and listing a.kvd as absent shows that they are found before new
// makes its document. "0x10" is a width of 0 and a height of 10, not a hexadecimal number. "-" is
// listed as absent because it means standard output and must not become a file of that name.
// /dev/zero never ends, so the program can answer only if it stops reading at its limit. In
// RunInAFile, s.kvs is both the script and the --in directory, so it must survive the failed
// attempt to make a directory there.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ErrorTest,
    ::testing::Values(
        ErrorCase{.name = "SizeWithZero",
                  .setup = Nothing(),
                  .args = {"new", "a.kvd", "--size", "0x10"},
                  .status = 2,
                  .message = "kelvora: --size: bad size '0x10'" + kBadSize,
                  .absent = {"a.kvd"}},
        ErrorCase{.name = "SizeWithoutHeight",
                  .setup = Nothing(),
                  .args = {"new", "a.kvd", "--size", "10x"},
                  .status = 2,
                  .message = "kelvora: --size: bad size '10x'" + kBadSize,
                  .absent = {"a.kvd"}},
        ErrorCase{.name = "SizeNotANumber",
                  .setup = Nothing(),
                  .args = {"new", "a.kvd", "--size", "abc"},
                  .status = 2,
                  .message = "kelvora: --size: bad size 'abc'" + kBadSize,
                  .absent = {"a.kvd"}},
        ErrorCase{.name = "SizeTooLarge",
                  .setup = Nothing(),
                  .args = {"new", "a.kvd", "--size", kTooWide + "x10"},
                  .status = 2,
                  .message = "kelvora: --size: bad size '" + kTooWide + "x10'" + kBadSize,
                  .absent = {"a.kvd"}},
        ErrorCase{.name = "NegativeTraceLevel",
                  .setup = Nothing(),
                  .args = {"new", "a.kvd", "--trace-level", "-1"},
                  .status = 2,
                  .message = "kelvora: --trace-level: bad number '-1'",
                  .absent = {"a.kvd"}},
        ErrorCase{.name = "NoSubcommand",
                  .setup = Nothing(),
                  .args = {"--quiet"},
                  .status = 2,
                  .message = "kelvora: a subcommand is required: kinds, new, show, run, demo"},
        ErrorCase{
            .name = "UnknownSubcommand",
            .setup = Nothing(),
            .args = {"frobnicate"},
            .status = 2,
            .message =
                "kelvora: unknown subcommand frobnicate; the subcommands are kinds, new, show"},
        ErrorCase{.name = "MissingDocument",
                  .setup = Nothing(),
                  .args = {"show"},
                  .status = 2,
                  .message = "kelvora: "},
        ErrorCase{.name = "UnknownOption",
                  .setup = Nothing(),
                  .args = {"new", "a.kvd", "--colour"},
                  .status = 2,
                  .message = "kelvora: new: unknown option --colour (see kelvora --help)\n",
                  .absent = {"a.kvd"}},
        // A word that starts with '-' is an option until -- ends them.
        ErrorCase{.name = "UnknownOptionWhereADocumentStands",
                  .setup = Nothing(),
                  .args = {"new", "-x.kvd"},
                  .status = 2,
                  .message = "kelvora: new: unknown option -x.kvd (see kelvora --help)\n",
                  .absent = {"-x.kvd"}},
        ErrorCase{.name = "HelpOfAnUnknownSubcommand",
                  .setup = Nothing(),
                  .args = {"help", "frob"},
                  .status = 2,
                  .message = "kelvora: help: unknown subcommand frob; the subcommands are kinds, "},
        ErrorCase{.name = "PauseWithoutAScript",
                  .setup = Nothing(),
                  .args = {"view", "a.kvd", "--pause", "10"},
                  .status = 2,
                  .message = "kelvora: --pause requires --script (see kelvora --help)\n"},
        // Named before any display is looked for.
        ErrorCase{.name = "ViewMissingDocument",
                  .setup = Nothing(),
                  .args = {"view", "missing.kvd"},
                  .status = 1,
                  .message = "kelvora: missing.kvd: no such file\n",
                  .absent = {"missing.kvd"}},
        ErrorCase{.name = "DumpEmptyStandardInput",
                  .setup = Nothing(),
                  .args = {"dump", "-"},
                  .status = 1,
                  .message = "kelvora: standard input: empty file\n"},
        ErrorCase{.name = "UnknownOptionBeforeTheSubcommand",
                  .setup = Nothing(),
                  .args = {"--colour", "new", "a.kvd"},
                  .status = 2,
                  .message = "kelvora: unknown option --colour (see kelvora --help)\n",
                  .absent = {"a.kvd"}},
        ErrorCase{.name = "UnknownSubcommandWithANewline",
                  .setup = Nothing(),
                  .args = {"frob\nnicate"},
                  .status = 2,
                  .message = "kelvora: unknown subcommand frob?nicate;"},
        ErrorCase{.name = "ExtraArgument",
                  .setup = Nothing(),
                  .args = {"new", "a.kvd", "b.kvd"},
                  .status = 2,
                  .message = "kelvora: new: unexpected argument b.kvd",
                  .absent = {"a.kvd", "b.kvd"}},
        ErrorCase{.name = "SeedNotANumber",
                  .setup = Nothing(),
                  .args = {"new", "a.kvd", "--seed", "-1"},
                  .status = 2,
                  .message = "kelvora: --seed: bad number '-1'",
                  .absent = {"a.kvd"}},
        ErrorCase{
            .name = "SeveralPicturesOnStandardOutput",
            .setup = twoWindows(),
            .args = {"show", "two.kvd", "--png", "-"},
            .status = 1,
            .message =
                "kelvora: two.kvd: has 2 windows; --png - writes the picture of exactly one\n",
            .unchanged = {"two.kvd"},
            .absent = {"two.png", "-", "two-a.png"}},
        ErrorCase{.name = "RunMissingScript",
                  .setup = Nothing(),
                  .args = {"run", "missing.kvs"},
                  .status = 1,
                  .message = "kelvora: missing.kvs: no such file\n"},
        ErrorCase{.name = "RunDirectory",
                  .setup = directory("sub"),
                  .args = {"run", "sub"},
                  .status = 1,
                  .message = "kelvora: sub: is a directory\n"},
        ErrorCase{.name = "RunAnEndlessDevice",
                  .setup = Nothing(),
                  .args = {"run", "/dev/zero"},
                  .status = 1,
                  .message = "kelvora: /dev/zero: larger than 16 MiB, so not a script\n"},
        ErrorCase{.name = "RunInWithAMistakeMakesNoDirectory",
                  .setup = script("new a.kvd\nfrobnicate\n"),
                  .args = {"run", "s.kvs", "--in", "out"},
                  .status = 1,
                  .message = "s.kvs:2: unknown command 'frobnicate'\n",
                  .absent = {"out"}},
        ErrorCase{.name = "RunInAFile",
                  .setup = script("new a.kvd\nsave\n"),
                  .args = {"run", "s.kvs", "--in", "s.kvs"},
                  .status = 1,
                  .message = "kelvora: s.kvs: cannot make the directory",
                  .unchanged = {"s.kvs"},
                  .absent = {"a.kvd"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Mistakes in a script are found before any command runs: none of these
// scripts saves its document.
INSTANTIATE_TEST_SUITE_P(
    ScriptSyntax, ErrorTest,
    ::testing::Values(
        ErrorCase{.name = "UnknownCommand",
                  .setup = script("new u.kvd\nsave\n\nfrobnicate main\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:4: unknown command 'frobnicate'\n",
                  .absent = {"u.kvd"}},
        ErrorCase{.name = "SizeWithZero",
                  .setup = script("new u.kvd\nsave\nwindow main 0x10\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: bad size '0x10'" + kBadSize + "\n",
                  .absent = {"u.kvd"}},
        ErrorCase{.name = "SizeWithoutHeight",
                  .setup = script("new u.kvd\nsave\nwindow main 10x\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: bad size '10x'" + kBadSize + "\n",
                  .absent = {"u.kvd"}},
        ErrorCase{.name = "SizeNotANumber",
                  .setup = script("new u.kvd\nsave\nframe f in main at 0,0 size abc\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: bad size 'abc'" + kBadSize + "\n",
                  .absent = {"u.kvd"}},
        ErrorCase{.name = "BadPosition",
                  .setup = script("new u.kvd\nsave\nclick main 5\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: bad position '5'",
                  .absent = {"u.kvd"}},
        ErrorCase{.name = "FrameWithoutItsKeywords",
                  .setup = script("new u.kvd\nsave\nframe f main 0,0 10x10\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: usage: frame F in W at X,Y size WxH",
                  .absent = {"u.kvd"}},
        ErrorCase{.name = "FrameWithAnUnknownOption",
                  .setup = script("new u.kvd\nsave\nframe f in main at 0,0 size 9x9 colour red\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: expected 'view' or 'presentation'",
                  .absent = {"u.kvd"}},
        ErrorCase{
            .name = "FrameWithAnOptionTwice",
            .setup = script("new u.kvd\nsave\nframe f in main at 0,0 size 9x9 view a view b\n"),
            .args = {"run", "s.kvs"},
            .status = 1,
            .message = "s.kvs:3: 'view' is given twice",
            .absent = {"u.kvd"}},
        ErrorCase{.name = "WindowWithAWordAfterItsSize",
                  .setup = script("new u.kvd\nsave\nwindow main 10x10 tall\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: usage: window W [WxH]\n",
                  .absent = {"u.kvd"}},
        ErrorCase{.name = "UnknownExpectation",
                  .setup = script("new u.kvd\nsave\nexpect main shiny\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: unknown expectation 'shiny'",
                  .absent = {"u.kvd"}},
        ErrorCase{.name = "BadColour",
                  .setup = script("new u.kvd\nsave\nexpect main color red\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: bad colour 'red'",
                  .absent = {"u.kvd"}},
        ErrorCase{.name = "BadName",
                  .setup = script("new u.kvd\nsave\nwindow m:1\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: bad name 'm:1'",
                  .absent = {"u.kvd"}},
        ErrorCase{.name = "ExtraWord",
                  .setup = script("new u.kvd\nsave now\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:2: usage: save\n",
                  .absent = {"u.kvd"}},
        ErrorCase{.name = "NewWithAWordOtherThanForce",
                  .setup = script("new u.kvd forse\nsave\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:1: expected 'force' where 'forse' stands; usage: new DOC [kind "
                             "KIND] [force]\n",
                  .absent = {"u.kvd", "forse"}},
        ErrorCase{.name = "NewWithKindWithoutAValue",
                  .setup = script("new u.kvd kind\nsave\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:1: 'kind' needs a value\n",
                  .absent = {"u.kvd"}},
        ErrorCase{.name = "NewWithAWordAfterForce",
                  .setup = script("new u.kvd kind Torvo:Kind:Tovel force now\nsave\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:1: usage: new DOC [kind KIND] [force]\n",
                  .absent = {"u.kvd"}},
        ErrorCase{.name = "NewOfAKindNotInstalled",
                  .setup = script("new u.kvd kind Nope:Kind\nsave\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:1: part kind Nope:Kind is not installed",
                  .absent = {"u.kvd"}},
        ErrorCase{.name = "EmptyPath",
                  .setup = script("new u.kvd\nsave-as \"\"\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:2: an empty path\n",
                  .absent = {"u.kvd"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Quoted words and what a script's text may hold. A NUL never cuts a path
// short (new a<NUL>b.kvd once made "a"); the line it is on is named.
INSTANTIATE_TEST_SUITE_P(
    ScriptText, ErrorTest,
    ::testing::Values(
        ErrorCase{.name = "NulInAPath",
                  .setup = script("new a\0b.kvd\nsave\n"s),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:1: a NUL character: a script is text\n",
                  .absent = {"a", "a.kvd"}},
        ErrorCase{.name = "NulInAComment",
                  .setup = script("new u.kvd\r\n\r\nsave # \0\n"s),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: a NUL character: a script is text\n",
                  .absent = {"u.kvd"}},
        ErrorCase{.name = "UnterminatedQuote",
                  .setup = script("new u.kvd\nsave\ndraw main \"a b.png\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: a quoted word has no closing '\"'\n",
                  .absent = {"u.kvd"}},
        ErrorCase{.name = "BackslashEndsTheLine",
                  .setup = script("new u.kvd\nsave\ndraw main \"a\\\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: a quoted word has no closing '\"'\n",
                  .absent = {"u.kvd"}},
        ErrorCase{
            .name = "UnknownEscape",
            .setup = script("new u.kvd\nsave\ndraw main \"a\\nb.png\"\n"),
            .args = {"run", "s.kvs"},
            .status = 1,
            .message = "s.kvs:3: unknown escape '\\n' in a quoted word (only \\\" and \\\\ are "
                       "known)\n",
            .absent = {"u.kvd"}},
        ErrorCase{.name = "QuoteInsideAWord",
                  .setup = script("new u.kvd\nsave\ndraw main a\"b\".png\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: a '\"' inside the word 'a\"b\".png': quote the whole word\n",
                  .absent = {"u.kvd"}},
        ErrorCase{.name = "TextAfterAQuotedWord",
                  .setup = script("new u.kvd\nsave\ndraw main \"a\".png\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: a quoted word must end at a blank\n",
                  .absent = {"u.kvd"}},
        ErrorCase{.name = "QuotedNameStillAName",
                  .setup = script("new u.kvd\nsave\nwindow \"a b\"\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: bad name 'a b'",
                  .absent = {"u.kvd"}},
        ErrorCase{.name = "CrOnlyLinesAreLines",
                  .setup = script("new u.kvd\rsave\rwindow m:1\r"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: bad name 'm:1'",
                  .absent = {"u.kvd"}}),
    [](const auto& info) { return std::string(info.param.name); });

/// A page, the root part of window main, embedding a colour box `box`; then `rest`.
Setup onAPage(const std::string& rest) {
  return script("new a.kvd kind Kelvora:Kind:Page\nwindow main\n"
                "embed Torvo:Kind:Tovel as box in main at 10,10 size 50x50\n" +
                rest);
}

/// A script nesting pages in pages from window main's root page, `depth`
/// frames from the top one down to the deepest, the last on line depth + 1.
Setup pagesNested(std::size_t depth) {
  std::string text = "new a.kvd kind Kelvora:Kind:Page\nwindow main\n";
  // The frame that the next page goes into. It starts at the root frame, which has the window's
  // name, and moves down one level with each pass.
  std::string in = "main";
  // Starts at 2 because the root page is already the first level, so a depth of 1 adds no embed
  // line. The case below asks for kMaxEmbeddingDepth + 1, which puts the one page too many on line
  // kMaxEmbeddingDepth + 2, the line its message names.
  for (std::size_t level = 2; level <= depth; ++level) {
    // The level in the name keeps the names distinct. A repeated name would stop the script with
    // "already used" before it got to the depth limit.
    std::string frame = "p" + std::to_string(level);
    // Each level has to be a Page, since the next one is embedded in it. All the lines but the
    // last must succeed, or the error would name an earlier line than the one expected.
    text += "embed Kelvora:Kind:Page as " + frame + " in " + in + " at 1,1 size 100x100\n";
    in = frame;
  }
  // Returns a setup like any other, so the depth case needs no special handling in the test body.
  return script(text);
}

// The embedding commands: each mistake is one line naming what is wrong.
INSTANTIATE_TEST_SUITE_P(
    Embedding, ErrorTest,
    ::testing::Values(
        ErrorCase{.name = "EmbedInAnUnknownFrame",
                  .setup = onAPage("embed Torvo:Kind:Tovel as b2 in ghost at 0,0 size 5x5\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:4: no frame named ghost\n"},
        ErrorCase{.name = "EmbedInAFrameOfAPartThatEmbedsNothing",
                  .setup = onAPage("embed Torvo:Kind:Tovel as b2 in box at 0,0 size 5x5\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:4: box is not a container: its part, of kind "
                             "Torvo:Kind:Tovel, embeds no frames\n"},
        ErrorCase{.name = "EmbedAKindNotInstalled",
                  .setup = onAPage("embed Nope:Kind as b2 in main at 0,0 size 5x5\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:4: part kind Nope:Kind is not installed"},
        ErrorCase{.name = "EmbedUnderANameInUse",
                  .setup = onAPage("embed Torvo:Kind:Tovel as box in main at 0,0 size 5x5\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:4: the name box is already used\n"},
        ErrorCase{.name = "EmbedWithoutAs",
                  .setup = onAPage("embed Torvo:Kind:Tovel b2 in main at 0,0 size 5x5 view V\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:4: expected 'as' where 'b2' stands"},
        ErrorCase{.name = "MoveARootFrame",
                  .setup = script("new a.kvd\nwindow main\nmove-frame main 1,1\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: main is the root frame of window main\n"},
        ErrorCase{.name = "ReshapeAPlacedFrameOutOfItsWindow",
                  .setup = script("new a.kvd\nwindow main\nframe p in main at 0,0 size 5x5\n"
                                  "reshape-frame p 400,1 5x5\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:4: reshape-frame p: nothing of it would be inside window "
                             "main\n"},
        ErrorCase{.name = "ResizeAPlacedFrameWhoseOriginIsOutsideItsWindow",
                  .setup = script("new a.kvd\nwindow main\nframe p in main at 330,0 size 5x5\n"
                                  "resize-frame p 5x5\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:4: resize-frame p: nothing of it would be inside window "
                             "main\n"},
        ErrorCase{.name = "RemoveFrameOfARootFrame",
                  .setup = onAPage("remove-frame main\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:4: main is not embedded in a frame\n"},
        ErrorCase{.name = "RevealAnUnknownFrame",
                  .setup = onAPage("reveal ghost\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:4: no frame named ghost\n"},
        ErrorCase{.name = "RemoveAnEmbeddedFrameAsAPlacedOne",
                  .setup = onAPage("remove box\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:4: box is embedded in main: use remove-frame\n"},
        ErrorCase{.name = "RefuseFocusOfAColourBox",
                  .setup = onAPage("refuse-focus box on\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:4: box is not a container: its part, of kind "
                             "Torvo:Kind:Tovel, keeps no focus setting\n"},
        ErrorCase{.name = "RefuseFocusNeitherOnNorOff",
                  .setup = onAPage("refuse-focus main maybe\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:4: expected 'on' or 'off' where 'maybe' stands\n"},
        ErrorCase{.name = "ExpectAtWithoutFrame",
                  .setup = onAPage("expect main at 1,1 box\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:4: usage: expect"},
        ErrorCase{.name = "EmbedBeyondTheDepthLimit",
                  .setup = pagesNested(kMaxEmbeddingDepth + 1),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:" + std::to_string(kMaxEmbeddingDepth + 2) +
                             ": CreateFrame: frames nest at most " +
                             std::to_string(kMaxEmbeddingDepth) + " deep\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A command that cannot be done stops the script at its line.
INSTANTIATE_TEST_SUITE_P(
    ScriptCommands, ErrorTest,
    ::testing::Values(
        ErrorCase{.name = "NoDocumentOpen",
                  .setup = script("# nothing made yet\nwindow main\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:2: no document is open\n"},
        ErrorCase{.name = "SameDocumentTwice",
                  .setup = script("new a.kvd\nnew ./a.kvd force\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:2: ./a.kvd: that document is open already (use it, or close "
                             "it first)\n"},
        ErrorCase{.name = "UseOfADocumentNotOpen",
                  .setup = script("new a.kvd\nuse b.kvd\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:2: no open document is at b.kvd\n"},
        ErrorCase{.name = "MoreDocumentsThanTheLimit",
                  .setup = script([] {
                    std::string text;
                    for (std::size_t n = 0; n <= kMaxOpenDocuments; ++n)
                      text += "new d" + std::to_string(n) + ".kvd\n";
                    // The names all differ, so the script cannot stop early with "that document is
                    // open already", and nothing in it closes a document, so the count only grows.
                    return text;
                  }()),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:65: too many documents open (at most 64): close one first\n"},
        ErrorCase{.name = "NameUsedTwice",
                  .setup = script("new a.kvd\nwindow main\nframe main in main at 0,0 size 5x5\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: the name main is already used\n"},
        ErrorCase{.name = "UnknownWindow",
                  .setup = script("new a.kvd\nwindow main\nclick side 1,1\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: no window named side\n"},
        ErrorCase{.name = "UnknownFrame",
                  .setup = script("new a.kvd\nwindow main\nexpect ghost active\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: no frame named ghost\n"},
        ErrorCase{.name = "RemoveARootFrame",
                  .setup = script("new a.kvd\nwindow main\nremove main\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: main is the root frame of window main\n"},
        ErrorCase{.name = "OpenATextFile",
                  .setup = Both(Files({{"text.kvd", "text\n"}}), script("open text.kvd\n")),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:1: text.kvd: not a SQLite database\n",
                  .unchanged = {"text.kvd"}},
        ErrorCase{.name = "SaveOverAForeignDatabase",
                  .setup = Both(foreign(), script("new a.kvd\nwindow main\nsave-as foreign.db\n")),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: foreign.db: refusing to overwrite",
                  .unchanged = {"foreign.db"}},
        ErrorCase{
            .name = "NewOverAnExistingDocument",
            .setup = Both(damaged(), script("new damaged.kvd\nwindow main\nsave\n")),
            .args = {"run", "s.kvs"},
            .status = 1,
            .message = "s.kvs:1: damaged.kvd: already exists (write 'new DOC force' to replace a "
                       "document)\n",
            .unchanged = {"damaged.kvd"}},
        ErrorCase{.name = "NewOverADanglingLink",
                  .setup =
                      [](const fs::path& dir) {
                        // The link's target does not exist, so a test for existence that follows
                        // links would find nothing there. The expected "already exists" needs the
                        // link itself to be noticed, and nowhere.kvd is listed as absent to show
                        // that nothing was written through it.
                        fs::create_symlink("nowhere.kvd", dir / "link.kvd");
                        // script() returns a function, called here at once with the same
                        // directory. It does the job of Both inside a setup that is already a
                        // lambda.
                        script("new link.kvd\nsave\n")(dir);
                      },
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:1: link.kvd: already exists",
                  .absent = {"nowhere.kvd"}},
        ErrorCase{.name = "SaveOverAnEmptyFile",
                  .setup = Both(Files({{"empty.kvd", ""}}),
                                script("new empty.kvd force\nwindow main\nsave\n")),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: empty.kvd: refusing to overwrite",
                  .unchanged = {"empty.kvd"}},
        ErrorCase{.name = "SaveIntoAMissingDirectory",
                  .setup = script("new a.kvd\nsave-as nowhere/a.kvd\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:2: nowhere/a.kvd: ",
                  .absent = {"nowhere"}},
        ErrorCase{
            .name = "CloneOverAForeignDatabase",
            .setup = Both(foreign(), script("new a.kvd\nwindow main\nclone-into foreign.db\n")),
            .args = {"run", "s.kvs"},
            .status = 1,
            .message = "s.kvs:3: foreign.db: refusing to overwrite",
            .unchanged = {"foreign.db"}},
        ErrorCase{.name = "DrawIntoAMissingDirectory",
                  .setup = script("new a.kvd\nwindow main\ndraw main no/a.png\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:3: no/a.png: cannot write the picture: ",
                  .absent = {"no"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A script run with --in DIR names nothing outside DIR: each way out is
// refused with its line and path, and nothing outside is written.
const std::string kOutside = ": outside out, the one directory a script run with --in may use\n";
// The script s.kvs lies outside out and may still be run, since it is named on the command line
// and not by a script. Names inside it start from out, so ../two.kvd is the two.kvd that
// twoWindows made beside it. In InsideThenOut, sub/../../a.kvd goes down one step and up two,
// which ends beside out. The a.kvd listed as absent is therefore the one in the test's directory,
// not one within out.
INSTANTIATE_TEST_SUITE_P(
    Confinement, ErrorTest,
    ::testing::Values(
        ErrorCase{.name = "UpAndOut",
                  .setup = Both(twoWindows(), script("new ../two.kvd force\nsave\n")),
                  .args = {"run", "s.kvs", "--in", "out"},
                  .status = 1,
                  .message = "s.kvs:1: ../two.kvd" + kOutside,
                  .unchanged = {"two.kvd"}},
        ErrorCase{.name = "AbsolutePathElsewhere",
                  .setup = script("new /kelvora-outside.kvd\n"),
                  .args = {"run", "s.kvs", "--in", "out"},
                  .status = 1,
                  .message = "s.kvs:1: /kelvora-outside.kvd" + kOutside},
        ErrorCase{.name = "LinkOut",
                  .setup = Both(script("new a.kvd\nwindow main\ndraw main link/p.png\n"),
                                [](const fs::path& dir) {
                                  // Made by the setup, not by --in, because the link below has to
                                  // be inside out before the program starts. The case therefore
                                  // also runs with a directory that already exists.
                                  fs::create_directory(dir / "out");
                                  // The first argument is the target: out/link leads back to the
                                  // test's directory, so link/p.png would land in p.png beside
                                  // out. The path has no ".." and is not absolute, so it can be
                                  // refused only by following the link. That p.png is listed as
                                  // absent.
                                  fs::create_directory_symlink(dir, dir / "out" / "link");
                                }),
                  .args = {"run", "s.kvs", "--in", "out"},
                  .status = 1,
                  .message = "s.kvs:3: link/p.png" + kOutside,
                  .absent = {"p.png", "out/a.kvd"}},
        ErrorCase{.name = "OpenOutsideThenSave",
                  .setup = Both(twoWindows(), script("open ../two.kvd\nsave\n")),
                  .args = {"run", "s.kvs", "--in", "out"},
                  .status = 1,
                  .message = "s.kvs:1: ../two.kvd" + kOutside,
                  .unchanged = {"two.kvd"}},
        ErrorCase{.name = "InsideThenOut",
                  .setup = script("new a.kvd\nsave\nsave-as sub/../../a.kvd\n"),
                  .args = {"run", "s.kvs", "--in", "out"},
                  .status = 1,
                  .message = "s.kvs:3: sub/../../a.kvd" + kOutside,
                  .absent = {"a.kvd"}}),
    [](const auto& info) { return std::string(info.param.name); });

// What a message shows of the user's files is in the user's terms and
// bounded: no call of the framework named, no huge word repeated whole.
INSTANTIATE_TEST_SUITE_P(
    Wording, ErrorTest,
    ::testing::Values(
        // A byte-order mark begins the first line; the first word is still 'new'.
        ErrorCase{.name = "ByteOrderMark",
                  .setup = script("\xEF\xBB\xBFnew a.kvd\nfrobnicate\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:2: unknown command 'frobnicate'\n"},
        ErrorCase{.name = "ScriptIsALinkLoop",
                  .setup =
                      [](const fs::path& dir) {
                        // The first argument is the target, which does not have to exist yet, so
                        // this link dangles until the next line makes loop-b.
                        fs::create_symlink("loop-b", dir / "loop-a");
                        // Closes the loop: loop-a leads to loop-b and back again, so opening
                        // either one fails with ELOOP. The end of the expected message is the
                        // system's own text for that error.
                        fs::create_symlink("loop-a", dir / "loop-b");
                      },
                  .args = {"run", "loop-a"},
                  .status = 1,
                  .message = "kelvora: loop-a: cannot be read: Too many levels of symbolic links\n"},
        ErrorCase{.name = "HugeUnknownWord",
                  .setup = script(std::string(1 << 20, 'x') + "\n"),
                  .args = {"run", "s.kvs"},
                  .status = 1,
                  .message = "s.kvs:1: unknown command '" + std::string(kMaxShownText, 'x') +
                             "... (1048576 bytes)'\n"},
        ErrorCase{.name = "PartContentMissing",
                  .setup = Both(twoWindows(),
                                [](const fs::path& dir) {
                                  // Needs the two.kvd that twoWindows makes, so this setup has to
                                  // come second in Both. Renaming the property hides the contents
                                  // of unit 1 while the file stays a valid database and the row
                                  // stays in place. The failure therefore comes only when the part
                                  // reads back what it stored, later than the missing root part in
                                  // damaged(). The two literals join into one statement, "...
                                  // WHERE su = 1 AND name = ...".
                                  RunSQL(dir / "two.kvd", "UPDATE property SET name = 'X' WHERE su "
                                                          "= 1 AND name = 'Kelvora:Property:Contents';");
                                }),
                  .args = {"show", "two.kvd"},
                  .status = 1,
                  .message = "kelvora: two.kvd: damaged document: its part cannot read what it "
                             "stored: unit 1 has no property \"Kelvora:Property:Contents\"\n",
                  .absent = {"two.png", "two-a.png"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
