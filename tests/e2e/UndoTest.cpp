//===- tests/e2e/UndoTest.cpp - Undo and redo of the host's edits ---------===//
//
// Each edit a script makes to a document's frames is undone and redone with
// the document's frames, places, sizes, containment and types compared
// through `print`; then the history's bound, undo across a save, and what
// undo says when it cannot go on.
//
//===----------------------------------------------------------------------===//

#include "KelvoraRun.h"
#include "SummaryText.h"

#include "support/Limits.h"

#include <algorithm>

namespace e2e {
namespace {

// A page with a colour box and, on top, a page holding a second box.
const std::vector<std::string> kPage = {
    "srand 5",
    "new u.kvd kind Kelvora:Kind:Page",
    "window main",
    "embed Torvo:Kind:Tovel as a in main at 10,10 size 80x60",
    "embed Kelvora:Kind:Page as inner in main at 150,100 size 150x120",
    "embed Torvo:Kind:Tovel as c in inner at 20,20 size 70x50",
};

std::vector<std::string> joined(std::vector<std::string> lines,
                                const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

struct EditCase {
  const char* name;
  std::vector<std::string> before; ///< after kPage, not compared
  std::string edit;
  /// The edit shows a copy of a part: redo makes the copy's frames again for
  /// the copied parts, and a colour box gives a frame added to it the
  /// colour it gives every new frame, which need not be the one the copy's
  /// record had; so the colours of the frames the edit added are not
  /// compared after a redo.
  bool showsACopy = false;
};

/// `frames` with the colour of each frame not among `before` left out.
std::vector<FrameRow> coloursOfOldFramesOnly(std::vector<FrameRow> frames,
                                             const std::vector<FrameRow>& before) {
  for (FrameRow& frame : frames)
    if (std::none_of(before.begin(), before.end(),
                     [&](const FrameRow& old) { return old.name == frame.name; }))
      frame.colour.clear();
  return frames;
}

void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

class UndoEditTest : public E2ETest, public ::testing::WithParamInterface<EditCase> {};

// The summary before the edit comes back on undo, the one after it on redo;
// a second undo and redo go the same way again.
TEST_P(UndoEditTest, UndoBringsBackTheFramesAndRedoTheEdit) {
  const EditCase& c = GetParam();
  std::vector<std::string> lines = joined(kPage, c.before);
  for (const char* step : {"print", c.edit.c_str(), "print", "undo", "print", "redo", "print",
                           "undo", "print", "redo", "print"})
    lines.push_back(step);
  Outcome run = RunKelvora({"run", Script("u.kvs", lines).string()});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  std::vector<Summary> summaries = SummariesIn(run.out);
  ASSERT_EQ(summaries.size(), 6u) << run.out;
  ASSERT_NE(summaries[1].frames, summaries[0].frames) << "the edit changes nothing shown";
  auto compared = [&](const Summary& summary) {
    return c.showsACopy ? coloursOfOldFramesOnly(summary.frames, summaries[0].frames)
                        : summary.frames;
  };
  for (std::size_t i : {2u, 4u}) {
    EXPECT_EQ(summaries[i].frames, summaries[0].frames) << "undo " << i / 2;
    EXPECT_EQ(compared(summaries[i + 1]), compared(summaries[1])) << "redo " << i / 2;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edits, UndoEditTest,
    ::testing::Values(
        EditCase{"EmbedInTheRoot", {}, "embed Torvo:Kind:Tovel as n in main at 100,10 size 40x40"},
        EditCase{"EmbedTwoDeep", {}, "embed Kelvora:Kind:Page as n in inner at 100,60 size 40x40"},
        EditCase{"RemoveABox",
                 {"embed Torvo:Kind:Tovel as n in inner at 90,10 size 40x40 view "
                  "Kelvora:ViewAs:Icon presentation Kelvora:Presentation:Other"},
                 "remove-frame n"},
        EditCase{"RemoveAPageWithItsBox", {}, "remove-frame inner"},
        EditCase{"RemoveANestedTree",
                 {"embed Kelvora:Kind:Page as deep in inner at 95,5 size 50x50",
                  "embed Torvo:Kind:Tovel as d in deep at 5,5 size 20x20"},
                 "remove-frame inner"},
        EditCase{"RemoveAFrameUnderASibling",
                 {"embed Torvo:Kind:Tovel as n in inner at 30,30 size 40x40"},
                 "remove-frame c"},
        EditCase{"BringToFront",
                 {"embed Torvo:Kind:Tovel as n in inner at 30,30 size 40x40"},
                 "front c"},
        EditCase{"SendToBack", {}, "back inner"},
        EditCase{"Move", {}, "move-frame c 40,30"},
        EditCase{"Resize", {}, "resize-frame a 90x70"},
        EditCase{"ResizeCutByTheContainer", {}, "resize-frame c 200x200"},
        EditCase{"ViewType", {}, "view c Kelvora:ViewAs:Icon"},
        EditCase{"Presentation", {}, "presentation a Kelvora:Presentation:Other"},
        EditCase{"PlaceAFrame", {}, "frame p in main at 5,150 size 50x50"},
        EditCase{"RemoveAPlacedFrame",
                 {"frame p in main at 5,150 size 50x50",
                  "embed Torvo:Kind:Tovel as q in p at 5,5 size 20x20"},
                 "remove p"},
        EditCase{"MoveAPlacedFrame", {"frame p in main at 5,150 size 50x50"}, "move-frame p 60,20"},
        EditCase{"ReshapeAnEmbeddedFrame", {}, "reshape-frame c 10,5 100x90"},
        EditCase{"ReshapeAPlacedFrame",
                 {"frame p in main at 5,150 size 50x50"},
                 "reshape-frame p 0,120 80x80"},
        EditCase{"DropMovedInItsContainer", {}, "drag c to main 200,150"},
        EditCase{"DropMovedToAnotherContainer", {}, "drag c to main 100,10"},
        EditCase{"DropCopy", {}, "drag c to main 100,10 copy", true},
        EditCase{"DropCopyOfAPageWithItsBox", {}, "drag inner to main 100,10 copy", true},
        EditCase{"Paste", {"copy c"}, "paste into main at 100,10 as p", true},
        EditCase{"PasteAPageWithItsBox", {"copy inner"}, "paste into main at 5,150 as p", true},
        EditCase{"InsertADocument", {"save"}, "insert u.kvd into main at 5,150 as s", true},
        EditCase{"CutABox", {}, "cut c"},
        EditCase{"CutAPlacedFrame",
                 {"frame p in main at 5,150 size 50x50",
                  "embed Torvo:Kind:Tovel as q in p at 5,5 size 20x20"},
                 "cut p"}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

using UndoTest = E2ETest;

// A frame given back by undo is a new frame of the same part: the part gets
// AddDisplayFrame, and redo takes it away through the container.
TEST_F(UndoTest, AFrameGivenBackIsAddedToItsPartAgain) {
  Outcome run = RunKelvora({"run", Script("u.kvs", joined(kPage, {
                                                                     "remove-frame a",
                                                                     "trace 1",
                                                                     "undo",
                                                                     "redo",
                                                                 }))
                                        .string()});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  const std::size_t added = run.err.find("In STovelPart:AddDisplayFrame");
  const std::size_t removed = run.err.find("In STovelPart:RemoveDisplayFrame");
  ASSERT_NE(added, std::string::npos) << run.err;
  ASSERT_NE(removed, std::string::npos) << run.err;
  EXPECT_LT(added, removed) << run.err;
}

// The history keeps the newest kMaxUndoActions actions: the oldest fall off
// the end, so undoing them all stops where the first kept one began.
TEST_F(UndoTest, TheHistoryKeepsTheNewestActionsUpToItsBound) {
  std::vector<std::string> lines = {kPage.begin(), kPage.begin() + 4};
  for (std::size_t i = 1; i <= kMaxUndoActions + 1; ++i)
    lines.push_back("move-frame a " + std::to_string(i) + "," + std::to_string(i));
  lines.push_back("expect undo " + std::to_string(kMaxUndoActions));
  for (std::size_t i = 0; i <= kMaxUndoActions; ++i)
    lines.push_back("undo");
  lines.push_back("expect undo 0");
  lines.push_back("expect redo " + std::to_string(kMaxUndoActions));
  lines.push_back("print");
  Outcome run = RunKelvora({"run", Script("u.kvs", lines).string()});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  EXPECT_NE(run.out.find("undo: nothing to undo\n"), std::string::npos) << run.out;
  std::vector<Summary> summaries = SummariesIn(run.out);
  ASSERT_EQ(summaries.size(), 1u);
  const FrameRow* a = summaries[0].Find("a");
  ASSERT_NE(a, nullptr) << run.out;
  EXPECT_EQ(std::pair(a->x, a->y), std::pair(1, 1)) << "the first move fell off the end";
}

// A view type is not among what the host compares with the file: the
// history alone says that undoing it after the save changed the document.
// What is saved after an undo is what undo left.
TEST_F(UndoTest, UndoAfterASaveMarksTheDocumentChangedAndRedoUnchanged) {
  Outcome run = RunKelvora(
      {"run", Script("u.kvs", joined(kPage, {
                                                "view a Kelvora:ViewAs:Icon",
                                                "remove-frame inner",
                                                "save",
                                                "expect document unchanged",
                                                "undo",
                                                "expect document changed",
                                                "redo",
                                                "expect document unchanged",
                                                "undo",
                                                "undo",
                                                "expect document changed",
                                                "print",
                                                "save",
                                                "expect document unchanged",
                                                "close",
                                                "open u.kvd",
                                                "expect undo 0",
                                                "print",
                                            }))
                  .string()});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  std::vector<Summary> summaries = SummariesIn(run.out);
  ASSERT_EQ(summaries.size(), 2u);
  EXPECT_EQ(summaries[0].Find("a")->view, "Kelvora:ViewAs:Frame");
  ASSERT_NE(summaries[1].Find("c"), nullptr) << run.out;
  EXPECT_EQ(summaries[1].frames, summaries[0].frames);
}

// Nothing to undo or redo is a line of the log, and the script goes on; a
// step whose frame was closed since fails in one line.
TEST_F(UndoTest, UndoSaysWhenItCannotGoOn) {
  Outcome idle = RunKelvora({"run", Script("idle.kvs", {"new i.kvd kind Kelvora:Kind:Page",
                                                         "window main", "undo", "redo",
                                                         "expect undo 0"})
                                         .string()});
  ASSERT_EQ(idle.status, 0) << idle.err << idle.out;
  EXPECT_NE(idle.out.find("undo: nothing to undo\nredo: nothing to redo\n"), std::string::npos)
      << idle.out;

  Outcome gone = RunKelvora(
      {"run", Script("gone.kvs", joined(kPage, {"close-window main", "undo"})).string()});
  EXPECT_EQ(gone.status, 1) << gone.out;
  EXPECT_EQ(LineCount(gone.err), 1) << gone.err;
  EXPECT_NE(gone.err.find("no frame named c"), std::string::npos) << gone.err;
}

} // namespace
} // namespace e2e
