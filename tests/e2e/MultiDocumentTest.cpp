//===- tests/e2e/MultiDocumentTest.cpp - Several documents open at once ---===//
//
// Each script opens two or more documents, each with a window `main`, and
// checks with expect lines that names resolve in the current document, that
// `use`, `new`, `open` and `close` choose the current one as written down,
// and that saving, undo and the clipboard act on the document they should.
// Documents are told apart by how many frames they show.
//
//===----------------------------------------------------------------------===//

#include "KelvoraRun.h"

namespace e2e {
namespace {

/// a.kvd: a page `main` holding the colour box `box` (#1BDD6A under srand
/// 5) at 10,10, 80x60; b.kvd: an empty page `main`. b.kvd is current.
const std::vector<std::string> kTwoDocuments = {
    "srand 5",
    "new a.kvd kind Kelvora:Kind:Page",
    "window main",
    "embed Torvo:Kind:Tovel as box in main at 10,10 size 80x60",
    "expect box colour #1BDD6A",
    "srand 77",
    "new b.kvd kind Kelvora:Kind:Page",
    "window main",
};

// One row of the table below. The name becomes the last part of the test's name, so it must be
// unique, not empty, and made of letters, digits and underscores only, as googletest asks.
struct Case {
  const char* name;
  std::vector<std::string> steps; ///< after kTwoDocuments
};

// The opening leaves two frames in a.kvd (the page and box) and one in b.kvd, so a frame count
// tells which is current. A point does too: box covers 10,10 to 90,70 in a.kvd, so main at 15,15
// gives box there but main in b.kvd. Rows that open a third document give it two or three windows
// on the page kind, and so two or three frames. A close that picks the wrong document then shows
// up as a wrong count.
const Case kCases[] = {
    {"NamesResolveInTheCurrentDocument",
     {"expect frames 1", "expect main at 15,15 frame main",
      "embed Torvo:Kind:Tovel as box in main at 100,100 size 10x10", "expect frames 2",
      "expect main at 15,15 frame main", "use a.kvd", "expect main at 15,15 frame box",
      "expect main at 105,105 frame main", "remove-frame box", "expect frames 1", "use b.kvd",
      "expect main at 105,105 frame box"}},
    {"UseComparesFilesNotSpellings",
     {"use ./a.kvd", "expect frames 2", "use nowhere/../b.kvd", "expect frames 1", "use a.kvd",
      "save", "use ./a.kvd", "expect frames 2"}},
    {"NewAndOpenMakeTheirDocumentCurrent",
     {"use a.kvd", "save", "close", "expect frames 1", "open a.kvd", "expect frames 2",
      "new c.kvd kind Kelvora:Kind:Page", "window main", "window second", "expect frames 2",
      "expect second at 1,1 frame second", "use b.kvd", "expect frames 1"}},
    {"CloseMakesTheOneOpenedBeforeCurrent",
     {"new c.kvd kind Kelvora:Kind:Page", "window main", "window second", "window third",
      "use b.kvd", "close", "expect frames 2", "close", "expect frames 3", "close", "new d.kvd",
      "window w", "expect frames 1"}},
    {"ClosingTheFirstMakesTheFirstLeftCurrent",
     {"new c.kvd kind Kelvora:Kind:Page", "window main", "window second", "window third",
      "use a.kvd", "close", "expect frames 1", "close", "expect frames 3"}},
    {"EachSaveWritesItsOwnFile",
     {"embed Kelvora:Kind:Page as inner in main at 5,5 size 50x50", "save", "use a.kvd",
      "move-frame box 30,30", "save", "close", "close", "open b.kvd", "expect frames 2",
      "expect inner in main", "open a.kvd", "expect frames 2", "expect main at 35,35 frame box",
      "expect box colour #1BDD6A", "expect document unchanged", "use b.kvd",
      "expect document unchanged"}},
    {"ChangedIsAskedOfTheCurrentDocument",
     {"use a.kvd", "save", "expect document unchanged", "use b.kvd", "expect document changed",
      "save", "use a.kvd", "move-frame box 20,20", "expect document changed", "use b.kvd",
      "expect document unchanged"}},
    {"UndoActsOnTheCurrentDocument",
     {"use a.kvd", "move-frame box 30,30", "expect undo 2", "use b.kvd", "expect undo 0",
      "embed Torvo:Kind:Tovel as c in main at 0,0 size 5x5", "expect undo 1", "use a.kvd", "undo",
      "expect main at 12,12 frame box", "expect undo 1", "use b.kvd", "expect undo 1",
      "expect frames 2", "undo", "expect frames 1", "use a.kvd", "redo",
      "expect main at 12,12 frame main"}},
    {"UndoPlacesAFrameInAWindowOfItsOwnDocument",
     {"frame f in main at 200,200 size 20x20", "remove f", "undo", "expect frames 2",
      "expect main at 205,205 frame f", "use a.kvd", "expect frames 2",
      "expect main at 205,205 frame main"}},
    {"ACopyInOnePastedIntoTheOtherKeepsItsColour",
     {"use a.kvd", "copy box", "use b.kvd", "paste into main at 20,20 as pasted",
      "expect pasted colour #1BDD6A", "expect main at 25,25 frame pasted", "save", "close",
      "expect main at 25,25 frame box", "open b.kvd", "expect pasted colour #1BDD6A", "use a.kvd",
      "expect box colour #1BDD6A", "expect frames 2"}},
    {"CutFromOneTakesTheFrameFromThatOneOnly",
     {"use a.kvd", "cut box", "expect frames 1", "use b.kvd", "paste into main at 0,0 as box",
      "expect frames 2", "expect box colour #1BDD6A", "use a.kvd", "undo", "expect frames 2",
      "expect box colour #1BDD6A"}},
};

// Googletest finds this by the namespace of Case and prints a failing row's name with it;
// otherwise it would dump the bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// E2ETest already derives from testing::Test, so only the parameter interface is mixed in here;
// TestWithParam would bring in Test a second time. The fixture is built anew for each row, so the
// rows can all use a.kvd and b.kvd without meeting each other's files.
class MultiDocumentTest : public E2ETest, public ::testing::WithParamInterface<Case> {};

// The checking is done by the expect lines inside the script, in a single run of the program. The
// test sees only the exit status, so it relies on an unmet expect line ending the run with a
// status other than 0.
TEST_P(MultiDocumentTest, ScriptMeetsItsExpectations) {
  // Copied because the row's steps are appended to it, while the shared opening stays the same for
  // the next row.
  std::vector<std::string> script = kTwoDocuments;
  script.insert(script.end(), GetParam().steps.begin(), GetParam().steps.end());
  Outcome run = RunKelvora({"run", Script("m.kvs", script).string()});
  // A program that did not exit leaves the status at -1, so a crash fails here as well. Both
  // streams are printed because the script's complaint is the only clue to which step failed.
  EXPECT_EQ(run.status, 0) << run.err << run.out;
}

// The generated name is the row's own instead of an index, so a single row can be picked with a
// test filter and rows can be reordered freely.
INSTANTIATE_TEST_SUITE_P(Cases, MultiDocumentTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

using MultiDocumentRefusalTest = E2ETest;

// One file is open once, whatever path names it; each refusal is one line
// and leaves the file as it was.
TEST_F(MultiDocumentRefusalTest, OneFileIsOpenOnce) {
  // Both files must be on disk before the refusals are tried, hence the assertion. Each save comes
  // before the next new, because it acts on the document that is current at that moment. The
  // process ends here, so neither document is still open when the loop starts.
  ASSERT_EQ(RunKelvora({"run", Script("make.kvs", {"new a.kvd", "window w", "save", "new b.kvd",
                                                   "window w", "save"})
                                   .string()})
                .status,
            0);
  // This must be a real directory: it holds the link, and the path sub/../a.kvd goes through it.
  fs::create_directory(dir / "sub");
  fs::create_symlink(dir / "a.kvd", dir / "sub" / "link.kvd");
  // Read once, before the loop, so every round is compared with the file as first saved and not
  // with what an earlier round may have left.
  const std::string before = ReadFile(dir / "a.kvd");
  // The last step is the one that must be refused; those before it must succeed. The expected line
  // names the path as that last step spells it, not as the file was first opened: after
  // sub/../a.kvd is opened, new a.kvd is refused as a.kvd.
  struct Refusal {
    std::vector<std::string> steps;
    std::string line;
  };
  // Four commands that can name a file are tried: open, new, save-as and clone-into. The force
  // word does not lift the refusal. In the last two rows b.kvd is current and the link leads to
  // a.kvd, so the clash is with a document that is open but not current.
  const Refusal refusals[] = {
      {{"open a.kvd", "open a.kvd"}, "a.kvd: that document is open already"},
      {{"open a.kvd", "open sub/link.kvd"}, "sub/link.kvd: that document is open already"},
      {{"open sub/../a.kvd", "new a.kvd force"}, "a.kvd: that document is open already"},
      {{"open a.kvd", "open b.kvd", "save-as sub/link.kvd"},
       "sub/link.kvd: that document is open already"},
      {{"open a.kvd", "open b.kvd", "clone-into sub/link.kvd"},
       "sub/link.kvd: that document is open already"},
  };
  // Each round is a new process, so the documents opened in one are not open in the next.
  for (const Refusal& refusal : refusals) {
    Outcome run = RunKelvora({"run", Script("r.kvs", refusal.steps).string()});
    EXPECT_EQ(run.status, 1) << refusal.line;
    // A search, so text around the message is left open; the line count below still holds the
    // whole error output to one line.
    EXPECT_NE(run.err.find(refusal.line), std::string::npos) << refusal.line << ": " << run.err;
    EXPECT_EQ(LineCount(run.err), 1) << run.err;
    EXPECT_EQ(ReadFile(dir / "a.kvd"), before) << refusal.line;
  }
}

} // namespace
} // namespace e2e
