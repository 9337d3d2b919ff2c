// Class building, dispatch, instance data and tracing of the object runtime,
// on small classes described here.

#include "runtime/ClassDescription.h"
#include "runtime/som.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Animal introduces Name and Legs; Dog overrides Name; Puppy overrides
// nothing. Each class has instance data of its own.
struct AnimalClassDataStructure {
  // The class pointer has to stay first: buildAnimals hands this struct over as a
  // somClassDataStructure through a reinterpret_cast, and the built class is read back from here.
  SOMClass* classObject;
  somMToken Name;
  somMToken Legs;
};
struct DogClassDataStructure {
  SOMClass* classObject;
  // Dog's override of Name gets no token here; callers reach it through AnimalClassData.Name,
  // which serves Dog and Puppy objects as well.
  somMToken Bark;
};
AnimalClassDataStructure AnimalClassData;
somCClassDataStructure AnimalCClassData;
DogClassDataStructure DogClassData;
somCClassDataStructure DogCClassData;
// Puppy introduces no method, so the runtime's plain record is enough and no cast is needed.
somClassDataStructure PuppyClassData;
somCClassDataStructure PuppyCClassData;

using NameProc = const char* (*)(SOMObject*);
using LegsProc = int (*)(SOMObject*);

struct AnimalData {
  // Counted up and not assigned, so the expected 1 also depends on the data of a new object
  // starting at zero.
  int initCount;
  int uninitCount;
};
struct DogData {
  char tag[5];
};

// Works on an Animal or on an object of a class below it, since the token finds Animal's block in
// each. Animal must have been built first, or the token is still empty.
AnimalData& animalData(SOMObject* self) {
  return *static_cast<AnimalData*>(somDataResolve(self, AnimalCClassData.instanceDataToken));
}

const char* AnimalName(SOMObject*) { return "animal"; }
int AnimalLegs(SOMObject*) { return 4; }
const char* DogName(SOMObject*) { return "dog"; }
const char* DogBark(SOMObject*) { return "woof"; }
// Chains up before touching its own data. The parent's implementation comes from the parent table,
// as resolving somInit through the object would lead back to this function.
void AnimalInit(SOMObject* self) {
  reinterpret_cast<somTD_SOMObject_somInit>(
      somParentNumResolve(AnimalCClassData.parentMtab, 1, SOMObjectClassData.somInit))(self);
  ++animalData(self).initCount;
}
// Mirrors AnimalInit: its own data first, the parent's somUninit last.
void AnimalUninit(SOMObject* self) {
  ++animalData(self).uninitCount;
  reinterpret_cast<somTD_SOMObject_somUninit>(
      somParentNumResolve(AnimalCClassData.parentMtab, 1, SOMObjectClassData.somUninit))(self);
}

// Kept outside the object so that it can be read after somFree; -1 means that no Puppy has been
// uninitialised since the last reset.
int gLastUninitCount = -1;
// Dog does not override somUninit, so Dog's table leads on to AnimalUninit. Chaining up comes
// first here, so the count read afterwards shows whether Animal's version has run.
void PuppyUninit(SOMObject* self) {
  reinterpret_cast<somTD_SOMObject_somUninit>(
      somParentNumResolve(PuppyCClassData.parentMtab, 1, SOMObjectClassData.somUninit))(self);
  gLastUninitCount = animalData(self).uninitCount;
}

// Builds the root class and then the three test classes, and returns Puppy, or null if that build
// fails. The descriptions are function statics: a later call adds no method twice but does run
// Build again, which must answer the class already there.
SOMClass* buildAnimals() {
  SOMObjectNewClass(0, 0);
  static ClassDescription& animal =
      ClassDescription::Make("Animal", "SOMObject", sizeof(AnimalData),
                             reinterpret_cast<somClassDataStructure*>(&AnimalClassData),
                             &AnimalCClassData)
          .AddMethod("Name", &AnimalClassData.Name, somMethod(&AnimalName))
          .AddMethod("Legs", &AnimalClassData.Legs, somMethod(&AnimalLegs))
          .AddOverride("somInit", somMethod(&AnimalInit))
          .AddOverride("somUninit", somMethod(&AnimalUninit));
  static ClassDescription& dog =
      ClassDescription::Make("Dog", "Animal", sizeof(DogData),
                             reinterpret_cast<somClassDataStructure*>(&DogClassData),
                             &DogCClassData)
          .AddMethod("Bark", &DogClassData.Bark, somMethod(&DogBark))
          .AddOverride("Name", somMethod(&DogName));
  // A data size of 0 gives Puppy no block of its own; its second record is used here for the
  // parent table.
  static ClassDescription& puppy =
      ClassDescription::Make("Puppy", "Dog", 0, &PuppyClassData, &PuppyCClassData)
          .AddOverride("somUninit", somMethod(&PuppyUninit));
  // Parents go before children, because a description names its parent by text and is refused if
  // that class has not been built.
  animal.Build();
  dog.Build();
  return puppy.Build();
}

// Resolves through the object, so the token Animal introduced finds DogName on a Dog or a Puppy.
const char* callName(SOMObject* obj) {
  return reinterpret_cast<NameProc>(somResolve(obj, AnimalClassData.Name))(obj);
}

class RuntimeTest : public ::testing::Test {
protected:
  // A fatal failure in SetUp keeps the test body from running with classes that were not built.
  void SetUp() override { ASSERT_NE(buildAnimals(), nullptr); }
};

TEST_F(RuntimeTest, DispatchFindsInheritedOverriddenAndParentImplementations) {
  struct Case {
    const char* className;
    const char* ownName;    // through the object
    const char* parentName; // through the class's parent table, or null at the root
  };
  const Case cases[] = {
      {"Animal", "animal", nullptr},
      {"Dog", "dog", "animal"}, // overridden; the parent keeps its own
      {"Puppy", "dog", "dog"},  // inherited from Dog
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    SOMClass* cls = somFindClass(c.className);
    ASSERT_NE(cls, nullptr);
    SOMObject* obj = somNew(cls);
    EXPECT_STREQ(callName(obj), c.ownName);
    EXPECT_EQ(reinterpret_cast<LegsProc>(somResolve(obj, AnimalClassData.Legs))(obj), 4);
    // Any name other than Animal or Dog falls through to Puppy's record, so a new row needs a
    // branch of its own.
    somCClassDataStructure* cc = std::strcmp(c.className, "Animal") == 0 ? &AnimalCClassData
                                 : std::strcmp(c.className, "Dog") == 0  ? &DogCClassData
                                                                         : &PuppyCClassData;
    // Animal's parent is SOMObject, which has no Name to resolve, so that row skips the check. For
    // Puppy the parent table is Dog's and gives "dog", not "animal".
    if (c.parentName) {
      auto parentProc =
          reinterpret_cast<NameProc>(somParentNumResolve(cc->parentMtab, 1, AnimalClassData.Name));
      EXPECT_STREQ(parentProc(obj), c.parentName);
    }
    somFree(obj);
  }
}

TEST_F(RuntimeTest, ClassDataIsPublishedAndBuildingAgainAnswersTheSameClass) {
  SOMClass* dog = somFindClass("Dog");
  EXPECT_EQ(DogClassData.classObject, dog);
  EXPECT_NE(AnimalClassData.Name, nullptr);
  EXPECT_NE(AnimalClassData.Legs, AnimalClassData.Name);
  EXPECT_STREQ(somGetMethodName(DogClassData.Bark), "Bark");
  EXPECT_EQ(somGetParentClass(dog), somFindClass("Animal"));
  EXPECT_TRUE(somIsDescendedFrom(somFindClass("Puppy"), somFindClass("Animal")));
  EXPECT_FALSE(somIsDescendedFrom(somFindClass("Animal"), dog));
  // SetUp has already built the classes once, so this is a repeated build and must give the same
  // pointer.
  EXPECT_EQ(buildAnimals(), somFindClass("Puppy"));
  EXPECT_EQ(somFindClass("NoSuchClass"), nullptr);
}

TEST_F(RuntimeTest, EachClassHasItsOwnInstanceDataAndLifetimeHooksRunThroughTheObject) {
  SOMObject* puppy = somNew(somFindClass("Puppy"));
  AnimalData& animal = animalData(puppy);
  auto& dog = *static_cast<DogData*>(somDataResolve(puppy, DogCClassData.instanceDataToken));
  EXPECT_EQ(animal.initCount, 1) << "somNew calls somInit through the object";
  // "rex" and its terminator fill four of the five bytes. The count is read again afterwards
  // because an overlapping block would have overwritten it.
  std::strcpy(dog.tag, "rex");
  EXPECT_EQ(animal.initCount, 1) << "Dog's data does not overlap Animal's";
  // This check and the next fence in Dog's block: it starts after the end of Animal's and ends
  // within the instance size of Puppy.
  EXPECT_GE(reinterpret_cast<char*>(&dog), reinterpret_cast<char*>(&animal) + sizeof(AnimalData));
  EXPECT_LE(reinterpret_cast<char*>(&dog) + sizeof(DogData),
            reinterpret_cast<char*>(puppy) + somGetInstanceSize(somFindClass("Puppy")));
  // An exact count, so a test that runs earlier in the same process must free the Puppies it
  // makes.
  EXPECT_EQ(somGetLiveObjectCount(somFindClass("Puppy")), 1u);
  gLastUninitCount = -1;
  somFree(puppy);
  EXPECT_EQ(gLastUninitCount, 1) << "Puppy's somUninit chained up to Animal's";
  EXPECT_EQ(somGetLiveObjectCount(somFindClass("Puppy")), 0u);
}

// Descriptions that cannot be built answer null and publish nothing.
TEST(RuntimeBuildTest, MalformedDescriptionsAreRefused) {
  // There is no fixture here, so the root class is built directly for the rows that name SOMObject
  // as parent.
  SOMObjectNewClass(0, 0);
  struct Case {
    const char* what;
    const char* parent;
    const char* overrideName;
    std::uint32_t layout;
    std::int32_t major;
  };
  // Each row spoils one thing and otherwise keeps parent SOMObject, no override, layout 2 and
  // major 0, so a refusal points at its own cause.
  const Case cases[] = {
      {"unknown override", "SOMObject", "NoSuchMethod", 2, 0},
      {"parent not built", "NotBuiltYet", nullptr, 2, 0},
      {"wrong layout version", "SOMObject", nullptr, 1, 0},
      {"major version asked for differs", "SOMObject", nullptr, 2, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    static somClassDataStructure data;
    static somCClassDataStructure cdata;
    // The records are static and shared by the rows; without the reset, a class pointer left by
    // one row would fail the next.
    data = {};
    cdata = {};
    char className[] = "Broken";
    somString classText = className;
    char parentName[32];
    std::snprintf(parentName, sizeof parentName, "%s", c.parent);
    somString parentText = parentName;
    // A somId is the address of a somString, so the text, the pointer to it and the id must all
    // live until somBuildClass returns.
    somId parents[] = {&parentText};
    char methodName[32] = "";
    somString methodText = methodName;
    somId methodId = &methodText;
    somOverrideMethod_t overrides[] = {{&methodId, somMethod(&AnimalName)}};
    // The table reaches this buffer through methodId and methodText, so text written now is still
    // seen. Without an override the count of 0 keeps the empty name out of the build.
    if (c.overrideName)
      std::snprintf(methodName, sizeof methodName, "%s", c.overrideName);
    somStaticClassInfo info{};
    info.layoutVersion = c.layout;
    info.numStaticOverrides = c.overrideName ? 1 : 0;
    info.numParents = 1;
    info.classId = &classText;
    info.parents = parents;
    info.cds = &data;
    info.ccds = &cdata;
    info.omt = overrides;
    testing::internal::CaptureStderr();
    EXPECT_EQ(somBuildClass(1, &info, c.major, 0), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Broken"), std::string::npos);
    EXPECT_EQ(data.classObject, nullptr);
    EXPECT_EQ(somFindClass("Broken"), nullptr);
  }
}

TEST(RuntimeTraceTest, PrintfGoesToTheTraceStream) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&text, &size);
  std::FILE* previous = somSetTraceStream(stream);
  // The return value counts characters as printf does: 7 for the quoted name, 2 for the colon and
  // space, 3 for "12:", then 7 from the tab to the newline, 19 in all.
  EXPECT_EQ(somPrintf("\"%s\": %d:\tIn %s \n", "f.cpp", 12, "x"), 19);
  // The earlier stream goes back before this one is closed, so the runtime is not left with a
  // closed stream. The text is compared after fclose because open_memstream settles its buffer on
  // a flush or close; the caller then frees it.
  somSetTraceStream(previous);
  std::fclose(stream);
  EXPECT_STREQ(text, "\"f.cpp\": 12:\tIn x \n");
  std::free(text);
}

// The level is read from the environment when the runtime loads, so a
// separate process shows it. Text that is not a whole number in the range of
// int leaves tracing off and says so in one line on stderr.
TEST(RuntimeTraceTest, TraceLevelComesFromTheEnvironmentAtLoad) {
  struct Case {
    const char* environment;
    const char* expected;
    bool warned;
  };
  const Case cases[] = {
      {"SOM_TRACELEVEL=3", "3", false},
      {"SOM_TRACELEVEL=-1", "-1", false},
      {"SOM_TRACELEVEL=+2", "2", false},
      {"SOM_TRACELEVEL=2147483647", "2147483647", false},
      {"SOM_TRACELEVEL=-2147483648", "-2147483648", false},
      {"", "0", false},
      {"SOM_TRACELEVEL=", "0", false},
      {"SOM_TRACELEVEL=2147483648", "0", true},
      {"SOM_TRACELEVEL=99999999999999999999", "0", true},
      {"SOM_TRACELEVEL=3x", "0", true},
      {"SOM_TRACELEVEL=' 3'", "0", true},
      {"SOM_TRACELEVEL=on", "0", true},
      {"SOM_TRACELEVEL=-", "0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    // The shell parses the row, so the quotes in ' 3' deliver a value with a leading space. An
    // inherited SOM_TRACELEVEL is removed first, which leaves the variable unset for the empty
    // row, and stderr joins stdout in the pipe.
    std::string command =
        std::string("env -u SOM_TRACELEVEL ") + c.environment + " " TRACE_LEVEL_PROBE " 2>&1";
    std::FILE* probe = popen(command.c_str(), "r");
    ASSERT_NE(probe, nullptr);
    std::string output;
    for (char line[256]; std::fgets(line, sizeof line, probe);)
      output += line;
    EXPECT_EQ(pclose(probe), 0);
    std::string warning =
        c.warned ? std::filesystem::path(TRACE_LEVEL_PROBE).filename().string() +
                       ": SOM_TRACELEVEL: not a whole number in the range of int; tracing stays off\n"
                 : "";
    // The whole output is compared, so an unexpected line fails too. The warning comes first, as
    // it is written at load, before main prints the level.
    EXPECT_EQ(output, warning + c.expected + "\n");
  }
}

} // namespace
