//===- tests/e2e/EmbeddingTest.cpp - Compound documents, end to end -------===//
//
// Documents whose root part is a page embedding frames of colour boxes, the
// example part and further pages: saved, opened again in this process and
// in another, cloned, drawn; and documents made before embedding, opened.
//
//===----------------------------------------------------------------------===//

#include "KelvoraRun.h"
#include "Pictures.h"

#include "framework/Limits.h"

#include <sstream>

namespace e2e {
namespace {

/// The frame lines of each summary printed in `log`, one block per summary.
std::vector<std::vector<std::string>> frameBlocks(const std::string& log) {
  std::vector<std::vector<std::string>> blocks;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("document: "))
      blocks.emplace_back();
    else if (line.starts_with("frame ") && line.find(": window ") != std::string::npos &&
             !blocks.empty())
      blocks.back().push_back(line);
  return blocks;
}

// Two colour boxes, the example part and a page holding a third box, two
// levels deep; moved and resized. The focus goes back to the root page
// before saving, so no frame's flags change on the way through the file.
const std::vector<std::string> kNested = {
    "srand 5",
    "new n.kvd kind Kelvora:Kind:Page",
    "window main",
    "embed Torvo:Kind:Tovel as a in main at 10,10 size 80x60",
    "embed Torvo:Kind:Tovel as b in main at 100,10 size 80x60 view Kelvora:ViewAs:Icon",
    "embed Kelvora:Example:Flash as f in main at 10,100 size 60x60",
    "embed Kelvora:Kind:Page as inner in main at 150,100 size 150x120",
    "embed Torvo:Kind:Tovel as c in inner at 20,20 size 70x50",
    "embed Kelvora:Kind:Page as innermost in inner at 100,60 size 40x40",
    "move-frame c 30,25",
    "resize-frame a 90x70",
    "click main 35,35",
    "click main 300,5",
    "expect focus Selection main",
    "print",
    "save",
    "close",
    "open n.kvd",
    "expect c in inner",
    "expect innermost in inner",
    "expect main at 185,130 frame c",
    "print",
    "clone-into n-clone.kvd",
    "close",
    "open n-clone.kvd",
    "print",
    "close",
};

using EmbeddingTest = E2ETest;

TEST_F(EmbeddingTest, NestedDocumentsComeBackAsTheyWereSaved) {
  Outcome run = RunKelvora({"run", Script("n.kvs", kNested).string()});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  std::vector<std::vector<std::string>> blocks = frameBlocks(run.out);
  ASSERT_EQ(blocks.size(), 3u) << run.out;
  ASSERT_EQ(blocks[0].size(), 7u) << run.out;
  EXPECT_EQ(blocks[1], blocks[0]) << "opened again";
  EXPECT_EQ(blocks[2], blocks[0]) << "cloned";
  // Another process shows what the file holds.
  Outcome shown = RunKelvora({"show", (dir / "n.kvd").string(), "--png", (dir / "s.png").string()});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(frameBlocks(shown.out), std::vector<std::vector<std::string>>{blocks[0]})
      << shown.out;
}

TEST_F(EmbeddingTest, TheSummaryShowsTheTreeOfFrames) {
  Outcome run = RunKelvora({"run", Script("n.kvs", {kNested.begin(), kNested.begin() + 15}).string()});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  std::vector<std::vector<std::string>> blocks = frameBlocks(run.out);
  ASSERT_EQ(blocks.size(), 1u) << run.out;
  // Each frame follows the frame it is embedded in; the root part's kind
  // shows on its line.
  const std::vector<std::string> where = {
      "frame main: window main, root, 320x240, part Kelvora:Kind:Page,",
      "frame a: window main, embedded in main at 10,10, 90x70, part Torvo:Kind:Tovel, colour #",
      "frame b: window main, embedded in main at 100,10, 80x60, part Torvo:Kind:Tovel, colour #",
      "frame f: window main, embedded in main at 10,100, 60x60, part Kelvora:Example:Flash,",
      "frame inner: window main, embedded in main at 150,100, 150x120, part Kelvora:Kind:Page,",
      "frame c: window main, embedded in inner at 30,25, 70x50, part Torvo:Kind:Tovel, colour #",
      "frame innermost: window main, embedded in inner at 100,60, 40x40, part Kelvora:Kind:Page,",
  };
  ASSERT_EQ(blocks[0].size(), where.size());
  for (std::size_t i = 0; i < where.size(); ++i)
    EXPECT_TRUE(blocks[0][i].starts_with(where[i])) << blocks[0][i];
}

// An embedded box is drawn at its place in the window, hatched from its
// own origin, and cut to its container: its container's container is the
// window's root page, whose frame holds both.
TEST_F(EmbeddingTest, AnEmbeddedBoxPaintsItsVisibleRegionAtItsPlace) {
  Outcome run = RunKelvora({"run", Script("p.kvs", {
                                                       "srand 2",
                                                       "new p.kvd kind Kelvora:Kind:Page",
                                                       "window main",
                                                       "embed Kelvora:Kind:Page as inner in main "
                                                       "at 100,20 size 100x100",
                                                       "embed Torvo:Kind:Tovel as box in inner "
                                                       "at 60,20 size 100x80",
                                                       "draw main p.png",
                                                       "print",
                                                   })
                                           .string()});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  std::vector<Summary> summaries = SummariesIn(run.out);
  ASSERT_EQ(summaries.size(), 1u);
  const FrameRow* box = summaries[0].Find("box");
  ASSERT_NE(box, nullptr) << run.out;
  // The box's origin is at (160,40) in the window; inner's frame ends at
  // x = 200, so 40 columns of the box show.
  EXPECT_EQ(box->visible, (WindowRect{160, 40, 200, 120}));
  const PixelSurface picture = KvReadPNG(dir / "p.png");
  EXPECT_TRUE(ShowsVisiblePart(picture, *box));
  const std::uint32_t colour = std::stoul(box->colour.substr(1), nullptr, 16);
  for (int y = box->box.bottom; y < box->box.top; ++y)
    for (int x = box->visible.right; x < box->box.right; ++x)
      ASSERT_NE(picture.Pixel(x, y), colour) << "painted outside inner at " << x << "," << y;
}

TEST_F(EmbeddingTest, PagesNestDownToTheDepthLimit) {
  std::vector<std::string> lines = {"new d.kvd kind Kelvora:Kind:Page", "window main"};
  std::string in = "main";
  for (std::size_t level = 2; level <= kMaxEmbeddingDepth; ++level) {
    std::string frame = "p" + std::to_string(level);
    lines.push_back("embed Kelvora:Kind:Page as " + frame + " in " + in + " at 1,1 size 100x100");
    in = frame;
  }
  lines.insert(lines.end(), {"save", "close", "open d.kvd", "expect " + in + " in p" +
                                                                std::to_string(kMaxEmbeddingDepth - 1),
                             "expect frames " + std::to_string(kMaxEmbeddingDepth)});
  Outcome run = RunKelvora({"run", Script("d.kvs", lines).string()});
  EXPECT_EQ(run.status, 0) << run.err;
}

// A document saved before embedding existed opens and prints as it did.
TEST_F(EmbeddingTest, AnOlderDocumentPrintsAsBefore) {
  Outcome shown =
      RunKelvora({"show", KELVORA_SOURCE_DIR "/fuzz/corpus/document_fuzzer/demo.kvd", "--png",
                  (dir / "old.png").string(), "--plain"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  const std::string settings = ", view Kelvora:ViewAs:Frame, presentation "
                               "TovelPart:Presentation:Normal, active no, needs-activating ";
  EXPECT_EQ(LinesStarting(shown.out, "frame "),
            (std::vector<std::string>{
                "frame main: window main, root, 320x240, colour #F5433B" + settings + "no",
                "frame left: window main, placed at 20,40, 120x100, colour #F5433B" + settings +
                    "yes",
                "frame right: window main, placed at 170,90, 120x100, colour #F5433B" + settings +
                    "no",
                "frame side: window side, root, 200x150, colour #F5433B" + settings + "yes",
            }));
  EXPECT_EQ(LinesStarting(shown.out, "window "),
            (std::vector<std::string>{"window main: 320x240, inactive",
                                      "window side: 200x150, inactive"}));
}

} // namespace
} // namespace e2e
