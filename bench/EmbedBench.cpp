// How clicks and drawing grow with the number of embedded frames in a
// window, 1,000 against 10. Every frame is a colour-box frame, each level of
// embedding a colour-box part of its own, so each frame's part draws it as
// the window is drawn and hears the clicks that reach it.
//
// The click falls on the deepest frame of a chain of ten, each frame embedded
// in the one before (the first in the window's root frame). With 1,000
// frames each of the ten levels on the way down holds 99 more, small frames
// beside the chain's, embedded after it and so above it: a hit test that
// tried the siblings from the top down would pass all of them at every level.
//
// The draw is of a window of tiles, each a chain of ten frames nested one
// pixel inside each other: 10 frames are one 32x32 tile, 1,000 frames a
// hundred tiles in a 320x320 window, so the pixels per facet are the same
// at both sizes and a figure per facet shows only what the number of frames
// adds. The tiles are small so that the framework's work per facet, not the
// memory traffic of the pixels, is what the row measures.
//
// The same 1,000-frame window is drawn and its picture taken with the
// framework's adornments (every frame outlined, its containing part asked
// for its border shape) against the picture alone, as the viewer redraws.

#include "framework/Arbitrator.h"
#include "framework/Draft.h"
#include "framework/Frame.h"
#include "framework/Session.h"
#include "framework/Windows.h"
#include "kvl/KVLDraft.h"
#include "kvl/KVLFrame.h"
#include "kvl/KVLPart.h"
#include "kvl/KVLStdProps.h"
#include "part/KV_Part.h"

#include "Adornments.h"
#include "Ratios.h"
#include "STvlPrt.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kDepth = 10; ///< frames on the way down to the one clicked
constexpr int kSmall = 10;
constexpr int kLarge = 1000;
constexpr LONG kInset = 1;      ///< where each chain frame lies in the one before it
constexpr LONG kTileSide = 32;  ///< a tile's chain starts one inset inside it
constexpr LONG kCrowdSide = 4;  ///< the side of a frame beside the clicked chain
constexpr LONG kCrowdPitch = 5; ///< frames beside the chain lie 10 to a row
constexpr LONG kCrowdRoom = kInset + 10 * kCrowdPitch + 2; ///< what a level gives its siblings
constexpr LONG kDeepestSide = 12;

enum class Layout {
  kTiles,       ///< count / kDepth tiles of one chain each
  kCrowdedPath, ///< one chain, count / kDepth - 1 siblings beside it at each level
};

/// A session with one window of `count` embedded frames (a multiple of
/// kDepth) laid out as `layout` says, the window active and the deepest
/// frame of the first chain active.
class Document {
public:
  Document(Layout layout, int count) : fSession(KELVORA_BENCH_PARTS_DIR) {
    fDraft = &fSession.NewDraft();
    for (int level = 0; level <= kDepth; ++level)
      fParts.push_back(fDraft->CreatePart(kTovelKind));
    fDraft->SetRootPart(fParts[0]);
    Environment* ev = fSession.GetEnvironment();
    fWindow = fSession.GetWindows().FindWindow(fParts[0]->GetRealPart()->Open(ev, nullptr));
    const int chains = count / kDepth;
    if (layout == Layout::kTiles) {
      const int columns = ColumnsFor(chains);
      const int rows = (chains + columns - 1) / columns;
      Resize(columns * kTileSide, rows * kTileSide);
      for (int tile = 0; tile < chains; ++tile)
        EmbedChain({tile % columns * kTileSide + kInset, tile / columns * kTileSide + kInset},
                   kTileSide - 2 * kInset, 2 * kInset, 0);
    } else {
      const LONG side = kDeepestSide + kDepth * kCrowdRoom;
      Resize(side, side);
      EmbedChain({kInset, kInset}, side - kCrowdRoom, kCrowdRoom, chains - 1);
    }
    fWindow->MouseDown(fDeepest);
    RequireMeasurable();
  }

  /// Every embedded frame taken out, deepest first, and given back.
  ~Document() {
    for (auto frame = fEmbedded.rbegin(); frame != fEmbedded.rend(); ++frame) {
      static_cast<KVLDraft*>(fDraft)->RemoveFrame(*frame);
      (*frame)->Release();
    }
  }

  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  /// The facets a whole-window draw draws: the root frame's and one per
  /// embedded frame.
  std::int64_t FacetCount() const { return static_cast<std::int64_t>(fEmbedded.size()) + 1; }

  Session fSession;
  Draft* fDraft;
  std::vector<KVLPart*> fParts; ///< the root part, then one per level
  Window* fWindow;
  std::vector<KVLFrame*> fEmbedded; ///< in the order embedded, each referenced
  KVLFrame* fClicked = nullptr;     ///< the first chain's deepest frame
  POINTL fDeepest{};                ///< a window point on it

private:
  void Resize(LONG width, LONG height) {
    fWindow->Resize(width, height);
    fSession.GetWindows().DispatchPendingEvents();
  }

  /// Stops the program unless every embedded frame has its facet in the
  /// window (so a draw draws FacetCount facets) and the click made the
  /// first chain's deepest frame the active one (so the timed clicks reach
  /// it): figures of anything else would compare other work.
  void RequireMeasurable() {
    for (KVLFrame* frame : fEmbedded)
      if (!fWindow->FindFacet(frame))
        throw std::runtime_error("an embedded frame has no facet in the window");
    KVLFrame* active =
        fSession.GetFocusArbitrator().GetFocusOwner(fSession.Tokenize(kKVLSelectionFocus));
    if (active != fClicked)
      throw std::runtime_error("the click did not reach the first chain's deepest frame");
  }

  /// Nearly square: the side of the smallest square holding `tiles`.
  static int ColumnsFor(int tiles) {
    int columns = 1;
    while (columns * columns < tiles)
      ++columns;
    return columns;
  }

  KVLFrame* Embed(KVLFrame* containing, POINTL at, LONG side, KVLPart* part) {
    KVLPlatShape shape(RECTL{0, 0, side, side});
    KVLPlatTransform place = KVLPlatTransform::Translation(at.x, at.y);
    KVLFrame* frame = static_cast<KVLDraft*>(fDraft)->CreateFrame(
        containing, &shape, &place, part, fSession.Tokenize(kKVLViewAsFrame),
        fSession.Tokenize(kTovelPresNormal), 0, kKVLFalse);
    fEmbedded.push_back(frame);
    return frame;
  }

  /// A chain of kDepth square frames, the first `side` wide at `at` in the
  /// root frame, each next one `shrink` narrower at (kInset, kInset) in the
  /// one before; beside each, in the same containing frame and above it,
  /// `siblings` frames of kCrowdSide on a lattice. The first chain made is
  /// the one clicked.
  void EmbedChain(POINTL at, LONG side, LONG shrink, int siblings) {
    KVLFrame* containing = fWindow->GetRootFrame();
    POINTL onWindow{0, 0};
    for (int level = 1; level <= kDepth; ++level, side -= shrink, at = {kInset, kInset}) {
      KVLFrame* frame = Embed(containing, at, side, fParts[level]);
      for (int n = 0; n < siblings; ++n)
        Embed(containing, {at.x + side + 1 + n % 10 * kCrowdPitch, at.y + n / 10 * kCrowdPitch},
              kCrowdSide, fParts[level]);
      onWindow = {onWindow.x + at.x, onWindow.y + at.y};
      containing = frame;
    }
    if (!fClicked) {
      fClicked = containing;
      fDeepest = {onWindow.x + 1, onWindow.y + 1};
    }
  }
};

/// Documents shared by the benchmarks of one size; closed by main() before
/// it returns, while the runtime's statics still live.
std::map<std::pair<Layout, int>, std::unique_ptr<Document>> gDocuments;

Document& DocumentOf(Layout layout, const benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto& document = gDocuments[{layout, count}];
  if (!document)
    document = std::make_unique<Document>(layout, count);
  return *document;
}

/// A mouse-down on the deepest frame of the chain, which is active.
void BM_ClickDeepest(benchmark::State& state) {
  Document& document = DocumentOf(Layout::kCrowdedPath, state);
  for (auto _ : state)
    benchmark::DoNotOptimize(document.fWindow->MouseDown(document.fDeepest));
}
BENCHMARK(BM_ClickDeepest)->Arg(kSmall)->Arg(kLarge);

/// The whole window drawn, timed per facet drawn.
void BM_DrawWindowPerFacet(benchmark::State& state) {
  Document& document = DocumentOf(Layout::kTiles, state);
  for (auto _ : state)
    document.fWindow->Draw();
  state.SetItemsProcessed(state.iterations() * document.FacetCount());
}
BENCHMARK(BM_DrawWindowPerFacet)->Arg(kSmall)->Arg(kLarge);

/// The window drawn and its pixels taken, adorned or not, as the viewer and
/// `draw ... adorned` take them.
void Picture(benchmark::State& state, bool adorned) {
  Document& document = DocumentOf(Layout::kTiles, state);
  for (auto _ : state) {
    document.fWindow->Draw();
    benchmark::DoNotOptimize(adorned ? AdornedPixels(document.fSession, *document.fWindow)
                                     : PixelSurface(document.fWindow->GetSurface()));
  }
}
void BM_PlainPicture(benchmark::State& state) { Picture(state, false); }
void BM_AdornedPicture(benchmark::State& state) { Picture(state, true); }
BENCHMARK(BM_PlainPicture)->Arg(kLarge);
BENCHMARK(BM_AdornedPicture)->Arg(kLarge);

std::string Name(const char* benchmark, int count) {
  return std::string(benchmark) + "/" + std::to_string(count);
}

} // namespace

int main(int argc, char** argv) {
  bench::CompareWith(41, "click reaching a frame 10 deep, 1,000 vs 10 embedded frames",
                     Name("BM_ClickDeepest", kLarge), Name("BM_ClickDeepest", kSmall), 2.0);
  bench::CompareWith(42, "whole-window draw per facet drawn, 1,000 vs 10 embedded frames",
                     Name("BM_DrawWindowPerFacet", kLarge), Name("BM_DrawWindowPerFacet", kSmall),
                     1.2);
  // As view_bench's row for a window of placed frames: the adornments must
  // not make a redraw twice as dear, though here nearly every pixel of a
  // tile lies on some frame's outline.
  bench::CompareWith(43,
                     "redraw with adornments vs the parts' drawing alone, 1,000 embedded frames",
                     Name("BM_AdornedPicture", kLarge), Name("BM_PlainPicture", kLarge), 2.0);
  const int status = bench::RunAndCompare(argc, argv);
  gDocuments.clear();
  return status;
}
