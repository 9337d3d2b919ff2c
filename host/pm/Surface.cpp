//===- pm/Surface.cpp - PixelSurface --------------------------------------===//
#include "pm/Surface.h"

#include <algorithm>
#include <stdexcept>

namespace {
constexpr std::uint32_t kRgbMask = 0x00FFFFFF;
constexpr std::int64_t kMaxPixels = std::int64_t(1) << 28;
} // namespace

PixelSurface::PixelSurface(int width, int height, std::uint32_t background) {
  if (width < 0 || height < 0)
    throw std::invalid_argument("PixelSurface: negative size");
  if (std::int64_t(width) * std::int64_t(height) > kMaxPixels)
    throw std::length_error("PixelSurface: more than 2^28 pixels");
  fWidth = width;
  fHeight = height;
  fPixels.assign(std::size_t(width) * std::size_t(height), background & kRgbMask);
}

std::uint32_t PixelSurface::Pixel(int x, int y) const {
  if (!Contains(x, y))
    throw std::out_of_range("PixelSurface::Pixel: (" + std::to_string(x) + "," +
                            std::to_string(y) + ") is outside the surface");
  return Row(y)[x];
}

void PixelSurface::SetPixel(int x, int y, std::uint32_t colour) {
  if (!Contains(x, y))
    throw std::out_of_range("PixelSurface::SetPixel: (" + std::to_string(x) + "," +
                            std::to_string(y) + ") is outside the surface");
  Row(y)[x] = colour & kRgbMask;
}

void PixelSurface::Fill(std::uint32_t colour) {
  std::fill(fPixels.begin(), fPixels.end(), colour & kRgbMask);
}
