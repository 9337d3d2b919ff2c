//===- pm/Surface.cpp - PixelSurface --------------------------------------===//
#include "pm/Surface.h"

#include "support/Limits.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {
constexpr std::uint32_t kRgbMask = 0x00FFFFFF;
/// Pixels of a row written one by one before it is widened by copies.
constexpr std::size_t kFillSeedPixels = 8;
/// Rows narrower than this are filled by stores, not copies: a call to
/// memcpy costs more than a short row's stores.
constexpr std::size_t kShortRowPixels = 64;
/// What every surface holds, together; at most kMaxPixelsAtOnce. One thread
/// draws (docs/ARCHITECTURE.md), so a plain count.
std::int64_t gPixelsHeld = 0;
} // namespace

PixelSurface::PixelSurface(int width, int height, std::uint32_t background) {
  if (width < 0 || height < 0)
    throw std::invalid_argument("PixelSurface: negative size");
  if (std::int64_t(width) * std::int64_t(height) > kMaxSurfacePixels)
    throw std::length_error("PixelSurface: more than 2^" + std::to_string(kMaxSurfacePixelsLog2) +
                            " pixels");
  fWidth = width;
  fHeight = height;
  fBackground = background & kRgbMask;
}

PixelSurface::PixelSurface(const PixelSurface& other)
    : fWidth(other.fWidth), fHeight(other.fHeight), fBackground(other.fBackground) {
  if (other.fPixels.empty())
    return;
  TakePixels(fBackground);
  fPixels = other.fPixels;
}

PixelSurface::PixelSurface(PixelSurface&& other) noexcept
    : fWidth(other.fWidth), fHeight(other.fHeight), fBackground(other.fBackground),
      fPixels(std::move(other.fPixels)) {
  other.fPixels.clear(); // the count moves with the pixels
}

PixelSurface& PixelSurface::operator=(PixelSurface other) noexcept {
  std::swap(fWidth, other.fWidth);
  std::swap(fHeight, other.fHeight);
  std::swap(fBackground, other.fBackground);
  fPixels.swap(other.fPixels);
  return *this;
}

void PixelSurface::TakePixels(std::uint32_t colour) const {
  const std::int64_t count = std::int64_t(fWidth) * std::int64_t(fHeight);
  if (gPixelsHeld + count > kMaxPixelsAtOnce)
    throw std::length_error("too many pixels at once: drawing a " + std::to_string(fWidth) + "x" +
                            std::to_string(fHeight) + " window would hold more than " +
                            std::to_string(kMaxPixelsAtOnce) + " pixels");
  fPixels.assign(std::size_t(count), colour & kRgbMask);
  gPixelsHeld += count;
}

void PixelSurface::Discard() {
  gPixelsHeld -= std::int64_t(fPixels.size());
  std::vector<std::uint32_t>().swap(fPixels);
}

std::int64_t PixelSurface::PixelsHeld() { return gPixelsHeld; }

bool PixelSurface::operator==(const PixelSurface& other) const {
  if (fWidth != other.fWidth || fHeight != other.fHeight)
    return false;
  if (fPixels.empty() && other.fPixels.empty())
    return fBackground == other.fBackground || fWidth == 0 || fHeight == 0;
  return Pixels() == other.Pixels();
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

void PixelSurface::Fill(std::uint32_t colour) {
  if (fPixels.empty()) {
    Hold(colour); // taken as that colour: no second pass
    return;
  }
  FillBox(0, 0, fWidth, fHeight, colour);
}

namespace {

/// Sets `count` pixels from `first` to `colour`, four a store: for rows too
/// short for a call to memcpy to pay. The last store ends at the row's end,
/// overlapping the one before when `count` is no multiple of 4, so no row
/// ends in a loop of single pixels.
void FillShortRow(std::uint32_t* first, std::size_t count, std::uint32_t colour) {
  if (count < 4) {
    for (std::size_t n = 0; n < count; ++n)
      first[n] = colour;
    return;
  }
  typedef std::uint32_t Four __attribute__((vector_size(16), aligned(4)));
  const Four four = {colour, colour, colour, colour};
  for (std::size_t n = 0; n < count - 4; n += 4)
    *reinterpret_cast<Four*>(first + n) = four;
  *reinterpret_cast<Four*>(first + count - 4) = four;
}

} // namespace

void PixelSurface::FillBox(int x0, int y0, int x1, int y1, std::uint32_t colour) {
  assert(0 <= x0 && x1 <= fWidth && 0 <= y0 && y1 <= fHeight && "the box lies on the surface");
  if (x0 >= x1 || y0 >= y1)
    return;
  const std::size_t width = std::size_t(x1 - x0);
  if (width < kShortRowPixels) {
    std::uint32_t* row = Row(y0) + x0;
    for (int y = y0; y < y1; ++y, row += fWidth)
      FillShortRow(row, width, colour & kRgbMask);
    return;
  }
  // The first row: a few pixels, then doubled by copies; every other row is
  // a copy of the first.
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
