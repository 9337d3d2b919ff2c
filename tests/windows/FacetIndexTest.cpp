//===- tests/windows/FacetIndexTest.cpp - Hit testing, cached clips, names ===//
#include "WindowsTestSupport.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>

namespace {

RECTL BoxOf(KVLPlatShape* shape) { return shape->GetBoundingBox(); }

/// What a window shows, kept by the test on its own: placed frames bottom
/// to top with their places and rectangular shapes.
struct Shown {
  Frame* frame;
  POINTL offset;
  RECTL shape;
};

bool Holds(const RECTL& box, LONG x, LONG y) {
  return x >= box.xLeft && x < box.xRight && y >= box.yBottom && y < box.yTop;
}

class FacetIndexTest : public WindowsTest {
protected:
  /// The frame a click at (x, y) should reach: the topmost shown frame whose
  /// shape, placed and cut to the window, holds the point; the root frame
  /// anywhere else inside the window; none outside it.
  KVLFrame* Expected(Window* window, const std::vector<Shown>& shown, LONG x, LONG y) {
    if (!Holds({0, 0, window->GetWidth(), window->GetHeight()}, x, y))
      return nullptr;
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
      if (Holds(it->shape, x - it->offset.x, y - it->offset.y))
        return it->frame;
    return window->GetRootFrame();
  }

  /// Clicks on a lattice covering the window and a margin around it and
  /// checks that each click reaches the expected frame.
  void ExpectClicksAgree(Window* window, const std::vector<Shown>& shown) {
    Windows().CheckInvariants();
    for (LONG y = -10; y < window->GetHeight() + 10; y += 7)
      for (LONG x = -10; x < window->GetWidth() + 10; x += 7) {
        part.calls.clear();
        rootPart.calls.clear();
        window->MouseDown({x, y});
        std::vector<PartCall> delivered = rootPart.EventsOf(kKVLEvtMouseDown);
        for (const PartCall& call : part.EventsOf(kKVLEvtMouseDown))
          delivered.push_back(call);
        KVLFrame* expected = Expected(window, shown, x, y);
        ASSERT_EQ(delivered.size(), expected ? 1u : 0u) << "at " << x << "," << y;
        if (expected) {
          ASSERT_EQ(delivered[0].frame, expected) << "at " << x << "," << y;
        }
      }
  }
};

TEST_F(FacetIndexTest, ClicksReachTheTopmostFrameThroughPlacingUnplacingReshapingAndResizing) {
  Window* window = MakeWindow(rootPart, 600, 400);
  ASSERT_NE(window, nullptr);
  std::mt19937 random(7);
  auto between = [&](LONG low, LONG high) {
    return std::uniform_int_distribution<LONG>(low, high)(random);
  };
  // Small frames that meet a few grid cells, larger ones that meet many, and
  // some that reach past the window's edges.
  std::vector<Shown> shown;
  for (int n = 0; n < 80; ++n) {
    const LONG side = n % 10 == 0 ? between(200, 450) : between(3, 90);
    const RECTL shape{0, 0, side, between(3, side + 20)};
    Frame* frame = MakeFrame(part, shape);
    const POINTL offset{between(-60, 620), between(-60, 420)};
    window->PlaceFrame(frame, offset, "f" + std::to_string(n));
    shown.push_back({frame, offset, shape});
  }
  ExpectClicksAgree(window, shown);

  // A third of the frames go, then two of every three left: most of the
  // window's facets are gone, and the rest keep their order.
  for (std::size_t step : {3, 1}) {
    for (std::size_t n = 0; n < shown.size(); n += step)
      if (step != 1 || n % 3 != 0)
        window->UnplaceFrame(shown[n].frame);
    std::erase_if(shown, [&](const Shown& s) { return !window->FindFacet(s.frame); });
    ExpectClicksAgree(window, shown);
    std::vector<Facet*> expected{window->FindFacet(window->GetRootFrame())};
    for (const Shown& s : shown)
      expected.push_back(window->FindFacet(s.frame));
    EXPECT_EQ(window->GetFacets(), expected) << "bottom to top";
  }

  for (std::size_t n = 0; n < shown.size(); n += 4) {
    // Alternately grown into cells the frame did not meet and shrunk out of them.
    shown[n].shape = n % 8 == 0 ? RECTL{0, 0, 300, 120} : RECTL{0, 0, 4, 4};
    shown[n].frame->ChangeShape(shown[n].shape);
  }
  ExpectClicksAgree(window, shown);

  window->Resize(250, 180);
  ExpectClicksAgree(window, shown);
  window->Resize(700, 500);
  ExpectClicksAgree(window, shown);
}

TEST_F(FacetIndexTest, AClipIsMadeAgainOnlyWhenTheFrameTheWindowOrTheClipItselfChanged) {
  Window* window = MakeWindow(rootPart, 100, 80);
  ASSERT_NE(window, nullptr);
  Frame* frame = MakeFrame(part, {0, 0, 30, 30});
  Facet& facet = window->PlaceFrame(frame, {50, 40}, "inset");
  KVLPlatShape* clip = facet.GetAggregateClipShape();

  struct Case {
    const char* label;
    std::function<void()> change;
    bool madeAgain;
    RECTL box;
  };
  const Case cases[] = {
      {.label = "nothing changed", .change = [] {}, .madeAgain = false, .box = {0, 0, 30, 30}},
      {.label = "clicks and a draw",
       .change =
           [&] {
             window->MouseDown({60, 50});
             window->MouseDown({1, 1});
             window->Draw();
           },
       .madeAgain = false,
       .box = {0, 0, 30, 30}},
      {.label = "another frame placed over it",
       .change =
           [&] {
             window->PlaceFrame(MakeFrame(part, {0, 0, 90, 70}), {0, 0}, "over");
           },
       .madeAgain = false,
       .box = {0, 0, 30, 30}},
      {.label = "its frame reshaped",
       .change =
           [&] {
             frame->ChangeShape({0, 0, 70, 70});
           },
       .madeAgain = true,
       .box = {0, 0, 50, 40}},
      {.label = "the window resized",
       .change = [&] { window->Resize(60, 50); },
       .madeAgain = true,
       .box = {0, 0, 10, 10}},
      {.label = "the clip handed out changed by its user",
       .change =
           [&] {
             clip->SetRectangle({0, 0, 1, 1});
           },
       .madeAgain = true,
       .box = {0, 0, 10, 10}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    facet.GetAggregateClipShape();
    const std::uint64_t before = clip->GetChangeCount();
    test.change();
    EXPECT_EQ(facet.GetAggregateClipShape(), clip) << "the facet keeps one clip shape";
    EXPECT_EQ(BoxOf(clip), test.box);
    EXPECT_EQ(clip->GetChangeCount() != before, test.madeAgain);
    const std::uint64_t kept = clip->GetChangeCount();
    facet.GetAggregateClipShape();
    EXPECT_EQ(clip->GetChangeCount(), kept) << "made at most once per change";
  }
}

// Facets that go from the middle of the stack (across the first blocks of
// room the window keeps for facets) leave room that later facets take: every
// facet keeps its own frame, offset, name and clip, clicks and activations
// reach the frames in order, and closing the window tells each part once.
TEST_F(FacetIndexTest, FacetsPlacedWhereUnplacedOnesWereLeaveEveryOtherFacetAsItWas) {
  Window* window = MakeWindow(rootPart, 600, 400);
  ASSERT_NE(window, nullptr);
  struct Placed {
    Shown shown;
    std::string name;
  };
  std::vector<Placed> placed;
  auto place = [&](int n, const std::string& name) {
    const RECTL shape{0, 0, 9 + n % 5, 8 + n % 3};
    const POINTL offset{n * 37 % 590, n * 23 % 390};
    Frame* frame = MakeFrame(part, shape);
    window->PlaceFrame(frame, offset, name);
    placed.push_back({{frame, offset, shape}, name});
  };
  for (int n = 0; n < 60; ++n)
    place(n, "first" + std::to_string(n));
  for (int n = 10; n < 45; ++n)
    window->UnplaceFrame(placed[static_cast<std::size_t>(n)].shown.frame);
  placed.erase(placed.begin() + 10, placed.begin() + 45);
  for (int n = 60; n < 100; ++n)
    place(n, "again" + std::to_string(n));

  std::vector<Shown> shown;
  std::vector<Facet*> bottomToTop{window->FindFacet(window->GetRootFrame())};
  for (const Placed& p : placed) {
    SCOPED_TRACE(p.name);
    Facet* facet = window->FindFacet(p.shown.frame);
    ASSERT_NE(facet, nullptr);
    EXPECT_EQ(facet->GetFrame(), p.shown.frame);
    EXPECT_EQ(facet->GetName(), p.name);
    EXPECT_EQ(facet->GetOffset(), p.shown.offset);
    const MATRIXLF* matrix = facet->GetContentTransform()->GetPlatformTransform();
    EXPECT_EQ((POINTL{matrix->lM31, matrix->lM32}), p.shown.offset);
    EXPECT_EQ(BoxOf(facet->GetAggregateClipShape()), p.shown.shape) << "inside the window";
    shown.push_back(p.shown);
    bottomToTop.push_back(facet);
  }
  EXPECT_EQ(window->GetFacets(), bottomToTop);
  ExpectClicksAgree(window, shown);

  part.calls.clear();
  window->Select();
  Windows().DispatchPendingEvents();
  std::vector<KVLFrame*> activated, expected;
  for (const PartCall& call : part.EventsOf(kKVLEvtActivate)) {
    activated.push_back(call.frame);
    EXPECT_EQ(call.facet, window->FindFacet(call.frame));
  }
  for (const Shown& s : shown)
    expected.push_back(s.frame);
  EXPECT_EQ(activated, expected) << "bottom to top, each once";

  part.calls.clear();
  Windows().CloseWindow(window);
  std::vector<KVLPlatFacet*> removed;
  for (const PartCall& call : part.CallsOf("FacetRemoved"))
    removed.push_back(call.facet);
  std::vector<KVLPlatFacet*> expectedRemoved(bottomToTop.rbegin(), bottomToTop.rend() - 1);
  EXPECT_EQ(removed, expectedRemoved) << "top to bottom, each once";
}

TEST_F(FacetIndexTest, AFrameInSeveralWindowsHasOneFacetInEachAsItComesAndGoes) {
  std::array<Window*, 3> windows{MakeWindow(rootPart, 100, 100), MakeWindow(rootPart, 100, 100),
                                 MakeWindow(rootPart, 100, 100)};
  Frame* shared = MakeFrame(part, {0, 0, 10, 10});
  Frame* other = MakeFrame(part, {0, 0, 10, 10});
  // Where each window shows `shared` (nullopt: not shown there); `other` is
  // in every window, placed before or after `shared`, so that the frames'
  // facets come and go in every order.
  std::array<std::optional<POINTL>, 3> places;
  auto expectFacets = [&](const char* when) {
    SCOPED_TRACE(when);
    for (std::size_t w = 0; w < windows.size(); ++w) {
      Facet* facet = windows[w]->FindFacet(shared);
      ASSERT_EQ(facet != nullptr, places[w].has_value()) << "window " << w;
      if (facet) {
        EXPECT_EQ(facet->GetWindow(), windows[w]);
        EXPECT_EQ(facet->GetFrame(), shared);
        EXPECT_EQ(facet->GetOffset(), *places[w]);
        part.calls.clear();
        windows[w]->MouseDown({places[w]->x + 1, places[w]->y + 1});
        ASSERT_EQ(part.EventsOf(kKVLEvtMouseDown).size(), 1u);
        EXPECT_EQ(part.EventsOf(kKVLEvtMouseDown)[0].frame, shared) << "window " << w;
      }
      Facet* otherFacet = windows[w]->FindFacet(other);
      ASSERT_NE(otherFacet, nullptr);
      EXPECT_EQ(otherFacet->GetWindow(), windows[w]);
    }
  };
  auto place = [&](std::size_t w, POINTL at) {
    windows[w]->PlaceFrame(shared, at, "shared");
    places[w] = at;
  };
  windows[0]->PlaceFrame(other, {50, 50}, "other");
  place(0, {10, 10});
  place(1, {20, 20});
  windows[1]->PlaceFrame(other, {50, 50}, "other");
  place(2, {30, 30});
  windows[2]->PlaceFrame(other, {50, 50}, "other");
  expectFacets("placed in all three");

  windows[1]->UnplaceFrame(shared); // neither the first nor the last made
  places[1].reset();
  expectFacets("unplaced from the middle window");
  windows[2]->UnplaceFrame(shared); // the last made
  places[2].reset();
  expectFacets("unplaced from the last window");
  place(1, {40, 40});
  expectFacets("placed again");

  shared->ChangeShape({0, 0, 30, 30});
  for (std::size_t w : {0, 1}) {
    part.calls.clear();
    windows[w]->MouseDown({places[w]->x + 25, places[w]->y + 25});
    ASSERT_EQ(part.EventsOf(kKVLEvtMouseDown).size(), 1u);
    EXPECT_EQ(part.EventsOf(kKVLEvtMouseDown)[0].frame, shared) << "refiled in window " << w;
  }
  shared->ChangeShape({0, 0, 10, 10});

  Windows().CloseWindow(windows[0]);
  windows[0] = MakeWindow(rootPart, 100, 100);
  windows[0]->PlaceFrame(other, {50, 50}, "other");
  places[0].reset();
  expectFacets("the first window closed, another made");

  PartOnlyFrame foreign{part.Proxy()};
  EXPECT_EQ(windows[1]->FindFacet(&foreign), nullptr) << "a frame of another kind";
  EXPECT_EQ(windows[1]->FindFacet(nullptr), nullptr);
}

TEST_F(FacetIndexTest, FindsTheLowestPlacedFrameOfANameAsFramesComeAndGo) {
  Window* window = MakeWindow(rootPart, 100, 80);
  ASSERT_NE(window, nullptr);
  window->SetRootFrameName("main");
  Frame* first = MakeFrame(part, {0, 0, 10, 10});
  Frame* second = MakeFrame(part, {0, 0, 10, 10});
  Frame* other = MakeFrame(part, {0, 0, 10, 10});
  window->PlaceFrame(first, {0, 0}, "twin");
  window->PlaceFrame(other, {5, 5}, "other");
  window->PlaceFrame(second, {9, 9}, "twin"); // a stored document may repeat a name

  EXPECT_EQ(window->FindPlacedFacetNamed("twin"), window->FindFacet(first));
  EXPECT_EQ(window->FindPlacedFacetNamed("other"), window->FindFacet(other));
  EXPECT_EQ(window->FindPlacedFacetNamed("main"), nullptr) << "the root frame is not placed";
  EXPECT_EQ(window->FindPlacedFacetNamed("none"), nullptr);
  window->UnplaceFrame(first);
  EXPECT_EQ(window->FindPlacedFacetNamed("twin"), window->FindFacet(second));
  window->UnplaceFrame(second);
  EXPECT_EQ(window->FindPlacedFacetNamed("twin"), nullptr);
  EXPECT_EQ(window->GetFacetCount(), 2u) << "the root facet and other";
}

/// The index by name grows while frames are placed, and entries are taken
/// out of the middle of its runs: each lookup must still find the lowest
/// placed frame of the name, as a plain list of what is placed says.
TEST_F(FacetIndexTest, FindsEveryNameThroughGrowthAndRemovalsFromItsRuns) {
  Window* window = MakeWindow(rootPart, 100, 80);
  ASSERT_NE(window, nullptr);
  Frame* first = MakeFrame(part, {0, 0, 4, 4});
  window->PlaceFrame(first, {0, 0}, "n0");
  ASSERT_NE(window->FindPlacedFacetNamed("n0"), nullptr) << "the index is made here";
  struct Placed {
    Frame* frame;
    std::string name;
  };
  std::vector<Placed> placed{{first, "n0"}};
  const auto lowestPlaced = [&](const std::string& name) -> KVLPlatFacet* {
    for (const Placed& p : placed) // bottom to top
      if (p.name == name)
        return window->FindFacet(p.frame);
    return nullptr;
  };
  std::mt19937 random(7);
  for (int step = 0; step < 600; ++step) {
    if (placed.empty() || random() % 3 != 0) {
      const std::string name = "n" + std::to_string(random() % 90); // repeats, as stored ones may
      Frame* frame = MakeFrame(part, {0, 0, 4, 4});
      window->PlaceFrame(frame, {1, 1}, name);
      placed.push_back({frame, name});
    } else {
      const std::size_t gone = random() % placed.size();
      window->UnplaceFrame(placed[gone].frame);
      placed.erase(placed.begin() + static_cast<std::ptrdiff_t>(gone));
    }
    window->CheckInvariants();
    for (int n = 0; n < 90; n += 7) {
      const std::string name = "n" + std::to_string(n);
      ASSERT_EQ(window->FindPlacedFacetNamed(name), lowestPlaced(name))
          << name << " at step " << step;
    }
  }
}

/// A shape with data of its own after the shape's: its blocks are larger.
struct LabelledShape : KVLPlatShape {
  explicit LabelledShape(const RECTL& rect, int n) : KVLPlatShape(rect) { label.fill(n); }
  std::array<int, 32> label;
};

/// Shapes reuse the memory of dropped ones: however many are made and
/// dropped, in whatever order and of whatever size, no two live shapes share
/// memory and each keeps what it holds.
TEST(ShapeTest, ShapesMadeAndDroppedInAnyOrderKeepMemoryOfTheirOwn) {
  std::vector<std::unique_ptr<KVLPlatShape>> live;
  std::mt19937 random(25);
  for (int step = 0; step < 400; ++step) {
    const int n = step % 97;
    if (live.size() < 40 && (live.empty() || random() % 3 != 0)) {
      if (random() % 2)
        live.push_back(std::make_unique<KVLPlatShape>(RECTL{0, 0, n + 1, 1}));
      else
        live.push_back(std::make_unique<LabelledShape>(RECTL{0, 0, n + 1, 1}, n));
    } else {
      live.erase(live.begin() + std::ptrdiff_t(random() % live.size()));
    }
    std::set<const void*> addresses;
    for (const auto& shape : live) {
      ASSERT_TRUE(addresses.insert(shape.get()).second) << "two live shapes share a block";
      shape->CheckInvariants();
      const LONG width = shape->GetBoundingBox().xRight;
      if (auto* labelled = dynamic_cast<LabelledShape*>(shape.get())) {
        ASSERT_EQ(labelled->label.back(), width - 1) << "a labelled shape lost its label";
      }
    }
  }
}

/// Maps `shape` through a transform of whole-number elements `matrix`.
void Map(KVLPlatShape& shape, const MATRIXLF& matrix) {
  KVLPlatTransform transform;
  *transform.GetPlatformTransform() = matrix;
  shape.Transform(&transform);
}

/// A shape kept as four numbers must answer as the same shape kept as a
/// region does, through every step that keeps it a rectangle and the first
/// that does not.
TEST(ShapeTest, ARectangleAnswersAsTheSameShapeHeldAsARegion) {
  struct Step {
    const char* label;
    std::function<void(KVLPlatShape&)> apply;
  };
  KVLPlatShape other({20, 10, 70, 40});
  KVLPlatShape lShape({0, 0, 30, 10});
  HRGN upright = GpiCreateRegion(NULLHANDLE, 1, std::array{RECTL{0, 0, 10, 30}}.data());
  GpiCombineRegion(NULLHANDLE, lShape.GetRegion(), lShape.GetRegion(), upright, CRGN_OR);
  GpiDestroyRegion(NULLHANDLE, upright);
  KVLPlatTransform shift = KVLPlatTransform::Translation(5, -3);
  const Step steps[] = {
      {"made", [](KVLPlatShape&) {}},
      {"cut to an overlapping rectangle", [&](KVLPlatShape& s) { s.Intersect(&other); }},
      {"cut to nothing",
       [](KVLPlatShape& s) {
         KVLPlatShape far({500, 500, 510, 510});
         s.Intersect(&far);
       }},
      {"set to an inverted rectangle",
       [](KVLPlatShape& s) {
         s.SetRectangle({40, 40, 10, 10});
       }},
      {"set again",
       [](KVLPlatShape& s) {
         s.SetRectangle({-5, -5, 45, 35});
       }},
      {"mirrored and stretched", [](KVLPlatShape& s) { Map(s, {-2, 0, 0, 0, 3, 0, 7, -4, 1}); }},
      {"turned a quarter", [](KVLPlatShape& s) { Map(s, {0, 1, 0, -1, 0, 0, 0, 0, 1}); }},
      {"pushed past the LONG range",
       [](KVLPlatShape& s) { Map(s, {1, 0, 0, 0, 1, 0, INT32_MAX - 20, 0, 1}); }},
      {"flattened", [](KVLPlatShape& s) { Map(s, {1, 0, 0, 0, 0, 0, 0, 0, 1}); }},
      {"moved while empty", [](KVLPlatShape& s) { Map(s, {1, 0, 0, 0, 1, 0, 9, 9, 1}); }},
      {"set after the maps",
       [](KVLPlatShape& s) {
         s.SetRectangle({-5, -5, 45, 35});
       }},
      {"less a rectangle it misses",
       [](KVLPlatShape& s) {
         KVLPlatShape far({500, 500, 510, 510});
         s.Subtract(&far);
       }},
      {"less its top band", // still a rectangle
       [](KVLPlatShape& s) {
         KVLPlatShape band({-10, 15, 60, 40});
         s.Subtract(&band);
       }},
      {"less a corner", // an L, so a region from here on
       [](KVLPlatShape& s) {
         KVLPlatShape corner({20, 10, 40, 30});
         s.Subtract(&corner);
       }},
      {"less nothing", [](KVLPlatShape& s) { s.Subtract(nullptr); }},
      {"copied from a rectangle", [&](KVLPlatShape& s) { s.CopyFrom(&other); }},
      {"copied from nothing", [](KVLPlatShape& s) { s.CopyFrom(nullptr); }},
      {"set once more",
       [](KVLPlatShape& s) {
         s.SetRectangle({0, 0, 25, 25});
       }},
      {"moved", [&](KVLPlatShape& s) { s.Transform(&shift); }},
      {"cut to an L", [&](KVLPlatShape& s) { s.Intersect(&lShape); }},
  };
  KVLPlatShape plain({0, 0, 60, 50});
  KVLPlatShape region({0, 0, 60, 50});
  region.GetRegion(); // held as a region from here on
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    step.apply(plain);
    step.apply(region);
    plain.CheckInvariants();
    region.CheckInvariants();
    EXPECT_EQ(plain.GetBoundingBox(), region.GetBoundingBox());
    EXPECT_EQ(plain.IsEmpty(), region.IsEmpty());
    EXPECT_EQ(plain.IsRectangle(), region.IsRectangle());
    for (LONG y = -8; y < 80; y += 3)
      for (LONG x = -8; x < 80; x += 3)
        ASSERT_EQ(plain.ContainsPoint({x, y}), region.ContainsPoint({x, y})) << x << "," << y;
  }
  EXPECT_FALSE(plain.IsRectangle()) << "the L is no rectangle";
}

} // namespace
