//===- tests/pm/LogTest.cpp - The per-PS call log --------------------------===//
#include "PmTestUtil.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Checks the text log that a PS can keep of the calls made on it. The fixture switches logging on
// before each test body, because a new PS keeps no log. Each test then makes calls on the PS and
// compares the whole log with the expected lines, so both wording and order matter. A line holds
// the call's name, then its arguments or the answer, and ends in ERROR when the call fails. The Kv
// calls that read or clear the log add no lines of their own. The last test uses no fixture, since
// it must see a PS before logging starts.
class LogTest : public pmtest::PsTest {
protected:
  LogTest() : PsTest(200, 200) {}
  void SetUp() override {
    PsTest::SetUp();
    // A failed ASSERT here makes GoogleTest skip the test body, so no test runs against a PS
    // without a log.
    ASSERT_EQ(KvKeepCallLog(hps, kMaxCallLogLines), GPI_OK);
  }
};

TEST_F(LogTest, OneLinePerCallOnThePsAndNoneForRegionCallsWithoutOne) {
  RECTL r{0, 0, 100, 70};
  HRGN win = GpiCreateRegion(NULLHANDLE, 1, &r); // no PS: not logged
  RECTL c{10, 20, 110, 90};
  HRGN clip = GpiCreateRegion(NULLHANDLE, 1, &c);
  EXPECT_TRUE(KvCallLog(hps).empty());

  RECTL box{};
  HRGN old = 0;
  POINTL corner{100, 70}, m0{0, 32}, l1{100, 132};
  MATRIXLF m = pmtest::Matrix(2, 3, 10, 20);
  GpiSavePS(hps);
  // Regions are logged by their bounding box, not their handle, so the expected text does not
  // depend on handle values.
  GpiQueryRegionBox(hps, win, &box);
  GpiSetClipRegion(hps, clip, &old);
  // The inner query runs first, so its line comes before the GpiSetColor line that uses its
  // answer.
  GpiSetColor(hps, GpiQueryColorIndex(hps, 0, 0x123456));
  GpiSetColor(hps, CLR_BLACK);
  GpiBox(hps, DRO_FILL, &corner, 0, 0);
  GpiSetLineType(hps, LINETYPE_DASHDOUBLEDOT);
  GpiMove(hps, &m0);
  GpiLine(hps, &l1);
  // Scales are logged as 16.16 fixed point and translations as whole numbers: 2 becomes 131072, 3
  // becomes 196608, and 10 and 20 stay as they are.
  GpiSetModelTransformMatrix(hps, 9, &m, TRANSFORM_REPLACE);
  // No clip was selected before, so old holds NULLHANDLE. This call deselects clip and is logged
  // with that name instead of a box.
  GpiSetClipRegion(hps, old, &old);
  GpiRestorePS(hps, -1);
  GpiResetPS(hps, GRES_ATTRS);

  const Lines expected = {
      "GpiSavePS",
      "GpiQueryRegionBox (0,0,100,70)",
      "GpiSetClipRegion (10,20,110,90)",
      "GpiQueryColorIndex 0 0x00123456",
      "GpiSetColor 0x00123456",
      "GpiSetColor CLR_BLACK",
      "GpiBox DRO_FILL (100,70) 0 0",
      "GpiSetLineType LINETYPE_DASHDOUBLEDOT",
      "GpiMove (0,32)",
      "GpiLine (100,132)",
      "GpiSetModelTransformMatrix 9 [131072 0 0 0 196608 0 10 20 1] TRANSFORM_REPLACE",
      "GpiSetClipRegion NULLHANDLE",
      "GpiRestorePS -1",
      "GpiResetPS 1",
  };
  EXPECT_EQ(KvCallLog(hps), expected);
  KvClearCallLog(hps);
  EXPECT_TRUE(KvCallLog(hps).empty());
  GpiSavePS(hps);
  // Clearing empties the log but leaves logging on, so the next call is its first line.
  EXPECT_EQ(KvCallLog(hps), Lines{"GpiSavePS"});
  GpiDestroyRegion(NULLHANDLE, win);
  GpiDestroyRegion(NULLHANDLE, clip);
}

TEST_F(LogTest, RegionCallsOnAPsLogTheirAnswerAndTheirModeByName) {
  RECTL rs[] = {{0, 0, 10, 10}, {20, 0, 30, 10}};
  HRGN a = GpiCreateRegion(hps, 2, rs);
  HRGN b = GpiCreateRegion(hps, 1, rs);
  POINTL off{3, -4}, pt{5, 5}, out{15, 5};
  // The logged box is that of the result: a spans (0,0,30,10) before the AND with b and
  // (0,0,10,10) after it.
  GpiCombineRegion(hps, a, a, b, CRGN_AND);
  // The box is taken after the move: (0,0,10,10) shifted by (3,-4) gives (3,-4,13,6).
  GpiOffsetRegion(hps, a, &off);
  GpiPtInRegion(hps, b, &pt);
  GpiPtInRegion(hps, b, &out);
  GpiSetColor(hps, CLR_WHITE);
  GpiSetColor(hps, CLR_DEFAULT);
  // Unlike the two colours before it, this one is expected as a hex value, not by name.
  GpiSetColor(hps, CLR_BACKGROUND);
  GpiBox(hps, DRO_OUTLINE, &pt, 2, 3);
  GpiBox(hps, DRO_OUTLINEFILL, &pt, 0, 0);
  GpiSetLineType(hps, LINETYPE_SOLID);
  GpiSetModelTransformMatrix(hps, 9, &kIdentityMatrix, TRANSFORM_ADD);
  GpiSetModelTransformMatrix(hps, 9, &kIdentityMatrix, TRANSFORM_PREEMPT);
  GpiDestroyRegion(hps, a);
  GpiDestroyRegion(hps, b);
  const Lines expected = {
      "GpiCreateRegion 2 (0,0,30,10)",
      "GpiCreateRegion 1 (0,0,10,10)",
      "GpiCombineRegion CRGN_AND (0,0,10,10)",
      "GpiOffsetRegion (3,-4) (3,-4,13,6)",
      "GpiPtInRegion (5,5) PRGN_INSIDE",
      "GpiPtInRegion (15,5) PRGN_OUTSIDE",
      "GpiSetColor CLR_WHITE",
      "GpiSetColor CLR_DEFAULT",
      "GpiSetColor 0x00000000",
      "GpiBox DRO_OUTLINE (5,5) 2 3",
      "GpiBox DRO_OUTLINEFILL (5,5) 0 0",
      "GpiSetLineType LINETYPE_SOLID",
      "GpiSetModelTransformMatrix 9 [65536 0 0 0 65536 0 0 0 1] TRANSFORM_ADD",
      "GpiSetModelTransformMatrix 9 [65536 0 0 0 65536 0 0 0 1] TRANSFORM_PREEMPT",
      "GpiDestroyRegion",
      "GpiDestroyRegion",
  };
  EXPECT_EQ(KvCallLog(hps), expected);
}

TEST_F(LogTest, FailingCallsEndInError) {
  POINTL p{1, 2};
  RECTL box{};
  MATRIXLF m = kIdentityMatrix;
  GpiRestorePS(hps, 5);
  GpiResetPS(hps, 0);
  // No region has this handle, so there is no box to show and ERROR directly follows the name.
  GpiSetClipRegion(hps, 0xDEAD, nullptr);
  GpiQueryRegionBox(hps, 0xDEAD, &box);
  GpiCombineRegion(hps, 0xDEAD, 0xDEAD, 0xDEAD, 99);
  GpiSetColor(hps, 0x01000000);
  // A refused negative colour is logged in decimal, whereas GpiQueryColorIndex below shows its -1
  // as 0xFFFFFFFF.
  GpiSetColor(hps, -7);
  GpiQueryColorIndex(hps, 0, -1);
  GpiSetLineType(hps, 42);
  GpiBox(hps, 9, &p, 0, 0);
  GpiMove(hps, nullptr);
  GpiLine(hps, nullptr);
  // Only as many elements as the count says are logged, so a count of 4 shows the first four of
  // the nine.
  GpiSetModelTransformMatrix(hps, 4, &m, TRANSFORM_REPLACE);
  GpiSetModelTransformMatrix(hps, 9, nullptr, TRANSFORM_REPLACE);
  // An option or mode without a name is logged as its plain number, like the 99 given to
  // GpiCombineRegion.
  GpiSetModelTransformMatrix(hps, 9, &m, 7);
  GpiDestroyRegion(hps, 0xDEAD);
  const Lines expected = {
      "GpiRestorePS 5 ERROR",
      "GpiResetPS 0 ERROR",
      "GpiSetClipRegion ERROR",
      "GpiQueryRegionBox ERROR",
      "GpiCombineRegion 99 ERROR",
      "GpiSetColor 0x01000000 ERROR",
      "GpiSetColor -7 ERROR",
      "GpiQueryColorIndex 0 0xFFFFFFFF ERROR",
      "GpiSetLineType 42 ERROR",
      "GpiBox 9 (1,2) 0 0 ERROR",
      "GpiMove NULL ERROR",
      "GpiLine NULL ERROR",
      "GpiSetModelTransformMatrix 4 [65536 0 0 0] TRANSFORM_REPLACE ERROR",
      "GpiSetModelTransformMatrix 9 NULL TRANSFORM_REPLACE ERROR",
      "GpiSetModelTransformMatrix 9 [65536 0 0 0 65536 0 0 0 1] 7 ERROR",
      "GpiDestroyRegion ERROR",
  };
  EXPECT_EQ(KvCallLog(hps), expected);
}

TEST_F(LogTest, LineTypesAreLoggedByTheirConstantsNames) {
  const std::pair<LONG, const char*> types[] = {
      {LINETYPE_DEFAULT, "LINETYPE_DEFAULT"},
      {LINETYPE_DOT, "LINETYPE_DOT"},
      {LINETYPE_SHORTDASH, "LINETYPE_SHORTDASH"},
      {LINETYPE_DASHDOT, "LINETYPE_DASHDOT"},
      {LINETYPE_DOUBLEDOT, "LINETYPE_DOUBLEDOT"},
      {LINETYPE_LONGDASH, "LINETYPE_LONGDASH"},
      {LINETYPE_SOLID, "LINETYPE_SOLID"},
      {LINETYPE_DASHDOUBLEDOT, "LINETYPE_DASHDOUBLEDOT"},
      {LINETYPE_INVISIBLE, "LINETYPE_INVISIBLE"},
  };
  // The expected lines are built in the same loop as the calls, so the table's order does not
  // matter.
  Lines expected;
  for (const auto& [type, name] : types) {
    GpiSetLineType(hps, type);
    expected.push_back(std::string("GpiSetLineType ") + name);
  }
  GpiSetLineType(hps, 9);
  expected.push_back("GpiSetLineType 9 ERROR");
  EXPECT_EQ(KvCallLog(hps), expected);
}

TEST_F(LogTest, QueriesAreLoggedAndLogsAreSeparatePerPs) {
  PixelSurface other(4, 4);
  HPS h2 = KvCreatePS(other);
  // Logging is set per PS, so the second one needs its own call.
  KvKeepCallLog(h2, kMaxCallLogLines);
  POINTL p{};
  MATRIXLF m{};
  GpiQueryColor(hps);
  GpiQueryLineType(hps);
  GpiQueryClipRegion(hps);
  GpiQueryCurrentPosition(hps, &p);
  GpiQueryModelTransformMatrix(hps, 9, &m);
  GpiSavePS(h2);
  EXPECT_EQ(KvCallLog(hps), (Lines{"GpiQueryColor", "GpiQueryLineType", "GpiQueryClipRegion",
                                   "GpiQueryCurrentPosition", "GpiQueryModelTransformMatrix 9"}));
  EXPECT_EQ(KvCallLog(h2), Lines{"GpiSavePS"});
  KvDestroyPS(h2);
  // Asking for the log of a destroyed PS gives an empty one.
  EXPECT_TRUE(KvCallLog(h2).empty());
}

TEST(LogKeeping, APsKeepsNoLogUntilAskedAndAKeptLogIsBounded) {
  PixelSurface surface(8, 8);
  HPS hps = KvCreatePS(surface);
  GpiSavePS(hps);
  GpiQueryColor(hps);
  EXPECT_TRUE(KvCallLog(hps).empty()) << "a new PS keeps no log";
  // Calls made while no log is kept do not count as dropped.
  EXPECT_EQ(KvCallLogDropped(hps), 0u);

  ASSERT_EQ(KvKeepCallLog(hps, 2), GPI_OK);
  GpiQueryColor(hps);
  GpiQueryLineType(hps);
  GpiSavePS(hps);
  GpiQueryClipRegion(hps);
  // A full log keeps its oldest lines: with a limit of 2, the first two calls stay and the last
  // two are only counted.
  EXPECT_EQ(KvCallLog(hps), (Lines{"GpiQueryColor", "GpiQueryLineType"}));
  EXPECT_EQ(KvCallLogDropped(hps), 2u);
  KvClearCallLog(hps);
  EXPECT_EQ(KvCallLogDropped(hps), 0u);
  GpiQueryColor(hps);
  EXPECT_EQ(KvCallLog(hps), Lines{"GpiQueryColor"}) << "still kept after a clear";

  // A limit of 0 discards the lines already kept and stops logging.
  ASSERT_EQ(KvKeepCallLog(hps, 0), GPI_OK);
  EXPECT_TRUE(KvCallLog(hps).empty());
  GpiQueryColor(hps);
  EXPECT_TRUE(KvCallLog(hps).empty()) << "stopped";

  // No log holds more than kMaxCallLogLines, whatever it is given.
  ASSERT_EQ(KvKeepCallLog(hps, 2 * kMaxCallLogLines), GPI_OK);
  // The loop makes one call more than kMaxCallLogLines, so exactly one is dropped if the doubled
  // limit was cut down to the maximum.
  for (std::size_t i = 0; i <= kMaxCallLogLines; ++i)
    GpiQueryColor(hps);
  EXPECT_EQ(KvCallLog(hps).size(), kMaxCallLogLines);
  EXPECT_EQ(KvCallLogDropped(hps), 1u);

  ASSERT_EQ(KvDestroyPS(hps), GPI_OK);
  EXPECT_EQ(KvKeepCallLog(hps, 10), GPI_ERROR);
  EXPECT_EQ(KvCallLogDropped(hps), 0u);
}

} // namespace
