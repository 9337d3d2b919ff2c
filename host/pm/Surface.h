//===- pm/Surface.h - The pixels that the graphics layer draws into -------===//
///
/// \file
/// A PixelSurface is a plain block of 32-bit pixels, 0x00RRGGBB, that a
/// presentation space (see pm/Gpi.h) draws into, plus reading and writing it
/// as a PNG file.
///
/// Coordinates follow PM: x grows to the right and y grows UPWARD, so row 0
/// of the surface is its BOTTOM row and (0, 0) is the bottom-left pixel. The
/// PNG functions flip the rows to and from PNG order (top row first).
///
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

/// Width x height pixels, each 0x00RRGGBB (the top byte is always 0: every
/// colour that goes in is masked with 0x00FFFFFF). Row-major, row 0 at the
/// bottom. A surface of 0 x 0 is allowed (and is what the default constructor
/// makes); more than 2^28 pixels is refused.
///
/// The pixels take memory only once something reads or draws them (Row,
/// Pixels, Pixel, SetPixel, Fill, FillBox); until then, and again after
/// Discard, every pixel is the background. Taking them raises
/// std::length_error when all surfaces would then hold more than 2^29
/// pixels (2 GiB): a document of many large windows is drawn one window
/// after another, never holding them all.
///
/// A presentation space made on a surface keeps a pointer to it: the surface
/// must not be moved, assigned to or destroyed while a PS is attached to it.
class PixelSurface {
public:
  static constexpr std::uint32_t kWhite = 0x00FFFFFF;
  static constexpr std::uint32_t kBlack = 0x00000000;

  PixelSurface() = default;
  /// Raises std::invalid_argument for a negative size and std::length_error
  /// for more than 2^28 pixels. Takes no memory for the pixels yet.
  PixelSurface(int width, int height, std::uint32_t background = kWhite);
  PixelSurface(const PixelSurface& other);
  PixelSurface(PixelSurface&& other) noexcept;
  PixelSurface& operator=(PixelSurface other) noexcept;
  ~PixelSurface() { Discard(); }

  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < fWidth && y < fHeight; }

  /// The pixel at (x, y), y counted from the bottom. Raises std::out_of_range
  /// outside the surface.
  std::uint32_t Pixel(int x, int y) const;
  /// Raises std::out_of_range outside the surface.
  void SetPixel(int x, int y, std::uint32_t colour);
  /// Sets every pixel to `colour`.
  void Fill(std::uint32_t colour);
  /// Sets the pixels x0 <= x < x1, y0 <= y < y1 to `colour`; the box must
  /// lie on the surface (nothing for an empty one). Rows are filled by
  /// memcpy, which the C library vectorises whatever the build type; rows
  /// shorter than 64 pixels by 16-byte stores, cheaper than the calls.
  void FillBox(int x0, int y0, int x1, int y1, std::uint32_t colour);
  /// Gives the pixels' memory back: every pixel is the background again.
  void Discard();

  /// Row y (0 = bottom), Width() pixels; no bounds check.
  std::uint32_t* Row(int y) {
    Hold();
    return fPixels.data() + std::size_t(y) * std::size_t(fWidth);
  }
  const std::uint32_t* Row(int y) const {
    Hold();
    return fPixels.data() + std::size_t(y) * std::size_t(fWidth);
  }
  /// All pixels, row 0 (bottom) first.
  const std::vector<std::uint32_t>& Pixels() const {
    Hold();
    return fPixels;
  }

  /// The same size and the same pixels.
  bool operator==(const PixelSurface& other) const;

  /// The pixels all surfaces hold now.
  static std::int64_t PixelsHeld();

private:
  /// Takes the pixels' memory, each pixel `colour`, unless held already.
  void Hold() const { Hold(fBackground); }
  void Hold(std::uint32_t colour) const {
    if (fPixels.empty() && fWidth > 0 && fHeight > 0)
      TakePixels(colour);
  }
  void TakePixels(std::uint32_t colour) const;

  int fWidth = 0;
  int fHeight = 0;
  std::uint32_t fBackground = kWhite;
  mutable std::vector<std::uint32_t> fPixels; ///< empty until held
};

/// Writes `surface` to `path` as an 8-bit RGB PNG (no alpha), top row first,
/// so the surface's pixel (0, 0) is the first pixel of the LAST PNG row.
/// The file is written through an AtomicFile (support/AtomicFile.h): whole,
/// or not at all; a symbolic link at `path` is followed. Only a new file or
/// an existing PNG is replaced: any other file (a document, say) is kept
/// and the write raises "refusing to overwrite, not a PNG file". On any
/// failure std::runtime_error is raised with a message
/// "<path>: cannot write the picture: <reason>" (e.g. the errno text when the directory
/// does not exist). An empty (0-pixel) surface cannot be written.
void KvWritePNG(const PixelSurface& surface, const std::string& path);

/// Writes `surface` as KvWritePNG does, but into the open stream `out` (for
/// example standard output), and flushes it. Raises std::runtime_error
/// "<name>: cannot write the picture: <reason>" when the surface is empty, libpng fails
/// or the stream cannot be written; what was written before stays written.
void KvWritePNGTo(const PixelSurface& surface, FILE* out, const std::string& name);

/// Reads a PNG into a surface, flipping rows so that the last PNG row becomes
/// row 0. 8-bit RGB and RGBA are the expected inputs; other PNG formats
/// (grey, palette, 16-bit) are converted to 8-bit RGB by libpng. Alpha is
/// dropped (the colour channels are taken as they are). Raises
/// std::runtime_error "<path>: cannot read the picture: <reason>" when the file cannot be
/// opened, is not a PNG, is damaged, or has more than 2^28 pixels.
PixelSurface KvReadPNG(const std::string& path);
