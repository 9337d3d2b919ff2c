//===- tests/e2e/PartKindsTest.cpp - Manifests as the program reads them --===//
//
// A parts folder with one broken manifest still gives every other kind, and
// the program says which manifest it skipped; a module built with another
// SDK is listed with a warning.
//
//===----------------------------------------------------------------------===//

#include "KelvoraRun.h"
#include "Setups.h"

namespace e2e {
namespace {

class PartKindsTest : public E2ETest {};

/// The shipped kinds that sort before the test's own: the example and the page.
const std::string kExampleAndPageLines =
    "Kelvora:Example:Flash: module FLSHPRT, class FlashPart, in " KELVORA_PARTS_DIR "\n"
    "Kelvora:Kind:Page: module PAGEPRT, class PagePart, in " KELVORA_PARTS_DIR "\n";
// Kept apart from the two lines above because the listing is sorted by kind: Kelvora, then Test,
// then Torvo. The test's own kinds fall between the two strings.
const std::string kTovelLine =
    "Torvo:Kind:Tovel: module STVLPRT, class STovelPart, in " KELVORA_PARTS_DIR "\n";
// The folder is printed as --parts-dir gave it, so it stays relative here.
const std::string kGoodLine = "Test:Kind:Good: module GOODPRT, class Good, in parts\n";

// Each round puts one good and one faulty manifest in the same folder. The good kind has to be
// listed as if the other were not there, and the fault costs a warning but not the exit status.
TEST_F(PartKindsTest, ABrokenManifestIsOneWarningAndEveryOtherKindLoads) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files; ///< beside a good manifest in parts/
    std::string warning;
  };
  const std::string bad = "format = 1\nkind = Test:Kind:Bad\nmodule = BADPRT\nclass = Bad\n";
  // Only the first row leaves out BADPRT.so; the others supply an empty one so that the missing
  // module is not what gets reported. In the last row the bytes 0x1b and 0x9b must each come out
  // as a question mark, so a manifest cannot send control codes to the terminal. That literal is
  // split after \x9b because a hex escape would otherwise take in the digits 31.
  const Case cases[] = {
      {"module missing",
       {{"BADPRT.kvpart", bad}},
       "parts/BADPRT.kvpart: its module parts/BADPRT.so is missing"},
      {"unknown key",
       {{"BADPRT.kvpart", bad + "colour = red\n"}, {"BADPRT.so", ""}},
       "parts/BADPRT.kvpart:5: unknown key 'colour'"},
      {"bad stamp",
       {{"BADPRT.kvpart", bad + "sdk = new\n"}, {"BADPRT.so", ""}},
       "parts/BADPRT.kvpart: bad sdk 'new'"},
      {"control characters",
       {{"BADPRT.kvpart", "format = 1\nkind = \x1b[2J\x9b"
                          "31m\nmodule = BADPRT\nclass = Bad\n"},
        {"BADPRT.so", ""}},
       "parts/BADPRT.kvpart: bad kind '?[2J?31m'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the last round's files; a BADPRT.so left over would hide the missing module if the
    // rows were put in another order.
    fs::remove_all(dir / "parts");
    // Stamped with this program's own SDK version, so its line in the listing carries no warning.
    std::map<std::string, std::string> files = {
        {"parts/GOODPRT.kvpart",
         "format = 1\nkind = Test:Kind:Good\nmodule = GOODPRT\nclass = Good\nsdk = " KELVORA_SDK_VERSION
         "\n"},
        {"parts/GOODPRT.so", ""}};
    for (const auto& [name, text] : c.files)
      files["parts/" + name] = text;
    Files(files)(dir);
    Outcome kinds = RunKelvora({"kinds", "--parts-dir", "parts"}, In(dir));
    EXPECT_EQ(kinds.status, 0) << kinds.err;
    // The whole listing is compared, which also proves that the faulty kind is not in it.
    EXPECT_EQ(kinds.out, kExampleAndPageLines + kGoodLine + kTovelLine);
    // 18 is the length of "kelvora: warning: ". Only the start is compared, so more detail may
    // follow the expected text; the next check fixes how the line ends.
    EXPECT_EQ(kinds.err.substr(0, 18 + c.warning.size()), "kelvora: warning: " + c.warning);
    EXPECT_TRUE(kinds.err.ends_with("; skipped\n")) << kinds.err;
    EXPECT_EQ(LineCount(kinds.err), 1) << kinds.err;
  }
}

// Unlike a broken manifest, one with a foreign stamp keeps its place in the listing, and the
// warning is part of its line on standard output. An empty file is enough as the module, since a
// listing must work without loading it.
TEST_F(PartKindsTest, AModuleOfAnotherSdkIsListedWithAWarning) {
  Files({{"parts/XPRT.kvpart",
          "format = 1\nkind = Test:Kind:X\nmodule = XPRT\nclass = X\nsdk = 9999.3\n"},
         {"parts/XPRT.so", ""}})(dir);
  Outcome kinds = RunKelvora({"kinds", "--parts-dir", "parts"}, In(dir));
  EXPECT_EQ(kinds.status, 0) << kinds.err;
  EXPECT_EQ(kinds.out, kExampleAndPageLines +
                           "Test:Kind:X: module XPRT, class X, in parts (warning: built with SDK "
                           "9999.3, this program's is " KELVORA_SDK_VERSION
                           ": its parts cannot be made)\n" +
                           kTovelLine);
}

// check-part reads a module as the loader would, without loading it: one
// line per finding, and exit status 1 with one error line when the loader
// would refuse it.
TEST_F(PartKindsTest, CheckPartSaysWhatTheLoaderWillThinkOfAModule) {
  // Three stages of one manifest: this one lacks its class, the next lacks only the SDK stamp, and
  // the last is complete. Rows extend whichever stage has the gap they need.
  const std::string manifest = "format = 1\nkind = Test:Kind:X\nmodule = XPRT\n";
  const std::string unstamped = manifest + "class = STovelPart\n";
  const std::string good = unstamped + "sdk = " KELVORA_SDK_VERSION "\n";
  struct Case {
    const char* name;
    std::string manifest; ///< XPRT.kvpart, none when empty
    bool realModule;      ///< XPRT.so is the colour-box part's module, else a text file
    std::string finding;  ///< one whole line of standard output
    // Separate from the finding, because a finding need not be a refusal: a kind that is not on
    // the search path is reported, yet the module passes.
    bool refused;
  };
  // The real module is the colour-box part's under another file name. It exports
  // STovelPartNewClass, so the class STovelPart is found in it and the class Other is not. Each
  // row looks for one line only, though the program prints several for a module.
  const Case cases[] = {
      {"sound", good, true,
       "sdk: built with SDK " KELVORA_SDK_VERSION ", this program's is " KELVORA_SDK_VERSION
       ": loadable",
       false},
      {"no stamp reads as the first SDK", unstamped, true,
       "sdk: built with SDK 0.1, this program's is " KELVORA_SDK_VERSION
       ": refused (the major versions must match, and the module's minor version be no later)",
       true},
      {"entry", good, true, "entry: STovelPartNewClass is exported", false},
      {"exports", good, true,
       "exports: STovelPartCClassData, STovelPartClassData, STovelPartNewClass", false},
      {"new kind", good, true,
       "kind Test:Kind:X: not on the search path (" KELVORA_PARTS_DIR
       " and /nonexistent-kelvora-e2e-home/.local/lib/kelvora/parts); put the module and its "
       "manifest in one of them, or use --parts-dir",
       false},
      {"stale", unstamped + "sdk = 9999.0\n", true,
       "sdk: built with SDK 9999.0, this program's is " KELVORA_SDK_VERSION
       ": refused (the major versions must match, and the module's minor version be no later)",
       true},
      {"no manifest", "", true,
       "manifest: XPRT.kvpart is missing (write it with kelvora_part() or kelvora manifest)", true},
      {"broken manifest", manifest, true, "manifest: XPRT.kvpart: the key class is missing", true},
      {"no entry", manifest + "class = Other\n", true,
       "entry: OtherNewClass is not exported, so class Other cannot be built (declare it extern "
       "\"C\" with default visibility)",
       true},
      {"not a library", good, false,
       "exports: XPRT.so: not a 64-bit little-endian ELF shared library", true},
      {"kind found twice",
       "format = 1\nkind = Torvo:Kind:Tovel\nmodule = XPRT\nclass = STovelPart\n", true,
       "kind Torvo:Kind:Tovel: also made by " KELVORA_PARTS_DIR
       "/STVLPRT.kvpart on the search path: a kind found twice is refused",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before the file is written again. On a symlink, remove takes away the link and
    // leaves its target; writing the text file through a link left by an earlier row would
    // overwrite the shipped module instead. Creating a link over an existing name would throw. In
    // the first round there is nothing to remove, which is no error.
    fs::remove(dir / "XPRT.so");
    // The row without a manifest depends on this, since the row before it leaves one behind.
    fs::remove(dir / "XPRT.kvpart");
    if (c.realModule)
      fs::create_symlink(fs::path(KELVORA_PARTS_DIR) / "STVLPRT.so", dir / "XPRT.so");
    else
      WriteFile(dir / "XPRT.so", "not a library\n");
    if (!c.manifest.empty())
      WriteFile(dir / "XPRT.kvpart", c.manifest);
    Outcome checked = RunKelvora({"check-part", "XPRT.so"}, In(dir));
    EXPECT_EQ(checked.status, c.refused ? 1 : 0) << checked.err;
    EXPECT_TRUE(checked.out.starts_with("module XPRT: XPRT.so\n")) << checked.out;
    // The newline put in front lets a finding match on the first line as well, and the newlines
    // around it make it match a whole line and not a piece of a longer one.
    EXPECT_NE(("\n" + checked.out).find("\n" + c.finding + "\n"), std::string::npos) << checked.out;
    // Findings go to standard output and the verdict to standard error, which has to be empty when
    // the module is accepted.
    EXPECT_EQ(checked.err,
              c.refused ? "kelvora: XPRT.so: the program would refuse this module\n" : "");
  }
}

} // namespace
} // namespace e2e
