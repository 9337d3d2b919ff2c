//===- tests/pm/RegionTest.cpp - Regions -----------------------------------===//
#include "Geometry.h"
#include "PmTestUtil.h"

#include <vector>

namespace {

/// Creates regions without a PS and destroys them at the end.
class RegionTest : public ::testing::Test {
protected:
  void TearDown() override {
    for (HRGN h : made)
      GpiDestroyRegion(NULLHANDLE, h);
  }
  // An empty list gives a region without points, which the tests use as a destination for
  // GpiCombineRegion. The handle is recorded so that TearDown destroys it.
  HRGN Make(std::vector<RECTL> rects) {
    HRGN h = GpiCreateRegion(NULLHANDLE, LONG(rects.size()), rects.data());
    EXPECT_NE(h, NULLHANDLE);
    made.push_back(h);
    return h;
  }
  static RECTL BoxOf(HRGN h, LONG* complexity = nullptr) {
    // Starts from values that no test expects, so a call that wrote nothing is not taken for the
    // empty box {0, 0, 0, 0}.
    RECTL r{-1, -1, -1, -1};
    LONG c = GpiQueryRegionBox(NULLHANDLE, h, &r);
    if (complexity)
      *complexity = c;
    return r;
  }
  static bool In(HRGN h, LONG x, LONG y) {
    POINTL p{x, y};
    LONG r = GpiPtInRegion(NULLHANDLE, h, &p);
    // Reports an error separately; otherwise a bad handle would look like a point outside.
    EXPECT_NE(r, PRGN_ERROR);
    return r == PRGN_INSIDE;
  }
  /// The number of integer points of [x0,x1) x [y0,y1) inside h.
  static int Area(HRGN h, LONG x0, LONG y0, LONG x1, LONG y1) {
    // Asks about one point at a time, so the count does not depend on how the region divides
    // itself into rectangles.
    int n = 0;
    for (LONG y = y0; y < y1; ++y)
      for (LONG x = x0; x < x1; ++x)
        n += In(h, x, y);
    return n;
  }
  // Handles that TearDown destroys. A test calling GpiCreateRegion itself adds the handle here or
  // destroys it on its own.
  std::vector<HRGN> made;
};

TEST_F(RegionTest, TheEmptyRegionAndDegenerateRectanglesHoldNoPoint) {
  // A null pointer is accepted here because the count is 0; with a count of 2 the next test
  // expects a refusal.
  HRGN h = GpiCreateRegion(NULLHANDLE, 0, nullptr);
  ASSERT_NE(h, NULLHANDLE);
  made.push_back(h);
  LONG c = -1;
  EXPECT_EQ(BoxOf(h, &c), (RECTL{0, 0, 0, 0}));
  EXPECT_EQ(c, RGN_NULL);
  EXPECT_FALSE(In(h, 0, 0));
  // Degenerate rectangles add nothing.
  HRGN d = Make({{5, 5, 5, 9}, {1, 8, 9, 3}});
  // The first rectangle has no width, and the second has its top, 3, below its bottom, 8. Such
  // edges are not swapped into order: the rectangle simply counts as empty.
  EXPECT_EQ(BoxOf(d, &c), (RECTL{0, 0, 0, 0}));
  EXPECT_EQ(c, RGN_NULL);
}

TEST_F(RegionTest, CreateRefusesANegativeCountAndMissingRectangles) {
  EXPECT_EQ(GpiCreateRegion(NULLHANDLE, -1, nullptr), NULLHANDLE);
  EXPECT_EQ(GpiCreateRegion(NULLHANDLE, 2, nullptr), NULLHANDLE);
}

TEST_F(RegionTest, RectangleIsExclusiveAtRightAndTop) {
  HRGN h = Make({{10, 20, 110, 90}});
  LONG c = 0;
  EXPECT_EQ(BoxOf(h, &c), (RECTL{10, 20, 110, 90}));
  EXPECT_EQ(c, RGN_RECT);
  EXPECT_TRUE(In(h, 10, 20));
  // The last point inside is (right - 1, top - 1); the checks after it step just over each of the
  // four edges.
  EXPECT_TRUE(In(h, 109, 89));
  EXPECT_FALSE(In(h, 110, 50));
  EXPECT_FALSE(In(h, 50, 90));
  EXPECT_FALSE(In(h, 9, 50));
  EXPECT_FALSE(In(h, 50, 19));
}

TEST_F(RegionTest, UnionOfOverlappingAndTouchingRects) {
  // Two overlapping: an L-ish shape; area counted exactly once.
  HRGN h = Make({{0, 0, 10, 10}, {5, 5, 15, 15}});
  LONG c = 0;
  EXPECT_EQ(BoxOf(h, &c), (RECTL{0, 0, 15, 15}));
  EXPECT_EQ(c, RGN_COMPLEX);
  // Both squares hold 100 points and share the 25 of [5,10) x [5,10), which must not count twice.
  EXPECT_EQ(Area(h, -2, -2, 20, 20), 100 + 100 - 25);
  // Touching halves merge into one rectangle.
  HRGN t = Make({{0, 0, 5, 10}, {5, 0, 10, 10}, {0, 10, 10, 12}});
  // Two halves of 5 x 10 and a strip of 10 x 2 above them make one 10 x 12 rectangle. They share
  // edges without overlapping, and the region must still be reported as a single rectangle.
  EXPECT_EQ(BoxOf(t, &c), (RECTL{0, 0, 10, 12}));
  EXPECT_EQ(c, RGN_RECT);
}

TEST_F(RegionTest, EachCombineModeMakesItsSetAndAnswersItsComplexity) {
  HRGN a = Make({{0, 0, 10, 10}});
  HRGN b = Make({{5, 5, 15, 15}});
  // Reused as the destination throughout; each combination replaces what the one before left in
  // it.
  HRGN d = Make({});
  LONG c = 0;

  EXPECT_EQ(GpiCombineRegion(NULLHANDLE, d, a, b, CRGN_AND), RGN_RECT);
  EXPECT_EQ(BoxOf(d), (RECTL{5, 5, 10, 10}));
  EXPECT_EQ(Area(d, 0, 0, 20, 20), 25);

  EXPECT_EQ(GpiCombineRegion(NULLHANDLE, d, a, b, CRGN_OR), RGN_COMPLEX);
  EXPECT_EQ(Area(d, 0, 0, 20, 20), 175);

  EXPECT_EQ(GpiCombineRegion(NULLHANDLE, d, a, b, CRGN_DIFF), RGN_COMPLEX);
  // The 100 points of a less the 25 shared with b.
  EXPECT_EQ(Area(d, 0, 0, 20, 20), 75);
  EXPECT_FALSE(In(d, 7, 7));
  EXPECT_TRUE(In(d, 2, 7));
  // The box is still that of a: the L that remains reaches full height at the left and full width
  // at the bottom.
  EXPECT_EQ(BoxOf(d), (RECTL{0, 0, 10, 10}));

  EXPECT_EQ(GpiCombineRegion(NULLHANDLE, d, a, b, CRGN_XOR), RGN_COMPLEX);
  // Each square keeps the 75 points it does not share. (7, 7) lies in both and drops out, while
  // (12, 12) lies only in b.
  EXPECT_EQ(Area(d, 0, 0, 20, 20), 150);
  EXPECT_FALSE(In(d, 7, 7));
  EXPECT_TRUE(In(d, 12, 12));

  // CRGN_COPY takes the first source alone, so the second may be NULLHANDLE. With CRGN_OR the same
  // handle is an error, as the next test shows.
  EXPECT_EQ(GpiCombineRegion(NULLHANDLE, d, b, NULLHANDLE, CRGN_COPY), RGN_RECT);
  EXPECT_EQ(BoxOf(d), (RECTL{5, 5, 15, 15}));

  // Disjoint AND is empty; a hole by DIFF.
  HRGN far = Make({{100, 100, 110, 110}});
  EXPECT_EQ(GpiCombineRegion(NULLHANDLE, d, a, far, CRGN_AND), RGN_NULL);
  EXPECT_EQ(BoxOf(d, &c), (RECTL{0, 0, 0, 0}));
  HRGN hole = Make({{3, 3, 6, 6}});
  EXPECT_EQ(GpiCombineRegion(NULLHANDLE, d, a, hole, CRGN_DIFF), RGN_COMPLEX);
  // 100 points less the 3 x 3 hole. The hole touches no edge, so the bounding box stays as it was.
  EXPECT_EQ(Area(d, 0, 0, 10, 10), 91);
  EXPECT_EQ(BoxOf(d), (RECTL{0, 0, 10, 10}));

  // dest may be a source.
  EXPECT_EQ(GpiCombineRegion(NULLHANDLE, a, a, b, CRGN_AND), RGN_RECT);
  EXPECT_EQ(BoxOf(a), (RECTL{5, 5, 10, 10}));
}

TEST_F(RegionTest, CombineFailuresLeaveDestAlone) {
  HRGN a = Make({{0, 0, 10, 10}});
  HRGN d = Make({{1, 1, 2, 2}});
  // 3 names no combine mode. The calls after it fail in turn on a missing second source, an
  // unknown first source and an unknown destination.
  EXPECT_EQ(GpiCombineRegion(NULLHANDLE, d, a, a, 3), RGN_ERROR);
  EXPECT_EQ(GpiCombineRegion(NULLHANDLE, d, a, NULLHANDLE, CRGN_OR), RGN_ERROR);
  EXPECT_EQ(GpiCombineRegion(NULLHANDLE, d, 0xDEAD, a, CRGN_OR), RGN_ERROR);
  EXPECT_EQ(GpiCombineRegion(NULLHANDLE, 0xDEAD, a, a, CRGN_OR), RGN_ERROR);
  EXPECT_EQ(BoxOf(d), (RECTL{1, 1, 2, 2}));
}

TEST_F(RegionTest, OffsetMovesEveryRectangle) {
  HRGN h = Make({{0, 0, 10, 10}, {20, 0, 30, 5}});
  POINTL off{3, -4};
  EXPECT_EQ(GpiOffsetRegion(NULLHANDLE, h, &off), GPI_OK);
  // The common box {0, 0, 30, 10} moved by (3, -4).
  EXPECT_EQ(BoxOf(h), (RECTL{3, -4, 33, 6}));
  EXPECT_TRUE(In(h, 3, -4));
  EXPECT_FALSE(In(h, 2, -4));
  // The second rectangle is now {23, -4, 33, 1}, so y = 0 is its last row and y = 1 is outside.
  EXPECT_TRUE(In(h, 32, 0));
  EXPECT_FALSE(In(h, 32, 1));
  EXPECT_EQ(GpiOffsetRegion(NULLHANDLE, h, nullptr), GPI_ERROR);
  // Leaving the LONG range is refused, region unchanged.
  POINTL huge{0x7FFFFFF0, 0};
  // The right edge is at 33, and 33 + 0x7FFFFFF0 exceeds 0x7FFFFFFF. The left edge alone would
  // still fit, so every edge has to be checked before any is moved.
  EXPECT_EQ(GpiOffsetRegion(NULLHANDLE, h, &huge), GPI_ERROR);
  EXPECT_EQ(BoxOf(h), (RECTL{3, -4, 33, 6}));
  // The range's last value may be reached, and not one beyond it.
  POINTL toEnd{0x7FFFFFFF - 33, 0}, one{1, 0};
  EXPECT_EQ(GpiOffsetRegion(NULLHANDLE, h, &toEnd), GPI_OK);
  // The right edge lands exactly on the largest LONG; the left one, 3 before the move, ends 30
  // below it.
  EXPECT_EQ(BoxOf(h), (RECTL{0x7FFFFFFF - 30, -4, 0x7FFFFFFF, 6}));
  EXPECT_EQ(GpiOffsetRegion(NULLHANDLE, h, &one), GPI_ERROR);
  EXPECT_EQ(BoxOf(h), (RECTL{0x7FFFFFFF - 30, -4, 0x7FFFFFFF, 6}));
}

TEST_F(RegionTest, OffsetMovesOneRectangleAndLeavesTheEmptyRegionEmpty) {
  HRGN rect = Make({{0, 0, 10, 10}});
  HRGN empty = Make({});
  POINTL off{-5, 7};
  LONG c = 0;
  EXPECT_EQ(GpiOffsetRegion(NULLHANDLE, rect, &off), GPI_OK);
  EXPECT_EQ(BoxOf(rect, &c), (RECTL{-5, 7, 5, 17}));
  EXPECT_EQ(c, RGN_RECT);
  EXPECT_TRUE(In(rect, -5, 7));
  EXPECT_FALSE(In(rect, 0, 0));
  // Moving an empty region succeeds, and its box stays at the origin instead of taking on the
  // offset.
  EXPECT_EQ(GpiOffsetRegion(NULLHANDLE, empty, &off), GPI_OK);
  EXPECT_EQ(BoxOf(empty, &c), (RECTL{0, 0, 0, 0}));
  EXPECT_EQ(c, RGN_NULL);
  // An empty region cut from a rectangle equals the one made empty.
  HRGN far = Make({{100, 100, 101, 101}});
  EXPECT_EQ(GpiCombineRegion(NULLHANDLE, rect, rect, far, CRGN_AND), RGN_NULL);
  EXPECT_EQ(BoxOf(rect), (RECTL{0, 0, 0, 0}));
  EXPECT_EQ(GpiCombineRegion(NULLHANDLE, rect, rect, empty, CRGN_XOR), RGN_NULL);
}

TEST_F(RegionTest, TransformScaleTranslateAndNegative) {
  HRGN h = Make({{0, 0, 10, 10}, {20, 0, 30, 5}});
  // Maps x to 2x + 10 and y to 3y + 20.
  MATRIXLF m = pmtest::Matrix(2, 3, 10, 20);
  EXPECT_EQ(KvTransformRegion(h, &m), GPI_OK);
  EXPECT_EQ(BoxOf(h), (RECTL{10, 20, 70, 50}));
  // The rectangles become {10, 20, 30, 50} and {50, 20, 70, 35}, which the points tested below
  // probe at their right and top edges.
  EXPECT_EQ(Area(h, 0, 0, 80, 60), 20 * 30 + 20 * 15);
  EXPECT_TRUE(In(h, 29, 49));
  EXPECT_FALSE(In(h, 30, 49));
  EXPECT_TRUE(In(h, 50, 34));
  EXPECT_FALSE(In(h, 50, 35));

  HRGN n = Make({{0, 0, 10, 5}});
  MATRIXLF neg = pmtest::Matrix(-1, -2, 0, 0);
  EXPECT_EQ(KvTransformRegion(n, &neg), GPI_OK);
  // Negative factors exchange left with right and bottom with top: x from 0 to 10 becomes 0 to
  // -10. The edges must be put back in order, or the rectangle would be degenerate and hold
  // nothing.
  EXPECT_EQ(BoxOf(n), (RECTL{-10, -10, 0, 0}));

  EXPECT_EQ(KvTransformRegion(n, nullptr), GPI_ERROR);
  EXPECT_EQ(KvTransformRegion(0xDEAD, &m), GPI_ERROR);

  // Rotation by 90 degrees: (x, y) -> (-y, x); the bounding box is exact here.
  HRGN r = Make({{0, 0, 10, 4}});
  // 65536 is 1.0 in FIXED. The entries off the diagonal feed x into y and y, negated, into x.
  MATRIXLF rot{0, 65536, 0, -65536, 0, 0, 0, 0, 1};
  EXPECT_EQ(KvTransformRegion(r, &rot), GPI_OK);
  EXPECT_EQ(BoxOf(r), (RECTL{-4, 0, 0, 10}));
}

TEST_F(RegionTest, TransformClampsToTheLongRange) {
  HRGN h = Make({{0, 0, 0x40000000, 10}});
  MATRIXLF m = pmtest::Matrix(4, 1, 0, 0);
  EXPECT_EQ(KvTransformRegion(h, &m), GPI_OK);
  // 0x40000000 * 4 is 2^32, which cut to 32 bits would be 0 and leave an empty rectangle. Unlike
  // GpiOffsetRegion, which refuses such a result, the transform succeeds and stops at the largest
  // LONG.
  EXPECT_EQ(BoxOf(h), (RECTL{0, 0, 0x7FFFFFFF, 10}));
}

TEST_F(RegionTest, ADestroyedHandleFailsEveryCallAndIsNeverReused) {
  HRGN h = GpiCreateRegion(NULLHANDLE, 0, nullptr);
  ASSERT_EQ(GpiDestroyRegion(NULLHANDLE, h), GPI_OK);
  RECTL r{7, 7, 7, 7};
  POINTL p{0, 0};
  EXPECT_EQ(GpiDestroyRegion(NULLHANDLE, h), GPI_ERROR);
  EXPECT_EQ(GpiQueryRegionBox(NULLHANDLE, h, &r), RGN_ERROR);
  // The failed query must not have written to its output.
  EXPECT_EQ(r, (RECTL{7, 7, 7, 7}));
  EXPECT_EQ(GpiPtInRegion(NULLHANDLE, h, &p), PRGN_ERROR);
  EXPECT_EQ(GpiOffsetRegion(NULLHANDLE, h, &p), GPI_ERROR);
  EXPECT_EQ(GpiDestroyRegion(NULLHANDLE, NULLHANDLE), GPI_ERROR);
  EXPECT_EQ(GpiQueryRegionBox(NULLHANDLE, NULLHANDLE, &r), RGN_ERROR);
  // Creating a region straight after a destroy is when a recycled handle would be most likely to
  // turn up.
  HRGN next = GpiCreateRegion(NULLHANDLE, 0, nullptr);
  EXPECT_NE(next, h); // never reused
  made.push_back(next);
  // The handle is valid here, so these two failures come from the null pointers alone.
  EXPECT_EQ(GpiQueryRegionBox(NULLHANDLE, next, nullptr), RGN_ERROR);
  EXPECT_EQ(GpiPtInRegion(NULLHANDLE, next, nullptr), PRGN_ERROR);
}

// Live handles in a pattern (every 64th of a run kept, the rest destroyed)
// must not crowd the registry: each still names its own region.
TEST_F(RegionTest, HandlesKeptInAStridedPatternEachNameTheirOwnRegion) {
  std::vector<HRGN> kept;
  // Makes 2560 regions and keeps 40. Region n is the single cell at x = n, so its left edge tells
  // which region a handle really names.
  for (LONG n = 0; n < 64 * 40; ++n) {
    const RECTL r{n, 0, n + 1, 1};
    const HRGN h = GpiCreateRegion(NULLHANDLE, 1, &r);
    ASSERT_NE(h, NULLHANDLE);
    if (n % 64 == 0)
      kept.push_back(h);
    else
      ASSERT_EQ(GpiDestroyRegion(NULLHANDLE, h), GPI_OK);
  }
  CheckInvariants();
  for (std::size_t k = 0; k < kept.size(); ++k) {
    // The kept handle k came from n = 64k; for k = 3 the left edge must be 192.
    EXPECT_EQ(BoxOf(kept[k]).xLeft, LONG(k * 64)) << "region " << k;
    made.push_back(kept[k]);
  }
}

TEST_F(RegionTest, PsHandleIsNotARegionHandle) {
  PixelSurface s(4, 4);
  HPS hps = KvCreatePS(s);
  RECTL r{};
  // Both kinds of handle are plain numbers that can be cast to each other, so the region calls
  // themselves must turn away the number of a live PS.
  EXPECT_EQ(GpiQueryRegionBox(NULLHANDLE, HRGN(hps), &r), RGN_ERROR);
  KvDestroyPS(hps);
}

TEST_F(RegionTest, ACheckerboardOfManyRectanglesHoldsExactlyItsCells) {
  // A checkerboard of 1x1 cells: 200 rectangles, exact area and pattern.
  std::vector<RECTL> cells;
  for (LONG y = 0; y < 20; ++y)
    for (LONG x = 0; x < 20; ++x)
      if ((x + y) % 2 == 0)
        cells.push_back({x, y, x + 1, y + 1});
  HRGN h = Make(cells);
  // Half of the 400 cells have an even x + y. They meet only at corners, so none can be merged
  // with a neighbour.
  EXPECT_EQ(Area(h, 0, 0, 20, 20), 200);
  EXPECT_TRUE(In(h, 0, 0));
  EXPECT_FALSE(In(h, 1, 0));
  HRGN full = Make({{0, 0, 20, 20}});
  HRGN d = Make({});
  // XOR with the full square leaves the other 200 cells, the ones with an odd x + y.
  EXPECT_EQ(GpiCombineRegion(NULLHANDLE, d, full, h, CRGN_XOR), RGN_COMPLEX);
  EXPECT_EQ(Area(d, 0, 0, 20, 20), 200);
  EXPECT_TRUE(In(d, 1, 0));
  // The two patterns together fill the square, and the region must come out as one rectangle
  // rather than 400 cells.
  EXPECT_EQ(GpiCombineRegion(NULLHANDLE, d, d, h, CRGN_OR), RGN_RECT);
  EXPECT_EQ(BoxOf(d), (RECTL{0, 0, 20, 20}));
}

} // namespace
