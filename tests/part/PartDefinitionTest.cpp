// A part class made by the part-definition facility from one table: its new
// method, its overrides (under their own name and under another function's),
// a forwarded override, its instance data and the calls to the parent.

#include "part/BaseClassHost.h"
#include "part/PartDefinition.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Instance data of each ProbePart. somInit sets both fields and somUninit deletes the list, so
// neither field may be used outside that span.
struct ProbeData {
  KVLULong fFactor;
  std::vector<std::string>* fHeard; ///< owned
};

// clang-format off
#define PROBEPART_METHODS(NEW, OVERRIDE, FORWARD)                               \
  NEW(KVLULong, Scale, (KVLULong amount), (amount))                             \
  OVERRIDE(somInit)                                                             \
  OVERRIDE(somUninit)                                                           \
  OVERRIDE(GetPrintResolution)                                                  \
  OVERRIDE(ViewTypeChanged, NoteFrame)                                          \
  OVERRIDE(PresentationChanged, NoteFrame)                                      \
  FORWARD(LinkUpdated)                                                          \
  FORWARD(Open)
// clang-format on

} // namespace

// Must stand before the functions below, which use ProbePart, its DataOf and its CallParent.
// KV_PART_DEFINE comes after them because the same table names them as the methods'
// implementations.
KV_PART_CLASS(ProbePart, KV_Part, ProbeData, PROBEPART_METHODS)

namespace {

// The parent is initialised first and the probe's own data after it; somUninit goes the opposite
// way. The factor 3 is what makes Scale(14) answer 42.
void somInit(ProbePart* somSelf) {
  ProbePart::CallParent<kv_method::somInit>(somSelf);
  ProbePart::DataOf(somSelf)->fFactor = 3;
  ProbePart::DataOf(somSelf)->fHeard = new std::vector<std::string>;
}

void somUninit(ProbePart* somSelf) {
  // The list has to go before the parent's somUninit runs, while the instance data is still valid.
  delete ProbePart::DataOf(somSelf)->fHeard;
  ProbePart::CallParent<kv_method::somUninit>(somSelf);
}

KVLULong Scale(ProbePart* somSelf, Environment*, KVLULong amount) {
  return amount * ProbePart::DataOf(somSelf)->fFactor;
}

/// The parent's answer, one higher: shows the override ran and reached KV_Part.
KVLID GetPrintResolution(KV_Part* somSelf, Environment* ev, KVLFrame* frame) {
  // With the base answering 0, the caller sees 1. An override that never ran would give 0.
  return ProbePart::CallParent<kv_method::GetPrintResolution>(somSelf, ev, frame) + 1;
}

// Serves both ViewTypeChanged and PresentationChanged. It notes the frame's address in decimal, so
// 0xF00 becomes "3840", and it does not call the parent, so neither method shows up at the base
// call hook.
void NoteFrame(ProbePart* somSelf, Environment*, KVLFrame* frame) {
  ProbePart::DataOf(somSelf)->fHeard->push_back(std::to_string(reinterpret_cast<std::uintptr_t>(frame)));
}

} // namespace

KV_PART_DEFINE(ProbePart, PROBEPART_METHODS)

namespace {

class PartDefinitionTest : public ::testing::Test {
protected:
  // Asks for the class before every test; after the first time this answers the class already
  // built.
  void SetUp() override { part = static_cast<ProbePart*>(somNew(ProbePartNewClass(0, 0))); }
  void TearDown() override {
    // A test's hook may refer to its local variables, which are gone by now, so it is removed
    // before somFree can cause another base call.
    KVSetBaseCallHook(nullptr);
    somFree(part);
  }
  Environment* ev = somGetGlobalEnvironment();
  ProbePart* part = nullptr;
};

TEST_F(PartDefinitionTest, BuildsTheClassBelowItsParentWithItsDataOnce) {
  SOMClass* cls = part->somGetClass();
  EXPECT_STREQ(somGetClassName(cls), "ProbePart");
  EXPECT_EQ(somGetParentClass(cls), KV_PartClassData.classObject);
  EXPECT_EQ(ProbePartClassData.classObject, cls);
  EXPECT_EQ(ProbePartNewClass(0, 0), cls) << "building again answers the class";
  // A lower bound, because the class may need more room than the parent's size and ProbeData
  // together.
  EXPECT_GE(somGetInstanceSize(cls), somGetInstanceSize(KV_PartClassData.classObject) + sizeof(ProbeData));
  ProbePart* other = static_cast<ProbePart*>(somNew(cls));
  // Two objects of one class must not share instance data.
  EXPECT_NE(ProbePart::DataOf(other), ProbePart::DataOf(part));
  somFree(other);
}

TEST_F(PartDefinitionTest, NewMethodDispatchesThroughTheObjectByItsToken) {
  EXPECT_EQ(part->Scale(ev, 14), 42u);
  ASSERT_NE(ProbePartClassData.Scale, nullptr);
  EXPECT_STREQ(somGetMethodName(ProbePartClassData.Scale), "Scale");
  // The token in the class data and the one the method's own type answers must be the same, or the
  // two ways to the method could part.
  EXPECT_EQ(ProbePart::Method_Scale::Token(), ProbePartClassData.Scale);
}

// Each row reaches its own function, and every other method the base.
TEST_F(PartDefinitionTest, OverridesRunTheirFunctionsAndForwardsReachTheBaseUnchanged) {
  std::vector<KVBaseCall> calls;
  KVSetBaseCallHook([&](KVBaseCall& call) {
    // The copy is taken before result is set, so the recorded Open call does not hold the 77 that
    // the caller receives.
    calls.push_back(call);
    if (std::string(call.method) == "Open")
      call.result = 77;
  });
  // The frame pointers here are made-up addresses that serve as markers to compare; they must not
  // be dereferenced.
  auto* frame = reinterpret_cast<KVLFrame*>(0xF00);
  EXPECT_EQ(part->GetPrintResolution(ev, frame), 1u);
  part->ViewTypeChanged(ev, frame);
  part->PresentationChanged(ev, reinterpret_cast<KVLFrame*>(0xF01));
  EXPECT_EQ(*ProbePart::DataOf(part)->fHeard, (std::vector<std::string>{"3840", "3841"}));
  EXPECT_EQ(part->Open(ev, frame), 77u) << "a forward answers what the base answered";
  part->LinkUpdated(ev, nullptr, 0xFFFFFFFFu);
  part->FrameShapeChanged(ev, frame); // no row: KV_Part's own
  // Six methods are called but four reach the base: the two that run NoteFrame stop there.
  ASSERT_EQ(calls.size(), 4u);
  std::vector<std::string> reached;
  for (const KVBaseCall& call : calls) {
    EXPECT_EQ(call.self, part);
    EXPECT_EQ(call.ev, ev);
    reached.push_back(call.method);
  }
  EXPECT_EQ(reached,
            (std::vector<std::string>{"GetPrintResolution", "Open", "LinkUpdated", "FrameShapeChanged"}));
  EXPECT_EQ(calls[1].args, std::vector<std::uintptr_t>{0xF00});
  // The null first argument arrives as 0 and the second as 0xFFFFFFFF, so the unsigned value is
  // not sign-extended on its way through the forward.
  EXPECT_EQ(calls[2].args, (std::vector<std::uintptr_t>{0, 0xFFFFFFFFu}));
}

TEST_F(PartDefinitionTest, ForwardTracesTheClassAndMethodOnlyWhileTracing) {
  std::FILE* trace = std::tmpfile();
  ASSERT_NE(trace, nullptr);
  std::FILE* previous = somSetTraceStream(trace);
  // Runs before the trace level is raised, so this call must leave nothing in the stream.
  part->Open(ev, nullptr);
  somSetTraceLevel(1);
  part->LinkUpdated(ev, nullptr, 0);
  somSetTraceLevel(0);
  // The earlier stream is put back before the temporary file is closed, so that later traces do
  // not go to a closed file.
  somSetTraceStream(previous);
  // The stream was just written to; it must be repositioned before it can be read, and reading
  // starts at the first line.
  std::rewind(trace);
  char line[200] = {};
  ASSERT_NE(std::fgets(line, sizeof line, trace), nullptr);
  EXPECT_TRUE(std::string(line).starts_with("\"PartDefinitionTest.cpp\": ")) << line;
  // The two checks leave out what stands between file name and method, so the test does not depend
  // on a source line number.
  EXPECT_TRUE(std::string(line).ends_with(":\tIn ProbePart:LinkUpdated \n")) << line;
  EXPECT_EQ(std::fgets(line, sizeof line, trace), nullptr) << "one line, for the traced call";
  std::fclose(trace);
}

} // namespace
