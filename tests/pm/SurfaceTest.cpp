//===- tests/pm/SurfaceTest.cpp - Pixels held only while drawn into -------===//
#include "pm/Surface.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// A surface holds its pixels from the first read or drawing until Discard
// or its end; every surface's pixels count against one bound, copies
// included, and a move hands its count on.
TEST(SurfaceTest, HoldsPixelsOnlyFromTheFirstDrawingUntilDiscarded) {
  const std::int64_t before = PixelSurface::PixelsHeld();
  {
    PixelSurface surface(100, 50, PixelSurface::kBlack);
    EXPECT_EQ(PixelSurface::PixelsHeld(), before) << "made, nothing drawn";
    EXPECT_EQ(surface, PixelSurface(100, 50, PixelSurface::kBlack));
    EXPECT_NE(surface, PixelSurface(100, 50, PixelSurface::kWhite));
    EXPECT_EQ(surface.Pixel(99, 49), PixelSurface::kBlack);
    EXPECT_EQ(PixelSurface::PixelsHeld(), before + 5000);

    surface.SetPixel(3, 4, 0x123456);
    PixelSurface copy = surface;
    EXPECT_EQ(PixelSurface::PixelsHeld(), before + 10000);
    EXPECT_EQ(copy.Pixel(3, 4), 0x123456u);
    PixelSurface moved = std::move(copy);
    EXPECT_EQ(PixelSurface::PixelsHeld(), before + 10000);
    EXPECT_EQ(moved, surface);

    surface.Discard();
    EXPECT_EQ(PixelSurface::PixelsHeld(), before + 5000);
    EXPECT_EQ(surface.Pixel(3, 4), PixelSurface::kBlack) << "discarded pixels are the background";
    surface.Discard();
    surface.Fill(0x00FF00);
    EXPECT_EQ(surface.Row(49)[99], 0x00FF00u);
    moved = surface;
    EXPECT_EQ(PixelSurface::PixelsHeld(), before + 10000);
  }
  EXPECT_EQ(PixelSurface::PixelsHeld(), before) << "every surface gave its pixels back";
}

} // namespace
