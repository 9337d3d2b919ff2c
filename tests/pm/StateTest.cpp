//===- tests/pm/StateTest.cpp - Save, restore and reset of a PS -----------===//
#include "Geometry.h"
#include "PmTestUtil.h"

namespace {

using pmtest::Matrix;
using pmtest::PsTest;

// Changes the state of a PS, saves, restores or resets it, and reads it back through the query
// calls. The saves form a stack: GpiSavePS answers the new depth, and GpiRestorePS takes either a
// depth or a negative count from the top, then removes the save it used together with those above
// it. A save covers colour, line type, current position, model transform and the choice of clip
// region. The tests also hold the calls to leaving the state alone when they fail, and end with
// handles that name no live PS and with bad arguments.
class StateTest : public PsTest {
protected:
  POINTL Pos() {
    // Starts away from (0, 0), so a query that wrote nothing is not mistaken for the default
    // position.
    POINTL p{-99, -99};
    EXPECT_EQ(GpiQueryCurrentPosition(hps, &p), GPI_OK);
    return p;
  }
  MATRIXLF Model() {
    MATRIXLF m{};
    // The count is the number of elements in a MATRIXLF; other counts are refused, as the last
    // test shows.
    EXPECT_EQ(GpiQueryModelTransformMatrix(hps, 9, &m), GPI_OK);
    return m;
  }
};

TEST_F(StateTest, ANewPsHasDefaultColourLineTypeClipPositionAndTransform) {
  EXPECT_EQ(GpiQueryColor(hps), CLR_DEFAULT);
  EXPECT_EQ(GpiQueryLineType(hps), LINETYPE_DEFAULT);
  EXPECT_EQ(GpiQueryClipRegion(hps), NULLHANDLE);
  EXPECT_EQ(Pos(), (POINTL{0, 0}));
  EXPECT_EQ(Model(), kIdentityMatrix);
}

TEST_F(StateTest, SaveReturnsDepthAndRestoreMinusOneUndoesTheLatest) {
  Colour(0x112233);
  EXPECT_EQ(GpiSavePS(hps), 1);
  Colour(0x445566);
  ASSERT_EQ(GpiSetLineType(hps, LINETYPE_DOT), GPI_OK);
  // This second save holds 0x445566 and the dotted line type, but not the move to (5, 6), which
  // comes after it.
  EXPECT_EQ(GpiSavePS(hps), 2);
  Colour(0x778899);
  Move(5, 6);
  EXPECT_EQ(GpiSavePS(hps), 3);
  // Never saved, so the first restore discards it.
  Colour(0x0000FF);

  EXPECT_EQ(GpiRestorePS(hps, -1), GPI_OK); // the third save
  EXPECT_EQ(GpiQueryColor(hps), 0x778899);
  EXPECT_EQ(Pos().x, 5);
  EXPECT_EQ(GpiRestorePS(hps, -1), GPI_OK);
  EXPECT_EQ(GpiQueryColor(hps), 0x445566);
  EXPECT_EQ(GpiQueryLineType(hps), LINETYPE_DOT);
  // Back at 0, because the second save was taken before the move.
  EXPECT_EQ(Pos().x, 0);
  EXPECT_EQ(GpiRestorePS(hps, -1), GPI_OK);
  EXPECT_EQ(GpiQueryColor(hps), 0x112233);
  EXPECT_EQ(GpiQueryLineType(hps), LINETYPE_DEFAULT);
  EXPECT_EQ(GpiRestorePS(hps, -1), GPI_ERROR); // nothing saved any more
  // A restore that finds nothing saved leaves the current state as it is.
  EXPECT_EQ(GpiQueryColor(hps), 0x112233);
}

TEST_F(StateTest, AbsoluteIdDropsEverythingAbove) {
  Colour(0x000001);
  ASSERT_EQ(GpiSavePS(hps), 1);
  Colour(0x000002);
  ASSERT_EQ(GpiSavePS(hps), 2);
  Colour(0x000003);
  ASSERT_EQ(GpiSavePS(hps), 3);
  Colour(0x000004);

  EXPECT_EQ(GpiRestorePS(hps, 2), GPI_OK);
  EXPECT_EQ(GpiQueryColor(hps), 0x000002);
  // Level 2 and 3 are gone: the next save is depth 2 again.
  EXPECT_EQ(GpiRestorePS(hps, 2), GPI_ERROR);
  EXPECT_EQ(GpiRestorePS(hps, 3), GPI_ERROR);
  // Only the first save is left on the stack, so the new one takes depth 2.
  EXPECT_EQ(GpiSavePS(hps), 2);
  // Drops the save just made at depth 2 too, which is why the next one answers 1.
  EXPECT_EQ(GpiRestorePS(hps, 1), GPI_OK);
  EXPECT_EQ(GpiQueryColor(hps), 0x000001);
  EXPECT_EQ(GpiSavePS(hps), 1);
}

// Saves nest kMaxSavedStates deep; one more is refused and pushes nothing.
TEST_F(StateTest, SavesNestUpToTheirLimitAndOneMoreIsRefused) {
  for (std::size_t depth = 1; depth <= kMaxSavedStates; ++depth)
    ASSERT_EQ(GpiSavePS(hps), LONG(depth));
  // Depths count from 1, which leaves 0 free to report failure.
  EXPECT_EQ(GpiSavePS(hps), 0);
  // Succeeds because the refused save neither pushed an entry nor removed one. The same id then
  // fails, since the restore used that save up.
  EXPECT_EQ(GpiRestorePS(hps, LONG(kMaxSavedStates)), GPI_OK);
  EXPECT_EQ(GpiRestorePS(hps, LONG(kMaxSavedStates)), GPI_ERROR);
}

TEST_F(StateTest, RestoreCountsNegativeIdsBackFromTheLatestAndRefusesIdsNamingNoSave) {
  for (LONG c = 1; c <= 3; ++c) {
    Colour(c);
    ASSERT_EQ(GpiSavePS(hps), c);
  }
  // With three saves the valid ids are 1 to 3 and -1 to -3; 0 and the values just beyond either
  // end name nothing.
  EXPECT_EQ(GpiRestorePS(hps, 0), GPI_ERROR);
  EXPECT_EQ(GpiRestorePS(hps, 4), GPI_ERROR);
  EXPECT_EQ(GpiRestorePS(hps, -4), GPI_ERROR);
  // Counting back from the latest, -1 is save 3 and -2 is save 2. That removes saves 2 and 3, so
  // the next save has depth 2.
  EXPECT_EQ(GpiRestorePS(hps, -2), GPI_OK); // the second save
  EXPECT_EQ(GpiQueryColor(hps), 2);
  EXPECT_EQ(GpiSavePS(hps), 2);
}

TEST_F(StateTest, SaveCoversTransformAndClipAndPosition) {
  RECTL r{1, 2, 3, 4};
  HRGN rgn = GpiCreateRegion(hps, 1, &r);
  ASSERT_NE(rgn, NULLHANDLE);
  // Saved while the transform, clip and position still have their defaults, so the restore must
  // bring those back.
  ASSERT_EQ(GpiSavePS(hps), 1);
  MATRIXLF m = Matrix(2, 3, 10, 20);
  ASSERT_EQ(GpiSetModelTransformMatrix(hps, 9, &m, TRANSFORM_REPLACE), GPI_OK);
  ASSERT_EQ(GpiSetClipRegion(hps, rgn, nullptr), RGN_RECT);
  Move(7, 8);
  EXPECT_EQ(Model(), m);
  EXPECT_EQ(GpiQueryClipRegion(hps), rgn);

  ASSERT_EQ(GpiRestorePS(hps, -1), GPI_OK);
  EXPECT_EQ(Model(), kIdentityMatrix);
  EXPECT_EQ(GpiQueryClipRegion(hps), NULLHANDLE);
  EXPECT_EQ(Pos().x, 0);
  // The restore undoes the choice of clip region but not the region itself, whose handle stays
  // valid until it is destroyed here.
  EXPECT_EQ(GpiDestroyRegion(hps, rgn), GPI_OK);
}

TEST_F(StateTest, ResetAttrsKeepsTransformAndClip) {
  RECTL r{0, 0, 10, 10};
  HRGN rgn = GpiCreateRegion(NULLHANDLE, 1, &r);
  MATRIXLF m = Matrix(2, 2, 1, 1);
  ASSERT_EQ(GpiSetModelTransformMatrix(hps, 9, &m, TRANSFORM_REPLACE), GPI_OK);
  ASSERT_EQ(GpiSetClipRegion(hps, rgn, nullptr), RGN_RECT);
  Colour(0x123456);
  ASSERT_EQ(GpiSetLineType(hps, LINETYPE_DASHDOUBLEDOT), GPI_OK);
  Move(30, 40);
  // Taken before the reset, to show later that GRES_ATTRS leaves the stack of saves alone.
  ASSERT_EQ(GpiSavePS(hps), 1);

  EXPECT_EQ(GpiResetPS(hps, GRES_ATTRS), GPI_OK);
  EXPECT_EQ(GpiQueryColor(hps), CLR_DEFAULT);
  EXPECT_EQ(GpiQueryLineType(hps), LINETYPE_DEFAULT);
  EXPECT_EQ(Pos(), (POINTL{0, 0}));
  EXPECT_EQ(Model(), m);
  EXPECT_EQ(GpiQueryClipRegion(hps), rgn);
  // The saved state is still there.
  EXPECT_EQ(GpiRestorePS(hps, -1), GPI_OK);
  EXPECT_EQ(GpiQueryColor(hps), 0x123456);
  EXPECT_EQ(Pos().x, 30);

  // Reset's drawing colour really is black.
  ASSERT_EQ(GpiSetClipRegion(hps, NULLHANDLE, nullptr), RGN_RECT);
  ASSERT_EQ(GpiResetPS(hps, GRES_ATTRS), GPI_OK);
  // Under the scaling by 2 and shift by 1 the box would not land on pixel (0, 0), which is checked
  // below.
  ASSERT_EQ(GpiSetModelTransformMatrix(hps, 9, &kIdentityMatrix, TRANSFORM_REPLACE), GPI_OK);
  Box(DRO_FILL, 0, 0);
  EXPECT_EQ(surface.Pixel(0, 0), pmtest::kBlack);
  EXPECT_EQ(GpiDestroyRegion(NULLHANDLE, rgn), GPI_OK);
}

TEST_F(StateTest, ResetAllClearsTransformClipAndSavesAndBadOptionsChangeNothing) {
  RECTL r{0, 0, 10, 10};
  HRGN rgn = GpiCreateRegion(NULLHANDLE, 1, &r);
  MATRIXLF m = Matrix(2, 2, 1, 1);
  ASSERT_EQ(GpiSetModelTransformMatrix(hps, 9, &m, TRANSFORM_REPLACE), GPI_OK);
  ASSERT_EQ(GpiSetClipRegion(hps, rgn, nullptr), RGN_RECT);
  ASSERT_EQ(GpiSavePS(hps), 1);
  // Neither 0 nor 8 is a valid option, and the clip region must still be set after both calls.
  EXPECT_EQ(GpiResetPS(hps, 0), GPI_ERROR);
  EXPECT_EQ(GpiResetPS(hps, 8), GPI_ERROR);
  EXPECT_EQ(GpiQueryClipRegion(hps), rgn);
  // An accepted option, but one that does not touch the clip region.
  EXPECT_EQ(GpiResetPS(hps, GRES_SEGMENTS), GPI_OK);
  EXPECT_EQ(GpiQueryClipRegion(hps), rgn);
  EXPECT_EQ(GpiResetPS(hps, GRES_ALL), GPI_OK);
  EXPECT_EQ(GpiQueryClipRegion(hps), NULLHANDLE);
  EXPECT_EQ(Model(), kIdentityMatrix);
  // Here GRES_ALL differs from GRES_ATTRS, after which the earlier save could still be restored.
  EXPECT_EQ(GpiRestorePS(hps, -1), GPI_ERROR); // saves dropped
  EXPECT_EQ(GpiSavePS(hps), 1);
  EXPECT_EQ(GpiDestroyRegion(NULLHANDLE, rgn), GPI_OK);
}

TEST(StateStale, EveryCallOnAStaleOrUnknownPsFailsSafely) {
  PixelSurface s(8, 8);
  HPS hps = KvCreatePS(s);
  ASSERT_EQ(KvDestroyPS(hps), GPI_OK);
  EXPECT_EQ(KvDestroyPS(hps), GPI_ERROR);
  POINTL p{1, 1};
  RECTL box{};
  MATRIXLF m = kIdentityMatrix;
  // An arbitrary value that a failing GpiSetClipRegion must leave in place.
  HRGN old = 12345;
  // Covers a handle already destroyed, a number not given out here, and the null handle.
  for (HPS h : {hps, HPS(0x7FFFFFF0), HPS(NULLHANDLE)}) {
    EXPECT_EQ(GpiSavePS(h), 0);
    EXPECT_EQ(GpiRestorePS(h, -1), GPI_ERROR);
    EXPECT_EQ(GpiResetPS(h, GRES_ATTRS), GPI_ERROR);
    EXPECT_EQ(GpiSetClipRegion(h, NULLHANDLE, &old), RGN_ERROR);
    EXPECT_EQ(old, 12345u);
    EXPECT_EQ(GpiQueryClipRegion(h), HRGN_ERROR);
    EXPECT_EQ(GpiQueryColorIndex(h, 0, 0x123456), GPI_ALTERROR);
    EXPECT_EQ(GpiSetColor(h, 0x123456), GPI_ERROR);
    EXPECT_EQ(GpiQueryColor(h), CLR_ERROR);
    EXPECT_EQ(GpiBox(h, DRO_FILL, &p, 0, 0), GPI_ERROR);
    EXPECT_EQ(GpiSetLineType(h, LINETYPE_SOLID), GPI_ERROR);
    EXPECT_EQ(GpiQueryLineType(h), LINETYPE_ERROR);
    EXPECT_EQ(GpiMove(h, &p), GPI_ERROR);
    EXPECT_EQ(GpiLine(h, &p), GPI_ERROR);
    EXPECT_EQ(GpiQueryCurrentPosition(h, &p), GPI_ERROR);
    EXPECT_EQ(GpiSetModelTransformMatrix(h, 9, &m, TRANSFORM_REPLACE), GPI_ERROR);
    EXPECT_EQ(GpiQueryModelTransformMatrix(h, 9, &m), GPI_ERROR);
    // There is no error value to answer with here: the log of an unknown PS is empty, and clearing
    // it does nothing.
    EXPECT_TRUE(KvCallLog(h).empty());
    KvClearCallLog(h);
  }
  // Region calls with a stale (non-null) PS fail too.
  EXPECT_EQ(GpiCreateRegion(hps, 0, nullptr), NULLHANDLE);
  // Region calls do accept NULLHANDLE as the PS, so the region used below can be made without one.
  // What fails them is a PS handle that is given but no longer live.
  HRGN rgn = GpiCreateRegion(NULLHANDLE, 0, nullptr);
  ASSERT_NE(rgn, NULLHANDLE);
  EXPECT_EQ(GpiQueryRegionBox(hps, rgn, &box), RGN_ERROR);
  EXPECT_EQ(GpiPtInRegion(hps, rgn, &p), PRGN_ERROR);
  EXPECT_EQ(GpiOffsetRegion(hps, rgn, &p), GPI_ERROR);
  EXPECT_EQ(GpiCombineRegion(hps, rgn, rgn, rgn, CRGN_OR), RGN_ERROR);
  EXPECT_EQ(GpiDestroyRegion(hps, rgn), GPI_ERROR);
  // Succeeds only because the destroy through the stale PS, just before, really left the region
  // alive.
  EXPECT_EQ(GpiDestroyRegion(NULLHANDLE, rgn), GPI_OK);
  // The surface was never touched.
  for (std::uint32_t px : s.Pixels())
    EXPECT_EQ(px, pmtest::kWhite);
  // A new PS never gets the old handle back.
  HPS again = KvCreatePS(s);
  EXPECT_NE(again, hps);
  KvDestroyPS(again);
}

TEST_F(StateTest, NullPointersFail) {
  EXPECT_EQ(GpiMove(hps, nullptr), GPI_ERROR);
  EXPECT_EQ(GpiLine(hps, nullptr), GPI_ERROR);
  EXPECT_EQ(GpiBox(hps, DRO_FILL, nullptr, 0, 0), GPI_ERROR);
  EXPECT_EQ(GpiQueryCurrentPosition(hps, nullptr), GPI_ERROR);
  EXPECT_EQ(GpiSetModelTransformMatrix(hps, 9, nullptr, TRANSFORM_REPLACE), GPI_ERROR);
  EXPECT_EQ(GpiQueryModelTransformMatrix(hps, 9, nullptr), GPI_ERROR);
  // None of the calls may have drawn before noticing the null pointer: all 64 * 48 = 3072 pixels
  // are still white.
  EXPECT_EQ(Count(pmtest::kWhite), surface.Width() * surface.Height());
}

TEST_F(StateTest, TransformNeedsCountNineAndAKnownOption) {
  MATRIXLF m = Matrix(2, 2, 5, 5);
  // Tries the counts on both sides of 9, then an option that is not known. Each call passes a
  // matrix that differs from the identity, so a change made before the refusal would show in
  // Model() below.
  EXPECT_EQ(GpiSetModelTransformMatrix(hps, 8, &m, TRANSFORM_REPLACE), GPI_ERROR);
  EXPECT_EQ(GpiSetModelTransformMatrix(hps, 10, &m, TRANSFORM_REPLACE), GPI_ERROR);
  EXPECT_EQ(GpiSetModelTransformMatrix(hps, 9, &m, 3), GPI_ERROR);
  EXPECT_EQ(Model(), kIdentityMatrix);
  // The query is held to the same count as the setter.
  EXPECT_EQ(GpiQueryModelTransformMatrix(hps, 8, &m), GPI_ERROR);
  EXPECT_EQ(GpiQueryModelTransformMatrix(hps, 10, &m), GPI_ERROR);
}

} // namespace
