//===- pm/Png.cpp - PixelSurface to and from PNG files --------------------===//
///
/// \file
/// Writing uses libpng's full API, which lets the filter and the zlib level
/// be chosen (kPngFilter, kZlibLevel); it reports errors by longjmp, so the
/// one function that calls it holds only trivially destructible objects.
/// Reading uses the simplified API (png_image), which reports errors through
/// png_image::message instead.
///
//===----------------------------------------------------------------------===//
#include "pm/Surface.h"
#include "support/Limits.h"

#include "support/AtomicFile.h"
#include "support/ScopeExit.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

/// Raises "PATH: WHAT: WHY", a message the person who named the path can
/// read: `what` says what could not be done ("cannot write the picture").
[[noreturn]] void Fail(const char* what, const std::string& path, const std::string& why) {
  throw std::runtime_error(path + ": " + what + ": " + why);
}

constexpr const char* kCannotWrite = "cannot write the picture";

/// Why the file at `path` may not be replaced by a picture; "" when it may:
/// there is none, or it is a PNG.
std::string ReasonToKeep(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found)
    return "";
  if (status.type() != std::filesystem::file_type::regular)
    return "refusing to overwrite, not a regular file";
  std::array<png_byte, 8> signature{};
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(signature.data()), signature.size());
  if (in.gcount() != 8 || png_sig_cmp(signature.data(), 0, 8) != 0)
    return "refusing to overwrite, not a PNG file";
  return "";
}

// Chosen by measurement on the pictures parts draw (flat colours crossed by
// thin lines), against libpng's defaults (an adaptive search over the five
// filters on every row, zlib level 6): no filter with zlib level 7 encodes a
// 1920x1080 window in about half the time and into a file 2% to 16% smaller,
// small windows included. No filter at level 6 is as fast but grows some
// small pictures; level 8 is smaller still but takes two thirds of the
// defaults' time; Z_RLE and levels 1 to 3 make files two to fifty times larger.
constexpr int kPngFilter = PNG_FILTER_NONE;
constexpr int kZlibLevel = 7;

/// Where libpng's error handler leaves its message.
struct PngError {
  char message[256] = "";
};

[[noreturn]] void stopWithError(png_structp png, png_const_charp message) {
  auto* error = static_cast<PngError*>(png_get_error_ptr(png));
  std::snprintf(error->message, sizeof error->message, "%s", message);
  png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

/// One surface row as 8-bit RGB.
void toRgb(const std::uint32_t* pixels, int width, png_byte* rgb) {
  for (int x = 0; x < width; ++x) {
    rgb[3 * x + 0] = png_byte(pixels[x] >> 16);
    rgb[3 * x + 1] = png_byte(pixels[x] >> 8);
    rgb[3 * x + 2] = png_byte(pixels[x]);
  }
}

/// Has libpng write the surface into `out`, top row first, each row through
/// `row` (3 bytes per pixel). False when libpng stopped with an error: it
/// leaves by longjmp, so nothing here may need a destructor.
bool writeRows(png_structp png, png_infop info, FILE* out, const PixelSurface& surface,
               png_byte* row) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  const int width = surface.Width(), height = surface.Height();
  png_init_io(png, out);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, kPngFilter);
  png_set_compression_level(png, kZlibLevel);
  png_write_info(png, info);
  for (int r = 0; r < height; ++r) {
    toRgb(surface.Row(height - 1 - r), width, row);
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

/// Encodes `surface` into `out`; raises naming `path` when libpng fails.
void encodeInto(FILE* out, const PixelSurface& surface, const char* who, const std::string& path) {
  if (surface.Width() == 0 || surface.Height() == 0)
    Fail(who, path, "the surface is empty");
  PngError error;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, stopWithError, ignoreWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(std::size_t(surface.Width()) * 3);
  const bool ok = info && writeRows(png, info, out, surface, row.data());
  png_destroy_write_struct(&png, &info);
  if (!ok)
    Fail(who, path, std::string("libpng: ") + (error.message[0] ? error.message : "out of memory"));
}

/// Writes `surface` as a PNG into the new file `name`; raises naming `path`.
void writePNGFile(const std::string& name, const PixelSurface& surface, const char* who,
                  const std::string& path) {
  FILE* file = std::fopen(name.c_str(), "wb");
  if (!file)
    Fail(who, path, std::string("cannot open the file: ") + std::strerror(errno));
  ScopeExit closeOnFailure([&] {
    if (file)
      std::fclose(file);
  });
  encodeInto(file, surface, who, path);
  FILE* written = file;
  file = nullptr;
  if (std::fclose(written) != 0)
    Fail(who, path, std::string("cannot write the file: ") + std::strerror(errno));
}

} // namespace

void KvWritePNG(const PixelSurface& surface, const std::string& path) {
  static const char* const kWho = kCannotWrite;
  if (surface.Width() == 0 || surface.Height() == 0)
    Fail(kWho, path, "the surface is empty");

  try {
    AtomicFile file(path); // also the directory's lock: nobody replaces it between check and rename
    if (const std::string reason = ReasonToKeep(file.Target()); !reason.empty())
      Fail(kWho, path, reason);
    writePNGFile(file.TemporaryName(), surface, kWho, path);
    file.Commit();
  } catch (const AtomicFileError& failure) { Fail(kWho, path, failure.what()); }
}

void KvWritePNGTo(const PixelSurface& surface, FILE* out, const std::string& name) {
  static const char* const kWho = kCannotWrite;
  encodeInto(out, surface, kWho, name);
  if (std::fflush(out) != 0)
    Fail(kWho, name, std::string("cannot write: ") + std::strerror(errno));
}

PixelSurface KvReadPNG(const std::string& path) {
  static const char* const kWho = "cannot read the picture";
  FILE* raw = std::fopen(path.c_str(), "rb");
  if (!raw)
    Fail(kWho, path, std::string("cannot open: ") + std::strerror(errno));
  ScopeExit closer([raw] { std::fclose(raw); });

  png_byte signature[8];
  if (std::fread(signature, 1, 8, raw) != 8 || png_sig_cmp(signature, 0, 8) != 0)
    Fail(kWho, path, "not a PNG file");
  std::rewind(raw);

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_stdio(&image, raw)) {
    const std::string message = image.message;
    png_image_free(&image);
    Fail(kWho, path, "libpng: " + message);
  }
  const std::uint64_t w = image.width, h = image.height;
  if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF ||
      w * h > std::uint64_t(kMaxSurfacePixels)) {
    png_image_free(&image);
    Fail(kWho, path,
         "image size " + std::to_string(w) + "x" + std::to_string(h) +
             " is not supported (at most 2^" + std::to_string(kMaxSurfacePixelsLog2) + " pixels)");
  }
  // RGBA keeps the colour channels as stored (no compositing); alpha is dropped.
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> rgba(std::size_t(w) * std::size_t(h) * 4);
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    const std::string message = image.message;
    png_image_free(&image);
    Fail(kWho, path, "libpng: " + message);
  }
  png_image_free(&image);

  PixelSurface surface{static_cast<int>(w), static_cast<int>(h)};
  for (std::size_t r = 0; r < h; ++r) {
    const png_byte* src = rgba.data() + r * w * 4;
    std::uint32_t* dst = surface.Row(int(h - 1 - r));
    for (std::size_t x = 0; x < w; ++x)
      dst[x] = (std::uint32_t(src[4 * x]) << 16) | (std::uint32_t(src[4 * x + 1]) << 8) |
               std::uint32_t(src[4 * x + 2]);
  }
  return surface;
}
