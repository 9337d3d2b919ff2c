// Loading part modules by module name from a parts directory.

#include "runtime/ModuleLoader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

::testing::AssertionResult raisesMentioning(ModuleLoader& loader, const std::string& module,
                                            const std::string& cls, const std::string& text) {
  // Only ModuleLoadError is caught; another exception type escapes to gtest, which reports it as a
  // failure. A wrong message is put in the result so that the test output shows it.
  try {
    loader.LoadClass(module, cls);
  } catch (const ModuleLoadError& error) {
    if (std::string(error.what()).find(text) != std::string::npos)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "message: " << error.what();
  }
  return ::testing::AssertionFailure() << "nothing raised";
}

TEST(ModuleLoaderTest, BuildsTheClassOfAModuleFoundByName) {
  ModuleLoader loader(KELVORA_TEST_PARTS_DIR);
  SOMClass* cls = loader.LoadClass("STVLPRT", "STovelPart");
  ASSERT_NE(cls, nullptr);
  EXPECT_STREQ(somGetClassName(cls), "STovelPart");
  EXPECT_EQ(loader.LoadClass("STVLPRT", "STovelPart"), cls) << "loaded and built once";
  EXPECT_TRUE(somIsDescendedFrom(cls, somFindClass("KV_Part")));
}

TEST(ModuleLoaderTest, UnloadsOnlyWhenNoObjectLivesAndLoadsCleanlyAgain) {
  ModuleLoader loader(KELVORA_TEST_PARTS_DIR);
  SOMObject* part = somNew(loader.LoadClass("STVLPRT", "STovelPart"));
  EXPECT_FALSE(loader.Unload("STVLPRT")) << "an object of its class is alive";
  // The live object was what blocked Unload. Once it is freed, unloading succeeds and the class
  // can no longer be found by name.
  somFree(part);
  EXPECT_TRUE(loader.Unload("STVLPRT"));
  EXPECT_EQ(somFindClass("STovelPart"), nullptr);
  EXPECT_FALSE(loader.Unload("STVLPRT")) << "not loaded any more";
  SOMClass* again = loader.LoadClass("STVLPRT", "STovelPart");
  ASSERT_NE(again, nullptr);
  // Creating and freeing an object shows that the reloaded class works, not just that a pointer
  // came back.
  somFree(somNew(again));
}

TEST(ModuleLoaderTest, NamesThatAreNotPlainIdentifiersNeverReachTheFileSystem) {
  for (const char* name : {"", "../STVLPRT", "parts/STVLPRT", "STVLPRT.so", "9LIVES", "A B",
                           "/etc/passwd", "\xC3\xA9t\xC3\xA9"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ModuleLoader::IsPlainName(name));
    ModuleLoader loader(KELVORA_TEST_PARTS_DIR);
    // This text separates a refused name from a missing file, whose message says where the loader
    // looked.
    EXPECT_TRUE(raisesMentioning(loader, name, "STovelPart", "is not a module name"));
  }
  EXPECT_TRUE(ModuleLoader::IsPlainName("STVLPRT"));
  // A leading underscore and later digits are allowed, whereas the leading digit of "9LIVES" is
  // not.
  EXPECT_TRUE(ModuleLoader::IsPlainName("_x9"));
}

TEST(ModuleLoaderTest, FailuresSayWhatIsMissingAndWhereTheLoaderLooked) {
  // Constructing a loader on a missing directory does not raise; the error comes from LoadClass.
  ModuleLoader inNowhere("/nonexistent/parts");
  EXPECT_TRUE(raisesMentioning(inNowhere, "STVLPRT", "STovelPart",
                               "parts directory /nonexistent/parts does not exist"));
  ModuleLoader loader(KELVORA_TEST_PARTS_DIR);
  EXPECT_TRUE(raisesMentioning(loader, "NOPART", "STovelPart",
                               std::string("looked for ") + KELVORA_TEST_PARTS_DIR + "/NOPART.so"));
  // The module exists here, so the failure is about the entry, whose name is the class name
  // followed by NewClass.
  EXPECT_TRUE(raisesMentioning(loader, "STVLPRT", "OtherPart", "has no entry OtherPartNewClass"));
}

} // namespace
