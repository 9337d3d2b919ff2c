//===- tests/e2e/ClipboardTest.cpp - Copy, cut and paste, end to end ------===//
//
// Each script builds a page holding a colour box `a` (colour #1BDD6A under
// srand 5) and a nested page `inner` holding a box `c` (#086CF0), then
// copies, cuts and pastes, checking itself with expect lines. Seeding rand
// anew before a paste makes a pasted box that got a new colour, in place of
// its copied record, fail its expectation.
//
//===----------------------------------------------------------------------===//

#include "KelvoraRun.h"

namespace e2e {
namespace {

// Runs the program on scripts that copy, cut, paste and insert frames, and judges them from
// outside by exit status, error text and files. The shared page comes first and a case's steps
// follow, so the steps can count on four frames: main, a, inner and c. Cases that must succeed sit
// in one table behind a parameterised test. Refusals are looped over in a plain test, since they
// need the error text too, and a last test compares an inserted file before and after.
const std::vector<std::string> kPage = {
    "srand 5",
    "new src.kvd kind Kelvora:Kind:Page",
    "window main",
    "embed Torvo:Kind:Tovel as a in main at 10,10 size 80x60",
    "embed Kelvora:Kind:Page as inner in main at 150,100 size 150x120",
    "embed Torvo:Kind:Tovel as c in inner at 20,20 size 70x50",
    "expect a colour #1BDD6A",
    "expect c colour #086CF0",
    "srand 77",
};

struct Case {
  const char* name;
  std::vector<std::string> steps; ///< after kPage
};

// Frame counts start from the page's four: one pasted box makes 5, a cut leaves 3, and an inserted
// copy of the whole page makes 8. Probed points are in the window's coordinates: a paste at 80,5
// into inner, itself at 150,100, starts at 230,105 and is probed 5 further in, at 235,110. The
// 60x50 box at 10,10 ends at 69,59, so 70,60 hits main again. Frames that come along are named
// after the new frame, as in2-c, with a number added where that name is taken, as in2-c-2.
const Case kCases[] = {
    {"CopyAndPasteKeepsTheColour",
     {"copy a", "paste into main at 100,10 as b", "expect b colour #1BDD6A", "expect b in main",
      "expect main at 105,15 frame b", "expect a colour #1BDD6A", "expect frames 5"}},
    {"PastedIntoANestedPageAtItsCoordinates",
     {"copy a", "paste into inner at 80,5 as b", "expect b in inner",
      "expect main at 235,110 frame b", "expect b colour #1BDD6A"}},
    {"CutRemovesTheFrame",
     {"cut a", "expect frames 3", "expect main at 15,15 frame main",
      "paste into main at 10,10 as b", "expect b colour #1BDD6A", "expect frames 4"}},
    {"PasteTwiceMakesTwo",
     {"copy a", "paste into main at 100,10 as b", "paste into main at 100,80 as d",
      "expect b colour #1BDD6A", "expect d colour #1BDD6A", "expect frames 6",
      "expect main at 105,85 frame d"}},
    {"PasteAfterTheSourceIsClosed",
     {"copy a", "close", "new dst.kvd kind Kelvora:Kind:Page", "window w",
      "paste into w at 5,5 as b", "expect b colour #1BDD6A", "expect frames 2"}},
    {"ANestedPageComesWithItsFrames",
     {"copy inner", "close", "new dst.kvd kind Kelvora:Kind:Page", "window w",
      "paste into w at 5,5 as in2", "expect frames 3", "expect in2-c in in2",
      "expect w at 30,30 frame in2-c", "expect in2-c colour #086CF0"}},
    {"PastedFramesComeBackFromTheFile",
     {"copy inner", "paste into main at 0,0 as in2", "copy a", "paste into in2 at 90,60 as b",
      "save", "close", "open src.kvd", "expect frames 7", "expect in2 in main", "expect b in in2",
      "expect b colour #1BDD6A", "expect main at 95,65 frame b", "expect main at 25,25 frame in2-c",
      "expect c in inner"}},
    {"ARootFrameOfAColourBoxDocument",
     {"close", "srand 5", "new box.kvd", "window w", "copy w", "close",
      "new dst.kvd kind Kelvora:Kind:Page", "window main", "srand 77",
      "paste into main at 10,10 as b", "expect b colour #1BDD6A", "expect b in main"}},
    {"APageShowingTwoFramesPastesTheOneCopied",
     {"window second", "copy main", "close", "new dst.kvd kind Kelvora:Kind:Page", "window w",
      "paste into w at 0,0 as m2", "expect frames 5", "expect m2-a in m2",
      "expect m2-c in m2-inner", "expect w at 15,15 frame m2-a", "expect m2-a colour #1BDD6A"}},
    {"FramesInAPastedPageTakeNamesOfTheirOwn",
     {"embed Torvo:Kind:Tovel as in2-c in main at 0,0 size 5x5", "copy inner",
      "paste into main at 0,100 as in2", "expect in2-c-2 in in2", "expect in2-c in main",
      "expect c in inner", "expect main at 25,125 frame in2-c-2"}},
    {"TheCopyIsTakenWhenCopied",
     {"copy a", "remove-frame a", "paste into main at 10,10 as b", "expect b colour #1BDD6A"}},
    {"InsertADocumentCopiesItsRootPartWithItsFrames",
     {"save", "insert src.kvd into main at 0,150 as s", "expect s in main", "expect s-a in s",
      "expect s-c in s-inner", "expect s-a colour #1BDD6A", "expect s-c colour #086CF0",
      "expect main at 15,165 frame s-a", "expect frames 8", "expect c in inner"}},
    {"InsertAColourBoxDocument",
     {"close", "srand 5", "new box.kvd", "window w 60x50", "save", "close",
      "new dst.kvd kind Kelvora:Kind:Page", "window main", "srand 77",
      "insert box.kvd into main at 10,10 as b", "expect b colour #1BDD6A", "expect b in main",
      "expect main at 69,59 frame b", "expect main at 70,60 frame main"}},
    {"InsertedFramesComeBackFromTheFile",
     {"save", "insert src.kvd into inner at 5,5 as s", "save", "close", "open src.kvd",
      "expect s in inner", "expect s-c in s-inner", "expect s-c colour #086CF0",
      "expect frames 8"}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// it makes a failure show the case's name in place of the struct's bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Takes the parameter through WithParamInterface because E2ETest already brings the test base
// class; TestWithParam would add a second one.
class ClipboardTest : public E2ETest, public ::testing::WithParamInterface<Case> {};

TEST_P(ClipboardTest, ScriptMeetsItsExpectations) {
  std::vector<std::string> script = kPage;
  script.insert(script.end(), GetParam().steps.begin(), GetParam().steps.end());
  Outcome run = RunKelvora({"run", Script("c.kvs", script).string()});
  // The expect lines in the script hold the detail, so only the status is checked; both streams
  // are printed to show how far the run got.
  EXPECT_EQ(run.status, 0) << run.err << run.out;
}

// GoogleTest takes only letters, digits and underscores in these names and wants them unique,
// which binds the name of a new case.
INSTANTIATE_TEST_SUITE_P(Cases, ClipboardTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

using ClipboardRefusalTest = E2ETest;

// Each refusal is one line naming why; the run stops there.
TEST_F(ClipboardRefusalTest, RefusalsSayWhyInOneLine) {
  struct Refusal {
    std::string step;
    // Looked for anywhere in the error text, so it can leave out the script name and line in
    // front.
    std::string line;
  };
  const Refusal refusals[] = {
      {"paste into a at 1,1 as b",
       "paste into a: its part, of kind Torvo:Kind:Tovel, embeds no frames"},
      {"paste into main at 1,1 as a", "the name a is already used"},
      {"cut main", "main is the root frame of window main: it cannot be cut"},
  };
  for (const Refusal& refusal : refusals) {
    std::vector<std::string> script = kPage;
    // Copying first fills the clipboard, so a refused paste is due to its target or its name and
    // not to an empty clipboard.
    script.insert(script.end(), {"copy a", refusal.step});
    Outcome run = RunKelvora({"run", Script("r.kvs", script).string()});
    EXPECT_NE(run.status, 0) << refusal.step;
    EXPECT_NE(run.err.find(refusal.line), std::string::npos) << refusal.step << ": " << run.err;
    EXPECT_EQ(LineCount(run.err), 1) << run.err;
  }
  WriteFile(dir / "text.kvd", "not a document\n");
  // Messages about a file begin at the slash, so they match whatever directory is printed before
  // the name.
  const Refusal insertRefusals[] = {
      {"insert missing.kvd into main at 1,1 as s", "/missing.kvd: no such file"},
      {"insert text.kvd into main at 1,1 as s", "/text.kvd: not a SQLite database"},
      {"insert src.kvd into a at 1,1 as s",
       "/src.kvd: its part, of kind Torvo:Kind:Tovel, embeds no frames"},
      {"insert src.kvd into main at 1,1 as a", "the name a is already used"},
      {"insert empty.kvd into main at 1,1 as s",
       "/empty.kvd: its root part shows no frame to copy"},
  };
  for (const Refusal& refusal : insertRefusals) {
    // Each round saves src.kvd again, and the page's new line has no force word, so the file of
    // the round before has to go first.
    fs::remove(dir / "src.kvd");
    // A document saved without a window has a root part with no frame, which the last refusal
    // needs. The force word replaces the file left by the round before.
    std::vector<std::string> script = {"new empty.kvd force", "save", "close"};
    script.insert(script.end(), kPage.begin(), kPage.end());
    script.insert(script.end(), {"save", refusal.step});
    Outcome run = RunKelvora({"run", Script("r.kvs", script).string()});
    EXPECT_NE(run.status, 0) << refusal.step;
    EXPECT_NE(run.err.find(refusal.line), std::string::npos) << refusal.step << ": " << run.err;
    EXPECT_EQ(LineCount(run.err), 1) << run.err;
  }
  // Window w exists and the name b is free, so the lack of a copy is the one reason left to
  // refuse.
  Outcome empty = RunKelvora({"run", Script("e.kvs", {"new e.kvd kind Kelvora:Kind:Page",
                                                      "window w", "paste into w at 1,1 as b"})
                                         .string()});
  EXPECT_NE(empty.err.find("the clipboard is empty"), std::string::npos) << empty.err;
}

// The inserted document is read, never written: its bytes and time stay,
// whether the insert is kept, undone or the run ends without saving.
TEST_F(ClipboardRefusalTest, InsertNeverWritesTheInsertedFile) {
  std::vector<std::string> made = kPage;
  made.push_back("save");
  ASSERT_EQ(RunKelvora({"run", Script("m.kvs", made).string()}).status, 0);
  const std::string bytes = ReadFile(dir / "src.kvd");
  // The time catches a rewrite that puts back the very same bytes.
  const auto written = fs::last_write_time(dir / "src.kvd");
  // The first insert is undone, redone and saved; the second is still unsaved when the script
  // ends.
  Outcome run = RunKelvora(
      {"run", Script("i.kvs", {"new dst.kvd kind Kelvora:Kind:Page", "window w",
                               "insert src.kvd into w at 0,0 as s", "undo", "redo", "save",
                               "insert src.kvd into w at 5,5 as t"})
                  .string()});
  // A run that failed early would leave the file alone too and prove nothing.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "src.kvd"), bytes);
  EXPECT_EQ(fs::last_write_time(dir / "src.kvd"), written);
}

} // namespace
} // namespace e2e
