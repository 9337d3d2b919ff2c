//===- tests/e2e/DragTest.cpp - Drag and drop, end to end -----------------===//
//
// A page embedding a colour box, a page holding a second box and an empty
// page; each case drags one frame and compares the log's drag lines, the
// parts' traced drag calls and the summaries before, after and once the
// document is opened again.
//
//===----------------------------------------------------------------------===//

#include "KelvoraRun.h"

#include <algorithm>
#include <sstream>

namespace e2e {
namespace {

// Runs drag scripts in a separate process and judges them by text alone: the log on standard
// output gives the drag lines and the printed summaries, standard error gives the traced calls.
// Three helpers cut that text into lists that can be compared whole. The table-driven test appends
// one drag to this shared setup, while the two-document test writes its own script. The closing
// "print" here supplies the "before" block, so it must stay last. The expected colour #28517C goes
// with "srand 3" and this order of embeds.
const std::vector<std::string> kSetup = {
    "srand 3",
    "new d.kvd kind Kelvora:Kind:Page force",
    "window main",
    "embed Torvo:Kind:Tovel as a in main at 10,10 size 80x60",
    "embed Kelvora:Kind:Page as inner in main at 150,100 size 150x120",
    "embed Torvo:Kind:Tovel as c in inner at 20,20 size 40x30",
    "embed Kelvora:Kind:Page as p2 in main at 10,90 size 120x100",
    "print",
};

/// The lines of `text` for which `keep` is true, in order.
template <class Keep> std::vector<std::string> linesWhere(const std::string& text, Keep keep) {
  // getline drops the newline and still yields a last line that lacks one; empty text gives an
  // empty list.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (keep(line))
      lines.push_back(line);
  return lines;
}

/// The frame lines of each summary in `log`, one block per summary.
std::vector<std::vector<std::string>> frameBlocks(const std::string& log) {
  // A "document: " line opens a block but is not stored in it, so comparing blocks compares frame
  // lines only. A frame line ahead of the first "document: " is dropped, since there is no block
  // to hold it.
  std::vector<std::vector<std::string>> blocks;
  for (const std::string& line : linesWhere(log, [](const std::string& l) {
         return l.starts_with("document: ") || l.starts_with("frame ");
       }))
    if (line.starts_with("document: "))
      blocks.emplace_back();
    else if (!blocks.empty())
      blocks.back().push_back(line);
  return blocks;
}

/// The drag calls the trace shows, as "Class:Method".
std::vector<std::string> tracedDragCalls(const std::string& err) {
  std::vector<std::string> calls;
  // The name runs from just after "In " to the last non-space character. For "In
  // STovelPart:DragEnter  ", "In " is at 0 and the last letter at 22, so substr(3, 20) gives
  // "STovelPart:DragEnter". The filter has already ensured that "In " is found, so neither
  // position is npos.
  for (const std::string& line : linesWhere(err, [](const std::string& l) {
         return l.find("In ") != std::string::npos &&
                (l.find(":Drag") != std::string::npos || l.find(":Drop") != std::string::npos);
       }))
    calls.push_back(
        line.substr(line.find("In ") + 3, line.find_last_not_of(' ') - line.find("In ") - 2));
  return calls;
}

using DragTest = E2ETest;

TEST_F(DragTest, EachDropIsLoggedWithThePartsAnswersAndKeptOnlyWhenTaken) {
  struct Case {
    const char* name;
    const char* drag;
    // The complete list of log lines that begin with "drag", which takes in the closing "dragged"
    // line too; an extra, absent or reordered line fails the case.
    std::vector<std::string> logged;
    // Shorter than `logged`: DragEnter and Drop on a page appear in the log but are not expected
    // in the trace.
    std::vector<std::string> traced; ///< the drag calls the parts traced
    /// How the frame lines that changed begin (the dragged frame's new line,
    /// or its copies' lines); none: nothing changed.
    std::vector<std::string> gained;
    // When false, exactly one earlier line must be gone: the old line of the frame that moved.
    bool sourceStays; ///< every frame line from before is still there
  };
  // Drop points are in main's coordinates and pick the target through kSetup's rectangles: a
  // covers 10..90 by 10..70, p2 10..130 by 90..190, inner 150..300 by 100..220. So 30,30 hits a,
  // and 120,20 hits bare main. A taken frame is reported relative to its new container: 250,200
  // less inner's 150,100 gives 100,100, and 50,150 less p2's 10,90 gives 40,60. The point 175,125
  // lies on c inside inner, yet main is asked, because inner is itself being dragged.
  const Case cases[] = {
      {"the colour box refuses: never-drop, no Drop, nothing changes",
       "drag c to main 30,30",
       {"drag c: DragEnter on a: 0xBFFF0003 (never drop)", "drag c: DragLeave on a",
        "drag c: DropCompleted on c: fail", "dragged c to main 30,30: drop refused"},
       {"STovelPart:DragEnter", "STovelPart:DragLeave", "STovelPart:DropCompleted"},
       {},
       true},
      {"the colour box refuses a copy too",
       "drag c to main 30,30 copy",
       {"drag c: DragEnter on a: 0xBFFF0003 (never drop)", "drag c: DragLeave on a",
        "drag c: DropCompleted on c: fail, copy", "dragged c to main 30,30: drop refused"},
       {"STovelPart:DragEnter", "STovelPart:DragLeave", "STovelPart:DropCompleted"},
       {},
       true},
      {"the page takes a frame from another page at the drop point",
       "drag c to main 120,20",
       {"drag c: DragEnter on main: 0x00200001", "drag c: Drop on main: succeed",
        "drag c: DropCompleted on c: succeed", "dragged c to main 120,20: dropped in main"},
       {"STovelPart:DropCompleted"},
       {"frame c: window main, embedded in main at 120,20, 40x30, part Torvo:Kind:Tovel"},
       false},
      {"a copy of a colour box keeps its colour; the source stays",
       "drag c to main 120,20 copy",
       {"drag c: DragEnter on main: 0x00100001", "drag c: Drop on main: succeed",
        "drag c: DropCompleted on c: succeed, copy",
        "dragged c to main 120,20: copied into main as c-copy1"},
       {"STovelPart:DropCompleted"},
       {"frame c-copy1: window main, embedded in main at 120,20, 40x30, part Torvo:Kind:Tovel, "
        "colour #28517C"},
       true},
      {"a copy dropped in its own container is a second frame beside it",
       "drag c to main 250,200 copy",
       {"drag c: DragEnter on inner: 0x00100001", "drag c: Drop on inner: succeed",
        "drag c: DropCompleted on c: succeed, copy",
        "dragged c to main 250,200: copied into inner as c-copy1"},
       {"STovelPart:DropCompleted"},
       {"frame c-copy1: window main, embedded in inner at 100,100, 40x30, part Torvo:Kind:Tovel, "
        "colour #28517C"},
       true},
      {"dropped on its own contents, a page moves within its container with them",
       "drag inner to main 175,125",
       {"drag inner: DragEnter on main: 0x00200001", "drag inner: Drop on main: succeed",
        "drag inner: DropCompleted on inner: succeed",
        "dragged inner to main 175,125: dropped in main"},
       {"PagePart:DropCompleted"},
       {"frame inner: window main, embedded in main at 175,125, 150x120, part Kelvora:Kind:Page"},
       false},
      {"a page that embeds frames is not moved into another page: no Drop after "
       "\"not this operation\", nothing changes",
       "drag inner to main 50,150",
       {"drag inner: DragEnter on p2: 0x00000002", "drag inner: DragLeave on p2",
        "drag inner: DropCompleted on inner: fail", "dragged inner to main 50,150: drop refused"},
       {"PagePart:DragLeave", "PagePart:DropCompleted"},
       {},
       true},
      {"but its copy is taken there, with a copy of what it embeds",
       "drag inner to main 50,150 copy",
       {"drag inner: DragEnter on p2: 0x00100001", "drag inner: Drop on p2: succeed",
        "drag inner: DropCompleted on inner: succeed, copy",
        "dragged inner to main 50,150: copied into p2 as inner-copy1"},
       {"PagePart:DropCompleted"},
       {"frame inner-copy1: window main, embedded in p2 at 40,60, 150x120",
        "frame inner-copy1-c: window main, embedded in inner-copy1 at 20,20, 40x30, part "
        "Torvo:Kind:Tovel, colour #28517C"},
       true},
  };
  // Each case gets a fresh process and document, so none depends on the drag before it. A failed
  // ASSERT leaves the whole test, though, and the later cases then do not run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> script = kSetup;
    // Tracing is on only around the drag, which keeps calls from the setup and the reopening out
    // of the trace. The two prints add the "after" block and, past save, close and open, the
    // "reopened" block.
    script.insert(script.end(),
                  {"trace 1", c.drag, "trace 0", "print", "save", "close", "open d.kvd", "print"});
    Outcome run = RunKelvora({"run", Script("d.kvs", script).string()});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_EQ(linesWhere(run.out, [](const std::string& l) { return l.starts_with("drag"); }),
              c.logged);
    EXPECT_EQ(tracedDragCalls(run.err), c.traced) << run.err;
    const std::vector<std::vector<std::string>> blocks = frameBlocks(run.out);
    // One block each for before, after and reopened; it has to be an ASSERT because the indexing
    // below relies on it.
    ASSERT_EQ(blocks.size(), 3u) << run.out;
    EXPECT_EQ(blocks[2], blocks[1]) << "opened as saved";
    // Compares by whole text and ignores order. A moved frame therefore counts twice, its old line
    // as lost and its new one as gained. Moving inner loses just one line, since c's position is
    // given relative to inner and its line stays the same.
    auto linesNotIn = [](const std::vector<std::string>& lines,
                         const std::vector<std::string>& others) {
      std::vector<std::string> missing;
      for (const std::string& line : lines)
        if (std::find(others.begin(), others.end(), line) == others.end())
          missing.push_back(line);
      return missing;
    };
    const std::vector<std::string> gained = linesNotIn(blocks[1], blocks[0]);
    const std::vector<std::string> lost = linesNotIn(blocks[0], blocks[1]);
    EXPECT_EQ(lost.size(), c.sourceStays ? 0u : 1u) << run.out;
    // Stops before the loop if the counts differ, as the loop indexes both lists with `i`. Entries
    // are matched as prefixes in summary order, leaving the rest of each line unchecked.
    ASSERT_EQ(gained.size(), c.gained.size()) << run.out;
    for (std::size_t i = 0; i < gained.size(); ++i)
      EXPECT_TRUE(gained[i].starts_with(c.gained[i])) << gained[i];
  }
}

// A frame dropped on a window of another open document is copied there: the
// part there hears a copy, the copy keeps its colour and is an edit of that
// document alone; the source document, its frames and its history stay as
// they were, and it stays the current one.
TEST_F(DragTest, ADropOnAnotherDocumentsWindowCopiesThere) {
  // In b.kvd, z covers 100..150 by 80..130, so 20,20 lands on the bare page and 110,90 on z, which
  // refuses. The "expect undo 1" straight after the drags has no "use" before it, so it also shows
  // that a.kvd is still current. In b.kvd the count of 2 is z's embed plus the copy; one undo
  // leaves main and z.
  Outcome run = RunKelvora(
      {"run", Script("two.kvs",
                     {"srand 3", "new a.kvd kind Kelvora:Kind:Page force", "window main",
                      "embed Torvo:Kind:Tovel as c in main at 10,10 size 40x30",
                      "new b.kvd kind Kelvora:Kind:Page force", "window main 200x150",
                      "embed Torvo:Kind:Tovel as z in main at 100,80 size 50x50", "use a.kvd",
                      "print", "drag c to main 20,20 in b.kvd", "drag c to main 110,90 in b.kvd",
                      "expect undo 1", "print", "use b.kvd", "expect c-copy1 in main",
                      "expect c-copy1 colour #3AD1D8", "expect main at 25,25 frame c-copy1",
                      "expect undo 2", "undo", "expect frames 2", "use a.kvd", "expect undo 1",
                      "expect frames 2"})
                  .string()});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  std::vector<std::string> dragLines =
      linesWhere(run.out, [](const std::string& l) { return l.starts_with("drag"); });
  // The log names the other document by its full path; cutting the test's directory out leaves
  // "b.kvd", so the expected lines hold wherever the test runs.
  const std::string here = dir.string() + "/";
  for (std::string& line : dragLines)
    if (std::size_t at = line.find(here); at != std::string::npos)
      line.erase(at, here.size());
  EXPECT_EQ(dragLines,
            (std::vector<std::string>{
                "drag c: DragEnter on main: 0x00100001", "drag c: Drop on main: succeed",
                "drag c: DropCompleted on c: succeed, copy",
                "dragged c to main 20,20 of b.kvd: copied into main as c-copy1",
                "drag c: DragEnter on z: 0xBFFF0003 (never drop)", "drag c: DragLeave on z",
                "drag c: DropCompleted on c: fail, copy",
                "dragged c to main 110,90 of b.kvd: drop refused"}));
  // Both prints run while a.kvd is current, one on each side of the drags, so the two blocks
  // describe the source document only.
  const std::vector<std::vector<std::string>> blocks = frameBlocks(run.out);
  ASSERT_EQ(blocks.size(), 2u) << run.out;
  EXPECT_EQ(blocks[1], blocks[0]) << "the source document is as it was";
}

} // namespace
} // namespace e2e
