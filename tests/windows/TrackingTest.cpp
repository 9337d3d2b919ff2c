//===- tests/windows/TrackingTest.cpp - The pointer tracked across facets -===//
#include "WindowsTestSupport.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

/// Takes an embedded frame out as its container does.
void removeFrame(Draft& draft, Frame* frame) {
  frame->IncrementRefCount();
  draft.RemoveFrame(frame);
  frame->Release();
}

/// A window with a tree of facets; every mouse call of either part is
/// written down as "Method name x,y" (the point in whole units; no point
/// for MouseLeave), and checked to come through the facet the window shows
/// for its frame.
class TrackingTest : public WindowsTest {
protected:
  void SetUp() override {
    window = MakeWindow(rootPart, 200, 150);
    ASSERT_NE(window, nullptr);
    root = static_cast<Frame*>(window->GetRootFrame());
    names[root] = "root";
    for (RecordingPart* recorder : {&rootPart, &part})
      recorder->onCall = [this](const PartCall& call) { Note(call); };
  }

  Frame* Embed(const std::string& name, Frame* containing, const RECTL& shape, POINTL offset) {
    Frame* frame = EmbedFrame(containing, part.Proxy(), shape, offset);
    names[frame] = name;
    return frame;
  }

  void Note(const PartCall& call) {
    if (!call.method.starts_with("Mouse"))
      return;
    EXPECT_TRUE(call.facetShown) << call.method << ": told through a facet that is shown";
    std::string line = call.method + " " + names[call.frame];
    if (call.method != "MouseLeave")
      line += " " + std::to_string(call.where.x >> 16) + "," + std::to_string(call.where.y >> 16);
    heard.push_back(line);
  }

  /// The calls heard since the last look.
  std::vector<std::string> Heard() { return std::exchange(heard, {}); }

  /// The name of the tracked facet's frame; "none".
  std::string Tracked() {
    Facet* facet = window->GetTrackedFacet();
    return facet ? names[static_cast<Frame*>(facet->GetFrame())] : "none";
  }

  Window* window = nullptr;
  Frame* root = nullptr;
  std::map<KVLFrame*, std::string> names;
  std::vector<std::string> heard;
};

/// A pointer move, or the pointer leaving the window (no point).
struct Step {
  std::optional<POINTL> to;
  std::vector<std::string> heard;
  const char* tracked;
};

TEST_F(TrackingTest, TheInnermostFacetUnderThePointerIsEnteredMovedWithinAndLeft) {
  Frame* page = Embed("page", root, {0, 0, 100, 100}, {20, 20}); // 20..120 both ways
  Embed("box", page, {0, 0, 30, 30}, {10, 10});                  // 30..60 both ways
  const Step steps[] = {
      {POINTL{5, 5}, {"MouseEnter root 5,5"}, "root"},
      {POINTL{6, 7}, {"MouseWithin root 6,7"}, "root"},
      // Entering an embedded facet leaves its container's, two deep too.
      {POINTL{25, 25}, {"MouseLeave root", "MouseEnter page 25,25"}, "page"},
      {POINTL{35, 40}, {"MouseLeave page", "MouseEnter box 35,40"}, "box"},
      {POINTL{59, 59}, {"MouseWithin box 59,59"}, "box"},
      {POINTL{60, 59}, {"MouseLeave box", "MouseEnter page 60,59"}, "page"},
      // Out of the window: left, then nothing more while outside.
      {POINTL{-1, 59}, {"MouseLeave page"}, "none"},
      {POINTL{200, 10}, {}, "none"},
      {POINTL{150, 140}, {"MouseEnter root 150,140"}, "root"},
      {std::nullopt, {"MouseLeave root"}, "none"},
      {std::nullopt, {}, "none"},
  };
  for (const Step& step : steps) {
    if (step.to)
      window->MovePointer(*step.to);
    else
      window->LeavePointer();
    const std::string where = step.to ? std::to_string(step.to->x) + "," +
                                            std::to_string(step.to->y)
                                      : "leave";
    EXPECT_EQ(Heard(), step.heard) << where;
    EXPECT_EQ(Tracked(), step.tracked) << where;
    window->CheckInvariants();
  }
}

TEST_F(TrackingTest, WhereSiblingsOverlapTheTopmostIsTracked) {
  Embed("low", root, {0, 0, 60, 60}, {10, 10});  // 10..70
  Embed("high", root, {0, 0, 60, 60}, {40, 40}); // 40..100, above low
  const Step steps[] = {
      {POINTL{50, 50}, {"MouseEnter high 50,50"}, "high"},
      {POINTL{39, 50}, {"MouseLeave high", "MouseEnter low 39,50"}, "low"},
      {POINTL{69, 69}, {"MouseLeave low", "MouseEnter high 69,69"}, "high"},
      {POINTL{99, 99}, {"MouseWithin high 99,99"}, "high"},
  };
  for (const Step& step : steps) {
    window->MovePointer(*step.to);
    EXPECT_EQ(Heard(), step.heard) << step.to->x << "," << step.to->y;
    EXPECT_EQ(Tracked(), step.tracked);
  }
}

// A facet that goes while tracked is forgotten: its part heard FacetRemoved
// and gets no MouseLeave; the next move enters what lies under the pointer.
TEST_F(TrackingTest, AFacetThatGoesWhileTrackedIsForgottenWithoutACall) {
  Frame* page = Embed("page", root, {0, 0, 100, 100}, {20, 20});
  Frame* box = Embed("box", page, {0, 0, 30, 30}, {10, 10});
  window->MovePointer({40, 40});
  ASSERT_EQ(Tracked(), "box");
  Heard();
  removeFrame(draft, box);
  EXPECT_EQ(Tracked(), "none");
  window->CheckInvariants();
  window->MovePointer({41, 40});
  EXPECT_EQ(Heard(), (std::vector<std::string>{"MouseEnter page 41,40"}));

  // A placed frame unplaced, its embedded facet tracked.
  Frame* placed = MakeFrame(part, {0, 0, 40, 40});
  names[placed] = "placed";
  Embed("inside", placed, {0, 0, 10, 10}, {0, 0});
  window->PlaceFrame(placed, {150, 100}, "placed");
  window->MovePointer({155, 105});
  EXPECT_EQ(Heard(), (std::vector<std::string>{"MouseLeave page", "MouseEnter inside 155,105"}));
  window->UnplaceFrame(placed);
  EXPECT_EQ(Tracked(), "none");
  window->MovePointer({155, 105});
  EXPECT_EQ(Heard(), (std::vector<std::string>{"MouseEnter root 155,105"}));

  // The window closed: nothing is told, and TearDown finds every reference back.
  Windows().CloseWindow(window);
  EXPECT_EQ(Heard(), (std::vector<std::string>{}));
}

// A part told of the leave may change the facets or close the window: the
// facet entered is the one under the pointer afterwards, and a closed
// window tells nobody more.
TEST_F(TrackingTest, APartToldOfTheLeaveMayChangeWhatIsEntered) {
  Frame* page = Embed("page", root, {0, 0, 100, 100}, {20, 20});
  Frame* box = Embed("box", page, {0, 0, 30, 30}, {10, 10});
  window->MovePointer({25, 25});
  Heard();
  part.onCall = [&](const PartCall& call) {
    Note(call);
    if (call.method == "MouseLeave")
      removeFrame(draft, box);
  };
  window->MovePointer({40, 40}); // over the box until the page's part takes it out
  EXPECT_EQ(Heard(), (std::vector<std::string>{"MouseLeave page", "MouseEnter page 40,40"}));
  window->CheckInvariants();

  part.onCall = [&](const PartCall& call) {
    Note(call);
    if (call.method == "MouseLeave")
      Windows().CloseWindow(window);
  };
  window->MovePointer({5, 5});
  EXPECT_EQ(Heard(), (std::vector<std::string>{"MouseLeave page"}));
  EXPECT_EQ(Windows().GetWindows().size(), 0u);
}

} // namespace
