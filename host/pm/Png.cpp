//===- pm/Png.cpp - PixelSurface to and from PNG files --------------------===//
///
/// \file
/// Uses libpng's simplified API (png_image), which reports errors through
/// png_image::message instead of longjmp.
///
//===----------------------------------------------------------------------===//
#include "pm/Surface.h"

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

[[noreturn]] void Fail(const char* who, const std::string& path, const std::string& why) {
  throw std::runtime_error(std::string(who) + ": '" + path + "': " + why);
}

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

/// The surface's pixels as 8-bit RGB rows in PNG order: the surface's top
/// row (y = h - 1) first.
std::vector<png_byte> rgbRowsOf(const PixelSurface& surface) {
  const int w = surface.Width(), h = surface.Height();
  std::vector<png_byte> rgb(std::size_t(w) * std::size_t(h) * 3);
  for (int r = 0; r < h; ++r) {
    const std::uint32_t* src = surface.Row(h - 1 - r);
    png_byte* dst = rgb.data() + std::size_t(r) * std::size_t(w) * 3;
    for (int x = 0; x < w; ++x) {
      dst[3 * x + 0] = png_byte(src[x] >> 16);
      dst[3 * x + 1] = png_byte(src[x] >> 8);
      dst[3 * x + 2] = png_byte(src[x]);
    }
  }
  return rgb;
}

/// Encodes `surface` into `out`; raises naming `path` when libpng fails.
void encodeInto(FILE* out, const PixelSurface& surface, const char* who,
                const std::string& path) {
  if (surface.Width() == 0 || surface.Height() == 0) Fail(who, path, "the surface is empty");
  std::vector<png_byte> rgb = rgbRowsOf(surface);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(surface.Width());
  image.height = png_uint_32(surface.Height());
  image.format = PNG_FORMAT_RGB;
  const int ok = png_image_write_to_stdio(&image, out, 0, rgb.data(), 0, nullptr);
  const std::string pngMessage = image.message;
  png_image_free(&image);
  if (!ok) Fail(who, path, "libpng: " + pngMessage);
}

/// Writes `surface` as a PNG into the new file `name`; raises naming `path`.
void writePNGFile(const std::string& name, const PixelSurface& surface, const char* who,
                  const std::string& path) {
  FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) Fail(who, path, std::string("cannot open the file: ") + std::strerror(errno));
  ScopeExit closeOnFailure([&] {
    if (file) std::fclose(file);
  });
  encodeInto(file, surface, who, path);
  FILE* written = file;
  file = nullptr;
  if (std::fclose(written) != 0)
    Fail(who, path, std::string("cannot write the file: ") + std::strerror(errno));
}

} // namespace

void KvWritePNG(const PixelSurface& surface, const std::string& path) {
  static const char* const kWho = "KvWritePNG";
  if (surface.Width() == 0 || surface.Height() == 0) Fail(kWho, path, "the surface is empty");

  try {
    AtomicFile file(path); // also the directory's lock: nobody replaces it between check and rename
    if (const std::string reason = ReasonToKeep(file.Target()); !reason.empty())
      Fail(kWho, path, reason);
    writePNGFile(file.TemporaryName(), surface, kWho, path);
    file.Commit();
  } catch (const AtomicFileError& failure) {
    Fail(kWho, path, failure.what());
  }
}

void KvWritePNGTo(const PixelSurface& surface, FILE* out, const std::string& name) {
  static const char* const kWho = "KvWritePNGTo";
  encodeInto(out, surface, kWho, name);
  if (std::fflush(out) != 0)
    Fail(kWho, name, std::string("cannot write: ") + std::strerror(errno));
}

PixelSurface KvReadPNG(const std::string& path) {
  static const char* const kWho = "KvReadPNG";
  FILE* raw = std::fopen(path.c_str(), "rb");
  if (!raw) Fail(kWho, path, std::string("cannot open: ") + std::strerror(errno));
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
      w * h > (std::uint64_t(1) << 28)) {
    png_image_free(&image);
    Fail(kWho, path, "image size " + std::to_string(w) + "x" + std::to_string(h) +
                         " is not supported (at most 2^28 pixels)");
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
