//===- tests/e2e/FrameworkCallTest.cpp - What the framework calls, traced -===//
//
// Each case runs a script whose one traced stretch (between "trace 1" and
// "trace 0") is a single command, and reads the part's methods that command
// reached from the trace on standard error, and what the host said from the
// log on standard output.
//
//===----------------------------------------------------------------------===//

#include "KelvoraRun.h"
#include "Pictures.h"

#include <regex>
#include <sstream>

namespace e2e {
namespace {

bool HasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

struct CallCase {
  const char* name;
  std::string document = "new c.kvd";  ///< the command making the document
  std::vector<std::string> before = {}; ///< after `document` and "window main"
  std::string command;                  ///< the one command traced
  std::vector<std::string> methods;     ///< exactly the part methods it reaches
  std::string logLine;                  ///< what the host says about it
  std::vector<std::string> after = {};  ///< expectations checked afterwards
};

void PrintTo(const CallCase& c, std::ostream* out) { *out << c.name; }

class FrameworkCallTest : public E2ETest, public ::testing::WithParamInterface<CallCase> {};

TEST_P(FrameworkCallTest, ReachesExactlyTheseMethodsOfThePart) {
  const CallCase& test = GetParam();
  std::vector<std::string> lines = {"srand 3", test.document, "window main"};
  lines.insert(lines.end(), test.before.begin(), test.before.end());
  lines.insert(lines.end(), {"trace 1", test.command, "trace 0"});
  lines.insert(lines.end(), test.after.begin(), test.after.end());
  Outcome run = RunKelvora({"run", Script("c.kvs", lines).string()});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  EXPECT_EQ(TracedMethods(run.err), test.methods) << run.err;
  EXPECT_TRUE(HasLine(run.out, test.logLine)) << run.out;
}

const std::string kInset = "frame inset in main at 20,20 size 60x40";
// A colour box embedded in a page, the root part of window main (320x240).
const std::string kPage = "new c.kvd kind Kelvora:Kind:Page";
const std::string kBox = "embed Torvo:Kind:Tovel as box in main at 20,20 size 100x80";
// A colour box two levels down, active: a page in the root page embeds it.
const std::vector<std::string> kDeepBox = {
    "embed Kelvora:Kind:Page as inner in main at 100,20 size 150x150",
    "embed Torvo:Kind:Tovel as box in inner at 20,20 size 60x60", "click main 130,50"};

INSTANTIATE_TEST_SUITE_P(
    Script, FrameworkCallTest,
    ::testing::Values(
        CallCase{.name = "PlacingAFrameAddsItsFacet",
                 .command = kInset,
                 .methods = {"AddDisplayFrame", "FacetAdded"},
                 .logLine = "frame inset in main at 20,20 size 60x40"},
        // The facet goes before the frame leaves the part.
        CallCase{.name = "RemovingAFrameRemovesItsFacetFirst",
                 .before = {kInset},
                 .command = "remove inset",
                 .methods = {"FacetRemoved", "RemoveDisplayFrame"},
                 .logLine = "removed frame inset of window main"},
        CallCase{.name = "ClosingAFrameRemovesItsFacetFirst",
                 .before = {kInset},
                 .command = "close-frame inset",
                 .methods = {"FacetRemoved", "CloseDisplayFrame"},
                 .logLine = "closed frame inset of window main"},
        // Every facet of the window goes before any of its frames leaves the
        // part, as when a draft closes.
        CallCase{.name = "ClosingAWindowRemovesItsFacetsFirst",
                 .before = {kInset},
                 .command = "close-window main",
                 .methods = {"FacetRemoved", "FacetRemoved", "CloseDisplayFrame",
                             "CloseDisplayFrame"},
                 .logLine = "closed window main"},
        CallCase{.name = "AViewTypeChangeIsReported",
                 .before = {kInset},
                 .command = "view inset Kelvora:ViewAs:Icon",
                 .methods = {"ViewTypeChanged"},
                 .logLine = "frame inset: view type Kelvora:ViewAs:Icon"},
        CallCase{.name = "APresentationChangeIsReported",
                 .before = {kInset},
                 .command = "presentation inset Other",
                 .methods = {"PresentationChanged"},
                 .logLine = "frame inset: presentation Other"},
        // The part's Open with a frame finds the window it opened for "main".
        CallCase{.name = "OpenWithAFrameBringsTheRememberedWindowForward",
                 .before = {kInset},
                 .command = "open-frame inset other",
                 .methods = {"Open"},
                 .logLine = "open-frame inset: window main brought forward"},
        // After reopening, the part remembers no window: Open makes one, whose
        // root frame is activated with it.
        CallCase{.name = "OpenWithAFrameMakesAWindowWhenNoneIsRemembered",
                 .before = {"save", "close", "open c.kvd"},
                 .command = "open-frame main again",
                 .methods = {"Open", "CreateWindow", "AddDisplayFrame", "FacetAdded", "HandleEvent",
                             "ActivatingWindow", "ActivateFrame", "FocusAcquired", "FocusAcquired"},
                 .logLine = "open-frame main: new window again 320x240",
                 .after = {"expect again active"}},
        // The window's root frame held the selection focus since it opened.
        CallCase{.name = "HoldingTheSelectionFocusTakesItFromItsOwner",
                 .before = {kInset},
                 .command = "hold-focus Selection",
                 .methods = {"CommitRelinquishFocus", "FocusLost"},
                 .logLine = "the framework holds the Selection focus",
                 .after = {"expect main inactive"}},
        CallCase{.name = "ARefusedClickIsStillHandled",
                 .before = {kInset, "hold-focus Selection"},
                 .command = "click main 30,30",
                 .methods = {"HandleEvent", "HandleMouseDown", "ActivateFrame"},
                 .logLine = "click main 30,30: handled",
                 .after = {"expect inset inactive"}},
        CallCase{.name = "AClickIsGrantedOnceTheFocusIsLetGo",
                 .before = {kInset, "hold-focus Selection", "release-focus Selection"},
                 .command = "click main 30,30",
                 .methods = {"HandleEvent", "HandleMouseDown", "ActivateFrame",
                             "BeginRelinquishFocus", "BeginRelinquishFocus",
                             "CommitRelinquishFocus", "FocusLost", "CommitRelinquishFocus",
                             "FocusLost", "FocusAcquired", "FocusAcquired"},
                 .logLine = "click main 30,30: handled",
                 .after = {"expect inset active"}},
        // Embedding: the new part is made, lists its frame, then hears of
        // the facet its container's facet holds.
        CallCase{.name = "EmbeddingAddsTheFrameThenItsFacet",
                 .document = kPage,
                 .command = kBox,
                 .methods = {"somInit", "InitPart", "CommonInitTovelPart", "AddDisplayFrame",
                             "FacetAdded"},
                 .logLine = "embedded box (Torvo:Kind:Tovel) in main at 20,20 size 100x80",
                 .after = {"expect box in main", "expect main at 25,25 frame box",
                           "expect main at 125,25 frame main", "expect box inactive"}},
        // Moved inside its container, its clip stays what it was.
        CallCase{.name = "MovingAnEmbeddedFrameTellsItsFacet",
                 .document = kPage,
                 .before = {kBox},
                 .command = "move-frame box 60,40",
                 .methods = {"ExternalTransformChanged"},
                 .logLine = "moved frame box to 60,40",
                 .after = {"expect main at 65,45 frame box", "expect main at 25,25 frame main"}},
        CallCase{.name = "MovingItPartlyOutOfItsContainerChangesItsClip",
                 .document = kPage,
                 .before = {kBox},
                 .command = "move-frame box 260,20",
                 .methods = {"ExternalTransformChanged", "ClipShapeChanged"},
                 .logLine = "moved frame box to 260,20",
                 .after = {"expect main at 315,25 frame box"}},
        // A placed frame moves where it is: no facet goes or comes.
        CallCase{.name = "MovingAPlacedFrameTellsItsFacet",
                 .before = {kInset},
                 .command = "move-frame inset 100,100",
                 .methods = {"ExternalTransformChanged"},
                 .logLine = "moved frame inset to 100,100",
                 .after = {"expect main at 105,105 frame inset", "expect main at 25,25 frame main"}},
        // The container grants what fits inside it: 300x220 from 20,20.
        CallCase{.name = "ResizingAsksTheContainer",
                 .document = kPage,
                 .before = {kBox},
                 .command = "resize-frame box 500x500",
                 .methods = {"FrameShapeChanged", "ClipShapeChanged"},
                 .logLine = "resize-frame box 500x500: granted 300x220",
                 .after = {"expect main at 315,235 frame box"}},
        CallCase{.name = "AClickInTheBoxWinsTheFocusFromThePage",
                 .document = kPage,
                 .before = {kBox},
                 .command = "click main 30,30",
                 .methods = {"HandleEvent", "HandleMouseDown", "ActivateFrame", "FocusAcquired",
                             "FocusAcquired"},
                 .logLine = "click main 30,30: handled",
                 .after = {"expect box active", "expect focus Selection box",
                           "expect focus Key box"}},
        // The box gives up each of its three foci.
        CallCase{.name = "AClickOnThePageTakesTheFocusBack",
                 .document = kPage,
                 .before = {kBox, "click main 30,30"},
                 .command = "click main 200,200",
                 .methods = {"BeginRelinquishFocus", "BeginRelinquishFocus",
                             "BeginRelinquishFocus", "CommitRelinquishFocus", "FocusLost",
                             "CommitRelinquishFocus", "FocusLost", "CommitRelinquishFocus",
                             "FocusLost"},
                 .logLine = "click main 200,200: handled",
                 .after = {"expect box inactive", "expect focus Selection main"}},
        // The page holds the focus set once clicked; refusing, it keeps it,
        // and the box asked for nothing further.
        CallCase{.name = "ARefusingPageKeepsTheFocus",
                 .document = kPage,
                 .before = {kBox, "click main 200,200", "refuse-focus main on"},
                 .command = "click main 30,30",
                 .methods = {"HandleEvent", "HandleMouseDown", "ActivateFrame"},
                 .logLine = "click main 30,30: handled",
                 .after = {"expect box inactive", "expect focus Selection main"}},
        CallCase{.name = "RemovingAnEmbeddedFrameRemovesItsFacetFirst",
                 .document = kPage,
                 .before = {kBox},
                 .command = "remove-frame box",
                 .methods = {"FacetRemoved", "RemoveDisplayFrame"},
                 .logLine = "removed embedded frame box from main",
                 .after = {"expect frames 1", "expect main at 25,25 frame main"}},
        // Keys and activation reach the box's frame at any depth.
        CallCase{.name = "KeysGoToTheKeyFocusOwnerAtAnyDepth",
                 .document = kPage,
                 .before = kDeepBox,
                 .command = "key main",
                 .methods = {"HandleEvent"},
                 .logLine = "key main: 1 tone"},
        CallCase{.name = "DeactivationReachesAFrameAtAnyDepth",
                 .document = kPage,
                 .before = kDeepBox,
                 .command = "deactivate main",
                 .methods = {"HandleEvent", "DeActivatingWindow"},
                 .logLine = "deactivated window main",
                 .after = {"expect box needs-activating"}},
        CallCase{.name = "ReactivationBringsBackTheFrameActiveAtAnyDepth",
                 .document = kPage,
                 .before = {kDeepBox[0], kDeepBox[1], kDeepBox[2], "deactivate main"},
                 .command = "activate main",
                 .methods = {"HandleEvent", "ActivatingWindow", "ActivateFrame"},
                 .logLine = "activated window main",
                 .after = {"expect box active", "expect focus Key box"}},
        // The window closes its frames, the page's root frame among them;
        // the page gives up what that frame embeds. The host closes no
        // embedded frame itself.
        CallCase{.name = "ClosingAWindowLeavesEmbeddedFramesToTheirContainer",
                 .document = kPage,
                 .before = {kBox},
                 .command = "close-window main",
                 .methods = {"FacetRemoved"},
                 .logLine = "closed window main"},
        // The box's window is as large as the frame it was opened with; main,
        // which shows the box too, is deactivated first.
        CallCase{.name = "OpenWithAnEmbeddedFrameMakesAWindow",
                 .document = kPage,
                 .before = {kBox},
                 .command = "open-frame box other",
                 .methods = {"Open", "CreateWindow", "AddDisplayFrame", "FacetAdded", "HandleEvent",
                             "DeActivatingWindow", "HandleEvent", "ActivatingWindow",
                             "ActivateFrame", "FocusAcquired", "FocusAcquired"},
                 .logLine = "open-frame box: new window other 100x80",
                 .after = {"expect other active", "expect focus Selection other"}}),
    [](const auto& info) { return std::string(info.param.name); });

using FrameworkScriptTest = E2ETest;

TEST_F(FrameworkScriptTest, ReleasingAFocusNotHeldSaysSoAndChangesNothing) {
  Outcome run =
      RunKelvora({"run", Script("r.kvs", {"new r.kvd", "window main", "release-focus Selection",
                                          "expect main active"})
                             .string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(HasLine(run.out, "the Selection focus was not held")) << run.out;
}

TEST_F(FrameworkScriptTest, AFrameOutOfItsNormalPresentationIsNotPaintedUntilItIsBack) {
  // The inset shows the root frame's colour; its hatch tells it apart. Its
  // first line starts at its origin, (30,20) in the window, where the root
  // frame's hatch does not pass (30 - 20 is not a multiple of 32).
  Outcome run =
      RunKelvora({"run", Script("p.kvs", {"new p.kvd", "window main",
                                          "frame inset in main at 30,20 size 60x40",
                                          "presentation inset Other", "draw main hidden.png",
                                          "presentation inset "
                                          "TovelPart:Presentation:Normal",
                                          "draw main shown.png"})
                             .string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const PixelSurface hidden = KvReadPNG(dir / "hidden.png");
  const PixelSurface shown = KvReadPNG(dir / "shown.png");
  const std::uint32_t rootColour = shown.Pixel(200, 184);
  EXPECT_EQ(hidden.Pixel(30, 20), rootColour) << "not painted: the root frame shows through";
  EXPECT_EQ(shown.Pixel(30, 20), PixelSurface::kBlack) << "painted again, hatch and all";
}

// README shows one trace line as an example; it must be one the program
// prints, byte for byte.
TEST_F(FrameworkScriptTest, ReadmesTraceExampleIsALineThePartPrints) {
  static const std::regex kExample(R"re(\n    ("STvlPrt\.cpp": \d+:\tIn )re"
                                   R"re(STovelPart:InitPart )\n)re");
  std::smatch example;
  const std::string readme = ReadFile(KELVORA_README);
  ASSERT_TRUE(std::regex_search(readme, example, kExample)) << "no trace example in README";
  Outcome run = RunKelvora({"--trace-level", "1", "new", (dir / "t.kvd").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(HasLine(run.err, example[1])) << example[1] << " is not among\n" << run.err;
}

} // namespace
} // namespace e2e
