//===- tests/viewer/SelectionBoxTest.cpp - The selection's geometry -------===//
//
// The viewer's selection without a desktop: what a press takes hold of,
// what a drag asks for, and the pixels it draws, on the box [20,60) x
// [10,40) of a window (handles centred on columns 20, 39, 59 and rows 10,
// 24, 39).
//
//===----------------------------------------------------------------------===//

#include "view/Selection.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

// Found by the optional's comparison: SelectionChange is in the global
// namespace.
bool operator==(const SelectionChange& a, const SelectionChange& b) {
  return a.grip == b.grip && a.shift.x == b.shift.x && a.shift.y == b.shift.y &&
         a.size.width == b.size.width && a.size.height == b.size.height;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in SelectionChange's
// namespace; without it a failed comparison prints raw bytes.
void PrintTo(const SelectionChange& c, std::ostream* out) {
  *out << "grip " << int(c.grip) << " shift " << c.shift.x << "," << c.shift.y << " size "
       << c.size.width << "x" << c.size.height;
}

namespace {

// Order is left, bottom, right, top, with y growing upwards. Right and top are exclusive, so the
// last column is 59 and the last row 39, which is where the far handles are centred.
constexpr RECTL kBox{20, 10, 60, 40};

Selection selected() {
  Selection selection;
  selection.Select("main", "box", kBox);
  selection.CheckInvariants();
  return selection;
}

// One press and the grip it should find; nullopt means the point hits neither a handle nor the
// body.
struct GripCase {
  POINTL at;
  std::optional<Grip> grip;
};

TEST(SelectionBoxTest, APressTakesTheHandleUnderItThenTheBody) {
  // A handle reaches two pixels each way from its centre, even outside the box: 61,41 is still the
  // top right one (59+2, 39+2), while 62,41 misses by a column. 30,40 misses because the top edge
  // is exclusive and the top handle spans only columns 37 to 41.
  const GripCase cases[] = {
      {{20, 10}, Grip::kBottomLeft},  {{18, 8}, Grip::kBottomLeft}, {{61, 41}, Grip::kTopRight},
      {{59, 12}, Grip::kBottomRight}, {{22, 37}, Grip::kTopLeft},   {{20, 24}, Grip::kLeft},
      {{57, 26}, Grip::kRight},       {{39, 10}, Grip::kBottom},    {{41, 41}, Grip::kTop},
      {{30, 20}, Grip::kBody},        {{21, 15}, Grip::kBody},      {{62, 41}, std::nullopt},
      {{17, 24}, std::nullopt},       {{30, 40}, std::nullopt},
  };
  const Selection selection = selected();
  for (const GripCase& c : cases)
    EXPECT_EQ(selection.GripAt(c.at), c.grip) << c.at.x << "," << c.at.y;
  EXPECT_EQ(Selection().GripAt({30, 20}), std::nullopt) << "nothing selected";
}

struct DragCase {
  const char* name;
  Grip grip;
  POINTL from, to;
  // The shift is how far the box's origin moves, but the size is the whole new size, not a
  // difference; nullopt means the drag asks for nothing.
  std::optional<SelectionChange> change;
};

TEST(SelectionBoxTest, ADragAsksForTheBoxItsGripMade) {
  // An edge grip ignores the other axis and leaves at least one pixel. Dragging left from 20 to
  // 120 would shift by 100, but the shift stops at 39, leaving width 40-39 = 1.
  const DragCase cases[] = {
      {"BodyMoves", Grip::kBody, {30, 20}, {45, 15}, {{Grip::kBody, {15, -5}, {40, 30}}}},
      {"LeftEdgeKeepsTheRight", Grip::kLeft, {20, 24}, {30, 0}, {{Grip::kLeft, {10, 0}, {30, 30}}}},
      {"LeftEdgeStopsShortOfTheRight",
       Grip::kLeft,
       {20, 24},
       {120, 24},
       {{Grip::kLeft, {39, 0}, {1, 30}}}},
      {"TopRightGrowsFromTheOrigin",
       Grip::kTopRight,
       {59, 39},
       {64, 45},
       {{Grip::kTopRight, {0, 0}, {45, 36}}}},
      {"BottomLeftMovesTheOrigin",
       Grip::kBottomLeft,
       {20, 10},
       {15, 5},
       {{Grip::kBottomLeft, {-5, -5}, {45, 35}}}},
      {"TopStopsShortOfTheBottom",
       Grip::kTop,
       {39, 39},
       {39, -50},
       {{Grip::kTop, {0, 0}, {40, 1}}}},
      {"LetGoWhereItBegan", Grip::kRight, {59, 24}, {59, 24}, std::nullopt},
  };
  for (const DragCase& c : cases) {
    Selection selection = selected();
    selection.BeginDrag(c.grip, c.from);
    // For LetGoWhereItBegan this detour would leave a width of 43 if it counted.
    selection.DragTo({c.from.x + 3, c.from.y + 3}); // only the last point counts
    selection.DragTo(c.to);
    selection.CheckInvariants();
    EXPECT_EQ(selection.FinishDrag(), c.change) << c.name;
    EXPECT_FALSE(selection.IsDragging()) << c.name;
    EXPECT_EQ(selection.ShownBox().xLeft, kBox.xLeft)
        << c.name << ": shown as before until followed";
    selection.CheckInvariants();
  }
}

TEST(SelectionBoxTest, EscapeGivesTheDragUpAndAFollowWaitsForItsEnd) {
  Selection selection = selected();
  selection.BeginDrag(Grip::kBody, {30, 20});
  selection.DragTo({50, 20});
  selection.Follow({0, 0, 5, 5}); // an undo elsewhere: the drag keeps its box
  // The body was dragged 20 to the right, so the left edge shows at 20+20, not at the followed
  // box's 0.
  EXPECT_EQ(selection.ShownBox().xLeft, 40);
  selection.CancelDrag();
  EXPECT_EQ(selection.FinishDrag(), std::nullopt);
  // Cancelling returns to the box from before the drag; the Follow made meanwhile is not applied
  // afterwards, so it is repeated below.
  EXPECT_EQ(selection.ShownBox().xRight, kBox.xRight);
  selection.Follow({0, 0, 5, 5});
  EXPECT_EQ(selection.GripAt({30, 20}), std::nullopt) << "the box followed";
  selection.CheckInvariants();
}

/// A window's pixels with the outline and the eight handles of kBox painted
/// one pixel at a time.
PixelSurface expectedDrawing(int width, int height) {
  PixelSurface pixels(width, height);
  auto paint = [&](LONG x, LONG y) {
    // Clips to the window: at 50x38 the right handles (columns 57 to 61) vanish and only row 37 of
    // the upper ones remains.
    if (pixels.Contains(int(x), int(y)))
      pixels.SetPixel(int(x), int(y), kSelectionColour);
  };
  for (LONG x = kBox.xLeft; x < kBox.xRight; ++x)
    for (LONG y = kBox.yBottom; y < kBox.yTop; ++y)
      if (x == kBox.xLeft || x == kBox.xRight - 1 || y == kBox.yBottom || y == kBox.yTop - 1)
        paint(x, y);
  // These centres are worked out by hand from kBox and must change with it.
  for (LONG column : {20, 39, 59})
    for (LONG row : {10, 24, 39})
      if (column != 39 || row != 24) // no handle in the middle
        for (LONG x = column - 2; x <= column + 2; ++x)
          for (LONG y = row - 2; y <= row + 2; ++y)
            paint(x, y);
  return pixels;
}

TEST(SelectionBoxTest, DrawsTheOutlineAndEightHandlesCutToTheWindow) {
  const Selection selection = selected();
  // The first size holds every handle whole, as they reach 61,41; the second cuts through the box.
  for (auto [width, height] : {std::pair{80, 50}, std::pair{50, 38}}) {
    PixelSurface drawn(width, height);
    selection.Draw(drawn);
    EXPECT_EQ(drawn, expectedDrawing(width, height)) << width << "x" << height;
  }
  PixelSurface untouched(80, 50);
  Selection().Draw(untouched);
  EXPECT_EQ(untouched, PixelSurface(80, 50));
}

} // namespace
