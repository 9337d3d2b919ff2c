//===- tests/somprt/ClassTest.cpp - The class and the module's names ------===//
//
// The first test must run in a process in which nothing has built the class
// yet; ctest runs every test of this program in a process of its own.
//
//===----------------------------------------------------------------------===//

#include "STvlPrt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

bool AllZero(const void* record, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(record);
  return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

/// Name -> nm type letter of every symbol the module defines in its dynamic
/// symbol table.
std::map<std::string, char> DefinedDynamicSymbols(const char* modulePath) {
  std::string command = std::string("nm -D --defined-only '") + modulePath + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::map<std::string, char> symbols;
  if (!pipe)
    return symbols;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name)
      symbols[name] = type.at(0);
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return symbols;
}

std::vector<std::string> NewMethodTokenNames() {
  const STovelPartClassDataStructure& data = STovelPartClassData;
  std::vector<std::string> names;
  for (somMToken token :
       {data.CommonInitTovelPart, data.ActivateFrame, data.DeActivateFrame, data.ActivatingWindow,
        data.DeActivatingWindow, data.SetGrafPortOrigin, data.CreateWindow, data.HandleMouseDown})
    names.push_back(token ? somGetMethodName(token) : "(no token)");
  return names;
}

TEST(STovelPartClass, ClassDataIsEmptyBeforeTheClassIsBuiltAndFilledAfter) {
  ASSERT_TRUE(AllZero(&STovelPartClassData, sizeof STovelPartClassData));
  ASSERT_TRUE(AllZero(&STovelPartCClassData, sizeof STovelPartCClassData));

  SOMClass* cls = STovelPartNewClass(0, 0);

  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(STovelPartClassData.classObject, cls);
  EXPECT_THAT(NewMethodTokenNames(),
              ElementsAre("CommonInitTovelPart", "ActivateFrame", "DeActivateFrame",
                          "ActivatingWindow", "DeActivatingWindow", "SetGrafPortOrigin",
                          "CreateWindow", "HandleMouseDown"));
  // The parent table is KV_Part's: it resolves KV_Part's own implementation.
  ASSERT_NE(STovelPartCClassData.parentMtab, nullptr);
  EXPECT_EQ(somParentNumResolve(STovelPartCClassData.parentMtab, 1, KV_PartClassData.Draw),
            somClassResolve(KV_PartClassData.classObject, KV_PartClassData.Draw));
  // The data token locates a block past KV_Part's data, inside the object.
  ASSERT_NE(STovelPartCClassData.instanceDataToken, nullptr);
  SOMObject* object = somNew(cls);
  auto offset = static_cast<char*>(somDataResolve(object, STovelPartCClassData.instanceDataToken)) -
                reinterpret_cast<char*>(object);
  EXPECT_GE(static_cast<std::size_t>(offset), somGetInstanceSize(KV_PartClassData.classObject));
  EXPECT_LE(offset + sizeof(STovelPartData), somGetInstanceSize(cls));
  somFree(object);
}

TEST(STovelPartClass, BuildingAgainAnswersTheSameClass) {
  SOMClass* first = STovelPartNewClass(0, 0);
  EXPECT_EQ(STovelPartNewClass(0, 0), first);
}

TEST(STovelPartClass, VersionsReachTheRuntimeUnchanged) {
  SOMClass* cls = STovelPartNewClass(0, 0);
  struct Case {
    std::int32_t major, minor;
    SOMClass* expected;
  };
  // The class is version 0.0: asking for major 1 or minor 1 is refused.
  for (const Case& c : {Case{0, 0, cls}, Case{1, 0, nullptr}, Case{0, 1, nullptr}}) {
    SCOPED_TRACE(testing::Message() << "version " << c.major << "." << c.minor);
    EXPECT_EQ(STovelPartNewClass(c.major, c.minor), c.expected);
  }
}

TEST(STovelPartClass, IsFoundByNameAndDescendsFromKV_Part) {
  SOMClass* cls = STovelPartNewClass(0, 0);
  EXPECT_EQ(somFindClass("STovelPart"), cls);
  EXPECT_STREQ(somGetClassName(cls), "STovelPart");
  EXPECT_EQ(somGetParentClass(cls), KV_PartClassData.classObject);
  EXPECT_TRUE(somIsDescendedFrom(cls, KV_PartClassData.classObject));
}

TEST(STovelPartModule, ExportsExactlyTheClassBuilderAndItsTwoRecords) {
  std::map<std::string, char> symbols = DefinedDynamicSymbols(STVLPRT_PATH);
  std::vector<std::string> names;
  for (const auto& [name, type] : symbols)
    names.push_back(name);
  EXPECT_THAT(names, UnorderedElementsAre("STovelPartNewClass", "STovelPartClassData",
                                          "STovelPartCClassData"));
  EXPECT_EQ(symbols["STovelPartNewClass"], 'T'); // code, the records are data
}

} // namespace
