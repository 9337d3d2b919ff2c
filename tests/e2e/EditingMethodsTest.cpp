//===- tests/e2e/EditingMethodsTest.cpp - Part methods editing reaches ----===//
//
// The part methods that editing a document brings into use, each reached
// through the framework by one headless session of every kind of edit:
// pointer moves, drags refused, moved and copied, copy, paste, cut, undo,
// redo, resizing, reshaping, removal, restacking. The colour box's calls
// are read from its trace; the page's answers from the lines the host
// writes of what the framework got back. By the framework's drag rule the
// colour box, answering never-drop, hears no DragWithin and no Drop.
//
// Reached elsewhere, since no script command makes the call: AdjustMenus
// (the viewer's menu: viewer.MenuTest), UndoAction, RedoAction and
// DisposeActionState (a part's own action in the history: framework
// UndoTest), DragWithin and Drop on a part that takes drops (framework
// DragTest). WriteActionState and ReadActionState are reached by nothing:
// the undo history is not kept with the document.
//
//===----------------------------------------------------------------------===//

#include "KelvoraRun.h"

#include <algorithm>

namespace e2e {
namespace {

/// A page (320x240) embedding colour boxes box and other and a page inner.
const std::vector<std::string> kSession = {
    "srand 5",
    "new e.kvd kind Kelvora:Kind:Page",
    "window main 320x240",
    "embed Torvo:Kind:Tovel as box in main at 20,20 size 100x80",
    "embed Torvo:Kind:Tovel as other in main at 200,20 size 100x80",
    "embed Kelvora:Kind:Page as inner in main at 20,130 size 150x100",
    "trace 1",
    "pointer main 50,50",
    "pointer main 60,60",
    "pointer main out",
    "drag other to main 50,50",
    "drag other to main 100,150",
    "drag other to main 250,150 copy",
    "copy box",
    "paste into inner at 5,5 as pasted",
    "cut pasted",
    "undo",
    "redo",
    "resize-frame box 120x90",
    "reshape-frame box 10,10 80x60",
    "remove-frame inner",
    "undo",
    "front box",
    "trace 0",
};

/// How a method's call shows: in the colour box's trace, or in the line
/// the host writes of the page's answer (a line written whatever the page
/// did would show nothing, so RemoveEmbeddedFrame, which answers nothing,
/// is not listed).
struct Reached {
  const char* method;
  const char* logLine = nullptr; ///< the page's answer; none: the colour box's trace
};

using EditingMethodsTest = E2ETest;

TEST_F(EditingMethodsTest, EveryMethodEditingBringsIntoUseIsReachedThroughTheFramework) {
  Outcome run = RunKelvora({"run", Script("e.kvs", kSession).string()});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  const std::vector<std::string> traced = TracedMethods(run.err);
  auto wasTraced = [&](const std::string& method) {
    return std::find(traced.begin(), traced.end(), method) != traced.end();
  };
  const Reached kReached[] = {
      {"MouseEnter"},
      {"MouseWithin"},
      {"MouseLeave"},
      {"DragEnter"},
      {"DragLeave"},
      {"DropCompleted"},
      {"CloneInto"},       // copy, and the drag's copy
      {"ReadPartInfo"},    // the pasted frame's record read back
      {"AddDisplayFrame"}, // a frame given back by undo
      {"RemoveDisplayFrame"},
      {"FacetAdded"},
      {"FacetRemoved"},
      {"ExternalTransformChanged"}, // moved by the reshape
      {"FrameShapeChanged"},        // the container's grant
      {"DragEnter", "drag other: DragEnter on inner: 0x00200001"},
      {"Drop", "drag other: Drop on inner: succeed"},
      {"RequestFrameShape", "resize-frame box 120x90: granted 120x90"},
      {"HandleEvent (Bring to Front)", "brought frame box to the front of main"},
  };
  for (const Reached& reached : kReached) {
    if (reached.logLine)
      EXPECT_NE(("\n" + run.out).find("\n" + std::string(reached.logLine) + "\n"),
                std::string::npos)
          << "the page's " << reached.method << "\n"
          << run.out;
    else
      EXPECT_TRUE(wasTraced(reached.method)) << "the colour box's " << reached.method;
  }
  for (const char* refused : {"DragWithin", "Drop"})
    EXPECT_FALSE(wasTraced(refused)) << "after never-drop the colour box hears no " << refused;
}

} // namespace
} // namespace e2e
