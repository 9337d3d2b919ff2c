// What one Draw of the colour-box part costs, through the real framework
// (session, draft, window, facet) and the real part module, against the
// cheapest way to put the same pixels on the same surface:
//  - a 1920x1080 window's root frame against the fastest fill of the
//    surface this machine has (wmemset, vector stores, std::fill_n and on
//    x86-64 the string store and non-temporal stores, all timed, the fastest
//    chosen) plus the same hatch pixels written directly; and, for
//    information only, against memset of the surface's bytes, which no
//    painting of a colour whose bytes differ can match;
//  - a 20x20 placed frame, the whole call, against a plain fill of its box
//    plus the same hatch pixels written directly.
// Before timing, each baseline is checked to paint exactly what Draw paints,
// so the two sides do the same work.
//
// And what writing such a window as a PNG costs, against libpng at the
// platform's own filter and zlib level encoding the same pixels (already in
// its RGB row format) into the same kind of stream, checked to make the same
// bytes; and how large the file is against libpng at its defaults.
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

#include "STvlPrt.h"

#include "Ratios.h"

#include <benchmark/benchmark.h>

#include <png.h>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace {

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

/// Fills `count` pixels from `first` with `colour`.
using PixelFill = void (*)(std::uint32_t* first, std::size_t count, std::uint32_t colour);

void FillWithFillN(std::uint32_t* first, std::size_t count, std::uint32_t colour) {
  std::fill_n(first, count, colour);
}

static_assert(sizeof(wchar_t) == sizeof(std::uint32_t), "wmemset must store whole pixels");

void FillWithWmemset(std::uint32_t* first, std::size_t count, std::uint32_t colour) {
  std::wmemset(reinterpret_cast<wchar_t*>(first), static_cast<wchar_t>(colour), count);
}

/// Four pixels a store: the vector loop that the compiler does not make of
/// std::fill_n at -O2. Unaligned, so that any row can start it.
void FillWithVectorStores(std::uint32_t* first, std::size_t count, std::uint32_t colour) {
  typedef std::uint32_t Four __attribute__((vector_size(16), aligned(4)));
  const Four four = {colour, colour, colour, colour};
  std::size_t n = 0;
  for (; n + 16 <= count; n += 16) {
    auto* block = reinterpret_cast<Four*>(first + n);
    block[0] = four;
    block[1] = four;
    block[2] = four;
    block[3] = four;
  }
  std::fill_n(first + n, count - n, colour);
}

#if defined(__x86_64__)
/// The processor's own string store of 32-bit words (`rep stosl`), which
/// memset's large path is the byte form of.
void FillWithStringStore(std::uint32_t* first, std::size_t count, std::uint32_t colour) {
  asm volatile("rep stosl" : "+D"(first), "+c"(count) : "a"(colour) : "memory");
}

/// Vector stores that bypass the caches (`movntdq`), then a fence: the fill
/// does not read the lines it overwrites.
void FillWithStreamingStores(std::uint32_t* first, std::size_t count, std::uint32_t colour) {
  std::size_t head = 0;
  for (; head < count && reinterpret_cast<std::uintptr_t>(first + head) % 16; ++head)
    first[head] = colour;
  const __m128i four = _mm_set1_epi32(static_cast<int>(colour));
  std::size_t n = head;
  for (; n + 4 <= count; n += 4)
    _mm_stream_si128(reinterpret_cast<__m128i*>(first + n), four);
  _mm_sfence();
  std::fill_n(first + n, count - n, colour);
}
#endif

const struct {
  const char* name;
  PixelFill fill;
} kFills[] = {
    {"wmemset", FillWithWmemset},
    {"vector_stores", FillWithVectorStores},
    {"fill_n", FillWithFillN},
#if defined(__x86_64__)
    {"rep_stosl", FillWithStringStore},
    {"streaming_stores", FillWithStreamingStores},
#endif
};

/// The part's hatch of a frame box `width` x `height` whose origin is at
/// `origin` on `surface`, written straight into the pixels: each line from
/// the left edge and from the bottom edge, cut to the box.
void HatchBoxDirectly(PixelSurface& surface, POINTL origin, LONG width, LONG height) {
  for (LONG start = 0; start < height; start += kHatchStep)
    HatchDirectly(surface, {origin.x, origin.y + start}, std::min(width, height - start));
  for (LONG start = kHatchStep; start < width; start += kHatchStep)
    HatchDirectly(surface, {origin.x + start, origin.y}, std::min(height, width - start));
}

/// The part's picture of a frame box written straight into the pixels: the
/// fill, row by row, then the hatch. The box must lie on the surface.
void PaintDirectly(PixelSurface& surface, POINTL origin, LONG width, LONG height,
                   std::uint32_t colour) {
  for (LONG y = 0; y < height; ++y)
    std::fill_n(surface.Row(origin.y + y) + origin.x, width, colour);
  HatchBoxDirectly(surface, origin, width, height);
}

/// The picture of a frame that covers the whole surface, written directly:
/// one fill of all its pixels by `fill`, then the hatch.
void PaintSurfaceDirectly(PixelSurface& surface, std::uint32_t colour, PixelFill fill) {
  fill(surface.Row(0), surface.Pixels().size(), colour);
  HatchBoxDirectly(surface, {0, 0}, surface.Width(), surface.Height());
}

/// Draws once, then checks that `paint` makes the same pixels; answers the
/// frame's colour as Draw painted it.
template <typename Paint>
std::uint32_t CheckedColour(Scene& scene, Paint paint) {
  PixelSurface& surface = scene.Surface();
  surface.Fill(PixelSurface::kWhite);
  scene.Draw();
  const POINTL origin = scene.DrawnFacet().GetOffset();
  // (16, 0) lies between two hatch lines: it shows the fill colour.
  const std::uint32_t colour = surface.Pixel(origin.x + 16, origin.y);
  const PixelSurface drawn = surface;
  surface.Fill(PixelSurface::kWhite);
  paint(surface, origin, colour);
  if (!(surface == drawn))
    Fail("the direct painting differs from what Draw paints");
  return colour;
}

/// The same, for a frame box painted by PaintDirectly.
std::uint32_t CheckedColour(Scene& scene, LONG width, LONG height) {
  return CheckedColour(scene, [&](PixelSurface& surface, POINTL origin, std::uint32_t colour) {
    PaintDirectly(surface, origin, width, height, colour);
  });
}

void BM_DrawFullHdFrame(benchmark::State& state) {
  Scene scene(1920, 1080);
  CheckedColour(scene, 1920, 1080);
  for (auto _ : state) {
    scene.Draw();
    benchmark::ClobberMemory();
  }
}

/// The baseline of a full-HD Draw: the same pixels, the fill made by `fill`.
void BM_PaintFullHdDirectly(benchmark::State& state, PixelFill fill) {
  Scene scene(1920, 1080);
  const std::uint32_t colour = CheckedColour(
      scene, [&](PixelSurface& surface, POINTL, std::uint32_t drawnColour) {
        PaintSurfaceDirectly(surface, drawnColour, fill);
      });
  PixelSurface& surface = scene.Surface();
  for (auto _ : state) {
    PaintSurfaceDirectly(surface, colour, fill);
    benchmark::ClobberMemory();
  }
}

/// Writing the surface's bytes, all alike: faster than any fill of a colour.
void BM_MemsetFullHdSurface(benchmark::State& state) {
  Scene scene(1920, 1080);
  PixelSurface& surface = scene.Surface();
  const std::size_t bytes = surface.Pixels().size() * sizeof(std::uint32_t);
  for (auto _ : state) {
    std::memset(surface.Row(0), 0x5a, bytes);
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
BENCHMARK(BM_MemsetFullHdSurface);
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
  /// The bytes written since the last rewind.
  std::string Bytes() { return std::string(fBytes, Size()); }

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
constexpr int kLibpngDefault = -1;

/// The filter and zlib level the platform's PNG writer uses.
constexpr int kPlatformFilter = PNG_FILTER_NONE;
constexpr int kPlatformZlibLevel = 7;

/// libpng's full API writing `rows`; `filter` and `level` as libpng takes
/// them, or kLibpngDefault for both.
void WriteWithLibpng(std::vector<std::vector<png_byte>>& rows, int width, FILE* out,
                     int filter, int level) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)))
    Fail("libpng failed");
  png_init_io(png, out);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(rows.size()), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (filter != kLibpngDefault)
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filter);
  if (level != kLibpngDefault)
    png_set_compression_level(png, level);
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
  WriteWithLibpng(rows, window.Pixels().Width(), baseline.File(), kLibpngDefault, kLibpngDefault);
  bench::ReportValue(12, "PNG of a 1920x1080 window, file size vs libpng at its defaults",
                     written / double(baseline.Size()), "x", 1.0);
}

/// The baseline: libpng at the platform's settings, checked first to write
/// the very bytes the platform writes, so that both do the same work.
void BM_WriteWindowPngWithLibpngAtPlatformSettings(benchmark::State& state) {
  DrawnWindow window;
  auto rows = RgbRowsOf(window.Pixels());
  const int width = window.Pixels().Width();
  MemoryStream platform, stream;
  KvWritePNGTo(window.Pixels(), platform.File(), "memory");
  WriteWithLibpng(rows, width, stream.File(), kPlatformFilter, kPlatformZlibLevel);
  if (stream.Bytes() != platform.Bytes())
    Fail("libpng at the platform's filter and level writes other bytes than the platform");
  for (auto _ : state) {
    stream.Rewind();
    WriteWithLibpng(rows, width, stream.File(), kPlatformFilter, kPlatformZlibLevel);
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
BENCHMARK(BM_WriteWindowPngWithLibpngAtPlatformSettings)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paintings;
  for (const auto& way : kFills) {
    paintings.push_back(std::string("BM_PaintFullHdDirectly/") + way.name);
    benchmark::RegisterBenchmark(paintings.back().c_str(), BM_PaintFullHdDirectly, way.fill);
  }
  bench::CompareWithFastest(
      3, "Draw of a 1920x1080 frame (fill, hatch, clip) vs its pixels written directly",
      "BM_DrawFullHdFrame", paintings, 1.3);
  bench::ShowRatio(3, "Draw of a 1920x1080 frame vs memset of the surface's bytes",
                   "BM_DrawFullHdFrame", "BM_MemsetFullHdSurface");
  bench::CompareWith(13, "Draw of a 20x20 frame, whole call, vs its pixels written directly",
                     "BM_DrawSmallFrame", "BM_PaintSmallFrameDirectly", 2.0);
  bench::CompareWith(12,
                     "PNG of a 1920x1080 window vs libpng at the same filter and level on the "
                     "same pixels",
                     "BM_WriteWindowPng", "BM_WriteWindowPngWithLibpngAtPlatformSettings", 1.05);
  bench::CompareWith(31,
                     "a line across the whole LONG plane vs its 200 steps inside a 200x200 clip",
                     "BM_LineAcrossThePlaneThroughTheClip", "BM_LineOfItsPartInTheClip", 1.5);
  return bench::RunAndCompare(argc, argv);
}
