// How clicks and drawing grow with the number of embedded frames in a window.
// A window holds tiles of 64 x 64 pixels; each tile is a chain of ten
// frames, each embedded in the one before it (the first in the window's root
// frame), each 3 pixels inside the one it is embedded in. Every level is a
// colour-box part of its own, so each frame's part draws it as the window is
// drawn. A window of 10 frames is one tile (64 x 64), a window of 1,000
// frames a hundred tiles (640 x 640): the pixels per frame are the same, so
// a figure per frame at 1,000 against 10 shows only what the number of
// frames adds.
//
// The click falls on the deepest frame of the first tile, the bottom one of
// the root frame's hundred embedded frames: a hit test that tries siblings
// from the top down passes all the others before it finds it.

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

#include "Ratios.h"
#include "STvlPrt.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kDepth = 10;     ///< frames in a tile's chain
constexpr LONG kTileSide = 64; ///< a tile's side, in pixels
constexpr LONG kTileMargin = 2; ///< the first frame's place inside its tile
constexpr LONG kInset = 3;      ///< each frame's place inside the one it is embedded in
constexpr int kSmall = 10;
constexpr int kLarge = 1000;

/// A session with one window of `count` embedded frames (count / kDepth
/// tiles, count a multiple of kDepth), the window active and the deepest
/// frame of the first tile active.
class Document {
public:
  explicit Document(int count) : fSession(KELVORA_BENCH_PARTS_DIR) {
    fDraft = &fSession.NewDraft();
    for (int level = 0; level <= kDepth; ++level)
      fParts.push_back(fDraft->CreatePart(kTovelKind));
    fDraft->SetRootPart(fParts[0]);
    Environment* ev = fSession.GetEnvironment();
    fWindow = fSession.GetWindows().FindWindow(fParts[0]->GetRealPart()->Open(ev, nullptr));
    const int tiles = count / kDepth;
    const int columns = ColumnsFor(tiles);
    const int rows = (tiles + columns - 1) / columns;
    fWindow->Resize(columns * kTileSide, rows * kTileSide);
    fSession.GetWindows().DispatchPendingEvents();
    for (int tile = 0; tile < tiles; ++tile)
      EmbedTile(POINTL{tile % columns * kTileSide, tile / columns * kTileSide});
    fDeepest = {kTileMargin + kInset * (kDepth - 1) + 1, kTileMargin + kInset * (kDepth - 1) + 1};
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
  POINTL fDeepest;                  ///< a window point on the first tile's deepest frame

private:
  /// Stops the program unless every embedded frame has its facet in the
  /// window (so a draw draws FacetCount facets) and the click made the
  /// first tile's deepest frame the active one (so the timed clicks reach
  /// it): figures of anything else would compare other work.
  void RequireMeasurable() {
    for (KVLFrame* frame : fEmbedded)
      if (!fWindow->FindFacet(frame))
        throw std::runtime_error("an embedded frame has no facet in the window");
    KVLFrame* active = fSession.GetFocusArbitrator().GetFocusOwner(
        fSession.Tokenize(kKVLSelectionFocus));
    if (active != fEmbedded[kDepth - 1])
      throw std::runtime_error("the click did not reach the first tile's deepest frame");
  }

  /// Nearly square: the side of the smallest square holding `tiles`.
  static int ColumnsFor(int tiles) {
    int columns = 1;
    while (columns * columns < tiles)
      ++columns;
    return columns;
  }

  /// A chain of kDepth frames, the first embedded in the root frame at
  /// `corner` + kTileMargin.
  void EmbedTile(POINTL corner) {
    KVLFrame* containing = fWindow->GetRootFrame();
    LONG side = kTileSide - 2 * kTileMargin;
    POINTL at{corner.x + kTileMargin, corner.y + kTileMargin};
    for (int level = 1; level <= kDepth; ++level) {
      KVLPlatShape shape(RECTL{0, 0, side, side});
      KVLPlatTransform place = KVLPlatTransform::Translation(at.x, at.y);
      containing = static_cast<KVLDraft*>(fDraft)->CreateFrame(
          containing, &shape, &place, fParts[level], fSession.Tokenize(kKVLViewAsFrame),
          fSession.Tokenize(kTovelPresNormal), 0, kKVLFalse);
      fEmbedded.push_back(containing);
      side -= 2 * kInset;
      at = {kInset, kInset};
    }
  }
};

/// Documents shared by the benchmarks of one size; closed by main() before
/// it returns, while the runtime's statics still live.
std::map<int, std::unique_ptr<Document>> gDocuments;

Document& DocumentOf(int count) {
  auto& document = gDocuments[count];
  if (!document)
    document = std::make_unique<Document>(count);
  return *document;
}

/// A mouse-down on the deepest frame of the first tile, which is active.
void BM_ClickDeepest(benchmark::State& state) {
  Document& document = DocumentOf(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(document.fWindow->MouseDown(document.fDeepest));
}
BENCHMARK(BM_ClickDeepest)->Arg(kSmall)->Arg(kLarge);

/// The whole window drawn, timed per facet drawn.
void BM_DrawWindowPerFacet(benchmark::State& state) {
  Document& document = DocumentOf(static_cast<int>(state.range(0)));
  for (auto _ : state)
    document.fWindow->Draw();
  state.SetItemsProcessed(state.iterations() * document.FacetCount());
}
BENCHMARK(BM_DrawWindowPerFacet)->Arg(kSmall)->Arg(kLarge);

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
  const int status = bench::RunAndCompare(argc, argv);
  gDocuments.clear();
  return status;
}
