//===- tests/framework/PartCatalogTest.cpp - Manifests and the search path -===//
#include "ScratchDirectory.h"
#include "framework/PartCatalog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

const std::string kGood = "# a test part\n"
                          "format = 1\n"
                          "  kind=Test:Kind:Good  \n"
                          "\n"
                          "module = GOODPRT\n"
                          "class = GoodPart\n";

TEST(PartCatalogTest, AManifestGivesItsKindModuleAndClass) {
  PartKind kind = ParsePartManifest("parts/GOODPRT.kvpart", "parts", kGood);
  EXPECT_EQ(kind.kind, "Test:Kind:Good");
  EXPECT_EQ(kind.moduleName, "GOODPRT");
  EXPECT_EQ(kind.className, "GoodPart");
  EXPECT_EQ(kind.directory, "parts");
  EXPECT_EQ(kind.manifest, "parts/GOODPRT.kvpart");
}

TEST(PartCatalogTest, ABadManifestIsOneErrorSayingWhatIsWrong) {
  const std::string body = "kind = K\nmodule = GOODPRT\nclass = C\n";
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"no format", body, "GOODPRT.kvpart: the key format is missing"},
      {"format 2", "format = 2\n" + body,
       "GOODPRT.kvpart: unknown format '2' (expected format = 1)"},
      {"no class", "format = 1\nkind = K\nmodule = GOODPRT\n",
       "GOODPRT.kvpart: the key class is missing"},
      {"unknown key", "format = 1\n" + body + "colour = red\n",
       "GOODPRT.kvpart:5: unknown key 'colour' (the keys are format, kind, module, class)"},
      {"key twice", "format = 1\nformat = 1\n" + body,
       "GOODPRT.kvpart:2: the key format is given twice"},
      {"no equals", "format = 1\nkind K\n", "GOODPRT.kvpart:2: expected key = value"},
      {"kind with a blank", "format = 1\nkind = A Kind\nmodule = GOODPRT\nclass = C\n",
       "GOODPRT.kvpart: bad kind 'A Kind'"},
      {"empty kind", "format = 1\nkind =\nmodule = GOODPRT\nclass = C\n",
       "GOODPRT.kvpart: bad kind ''"},
      {"kind too long",
       "format = 1\nkind = " + std::string(kMaxKindLength + 1, 'k') +
           "\nmodule = GOODPRT\nclass = C\n",
       "GOODPRT.kvpart: bad kind"},
      {"module a path", "format = 1\nkind = K\nmodule = ../GOODPRT\nclass = C\n",
       "GOODPRT.kvpart: bad module name '../GOODPRT'"},
      {"class not plain", "format = 1\nkind = K\nmodule = GOODPRT\nclass = 1C\n",
       "GOODPRT.kvpart: bad class name '1C'"},
      {"module not the file's", "format = 1\nkind = K\nmodule = OTHER\nclass = C\n",
       "GOODPRT.kvpart: the module OTHER is not the manifest's name GOODPRT"},
      {"too long", kGood + std::string(kMaxManifestBytes, '#'),
       "GOODPRT.kvpart: longer than 4096 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParsePartManifest("GOODPRT.kvpart", ".", c.text);
      ADD_FAILURE() << "accepted";
    } catch (const PartManifestError& error) {
      EXPECT_EQ(std::string(error.what()).substr(0, c.message.size()), c.message) << error.what();
    }
  }
}

class PartCatalogScanTest : public ::testing::Test {
protected:
  /// A manifest for `module` making `kind`, and (unless `withModule` is
  /// false) an empty module file beside it.
  std::string Install(const std::string& directory, const std::string& module,
                      const std::string& kind, bool withModule = true) {
    fs::create_directories(root / directory);
    std::ofstream(root / directory / (module + ".kvpart"))
        << "format = 1\nkind = " << kind << "\nmodule = " << module << "\nclass = C\n";
    if (withModule)
      std::ofstream(root / directory / (module + ".so"));
    return (root / directory).string();
  }

  std::string ScanError(const std::vector<std::string>& path) {
    try {
      PartCatalog::Scan(path);
    } catch (const PartManifestError& error) { return error.what(); }
    return "no error";
  }

  ScratchDirectory scratch;
  const fs::path& root = scratch.Path();
};

TEST_F(PartCatalogScanTest, FindsEveryKindAlongThePathAndPassesOverMissingDirectories) {
  std::string a = Install("a", "APRT", "Test:A");
  Install("a", "BPRT", "Test:B");
  std::string c = Install("c", "CPRT", "Test:C");
  PartCatalog catalog = PartCatalog::Scan({a, (root / "missing").string(), c});
  std::vector<PartKind> kinds = catalog.Kinds();
  ASSERT_EQ(kinds.size(), 3u);
  EXPECT_EQ(kinds[0].kind, "Test:A");
  ASSERT_NE(catalog.Find("Test:C"), nullptr);
  EXPECT_EQ(catalog.Find("Test:C")->directory, c);
  EXPECT_EQ(catalog.Find("Test:C")->moduleName, "CPRT");
  EXPECT_EQ(catalog.Find("Test:D"), nullptr);
  EXPECT_TRUE(PartCatalog::Scan({}).Kinds().empty());
}

TEST_F(PartCatalogScanTest, AKindOrModuleFoundTwiceOrAMissingModuleIsAnError) {
  std::string a = Install("a", "APRT", "Test:A");
  std::string sameKind = Install("b", "OTHERPRT", "Test:A");
  std::string sameModule = Install("m", "APRT", "Test:M");
  std::string noModule = Install("n", "NPRT", "Test:N", false);
  EXPECT_EQ(ScanError({a, sameKind}), "part kind Test:A is found twice: in " + a +
                                          "/APRT.kvpart and in " + sameKind + "/OTHERPRT.kvpart");
  EXPECT_EQ(ScanError({a, sameModule}), "part module APRT is found twice: in " + a +
                                            "/APRT.kvpart and in " + sameModule + "/APRT.kvpart");
  EXPECT_EQ(ScanError({noModule}),
            noModule + "/NPRT.kvpart: its module " + noModule + "/NPRT.so is missing");
}

} // namespace
