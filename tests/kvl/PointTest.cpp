// Points: window coordinates as the framework's fixed-point ones.

#include "kvl/KVLEvent.h"

#include <gtest/gtest.h>

namespace {

TEST(PointTest, WholeNumbersBecomeFixedPoint) {
  const struct {
    POINTL in;
    KVLCoordinate x, y;
  } cases[] = {{{0, 0}, 0, 0}, {{2, 3}, 131072, 196608}, {{-1, 1}, -65536, 65536}};
  for (const auto& c : cases) {
    KVLPoint point(c.in);
    EXPECT_EQ(point.x, c.x);
    EXPECT_EQ(point.y, c.y);
  }
}

} // namespace
