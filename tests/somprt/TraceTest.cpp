//===- tests/somprt/TraceTest.cpp - The trace line of every method --------===//

#include "MethodCalls.h"
#include "PartHarness.h"

#include <gmock/gmock.h>

#include <fstream>
#include <regex>
#include <set>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// Method name -> line of its trace statement (TOVEL_TRACE or TOVEL_FORWARD)
/// in the part's source: the line its trace must name.
std::map<std::string, int> TraceStatementLines() {
  // The delimiter re is needed because the pattern itself contains a parenthesis followed by a
  // quote, which would end a plain raw string early.
  static const std::regex kTrace(R"re(TOVEL_TRACE\("(\w+)"\))re");
  // Anchored to the start of the line, so a line where other text comes before the macro name,
  // such as its #define, does not match. The method name is a bare word here, not a quoted string.
  static const std::regex kForward(R"re(^\s*TOVEL_FORWARD\((\w+)\),)re");
  std::map<std::string, int> lines;
  // If the source cannot be opened, the loop never runs and the map stays empty; a later at() then
  // throws std::out_of_range.
  std::ifstream source(STVLPRT_SOURCE);
  int number = 0;
  for (std::string line; std::getline(source, line);) {
    // Counted before matching, so the first line is 1, as with __LINE__.
    ++number;
    std::smatch match;
    // One name is taken from each line, and a name found on several lines keeps the last of them.
    if (std::regex_search(line, match, kTrace) || std::regex_search(line, match, kForward))
      lines[match[1]] = number;
  }
  return lines;
}

class TraceTest : public PartTest {};

TEST_F(TraceTest, LineNamesTheFileTheTraceStatementsLineTheClassAndTheMethod) {
  STovelPart* part = NewInitialisedPart();
  const int line = TraceStatementLines().at("ActivateFrame");
  {
    // Starts after the part is initialised, so the text compared below holds nothing printed
    // during set-up.
    TraceCapture trace;
    part->ActivateFrame(&ev, nullptr);
    // Compares the whole text, so a second line or a missing space before the newline fails too.
    EXPECT_EQ(trace.Text(),
              "\"STvlPrt.cpp\": " + std::to_string(line) + ":\tIn STovelPart:ActivateFrame \n");
  }
  ReleasePart(part);
}

TEST_F(TraceTest, LevelZeroOrBelowPrintsNothing) {
  STovelPart* part = NewInitialisedPart();
  for (int level : {0, -1, -100}) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    TraceCapture trace(level);
    part->ActivateFrame(&ev, nullptr);
    EventRecord nullEvent{};
    part->HandleEvent(&ev, &nullEvent, nullptr, nullptr);
    EXPECT_THAT(trace.Text(), IsEmpty());
  }
  ReleasePart(part);
}

// The level goes 0, 1, 0, 2 with one call at each step, so only the second and fourth calls may
// print. This shows that the level is read on each call and that values above 1 also trace.
TEST_F(TraceTest, ALevelChangeTakesEffectAtTheNextCall) {
  STovelPart* part = NewInitialisedPart();
  {
    TraceCapture trace(0);
    part->ActivateFrame(&ev, nullptr);
    SOM_TraceLevel = 1;
    part->DeActivateFrame(&ev, nullptr);
    SOM_TraceLevel = 0;
    part->ActivatingWindow(&ev, nullptr);
    SOM_TraceLevel = 2;
    part->DeActivatingWindow(&ev, nullptr);
    EXPECT_THAT(trace.Methods(), ElementsAre("DeActivateFrame", "DeActivatingWindow"));
  }
  ReleasePart(part);
}

/// One method and a call of it in a state where it does little. The part
/// handed in is initialised and has no frames; it is released afterwards.
struct TraceRow {
  // Must be spelled exactly as in the trace statement: it selects the captured lines and is the
  // key into TraceStatementLines().
  std::string method;
  // Most rows capture the fixture's this pointer, so a row must not outlive the test that built
  // it.
  std::function<void(STovelPart*)> call;
};

// Lets a row pass a null frame to a method that may throw KVLException over it. Any other
// exception type still escapes and fails the test.
template <class Call> void IgnoringFrameErrors(Call&& call) {
  try {
    call();
  } catch (const KVLException&) {}
}

class TraceTableTest : public PartTest {
protected:
  std::vector<TraceRow> Rows() {
    std::vector<TraceRow> rows = NewMethodRows();
    for (TraceRow& row : OverrideRows())
      rows.push_back(std::move(row));
    // The null pointer is never dereferenced; it only carries the tuple type from which the method
    // list is deduced.
    AddForwardedRows(rows, static_cast<ForwardedMethods*>(nullptr));
    return rows;
  }

private:
  std::vector<TraceRow> NewMethodRows() {
    return {
        {"CommonInitTovelPart",
         [this](STovelPart*) {
           // The part handed in is already initialised, so this row takes a new one only as far as
           // InitPersistentObject, then makes the traced call itself.
           STovelPart* fresh = NewPart();
           fresh->InitPersistentObject(&ev, UnitOf(fresh));
           fresh->CommonInitTovelPart(&ev);
           ReleasePart(fresh);
         }},
        {"ActivateFrame", [this](STovelPart* p) { p->ActivateFrame(&ev, nullptr); }},
        {"DeActivateFrame", [this](STovelPart* p) { p->DeActivateFrame(&ev, nullptr); }},
        {"ActivatingWindow", [this](STovelPart* p) { p->ActivatingWindow(&ev, nullptr); }},
        {"DeActivatingWindow", [this](STovelPart* p) { p->DeActivatingWindow(&ev, nullptr); }},
        {"SetGrafPortOrigin",
         [this](STovelPart* p) { p->SetGrafPortOrigin(&ev, &NewFacet(&NewFrame("F"))); }},
        {"CreateWindow", [this](STovelPart* p) { p->CreateWindow(&ev, nullptr); }},
        {"HandleMouseDown",
         [this](STovelPart* p) { p->HandleMouseDown(&ev, nullptr, nullptr, nullptr); }},
    };
  }

  std::vector<TraceRow> OverrideRows() {
    return {
        {"somInit", [this](STovelPart*) { ReleasePart(NewPart()); }},
        {"somUninit", [](STovelPart*) { somFree(somNew(STovelPartNewClass(0, 0))); }},
        {"Release",
         [this](STovelPart* p) {
           // The extra reference balances the Release below, so the part is still alive when the
           // test releases it after the row.
           p->IncrementRefCount(&ev);
           p->Release(&ev);
         }},
        {"Externalize", [this](STovelPart* p) { p->Externalize(&ev); }},
        {"DragEnter", [this](STovelPart* p) { p->DragEnter(&ev, nullptr, nullptr, nullptr); }},
        {"DragWithin", [this](STovelPart* p) { p->DragWithin(&ev, nullptr, nullptr, nullptr); }},
        {"Drop", [this](STovelPart* p) { p->Drop(&ev, nullptr, nullptr, nullptr); }},
        {"AddDisplayFrame",
         [this](STovelPart* p) { IgnoringFrameErrors([&] { p->AddDisplayFrame(&ev, nullptr); }); }},
        {"RemoveDisplayFrame", [this](STovelPart* p) { p->RemoveDisplayFrame(&ev, nullptr); }},
        {"CloseDisplayFrame",
         [this](STovelPart* p) {
           IgnoringFrameErrors([&] { p->CloseDisplayFrame(&ev, nullptr); });
         }},
        {"FrameShapeChanged",
         [this](STovelPart* p) {
           IgnoringFrameErrors([&] { p->FrameShapeChanged(&ev, nullptr); });
         }},
        {"ViewTypeChanged",
         [this](STovelPart* p) { IgnoringFrameErrors([&] { p->ViewTypeChanged(&ev, nullptr); }); }},
        {"PresentationChanged",
         [this](STovelPart* p) {
           IgnoringFrameErrors([&] { p->PresentationChanged(&ev, nullptr); });
         }},
        {"WritePartInfo", [this](STovelPart* p) { p->WritePartInfo(&ev, nullptr, nullptr); }},
        {"ReadPartInfo",
         [this](STovelPart* p) {
           KVLStorageUnitView view(UnitOf(p), kKVLPropPartInfo, kKVLPartInfoType);
           EXPECT_EQ(p->ReadPartInfo(&ev, nullptr, &view), nullptr);
         }},
        {"Open", [this](STovelPart* p) { p->Open(&ev, nullptr); }},
        {"Draw", [this](STovelPart* p) { p->Draw(&ev, &NewFacet(&NewFrame("F")), nullptr); }},
        {"CommitRelinquishFocus",
         [this](STovelPart* p) { p->CommitRelinquishFocus(&ev, 0, nullptr, nullptr); }},
        {"FocusAcquired", [this](STovelPart* p) { p->FocusAcquired(&ev, 0, nullptr); }},
        {"FocusLost", [this](STovelPart* p) { p->FocusLost(&ev, 0, nullptr); }},
        {"CloneInto",
         [this](STovelPart* p) {
           // CloneInto needs the key of an open clone operation, so it runs between BeginClone and
           // EndClone. The destination unit is made in the other draft and released once the clone
           // has ended.
           KVLDraftKey key = draft.BeginClone(&otherDraft);
           KVLStorageUnit* destination = otherDraft.CreateStorageUnit();
           p->CloneInto(&ev, &key, destination, nullptr);
           draft.EndClone(key);
           destination->Release();
         }},
        {"HandleEvent",
         [this](STovelPart* p) {
           EventRecord nullEvent{};
           p->HandleEvent(&ev, &nullEvent, nullptr, nullptr);
         }},
        {"InitPart", [this](STovelPart* p) { p->InitPart(&ev, UnitOf(p)); }},
        {"InitPartFromStorage", [this](STovelPart* p) { p->InitPartFromStorage(&ev, UnitOf(p)); }},
    };
  }

  // The fold over the comma operator pushes one row per Method, in tuple order. An empty tuple
  // adds nothing.
  template <class... Method>
  void AddForwardedRows(std::vector<TraceRow>& rows, std::tuple<Method...>*) {
    (rows.push_back(
         {Method::kName, [this](STovelPart* p) { MethodCall<Method>::Run(p, &ev, true); }}),
     ...);
  }
};

// Calls a method makes on the part itself print their own lines; only the
// lines naming the called method count.
TEST_F(TraceTableTest, EveryMethodPrintsOneLineNamingItAtItsOwnTraceStatement) {
  session.platformWindow = 0; // CreateWindow and Open make no window
  const std::map<std::string, int> statementLines = TraceStatementLines();
  std::set<std::string> methodsCalled;
  std::set<int> linesSeen;
  for (const TraceRow& row : Rows()) {
    SCOPED_TRACE(row.method);
    methodsCalled.insert(row.method);
    // Each row gets its own part, so the state one call leaves behind cannot affect the next row.
    STovelPart* part = NewInitialisedPart();
    std::vector<TraceLine> lines;
    {
      // Lives only for the call. Lines printed while the part is initialised or released stay out,
      // which matters for rows such as InitPart and Release that name those same methods.
      TraceCapture trace;
      row.call(part);
      lines = trace.LinesNaming(row.method);
    }
    // Comes before the ASSERT, which returns from the test on failure and would otherwise leave
    // the part unreleased.
    ReleasePart(part);
    // Fatal because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    // No source line is numbered -1, so a method without a trace statement fails here with its
    // name in the message instead of throwing from at().
    EXPECT_EQ(lines[0].line, statementLines.count(row.method) ? statementLines.at(row.method) : -1);
    linesSeen.insert(lines[0].line);
  }
  EXPECT_EQ(linesSeen.size(), methodsCalled.size()) << "two methods name the same line";
  std::set<std::string> methodsTraced;
  for (const auto& [method, line] : statementLines)
    methodsTraced.insert(method);
  // Fails both for a trace statement without a row and for a row without a trace statement.
  EXPECT_EQ(methodsCalled, methodsTraced) << "the table and the part's methods differ";
  // Catches a method removed from both the source and the table, which the comparison above cannot
  // see. Change the number when a traced method is added or removed.
  EXPECT_EQ(methodsCalled.size(), 71u);
}

} // namespace
