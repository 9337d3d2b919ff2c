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

const std::string kTovelLine =
    "Torvo:Kind:Tovel: module STVLPRT, class STovelPart, in " KELVORA_PARTS_DIR "\n";
const std::string kGoodLine = "Test:Kind:Good: module GOODPRT, class Good, in parts\n";

TEST_F(PartKindsTest, ABrokenManifestIsOneWarningAndEveryOtherKindLoads) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files; ///< beside a good manifest in parts/
    std::string warning;
  };
  const std::string bad = "format = 1\nkind = Test:Kind:Bad\nmodule = BADPRT\nclass = Bad\n";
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
    fs::remove_all(dir / "parts");
    std::map<std::string, std::string> files = {
        {"parts/GOODPRT.kvpart",
         "format = 1\nkind = Test:Kind:Good\nmodule = GOODPRT\nclass = Good\n"},
        {"parts/GOODPRT.so", ""}};
    for (const auto& [name, text] : c.files)
      files["parts/" + name] = text;
    Files(files)(dir);
    Outcome kinds = RunKelvora({"kinds", "--parts-dir", "parts"}, In(dir));
    EXPECT_EQ(kinds.status, 0) << kinds.err;
    EXPECT_EQ(kinds.out, kGoodLine + kTovelLine);
    EXPECT_EQ(kinds.err.substr(0, 18 + c.warning.size()), "kelvora: warning: " + c.warning);
    EXPECT_TRUE(kinds.err.ends_with("; skipped\n")) << kinds.err;
    EXPECT_EQ(LineCount(kinds.err), 1) << kinds.err;
  }
}

TEST_F(PartKindsTest, AModuleOfAnotherSdkIsListedWithAWarning) {
  Files({{"parts/XPRT.kvpart",
          "format = 1\nkind = Test:Kind:X\nmodule = XPRT\nclass = X\nsdk = 9999.3\n"},
         {"parts/XPRT.so", ""}})(dir);
  Outcome kinds = RunKelvora({"kinds", "--parts-dir", "parts"}, In(dir));
  EXPECT_EQ(kinds.status, 0) << kinds.err;
  EXPECT_EQ(kinds.out, "Test:Kind:X: module XPRT, class X, in parts (warning: built with SDK "
                       "9999.3, this program's is " KELVORA_SDK_VERSION
                       ": its parts cannot be made)\n" +
                           kTovelLine);
}

} // namespace
} // namespace e2e
