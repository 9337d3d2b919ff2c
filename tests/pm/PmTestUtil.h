//===- tests/pm/PmTestUtil.h - Helpers for the graphics-layer tests -------===//
#pragma once

#include "pm/GpiHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace pmtest {

inline constexpr std::uint32_t kWhite = 0xFFFFFF;
inline constexpr std::uint32_t kBlack = 0x000000;

/// A surface and a PS on it, destroyed after the test.
class PsTest : public ::testing::Test {
protected:
  explicit PsTest(int w = 64, int h = 48) : surface(w, h) {}
  void SetUp() override {
    hps = KvCreatePS(surface);
    ASSERT_NE(hps, NULLHANDLE);
  }
  void TearDown() override {
    if (hps != NULLHANDLE)
      KvDestroyPS(hps);
  }

  void Move(LONG x, LONG y) {
    POINTL p{x, y};
    ASSERT_EQ(GpiMove(hps, &p), GPI_OK);
  }
  void Line(LONG x, LONG y) {
    POINTL p{x, y};
    ASSERT_EQ(GpiLine(hps, &p), GPI_OK);
  }
  void Box(LONG control, LONG x, LONG y) {
    POINTL p{x, y};
    ASSERT_EQ(GpiBox(hps, control, &p, 0, 0), GPI_OK);
  }
  void Colour(LONG c) { ASSERT_EQ(GpiSetColor(hps, c), GPI_OK); }

  /// Number of pixels of colour c.
  int Count(std::uint32_t c) const {
    int n = 0;
    for (std::uint32_t p : surface.Pixels())
      n += p == c;
    return n;
  }
  /// Bounding box (inclusive) of the pixels that are not white; false if none.
  bool InkBounds(int& x0, int& y0, int& x1, int& y1) const {
    x0 = y0 = 1 << 30;
    x1 = y1 = -1;
    for (int y = 0; y < surface.Height(); ++y)
      for (int x = 0; x < surface.Width(); ++x)
        if (surface.Pixel(x, y) != kWhite) {
          x0 = std::min(x0, x);
          y0 = std::min(y0, y);
          x1 = std::max(x1, x);
          y1 = std::max(y1, y);
        }
    return x1 >= 0;
  }

  PixelSurface surface;
  HPS hps = NULLHANDLE;
};

inline MATRIXLF Matrix(double sx, double sy, LONG tx, LONG ty) {
  return MATRIXLF{FIXED(sx * 65536), 0, 0, 0, FIXED(sy * 65536), 0, tx, ty, 1};
}

} // namespace pmtest
