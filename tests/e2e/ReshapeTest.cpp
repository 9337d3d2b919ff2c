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
