//===- tests/e2e/SdkTest.cpp - A part built outside, against the SDK ------===//
//
// The build is installed into a staging prefix; the example part under
// examples/flashpart is configured against that prefix with find_package,
// as an outside project would, and built into a parts directory of its own;
// the staged program then makes, draws, clicks, saves and reopens a document
// of the example's kind.
//
//===----------------------------------------------------------------------===//

#include "KelvoraRun.h"

#include "pm/Surface.h"

#include <sstream>

namespace e2e {
namespace {

/// The example part's colours, in the order a click steps through them.
constexpr std::uint32_t kRed = 0xE53935, kOrange = 0xFB8C00, kYellow = 0xFDD835;

Outcome RunCMake(const std::vector<std::string>& args, const RunOptions& base = {}) {
  return RunKelvora(args, Tool(CMAKE_COMMAND, base));
}

std::uint32_t PixelAt(const fs::path& picture, int x, int y) {
  return KvReadPNG(picture).Row(y)[x] & 0xFFFFFF;
}

class SdkTest : public E2ETest {
protected:
  void SetUp() override {
    stage = dir / "stage";
    Outcome installed = RunCMake({"--install", KELVORA_BUILD_DIR, "--prefix", stage.string()});
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  }

  fs::path stage;
};

TEST_F(SdkTest, InstallHoldsTheHeadersPackageAndVersionedLibrary) {
  fs::path lib = stage / KELVORA_INSTALL_LIBDIR;
  for (const fs::path& file :
       {stage / "include/kelvora/kvl/Kelvora.h", stage / "include/kelvora/part/KV_Part.h",
        lib / "cmake/Kelvora/KelvoraConfig.cmake", lib / "cmake/Kelvora/KelvoraPart.cmake",
        lib / "pkgconfig/kelvora.pc", lib / "kelvora/parts/STVLPRT.kvpart"})
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
  // The program and the part modules need the library by its versioned name.
  EXPECT_TRUE(fs::is_symlink(lib / "libkvplatform.so"));
  EXPECT_EQ(fs::read_symlink(lib / "libkvplatform.so.0").string().rfind("libkvplatform.so.0.", 0),
            0u);
  // The installed program finds the installed parts by itself.
  RunOptions installed;
  installed.program = stage / "bin/kelvora";
  Outcome kinds = RunKelvora({"kinds"}, installed);
  EXPECT_EQ(kinds.out, "Torvo:Kind:Tovel: module STVLPRT, class STovelPart, in " +
                           (lib / "kelvora/parts").string() + "\n")
      << kinds.err;
}

TEST_F(SdkTest, APartBuiltAgainstTheInstalledSdkIsMadeDrawnClickedSavedAndReopened) {
  fs::path build = dir / "flash-build";
  Outcome configured =
      RunCMake({"-S", KELVORA_EXAMPLES_DIR "/flashpart", "-B", build.string(),
                "-DCMAKE_PREFIX_PATH=" + stage.string(), "-DCMAKE_BUILD_TYPE=" KELVORA_BUILD_TYPE});
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  Outcome built = RunCMake({"--build", build.string()});
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  fs::path parts = build / "parts";

  RunOptions staged = In(dir);
  staged.program = stage / "bin/kelvora";
  staged.env["KELVORA_PARTS_PATH"] = parts.string();
  Outcome kinds = RunKelvora({"kinds"}, staged);
  EXPECT_NE(kinds.out.find("Kelvora:Example:Flash: module FLSHPRT, class FlashPart, in " +
                           parts.string() + "\n"),
            std::string::npos)
      << kinds.out << kinds.err;

  Outcome made = RunKelvora({"new", "flash.kvd", "--kind", "Kelvora:Example:Flash"}, staged);
  ASSERT_EQ(made.status, 0) << made.err;
  WriteFile(dir / "flash.kvs", "open flash.kvd\n"
                               "frame a in main at 10,10 size 40x30\n"
                               "draw main before.png\n"
                               "click main 20,20\n"
                               "click main 20,20\n"
                               "click main 200,200\n"
                               "draw main clicked.png\n"
                               "save\n"
                               "close\n"
                               "open flash.kvd\n"
                               "draw main reopened.png\n");
  Outcome run = RunKelvora({"run", "flash.kvs"}, staged);
  ASSERT_EQ(run.status, 0) << run.out << run.err;

  // Each frame steps through the colours on its own clicks.
  EXPECT_EQ(PixelAt(dir / "before.png", 20, 20), kRed);
  EXPECT_EQ(PixelAt(dir / "before.png", 200, 200), kRed);
  EXPECT_EQ(PixelAt(dir / "clicked.png", 20, 20), kYellow);
  EXPECT_EQ(PixelAt(dir / "clicked.png", 200, 200), kOrange);
  // The colours were stored with the frames.
  EXPECT_EQ(ReadFile(dir / "reopened.png"), ReadFile(dir / "clicked.png"));
}

// kelvora.pc finds its prefix from where it lies, so a staged install gives
// the staged headers and library: the example part builds with it alone.
TEST_F(SdkTest, PkgConfigGivesWhatAPartIsBuiltWith) {
  RunOptions pkgConfig = Tool("/usr/bin/pkg-config");
  pkgConfig.env["PKG_CONFIG_PATH"] = (stage / KELVORA_INSTALL_LIBDIR / "pkgconfig").string();
  Outcome flags = RunKelvora({"--cflags", "--libs", "kelvora"}, pkgConfig);
  ASSERT_EQ(flags.status, 0) << flags.err;
  // Its words, in order: -I<headers> -L<library> -lkvplatform.
  std::vector<std::string> words;
  std::istringstream in(flags.out);
  for (std::string word; in >> word;)
    words.push_back(word);
  ASSERT_EQ(words.size(), 3u) << flags.out;
  EXPECT_EQ(fs::weakly_canonical(words[0].substr(2)),
            fs::weakly_canonical(stage / "include/kelvora"));
  EXPECT_EQ(fs::weakly_canonical(words[1].substr(2)),
            fs::weakly_canonical(stage / KELVORA_INSTALL_LIBDIR));
  EXPECT_EQ(words[0].substr(0, 2) + words[1].substr(0, 2) + words[2], "-I-L-lkvplatform");

  RunOptions compiler = Tool("/usr/bin/g++");
  std::vector<std::string> args = {"-std=c++20",
                                   "-shared",
                                   "-fPIC",
                                   "-o",
                                   (dir / "FLSHPRT.so").string(),
                                   KELVORA_EXAMPLES_DIR "/flashpart/FlashPart.cpp"};
  args.insert(args.end(), words.begin(), words.end());
  Outcome built = RunKelvora(args, compiler);
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "FLSHPRT.so"));
}

// What a packager installs besides the SDK: the licence and format with the
// docs, the man page, and a bash completion that knows the installed
// program's subcommands and options.
TEST_F(SdkTest, InstallHoldsTheDocsManPageAndAWorkingCompletion) {
  for (const char* file :
       {"share/doc/kelvora/LICENSE", "share/doc/kelvora/FORMAT.md", "share/man/man1/kelvora.1.gz"})
    EXPECT_TRUE(fs::is_regular_file(stage / file)) << file;
  Outcome page = RunKelvora({"-dc", (stage / "share/man/man1/kelvora.1.gz").string()},
                            Tool("/bin/gzip"));
  EXPECT_EQ(page.out, RunKelvora({"--man"}).out) << "the page is the program's own";

  fs::path completion = stage / "share/bash-completion/completions/kelvora";
  fs::path program = stage / "bin/kelvora";
  auto complete = [&](const std::string& words, int current) {
    RunOptions bash = Tool("/bin/bash");
    Outcome run =
        RunKelvora({"-c", "source " + completion.string() + "; COMP_WORDS=(" + program.string() +
                              " " + words + "); COMP_CWORD=" + std::to_string(current) +
                              "; _kelvora " + program.string() + "; echo \"${COMPREPLY[*]}\""},
                   bash);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  };
  EXPECT_TRUE(complete("''", 1).starts_with("kinds new show run demo dump"));
  EXPECT_EQ(complete("d", 1), "demo dump\n");
  EXPECT_EQ(complete("--quiet new --k", 3), "--kind\n");
  EXPECT_EQ(complete("dump --", 2), "--help --json --parts-dir --quiet --trace-level\n");
  EXPECT_EQ(complete("new --kind ''", 3), "Torvo:Kind:Tovel\n");
  // Per subcommand, from the program's table: what each place takes, and
  // nothing a subcommand does not take (the directory holds a.kvd, b.kvs).
  fs::path files = dir / "files";
  fs::create_directories(files);
  WriteFile(files / "a.kvd", "");
  WriteFile(files / "b.kvs", "");
  const std::string a = (files / "a.kvd").string(), b = (files / "b.kvs").string();
  const std::string in = files.string() + "/";
  struct Case {
    std::string words;
    int current;
    std::string offered;
  } cases[] = {
      {"--", 1, "--help --parts-dir --quiet --trace-level --version\n"}, // no --in, --kind
      {"run --", 2, "--help --in --parts-dir --quiet --seed --trace-level\n"},
      {"demo " + in, 2, "\n"},                     // demo takes no document
      {"show " + in, 2, a + "\n"},                 // documents only
      {"run " + in, 2, b + "\n"},                  // scripts only
      {"view --record " + in, 3, b + "\n"},        // the option's own value
      {"new --size 9x9 " + in, 4, a + "\n"},       // past an option's value
      {"new -- " + in, 3, a + "\n"},               // -- ends the options ...
      {"new -- --", 3, "\n"},                      // ... so no option follows
      {"help ''", 2, "kinds new show run demo dump view help\n"},
      {"help show ''", 3, "\n"},                   // one subcommand only
      {"nosuch --", 2, "\n"},                      // an unknown subcommand
  };
  for (const Case& c : cases)
    EXPECT_EQ(complete(c.words, c.current), c.offered) << c.words;
}

} // namespace
} // namespace e2e
