//===- tests/windows/FacetTreeTest.cpp - Facets of embedded frames --------===//
#include "PartState.h"
#include "Raised.h"
#include "WindowsTestSupport.h"

#include "STvlPrt.h"
#include "kvl/KVLError.h"
#include "kvl/KVLFocusSet.h"
#include "kvl/KVLStdProps.h"
#include "kvl/KVLStorageUnit.h"
#include "part/BaseClassHost.h"
#include "part/PartDefinition.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// A container part of a test-only class written as an outside part is: it
/// lists its display frames (one reference each), grants every frame shape
/// asked for, holds the focus set or gives it up as the test says, and logs
/// what it hears into the test's log.
class PageTestPart;

// The SOM object carries just this pointer back to its C++ PageTestPart. Every method reaches the
// focus switch, the frame list and the log through it, so it must be set before the first call
// arrives.
struct PageTestPartData {
  PageTestPart* self;
};

// clang-format off
#define PAGETESTPART_METHODS(NEW, OVERRIDE, FORWARD)                            \
  OVERRIDE(AddDisplayFrame)                                                     \
  OVERRIDE(RemoveDisplayFrame, GiveUpFrame)                                     \
  OVERRIDE(CloseDisplayFrame, GiveUpFrame)                                      \
  OVERRIDE(BeginRelinquishFocus)                                                \
  OVERRIDE(CommitRelinquishFocus)                                               \
  OVERRIDE(AbortRelinquishFocus)                                                \
  OVERRIDE(RequestFrameShape)                                                   \
  OVERRIDE(UsedShapeChanged)
// clang-format on

KV_PART_CLASS(FacetTreeTestPage, KV_Part, PageTestPartData, PAGETESTPART_METHODS)

class PageTestPart {
public:
  // The log is held by reference, so it must outlive the part. EmbeddedFocusTest declares its log
  // ahead of pagePart for this reason: members are destroyed in reverse order, and the part goes
  // first.
  PageTestPart(Draft& draft, std::vector<std::string>& log)
      : fObject(static_cast<KV_Part*>(somNew(FacetTreeTestPageNewClass(0, 0))), draft,
                "Test:Kind:Page", this),
        fLog(log) {}

  KVLPart* Proxy() { return fObject.Proxy(); }
  void Note(const std::string& what) { fLog.push_back("page." + what); }

  // Read afresh at each BeginRelinquishFocus, so a test can flip it between two clicks and see
  // both answers from one part.
  bool refusesFocus = false;
  // Declared before fObject and so destroyed after it: a call that comes in while the object is
  // being torn down still finds the list alive.
  DisplayFrameList frames;

private:
  TestPartObject<FacetTreeTestPage> fObject;
  std::vector<std::string>& fLog;
};

namespace page {

// Methods receive the object as its base type KV_Part, so the pointer is cast down before DataOf
// can find this class's data. The cast is unchecked; only objects of FacetTreeTestPage may come
// here.
PageTestPart& self(KV_Part* somSelf) {
  return *FacetTreeTestPage::DataOf(static_cast<FacetTreeTestPage*>(somSelf))->self;
}

void AddDisplayFrame(KV_Part* somSelf, Environment*, KVLFrame* frame) {
  self(somSelf).frames.Add(frame);
}

// Serves both RemoveDisplayFrame and CloseDisplayFrame, as the method table maps the two names to
// it. Either way the frame leaves the list that AddDisplayFrame put it in.
void GiveUpFrame(KV_Part* somSelf, Environment*, KVLFrame* frame) {
  self(somSelf).frames.GiveUp(frame);
}

KVLBoolean BeginRelinquishFocus(KV_Part* somSelf, Environment*, KVLTypeToken, KVLFrame*,
                                KVLFrame*) {
  // Noted before the answer is given, so a refusal shows in the log as well: a lone Begin with no
  // Commit after it is what the refusal test looks for.
  self(somSelf).Note("BeginRelinquishFocus");
  return self(somSelf).refusesFocus ? kKVLFalse : kKVLTrue;
}

void CommitRelinquishFocus(KV_Part* somSelf, Environment*, KVLTypeToken, KVLFrame*, KVLFrame*) {
  self(somSelf).Note("CommitRelinquishFocus");
}

void AbortRelinquishFocus(KV_Part* somSelf, Environment*, KVLTypeToken, KVLFrame*, KVLFrame*) {
  self(somSelf).Note("AbortRelinquishFocus");
}

KVLPlatShape* RequestFrameShape(KV_Part* somSelf, Environment*, KVLFrame*, KVLPlatShape* shape) {
  self(somSelf).Note("RequestFrameShape");
  // A new shape is needed because the result is deleted by its receiver, while the shape asked for
  // stays the caller's. AResizeAskedOfTheContainerIsToldInOrder passes one from its stack, which
  // must not be handed back as the answer.
  auto* granted = new KVLPlatShape(); // the framework deletes it
  granted->CopyFrom(shape);
  return granted;
}

void UsedShapeChanged(KV_Part* somSelf, Environment*, KVLFrame*) {
  self(somSelf).Note("UsedShapeChanged");
}

} // namespace page

using page::AbortRelinquishFocus;
using page::AddDisplayFrame;
using page::BeginRelinquishFocus;
using page::CommitRelinquishFocus;
using page::GiveUpFrame;
using page::RequestFrameShape;
using page::UsedShapeChanged;

// Has to follow the using declarations: the method table names the functions without their
// namespace, and they must be visible here at global scope.
KV_PART_DEFINE(FacetTreeTestPage, PAGETESTPART_METHODS)

namespace {

// Keeps order and repeats, so comparing the result with a list checks who was called, in what
// order and how many times in one step.
std::vector<KVLFrame*> framesOf(const std::vector<PartCall>& calls) {
  std::vector<KVLFrame*> frames;
  for (const PartCall& call : calls)
    frames.push_back(call.frame);
  return frames;
}

// The same for facets, which lets a test write its expected tree as frames and compare it with
// children, top facets or drawing order.
std::vector<KVLFrame*> framesOf(const std::vector<Facet*>& facets) {
  std::vector<KVLFrame*> frames;
  for (Facet* facet : facets)
    frames.push_back(facet->GetFrame());
  return frames;
}

/// The calls of `recorder` to any of `methods`, as "method:frame" with each
/// frame named by its place in `names`.
std::vector<std::string> callsNamed(const RecordingPart& recorder,
                                    const std::vector<std::string>& methods,
                                    const std::vector<std::pair<KVLFrame*, std::string>>& names) {
  std::vector<std::string> seen;
  for (const PartCall& call : recorder.calls) {
    // Calls to methods not asked about are dropped here. Tests that must rule out every other call
    // compare recorder.calls.size() as well.
    if (std::find(methods.begin(), methods.end(), call.method) == methods.end())
      continue;
    // A frame missing from `names` stays in the result as "?", so a call to an unexpected frame
    // makes the comparison fail instead of vanishing from it.
    std::string name = "?";
    for (const auto& [frame, frameName] : names)
      if (frame == call.frame)
        name = frameName;
    seen.push_back(call.method + ":" + name);
  }
  return seen;
}

// `to` is the frame's new place in its container, not a distance to move by: the whole external
// transform is replaced. A frame moved to (150, 125) in a container at (10, 10) lands at (160,
// 135) in the window.
void moveFrame(Frame* frame, POINTL to) {
  KVLPlatTransform external = KVLPlatTransform::Translation(to.x, to.y);
  frame->ChangeExternalTransform(&external);
}

/// Takes an embedded frame out as its container does: the caller's
/// reference keeps it through RemoveFrame.
void removeFrame(Draft& draft, Frame* frame) {
  frame->IncrementRefCount();
  draft.RemoveFrame(frame);
  frame->Release();
}

/// A window of the root part, and helpers to build trees in it.
class FacetTreeTest : public WindowsTest {
protected:
  /// Opens `window`, `width` x `height`, and answers its root frame (null
  /// when no window could be made).
  Frame* OpenWindow(LONG width, LONG height) {
    // Replaces whatever `window` pointed to without closing it. A test that opens several windows
    // in turn closes each one first, as the drawing scenes do.
    window = MakeWindow(rootPart, width, height);
    return window ? static_cast<Frame*>(window->GetRootFrame()) : nullptr;
  }
  /// 100 frames of `part`, 30 x 30, embedded in `containing` on a grid
  /// 35 apart, row by row from the origin, bottom to top.
  std::vector<Frame*> EmbedTiles(Frame* containing) {
    // Tile n sits at column n % 10 and row n / 10, so tile 44 starts at (140, 140) and tile 99 at
    // (315, 315). Later tiles lie above earlier ones, and the 5 units left between neighbours mean
    // that none meets another until a test moves one.
    std::vector<Frame*> tiles;
    for (LONG row = 0; row < 10; ++row)
      for (LONG column = 0; column < 10; ++column)
        tiles.push_back(
            EmbedFrame(containing, part.Proxy(), {0, 0, 30, 30}, {column * 35, row * 35}));
    return tiles;
  }

  // Null until OpenWindow succeeds, hence the ASSERT_NE on its answer before a test goes on.
  Window* window = nullptr;
};

// Follows one tree through embedding, placing, unplacing, removing and closing. Facets are added
// containers first and siblings bottom to top, and removed in exactly the reverse order, so a
// container's facet is there as long as any facet inside it.
TEST_F(FacetTreeTest, FacetsFollowTheFrameTreeMadeInPreOrderAndGoDeepestTopmostFirst) {
  Frame* root = OpenWindow(200, 150);
  ASSERT_NE(root, nullptr);
  Frame* a = EmbedFrame(root, part.Proxy(), {0, 0, 100, 100}, {10, 10});
  Frame* a1 = EmbedFrame(a, part.Proxy(), {0, 0, 20, 20}, {5, 6});
  Frame* b = EmbedFrame(root, part.Proxy(), {0, 0, 50, 50}, {120, 10});
  window->CheckInvariants();
  EXPECT_EQ(framesOf(part.CallsOf("FacetAdded")), (std::vector<KVLFrame*>{a, a1, b}));
  EXPECT_EQ(framesOf(window->GetFacetsInDrawingOrder()), (std::vector<KVLFrame*>{root, a, a1, b}));
  Facet* rootFacet = window->FindFacet(root);
  Facet* a1Facet = window->FindFacet(a1);
  ASSERT_NE(a1Facet, nullptr);
  EXPECT_EQ(rootFacet->GetContainingFacet(), nullptr);
  EXPECT_EQ(a1Facet->GetContainingFacet(), window->FindFacet(a));
  EXPECT_EQ(window->FindFacet(a)->GetContainingFacet(), rootFacet);
  EXPECT_EQ(framesOf(rootFacet->GetChildren()), (std::vector<KVLFrame*>{a, b}));
  // Offsets add up along the containers: 10 + 5 and 10 + 6. The external transform checked next
  // holds the last step alone, (5, 6).
  EXPECT_EQ(a1Facet->GetOffset(), (POINTL{15, 16})) << "the content transform is the sum";
  const MATRIXLF external = a1Facet->GetExternalTransform()->ToFixedMatrix();
  EXPECT_EQ((POINTL{external.lM31, external.lM32}), (POINTL{5, 6}));

  // A container placed with its tree already made: its facets come in pre-order.
  Frame* page = MakeFrame(part, {0, 0, 60, 60});
  Frame* p1 = EmbedFrame(page, part.Proxy(), {0, 0, 30, 30}, {0, 0});
  Frame* p1a = EmbedFrame(p1, part.Proxy(), {0, 0, 10, 10}, {1, 1});
  Frame* p2 = EmbedFrame(page, part.Proxy(), {0, 0, 30, 30}, {30, 30});
  part.calls.clear();
  window->PlaceFrame(page, {100, 80}, "page");
  window->CheckInvariants();
  EXPECT_EQ(framesOf(part.CallsOf("FacetAdded")), (std::vector<KVLFrame*>{page, p1, p1a, p2}));
  // Four facets from before (root, a, a1, b) and four from the placed tree (page, p1, p1a, p2).
  EXPECT_EQ(window->GetFacetsInDrawingOrder().size(), 8u);
  EXPECT_EQ(framesOf(window->GetFacets()), (std::vector<KVLFrame*>{root, page}))
      << "the top facets alone";

  part.calls.clear();
  window->UnplaceFrame(page);
  window->CheckInvariants();
  // The order of adding was page, p1, p1a, p2; this is that list read backwards.
  EXPECT_EQ(framesOf(part.CallsOf("FacetRemoved")), (std::vector<KVLFrame*>{p2, p1a, p1, page}));
  for (const PartCall& call : part.CallsOf("FacetRemoved"))
    EXPECT_TRUE(call.facetShown) << "a part hears of its facet while it is still there";

  part.calls.clear();
  removeFrame(draft, a);
  window->CheckInvariants();
  EXPECT_EQ(framesOf(part.CallsOf("FacetRemoved")), (std::vector<KVLFrame*>{a1, a}));
  EXPECT_EQ(window->FindFacet(a1), nullptr);
  EXPECT_EQ(framesOf(window->GetFacetsInDrawingOrder()), (std::vector<KVLFrame*>{root, b}));

  part.calls.clear();
  Windows().CloseWindow(window);
  // Only b is left to report: a's tree and the page's tree went earlier, and the root frame
  // belongs to rootPart, which keeps a record of its own.
  EXPECT_EQ(framesOf(part.CallsOf("FacetRemoved")), (std::vector<KVLFrame*>{b}));
  // TearDown: every reference the facets held has come back.
}

TEST_F(FacetTreeTest, AFrameCannotBePlacedWhileEmbedded) {
  ASSERT_NE(OpenWindow(100, 100), nullptr);
  Frame* page = MakeFrame(part, {0, 0, 50, 50});
  Frame* inner = EmbedFrame(page, part.Proxy(), {0, 0, 10, 10}, {0, 0});
  // The refusal must leave nothing behind, so the next line checks that no facet was made. Placing
  // the container afterwards is what gives the inner frame its facet.
  EXPECT_THROW(window->PlaceFrame(inner, {0, 0}, "inner"), KVLException);
  EXPECT_EQ(window->FindFacet(inner), nullptr);
  // Shown only once its container is.
  window->PlaceFrame(page, {0, 0}, "page");
  EXPECT_NE(window->FindFacet(inner), nullptr);
  window->CheckInvariants();
}

// One frame tree shown in two windows: embedding, moving and removing the inner frame once must
// reach a facet in each, with offsets counted from where that window placed the page.
TEST_F(FacetTreeTest, EveryWindowShowingTheContainerHearsOfWhatItEmbeds) {
  ASSERT_NE(OpenWindow(100, 100), nullptr);
  Window* other = MakeWindow(rootPart, 100, 100);
  ASSERT_NE(other, nullptr);
  Frame* page = MakeFrame(part, {0, 0, 80, 80});
  window->PlaceFrame(page, {0, 0}, "page");
  other->PlaceFrame(page, {10, 10}, "page");
  part.calls.clear();
  Frame* inner = EmbedFrame(page, part.Proxy(), {0, 0, 20, 20}, {5, 5});
  Facet* here = window->FindFacet(inner);
  Facet* there = other->FindFacet(inner);
  ASSERT_TRUE(here && there);
  // The page is at (10, 10) in this window and the inner frame at (5, 5) in the page. After the
  // move to (30, 30) the same sum gives (40, 40) here, and (30, 30) in the window that has the
  // page at its origin.
  EXPECT_EQ(there->GetOffset(), (POINTL{15, 15}));
  moveFrame(inner, {30, 30});
  EXPECT_EQ(here->GetOffset(), (POINTL{30, 30}));
  EXPECT_EQ(there->GetOffset(), (POINTL{40, 40}));
  removeFrame(draft, inner);
  const auto facetsTold = [&](const char* method) {
    std::vector<KVLPlatFacet*> facets;
    for (const PartCall& call : part.CallsOf(method))
      facets.push_back(call.facet);
    return facets;
  };
  // Comparing whole lists shows that each facet is told exactly once per change, and that the
  // window where the page was placed first is told first.
  for (const char* method : {"FacetAdded", "ExternalTransformChanged", "FacetRemoved"})
    EXPECT_EQ(facetsTold(method), (std::vector<KVLPlatFacet*>{here, there})) << method;
  window->CheckInvariants();
  other->CheckInvariants();
}

/// Each facet's clip in window terms: a rectangle list of what must be in
/// and what must be out.
TEST_F(FacetTreeTest, AnEmbeddedClipIsCutByEveryAncestorAndTheSiblingsAbove) {
  Frame* root = OpenWindow(200, 150);
  ASSERT_NE(root, nullptr);
  Frame* page = EmbedFrame(root, part.Proxy(), {0, 0, 100, 100}, {50, 20}); // 50..150 x 20..120
  Frame* inner = EmbedFrame(page, part.Proxy(), {0, 0, 80, 40}, {60, 10});  // 110..190 x 30..70
  Frame* deep = EmbedFrame(inner, part.Proxy(), {0, 0, 30, 30}, {-10, 20}); // 100..130 x 50..80
  Frame* cover = EmbedFrame(page, part.Proxy(), {0, 0, 20, 20}, {65, 30});  // 115..135 x 50..70
  // A container whose frames were embedded before it was shown.
  Frame* placed = MakeFrame(part, {0, 0, 40, 30});
  Frame* under = EmbedFrame(placed, part.Proxy(), {0, 0, 20, 20}, {0, 0}); // 0..20 x 120..140
  EmbedFrame(placed, part.Proxy(), {0, 0, 20, 20}, {10, 10});              // 10..30 x 130..150
  window->PlaceFrame(placed, {0, 120}, "placed");
  window->CheckInvariants();
  struct Case {
    KVLFrame* frame;
    POINTL windowPoint;
    bool inClip;
    const char* why;
  };
  // Points are chosen so that one rule decides each. For example (125, 72) is inside `deep`
  // (50..80 high) and above `cover`, which ends at 70, so only the top of `inner`, also 70, can
  // put it outside.
  const Case cases[] = {
      {inner, {140, 40}, true, "inside it and its container"},
      {inner, {160, 40}, false, "outside its container"},
      {inner, {120, 60}, false, "under the sibling above"},
      {page, {120, 60}, true, "a container is not cut by what it embeds"},
      {deep, {112, 55}, true, "inside all three"},
      {deep, {105, 55}, false, "outside its container, inside the grandcontainer"},
      {deep, {120, 60}, false, "under its container's sibling above"},
      {deep, {125, 72}, false, "outside its container's top"},
      {cover, {130, 60}, true, "the topmost sibling is cut by none"},
      {under, {15, 135}, false, "made with its tree, under a sibling above"},
      {under, {5, 125}, true, "made with its tree, uncovered"},
  };
  for (const Case& c : cases) {
    Facet* facet = window->FindFacet(c.frame);
    // Clip shapes are in the facet's own coordinates, so the window point is shifted by the
    // facet's offset first: (140, 40) for `inner` at (110, 30) becomes (30, 10). Contains takes
    // the window point as it is, and must agree.
    const POINTL at = facet->GetOffset();
    EXPECT_EQ(facet->GetAggregateClipShape()->ContainsPoint(
                  {c.windowPoint.x - at.x, c.windowPoint.y - at.y}),
              c.inClip)
        << c.why;
    EXPECT_EQ(facet->Contains(c.windowPoint), c.inClip) << c.why;
  }
}

// Two rules settle a hit: the topmost sibling that holds the point wins, then the search goes on
// inside it. A container is the answer only where nothing it embeds holds the point.
TEST_F(FacetTreeTest, AClickGoesToTheInnermostFacetAndTheTopmostSibling) {
  Frame* root = OpenWindow(200, 150);
  ASSERT_NE(root, nullptr);
  Frame* page = EmbedFrame(root, part.Proxy(), {0, 0, 100, 100}, {50, 20});
  Frame* low = EmbedFrame(page, part.Proxy(), {0, 0, 40, 40}, {10, 10});  // 60..100 x 30..70
  Frame* high = EmbedFrame(page, part.Proxy(), {0, 0, 40, 40}, {30, 30}); // 80..120 x 50..90
  Frame* deep = EmbedFrame(low, part.Proxy(), {0, 0, 10, 10}, {2, 2});    // 62..72 x 32..42
  Frame* placed = MakeFrame(part, {0, 0, 30, 30});
  window->PlaceFrame(placed, {140, 100}, "placed"); // above the page, from 140..170 x 100..130
  struct Case {
    POINTL where;
    KVLFrame* innermost;
  };
  // (85, 55) lies in both `low` and `high`, and the later sibling takes it; (110, 80) is in `high`
  // alone. (145, 105) is in the page too, but the frame placed above it wins; at (145, 95), below
  // that frame's bottom edge of 100, the page is hit again.
  const Case cases[] = {
      {{5, 5}, root},       {{55, 25}, page},  {{65, 50}, low},
      {{85, 55}, high},     {{110, 80}, high}, {{65, 35}, deep},
      {{145, 105}, placed}, {{145, 95}, page}, {{250, 10}, nullptr}, // outside the window
  };
  for (const Case& c : cases) {
    Facet* hit = window->FindInnermostFacet(c.where);
    EXPECT_EQ(hit ? hit->GetFrame() : nullptr, c.innermost) << c.where.x << "," << c.where.y;
  }
  part.calls.clear();
  rootPart.calls.clear();
  window->MouseDown({65, 35});
  const std::vector<PartCall> clicks = part.EventsOf(kKVLEvtMouseDown);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].frame, deep);
  // The event has to name the facet in the clicked window together with the frame, since a frame
  // can have one facet in each window.
  EXPECT_EQ(clicks[0].facet, window->FindFacet(deep));
  EXPECT_EQ(clicks[0].event.where, (POINTL{65, 35})) << "event points stay in window coordinates";
  EXPECT_TRUE(rootPart.EventsOf(kKVLEvtMouseDown).empty());
}

TEST_F(FacetTreeTest, AClickAmongManySiblingsFindsTheTopmostThroughTheChildGrid) {
  Frame* root = OpenWindow(400, 400);
  ASSERT_NE(root, nullptr);
  const std::vector<Frame*> tiles = EmbedTiles(root);
  // Covers 20..70 both ways and so meets tiles 0, 1, 10 and 11. The next column and row start at
  // 70, which is already outside, as right and top edges are not part of a shape.
  Frame* over = EmbedFrame(root, part.Proxy(), {0, 0, 50, 50}, {20, 20}); // over four tiles
  window->CheckInvariants();
  EXPECT_EQ(window->FindInnermostFacet({5, 5})->GetFrame(), tiles[0]);
  EXPECT_EQ(window->FindInnermostFacet({25, 25})->GetFrame(), over);
  EXPECT_EQ(window->FindInnermostFacet({335, 335})->GetFrame(), tiles[99]);
  // x = 32 falls in the gap between the first column, which ends at 30, and the second, which
  // starts at 35.
  EXPECT_EQ(window->FindInnermostFacet({32, 100})->GetFrame(), root) << "between tiles";
  // Tile 99 leaves its old cells and comes to lie at 0..30 x 300..330, partly over tile 80
  // (280..310 high). The point (5, 305) is in both, so the hit below also checks that the moved
  // tile kept its level above tile 80.
  moveFrame(tiles[99], {0, 300});
  window->CheckInvariants();
  EXPECT_EQ(window->FindInnermostFacet({335, 335})->GetFrame(), root) << "the grid follows a move";
  EXPECT_EQ(window->FindInnermostFacet({5, 305})->GetFrame(), tiles[99]);
  removeFrame(draft, over);
  EXPECT_EQ(window->FindInnermostFacet({25, 25})->GetFrame(), tiles[0]);
  // A sibling too large for the grid's cells, kept apart from them.
  Frame* large = EmbedFrame(root, part.Proxy(), {0, 0, 200, 200}, {200, 200});
  EXPECT_EQ(window->FindInnermostFacet({300, 300})->GetFrame(), large);
  // The tile now covers 190..220 both ways and the large frame starts at 200. Its own point (5, 5)
  // is 195 in the window and stays visible; (15, 15) is 205 and is hidden.
  moveFrame(tiles[98], {190, 190}); // half under the large one
  Facet* moved = window->FindFacet(tiles[98]);
  EXPECT_TRUE(moved->GetAggregateClipShape()->ContainsPoint({5, 5}));
  EXPECT_FALSE(moved->GetAggregateClipShape()->ContainsPoint({15, 15})) << "cut by the large one";
  window->CheckInvariants();
}

/// 100 siblings on a grid that do not meet; the one moved comes to lie
/// under the one after it and over two of the row below.
TEST_F(FacetTreeTest, MovingAFrameAmongAHundredSiblingsTellsOnlyThoseItChanged) {
  Frame* root = OpenWindow(400, 400);
  ASSERT_NE(root, nullptr);
  // The page belongs to rootPart so that `part` records the tiles and what they embed and nothing
  // else; the counts of part.calls below rest on this.
  Frame* page = EmbedFrame(root, rootPart.Proxy(), {0, 0, 380, 380}, {10, 10});
  const std::vector<Frame*> tiles = EmbedTiles(page);
  Frame* moved = tiles[44]; // at (140, 140)
  Frame* inside = EmbedFrame(moved, part.Proxy(), {0, 0, 5, 5}, {1, 1});
  part.calls.clear();
  // The tile now covers 150..180 x 125..155 in the page. Tiles 34 and 35 reach up to 135 and lose
  // their top edges to it; tile 45, from (175, 140), lies above and cuts the moved tile's right
  // side.
  moveFrame(moved, {150, 125}); // over tiles 34 and 35, under tile 45
  window->CheckInvariants();
  const std::vector<std::pair<KVLFrame*, std::string>> names{{moved, "moved"},
                                                             {tiles[34], "34"},
                                                             {tiles[35], "35"},
                                                             {tiles[45], "45"},
                                                             {inside, "inside"}};
  const std::vector<std::string> told{"ExternalTransformChanged:moved", "ClipShapeChanged:34",
                                      "ClipShapeChanged:35", "ClipShapeChanged:moved"};
  EXPECT_EQ(callsNamed(part, {"ExternalTransformChanged", "ClipShapeChanged"}, names), told)
      << "the moved frame first, then each clip changed in drawing order";
  // `inside` is told nothing, although it moved in the window: its transform within its container
  // is the same, and its clip, in its own coordinates, did not change.
  EXPECT_EQ(part.calls.size(), told.size()) << "no other facet hears anything";
  // The page's 10, the tile's new place and the inner 1: 10 + 150 + 1 across and 10 + 125 + 1 up.
  EXPECT_EQ(window->FindFacet(inside)->GetOffset(), (POINTL{161, 136}))
      << "what it embeds moves with it";
  EXPECT_EQ(window->FindInnermostFacet({162, 137})->GetFrame(), inside);

  part.calls.clear();
  moveFrame(moved, {140, 140}); // back where nothing meets it
  // Moving back gives the same list, because the three clips that were cut are whole again, and a
  // clip that grows is reported as one that shrinks is.
  EXPECT_EQ(callsNamed(part, {"ExternalTransformChanged", "ClipShapeChanged"}, names), told);
  EXPECT_EQ(part.calls.size(), told.size());

  part.calls.clear();
  // The tile now spans 140..180 and runs 5 units under tile 45, so its clip ends at 35, not at its
  // new width of 40. Tile 45 lies above and keeps its clip, so it hears nothing.
  KVLPlatShape wider(RECTL{0, 0, 40, 30}); // now under tile 45 (at 175)
  moved->ChangeFrameShape(&wider);
  window->CheckInvariants();
  EXPECT_EQ(callsNamed(part, {"FrameShapeChanged", "ClipShapeChanged", "ExternalTransformChanged"},
                       names),
            (std::vector<std::string>{"FrameShapeChanged:moved", "ClipShapeChanged:moved"}))
      << "a resize: the part first, then the clips changed; nothing moved";
}

/// Three overlapping siblings in a container placed in two windows: each
/// restack is drawn, hit tested and clipped in the new order in both, and
/// only the facets whose clips changed hear of it.
TEST_F(FacetTreeTest, RestackingAFrameReordersItsFacetsInEveryWindow) {
  ASSERT_NE(OpenWindow(200, 150), nullptr);
  Window* other = MakeWindow(rootPart, 200, 150);
  ASSERT_NE(other, nullptr);
  Frame* page = MakeFrame(part, {0, 0, 150, 150});
  Frame* a = EmbedFrame(page, part.Proxy(), {0, 0, 60, 60}, {10, 10});   // 10..70
  Frame* b = EmbedFrame(page, part.Proxy(), {0, 0, 60, 60}, {30, 30});   // 30..90
  Frame* c = EmbedFrame(page, part.Proxy(), {0, 0, 60, 60}, {50, 50});   // 50..110
  Frame* far = EmbedFrame(page, part.Proxy(), {0, 0, 10, 10}, {130, 0}); // meets none
  window->PlaceFrame(page, {0, 0}, "page");
  other->PlaceFrame(page, {0, 0}, "page");
  for (Window* shown : {window, other})
    for (Frame* frame : {a, b, c, far})
      shown->FindFacet(frame)->GetAggregateClipShape(); // made, as drawing makes them
  const std::vector<std::pair<KVLFrame*, std::string>> names{
      {a, "a"}, {b, "b"}, {c, "c"}, {far, "far"}};
  struct Step {
    Frame* moved;
    Frame* below; // null: to the top
    std::vector<KVLFrame*> order;
    KVLFrame* atAll;   // hit at (60,60), inside all three
    KVLFrame* atBAndC; // hit at (80,80), inside b and c
    std::vector<std::string> told;
  };
  // Each step starts from the order the one before left. In the first, `a` comes out from under
  // its siblings and now cuts `b` and `c`, so all three clips change. In the second, `c` goes
  // under `b`: those two clips change, while `a`, above both, keeps its own.
  const Step steps[] = {
      {a,
       nullptr,
       {b, c, far, a},
       a,
       c,
       {"ClipShapeChanged:a", "ClipShapeChanged:b", "ClipShapeChanged:c"}},
      {c, b, {c, b, far, a}, a, b, {"ClipShapeChanged:c", "ClipShapeChanged:b"}},
      {c, b, {c, b, far, a}, a, b, {}},   // there already: nothing happens
      {far, c, {far, c, b, a}, a, b, {}}, // a clip no sibling meets stays as it was
  };
  for (const Step& step : steps) {
    part.calls.clear();
    step.moved->MoveBelow(step.below);
    for (Window* shown : {window, other}) {
      shown->CheckInvariants();
      EXPECT_EQ(framesOf(shown->FindFacet(page)->GetChildren()), step.order);
      std::vector<KVLFrame*> drawn = framesOf(shown->GetFacetsInDrawingOrder());
      // The page is the last frame placed and its children embed nothing yet, so the last four
      // facets drawn are exactly those children.
      EXPECT_EQ(std::vector<KVLFrame*>(drawn.end() - 4, drawn.end()), step.order);
      EXPECT_EQ(shown->FindInnermostFacet({60, 60})->GetFrame(), step.atAll);
      EXPECT_EQ(shown->FindInnermostFacet({80, 80})->GetFrame(), step.atBAndC);
    }
    // The expected calls are doubled for the two windows and both lists sorted, since this test
    // fixes how often each facet is told but not how the two windows' calls interleave.
    std::vector<std::string> told = step.told; // once in each window
    told.insert(told.end(), step.told.begin(), step.told.end());
    std::vector<std::string> heard = callsNamed(part, {"ClipShapeChanged"}, names);
    std::sort(heard.begin(), heard.end());
    std::sort(told.begin(), told.end());
    EXPECT_EQ(heard, told);
  }
  struct Refusal {
    Frame* moved;
    KVLFrame* below;
    const char* why;
  };
  // Embedded in `a`, so it is no sibling of `a` and cannot mark a place in the page's order. It is
  // made after the steps because they count on the page's children having none of their own.
  Frame* elsewhere = EmbedFrame(a, part.Proxy(), {0, 0, 5, 5}, {0, 0});
  for (const Refusal& refusal :
       {Refusal{a, a, "below itself"}, Refusal{a, elsewhere, "below a frame of another container"},
        Refusal{page, nullptr, "a frame embedded in none"}}) {
    // A refused restack raises the error before anything moves: the order checked next is still
    // the one the last step left.
    EXPECT_EQ(RaisedBy([&] { refusal.moved->MoveBelow(refusal.below); }).code, kKVLErrInvalidFrame)
        << refusal.why;
    EXPECT_EQ(framesOf(window->FindFacet(page)->GetChildren()),
              (std::vector<KVLFrame*>{far, c, b, a}))
        << refusal.why;
  }
  window->CheckInvariants();
}

/// Past kChildrenWalked siblings hits go through the child grid, which a
/// restack keeps sorted by the renumbered levels.
TEST_F(FacetTreeTest, RestackingAmongManySiblingsKeepsTheChildGridRight) {
  Frame* root = OpenWindow(400, 400);
  ASSERT_NE(root, nullptr);
  const std::vector<Frame*> tiles = EmbedTiles(root);
  Frame* over = EmbedFrame(root, part.Proxy(), {0, 0, 50, 50}, {20, 20}); // over tiles 0, 1, 10, 11
  struct Step {
    Frame* moved;
    Frame* below;
    KVLFrame* at25;  // hit at (25,25), in tile 0 and over
    KVLFrame* at340; // hit at (340,340), in tile 99
  };
  // The order runs on from step to step and ends as tile 99, tiles 1 to 98, `over`, tile 0. The
  // point (25, 25) is in tile 0 and in `over`, so it shows which of them is higher; (340, 340) is
  // in tile 99 alone and must hit it at any level.
  const Step steps[] = {
      {over, tiles[0], tiles[0], tiles[99]}, // to the back
      {over, nullptr, over, tiles[99]},      // to the front
      {tiles[0], nullptr, tiles[0], tiles[99]},
      {tiles[99], tiles[1], tiles[0], tiles[99]},
  };
  for (const Step& step : steps) {
    step.moved->MoveBelow(step.below);
    window->CheckInvariants();
    EXPECT_EQ(window->FindInnermostFacet({25, 25})->GetFrame(), step.at25);
    EXPECT_EQ(window->FindInnermostFacet({340, 340})->GetFrame(), step.at340);
  }
  EXPECT_EQ(framesOf(window->FindFacet(root)->GetChildren()).front(), tiles[99]);
  EXPECT_EQ(framesOf(window->FindFacet(root)->GetChildren()).back(), tiles[0]);
  // At (215, 215) the frame lies over tile 66, which starts at (210, 210). Hitting `over` shows
  // that the grid has both its new cells and its level after the restacks.
  moveFrame(over, {200, 200}); // the grid still files it where it is
  window->CheckInvariants();
  EXPECT_EQ(window->FindInnermostFacet({215, 215})->GetFrame(), over);
}

TEST_F(FacetTreeTest, ResizingTheWindowTellsEachEmbeddedFacetWhoseClipItCut) {
  Frame* root = OpenWindow(200, 200);
  ASSERT_NE(root, nullptr);
  Frame* nearCorner = EmbedFrame(root, part.Proxy(), {0, 0, 20, 20}, {10, 10});
  Frame* farCorner = EmbedFrame(root, part.Proxy(), {0, 0, 20, 20}, {150, 150});
  Frame* inFar = EmbedFrame(farCorner, part.Proxy(), {0, 0, 10, 10}, {5, 5});
  part.calls.clear();
  // The new width of 120 leaves out farCorner, which starts at 150, and with it inFar, so both
  // clips become empty and the container is told first. nearCorner ends at 30; its clip is
  // unchanged and it hears nothing.
  window->Resize(120, 160);
  window->CheckInvariants();
  EXPECT_EQ(framesOf(part.CallsOf("ClipShapeChanged")), (std::vector<KVLFrame*>{farCorner, inFar}));
  EXPECT_TRUE(window->FindFacet(inFar)->GetAggregateClipShape()->IsEmpty());
  EXPECT_EQ(window->FindInnermostFacet({15, 15})->GetFrame(), nearCorner);
}

/// One frame of a drawing scene: embedded in frame `containing` of the scene
/// (-1: the window's root frame) at `offset`, a colour box or a container.
struct SceneFrame {
  // An index into the same scene, and smaller than the frame's own: expectedPicture and the scene
  // test both look up the containing entry while going through the list once from the front.
  int containing;
  POINTL offset;
  // Has to start at {0, 0}: the painting and the boxes of siblings above use only its right and
  // top edges.
  RECTL shape;
  bool colourBox;
};

/// Paints with the colour box's own loops: its frame box filled, then the
/// dash-double-dot hatch every 32 units, in frame coordinates at `offset`,
/// cut to `visible` (window coordinates).
void paintAsTheColourBox(HPS hps, const RECTL& shape, std::uint32_t colour, POINTL offset,
                         HRGN visible) {
  // The clip region is in device units, which the model transform set next does not touch, so
  // window coordinates serve for the clip and frame coordinates for the drawing.
  GpiSetClipRegion(hps, visible, nullptr);
  MATRIXLF toWindow = KVLPlatTransform::Translation(offset.x, offset.y).ToFixedMatrix();
  GpiSetModelTransformMatrix(hps, 9, &toWindow, TRANSFORM_REPLACE);
  GpiSetColor(hps, GpiQueryColorIndex(hps, 0, static_cast<LONG>(colour)));
  POINTL at{0, 0};
  GpiMove(hps, &at);
  at = {shape.xRight, shape.yTop};
  GpiBox(hps, DRO_FILL, &at, 0, 0);
  GpiSetLineType(hps, LINETYPE_DASHDOUBLEDOT);
  GpiSetColor(hps, CLR_BLACK);
  // Lines rise at 45 degrees from the left edge and run on past the top; the clip, which lies
  // within the frame box, cuts off the rest. A box of 70 x 50 gets lines from y = 0 and 32.
  for (LONG y = 0; y < shape.yTop; y += 32) {
    POINTL from{0, y}, to{shape.xRight, y + shape.xRight};
    GpiMove(hps, &from);
    GpiLine(hps, &to);
  }
  // Starts at 32 because the loop above has already drawn the line through the corner. For the 70
  // wide box this adds lines from x = 32 and 64.
  for (LONG x = 32; x < shape.xRight; x += 32) {
    POINTL from{x, 0}, to{x + shape.yTop, shape.yTop};
    GpiMove(hps, &from);
    GpiLine(hps, &to);
  }
  GpiResetPS(hps, GRES_ALL); // deselects the clip before its region goes
}

HRGN rectRegion(HPS hps, const RECTL& rect) { return GpiCreateRegion(hps, 1, &rect); }

/// The pixels `scene` must show in a `width` x `height` window: each colour
/// box painted, in drawing order, over what its frame box on the window
/// keeps after every containing frame's visible region and every sibling
/// above has cut it.
PixelSurface expectedPicture(PlatformWindows& platforms, LONG width, LONG height,
                             const std::vector<SceneFrame>& scene,
                             const std::vector<Frame*>& frames) {
  // The reference is a window of the same size on the same platform, painted by plain region
  // arithmetic without any facet, so its result does not depend on the clips under test.
  HWND reference = platforms.Create(width, height);
  HPS hps = platforms.PresentationSpaceOf(reference);
  std::vector<POINTL> origin(scene.size());
  std::vector<HRGN> visible(scene.size());
  HRGN window = rectRegion(hps, {0, 0, width, height});
  for (std::size_t at = 0; at < scene.size(); ++at) { // containers come first
    const SceneFrame& frame = scene[at];
    const POINTL base = frame.containing < 0 ? POINTL{0, 0} : origin[frame.containing];
    origin[at] = {base.x + frame.offset.x, base.y + frame.offset.y};
    const RECTL box{origin[at].x + frame.shape.xLeft, origin[at].y + frame.shape.yBottom,
                    origin[at].x + frame.shape.xRight, origin[at].y + frame.shape.yTop};
    visible[at] = rectRegion(hps, box);
    // The containing frame's region has already been cut by its own container, so one intersection
    // here carries the limits of every frame further out, down to the window.
    GpiCombineRegion(hps, visible[at], visible[at],
                     frame.containing < 0 ? window : visible[frame.containing], CRGN_AND);
  }
  // A second pass, because the first needs regions cut by containers alone. Only frames with the
  // same container count as siblings, and a later entry lies above an earlier one.
  for (std::size_t at = 0; at < scene.size(); ++at)
    for (std::size_t above = at + 1; above < scene.size(); ++above)
      if (scene[above].containing == scene[at].containing) {
        const RECTL box{origin[above].x, origin[above].y,
                        origin[above].x + scene[above].shape.xRight,
                        origin[above].y + scene[above].shape.yTop};
        HRGN cut = rectRegion(hps, box);
        // A sibling above hides this frame and all it embeds.
        for (std::size_t below = at; below < scene.size(); ++below) {
          // Climbs from `below` through its containers and stops at `at` or at a frame directly in
          // the root. In the last scene, with `at` 1 and `above` 3, frame 2 climbs to 1 and is cut
          // as well; frame 3 climbs to 0 and is left alone.
          std::size_t up = below;
          while (up != at && scene[up].containing >= 0)
            up = static_cast<std::size_t>(scene[up].containing);
          if (up == at)
            GpiCombineRegion(hps, visible[below], visible[below], cut, CRGN_DIFF);
        }
        GpiDestroyRegion(hps, cut);
      }
  // Painting waits until every region is final. The colour is taken from the state of the real
  // frame, so the two pictures can match whatever colour that colour box has.
  for (std::size_t at = 0; at < scene.size(); ++at)
    if (scene[at].colourBox)
      paintAsTheColourBox(hps, scene[at].shape, FrameStateOf(frames[at])->colour, origin[at],
                          visible[at]);
  for (HRGN region : visible)
    GpiDestroyRegion(hps, region);
  GpiDestroyRegion(hps, window);
  // Taken by value before the reference window is destroyed, so the picture does not depend on the
  // window any more.
  PixelSurface picture = platforms.SurfaceOf(reference);
  platforms.Destroy(reference);
  return picture;
}

TEST_F(FacetTreeTest, AnEmbeddedColourBoxPaintsExactlyItsVisibleRegionAtEveryDepth) {
  const RECTL page{0, 0, 120, 100}, box{0, 0, 70, 50};
  struct Scene {
    const char* name;
    std::vector<SceneFrame> frames; // containers before what they embed
  };
  // In the second scene the box lies at 100..170 x 10..60 and its container at 20..140 x 20..120,
  // which leaves 100..140 x 20..60 to paint. In the fifth, the part under the upper container must
  // stay unpainted even though that container draws nothing there.
  const Scene scenes[] = {
      {"one deep", {{-1, {30, 20}, box, true}}},
      {"two deep, partly outside its container",
       {{-1, {20, 20}, page, false}, {0, {80, -10}, box, true}}},
      {"three deep, partly outside the window",
       {{-1, {60, 40}, page, false}, {0, {30, 30}, page, false}, {1, {50, 20}, box, true}}},
      {"partly under a sibling above",
       {{-1, {10, 10}, page, false}, {0, {10, 10}, box, true}, {0, {40, 30}, box, true}}},
      {"under a container above, which paints nothing",
       {{-1, {10, 10}, page, false}, {0, {10, 10}, box, true}, {0, {40, 30}, page, false}}},
      {"inside a container under a sibling above",
       {{-1, {10, 10}, page, false},
        {0, {0, 0}, page, false},
        {1, {20, 20}, box, true},
        {0, {50, 40}, box, true}}},
  };
  constexpr LONG kWidth = 200, kHeight = 150;
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.name);
    Frame* root = OpenWindow(kWidth, kHeight); // the root part paints nothing
    ASSERT_NE(root, nullptr);
    std::vector<Frame*> frames;
    for (const SceneFrame& frame : scene.frames) {
      Frame* containing = frame.containing < 0 ? root : frames[frame.containing];
      KVLPart* shown = frame.colourBox ? draft.CreatePart(kTovelKind) : part.Proxy();
      frames.push_back(EmbedFrame(containing, shown, frame.shape, frame.offset));
    }
    window->Draw();
    const PixelSurface expected =
        expectedPicture(session.GetPlatformWindows(), kWidth, kHeight, scene.frames, frames);
    const PixelSurface& drawn = window->GetSurface();
    int wrong = 0, painted = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // Every pixel of the window is compared, so paint outside the visible region counts as
        // wrong just as missing paint does.
        wrong += drawn.Pixel(x, y) != expected.Pixel(x, y);
        // Guards against two blank pictures that agree: without it a scene whose box is hidden or
        // never drawn in either would pass.
        painted += expected.Pixel(x, y) != PixelSurface::kWhite;
      }
    EXPECT_EQ(wrong, 0) << "pixels unlike the colour box's own loops";
    EXPECT_GT(painted, 500) << "the scene shows a colour box";
    Windows().CloseWindow(window);
  }
}

/// Activation across parts: a page (the test's container part) holds the
/// focus set; the colour box embedded in a frame embedded in it asks for it
/// when clicked.
class EmbeddedFocusTest : public FacetTreeTest {
protected:
  // The window is selected and its pending events are handled before the page asks for the foci,
  // so activation is over by then. The records are cleared last, and each test sees only the calls
  // it causes itself.
  void SetUp() override {
    Frame* root = OpenWindow(200, 150);
    ASSERT_NE(root, nullptr);
    page = EmbedFrame(root, pagePart.Proxy(), {0, 0, 150, 120}, {10, 10});
    inner = EmbedFrame(page, part.Proxy(), {0, 0, 120, 100}, {10, 10});
    tovel = EmbedFrame(inner, draft.CreatePart(kTovelKind), {0, 0, 60, 50}, {20, 20});
    window->Select();
    Windows().DispatchPendingEvents();
    KVLFocusSet set;
    for (const char* focus : {kKVLSelectionFocus, kKVLMenuFocus, kKVLKeyFocus})
      set.Add(session.Tokenize(focus));
    ASSERT_TRUE(arbitrator().RequestFocusSet(&set, page));
    part.calls.clear();
    log.clear();
  }
  Arbitrator& arbitrator() { return session.GetFocusArbitrator(); }
  KVLFrame* owner(const char* focus) { return arbitrator().GetFocusOwner(session.Tokenize(focus)); }
  bool tovelActive() { return FrameStateOf(tovel)->active; }

  // Shared by the page and, in the resize test, by `part`, so that calls to different parts can be
  // compared in one sequence.
  std::vector<std::string> log;
  PageTestPart pagePart{draft, log};
  Frame* page = nullptr;
  Frame* inner = nullptr;
  Frame* tovel = nullptr;
  const POINTL inTovel{45, 45}; // three deep: 10 + 10 + 20 + 5
};

// The page holds three foci, yet a refusal is logged as one Begin with neither a Commit nor an
// Abort. The same click is then made with the page willing, which shows that the earlier refusal
// left nothing in the way.
TEST_F(EmbeddedFocusTest, AContainerThatRefusesKeepsTheFocusAndTheColourBoxStaysInactive) {
  pagePart.refusesFocus = true;
  window->MouseDown(inTovel);
  EXPECT_EQ(owner(kKVLSelectionFocus), page);
  EXPECT_EQ(owner(kKVLKeyFocus), page);
  EXPECT_FALSE(tovelActive());
  EXPECT_EQ(log, (std::vector<std::string>{"page.BeginRelinquishFocus"}))
      << "asked once, it refuses; nothing more is asked of it";

  pagePart.refusesFocus = false;
  log.clear();
  window->MouseDown(inTovel);
  EXPECT_EQ(owner(kKVLSelectionFocus), tovel);
  EXPECT_EQ(owner(kKVLKeyFocus), tovel);
  EXPECT_TRUE(tovelActive());
  ASSERT_FALSE(log.empty());
  // Once the page agrees, the test fixes only how the exchange ends, with a Commit and no Abort,
  // and leaves open how many calls come before it.
  EXPECT_EQ(log.back(), "page.CommitRelinquishFocus");
  EXPECT_EQ(std::count(log.begin(), log.end(), "page.AbortRelinquishFocus"), 0);
}

TEST_F(EmbeddedFocusTest, AResizeAskedOfTheContainerIsToldInOrder) {
  // Puts the calls to `part` into the page's log, which makes the order between the two parts
  // visible. The colour box's part is another one and adds nothing here.
  part.onCall = [&](const PartCall& call) { log.push_back("part." + call.method); };
  // `inner` starts 10 units into a page 150 wide, so of the 200 units granted only 140 can show.
  // That is still more than the 120 before, hence a changed clip along with the changed shape.
  KVLPlatShape wider(RECTL{0, 0, 200, 100}); // past the page's right side
  inner->RequestFrameShape(&wider);
  EXPECT_EQ(log, (std::vector<std::string>{"page.RequestFrameShape", "part.FrameShapeChanged",
                                           "part.ClipShapeChanged", "page.UsedShapeChanged"}));
  window->CheckInvariants();
}

// A key has no point to hit test, so the owner of the key focus alone decides where it goes. The
// focus is moved from the page to `inner` first, and the event must carry the facet of `inner` in
// this window.
TEST_F(EmbeddedFocusTest, KeysGoToTheKeyFocusOwnerAtAnyDepth) {
  KVLFocusSet key;
  key.Add(session.Tokenize(kKVLKeyFocus));
  ASSERT_TRUE(arbitrator().RequestFocusSet(&key, inner));
  part.calls.clear();
  rootPart.calls.clear();
  window->KeyDown(KeyPress::kDown);
  const std::vector<PartCall> keys = part.EventsOf(kKVLEvtKeyDown);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].frame, inner);
  EXPECT_EQ(keys[0].facet, window->FindFacet(inner));
  EXPECT_TRUE(rootPart.EventsOf(kKVLEvtKeyDown).empty());
}

// `part` records only `inner`, one level above the colour box, so the lists below show events
// passing through the middle of the tree, and the colour box's own state shows that they arrived
// at the bottom.
TEST_F(EmbeddedFocusTest, ActivationReachesEveryFrameInPreOrderAndBringsBackTheActiveOne) {
  window->MouseDown(inTovel);
  ASSERT_TRUE(tovelActive());
  part.calls.clear();
  Windows().DeactivateAll();
  Windows().DispatchPendingEvents();
  EXPECT_EQ(framesOf(part.EventsOf(kKVLEvtActivate)), (std::vector<KVLFrame*>{inner}));
  EXPECT_TRUE(FrameStateOf(tovel)->needsActivating) << "the colour box heard its window go";
  // Meanwhile the foci go elsewhere, as to another window's frame.
  KVLFocusSet set;
  set.Add(session.Tokenize(kKVLSelectionFocus));
  ASSERT_TRUE(arbitrator().RequestFocusSet(&set, page));
  // Needed for the last checks to mean anything: the colour box must really have lost its activity
  // here, or finding it active later would not show that selecting the window brought it back.
  ASSERT_FALSE(tovelActive());
  part.calls.clear();
  window->Select();
  Windows().DispatchPendingEvents();
  EXPECT_EQ(framesOf(part.EventsOf(kKVLEvtActivate)), (std::vector<KVLFrame*>{inner}));
  EXPECT_TRUE(tovelActive()) << "the frame active before is active again, three deep";
  EXPECT_EQ(owner(kKVLSelectionFocus), tovel);
}

} // namespace
