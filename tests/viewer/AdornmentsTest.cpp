//===- tests/viewer/AdornmentsTest.cpp - The framework's marks on frames ---===//
//
// The adornments that `draw ... adorned`, `show` and the viewer put over the
// parts' pixels, on a window of colour-box frames embedded three deep: each
// is checked pixel for pixel against the window as the parts drew it with
// the bands painted here one pixel at a time.
//
//===----------------------------------------------------------------------===//

#include "Adornments.h"
#include "Desktop.h"

#include "STvlPrt.h"
#include "framework/Arbitrator.h"
#include "framework/Draft.h"
#include "framework/Frame.h"
#include "framework/Session.h"
#include "framework/Windows.h"
#include "kvl/KVLPart.h"
#include "kvl/KVLStdProps.h"
#include "part/BaseClassHost.h"
#include "part/KV_Part.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

/// Window boxes, exclusive at xRight and yTop.
bool Holds(const RECTL& box, LONG x, LONG y) {
  return x >= box.xLeft && x < box.xRight && y >= box.yBottom && y < box.yTop;
}

/// Paints a band `width` pixels wide just inside `box`, one pixel at a
/// time, leaving the pixels that lie in `covered`.
void PaintBand(PixelSurface& pixels, const RECTL& box, int width, std::uint32_t colour,
               const RECTL& covered = {}) {
  for (LONG y = box.yBottom; y < box.yTop; ++y)
    for (LONG x = box.xLeft; x < box.xRight; ++x) {
      bool nearEdge = x < box.xLeft + width || x >= box.xRight - width || y < box.yBottom + width ||
                      y >= box.yTop - width;
      if (nearEdge && !Holds(covered, x, y) && pixels.Contains(x, y))
        pixels.SetPixel(x, y, colour);
    }
}

/// A 200x150 window of a colour-box root frame holding, each frame a
/// colour-box part of its own (window boxes):
///   A in the root frame at (20,20), 140x110:  [20,160) x [20,130)
///   B in A at (10,10), 80x60:                 [30,110) x [30,90)
///   C in B at (50,30), 50x50, cut to B:       [80,110) x [60,90)
///   D in A above B at (70,5), 60x25:          [90,150) x [25,50), over B's corner
class AdornmentsTest : public ::testing::Test {
protected:
  void SetUp() override {
    draft = &session.NewDraft();
    KVLPart* rootPart = draft->CreatePart(kTovelKind);
    draft->SetRootPart(rootPart);
    Environment* ev = session.GetEnvironment();
    window = session.GetWindows().FindWindow(rootPart->GetRealPart()->Open(ev, nullptr));
    ASSERT_NE(window, nullptr);
    window->Resize(200, 150);
    session.GetWindows().DispatchPendingEvents();
    a = Embed(window->GetRootFrame(), {20, 20}, 140, 110);
    b = Embed(a, {10, 10}, 80, 60);
    c = Embed(b, {50, 30}, 50, 50);
    d = Embed(a, {70, 5}, 60, 25);
  }

  void TearDown() override {
    KVSetBaseCallHook(nullptr);
    for (KVLFrame* frame : {d, c, b, a}) {
      draft->RemoveFrame(frame);
      frame->Release();
    }
  }

  KVLFrame* Embed(KVLFrame* containing, POINTL at, LONG width, LONG height) {
    KVLPlatShape shape(RECTL{0, 0, width, height});
    KVLPlatTransform place = KVLPlatTransform::Translation(at.x, at.y);
    return draft->CreateFrame(containing, &shape, &place, draft->CreatePart(kTovelKind),
                              session.Tokenize(kKVLViewAsFrame), session.Tokenize(kTovelPresNormal),
                              0, kKVLFalse);
  }

  /// The window drawn by its parts, and with the adornments.
  std::pair<PixelSurface, PixelSurface> Pictures() {
    window->Draw();
    return {window->GetSurface(), AdornedPixels(session, *window)};
  }

  static constexpr RECTL kA{20, 20, 160, 130}, kB{30, 30, 110, 90}, kC{80, 60, 110, 90},
      kD{90, 25, 150, 50};

  Session session{KELVORA_TEST_PARTS_DIR};
  Draft* draft = nullptr;
  Window* window = nullptr;
  KVLFrame *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
};

// Every embedded frame is outlined where it shows, at every depth: C only
// inside B, B not over D, which lies above it; the active frame's border
// goes round C, three deep, where C shows.
TEST_F(AdornmentsTest, EachEmbeddedFrameIsOutlinedWhereItShowsAndTheActiveOneBordered) {
  ASSERT_EQ(window->MouseDown({85, 70}), kKVLTrue);
  ASSERT_EQ(session.GetFocusArbitrator().GetFocusOwner(session.Tokenize(kKVLSelectionFocus)), c);
  auto [plain, adorned] = Pictures();
  PixelSurface expected = plain;
  PaintBand(expected, kA, 1, kFrameOutlineColour);
  PaintBand(expected, kB, 1, kFrameOutlineColour, kD);
  PaintBand(expected, kC, 1, kFrameOutlineColour);
  PaintBand(expected, kD, 1, kFrameOutlineColour);
  PaintBand(expected, kC, kActiveBorderWidth, kActiveBorderColour);
  EXPECT_EQ(desktop::DifferingPixels(adorned, expected), 0u);
}

// A containing part that answers AdjustBorderShape has the outline go round
// its answer (in the embedded frame's coordinates) where the frame shows;
// the others answer nothing, and their frames are outlined as before.
TEST_F(AdornmentsTest, TheContainingPartsBorderShapeCutsTheOutline) {
  std::vector<KVLFrame*> asked;
  KVSetBaseCallHook([&](KVBaseCall& call) {
    if (std::strcmp(call.method, "AdjustBorderShape") != 0)
      return;
    auto* frame = reinterpret_cast<KVLFrame*>(call.args.at(0));
    asked.push_back(frame);
    if (frame == b) // reaching under D: what shows of it is cut there
      call.result = reinterpret_cast<std::uintptr_t>(new KVLPlatShape(RECTL{5, 5, 75, 30}));
  });
  auto [plain, adorned] = Pictures();
  PixelSurface expected = plain;
  PaintBand(expected, kA, 1, kFrameOutlineColour);
  PaintBand(expected, {35, 35, 105, 60}, 1, kFrameOutlineColour, kD);
  PaintBand(expected, kC, 1, kFrameOutlineColour);
  PaintBand(expected, kD, 1, kFrameOutlineColour);
  PaintBand(expected, {0, 0, 200, 150}, kActiveBorderWidth, kActiveBorderColour); // the root frame
  EXPECT_EQ(desktop::DifferingPixels(adorned, expected), 0u);
  EXPECT_EQ(asked, (std::vector<KVLFrame*>{a, b, c, d})) << "each embedded frame, in drawing order";
}

} // namespace
