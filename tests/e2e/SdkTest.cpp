//===- tests/e2e/SdkTest.cpp - A part built outside, against the SDK ------===//
//
// The build is installed into a staging prefix; the example part's source
// installed with the docs is configured against that prefix with find_package,
// as an outside project would, and built into a parts directory of its own;
// the staged program then makes, draws, clicks, saves and reopens a document
// of the example's kind.
//
//===----------------------------------------------------------------------===//

#include "InstalledSdk.h"

#include "pm/Surface.h"

#include <algorithm>
#include <sstream>

namespace e2e {
namespace {

/// The example part's colours, in the order a click steps through them.
constexpr std::uint32_t kRed = 0xE53935, kOrange = 0xFB8C00, kYellow = 0xFDD835;

std::uint32_t PixelAt(const fs::path& picture, int x, int y) {
  return KvReadPNG(picture).Row(y)[x] & 0xFFFFFF;
}

class SdkTest : public InstalledSdkTest {
protected:
  /// Takes the example part the program ships out of the staged install:
  /// a kind is found once on the parts path, and the copy a test builds
  /// stands in for it.
  void RemoveShippedExample() const {
    for (const char* file : {"FLSHPRT.so", "FLSHPRT.kvpart"})
      ASSERT_TRUE(fs::remove(stage / KELVORA_INSTALL_LIBDIR / "kelvora/parts" / file)) << file;
  }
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
  const std::string sdk = KELVORA_SDK_VERSION;
  const std::string soname = "libkvplatform.so." + sdk.substr(0, sdk.find('.'));
  EXPECT_EQ(fs::read_symlink(lib / soname).string().rfind(soname + ".", 0), 0u);
  // The installed program finds the installed parts by itself.
  RunOptions installed;
  installed.program = stage / "bin/kelvora";
  Outcome kinds = RunKelvora({"kinds"}, installed);
  const std::string parts = (lib / "kelvora/parts").string();
  EXPECT_EQ(kinds.out, "Kelvora:Example:Flash: module FLSHPRT, class FlashPart, in " + parts +
                           "\nKelvora:Kind:Page: module PAGEPRT, class PagePart, in " + parts +
                           "\nTorvo:Kind:Tovel: module STVLPRT, class STovelPart, in " + parts +
                           "\n")
      << kinds.err;
}

// The CMake package takes a request as the program takes a module's stamp:
// the same major version, and a minor version no later than its own.
TEST_F(SdkTest, ThePackageAcceptsTheVersionsWhoseModulesTheProgramLoads) {
  const std::string sdk = KELVORA_SDK_VERSION;
  const int major = std::stoi(sdk), minor = std::stoi(sdk.substr(sdk.find('.') + 1));
  fs::create_directories(dir / "probe");
  WriteFile(dir / "probe/CMakeLists.txt",
            "cmake_minimum_required(VERSION 3.25)\nproject(probe NONE)\n"
            "find_package(Kelvora ${WANTED} CONFIG REQUIRED)\n");
  struct Case {
    std::string wanted;
    bool found;
  };
  const Case cases[] = {
      {sdk, true},
      {std::to_string(major) + ".0", true},
      {std::to_string(major) + "." + std::to_string(minor + 1), false},
      {std::to_string(major + 1) + ".0", false},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir / "probe-build");
    Outcome configured =
        RunCMake({"-S", (dir / "probe").string(), "-B", (dir / "probe-build").string(),
                  "-DCMAKE_PREFIX_PATH=" + stage.string(), "-DWANTED=" + c.wanted});
    EXPECT_EQ(configured.status == 0, c.found) << c.wanted << "\n" << configured.err;
  }
}

TEST_F(SdkTest, APartBuiltAgainstTheInstalledSdkIsMadeDrawnClickedSavedAndReopened) {
  RemoveShippedExample();
  fs::path parts = BuildPart(stage / "share/doc/kelvora/examples/flashpart", dir / "flash-build");
  ASSERT_FALSE(HasFailure());

  RunOptions staged = Staged(dir);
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
                               "draw main reopened.png\n"
                               "clone-into clone.kvd\n"
                               "close\n"
                               "open clone.kvd\n"
                               "draw main cloned.png\n");
  Outcome run = RunKelvora({"run", "flash.kvs"}, staged);
  ASSERT_EQ(run.status, 0) << run.out << run.err;

  // Each frame steps through the colours on its own clicks.
  EXPECT_EQ(PixelAt(dir / "before.png", 20, 20), kRed);
  EXPECT_EQ(PixelAt(dir / "before.png", 200, 200), kRed);
  EXPECT_EQ(PixelAt(dir / "clicked.png", 20, 20), kYellow);
  EXPECT_EQ(PixelAt(dir / "clicked.png", 200, 200), kOrange);
  // The colours were stored with the frames, and copied with a clone.
  EXPECT_EQ(ReadFile(dir / "reopened.png"), ReadFile(dir / "clicked.png"));
  EXPECT_EQ(ReadFile(dir / "cloned.png"), ReadFile(dir / "clicked.png"));

  // The host shows a part of any kind alike: its kind, shapes, view types
  // and presentations, and no colour-box details.
  WriteFile(dir / "kinds.kvs", "new made.kvd kind Kelvora:Example:Flash\n"
                               "window main\n"
                               "frame a in main at 10,10 size 40x30\n"
                               "print\n"
                               "save\n");
  Outcome printed = RunKelvora({"run", "kinds.kvs"}, staged);
  ASSERT_EQ(printed.status, 0) << printed.err;
  EXPECT_NE(printed.out.find("\npart: Kelvora:Example:Flash\n"
                             "window main: 200x150, active\n"
                             "frame main: window main, root, 200x150, part Kelvora:Example:Flash, "
                             "view Kelvora:ViewAs:Frame, presentation unset\n"
                             "frame a: window main, placed at 10,10, 40x30, part "
                             "Kelvora:Example:Flash, view Kelvora:ViewAs:Frame, presentation "
                             "unset\n"),
            std::string::npos)
      << printed.out;
  WriteFile(dir / "expect.kvs", "open made.kvd\nexpect a active\n");
  Outcome expected = RunKelvora({"run", "expect.kvs"}, staged);
  EXPECT_EQ(expected.status, 1);
  EXPECT_EQ(expected.err, "expect.kvs:2: frame a is a frame of a part of kind "
                          "Kelvora:Example:Flash, which offers no colour or activation flags\n");
  Outcome dumped = RunKelvora({"dump", "made.kvd"}, staged);
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  EXPECT_NE(dumped.out.find("is: \"frame a\""), std::string::npos) << dumped.out;
  EXPECT_NE(dumped.out.find("is: \"part Kelvora:Example:Flash\""), std::string::npos);
  EXPECT_EQ(dumped.out.find("colour:"), std::string::npos) << "colour-box details only for it";
}

// kelvora.pc finds its prefix from where it lies, so a staged install gives
// the staged headers and library. With its flags alone, on the compiler's
// defaults, and the manifest written by `kelvora manifest`, the example part
// builds and its parts are made.
TEST_F(SdkTest, APartBuiltWithPkgConfigFlagsAloneIsMade) {
  RunOptions pkgConfig = Tool("/usr/bin/pkg-config");
  pkgConfig.env["PKG_CONFIG_PATH"] = (stage / KELVORA_INSTALL_LIBDIR / "pkgconfig").string();
  Outcome flags = RunKelvora({"--cflags", "--libs", "kelvora"}, pkgConfig);
  ASSERT_EQ(flags.status, 0) << flags.err;
  std::vector<std::string> words;
  std::istringstream in(flags.out);
  for (std::string word; in >> word;)
    words.push_back(word);
  // The headers and library are the staged ones.
  auto wordStarting = [&](const std::string& start) {
    auto found = std::find_if(words.begin(), words.end(),
                              [&](const std::string& word) { return word.starts_with(start); });
    return found == words.end() ? std::string() : found->substr(start.size());
  };
  EXPECT_EQ(fs::weakly_canonical(wordStarting("-I")),
            fs::weakly_canonical(stage / "include/kelvora"));
  EXPECT_EQ(fs::weakly_canonical(wordStarting("-L")),
            fs::weakly_canonical(stage / KELVORA_INSTALL_LIBDIR));

  RemoveShippedExample();
  fs::path parts = dir / "parts";
  fs::create_directories(parts);
  std::vector<std::string> args = {"-shared", "-o", (parts / "FLSHPRT.so").string(),
                                   KELVORA_EXAMPLES_DIR "/flashpart/FlashPart.cpp"};
  args.insert(args.end(), words.begin(), words.end());
  Outcome built = RunKelvora(args, Tool("/usr/bin/g++"));
  ASSERT_EQ(built.status, 0) << built.err;

  RunOptions staged = Staged(dir);
  Outcome written = RunKelvora({"manifest", "FLSHPRT", "--kind", "Kelvora:Example:Flash", "--class",
                                "FlashPart", "--dir", parts.string()},
                               staged);
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_NE(ReadFile(parts / "FLSHPRT.kvpart").find("\nsdk = " KELVORA_SDK_VERSION "\n"),
            std::string::npos);
  // Hidden visibility: the module exports its class's entry alone.
  Outcome checked = RunKelvora({"check-part", (parts / "FLSHPRT.so").string()}, staged);
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  EXPECT_NE(checked.out.find("\nexports: FlashPartNewClass\n"), std::string::npos) << checked.out;

  staged.env["KELVORA_PARTS_PATH"] = parts.string();
  Outcome made = RunKelvora({"new", "flash.kvd", "--kind", "Kelvora:Example:Flash"}, staged);
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(made.out.starts_with("new flash.kvd: a part of kind Kelvora:Example:Flash\n"))
      << made.out;
}

// What a packager installs besides the SDK: the licence and format with the
// docs, the man page, and a bash completion that knows the installed
// program's subcommands and options.
TEST_F(SdkTest, InstallHoldsTheDocsManPageAndAWorkingCompletion) {
  for (const char* file : {"share/doc/kelvora/LICENSE", "share/doc/kelvora/FORMAT.md",
                           "share/doc/kelvora/PERFORMANCE.md", "share/doc/kelvora/RELIABILITY.md",
                           "share/doc/kelvora/SDK-VERSIONS.md", "share/doc/kelvora/WRITING-A-PART.md",
                           "share/man/man1/kelvora.1.gz"})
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
  EXPECT_EQ(complete("new --kind ''", 3),
            "Kelvora:Example:Flash Kelvora:Kind:Page Torvo:Kind:Tovel\n");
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
      {"manifest --kind ''", 3, "\n"},             // a new kind: none to offer
      {"new -- " + in, 3, a + "\n"},               // -- ends the options ...
      {"new -- --", 3, "\n"},                      // ... so no option follows
      {"help ''", 2, "kinds new show run demo dump view new-part check-part manifest help\n"},
      {"help show ''", 3, "\n"},                   // one subcommand only
      {"nosuch --", 2, "\n"},                      // an unknown subcommand
  };
  for (const Case& c : cases)
    EXPECT_EQ(complete(c.words, c.current), c.offered) << c.words;
}

} // namespace
} // namespace e2e
