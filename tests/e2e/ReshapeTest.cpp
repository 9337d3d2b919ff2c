//===- tests/e2e/ReshapeTest.cpp - Frames moved and resized in place ------===//
//
// What the viewer's selection asks of the host, as scripts: a placed frame
// moved and resized inside its window, an embedded one moved and resized at
// once with its container granting the shape; the log line and where the
// frame is afterwards.
//
//===----------------------------------------------------------------------===//

#include "KelvoraRun.h"
#include "SummaryText.h"

#include "Host.h"

namespace e2e {
namespace {

// A 320x240 page window with a colour box, a page holding a second box
// (150x120), and a placed frame of the root page.
const std::vector<std::string> kDocument = {
    "srand 5",
    "new r.kvd kind Kelvora:Kind:Page",
    "window main",
    "embed Torvo:Kind:Tovel as a in main at 10,10 size 80x60",
    "embed Kelvora:Kind:Page as inner in main at 150,100 size 150x120",
    "embed Torvo:Kind:Tovel as c in inner at 20,20 size 70x50",
    "frame p in main at 200,150 size 50x50",
};

struct ReshapeCase {
  const char* name;
  std::string command;
  std::string logLine;
  const char* frame;
  int x, y, width, height; ///< the frame afterwards
};

void PrintTo(const ReshapeCase& c, std::ostream* out) { *out << c.name; }

class ReshapeTest : public E2ETest, public ::testing::WithParamInterface<ReshapeCase> {};

TEST_P(ReshapeTest, PutsTheFrameWhereTheRuleSays) {
  const ReshapeCase& c = GetParam();
  std::vector<std::string> lines = kDocument;
  lines.push_back(c.command);
  lines.push_back("print");
  Outcome run = RunKelvora({"run", Script("r.kvs", lines).string()});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  EXPECT_NE(run.out.find("\n" + c.logLine + "\n"), std::string::npos) << run.out;
  std::vector<Summary> summaries = SummariesIn(run.out);
  ASSERT_EQ(summaries.size(), 1u) << run.out;
  const FrameRow* frame = summaries[0].Find(c.frame);
  ASSERT_NE(frame, nullptr) << run.out;
  EXPECT_EQ((std::vector{frame->x, frame->y, frame->width, frame->height}),
            (std::vector{c.x, c.y, c.width, c.height}))
      << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReshapeTest,
    ::testing::Values(
        ReshapeCase{"APlacedFrameMovesInItsWindow", "move-frame p 30,40", "moved frame p to 30,40",
                    "p", 30, 40, 50, 50},
        ReshapeCase{"APlacedFrameMovedPastTheCornerStaysInside", "move-frame p 300,-20",
                    "moved frame p to 270,0", "p", 270, 0, 50, 50},
        ReshapeCase{"APlacedFrameIsGrantedWhatFitsInItsWindow", "resize-frame p 500x500",
                    "resize-frame p 500x500: granted 120x90", "p", 200, 150, 120, 90},
        ReshapeCase{"APlacedFrameReshapedIsCutToItsWindow", "reshape-frame p -10,200 50x50",
                    "reshaped frame p to 0,200: granted 40x40", "p", 0, 200, 40, 40},
        ReshapeCase{"AnEmbeddedFrameMovesAndGetsWhatItAsked", "reshape-frame a 5,5 100x100",
                    "reshaped frame a to 5,5: granted 100x100", "a", 5, 5, 100, 100},
        // inner is 150x120: from 100,50 the page grants 50x70.
        ReshapeCase{"AnEmbeddedFrameGetsWhatItsContainerGrantsWhereItMoved",
                    "reshape-frame c 100,50 200x200", "reshaped frame c to 100,50: granted 50x70",
                    "c", 100, 50, 50, 70}),
    [](const ::testing::TestParamInfo<ReshapeCase>& info) { return std::string(info.param.name); });

struct StackingCase {
  const char* name;
  std::vector<std::string> steps; ///< after kTwoPlaced, expectations included
};

void PrintTo(const StackingCase& c, std::ostream* out) { *out << c.name; }

// Two colour boxes placed in a 320x240 window, p2 above p1 and apart from it.
const std::vector<std::string> kTwoPlaced = {
    "srand 5",
    "new a.kvd",
    "window w",
    "frame p1 in w at 10,10 size 50x50",
    "frame p2 in w at 130,130 size 50x50",
};

// A placed frame moves where it is among the window's placed frames: moved
// under p2 it stays below it, and an undo gives back the window and the
// document as they were.
class PlacedMoveTest : public E2ETest, public ::testing::WithParamInterface<StackingCase> {};

TEST_P(PlacedMoveTest, KeepsTheFramesPlaceInTheStack) {
  std::vector<std::string> lines = kTwoPlaced;
  lines.insert(lines.end(), GetParam().steps.begin(), GetParam().steps.end());
  Outcome run = RunKelvora({"run", Script("m.kvs", lines).string()});
  EXPECT_EQ(run.status, 0) << run.err << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlacedMoveTest,
    ::testing::Values(
        StackingCase{"UndoLeavesTheDocumentAsSaved",
                     {"save", "move-frame p1 100,100", "undo", "expect document unchanged"}},
        StackingCase{"MovedUnderTheFrameAboveItStaysBelow",
                     {"move-frame p1 120,120", "expect w at 150,150 frame p2",
                      "expect w at 125,125 frame p1"}},
        StackingCase{"ReshapedUnderTheFrameAboveItStaysBelow",
                     {"reshape-frame p1 120,120 70x70", "expect w at 150,150 frame p2",
                      "expect w at 185,185 frame p1"}},
        StackingCase{"UndoAndRedoKeepTheOrder",
                     {"move-frame p2 30,30", "undo", "move-frame p1 140,140", "undo", "redo",
                      "expect w at 150,150 frame p2", "undo", "redo",
                      "expect w at 150,150 frame p2"}},
        StackingCase{"AnUndoneMoveOfTheFrameBelowLeavesTheOneAboveOnTop",
                     {"move-frame p2 30,30", "move-frame p1 100,100", "undo",
                      "expect w at 40,40 frame p2", "expect w at 15,15 frame p1"}},
        StackingCase{"TheNewPlaceIsSaved",
                     {"move-frame p1 120,120", "save", "close", "open a.kvd",
                      "expect w at 150,150 frame p2", "expect w at 125,125 frame p1",
                      "expect w at 15,15 frame w"}}),
    [](const ::testing::TestParamInfo<StackingCase>& info) { return std::string(info.param.name); });

struct PlaceCase {
  const char* window;
  const char* frame;
  std::optional<std::vector<LONG>> place; ///< at, size, then the box on the window
};

// Where the viewer finds a frame to draw its selection and to move it from:
// an embedded frame's origin in its container, a placed one's in its
// window, and the frame box on the window whatever the depth.
using FramePlaceTest = E2ETest;

TEST_F(FramePlaceTest, GivesTheOriginInTheContainerAndTheBoxOnTheWindow) {
  std::vector<std::string> lines = kDocument;
  lines.insert(lines.end(), {"window side 100x100", "save"});
  Outcome made = RunKelvora({"run", Script("make.kvs", lines).string()});
  ASSERT_EQ(made.status, 0) << made.err;
  Log quiet{true};
  Host host({KELVORA_PARTS_DIR}, quiet);
  host.OpenDocument((dir / "r.kvd").string());
  const PlaceCase cases[] = {
      {"main", "a", {{10, 10, 80, 60, 10, 10, 90, 70}}},
      {"main", "c", {{20, 20, 70, 50, 170, 120, 240, 170}}},
      {"main", "p", {{200, 150, 50, 50, 200, 150, 250, 200}}},
      {"main", "main", std::nullopt}, // a root frame follows its window
      {"main", "ghost", std::nullopt},
      {"side", "a", std::nullopt}, // not shown there
      {"nowhere", "a", std::nullopt},
  };
  for (const PlaceCase& c : cases) {
    std::optional<Host::FramePlace> place = host.PlaceOf(c.window, c.frame);
    std::optional<std::vector<LONG>> got;
    if (place)
      got = std::vector<LONG>{place->at.x,
                              place->at.y,
                              place->size.width,
                              place->size.height,
                              place->onWindow.xLeft,
                              place->onWindow.yBottom,
                              place->onWindow.xRight,
                              place->onWindow.yTop};
    EXPECT_EQ(got, c.place) << c.window << " " << c.frame;
  }
}

} // namespace
} // namespace e2e
