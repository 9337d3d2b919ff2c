// What one Draw of the colour-box part costs, through the real framework
// (session, draft, window, facet) and the real part module, against the
// cheapest way to put the same pixels on the same surface:
//  - a 1920x1080 window's root frame against std::fill_n of the surface;
//  - a 20x20 placed frame, the whole call, against a plain fill of its box
//    plus the same hatch pixels written directly.
// Before timing, each baseline is checked to paint exactly what Draw paints,
// so the two sides do the same work.
//
// And what writing such a window as a PNG costs, against libpng at its
// defaults encoding the same pixels (already in its RGB row format) into the
// same kind of stream, and how large the two files are.
//
// And that a line costs what its visible pixels cost: a dashed diagonal
// across the whole coordinate range, of which only 200 steps lie inside the
// 200x200 clip region of a 1920x1080 surface, against a line of just those
// 200 steps.

#include "framework/Draft.h"
#include "framework/Frame.h"
#include "framework/Session.h"
#include "framework/Windows.h"
#include "kvl/KVLPart.h"
#include "part/KV_Part.h"
#include "pm/GpiHost.h"
#include "runtime/som.h"

#include "Ratios.h"

#include <benchmark/benchmark.h>

#include <png.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr const char* kTovelKind = "Torvo:Kind:Tovel";
constexpr LONG kHatchStep = 32;

[[noreturn]] void Fail(const char* why) {
  std::fprintf(stderr, "draw_bench: %s\n", why);
  std::exit(2);
}

/// A session with one colour-box part shown in one window, and the facet
/// to draw: the window's root facet, or the facet of a frame placed in it.
class Scene {
public:
  Scene(LONG width, LONG height) {
    fPart = fDraft.CreatePart(kTovelKind);
    HWND platform = fSession.CreatePlatformWindow({0, 0, width, height});
    fWindow = static_cast<Window*>(fSession.GetWindows().CreateWindow(platform, fPart));
    if (!fWindow)
      Fail("no window could be made");
    fWindow->Open();
    fFacet = fWindow->GetFacets().front();
  }
  ~Scene() { fSession.CloseDraft(fDraft); }

  /// Places a new frame of the part with shape (0, 0, width, height) at
  /// `offset` and makes its facet the one drawn.
  void PlaceFrame(LONG width, LONG height, POINTL offset) {
    Frame* frame = fDraft.CreateFrame(fPart, {0, 0, width, height}, FrameRole::kNotRoot);
    fDraft.AddDisplayFrame(frame);
    frame->Release();
    fFacet = &fWindow->PlaceFrame(frame, offset, "placed");
  }

  void Draw() { fPart->GetRealPart()->Draw(fSession.GetEnvironment(), fFacet, nullptr); }
  PixelSurface& Surface() {
    return fSession.GetPlatformWindows().SurfaceOf(fWindow->GetPlatformWindow());
  }
  Facet& DrawnFacet() { return *fFacet; }

private:
  Session fSession{KELVORA_BENCH_PARTS_DIR};
  Draft& fDraft = fSession.NewDraft();
  KVLPart* fPart = nullptr;
  Window* fWindow = nullptr;
  Facet* fFacet = nullptr;
};

/// Which steps of a dash-double-dot line are drawn, one period: 8 on, 3 off,
/// 1 on, 3 off, 1 on, 3 off.
constexpr bool kDashDoubleDot[19] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

/// Writes the pixels of one 45-degree hatch line of `length` steps from
/// `start`, up and to the right.
void HatchDirectly(PixelSurface& surface, POINTL start, LONG length) {
  std::uint32_t* pixel = surface.Row(start.y) + start.x;
  const std::ptrdiff_t diagonal = surface.Width() + 1;
  for (LONG i = 0, phase = 0; i < length; ++i, pixel += diagonal) {
    if (kDashDoubleDot[phase])
      *pixel = PixelSurface::kBlack;
    phase = phase == 18 ? 0 : phase + 1;
  }
}

/// The part's picture of a frame box `width` x `height` whose origin is at
/// `origin` on `surface`, written straight into the pixels: the fill, then
/// each hatch line from the left edge and from the bottom edge, cut to the
/// box. The box must lie on the surface.
void PaintDirectly(PixelSurface& surface, POINTL origin, LONG width, LONG height,
                   std::uint32_t colour) {
  for (LONG y = 0; y < height; ++y)
    std::fill_n(surface.Row(origin.y + y) + origin.x, width, colour);
  for (LONG start = 0; start < height; start += kHatchStep)
    HatchDirectly(surface, {origin.x, origin.y + start}, std::min(width, height - start));
  for (LONG start = kHatchStep; start < width; start += kHatchStep)
    HatchDirectly(surface, {origin.x + start, origin.y}, std::min(height, width - start));
}

/// Draws once, then checks that PaintDirectly makes the same pixels, and
/// answers the frame's colour as Draw painted it.
std::uint32_t CheckedColour(Scene& scene, LONG width, LONG height) {
  PixelSurface& surface = scene.Surface();
  surface.Fill(PixelSurface::kWhite);
  scene.Draw();
  const POINTL origin = scene.DrawnFacet().GetOffset();
  // (16, 0) lies between two hatch lines: it shows the fill colour.
  const std::uint32_t colour = surface.Pixel(origin.x + 16, origin.y);
  const PixelSurface drawn = surface;
  surface.Fill(PixelSurface::kWhite);
  PaintDirectly(surface, origin, width, height, colour);
  if (!(surface == drawn))
    Fail("the direct painting differs from what Draw paints");
  return colour;
}

void BM_DrawFullHdFrame(benchmark::State& state) {
  Scene scene(1920, 1080);
  CheckedColour(scene, 1920, 1080);
  for (auto _ : state) {
    scene.Draw();
    benchmark::ClobberMemory();
  }
}

void BM_FillFullHdSurface(benchmark::State& state) {
  Scene scene(1920, 1080);
  const std::uint32_t colour = CheckedColour(scene, 1920, 1080);
  PixelSurface& surface = scene.Surface();
  const std::size_t pixels = surface.Pixels().size();
  for (auto _ : state) {
    std::fill_n(surface.Row(0), pixels, colour);
    benchmark::ClobberMemory();
  }
}

constexpr LONG kSmallSide = 20;
constexpr POINTL kSmallOffset = {50, 40};

void BM_DrawSmallFrame(benchmark::State& state) {
  Scene scene(320, 240);
  scene.PlaceFrame(kSmallSide, kSmallSide, kSmallOffset);
  CheckedColour(scene, kSmallSide, kSmallSide);
  for (auto _ : state) {
    scene.Draw();
    benchmark::ClobberMemory();
  }
}

void BM_PaintSmallFrameDirectly(benchmark::State& state) {
  Scene scene(320, 240);
  scene.PlaceFrame(kSmallSide, kSmallSide, kSmallOffset);
  const std::uint32_t colour = CheckedColour(scene, kSmallSide, kSmallSide);
  PixelSurface& surface = scene.Surface();
  for (auto _ : state) {
    PaintDirectly(surface, kSmallOffset, kSmallSide, kSmallSide, colour);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_DrawFullHdFrame);
BENCHMARK(BM_FillFullHdSurface);
BENCHMARK(BM_DrawSmallFrame);
BENCHMARK(BM_PaintSmallFrameDirectly);

/// A stream into memory, for the picture writers; its bytes are counted.
class MemoryStream {
public:
  MemoryStream() : fFile(open_memstream(&fBytes, &fSize)) {
    if (!fFile)
      Fail("no memory stream");
  }
  ~MemoryStream() {
    std::fclose(fFile);
    std::free(fBytes);
  }
  FILE* File() { return fFile; }
  /// Back to empty, for the next picture.
  void Rewind() { std::rewind(fFile); }
  std::size_t Size() {
    std::fflush(fFile);
    return std::size_t(std::ftell(fFile));
  }

private:
  char* fBytes = nullptr;
  std::size_t fSize = 0;
  FILE* fFile;
};

/// A drawn 1920x1080 window of the part.
class DrawnWindow {
public:
  DrawnWindow() {
    fScene.Surface().Fill(PixelSurface::kWhite);
    fScene.Draw();
  }
  const PixelSurface& Pixels() { return fScene.Surface(); }

private:
  Scene fScene{1920, 1080};
};

/// The window's rows as libpng's 8-bit RGB, top row first.
std::vector<std::vector<png_byte>> RgbRowsOf(const PixelSurface& surface) {
  std::vector<std::vector<png_byte>> rows(std::size_t(surface.Height()));
  for (int r = 0; r < surface.Height(); ++r) {
    const std::uint32_t* pixels = surface.Row(surface.Height() - 1 - r);
    for (int x = 0; x < surface.Width(); ++x)
      rows[std::size_t(r)].insert(
          rows[std::size_t(r)].end(),
          {png_byte(pixels[x] >> 16), png_byte(pixels[x] >> 8), png_byte(pixels[x])});
  }
  return rows;
}

/// libpng with every setting at its default: the adaptive filter search and
/// zlib's default level.
void WriteWithLibpngDefaults(std::vector<std::vector<png_byte>>& rows, int width, FILE* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)))
    Fail("libpng failed");
  png_init_io(png, out);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(rows.size()), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::vector<png_byte>& row : rows)
    png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

void BM_WriteWindowPng(benchmark::State& state) {
  DrawnWindow window;
  MemoryStream stream;
  for (auto _ : state) {
    stream.Rewind();
    KvWritePNGTo(window.Pixels(), stream.File(), "memory");
  }
  const double written = double(stream.Size());
  MemoryStream baseline;
  auto rows = RgbRowsOf(window.Pixels());
  WriteWithLibpngDefaults(rows, window.Pixels().Width(), baseline.File());
  bench::ReportValue(12, "PNG of a 1920x1080 window, file size vs libpng at its defaults",
                     written / double(baseline.Size()), "x", 1.0);
}

void BM_WriteWindowPngWithLibpngDefaults(benchmark::State& state) {
  DrawnWindow window;
  auto rows = RgbRowsOf(window.Pixels());
  MemoryStream stream;
  for (auto _ : state) {
    stream.Rewind();
    WriteWithLibpngDefaults(rows, window.Pixels().Width(), stream.File());
  }
}

/// A presentation space on a 1920x1080 surface drawing dashed lines,
/// clipped to the 200x200 box at (500, 500).
class ClippedLines {
public:
  ClippedLines() : fHps(KvCreatePS(fSurface)) {
    const RECTL box{500, 500, 700, 700};
    fClip = GpiCreateRegion(fHps, 1, &box);
    GpiSetClipRegion(fHps, fClip, nullptr);
    GpiSetLineType(fHps, LINETYPE_DASHDOUBLEDOT);
  }
  ~ClippedLines() {
    GpiSetClipRegion(fHps, NULLHANDLE, nullptr);
    GpiDestroyRegion(fHps, fClip);
    KvDestroyPS(fHps);
  }
  void Line(POINTL from, POINTL to) {
    GpiMove(fHps, &from);
    GpiLine(fHps, &to);
  }

private:
  PixelSurface fSurface{1920, 1080};
  HPS fHps;
  HRGN fClip;
};

void BM_LineAcrossThePlaneThroughTheClip(benchmark::State& state) {
  ClippedLines lines;
  for (auto _ : state)
    lines.Line({INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX});
}

void BM_LineOfItsPartInTheClip(benchmark::State& state) {
  ClippedLines lines;
  for (auto _ : state)
    lines.Line({500, 500}, {699, 699});
}

BENCHMARK(BM_WriteWindowPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineAcrossThePlaneThroughTheClip);
BENCHMARK(BM_LineOfItsPartInTheClip);
BENCHMARK(BM_WriteWindowPngWithLibpngDefaults)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  bench::CompareWith(3,
                     "Draw of a 1920x1080 frame (fill, hatch, clip) vs std::fill_n of the surface",
                     "BM_DrawFullHdFrame", "BM_FillFullHdSurface", 1.3);
  bench::CompareWith(13, "Draw of a 20x20 frame, whole call, vs its pixels written directly",
                     "BM_DrawSmallFrame", "BM_PaintSmallFrameDirectly", 6.0);
  bench::CompareWith(12, "PNG of a 1920x1080 window vs libpng at its defaults on the same pixels",
                     "BM_WriteWindowPng", "BM_WriteWindowPngWithLibpngDefaults", 0.6);
  bench::CompareWith(31,
                     "a line across the whole LONG plane vs its 200 steps inside a 200x200 clip",
                     "BM_LineAcrossThePlaneThroughTheClip", "BM_LineOfItsPartInTheClip", 1.5);
  return bench::RunAndCompare(argc, argv);
}
