//===- tests/windows/TovelWindowTest.cpp - Windows with the colour-box part ===//
#include "PartState.h"
#include "ScratchDirectory.h"
#include "WindowsTestSupport.h"

#include "STvlPrt.h"
#include "framework/DocumentForm.h"
#include "kvl/KVLStdProps.h"
#include "kvl/KVLStorageUnit.h"
#include "support/Text.h"

#include <string>
#include <utility>

namespace {

/// The part hatches along the diagonals x - y = 0 (mod 32); a pixel at
/// x - y = 16 (mod 32) in frame coordinates shows the frame's fill colour.
constexpr POINTL kFillSample{16, 0};

// The facet's offset is where the frame's origin lies in the window, so adding it turns a frame
// point into a window point: {16, 0} in a facet placed at {10, 20} is pixel {26, 20}. Nothing is
// cut to the window here, so the caller must pick a point that shows.
POINTL InWindow(const Facet& facet, POINTL framePoint) {
  return {framePoint.x + facet.GetOffset().x, framePoint.y + facet.GetOffset().y};
}

// Left and bottom edges belong to the facet, right and top edges do not, so a 60 x 40 shape covers
// exactly 2400 pixels. The window's own edge is not considered; the pixel loop below stays within
// the surface and so does that cut.
bool InFacet(const Facet& facet, const RECTL& shape, int x, int y) {
  POINTL at = facet.GetOffset();
  return x >= at.x + shape.xLeft && x < at.x + shape.xRight && y >= at.y + shape.yBottom &&
         y < at.y + shape.yTop;
}

/// A frame of the colour-box part `part`, listed by it; the draft and the
/// part hold it.
Frame* NewTovelFrame(Draft& draft, KVLPart* part, const RECTL& shape) {
  Frame* frame = draft.CreateFrame(part, shape, FrameRole::kNotRoot);
  draft.AddDisplayFrame(frame);
  frame->Release();
  return frame;
}

TEST_F(WindowsTest, TwoFramesOfOneTovelPartPaintOneColourOnlyInsideTheirFacets) {
  Window* window = MakeWindow(rootPart, 200, 150); // the root part paints nothing
  ASSERT_NE(window, nullptr);
  KVLPart* tovel = draft.CreatePart(kTovelKind);
  const RECTL firstShape{0, 0, 60, 40}, secondShape{0, 0, 80, 80};
  Facet& first = window->PlaceFrame(NewTovelFrame(draft, tovel, firstShape), {10, 20}, "first");
  // Partly outside the window: only its lower left 50 x 50 shows.
  Facet& second =
      window->PlaceFrame(NewTovelFrame(draft, tovel, secondShape), {150, 100}, "second");

  window->Draw();

  const PixelSurface& surface = window->GetSurface();
  // Gives {26, 20} for the first facet and, further down, {166, 100} for the second. Both are
  // inside the 200 x 150 window and on the fill, since 16 - 0 = 16 in frame coordinates.
  POINTL sample = InWindow(first, kFillSample);
  const std::uint32_t colour = surface.Pixel(sample.x, sample.y);
  // The scan below tells fill, hatch and background apart by colour alone, so a white or black
  // fill would make its checks and its count meaningless.
  ASSERT_NE(colour, PixelSurface::kWhite);
  ASSERT_NE(colour, PixelSurface::kBlack);
  const std::optional<FrameState> record = FrameStateOf(first.GetFrame());
  ASSERT_TRUE(record);
  EXPECT_EQ(colour, record->colour) << "the fill is the colour the part keeps for the frame";
  sample = InWindow(second, kFillSample);
  EXPECT_EQ(surface.Pixel(sample.x, sample.y), colour) << "both frames show the part's colour";
  int painted = 0;
  for (int y = 0; y < surface.Height(); ++y)
    for (int x = 0; x < surface.Width(); ++x) {
      // Each pixel of the surface is checked, so paint that spills past a facet fails as surely as
      // paint that is missing from one.
      const std::uint32_t pixel = surface.Pixel(x, y);
      if (InFacet(first, firstShape, x, y) || InFacet(second, secondShape, x, y)) {
        ASSERT_TRUE(pixel == colour || pixel == PixelSurface::kBlack) << x << "," << y;
        // Adds 1 for a fill pixel and 0 for a hatch pixel.
        painted += pixel == colour;
      } else {
        // The root part leaves the background alone, so any colour here could only come from a
        // facet painting past its clip.
        ASSERT_EQ(pixel, PixelSurface::kWhite)
            << "nothing outside the facets, at " << x << "," << y;
      }
    }
  // The visible areas are 60 x 40 = 2400 and 50 x 50 = 2500 pixels, so more than 2450 must show
  // the fill. Without this a facet painted wholly black, apart from the two samples, would pass.
  EXPECT_GT(painted, (60 * 40 + 50 * 50) / 2) << "the hatch covers less than half";
}

TEST_F(WindowsTest, ATovelFramePaintsOnlyWhileInTheNormalPresentationAndFrameView) {
  Window* window = MakeWindow(rootPart, 100, 100);
  ASSERT_NE(window, nullptr);
  Frame* frame = NewTovelFrame(draft, draft.CreatePart(kTovelKind), {0, 0, 60, 40});
  Facet& facet = window->PlaceFrame(frame, {10, 10}, "frame");
  const POINTL sample = InWindow(facet, kFillSample);
  // Draws afresh on every call and looks at window pixel {26, 10}. The root part paints nothing,
  // so a pixel that is not white means the frame was painted.
  auto painted = [&] {
    window->Draw();
    return window->GetSurface().Pixel(sample.x, sample.y) != PixelSurface::kWhite;
  };
  // Shows that the sample pixel does get painted at first; otherwise the checks for "paints
  // nothing" could pass for the wrong reason.
  ASSERT_TRUE(painted());

  struct Case {
    const char* label;
    void (Frame::*change)(KVLTypeToken);
    const char* normal;
  };
  // Each case ends by restoring its normal token, so the next one starts from a frame that paints
  // and changes one property only.
  const Case cases[] = {
      {"view type", &Frame::ChangeViewType, kKVLViewAsFrame},
      {"presentation", &Frame::ChangePresentation, "TovelPart:Presentation:Normal"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    (frame->*test.change)(session.Tokenize("Test:Other"));
    EXPECT_FALSE(painted()) << "another view type or presentation paints nothing";
    (frame->*test.change)(session.Tokenize(test.normal));
    EXPECT_TRUE(painted()) << "back to the normal one, the frame is painted again";
  }
}

TEST_F(WindowsTest, ClickingAnInactiveTovelWindowMovesTheFociToItsRootFrame) {
  Environment* ev = session.GetEnvironment();
  KVLPart* tovel = draft.CreatePart(kTovelKind);
  auto* first = static_cast<Window*>(Windows().GetWindow(tovel->GetRealPart()->Open(ev, nullptr)));
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsActive()) << "the part selects the window it opens";
  EXPECT_TRUE(first->IsVisible());
  EXPECT_EQ(first->GetWidth(), 320);
  Windows().DispatchPendingEvents();
  const KVLTypeToken selection = session.Tokenize(kKVLSelectionFocus);
  Arbitrator& arbitrator = session.GetFocusArbitrator();
  EXPECT_EQ(arbitrator.GetFocusOwner(selection), first->GetRootFrame())
      << "the activated window's root frame takes the part's foci";

  HWND hwnd = session.CreatePlatformWindow({0, 0, 100, 80});
  auto* second = static_cast<Window*>(Windows().CreateWindow(hwnd, tovel));
  ASSERT_NE(second, nullptr);
  second->Open();
  EXPECT_TRUE(second->MouseDown({5, 5}));
  EXPECT_TRUE(second->IsActive());
  EXPECT_FALSE(first->IsActive());
  EXPECT_EQ(arbitrator.GetFocusOwner(selection), second->GetRootFrame());
  EXPECT_EQ(arbitrator.GetFocusOwner(session.Tokenize(kKVLKeyFocus)), second->GetRootFrame());
}

/// Saves and opens documents in a file of its own.
class TovelPersistenceTest : public ::testing::Test {
protected:
  /// Saves `draft` and closes it, checking that every reference came back.
  void SaveAndClose(Draft& draft) {
    // The windows are still open when the draft is saved, which is how they get into the file.
    // Close then reports references not given back, and an empty answer means there were none.
    draft.Save(path);
    EXPECT_TRUE(draft.Close().empty());
    session.CloseDraft(draft);
    EXPECT_TRUE(session.GetWindows().GetWindows().empty());
  }
  /// Opens the saved document and checks that its windows came back inactive.
  Draft& Reopen() {
    Draft& draft = session.OpenDraft(path);
    EXPECT_EQ(session.GetWindows().GetActiveWindow(), nullptr);
    return draft;
  }
  /// The number of valid strong references the draft's windows unit holds.
  std::size_t WindowUnitStrongReferences(Draft& draft) {
    // The draft's metadata holds the unit's ID as decimal text under kWindowsKey. A missing entry
    // and one that does not parse both end as nullopt, which records a failure and returns 0
    // instead of dereferencing nothing.
    std::optional<std::string> entry = draft.GetUnits().GetMeta(kWindowsKey);
    std::optional<KVLID> unit = entry ? ParseDecimalID(*entry) : std::nullopt;
    EXPECT_TRUE(unit.has_value()) << "the draft names no windows unit";
    if (!unit)
      return 0;
    std::size_t strong = 0;
    // Weak references and those whose target is the null ID are left out, so the sum is the number
    // of frames the windows really keep.
    for (const auto& [ref, target] : draft.GetUnits().ContentOf(*unit).references)
      strong += target.strong && target.target != kKVLNULLID;
    return strong;
  }

  /// A new draft of a colour-box root part, and its window, opened by the
  /// part and named "main".
  std::pair<Draft*, Window*> NewDraftWithMainWindow() {
    Draft& draft = session.NewDraft();
    KVLPart* tovel = draft.CreatePart(kTovelKind);
    draft.SetRootPart(tovel);
    Window* main = session.GetWindows().FindWindow(
        tovel->GetRealPart()->Open(session.GetEnvironment(), nullptr));
    if (main)
      main->SetName("main");
    return {&draft, main};
  }

  Session session{KELVORA_TEST_PARTS_DIR};
  ScratchDirectory scratch;
  // Must stay below scratch: members are initialised in the order they are declared, and the path
  // is built from the directory.
  const std::string path = (scratch / "windows.kvd").string();
};

TEST_F(TovelPersistenceTest, WindowsWithPlacedFramesComeBackAsTheyWereSaved) {
  auto [made, main] = NewDraftWithMainWindow();
  ASSERT_NE(main, nullptr);
  Draft& draft = *made;
  KVLPart* tovel = draft.GetRootPart();
  WindowState& windows = session.GetWindows();
  main->SetRootFrameName("body");
  main->PlaceFrame(NewTovelFrame(draft, tovel, {0, 0, 40, 30}), {50, 60}, "inset");
  auto* side = static_cast<Window*>(
      windows.CreateWindow(session.CreatePlatformWindow({0, 0, 100, 80}), tovel));
  ASSERT_NE(side, nullptr);
  side->Open();
  side->SetName("side");
  main->Draw();
  const std::uint32_t bodyColour = main->GetSurface().Pixel(200, 184);
  const std::uint32_t insetColour = main->GetSurface().Pixel(66, 60);
  draft.Externalize();
  EXPECT_EQ(WindowUnitStrongReferences(draft), 3u) << "two root frames and one placed frame";
  SaveAndClose(draft);

  Draft& reopened = Reopen();
  ASSERT_EQ(windows.GetWindows().size(), 2u);
  Window* restored = windows.FindWindowByName("main");
  ASSERT_NE(restored, nullptr);
  EXPECT_TRUE(restored->IsVisible());
  EXPECT_FALSE(restored->IsActive());
  EXPECT_EQ(restored->GetWidth(), 320);
  EXPECT_EQ(restored->GetHeight(), 240);
  EXPECT_EQ(restored->GetFrameName(restored->GetRootFrame()), "body");
  EXPECT_EQ(restored->GetRootFrame()->GetPart(), reopened.GetRootPart());
  std::vector<Facet*> facets = restored->GetFacets();
  ASSERT_EQ(facets.size(), 2u);
  KVLFrame* inset = facets[1]->GetFrame();
  EXPECT_EQ(facets[1]->GetOffset(), (POINTL{50, 60}));
  EXPECT_EQ(restored->GetFrameName(inset), "inset");
  EXPECT_FALSE(inset->IsRoot());
  EXPECT_EQ(inset->GetFrameShape()->GetBoundingBox(), (RECTL{0, 0, 40, 30}));
  Window* restoredSide = windows.FindWindowByName("side");
  ASSERT_NE(restoredSide, nullptr);
  EXPECT_EQ(restoredSide->GetWidth(), 100);
  EXPECT_EQ(restoredSide->GetFacets().size(), 1u);
  restored->Draw();
  EXPECT_EQ(restored->GetSurface().Pixel(200, 184), bodyColour) << "the frames keep their colours";
  EXPECT_EQ(restored->GetSurface().Pixel(66, 60), insetColour);

  // Fewer windows and frames are saved without a trace of the old ones.
  restored->UnplaceFrame(static_cast<Frame*>(inset));
  windows.CloseWindow(restoredSide);
  reopened.Externalize();
  EXPECT_EQ(WindowUnitStrongReferences(reopened), 1u) << "only the remaining root frame";
  SaveAndClose(reopened);

  Draft& last = Reopen();
  ASSERT_EQ(windows.GetWindows().size(), 1u);
  EXPECT_EQ(windows.GetWindows()[0]->GetName(), "main");
  EXPECT_EQ(windows.GetWindows()[0]->GetFacets().size(), 1u);
  EXPECT_TRUE(last.Close().empty());
  session.CloseDraft(last);
}

// Placed frames come back in the order they were stacked: a click where
// they overlap reaches the one placed later, before saving and after.
TEST_F(TovelPersistenceTest, OverlappingFramesComeBackStackedAsTheyWere) {
  auto [draft, main] = NewDraftWithMainWindow();
  ASSERT_NE(main, nullptr);
  for (const auto& [name, at] :
       {std::pair{"low", POINTL{10, 10}}, std::pair{"middle", POINTL{30, 30}},
        std::pair{"high", POINTL{50, 50}}})
    main->PlaceFrame(NewTovelFrame(*draft, draft->GetRootPart(), {0, 0, 40, 40}), at, name);
  const KVLTypeToken selection = session.Tokenize(kKVLSelectionFocus);
  // Each point lies in two frames or more (the root frame too): the upper
  // one answers.
  const struct {
    POINTL where;
    const char* reached;
  } clicks[] = {{{35, 35}, "middle"}, {{55, 55}, "high"}, {{45, 15}, "low"}, {{65, 45}, "middle"}};
  auto expectStacked = [&](Window& window) {
    window.CheckInvariants();
    for (const auto& click : clicks) {
      window.MouseDown(click.where);
      window.MouseDown(click.where); // the first click of an inactive window may activate it
      EXPECT_EQ(window.GetFrameName(session.GetFocusArbitrator().GetFocusOwner(selection)),
                click.reached)
          << "a click at " << click.where.x << "," << click.where.y;
    }
  };
  expectStacked(*main);
  SaveAndClose(*draft);

  Draft& reopened = Reopen();
  Window* restored = session.GetWindows().FindWindowByName("main");
  ASSERT_NE(restored, nullptr);
  expectStacked(*restored);
  EXPECT_TRUE(reopened.Close().empty());
  session.CloseDraft(reopened);
}

} // namespace
