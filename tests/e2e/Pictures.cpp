//===- tests/e2e/Pictures.cpp - What a drawn window must look like --------===//

#include "Pictures.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace e2e {

namespace {

// The spacing of the hatch lines, counted along a row or a column of pixels.
constexpr int kHatchStep = 32;
/// Dash-double-dot: 8 on, 3 off, 1 on, 3 off, 1 on, 3 off.
constexpr double kLeastInk = 0.4, kMostInk = 0.7;

// Skips the leading '#', so "#1BDD6A" gives 0x1BDD6A. An empty string, or one without hex digits
// after the first character, throws.
std::uint32_t colourValue(const std::string& hex) {
  return static_cast<std::uint32_t>(std::stoul(hex.substr(1), nullptr, 16));
}

/// The topmost painted frame at window pixel (x, y), or null.
const FrameRow* frameAt(const std::vector<FrameRow>& frames, int x, int y) {
  // Goes from the back because later rows lie on top of earlier ones. The right and top edges are
  // exclusive: a frame at x 10 with width 80 covers 10 to 89. The pointer returned refers into the
  // caller's vector.
  for (auto row = frames.rbegin(); row != frames.rend(); ++row)
    if (row->Painted() && x >= row->x && x < row->x + row->width && y >= row->y &&
        y < row->y + row->height)
      return &*row;
  return nullptr;
}

// Tally for one frame: the pixels seen on its hatch lines, and how many of those are black.
struct Ink {
  int onLine = 0;
  int black = 0;
};

/// Paints a band `width` pixels wide just inside the edge of the box
/// (left, bottom) to (right, top), exclusive, cut to the picture.
void band(PixelSurface& picture, int left, int bottom, int right, int top, int width,
          std::uint32_t colour) {
  // The box is cut before the band is measured, so a box reaching past the picture still gets a
  // band along the picture's edge. With left at -5 and a width of 2, columns 0 and 1 are painted.
  right = std::min(right, picture.Width());
  top = std::min(top, picture.Height());
  left = std::max(left, 0);
  bottom = std::max(bottom, 0);
  for (int y = bottom; y < top; ++y)
    for (int x = left; x < right; ++x)
      if (x < left + width || x >= right - width || y < bottom + width || y >= top - width)
        picture.SetPixel(x, y, colour);
}

} // namespace

// Takes the picture by value and paints on that copy, leaving the caller's as it was. The root
// frame gets no grey border, but it does get the blue one when it is the active frame. A name that
// matches no row adds no blue.
PixelSurface WithAdornments(PixelSurface plain, const std::vector<FrameRow>& frames,
                            const std::string& activeFrame) {
  const auto bandInside = [&](const WindowRect& r, int width, std::uint32_t colour) {
    if (r.left < r.right)
      band(plain, r.left, r.bottom, r.right, r.top, width, colour);
  };
  for (const FrameRow& row : frames)
    if (!row.root)
      bandInside(row.visible, 1, 0x808080);
  // A second pass, so that the blue band lies over every grey one, including those of frames later
  // in the list.
  for (const FrameRow& row : frames)
    if (row.name == activeFrame)
      bandInside(row.visible, 2, 0x1E90FF);
  return plain;
}

::testing::AssertionResult ShowsVisiblePart(const PixelSurface& picture, const FrameRow& frame) {
  const WindowRect& shown = frame.visible;
  // An empty area would otherwise pass, having no pixel that could be wrong.
  if (shown.left >= shown.right)
    return ::testing::AssertionFailure() << "frame " << frame.name << " shows nowhere";
  PixelSurface part(shown.right - shown.left, shown.top - shown.bottom);
  for (int y = 0; y < part.Height(); ++y)
    for (int x = 0; x < part.Width(); ++x)
      part.SetPixel(x, y, picture.Pixel(shown.left + x, shown.bottom + y));
  FrameRow placed = frame; // its origin where the part's picture has it
  // ShowsFrames measures both the fill and the hatch from the frame's origin, so the origin moves
  // along with the cut. With the box at 10 and its visible part starting at 30, x becomes -20, and
  // column 0 of the part is rightly 20 pixels into the frame.
  placed.x = frame.box.left - shown.left;
  placed.y = frame.box.bottom - shown.bottom;
  return ShowsFrames(part, {placed});
}

::testing::AssertionResult ShowsFrames(const PixelSurface& picture,
                                       const std::vector<FrameRow>& frames) {
  std::map<std::string, Ink> ink;
  int wrong = 0;
  std::ostringstream firstWrong;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      std::uint32_t pixel = picture.Pixel(x, y);
      const FrameRow* row = frameAt(frames, x, y);
      std::uint32_t fill = row ? colourValue(row->colour) : PixelSurface::kWhite;
      // Zero on a hatch line. The remainder of a negative number is negative in C++, so the step
      // is added before the second remainder: 3 right and 1 up of the origin gives -2, then 30.
      // Outside all frames the value is 16, halfway between lines, so only white is accepted
      // there.
      int phase = row ? (((y - row->y) - (x - row->x)) % kHatchStep + kHatchStep) % kHatchStep : 16;
      bool ok = pixel == fill;
      // On a line both the fill and black are right, as the line is dashed; the share of black is
      // judged at the end.
      if (phase == 0) {
        Ink& counts = ink[row->name];
        ++counts.onLine;
        counts.black += pixel == PixelSurface::kBlack;
        ok = ok || pixel == PixelSurface::kBlack;
      } else if (phase == 1 || phase == kHatchStep - 1) {
        ok = ok || pixel == PixelSurface::kBlack; // a line may round to its neighbour
      }
      // The count goes up for each wrong pixel, but only the first is described.
      if (!ok && wrong++ == 0)
        firstWrong << "pixel (" << x << "," << y << ") is " << std::hex << pixel << ", expected "
                   << fill << (row ? " of frame " + row->name : " (white)");
    }
  }
  if (wrong)
    return ::testing::AssertionFailure()
           << wrong << " pixels wrong; the first: " << firstWrong.str();
  // A frame has an entry only if one of its line pixels was seen, so the division below is never
  // by zero. A frame wholly covered by others is not judged.
  for (const auto& [name, counts] : ink) {
    double share = double(counts.black) / counts.onLine;
    // The pattern is black for 10 pixels in 19, a share of about 0.53, well inside the limits; a
    // solid line (1.0) or a missing one (0) falls outside. Under 100 pixels the share is not
    // judged, since a few short pieces may fall mostly on dashes or on gaps.
    if (counts.onLine >= 100 && (share < kLeastInk || share > kMostInk))
      return ::testing::AssertionFailure()
             << "frame " << name << ": " << counts.black << " of " << counts.onLine
             << " pixels on its hatch lines are black, not a dash-double-dot";
  }
  return ::testing::AssertionSuccess();
}

} // namespace e2e
