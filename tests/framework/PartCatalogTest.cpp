//===- tests/framework/PartCatalogTest.cpp - Manifests and the search path -===//
#include "ScratchDirectory.h"
#include "framework/PartCatalog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Checks how manifest text becomes a PartKind and how a list of directories becomes a PartCatalog.
// The first tests pass text straight to ParsePartManifest and look at the fields, the SDK version
// rule and the messages. The fixture's tests write manifests and module files under a scratch
// directory, scan them and look at the kinds and warnings. A broken manifest raises from the
// parser but only costs a warning in a scan, whereas a kind or module found twice stops the scan.
// kGood is valid, has no sdk line and ends in a newline, so a test can append one more line to it.
const std::string kGood = "# a test part\n"
                          "format = 1\n"
                          "  kind=Test:Kind:Good  \n"
                          "\n"
                          "module = GOODPRT\n"
                          "class = GoodPart\n";

TEST(PartCatalogTest, AManifestGivesItsKindModuleAndClass) {
  // The untidy parts of kGood are deliberate: a comment, an empty line, blanks around the kind and
  // no blanks around its equals sign must leave the values unchanged.
  PartKind kind = ParsePartManifest("parts/GOODPRT.kvpart", "parts", kGood);
  EXPECT_EQ(kind.kind, "Test:Kind:Good");
  EXPECT_EQ(kind.moduleName, "GOODPRT");
  EXPECT_EQ(kind.className, "GoodPart");
  EXPECT_EQ(kind.directory, "parts");
  EXPECT_EQ(kind.manifest, "parts/GOODPRT.kvpart");
  EXPECT_EQ(kind.sdk, kFirstSdkVersion) << "a manifest without a stamp is of the first SDK";
  // The minor version is a decimal number, not a fraction or an octal one: 0345 reads as 345, so
  // its leading zero is lost.
  EXPECT_EQ(ParsePartManifest("GOODPRT.kvpart", ".", kGood + "sdk = 12.0345\n").sdk,
            (SdkVersion{12, 345}));
}

// A module runs on the platform of its own major version and the same or a
// later minor one.
TEST(PartCatalogTest, AModuleLoadsOnlyOnItsMajorVersionFromItsMinorVersionOn) {
  struct Case {
    SdkVersion built, platform;
    bool loadable;
  };
  // The major versions must be equal whichever is larger, so 1.0 on 0.9 and 0.9 on 1.0 are both
  // refused. Within one major version only a larger built minor fails, as 0.2 does on 0.1.
  const Case cases[] = {
      {{0, 1}, {0, 1}, true},  {{0, 1}, {0, 3}, true},  {{0, 2}, {0, 1}, false},
      {{1, 0}, {0, 9}, false}, {{0, 9}, {1, 0}, false}, {{2, 4}, {2, 7}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsLoadableOn(c.built, c.platform), c.loadable)
        << FormatSdkVersion(c.built) << " on " << FormatSdkVersion(c.platform);
}

// SDK 1.1 added the embedding calls at the ends of the frame's and the
// draft's tables: modules built against 1.0 keep loading.
TEST(PartCatalogTest, TheSdkIsOneOneAndLoadsModulesBuiltWithOneZero) {
  // The version is written out here on purpose: raising the platform's SDK version fails this line
  // until the test is looked at again.
  EXPECT_EQ(FormatSdkVersion(PlatformSdkVersion()), "1.1");
  PartKind earlier = ParsePartManifest(
      "p/XPRT.kvpart", "p", "format = 1\nkind = K\nmodule = XPRT\nclass = X\nsdk = 1.0\n");
  // An empty description means that the module can be loaded; here the majors are both 1 and the
  // built minor 0 is not above 1.
  EXPECT_EQ(DescribeUnloadableModule(earlier), "");
}

TEST(PartCatalogTest, AStaleModuleIsDescribedWithBothVersions) {
  // The next major version is refused whatever the platform's minor version is, so the test holds
  // after the SDK version is raised. With platform 1.1 this gives 2.0.
  SdkVersion next{PlatformSdkVersion().major + 1, 0};
  PartKind stale = ParsePartManifest(
      "p/XPRT.kvpart", "p",
      "format = 1\nkind = K\nmodule = XPRT\nclass = X\nsdk = " + FormatSdkVersion(next) + "\n");
  const std::string platform = FormatSdkVersion(PlatformSdkVersion());
  EXPECT_EQ(DescribeUnloadableModule(stale),
            "part module XPRT (p/XPRT.kvpart) was built with SDK " + FormatSdkVersion(next) +
                ", and this program's SDK is " + platform + ": rebuild it against SDK " + platform);
  // A stale kind still parses and can be listed; the listing carries the warning, and the refusal
  // to make its parts is only announced here.
  EXPECT_EQ(DescribePartKind(stale), "K: module XPRT, class X, in p (warning: built with SDK " +
                                         FormatSdkVersion(next) + ", this program's is " +
                                         platform + ": its parts cannot be made)");
  // Only the stamp changes, which shows that both texts are worked out from the sdk field at the
  // time of the call.
  stale.sdk = PlatformSdkVersion();
  EXPECT_EQ(DescribeUnloadableModule(stale), "");
  EXPECT_EQ(DescribePartKind(stale), "K: module XPRT, class X, in p");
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
       "GOODPRT.kvpart:5: unknown key 'colour' (the keys are format, kind, module, class, sdk)"},
      {"sdk twice", "format = 1\n" + body + "sdk = 0.1\nsdk = 0.1\n",
       "GOODPRT.kvpart:6: the key sdk is given twice"},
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
      {"sdk without a minor version", kGood + "sdk = 1\n", "GOODPRT.kvpart: bad sdk '1'"},
      {"sdk with a sign", kGood + "sdk = -1.0\n", "GOODPRT.kvpart: bad sdk '-1.0'"},
      {"sdk with three parts", kGood + "sdk = 1.2.3\n", "GOODPRT.kvpart: bad sdk '1.2.3'"},
      {"sdk too large", kGood + "sdk = 1.10000\n", "GOODPRT.kvpart: bad sdk '1.10000'"},
      {"too long", kGood + std::string(kMaxManifestBytes, '#'),
       "GOODPRT.kvpart: longer than 4096 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParsePartManifest("GOODPRT.kvpart", ".", c.text);
      // Reached only when nothing was raised. It records the failure without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const PartManifestError& error) {
      // Only the beginning is compared, so a case may give a shortened message, as the one with
      // the overlong kind does. A message shorter than expected still fails.
      EXPECT_EQ(std::string(error.what()).substr(0, c.message.size()), c.message) << error.what();
    }
  }
}

// Builds search paths on disk for PartCatalog::Scan. Install writes one manifest per call, and the
// directory it returns serves both as a path entry and as the start of the expected messages.
class PartCatalogScanTest : public ::testing::Test {
protected:
  /// A manifest for `module` making `kind`, and (unless `withModule` is
  /// false) an empty module file beside it.
  std::string Install(const std::string& directory, const std::string& module,
                      const std::string& kind, bool withModule = true) {
    // Succeeds when the directory already exists, so several calls can fill the same one.
    fs::create_directories(root / directory);
    // The stream is a temporary that closes at the end of the statement, so the manifest is fully
    // written before a scan reads it.
    std::ofstream(root / directory / (module + ".kvpart"))
        << "format = 1\nkind = " << kind << "\nmodule = " << module << "\nclass = C\n";
    // An empty file is enough, because a scan looks for the module beside its manifest without
    // loading it.
    if (withModule)
      std::ofstream(root / directory / (module + ".so"));
    return (root / directory).string();
  }

  // Gives the message of a failed scan, or a fixed text when nothing is raised, so that a
  // comparison with an expected message fails readably. Other exception types pass through.
  std::string ScanError(const std::vector<std::string>& path) {
    try {
      PartCatalog::Scan(path);
    } catch (const PartManifestError& error) { return error.what(); }
    return "no error";
  }

  ScratchDirectory scratch;
  // Initialised from scratch, so it has to stay declared after it.
  const fs::path& root = scratch.Path();
};

TEST_F(PartCatalogScanTest, FindsEveryKindAlongThePathAndPassesOverMissingDirectories) {
  std::string a = Install("a", "APRT", "Test:A");
  Install("a", "BPRT", "Test:B");
  std::string c = Install("c", "CPRT", "Test:C");
  // The missing directory stands between the two real ones, so finding Test:C shows that the scan
  // goes on after it.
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

// Each pair of directories shares just one thing, the kind or the module name, so the two checks
// are told apart. The message names the manifest of the earlier path entry first.
TEST_F(PartCatalogScanTest, AKindOrModuleFoundTwiceIsAnError) {
  std::string a = Install("a", "APRT", "Test:A");
  std::string sameKind = Install("b", "OTHERPRT", "Test:A");
  std::string sameModule = Install("m", "APRT", "Test:M");
  EXPECT_EQ(ScanError({a, sameKind}), "part kind Test:A is found twice: in " + a +
                                          "/APRT.kvpart and in " + sameKind + "/OTHERPRT.kvpart");
  EXPECT_EQ(ScanError({a, sameModule}), "part module APRT is found twice: in " + a +
                                            "/APRT.kvpart and in " + sameModule + "/APRT.kvpart");
}

// A broken manifest costs its own kind only, and says so once.
TEST_F(PartCatalogScanTest, ABrokenManifestIsSkippedWithOneWarningAndTheOthersLoad) {
  std::string a = Install("a", "APRT", "Test:A");
  Install("a", "NPRT", "Test:N", false);
  Install("a", "ZPRT", "Test:Z");
  // Both module and class are absent, but the warning names just the module: one manifest gives
  // one warning.
  std::ofstream(root / "a/BPRT.kvpart") << "format = 1\nkind = Test:B\n";
  std::string b = Install("b", "CPRT", "Test:C");
  PartCatalog catalog = PartCatalog::Scan({a, b});
  CheckInvariants(catalog);
  std::vector<std::string> kinds;
  for (const PartKind& kind : catalog.Kinds())
    kinds.push_back(kind.kind);
  // The kinds are in order of their names, not of the path: Test:C comes from the second directory
  // yet stands before Test:Z from the first.
  EXPECT_EQ(kinds, (std::vector<std::string>{"Test:A", "Test:C", "Test:Z"}));
  EXPECT_EQ(catalog.Warnings(),
            (std::vector<std::string>{a + "/BPRT.kvpart: the key module is missing; skipped",
                                      a + "/NPRT.kvpart: its module " + a +
                                          "/NPRT.so is missing; skipped"}));
}

} // namespace
