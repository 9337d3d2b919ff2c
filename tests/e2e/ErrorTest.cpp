//===- tests/e2e/ErrorTest.cpp - Failures, each reported in one line ------===//
//
// Every case runs the program in a fresh directory and checks the exit status,
// that standard error is one line starting with the expected message, that
// files it must not touch keep their bytes, and that nothing it must not make
// appears.
//
//===----------------------------------------------------------------------===//

#include "KelvoraRun.h"

#include "framework/Limits.h"

#include <sqlite3.h>

#include <functional>

namespace e2e {
namespace {

using namespace std::string_literals;

void sql(const fs::path& file, const char* statements) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

using Setup = std::function<void(const fs::path& dir)>;

Setup files(std::map<std::string, std::string> contents) {
  return [contents](const fs::path& dir) {
    for (const auto& [name, bytes] : contents) {
      fs::create_directories((dir / name).parent_path());
      WriteFile(dir / name, bytes);
    }
  };
}
Setup script(const std::string& text) { return files({{"s.kvs", text}}); }
Setup directory(const char* name) {
  return [name](const fs::path& dir) { fs::create_directory(dir / name); };
}
/// Another application's SQLite database.
Setup foreign() {
  return [](const fs::path& dir) {
    sql(dir / "foreign.db", "CREATE TABLE notes(text); INSERT INTO notes VALUES ('mine');");
  };
}
/// A document that has lost its root part.
Setup damaged() {
  return [](const fs::path& dir) {
    ASSERT_EQ(RunKelvora({"new", "damaged.kvd"}, In(dir)).status, 0);
    sql(dir / "damaged.kvd", "DELETE FROM draft WHERE key = 'root_part';");
  };
}
/// A document with two windows, a and b.
Setup twoWindows() {
  return [](const fs::path& dir) {
    WriteFile(dir / "two.kvs", "new two.kvd\nwindow a\nwindow b\nsave\n");
    ASSERT_EQ(RunKelvora({"run", "two.kvs"}, In(dir)).status, 0);
  };
}
Setup both(Setup first, Setup second) {
  return [first, second](const fs::path& dir) {
    first(dir);
    second(dir);
  };
}
Setup nothing() {
  return [](const fs::path&) {};
}

struct ErrorCase {
  const char* name;
  Setup setup;
  std::vector<std::string> args;
  int status;
  std::string message; ///< the start of the one line on standard error
  std::vector<std::string> unchanged = {};
  std::vector<std::string> absent = {};
};

// Test listings name a case by its name, not by its bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

class ErrorTest : public E2ETest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorTest, ReportsOneLineAndLeavesFilesAlone) {
  const ErrorCase& c = GetParam();
  c.setup(dir);
  std::map<std::string, std::string> before;
  for (const std::string& name : c.unchanged)
    before[name] = ReadFile(dir / name);

  Outcome run = RunKelvora(c.args, In(dir));
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.err.substr(0, c.message.size()), c.message) << run.err;
  EXPECT_EQ(LineCount(run.err), 1) << run.err;
  EXPECT_EQ(run.err.back(), '\n');
  for (const std::string& name : c.unchanged)
    EXPECT_EQ(ReadFile(dir / name), before[name]) << name << " was changed";
  for (const std::string& name : c.absent)
    EXPECT_FALSE(fs::exists(dir / name)) << name << " was made";
}

const std::string kXManifest = "format = 1\nkind = Test:Kind:X\nmodule = XPRT\nclass = X\n";

const std::string kTooWide = std::to_string(kMaxWindowSide + 1);
const std::string kBadSize = " (expected WIDTHxHEIGHT, each 1 to " + std::to_string(kMaxWindowSide) + ")";

INSTANTIATE_TEST_SUITE_P(
    Documents, ErrorTest,
    ::testing::Values(
        ErrorCase{"ShowMissingFile", nothing(), {"show", "missing.kvd"}, 1,
                  "kelvora: missing.kvd: no such file\n", {}, {"missing.png"}},
        ErrorCase{"ShowDirectory", directory("sub"), {"show", "sub"}, 1,
                  "kelvora: sub: is a directory\n"},
        ErrorCase{"ShowEmptyFile", files({{"empty.kvd", ""}}), {"show", "empty.kvd"}, 1,
                  "kelvora: empty.kvd: empty file\n", {"empty.kvd"}, {"empty.png"}},
        ErrorCase{"ShowTextFile", files({{"text.kvd", "not a document\n"}}), {"show", "text.kvd"},
                  1, "kelvora: text.kvd: not a SQLite database\n", {"text.kvd"}},
        ErrorCase{"ShowForeignDatabase", foreign(), {"show", "foreign.db"}, 1,
                  "kelvora: foreign.db: not a Kelvora document", {"foreign.db"}, {"foreign.png"}},
        ErrorCase{"ShowDamagedDocument", damaged(), {"show", "damaged.kvd"}, 1,
                  "kelvora: damaged.kvd: damaged document", {"damaged.kvd"}, {"damaged.png"}},
        ErrorCase{"NewOverForeignDatabase", foreign(), {"new", "foreign.db"}, 1,
                  "kelvora: foreign.db: already exists", {"foreign.db"}},
        ErrorCase{"NewForcedOverForeignDatabase", foreign(), {"new", "foreign.db", "--force"}, 1,
                  "kelvora: foreign.db: refusing to overwrite", {"foreign.db"}},
        ErrorCase{"NewForcedOverTextFile", files({{"text.kvd", "notes\n"}}),
                  {"new", "text.kvd", "--force"}, 1, "kelvora: text.kvd: refusing to overwrite",
                  {"text.kvd"}},
        ErrorCase{"NewIntoMissingDirectory", nothing(), {"new", "nowhere/a.kvd"}, 1,
                  "kelvora: nowhere/a.kvd: ", {}, {"nowhere"}},
        ErrorCase{"MissingPartsDirectory", nothing(), {"new", "a.kvd", "--parts-dir", "nowhere"},
                  1, "kelvora: parts directory nowhere: no such directory\n", {}, {"a.kvd"}},
        ErrorCase{"ManifestWithoutItsModule",
                  files({{"parts/XPRT.kvpart", kXManifest}}),
                  {"new", "a.kvd", "--parts-dir", "parts"}, 1,
                  "kelvora: parts/XPRT.kvpart: its module parts/XPRT.so is missing\n", {},
                  {"a.kvd"}},
        ErrorCase{"ManifestWithAnUnknownKey",
                  files({{"parts/XPRT.kvpart", kXManifest + "colour = red\n"},
                         {"parts/XPRT.so", ""}}),
                  {"kinds", "--parts-dir", "parts"}, 1,
                  "kelvora: parts/XPRT.kvpart:5: unknown key 'colour'"},
        ErrorCase{"KindFoundTwice",
                  files({{"parts/XPRT.kvpart", "format = 1\nkind = Torvo:Kind:Tovel\n"
                                               "module = XPRT\nclass = X\n"},
                         {"parts/XPRT.so", ""}}),
                  {"show", "any.kvd", "--parts-dir", "parts"}, 1,
                  "kelvora: part kind Torvo:Kind:Tovel is found twice: in " KELVORA_PARTS_DIR
                  "/STVLPRT.kvpart and in parts/XPRT.kvpart\n"},
        ErrorCase{"KindNotInstalled", nothing(), {"new", "a.kvd", "--kind", "Nope:Kind"}, 1,
                  "kelvora: part kind Nope:Kind is not installed: looked in " KELVORA_PARTS_DIR,
                  {}, {"a.kvd"}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ErrorTest,
    ::testing::Values(
        ErrorCase{"SizeWithZero", nothing(), {"new", "a.kvd", "--size", "0x10"}, 2,
                  "kelvora: --size: bad size '0x10'" + kBadSize, {}, {"a.kvd"}},
        ErrorCase{"SizeWithoutHeight", nothing(), {"new", "a.kvd", "--size", "10x"}, 2,
                  "kelvora: --size: bad size '10x'" + kBadSize, {}, {"a.kvd"}},
        ErrorCase{"SizeNotANumber", nothing(), {"new", "a.kvd", "--size", "abc"}, 2,
                  "kelvora: --size: bad size 'abc'" + kBadSize, {}, {"a.kvd"}},
        ErrorCase{"SizeTooLarge", nothing(), {"new", "a.kvd", "--size", kTooWide + "x10"}, 2,
                  "kelvora: --size: bad size '" + kTooWide + "x10'" + kBadSize, {}, {"a.kvd"}},
        ErrorCase{"NegativeTraceLevel", nothing(), {"new", "a.kvd", "--trace-level", "-1"}, 2,
                  "kelvora: --trace-level: bad number '-1'", {}, {"a.kvd"}},
        ErrorCase{"NoSubcommand", nothing(), {"--quiet"}, 2,
                  "kelvora: a subcommand is required: kinds, new, show, run, demo"},
        ErrorCase{"UnknownSubcommand", nothing(), {"frobnicate"}, 2,
                  "kelvora: unknown subcommand frobnicate; the subcommands are kinds, new, show"},
        ErrorCase{"MissingDocument", nothing(), {"show"}, 2, "kelvora: "},
        ErrorCase{"UnknownOption", nothing(), {"new", "a.kvd", "--colour"}, 2,
                  "kelvora: new: unknown option --colour (see kelvora --help)\n", {}, {"a.kvd"}},
        ErrorCase{"UnknownOptionBeforeTheSubcommand", nothing(), {"--colour", "new", "a.kvd"}, 2,
                  "kelvora: unknown option --colour (see kelvora --help)\n", {}, {"a.kvd"}},
        ErrorCase{"UnknownSubcommandWithANewline", nothing(), {"frob\nnicate"}, 2,
                  "kelvora: unknown subcommand frob?nicate;"},
        ErrorCase{"ExtraArgument", nothing(), {"new", "a.kvd", "b.kvd"}, 2,
                  "kelvora: new: unexpected argument b.kvd", {}, {"a.kvd", "b.kvd"}},
        ErrorCase{"SeedNotANumber", nothing(), {"new", "a.kvd", "--seed", "-1"}, 2,
                  "kelvora: --seed: bad number '-1'", {}, {"a.kvd"}},
        ErrorCase{"SeveralPicturesOnStandardOutput", twoWindows(), {"show", "two.kvd", "--png", "-"},
                  1, "kelvora: two.kvd: has 2 windows; --png - writes the picture of exactly one\n",
                  {"two.kvd"}, {"two.png", "-", "two-a.png"}},
        ErrorCase{"RunMissingScript", nothing(), {"run", "missing.kvs"}, 1,
                  "kelvora: missing.kvs: no such file\n"},
        ErrorCase{"RunDirectory", directory("sub"), {"run", "sub"}, 1,
                  "kelvora: sub: is a directory\n"},
        ErrorCase{"RunAnEndlessDevice", nothing(), {"run", "/dev/zero"}, 1,
                  "kelvora: /dev/zero: larger than 16 MiB, so not a script\n"},
        ErrorCase{"RunInWithAMistakeMakesNoDirectory", script("new a.kvd\nfrobnicate\n"),
                  {"run", "s.kvs", "--in", "out"}, 1, "s.kvs:2: unknown command 'frobnicate'\n",
                  {}, {"out"}},
        ErrorCase{"RunInAFile", script("new a.kvd\nsave\n"), {"run", "s.kvs", "--in", "s.kvs"},
                  1, "kelvora: s.kvs: cannot make the directory", {"s.kvs"}, {"a.kvd"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Mistakes in a script are found before any command runs: none of these
// scripts saves its document.
INSTANTIATE_TEST_SUITE_P(
    ScriptSyntax, ErrorTest,
    ::testing::Values(
        ErrorCase{"UnknownCommand", script("new u.kvd\nsave\n\nfrobnicate main\n"),
                  {"run", "s.kvs"}, 1, "s.kvs:4: unknown command 'frobnicate'\n", {}, {"u.kvd"}},
        ErrorCase{"SizeWithZero", script("new u.kvd\nsave\nwindow main 0x10\n"), {"run", "s.kvs"},
                  1, "s.kvs:3: bad size '0x10'" + kBadSize + "\n", {}, {"u.kvd"}},
        ErrorCase{"SizeWithoutHeight", script("new u.kvd\nsave\nwindow main 10x\n"),
                  {"run", "s.kvs"}, 1, "s.kvs:3: bad size '10x'" + kBadSize + "\n", {}, {"u.kvd"}},
        ErrorCase{"SizeNotANumber",
                  script("new u.kvd\nsave\nframe f in main at 0,0 size abc\n"), {"run", "s.kvs"},
                  1, "s.kvs:3: bad size 'abc'" + kBadSize + "\n", {}, {"u.kvd"}},
        ErrorCase{"BadPosition", script("new u.kvd\nsave\nclick main 5\n"), {"run", "s.kvs"}, 1,
                  "s.kvs:3: bad position '5'", {}, {"u.kvd"}},
        ErrorCase{"FrameWithoutItsKeywords",
                  script("new u.kvd\nsave\nframe f main 0,0 10x10\n"), {"run", "s.kvs"}, 1,
                  "s.kvs:3: usage: frame F in W at X,Y size WxH", {}, {"u.kvd"}},
        ErrorCase{"FrameWithAnUnknownOption",
                  script("new u.kvd\nsave\nframe f in main at 0,0 size 9x9 colour red\n"),
                  {"run", "s.kvs"}, 1, "s.kvs:3: expected 'view' or 'presentation'", {}, {"u.kvd"}},
        ErrorCase{"UnknownExpectation", script("new u.kvd\nsave\nexpect main shiny\n"),
                  {"run", "s.kvs"}, 1, "s.kvs:3: unknown expectation 'shiny'", {}, {"u.kvd"}},
        ErrorCase{"BadColour", script("new u.kvd\nsave\nexpect main color red\n"),
                  {"run", "s.kvs"}, 1, "s.kvs:3: bad colour 'red'", {}, {"u.kvd"}},
        ErrorCase{"BadName", script("new u.kvd\nsave\nwindow m:1\n"), {"run", "s.kvs"}, 1,
                  "s.kvs:3: bad name 'm:1'", {}, {"u.kvd"}},
        ErrorCase{"ExtraWord", script("new u.kvd\nsave now\n"), {"run", "s.kvs"}, 1,
                  "s.kvs:2: usage: save\n", {}, {"u.kvd"}},
        ErrorCase{"NewWithAWordOtherThanForce", script("new u.kvd forse\nsave\n"),
                  {"run", "s.kvs"}, 1,
                  "s.kvs:1: expected 'force' where 'forse' stands; usage: new DOC [force]\n", {},
                  {"u.kvd", "forse"}},
        ErrorCase{"EmptyPath", script("new u.kvd\nsave-as \"\"\n"), {"run", "s.kvs"}, 1,
                  "s.kvs:2: an empty path\n", {}, {"u.kvd"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Quoted words and what a script's text may hold. A NUL never cuts a path
// short (new a<NUL>b.kvd once made "a"); the line it is on is named.
INSTANTIATE_TEST_SUITE_P(
    ScriptText, ErrorTest,
    ::testing::Values(
        ErrorCase{"NulInAPath", script("new a\0b.kvd\nsave\n"s), {"run", "s.kvs"}, 1,
                  "s.kvs:1: a NUL character: a script is text\n", {}, {"a", "a.kvd"}},
        ErrorCase{"NulInAComment", script("new u.kvd\r\n\r\nsave # \0\n"s), {"run", "s.kvs"},
                  1, "s.kvs:3: a NUL character: a script is text\n", {}, {"u.kvd"}},
        ErrorCase{"UnterminatedQuote", script("new u.kvd\nsave\ndraw main \"a b.png\n"),
                  {"run", "s.kvs"}, 1, "s.kvs:3: a quoted word has no closing '\"'\n", {},
                  {"u.kvd"}},
        ErrorCase{"BackslashEndsTheLine", script("new u.kvd\nsave\ndraw main \"a\\\n"),
                  {"run", "s.kvs"}, 1, "s.kvs:3: a quoted word has no closing '\"'\n", {},
                  {"u.kvd"}},
        ErrorCase{"UnknownEscape", script("new u.kvd\nsave\ndraw main \"a\\nb.png\"\n"),
                  {"run", "s.kvs"}, 1,
                  "s.kvs:3: unknown escape '\\n' in a quoted word (only \\\" and \\\\ are "
                  "known)\n",
                  {}, {"u.kvd"}},
        ErrorCase{"QuoteInsideAWord", script("new u.kvd\nsave\ndraw main a\"b\".png\n"),
                  {"run", "s.kvs"}, 1,
                  "s.kvs:3: a '\"' inside the word 'a\"b\".png': quote the whole word\n", {},
                  {"u.kvd"}},
        ErrorCase{"TextAfterAQuotedWord", script("new u.kvd\nsave\ndraw main \"a\".png\n"),
                  {"run", "s.kvs"}, 1, "s.kvs:3: a quoted word must end at a blank\n", {},
                  {"u.kvd"}},
        ErrorCase{"QuotedNameStillAName", script("new u.kvd\nsave\nwindow \"a b\"\n"),
                  {"run", "s.kvs"}, 1, "s.kvs:3: bad name 'a b'", {}, {"u.kvd"}},
        ErrorCase{"CrOnlyLinesAreLines", script("new u.kvd\rsave\rwindow m:1\r"),
                  {"run", "s.kvs"}, 1, "s.kvs:3: bad name 'm:1'", {}, {"u.kvd"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A command that cannot be done stops the script at its line.
INSTANTIATE_TEST_SUITE_P(
    ScriptCommands, ErrorTest,
    ::testing::Values(
        ErrorCase{"NoDocumentOpen", script("# nothing made yet\nwindow main\n"), {"run", "s.kvs"},
                  1, "s.kvs:2: no document is open\n"},
        ErrorCase{"SecondDocument", script("new a.kvd\nnew b.kvd\n"), {"run", "s.kvs"}, 1,
                  "s.kvs:2: a document is already open: close it first\n"},
        ErrorCase{"NameUsedTwice", script("new a.kvd\nwindow main\nframe main in main at 0,0 size 5x5\n"),
                  {"run", "s.kvs"}, 1, "s.kvs:3: the name main is already used\n"},
        ErrorCase{"UnknownWindow", script("new a.kvd\nwindow main\nclick side 1,1\n"),
                  {"run", "s.kvs"}, 1, "s.kvs:3: no window named side\n"},
        ErrorCase{"UnknownFrame", script("new a.kvd\nwindow main\nexpect ghost active\n"),
                  {"run", "s.kvs"}, 1, "s.kvs:3: no frame named ghost\n"},
        ErrorCase{"RemoveARootFrame", script("new a.kvd\nwindow main\nremove main\n"),
                  {"run", "s.kvs"}, 1, "s.kvs:3: main is the root frame of window main\n"},
        ErrorCase{"OpenATextFile", both(files({{"text.kvd", "text\n"}}), script("open text.kvd\n")),
                  {"run", "s.kvs"}, 1, "s.kvs:1: text.kvd: not a SQLite database\n", {"text.kvd"}},
        ErrorCase{"SaveOverAForeignDatabase",
                  both(foreign(), script("new a.kvd\nwindow main\nsave-as foreign.db\n")),
                  {"run", "s.kvs"}, 1, "s.kvs:3: foreign.db: refusing to overwrite", {"foreign.db"}},
        ErrorCase{"NewOverAnExistingDocument",
                  both(damaged(), script("new damaged.kvd\nwindow main\nsave\n")),
                  {"run", "s.kvs"}, 1,
                  "s.kvs:1: damaged.kvd: already exists (write 'new DOC force' to replace a "
                  "document)\n",
                  {"damaged.kvd"}},
        ErrorCase{"NewOverADanglingLink",
                  [](const fs::path& dir) {
                    fs::create_symlink("nowhere.kvd", dir / "link.kvd");
                    script("new link.kvd\nsave\n")(dir);
                  },
                  {"run", "s.kvs"}, 1, "s.kvs:1: link.kvd: already exists", {}, {"nowhere.kvd"}},
        ErrorCase{"SaveOverAnEmptyFile",
                  both(files({{"empty.kvd", ""}}),
                       script("new empty.kvd force\nwindow main\nsave\n")),
                  {"run", "s.kvs"}, 1, "s.kvs:3: empty.kvd: refusing to overwrite", {"empty.kvd"}},
        ErrorCase{"SaveIntoAMissingDirectory", script("new a.kvd\nsave-as nowhere/a.kvd\n"),
                  {"run", "s.kvs"}, 1, "s.kvs:2: nowhere/a.kvd: ", {}, {"nowhere"}},
        ErrorCase{"CloneOverAForeignDatabase",
                  both(foreign(), script("new a.kvd\nwindow main\nclone-into foreign.db\n")),
                  {"run", "s.kvs"}, 1, "s.kvs:3: foreign.db: refusing to overwrite", {"foreign.db"}},
        ErrorCase{"DrawIntoAMissingDirectory", script("new a.kvd\nwindow main\ndraw main no/a.png\n"),
                  {"run", "s.kvs"}, 1, "s.kvs:3: KvWritePNG: 'no/a.png'", {}, {"no"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
