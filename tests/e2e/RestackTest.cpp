//===- tests/e2e/RestackTest.cpp - Bring to Front and Send to Back --------===//
//
// Three overlapping colour boxes in a page are restacked, undone, redone,
// saved and reopened: after each step the frames' order and the picture
// show the same frame on top where they overlap.
//
//===----------------------------------------------------------------------===//

#include "KelvoraRun.h"
#include "SummaryText.h"

#include "Pictures.h"

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {
namespace {

// a at 20..100, b at 50..130, c at 80..160, both ways: all three meet in
// 80..100, b and c alone in 100..130.
const std::vector<std::string> kBoxes = {
    "srand 7",
    "new r.kvd kind Kelvora:Kind:Page",
    "window main 200x200",
    "embed Torvo:Kind:Tovel as a in main at 20,20 size 80x80",
    "embed Torvo:Kind:Tovel as b in main at 50,50 size 80x80",
    "embed Torvo:Kind:Tovel as c in main at 80,80 size 80x80",
};

struct Step {
  std::vector<std::string> commands;
  std::string order; ///< the boxes bottom to top
};

/// The names of the embedded boxes of `summary`, bottom to top.
std::string boxOrder(const Summary& summary) {
  std::string order;
  for (const FrameRow& row : summary.FramesOf("main"))
    if (!row.root)
      order += row.name;
  return order;
}

/// Which of `boxes` paints the square [from, to) both ways of `picture`:
/// the one whose colour is there, "" when none or more than one is.
std::string paintedIn(const PixelSurface& picture, const std::vector<FrameRow>& boxes, int from,
                      int to) {
  std::string painted;
  for (const FrameRow& box : boxes) {
    const std::uint32_t colour = std::stoul(box.colour.substr(1), nullptr, 16);
    bool seen = false;
    for (int y = from; y < to; ++y)
      for (int x = from; x < to; ++x)
        seen = seen || picture.Pixel(x, y) == colour;
    if (seen)
      painted += box.name;
  }
  return painted.size() == 1 ? painted : "";
}

using RestackTest = E2ETest;

TEST_F(RestackTest, FrontBackUndoRedoSaveAndReopenKeepTheOrderDrawn) {
  const Step steps[] = {
      {{}, "abc"},
      {{"front c", "expect undo 3"}, "abc"}, // on top already: no edit
      {{"front a"}, "bca"},
      {{"back c"}, "cba"},
      {{"undo"}, "bca"},
      {{"undo"}, "abc"},
      {{"redo"}, "bca"},
      {{"redo"}, "cba"},
      {{"save", "close", "open r.kvd"}, "cba"},
      {{"back a", "undo"}, "cba"},
  };
  std::vector<std::string> lines = kBoxes;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    lines.insert(lines.end(), steps[i].commands.begin(), steps[i].commands.end());
    lines.push_back("print");
    lines.push_back("draw main s" + std::to_string(i) + ".png");
  }
  Outcome run = RunKelvora({"run", Script("r.kvs", lines).string()});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  const std::vector<Summary> summaries = SummariesIn(run.out);
  ASSERT_EQ(summaries.size(), std::size(steps)) << run.out;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const std::string& order = steps[i].order;
    EXPECT_EQ(boxOrder(summaries[i]), order) << "step " << i;
    std::vector<FrameRow> boxes;
    for (const FrameRow& row : summaries[i].FramesOf("main"))
      if (!row.root)
        boxes.push_back(row);
    const PixelSurface picture = KvReadPNG(dir / ("s" + std::to_string(i) + ".png"));
    EXPECT_EQ(paintedIn(picture, boxes, 80, 100), order.substr(2)) << "step " << i;
    const std::string bAndC = order.find('b') > order.find('c') ? "b" : "c";
    EXPECT_EQ(paintedIn(picture, boxes, 100, 130), bAndC) << "step " << i << ": b and c alone";
  }
  EXPECT_NE(run.out.find("brought frame a to the front of main\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("sent frame c to the back of main\n"), std::string::npos) << run.out;
}

// The page keeps the frames of all its display frames in one list: a
// restack undone leaves it, and so the document's bytes, as it was, though
// the frames of another display frame (x, in p) lie between the siblings.
TEST_F(RestackTest, AnUndoneRestackSavesTheBytesSavedBefore) {
  Outcome run = RunKelvora(
      {"run", Script("r.kvs", {"srand 3", "new r.kvd kind Kelvora:Kind:Page", "window main 200x200",
                               "frame p in main at 100,100 size 90x90",
                               "embed Torvo:Kind:Tovel as a in main at 10,10 size 50x50",
                               "embed Torvo:Kind:Tovel as x in p at 10,10 size 30x30",
                               "embed Torvo:Kind:Tovel as b in main at 30,30 size 50x50",
                               "save-as before.kvd", "front a", "undo", "save-as front.kvd",
                               "back b", "undo", "save-as back.kvd"})
                  .string()});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  const std::string before = ReadFile(dir / "before.kvd");
  EXPECT_EQ(ReadFile(dir / "front.kvd"), before);
  EXPECT_EQ(ReadFile(dir / "back.kvd"), before);
}

// Only an embedded frame is restacked: a root frame or a frame placed in a
// window is refused in one line, the script stopped.
TEST_F(RestackTest, AFrameEmbeddedInNoneIsRefused) {
  for (const char* command : {"front main", "back p"}) {
    std::vector<std::string> lines = kBoxes;
    lines.push_back("frame p in main at 5,150 size 40x40");
    lines.push_back(command);
    Outcome run = RunKelvora({"run", Script("r.kvs", lines).string()});
    EXPECT_EQ(run.status, 1) << command << run.out;
    EXPECT_EQ(LineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("is not embedded in a frame"), std::string::npos) << run.err;
  }
}

} // namespace
} // namespace e2e
