//===- tests/pm/DrawTest.cpp - Boxes, lines, colours, transforms, clipping -===//
#include "Geometry.h"
#include "PmTestUtil.h"

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using pmtest::kBlack;
using pmtest::kWhite;
using pmtest::Matrix;

class DrawTest : public pmtest::PsTest {
protected:
  DrawTest() : PsTest(120, 90) {}

  void SetModel(const MATRIXLF& m, LONG options = TRANSFORM_REPLACE) {
    ASSERT_EQ(GpiSetModelTransformMatrix(hps, 9, &m, options), GPI_OK);
  }
  /// Ink in row y from x0 to x1 as a string of '#' (non-white) and '.'.
  std::string RowText(int y, int x0, int x1) const {
    std::string s;
    for (int x = x0; x <= x1; ++x)
      s += surface.Pixel(x, y) != kWhite ? '#' : '.';
    return s;
  }
  /// Run lengths of a '#'/'.' string, starting with the first character's run.
  static std::vector<int> Runs(const std::string& s) {
    std::vector<int> runs;
    for (std::size_t i = 0; i < s.size();) {
      std::size_t j = i;
      while (j < s.size() && s[j] == s[i])
        ++j;
      runs.push_back(int(j - i));
      i = j;
    }
    return runs;
  }
  void ExpectInk(int x0, int y0, int x1, int y1) {
    int a, b, c, d;
    ASSERT_TRUE(InkBounds(a, b, c, d));
    EXPECT_EQ(a, x0);
    EXPECT_EQ(b, y0);
    EXPECT_EQ(c, x1);
    EXPECT_EQ(d, y1);
  }
};

TEST_F(DrawTest, FillBoxIsInclusiveAndExactColour) {
  Colour(0x123456);
  Move(10, 5);
  Box(DRO_FILL, 19, 14);
  EXPECT_EQ(Count(0x123456), 100);
  ExpectInk(10, 5, 19, 14);
  EXPECT_EQ(surface.Pixel(10, 5), 0x123456u);
  EXPECT_EQ(surface.Pixel(19, 14), 0x123456u);
  // Current position unchanged by GpiBox.
  POINTL p{};
  ASSERT_EQ(GpiQueryCurrentPosition(hps, &p), GPI_OK);
  EXPECT_EQ(p, (POINTL{10, 5}));
  // Corners in either order give the same box.
  surface.Fill(kWhite);
  Move(19, 14);
  Box(DRO_FILL, 10, 5);
  EXPECT_EQ(Count(0x123456), 100);
  ExpectInk(10, 5, 19, 14);
}

TEST_F(DrawTest, NamedColoursAndRgbValuesDrawTheirPixelAndOthersAreRefused) {
  struct Case {
    LONG value;
    std::uint32_t rgb;
  } cases[] = {{CLR_BLACK, kBlack},      {CLR_DEFAULT, kBlack},  {CLR_WHITE, kWhite},
               {CLR_BACKGROUND, kBlack}, {0x00FF0000, 0xFF0000}, {0x000001, 0x000001}};
  for (const Case& c : cases) {
    surface.Fill(0x00ABCDEF);
    Colour(c.value);
    Move(0, 0);
    Box(DRO_FILL, 0, 0);
    EXPECT_EQ(surface.Pixel(0, 0), c.rgb) << c.value;
  }
  EXPECT_EQ(GpiSetColor(hps, 0x01000000), GPI_ERROR);
  EXPECT_EQ(GpiSetColor(hps, -4), GPI_ERROR);
  EXPECT_EQ(GpiQueryColor(hps), 0x000001);
}

TEST_F(DrawTest, QueryColorIndexIsTheRgbAndBlackDrawsBlack) {
  EXPECT_EQ(GpiQueryColorIndex(hps, 0, 0x123456), 0x123456);
  EXPECT_EQ(GpiQueryColorIndex(hps, 0, 0x000000), 0x000000);
  EXPECT_EQ(GpiQueryColorIndex(hps, 0, 0xFFFFFF), 0xFFFFFF);
  EXPECT_EQ(GpiQueryColorIndex(hps, 0, 0x1000000), GPI_ALTERROR);
  EXPECT_EQ(GpiQueryColorIndex(hps, 0, -5), GPI_ALTERROR);
  for (LONG rgb : {0x000000, 0x010203, 0xFFFFFF, 0x00FF00}) {
    surface.Fill(0x00ABCDEF);
    Colour(GpiQueryColorIndex(hps, 0, rgb));
    Move(3, 3);
    Box(DRO_FILL, 3, 3);
    EXPECT_EQ(surface.Pixel(3, 3), std::uint32_t(rgb)) << rgb;
  }
}

TEST_F(DrawTest, LineEndpointsInclusive) {
  Move(10, 20);
  Line(30, 20);
  EXPECT_EQ(Count(kBlack), 21);
  ExpectInk(10, 20, 30, 20);
  POINTL p{};
  ASSERT_EQ(GpiQueryCurrentPosition(hps, &p), GPI_OK);
  EXPECT_EQ(p, (POINTL{30, 20}));
  // Vertical, drawn downwards.
  surface.Fill(kWhite);
  Move(5, 40);
  Line(5, 30);
  EXPECT_EQ(Count(kBlack), 11);
  ExpectInk(5, 30, 5, 40);
  // A zero-length line is one pixel.
  surface.Fill(kWhite);
  Move(7, 7);
  Line(7, 7);
  EXPECT_EQ(Count(kBlack), 1);
  EXPECT_EQ(surface.Pixel(7, 7), kBlack);
}

TEST_F(DrawTest, FortyFiveDegreeLinesHitTheDiagonal) {
  Move(0, 0);
  Line(40, 40);
  EXPECT_EQ(Count(kBlack), 41);
  for (int i = 0; i <= 40; ++i)
    EXPECT_EQ(surface.Pixel(i, i), kBlack) << i;
  surface.Fill(kWhite);
  Move(50, 10);
  Line(20, 40); // up and to the left
  EXPECT_EQ(Count(kBlack), 31);
  for (int i = 0; i <= 30; ++i)
    EXPECT_EQ(surface.Pixel(50 - i, 10 + i), kBlack) << i;
}

TEST_F(DrawTest, ShallowLineIsSymmetricBresenham) {
  Move(0, 0);
  Line(10, 2);
  EXPECT_EQ(Count(kBlack), 11); // one pixel per column
  for (int x = 0; x <= 10; ++x) {
    int ink = 0;
    for (int y = 0; y < 5; ++y)
      ink += surface.Pixel(x, y) == kBlack;
    EXPECT_EQ(ink, 1) << x;
  }
  EXPECT_EQ(surface.Pixel(0, 0), kBlack);
  EXPECT_EQ(surface.Pixel(10, 2), kBlack);
  EXPECT_EQ(surface.Pixel(2, 0), kBlack); // round(2*2/10) = 0
  EXPECT_EQ(surface.Pixel(3, 1), kBlack); // round(0.6) = 1
  EXPECT_EQ(surface.Pixel(8, 2), kBlack); // round(1.6) = 2
}

TEST_F(DrawTest, DashDoubleDotRhythm) {
  ASSERT_EQ(GpiSetLineType(hps, LINETYPE_DASHDOUBLEDOT), GPI_OK);
  Move(0, 10);
  Line(99, 10);
  const std::vector<int> runs = Runs(RowText(10, 0, 99));
  // 8 on, 3 off, 1 on, 3 off, 1 on, 3 off, repeating (19 pixels), from the start.
  const int period[] = {8, 3, 1, 3, 1, 3};
  ASSERT_EQ(RowText(10, 0, 0), "#");
  for (std::size_t i = 0; i + 1 < runs.size(); ++i)
    EXPECT_EQ(runs[i], period[i % 6]) << i;
  // Vertical and diagonal lines count along the major axis the same way.
  surface.Fill(kWhite);
  Move(5, 0);
  Line(5, 37);
  std::string col;
  for (int y = 0; y <= 37; ++y)
    col += surface.Pixel(5, y) != kWhite ? '#' : '.';
  EXPECT_EQ(col, "########...#...#...########...#...#...");
  surface.Fill(kWhite);
  Move(0, 0);
  Line(37, 37);
  std::string diag;
  for (int i = 0; i <= 37; ++i)
    diag += surface.Pixel(i, i) != kWhite ? '#' : '.';
  EXPECT_EQ(diag, col);
}

TEST_F(DrawTest, PatternRunsOnAcrossLinesAndRestartsAtMove) {
  ASSERT_EQ(GpiSetLineType(hps, LINETYPE_DASHDOUBLEDOT), GPI_OK);
  // Joined lines: 0..9 then 9..37 share pixel 9; together the same as one line.
  Move(0, 10);
  Line(9, 10);
  Line(37, 10);
  EXPECT_EQ(RowText(10, 0, 37), "########...#...#...########...#...#...");
  // A move restarts: a new dash at x = 50.
  Move(50, 20);
  Line(60, 20);
  EXPECT_EQ(RowText(20, 50, 60), "########...");
  Line(70, 20);
  EXPECT_EQ(RowText(20, 60, 70), ".#...#...##");
}

// After a line, the next line continues its pattern unless a call in
// between restarts it. GpiMove is the case above; GpiResetPS restarts too,
// but also makes the line type solid, which only GpiSetLineType (itself a
// restart) undoes, so its restart is never seen.
TEST_F(DrawTest, PatternRestartsAtSetLineTypeAndRestoreAndNowhereElse) {
  const char* kRestarted = "########...#"; // pattern indices 0..11
  const char* kContinued = "..#...#...##"; // indices 9..20, after a line of 10 pixels
  struct Between {
    const char* name;
    std::function<void()> call;
    const char* next;
  } cases[] = {
      {"GpiSetLineType", [&] { ASSERT_EQ(GpiSetLineType(hps, LINETYPE_DASHDOUBLEDOT), GPI_OK); },
       kRestarted},
      {"GpiRestorePS", [&] { ASSERT_EQ(GpiRestorePS(hps, -1), GPI_OK); }, kRestarted},
      {"GpiSetColor", [&] { Colour(CLR_BLACK); }, kContinued},
      {"a box outline", [&] { Box(DRO_OUTLINE, 40, 40); }, kContinued},
  };
  for (const Between& between : cases) {
    SCOPED_TRACE(between.name);
    ASSERT_EQ(GpiSetLineType(hps, LINETYPE_DASHDOUBLEDOT), GPI_OK);
    Move(0, 10);
    ASSERT_EQ(GpiSavePS(hps), 1);
    Line(9, 10);
    between.call();
    surface.Fill(kWhite);
    POINTL at{};
    ASSERT_EQ(GpiQueryCurrentPosition(hps, &at), GPI_OK);
    Line(at.x + 11, 10);
    EXPECT_EQ(RowText(10, at.x, at.x + 11), between.next);
    ASSERT_EQ(GpiResetPS(hps, GRES_ALL), GPI_OK);
  }
}

TEST_F(DrawTest, EachLineTypeDrawsItsPatternAndAnInvisibleLineStillMoves) {
  const struct {
    LONG type;
    const char* row;
  } cases[] = {
      {LINETYPE_SOLID, "####################"},    {LINETYPE_DEFAULT, "####################"},
      {LINETYPE_DOT, "#..#..#..#..#..#..#."},      {LINETYPE_SHORTDASH, "####....####....####"},
      {LINETYPE_DASHDOT, "########...#...#####"},  {LINETYPE_DOUBLEDOT, "#..#.....#..#.....#."},
      {LINETYPE_LONGDASH, "############....####"}, {LINETYPE_INVISIBLE, "...................."},
  };
  for (const auto& c : cases) {
    surface.Fill(kWhite);
    ASSERT_EQ(GpiSetLineType(hps, c.type), GPI_OK);
    Move(0, 0);
    Line(19, 0);
    EXPECT_EQ(RowText(0, 0, 19), c.row) << c.type;
  }
  EXPECT_EQ(GpiSetLineType(hps, 9), GPI_ERROR);
  EXPECT_EQ(GpiSetLineType(hps, -1), GPI_ERROR);
  EXPECT_EQ(GpiQueryLineType(hps), LINETYPE_INVISIBLE);
  // Invisible lines still move the position.
  POINTL p{};
  ASSERT_EQ(GpiQueryCurrentPosition(hps, &p), GPI_OK);
  EXPECT_EQ(p.x, 19);
}

TEST_F(DrawTest, BoxOutlineUsesTheLineTypeRunningOnRoundItsCorners) {
  Move(10, 10);
  Box(DRO_OUTLINE, 20, 15);
  EXPECT_EQ(Count(kBlack), 2 * 11 + 2 * 4);
  ExpectInk(10, 10, 20, 15);
  EXPECT_EQ(surface.Pixel(15, 12), kWhite);
  surface.Fill(kWhite);
  ASSERT_EQ(GpiSetLineType(hps, LINETYPE_DASHDOUBLEDOT), GPI_OK);
  Move(0, 0);
  Box(DRO_OUTLINE, 40, 30);
  EXPECT_EQ(RowText(0, 0, 18), "########...#...#...");
  // The pattern runs on round a corner: the right edge starts at index 40.
  std::string right;
  for (int y = 0; y <= 18; ++y)
    right += surface.Pixel(40, y) != kWhite ? '#' : '.';
  EXPECT_EQ(right, "######...#...#...##");
  // Outline + fill in one go covers the whole box.
  surface.Fill(kWhite);
  ASSERT_EQ(GpiSetLineType(hps, LINETYPE_SOLID), GPI_OK);
  Move(1, 1);
  Box(DRO_OUTLINEFILL, 5, 5);
  EXPECT_EQ(Count(kBlack), 25);
  POINTL p{1, 1};
  EXPECT_EQ(GpiBox(hps, 0, &p, 0, 0), GPI_ERROR);
  EXPECT_EQ(GpiBox(hps, 4, &p, 0, 0), GPI_ERROR);
}

TEST_F(DrawTest, ModelTransformScalesThenTranslatesBoxesAndLines) {
  SetModel(Matrix(2, 3, 10, 20));
  Move(0, 0);
  Box(DRO_FILL, 5, 4); // device (10,20)..(20,32)
  ExpectInk(10, 20, 20, 32);
  EXPECT_EQ(Count(kBlack), 11 * 13);
  surface.Fill(kWhite);
  Move(1, 1); // device (12, 23)
  Line(6, 1); // device (22, 23)
  ExpectInk(12, 23, 22, 23);
}

TEST_F(DrawTest, ModelTransformWithNegativeScalesMirrors) {
  // Mirror in x and y around (100, 80): x' = 100 - x, y' = 80 - 2y.
  SetModel(Matrix(-1, -2, 100, 80));
  Move(0, 0);
  Box(DRO_FILL, 10, 5); // device x 90..100, y 70..80
  ExpectInk(90, 70, 100, 80);
  EXPECT_EQ(Count(kBlack), 11 * 11);
}

TEST_F(DrawTest, ModelTransformRoundsHalvesAwayFromZero) {
  SetModel(Matrix(0.5, 0.5, 0, 0));
  Move(3, 3); // 1.5 -> 2
  Line(3, 3);
  EXPECT_EQ(surface.Pixel(2, 2), kBlack);
  surface.Fill(kWhite);
  SetModel(Matrix(0.5, 0.5, 10, 10));
  Move(-3, -3); // -1.5 -> -2, + 10
  Line(-3, -3);
  EXPECT_EQ(surface.Pixel(8, 8), kBlack);
}

TEST_F(DrawTest, TransformAddAppliesAfterAndPreemptBefore) {
  // The perspective column of a composed matrix is always 0, 0, 1.
  MATRIXLF shift = Matrix(1, 1, 10, 0);
  shift.lM13 = 3;
  shift.lM33 = 5;
  // ADD: scale 2 then translate 10: x' = 2x + 10.
  SetModel(Matrix(2, 2, 0, 0));
  SetModel(shift, TRANSFORM_ADD);
  MATRIXLF m{};
  ASSERT_EQ(GpiQueryModelTransformMatrix(hps, 9, &m), GPI_OK);
  EXPECT_EQ(m.fxM11, 2 * 65536);
  EXPECT_EQ(m.lM31, 10);
  EXPECT_EQ(m.lM13, 0);
  EXPECT_EQ(m.lM33, 1);
  Move(5, 5);
  Line(5, 5);
  EXPECT_EQ(surface.Pixel(20, 10), kBlack);
  // PREEMPT: translate 10 then scale 2: x' = 2(x + 10) = 2x + 20.
  surface.Fill(kWhite);
  SetModel(Matrix(2, 2, 0, 0));
  SetModel(shift, TRANSFORM_PREEMPT);
  ASSERT_EQ(GpiQueryModelTransformMatrix(hps, 9, &m), GPI_OK);
  EXPECT_EQ(m.lM31, 20);
  EXPECT_EQ(m.lM13, 0);
  EXPECT_EQ(m.lM33, 1);
  Move(5, 5);
  Line(5, 5);
  EXPECT_EQ(surface.Pixel(30, 10), kBlack);
}

TEST_F(DrawTest, RotatedBoxFillsTheBoundingBox) {
  MATRIXLF rot{0, 65536, 0, -65536, 0, 0, 50, 10, 1}; // (x,y) -> (50 - y, 10 + x)
  SetModel(rot);
  Move(0, 0);
  Box(DRO_FILL, 10, 4);
  ExpectInk(46, 10, 50, 20);
  EXPECT_EQ(Count(kBlack), 5 * 11);
}

TEST_F(DrawTest, DrawingConfinedToClipRegion) {
  RECTL rects[] = {{10, 10, 20, 20}, {30, 10, 40, 20}};
  HRGN clip = GpiCreateRegion(hps, 2, rects);
  ASSERT_NE(clip, NULLHANDLE);
  HRGN old = 999;
  EXPECT_EQ(GpiSetClipRegion(hps, clip, &old), RGN_COMPLEX);
  EXPECT_EQ(old, NULLHANDLE);
  Colour(0x00FF00);
  Move(0, 0);
  Box(DRO_FILL, 119, 89);
  EXPECT_EQ(Count(0x00FF00), 200);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x) {
      const bool in = y >= 10 && y < 20 && ((x >= 10 && x < 20) || (x >= 30 && x < 40));
      ASSERT_EQ(surface.Pixel(x, y) == 0x00FF00, in) << x << "," << y;
    }
  // Lines too.
  surface.Fill(kWhite);
  Move(0, 15);
  Line(119, 15);
  EXPECT_EQ(RowText(15, 8, 42), "..##########..........##########...");
  EXPECT_EQ(Count(0x00FF00), 20);

  // The PS refers to the region by handle: changing the region changes the clip.
  POINTL off{50, 0};
  ASSERT_EQ(GpiOffsetRegion(hps, clip, &off), GPI_OK);
  surface.Fill(kWhite);
  Move(0, 15);
  Line(119, 15);
  EXPECT_EQ(surface.Pixel(15, 15), kWhite);
  EXPECT_EQ(surface.Pixel(65, 15), 0x00FF00u);

  // Selected: cannot be destroyed. Handing back NULLHANDLE returns it.
  EXPECT_EQ(GpiDestroyRegion(hps, clip), GPI_ERROR);
  HRGN back = NULLHANDLE;
  EXPECT_EQ(GpiSetClipRegion(hps, NULLHANDLE, &back), RGN_RECT);
  EXPECT_EQ(back, clip);
  EXPECT_EQ(GpiSetClipRegion(hps, NULLHANDLE, nullptr), RGN_RECT);
  EXPECT_EQ(GpiDestroyRegion(hps, clip), GPI_OK);
  // An unknown region is refused and nothing changes.
  EXPECT_EQ(GpiSetClipRegion(hps, clip, &back), RGN_ERROR);
  EXPECT_EQ(back, clip);
  EXPECT_EQ(GpiQueryClipRegion(hps), NULLHANDLE);
}

TEST_F(DrawTest, ClipSwapHandsBackThePreviousRegion) {
  RECTL ra{0, 0, 10, 10}, rb{5, 5, 50, 50};
  HRGN a = GpiCreateRegion(hps, 1, &ra), b = GpiCreateRegion(hps, 1, &rb);
  HRGN old = 0;
  EXPECT_EQ(GpiSetClipRegion(hps, a, &old), RGN_RECT);
  EXPECT_EQ(old, NULLHANDLE);
  EXPECT_EQ(GpiSetClipRegion(hps, b, &old), RGN_RECT);
  EXPECT_EQ(old, a);
  EXPECT_EQ(GpiDestroyRegion(hps, a), GPI_OK); // a is no longer selected
  EXPECT_EQ(GpiSetClipRegion(hps, NULLHANDLE, &old), RGN_RECT);
  EXPECT_EQ(old, b);
  EXPECT_EQ(GpiDestroyRegion(hps, b), GPI_OK);
}

// A region stays live while any PS has it as its current clip, however it
// came to be selected there (selected, restored) and whichever PS lets it go
// first (deselected, reset, destroyed).
TEST_F(DrawTest, ARegionSelectedAnywhereCannotBeDestroyedUntilEveryPsLetsItGo) {
  PixelSurface otherSurface(20, 20);
  const HPS other = KvCreatePS(otherSurface);
  ASSERT_NE(other, NULLHANDLE);
  const RECTL box{0, 0, 10, 10};
  const HRGN clip = GpiCreateRegion(NULLHANDLE, 1, &box);
  ASSERT_EQ(GpiSetClipRegion(hps, clip, nullptr), RGN_RECT);
  ASSERT_EQ(GpiSetClipRegion(other, clip, nullptr), RGN_RECT);
  ASSERT_EQ(GpiSetClipRegion(hps, clip, nullptr), RGN_RECT); // selected again, still one PS
  ASSERT_EQ(GpiSetClipRegion(hps, NULLHANDLE, nullptr), RGN_RECT);
  EXPECT_EQ(GpiDestroyRegion(NULLHANDLE, clip), GPI_ERROR) << "the other PS still has it";
  CheckInvariants();
  ASSERT_EQ(KvDestroyPS(other), GPI_OK);
  CheckInvariants();
  // Saved while selected, deselected, then restored: selected once more.
  ASSERT_EQ(GpiSetClipRegion(hps, clip, nullptr), RGN_RECT);
  ASSERT_EQ(GpiSavePS(hps), 1);
  ASSERT_EQ(GpiSetClipRegion(hps, NULLHANDLE, nullptr), RGN_RECT);
  ASSERT_EQ(GpiRestorePS(hps, -1), GPI_OK);
  EXPECT_EQ(GpiDestroyRegion(NULLHANDLE, clip), GPI_ERROR) << "restored as the clip";
  CheckInvariants();
  ASSERT_EQ(GpiResetPS(hps, GRES_ALL), GPI_OK);
  EXPECT_EQ(GpiDestroyRegion(NULLHANDLE, clip), GPI_OK) << "a reset deselects it";
  CheckInvariants();
}

TEST_F(DrawTest, EmptyClipAndStaleRestoredClipDrawNothing) {
  HRGN empty = GpiCreateRegion(hps, 0, nullptr);
  EXPECT_EQ(GpiSetClipRegion(hps, empty, nullptr), RGN_NULL);
  Move(0, 0);
  Box(DRO_FILL, 200, 200);
  Line(100, 80);
  EXPECT_EQ(Count(kWhite), 120 * 90);
  // Saved with the clip selected, deselected, destroyed, restored: stale.
  ASSERT_EQ(GpiSavePS(hps), 1);
  ASSERT_EQ(GpiSetClipRegion(hps, NULLHANDLE, nullptr), RGN_RECT);
  ASSERT_EQ(GpiDestroyRegion(hps, empty), GPI_OK);
  ASSERT_EQ(GpiRestorePS(hps, 1), GPI_OK);
  EXPECT_EQ(GpiQueryClipRegion(hps), empty);
  Box(DRO_FILL, 200, 200);
  EXPECT_EQ(Count(kWhite), 120 * 90);
  EXPECT_EQ(GpiSetClipRegion(hps, NULLHANDLE, nullptr), RGN_RECT);
  Move(0, 0);
  Box(DRO_FILL, 200, 200);
  EXPECT_EQ(Count(kBlack), 120 * 90);
}

TEST_F(DrawTest, HugeCoordinatesAreClippedFastAndSafely) {
  const LONG kMin = INT32_MIN, kMax = INT32_MAX;
  const auto start = std::chrono::steady_clock::now();
  Move(kMin, kMin);
  Box(DRO_FILL, kMax, kMax);
  EXPECT_EQ(Count(kBlack), 120 * 90);
  surface.Fill(kWhite);
  Box(DRO_OUTLINE, kMax, kMax); // all edges far outside
  EXPECT_EQ(Count(kWhite), 120 * 90);

  // A horizontal line through the whole LONG range: exactly the row.
  Move(kMin, 7);
  Line(kMax, 7);
  EXPECT_EQ(Count(kBlack), 120);
  EXPECT_EQ(RowText(7, 0, 119), std::string(120, '#'));
  // The huge diagonal passes through (0,0)..(89,89): exactly those pixels.
  surface.Fill(kWhite);
  Move(kMin, kMin);
  Line(kMax, kMax);
  EXPECT_EQ(Count(kBlack), 90);
  for (int i = 0; i < 90; ++i)
    EXPECT_EQ(surface.Pixel(i, i), kBlack);
  // Scaled huge coordinates overflow 32 bits in device space: still safe.
  surface.Fill(kWhite);
  SetModel(Matrix(30000, 30000, kMax, kMin));
  Move(kMin, kMax);
  Line(kMax, kMin);
  Box(DRO_OUTLINEFILL, kMin, kMin);
  // A steep line from far below to far above crossing the surface.
  SetModel(kIdentityMatrix);
  surface.Fill(kWhite);
  Move(60, kMin);
  Line(61, kMax);
  EXPECT_EQ(Count(kBlack), 90);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 2000);
}

TEST_F(DrawTest, DrawingOutsideTheSurfaceTouchesNothing) {
  Move(-50, -50);
  Box(DRO_FILL, -1, -1);
  Move(120, 0);
  Box(DRO_OUTLINEFILL, 500, 500);
  Move(0, 90);
  Line(119, 90);
  Move(-1, 0);
  Line(-1, 89);
  EXPECT_EQ(Count(kWhite), 120 * 90);
  // Partly outside: only the inside part.
  Move(-10, -10);
  Box(DRO_FILL, 2, 1);
  EXPECT_EQ(Count(kBlack), 3 * 2);
}

TEST(SurfaceFill, FillBoxSetsExactlyItsPixelsWhateverItsWidth) {
  // Widths around the seed of 8 pixels and its doublings, at odd offsets.
  for (int width : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 65, 100}) {
    SCOPED_TRACE(width);
    PixelSurface surface(110, 6, kWhite);
    surface.FillBox(3, 1, 3 + width, 4, 0xFF123456); // the top byte is dropped
    for (int y = 0; y < surface.Height(); ++y)
      for (int x = 0; x < surface.Width(); ++x) {
        const bool inside = x >= 3 && x < 3 + width && y >= 1 && y < 4;
        ASSERT_EQ(surface.Pixel(x, y), inside ? 0x123456u : kWhite) << x << "," << y;
      }
  }
  PixelSurface surface(4, 4, kWhite);
  surface.FillBox(2, 2, 2, 4, kBlack); // empty: no pixel changes
  for (std::uint32_t pixel : surface.Pixels())
    ASSERT_EQ(pixel, kWhite);
  surface.Fill(0xFFABCDEF);
  for (std::uint32_t pixel : surface.Pixels())
    ASSERT_EQ(pixel, 0xABCDEFu);
}

// What GpiLine and GpiBox must draw, worked out pixel by pixel from their
// contracts rather than the way the rasteriser finds them: each major-axis
// coordinate on the surface is at most one step of a line, whose minor
// coordinate comes straight from the rounding formula; a filled box is every
// surface pixel between its corners. A pixel is drawn when the clip holds it.
class ReferencePicture {
public:
  ReferencePicture(int width, int height, std::vector<RECTL> clip, bool clipped)
      : picture(width, height), fClip(std::move(clip)), fClipped(clipped) {}

  /// One line, from `from` to `to`; step i has pattern index base + i in
  /// `pattern` ('#' on, '.' off, one period). Answers the line's steps.
  std::int64_t Line(POINTL from, POINTL to, const std::string& pattern, std::int64_t base) {
    const std::int64_t dx = std::int64_t{to.x} - from.x, dy = std::int64_t{to.y} - from.y;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const std::int64_t steps = std::max(std::abs(dx), std::abs(dy));
    const std::int64_t rise = std::min(std::abs(dx), std::abs(dy));
    const std::int64_t majorFrom = xMajor ? from.x : from.y, minorFrom = xMajor ? from.y : from.x;
    const std::int64_t majorSign = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const std::int64_t minorSign = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const int majorSize = xMajor ? picture.Width() : picture.Height();
    for (std::int64_t major = 0; major < majorSize; ++major) {
      const std::int64_t step = (major - majorFrom) * majorSign;
      if (step < 0 || step > steps)
        continue;
      const __int128 offset =
          steps == 0 ? 0 : (__int128{2} * rise * step + steps) / (__int128{2} * steps);
      const __int128 minor = minorFrom + minorSign * offset;
      const __int128 x = xMajor ? major : minor, y = xMajor ? minor : major;
      if (pattern[std::size_t((base + step) % std::int64_t(pattern.size()))] == '#')
        Put(x, y);
    }
    return steps;
  }
  void Box(POINTL a, POINTL b) {
    for (int y = 0; y < picture.Height(); ++y)
      for (int x = 0; x < picture.Width(); ++x)
        if (x >= std::min(a.x, b.x) && x <= std::max(a.x, b.x) && y >= std::min(a.y, b.y) &&
            y <= std::max(a.y, b.y))
          Put(x, y);
  }

  PixelSurface picture;

private:
  void Put(__int128 x, __int128 y) {
    if (x < 0 || y < 0 || x >= picture.Width() || y >= picture.Height())
      return;
    bool inClip = !fClipped;
    for (const RECTL& r : fClip)
      inClip = inClip || (x >= r.xLeft && x < r.xRight && y >= r.yBottom && y < r.yTop);
    if (inClip)
      picture.SetPixel(int(x), int(y), kBlack);
  }

  std::vector<RECTL> fClip;
  bool fClipped;
};

/// "" when both pictures are equal, else where they first differ.
std::string FirstDifference(const PixelSurface& drawn, const PixelSurface& expected) {
  for (int y = 0; y < drawn.Height(); ++y)
    for (int x = 0; x < drawn.Width(); ++x)
      if (drawn.Pixel(x, y) != expected.Pixel(x, y))
        return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") is " +
               (drawn.Pixel(x, y) == kBlack ? "drawn" : "not drawn");
  return "";
}

TEST_F(DrawTest, LinesAndBoxesMatchAPixelByPixelReferenceInEveryClip) {
  std::vector<RECTL> checkerboard;
  for (LONG y = 0; y < 90; y += 9)
    for (LONG x = (y / 9) % 2 * 10; x < 120; x += 20)
      checkerboard.push_back({x, y, x + 10, y + 9});
  const struct {
    const char* name;
    bool clipped;
    std::vector<RECTL> rects;
  } clips[] = {
      {"no clip region", false, {}},
      {"one rectangle", true, {{13, 7, 90, 61}}},
      {"overlapping and separate rectangles",
       true,
       {{0, 0, 30, 20}, {20, 10, 50, 40}, {70, 5, 71, 85}, {60, 70, 119, 89}, {95, 0, 200, 3}}},
      {"a checkerboard", true, checkerboard},
      {"the empty region", true, {}},
  };
  const struct {
    LONG type;
    const char* period;
  } patterns[] = {{LINETYPE_SOLID, "#"},
                  {LINETYPE_DOT, "#.."},
                  {LINETYPE_DASHDOUBLEDOT, "########...#...#..."}};
  std::mt19937 random(20261222);
  auto near = [&] { return LONG(std::uniform_int_distribution<int>(-150, 270)(random)); };
  auto anywhere = [&] {
    return LONG(std::uniform_int_distribution<std::int64_t>(INT32_MIN, INT32_MAX)(random));
  };
  for (const auto& clipCase : clips) {
    const std::vector<RECTL>& rects = clipCase.rects;
    HRGN clip = NULLHANDLE;
    if (clipCase.clipped) {
      clip = GpiCreateRegion(hps, LONG(rects.size()), rects.data());
      ASSERT_NE(GpiSetClipRegion(hps, clip, nullptr), RGN_ERROR);
    }
    for (const auto& pattern : patterns) {
      for (int polyline = 0; polyline < 40; ++polyline) {
        SCOPED_TRACE(std::string(clipCase.name) + ", line type " + std::to_string(pattern.type) +
                     ", polyline " + std::to_string(polyline));
        surface.Fill(kWhite);
        ReferencePicture expected(surface.Width(), surface.Height(), rects, clipCase.clipped);
        ASSERT_EQ(GpiSetLineType(hps, pattern.type), GPI_OK);
        // Every fourth polyline reaches anywhere in the LONG range along one
        // axis or the other, so that its lines still cross the surface.
        int far = 0;
        auto point = [&] {
          if (polyline % 4 != 3)
            return POINTL{near(), near()};
          return ++far % 2 ? POINTL{anywhere(), near()} : POINTL{near(), anywhere()};
        };
        // Every fourth from the second is made of 45-degree and axis lines,
        // which are stepped by one stride.
        auto along = [&](POINTL from) {
          const LONG d = near();
          switch (random() % 4) {
          case 0: return POINTL{from.x + d, from.y + d};
          case 1: return POINTL{from.x + d, from.y - d};
          case 2: return POINTL{from.x + d, from.y};
          default: return POINTL{from.x, from.y + d};
          }
        };
        POINTL at = point();
        Move(at.x, at.y);
        std::int64_t base = 0;
        for (int segment = 0; segment < 3; ++segment) {
          const POINTL to = polyline % 4 == 1 ? along(at) : point();
          Line(to.x, to.y);
          base = (base + expected.Line(at, to, pattern.period, base)) %
                 std::int64_t(std::string(pattern.period).size());
          at = to;
        }
        const POINTL corner = point();
        Box(DRO_FILL, corner.x, corner.y);
        expected.Box(at, corner);
        ASSERT_EQ(FirstDifference(surface, expected.picture), "");
      }
    }
    if (clip != NULLHANDLE) {
      GpiSetClipRegion(hps, NULLHANDLE, nullptr);
      GpiDestroyRegion(hps, clip);
    }
  }
}

} // namespace
