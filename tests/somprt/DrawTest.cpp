//===- tests/somprt/DrawTest.cpp - Painting a frame -----------------------===//
//
// Draw runs on a real presentation space: the calls it makes are read from
// the PS's call log and the result from the surface's pixels.
//
//===----------------------------------------------------------------------===//

#include "PartHarness.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <cstring>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

// Writes a colour as the call log does, with eight upper-case digits, so red 0x12, green 0x34,
// blue 0x56 becomes 0x00123456.
std::string Hex(std::uint32_t rgb) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", rgb);
  return text;
}

class DrawTest : public PartTest {
protected:
  void SetUp() override { part = NewInitialisedPart(); }
  void TearDown() override {
    // The part is released while the harness it was made in still stands, so the base class is
    // torn down last.
    ReleasePart(part);
    PartTest::TearDown();
  }

  /// A listed frame of `shape` whose record has colour 0x00123456.
  FakeFrame& ColouredFrame(const RECTL& shape = {0, 0, 100, 70}) {
    FakeFrame& frame = AddFrame(part, "F" + std::to_string(++frames), {.shape = shape});
    // RGB holds blue first, then green, then red, so these bytes read backwards as the colour
    // 0x00123456.
    RecordOf(&frame)->bgColor = {0x56, 0x34, 0x12};
    return frame;
  }
  Lines PsLog() { return KvCallLog(hps); }
  /// The GpiMove and GpiLine lines of the log.
  Lines HatchLines() {
    // Matching the start of the line keeps GpiSetLineType out, which also contains "Line" but is
    // not a stroke of the hatch.
    Lines hatch;
    for (const std::string& line : PsLog())
      if (line.starts_with("GpiMove") || line.starts_with("GpiLine"))
        hatch.push_back(line);
    return hatch;
  }
  bool AllWhite() {
    for (std::uint32_t pixel : surface.Pixels())
      if (pixel != PixelSurface::kWhite)
        return false;
    return true;
  }

  STovelPart* part = nullptr;
  int frames = 0;
};

TEST_F(DrawTest, OneDrawOfA100By70FrameMakesExactlyTheseCalls) {
  FakeFrame& frame = ColouredFrame();

  part->Draw(&ev, &NewFacet(&frame), nullptr);

  EXPECT_THAT(PsLog(),
              ElementsAre("GpiSavePS", "GpiQueryRegionBox (0,0,100,70)",
                          "GpiSetClipRegion (0,0,100,70)", "GpiResetPS 1",
                          "GpiSetModelTransformMatrix 9 [65536 0 0 0 65536 0 0 0 1] "
                          "TRANSFORM_REPLACE",
                          "GpiQueryColorIndex 0 0x00123456", "GpiSetColor 0x00123456",
                          "GpiBox DRO_FILL (100,70) 0 0", "GpiSetLineType LINETYPE_DASHDOUBLEDOT",
                          "GpiSetColor CLR_BLACK", "GpiMove (0,0)", "GpiLine (100,100)",
                          "GpiMove (0,32)", "GpiLine (100,132)", "GpiMove (0,64)",
                          "GpiLine (100,164)", "GpiMove (32,0)", "GpiLine (102,70)",
                          "GpiMove (64,0)", "GpiLine (134,70)", "GpiMove (96,0)",
                          "GpiLine (166,70)", "GpiRestorePS -1", "GpiSetClipRegion NULLHANDLE"));
}

TEST_F(DrawTest, AFrameInAnotherViewOrPresentationIsNotPaintedYetThePSIsRestored) {
  struct Case {
    const char* name;
    const char* viewType;
    const char* presentation;
  };
  const Case cases[] = {
      {"another presentation", kKVLViewAsFrame, "Test:Presentation:Other"},
      {"another view type", "Test:ViewAs:Icon", kTovelPresNormal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFrame& frame = ColouredFrame();
    // Replaces the view type and presentation that adding the frame had filled in. Presetting them
    // earlier would work too, as adding keeps values that are set.
    frame.Preset(Token(c.viewType), Token(c.presentation));
    KvClearCallLog(hps);

    part->Draw(&ev, &NewFacet(&frame), nullptr);

    // Saving and clipping come before the check of view and presentation, so both must be undone
    // on this path too. Nothing between them is logged: no reset, transform or colour.
    EXPECT_THAT(PsLog(), ElementsAre("GpiSavePS", "GpiQueryRegionBox (0,0,100,70)",
                                     "GpiSetClipRegion (0,0,100,70)", "GpiRestorePS -1",
                                     "GpiSetClipRegion NULLHANDLE"));
    EXPECT_EQ(GpiQueryClipRegion(hps), NULLHANDLE);
    EXPECT_TRUE(AllWhite());
  }
}

TEST_F(DrawTest, HatchLoopsStopBeforeTheFramesTopAndRightEdges) {
  struct Case {
    const char* name;
    // The order is xLeft, yBottom, xRight, yTop, so {0, -40, 100, 0} has its top edge at 0.
    RECTL shape;
    Lines hatch;
  };
  // Both loops step by 32 and stop before the edge, so a start exactly on it is left out: with
  // xRight 32 there is no line from (32,0), with 33 there is one. A line from the bottom edge ends
  // at (x + yTop, yTop). A yTop of -10 therefore sends the line from (32,0) down and left to
  // (22,-10).
  const Case cases[] = {
      {"yTop 0: no line from the left edge",
       {0, -40, 100, 0},
       {"GpiMove (32,0)", "GpiLine (32,0)", "GpiMove (64,0)", "GpiLine (64,0)", "GpiMove (96,0)",
        "GpiLine (96,0)"}},
      {"yTop below 0", {0, -40, 40, -10}, {"GpiMove (32,0)", "GpiLine (22,-10)"}},
      {"xRight 32: no line from the bottom edge",
       {0, 0, 32, 70},
       {"GpiMove (0,0)", "GpiLine (32,32)", "GpiMove (0,32)", "GpiLine (32,64)", "GpiMove (0,64)",
        "GpiLine (32,96)"}},
      {"xRight 33: one line from (32,0)",
       {0, 0, 33, 70},
       {"GpiMove (0,0)", "GpiLine (33,33)", "GpiMove (0,32)", "GpiLine (33,65)", "GpiMove (0,64)",
        "GpiLine (33,97)", "GpiMove (32,0)", "GpiLine (102,70)"}},
      {"yTop 64: heights 0 and 32 only",
       {0, 0, 40, 64},
       {"GpiMove (0,0)", "GpiLine (40,40)", "GpiMove (0,32)", "GpiLine (40,72)", "GpiMove (32,0)",
        "GpiLine (96,64)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFrame& frame = ColouredFrame(c.shape);
    KvClearCallLog(hps);

    part->Draw(&ev, &NewFacet(&frame), nullptr);

    EXPECT_THAT(HatchLines(), ElementsAreArray(c.hatch));
  }
}

// Only the frame's top right corner counts: box and hatch start at (0,0)
// wherever the shape's left and bottom edges lie.
TEST_F(DrawTest, BoxAndHatchReachFromTheOriginToTheFramesTopRightCorner) {
  struct Case {
    const char* name;
    RECTL shape;
    std::string box;
    Lines hatch;
  };
  // The first shape is 100 wide and 70 high, yet its box goes to (110,90) and its lines end at x =
  // 110 or y = 90. The corner's coordinates are used, not the width and height.
  const Case cases[] = {
      {"shape above and right of the origin",
       {10, 20, 110, 90},
       "GpiBox DRO_FILL (110,90) 0 0",
       {"GpiMove (0,0)", "GpiLine (110,110)", "GpiMove (0,32)", "GpiLine (110,142)",
        "GpiMove (0,64)", "GpiLine (110,174)", "GpiMove (32,0)", "GpiLine (122,90)",
        "GpiMove (64,0)", "GpiLine (154,90)", "GpiMove (96,0)", "GpiLine (186,90)"}},
      {"shape reaching below and left of the origin",
       {-30, -10, 40, 40},
       "GpiBox DRO_FILL (40,40) 0 0",
       {"GpiMove (0,0)", "GpiLine (40,40)", "GpiMove (0,32)", "GpiLine (40,72)", "GpiMove (32,0)",
        "GpiLine (72,40)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFrame& frame = ColouredFrame(c.shape);
    KvClearCallLog(hps);

    part->Draw(&ev, &NewFacet(&frame), nullptr);

    EXPECT_THAT(PsLog(), ::testing::Contains(c.box));
    EXPECT_THAT(HatchLines(), ElementsAreArray(c.hatch));
  }
}

// The clip region selected before Draw is not put back.
TEST_F(DrawTest, DrawLeavesNoClipRegionEvenWhereOneWasSelectedBefore) {
  // Runs once with a frame that is painted and once with one that is not, since both paths end by
  // taking the clip region away.
  for (const char* presentation : {kTovelPresNormal, "Test:Presentation:Other"}) {
    SCOPED_TRACE(presentation);
    FakeFrame& frame = ColouredFrame();
    frame.Preset(Token(kKVLViewAsFrame), Token(presentation));
    const RECTL box = {0, 0, 50, 50};
    HRGN earlier = GpiCreateRegion(hps, 1, &box);
    // Receives the region that was selected before each GpiSetClipRegion call. The test has no use
    // for it.
    HRGN none = NULLHANDLE;
    GpiSetClipRegion(hps, earlier, &none);

    part->Draw(&ev, &NewFacet(&frame), nullptr);

    EXPECT_EQ(GpiQueryClipRegion(hps), NULLHANDLE);
    // A region cannot be destroyed while it is selected as the clip region, so the selection is
    // cleared first, even if Draw should have left it in place.
    GpiSetClipRegion(hps, NULLHANDLE, &none);
    GpiDestroyRegion(hps, earlier);
  }
}

TEST_F(DrawTest, TheInvalidShapeDoesNotLimitPainting) {
  FakeFrame& frame = ColouredFrame();
  part->Draw(&ev, &NewFacet(&frame), nullptr);
  const Lines whole = PsLog();
  const std::vector<std::uint32_t> pixels = surface.Pixels();
  // The log and the surface both go back to their starting state, so the second Draw can be
  // compared with the first line by line and pixel by pixel.
  KvClearCallLog(hps);
  surface.Fill(PixelSurface::kWhite);
  KVLPlatShape corner(RECTL{0, 0, 5, 5});

  part->Draw(&ev, &NewFacet(&frame), &corner);

  EXPECT_EQ(PsLog(), whole);
  EXPECT_EQ(surface.Pixels(), pixels);
}

// The recording subclass shows SetGrafPortOrigin reached through the object,
// and only when the frame is painted.
TEST_F(DrawTest, DrawSetsTheOriginThroughTheObjectOnlyWhenItPaints) {
  // This part is separate from the fixture's, which TearDown releases, so the test has to release
  // it itself.
  STovelPart* recording = NewInitialisedPart(RecordingTovelPartClass());
  FakeFrame& shown = AddFrame(recording, "shown");
  FakeFrame& hidden = AddFrame(recording, "hidden");
  hidden.Preset(Token(kKVLViewAsFrame), Token("Test:Presentation:Other"));
  // Drops what the setup logged on the recording part. The one line expected below then comes from
  // the two Draw calls.
  log.Clear();

  recording->Draw(&ev, &NewFacet(&shown), nullptr);
  recording->Draw(&ev, &NewFacet(&hidden), nullptr);

  EXPECT_THAT(Log(), ElementsAre("self.SetGrafPortOrigin shown"));
  ReleasePart(recording);
}

TEST_F(DrawTest, AFacetOfAFrameThePartDoesNotListIsNotDrawnAtAll) {
  FakeFrame& stranger = NewFrame("S", {.part = part});
  part->Draw(&ev, &NewFacet(&stranger), nullptr);
  // Not even GpiSavePS is called, so the list is checked before the presentation space is touched.
  // The frame names this part as its own, but that does not count without AddDisplayFrame. No
  // error is raised, unlike in the change notices.
  EXPECT_THAT(PsLog(), IsEmpty());
  EXPECT_TRUE(AllWhite());
}

TEST_F(DrawTest, AFrameWithoutARecordIsPaintedInThePartsColour) {
  FakeFrame& frame = ColouredFrame();
  delete RecordOf(&frame);
  frame.SetPartInfo(nullptr);
  const RGB partColor = DataOf(part)->fDefaultColor;
  // Packs the colour as 0x00RRGGBB, the form in which Draw passes it to GpiQueryColorIndex.
  const std::uint32_t rgb = partColor.bRed << 16 | partColor.bGreen << 8 | partColor.bBlue;

  part->Draw(&ev, &NewFacet(&frame), nullptr);

  EXPECT_THAT(PsLog(), ::testing::Contains("GpiQueryColorIndex 0 " + Hex(rgb)));
}

TEST_F(DrawTest, SetGrafPortOriginMakesScaleAndShear16Dot16AndLeavesTheTransformAlone) {
  struct Case {
    MATRIXLF matrix;
    std::string logged;
  };
  // The elements run row by row: M11, M12, M13, M21, M22, M23, M31, M32, M33. Only M11, M12, M21
  // and M22 are multiplied by 65536, so a scale of 2 becomes 131072 and 3 becomes 196608, while
  // the offsets 10 and 20 stay whole units. The third case, a quarter turn, has its values in M12
  // and M21 and shows that these are converted as well, sign included.
  const Case cases[] = {
      {{2, 0, 0, 0, 3, 0, 10, 20, 1},
       "GpiSetModelTransformMatrix 9 [131072 0 0 0 196608 0 10 20 1] TRANSFORM_REPLACE"},
      {{-1, 0, 0, 0, -1, 0, -5, 7, 1},
       "GpiSetModelTransformMatrix 9 [-65536 0 0 0 -65536 0 -5 7 1] TRANSFORM_REPLACE"},
      {{0, 1, 0, -1, 0, 0, 3, 4, 1},
       "GpiSetModelTransformMatrix 9 [0 65536 0 -65536 0 0 3 4 1] TRANSFORM_REPLACE"},
      // lM13 and lM23 pass as they are, like the other three l elements.
      {{1, 0, 5, 0, 1, 6, 0, 0, 1},
       "GpiSetModelTransformMatrix 9 [65536 0 5 0 65536 6 0 0 1] TRANSFORM_REPLACE"},
  };
  FakeFrame& frame = ColouredFrame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    FakeFacet& facet = NewFacet(&frame);
    // A reference to the facet's own matrix and not a copy, so the comparison at the end would see
    // a conversion done in place.
    MATRIXLF& own = *facet.GetContentTransform()->GetPlatformTransform();
    own = c.matrix;
    KvClearCallLog(hps);

    part->SetGrafPortOrigin(&ev, &facet);

    EXPECT_THAT(PsLog(), ElementsAre(c.logged));
    EXPECT_EQ(std::memcmp(&own, &c.matrix, sizeof own), 0) << "the transform's matrix changed";
  }
}

// The facet places the frame at (10,20) and shows only its left 60 columns.
TEST_F(DrawTest, PixelsShowTheColourAndADashDoubleDotHatchInsideTheFacetsClipOnly) {
  FakeFrame& frame = ColouredFrame();
  // The facet's clip {0,0,60,70} moved by (10,20).
  const RECTL clip = {10, 20, 70, 90}; // window coordinates
  part->Draw(&ev, &NewFacet(&frame, nullptr, {0, 0, 60, 70}, KVLPlatTransform::Translation(10, 20)),
             nullptr);

  constexpr std::uint32_t kColour = 0x00123456;
  for (int y = 0; y < surface.Height(); ++y)
    for (int x = 0; x < surface.Width(); ++x) {
      // The left and bottom edges belong to the clip, the right and top ones do not: x runs from
      // 10 to 69 and y from 20 to 89.
      const bool inside = x >= clip.xLeft && x < clip.xRight && y >= clip.yBottom && y < clip.yTop;
      const std::uint32_t pixel = surface.Pixel(x, y);
      if (!inside)
        ASSERT_EQ(pixel, PixelSurface::kWhite) << "outside the clip at " << x << "," << y;
      else
        ASSERT_TRUE(pixel == kColour || pixel == PixelSurface::kBlack) << x << "," << y;
    }
  // The first hatch line runs up the diagonal from the frame's origin:
  // 8 on, 3 off, 1 on, 3 off, 1 on, 3 off, again and again.
  for (int i = 0; i < 60; ++i) {
    // The pattern repeats after 8 + 3 + 1 + 3 + 1 + 3 = 19 pixels. Phases 0 to 7 are the dash and
    // 11 and 15 the two dots, so step 30 has phase 11 and is black. The other hatch lines run
    // parallel to this one and cannot fill its gaps. Sixty steps are as far as the clip shows it.
    const int phase = i % 19;
    const bool on = phase < 8 || phase == 11 || phase == 15;
    EXPECT_EQ(surface.Pixel(10 + i, 20 + i), on ? PixelSurface::kBlack : kColour) << "step " << i;
  }
}

} // namespace
