//===- pm/Surface.cpp - PixelSurface --------------------------------------===//
#include "pm/Surface.h"

#include "support/Limits.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <stdexcept>

namespace {
constexpr std::uint32_t kRgbMask = 0x00FFFFFF;
/// Pixels of a row written one by one before it is widened by copies.
constexpr std::size_t kFillSeedPixels = 8;
} // namespace

PixelSurface::PixelSurface(int width, int height, std::uint32_t background) {
  if (width < 0 || height < 0)
    throw std::invalid_argument("PixelSurface: negative size");
  if (std::int64_t(width) * std::int64_t(height) > kMaxSurfacePixels)
    throw std::length_error("PixelSurface: more than 2^" + std::to_string(kMaxSurfacePixelsLog2) +
                            " pixels");
  fWidth = width;
  fHeight = height;
  fPixels.assign(std::size_t(width) * std::size_t(height), background & kRgbMask);
}

std::uint32_t PixelSurface::Pixel(int x, int y) const {
  if (!Contains(x, y))
    throw std::out_of_range("PixelSurface::Pixel: (" + std::to_string(x) + "," + std::to_string(y) +
                            ") is outside the surface");
  return Row(y)[x];
}

void PixelSurface::SetPixel(int x, int y, std::uint32_t colour) {
  if (!Contains(x, y))
    throw std::out_of_range("PixelSurface::SetPixel: (" + std::to_string(x) + "," +
                            std::to_string(y) + ") is outside the surface");
  Row(y)[x] = colour & kRgbMask;
}

void PixelSurface::Fill(std::uint32_t colour) { FillBox(0, 0, fWidth, fHeight, colour); }

void PixelSurface::FillBox(int x0, int y0, int x1, int y1, std::uint32_t colour) {
  assert(0 <= x0 && x1 <= fWidth && 0 <= y0 && y1 <= fHeight && "the box lies on the surface");
  if (x0 >= x1 || y0 >= y1)
    return;
  // The first row: a few pixels, then doubled by copies; every other row is
  // a copy of the first.
  const std::size_t width = std::size_t(x1 - x0);
  std::uint32_t* firstRow = Row(y0) + x0;
  std::size_t filled = std::min(width, kFillSeedPixels);
  std::fill_n(firstRow, filled, colour & kRgbMask);
  while (filled < width) {
    const std::size_t copied = std::min(filled, width - filled);
    std::memcpy(firstRow + filled, firstRow, copied * sizeof *firstRow);
    filled += copied;
  }
  for (int y = y0 + 1; y < y1; ++y)
    std::memcpy(Row(y) + x0, firstRow, width * sizeof *firstRow);
}
