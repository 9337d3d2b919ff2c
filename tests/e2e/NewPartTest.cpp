//===- tests/e2e/NewPartTest.cpp - The part scaffold, kelvora new-part ----===//
//
// A project written by the installed program's `new-part` builds against the
// installed SDK, and the commands its README gives make a document of its
// kind and run its session script at once. Names, kinds and directories the
// scaffold cannot use are refused on one line, with nothing written.
//
//===----------------------------------------------------------------------===//

#include "InstalledSdk.h"

#include "pm/Surface.h"

namespace e2e {
namespace {

/// The colour the scaffold's part fills its frames with.
constexpr std::uint32_t kFill = 0x1E88E5;

// The mask drops the top eight bits of the pixel, leaving the 24-bit colour that kFill is written
// as: 0xFF1E88E5 becomes 0x1E88E5. The picture is read again on each call.
std::uint32_t PixelAt(const fs::path& picture, int x, int y) {
  return KvReadPNG(picture).Row(y)[x] & 0xFFFFFF;
}

using NewPartTest = InstalledSdkTest;

// The stages build on one another: the scaffold is written, built, listed, used to make a
// document, and then run through its script. A stage that the next cannot do without is therefore
// asserted, while details along the way are only expected.
TEST_F(NewPartTest, AProjectItWritesBuildsAndItsReadmeCommandsWorkAtOnce) {
  fs::path project = dir / "dot";
  fs::create_directory(project); // an empty directory is taken
  Outcome written =
      RunKelvora({"new-part", "DotPart", "--kind", "Test:Kind:Dot", "--dir", project.string()},
                 Staged(dir));
  ASSERT_EQ(written.status, 0) << written.err;
  for (const char* file : {"DotPart.cpp", "CMakeLists.txt", "README.md", "DotPart.kvs"})
    EXPECT_TRUE(fs::is_regular_file(project / file)) << file;

  fs::path parts = BuildPart(project, project / "build");
  // A fatal assertion inside a helper leaves only the helper, so the test has to ask for itself
  // whether to go on. A file found missing in the loop above stops it here too.
  ASSERT_FALSE(HasFailure());
  // From here on the commands are given the project as their directory, since build/parts and the
  // DotPart files are written relative to it.
  Outcome kinds = RunKelvora({"kinds", "--parts-dir", "build/parts"}, Staged(project));
  // The newline at the end of the searched text matters: a kind built with another SDK is listed
  // with a warning after its folder, and would not match.
  EXPECT_NE(kinds.out.find("Test:Kind:Dot: module DotPart, class DotPart, in build/parts\n"),
            std::string::npos)
      << kinds.out << kinds.err;
  // As README.md says.
  Outcome made = RunKelvora(
      {"new", "DotPart.kvd", "--kind", "Test:Kind:Dot", "--parts-dir", "build/parts"},
      Staged(project));
  ASSERT_EQ(made.status, 0) << made.err;
  Outcome run = RunKelvora({"run", "DotPart.kvs", "--parts-dir", "build/parts"}, Staged(project));
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // The root frame and the placed one are filled, reopened and cloned too.
  for (const char* picture : {"DotPart.png", "DotPart-reopened.png", "DotPart-clone.png"}) {
    // The two points have to lie in the frames as the scaffold's script places them; a change of
    // layout there means choosing them again.
    EXPECT_EQ(PixelAt(project / picture, 200, 200), kFill) << picture;
    EXPECT_EQ(PixelAt(project / picture, 20, 20), kFill) << picture;
  }
  // The two frames are the root and the one the script places, so this shows that the placed frame
  // was saved and read back.
  EXPECT_NE(run.out.find("open DotPart.kvd: 1 window, 2 frames"), std::string::npos) << run.out;
}

// The arguments are all that follows the program's name. The message is the full error output
// without its final newline, which the test adds.
struct Refusal {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string message;
};

class NewPartRefusalTest : public E2ETest, public ::testing::WithParamInterface<Refusal> {};

// The same small directory tree is laid out for every row, though only the two directory rows name
// it. For the others it is a known state, against which anything written would stand out.
TEST_P(NewPartRefusalTest, IsOneLineAndWritesNothing) {
  fs::create_directory(dir / "full");
  WriteFile(dir / "full/keep.txt", "kept");
  WriteFile(dir / "file", "");
  // Relative names such as full and file, and the default place when --dir is absent, are taken
  // from this directory.
  Outcome refused = RunKelvora(GetParam().args, In(dir));
  EXPECT_EQ(refused.status, GetParam().status);
  // Compared whole, so a second line or any extra word fails.
  EXPECT_EQ(refused.err, GetParam().message + "\n");
  EXPECT_EQ(refused.out, "");
  // A project directory left behind by a refused command would be a third entry here. The expected
  // names are in alphabetical order.
  EXPECT_EQ(DirectoryEntries(dir), (std::vector<std::string>{"file", "full"}));
  EXPECT_EQ(DirectoryEntries(dir / "full"), std::vector<std::string>{"keep.txt"});
}

// A std::string and not a literal, because the rows join it to a literal with +, which needs a
// string on one side. Adjacent literals in a row are merged first, so a single + is enough.
const std::string kSeeHelp = " (see kelvora --help)";

// Status 2 goes with a name or kind that cannot be used, and those messages end with the pointer
// to the help. Status 1 goes with a usable command whose directory is already taken, and has no
// such ending. The kind My:${Kind} is refused because CMake would expand ${Kind} as a variable; it
// also splits lists at a semicolon.
INSTANTIATE_TEST_SUITE_P(
    Refusals, NewPartRefusalTest,
    ::testing::Values(
        Refusal{"NameStartingWithADigit", {"new-part", "9Lives"}, 2,
                "kelvora: NAME: \"9Lives\" is not a part name: 1 to 64 letters, digits and '_', "
                "not starting with a digit" + kSeeHelp},
        Refusal{"NameWithAPoint", {"new-part", "Dot.Part"}, 2,
                "kelvora: NAME: \"Dot.Part\" is not a part name: 1 to 64 letters, digits and '_', "
                "not starting with a digit" + kSeeHelp},
        Refusal{"NameReservedToTheCompiler", {"new-part", "Dot__Part"}, 2,
                "kelvora: NAME: \"Dot__Part\" is not a part name: a leading '_' or a '__' is "
                "kept for the compiler" + kSeeHelp},
        Refusal{"Keyword", {"new-part", "class"}, 2,
                "kelvora: NAME: \"class\" is not a part name: C++ or CMake keeps it" + kSeeHelp},
        Refusal{"CMakeTarget", {"new-part", "test"}, 2,
                "kelvora: NAME: \"test\" is not a part name: C++ or CMake keeps it" + kSeeHelp},
        Refusal{"KindWithABlank", {"new-part", "Dot", "--kind", "My Kind"}, 2,
                "kelvora: --kind: bad kind 'My Kind' (1 to 256 printable characters without "
                "blanks)" + kSeeHelp},
        Refusal{"KindCMakeWouldRead", {"new-part", "Dot", "--kind", "My:${Kind}"}, 2,
                "kelvora: --kind: kind \"My:${Kind}\": the characters \" \\ $ ; are not "
                "accepted" + kSeeHelp},
        Refusal{"DirectoryNotEmpty", {"new-part", "Dot", "--dir", "full"}, 1,
                "kelvora: full: exists and is not an empty directory; new-part writes into a new "
                "or empty one (choose another with --dir)"},
        Refusal{"DirectoryIsAFile", {"new-part", "Dot", "--dir", "file"}, 1,
                "kelvora: file: exists and is not an empty directory; new-part writes into a new "
                "or empty one (choose another with --dir)"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
