//===- tests/windows/WindowTest.cpp - Facets, events, activation, drawing -===//
#include "Raised.h"
#include "WindowsTestSupport.h"

#include "framework/Limits.h"
#include "kvl/KVLError.h"
#include "kvl/KVLFocusSet.h"
#include "kvl/KVLStdProps.h"

namespace {

RECTL BoxOf(KVLPlatShape* shape) { return shape->GetBoundingBox(); }

TEST(PlatformWindowsTest, MakesWhiteSurfacesOnFreshHandlesWithinTheSizeLimits) {
  PlatformWindows platforms;
  // A side must lie between 1 and kMaxWindowSide. Zero, one past the limit and a negative side
  // each give handle 0, which stands for no window.
  EXPECT_EQ(platforms.Create(0, 10), 0u);
  EXPECT_EQ(platforms.Create(10, kMaxWindowSide + 1), 0u);
  EXPECT_EQ(platforms.Create(-5, 10), 0u);

  // The largest side allowed is accepted, with a height of 1 to keep the surface small. The three
  // refusals above used up no handle, so this window still gets the first one.
  HWND first = platforms.Create(kMaxWindowSide, 1);
  HWND second = platforms.Create(30, 20);
  EXPECT_EQ(first, 1u) << "handles start at 1";
  EXPECT_EQ(second, 2u);
  platforms.Destroy(first);
  EXPECT_FALSE(platforms.IsLive(first));
  // Getting 3 and not 1 means that a handle kept past its window's end does not come to name a
  // newer window.
  EXPECT_EQ(platforms.Create(5, 5), 3u) << "a destroyed handle is not given again";
  // Asking for the surface of a destroyed handle raises an error, while destroying the handle a
  // second time does nothing.
  EXPECT_EQ(RaisedBy([&] { platforms.SurfaceOf(first); }).code, kKVLErrWindow);
  platforms.Destroy(first); // ignored

  PixelSurface& surface = platforms.SurfaceOf(second);
  EXPECT_EQ(surface.Width(), 30);
  EXPECT_EQ(surface.Height(), 20);
  // Pixels count from 0, so {29, 19} is the last one of a 30 x 20 surface.
  EXPECT_EQ(surface.Pixel(29, 19), PixelSurface::kWhite);
  HPS hps = platforms.PresentationSpaceOf(second);
  GpiSetColor(hps, 0x123456);
  // GpiBox fills from the current position, which starts at {0, 0}, to this corner with the corner
  // included. Pixel {3, 2} is therefore painted and {4, 2} is not.
  POINTL corner{3, 2};
  GpiBox(hps, DRO_FILL, &corner, 0, 0);
  EXPECT_EQ(surface.Pixel(3, 2), 0x123456u) << "the presentation space draws on the surface";
  EXPECT_EQ(surface.Pixel(4, 2), PixelSurface::kWhite);
}

using FacetTest = WindowsTest;

TEST_F(FacetTest, TranslatesToItsPlaceAndClipsToTheFrameCutToTheWindow) {
  struct Case {
    const char* label;
    RECTL shape;
    POINTL offset;
    RECTL clip;                   // frame coordinates
    std::optional<POINTL> inside; // window points; none for a facet that shows nothing
    POINTL outside;
  };
  // The clip is the shape cut to the 200 x 100 window and moved back to frame coordinates. At
  // {150, 70} an 80 x 60 shape has 50 columns and 30 rows left. At {-10, -5} the window's corner
  // {0, 0} is frame point {10, 5}, where the clip starts. The last offset is close to the 32-bit
  // limits: the transform must carry it exactly while the clip is empty.
  const Case cases[] = {
      {"inside the window", {0, 0, 50, 40}, {30, 20}, {0, 0, 50, 40}, POINTL{30, 20}, {80, 20}},
      {"past the top right", {0, 0, 80, 60}, {150, 70}, {0, 0, 50, 30}, POINTL{199, 99}, {200, 99}},
      {"past the bottom left", {0, 0, 40, 40}, {-10, -5}, {10, 5, 40, 40}, POINTL{0, 0}, {30, 35}},
      {"wholly outside", {0, 0, 10, 10}, {300, 0}, {0, 0, 0, 0}, std::nullopt, {305, 5}},
      {"far outside the range",
       {0, 0, 10, 10},
       {2147483000, -2147483000},
       {0, 0, 0, 0},
       std::nullopt,
       {2147483005, -2147482995}},
  };
  Window* window = MakeWindow(rootPart, 200, 100);
  ASSERT_NE(window, nullptr);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    // Frames of earlier cases stay placed, so facets pile up in the window. That does no harm,
    // because each case asks its own facet and not the window what lies at a point.
    Facet& facet = window->PlaceFrame(MakeFrame(part, test.shape), test.offset, test.label);
    MATRIXLF* matrix = facet.GetContentTransform()->GetPlatformTransform();
    EXPECT_EQ(matrix->fxM11, 1) << "scale elements are whole numbers";
    // GPI's FIXED type usually writes 1.0 as 65536; the matrices here hold a plain 1, and code
    // that reads them must not divide by 65536.
    EXPECT_EQ(matrix->fxM22, 1);
    // The OR is zero only if both elements are zero, so one check rules out rotation and shear.
    EXPECT_EQ(matrix->fxM12 | matrix->fxM21, 0);
    EXPECT_EQ(matrix->lM31, test.offset.x);
    EXPECT_EQ(matrix->lM32, test.offset.y);
    EXPECT_EQ(facet.GetOffset(), test.offset);
    EXPECT_EQ(BoxOf(facet.GetAggregateClipShape()), test.clip);
    if (test.inside) {
      EXPECT_TRUE(facet.Contains(*test.inside));
    }
    EXPECT_FALSE(facet.Contains(test.outside));
    EXPECT_EQ(facet.GetWindow(), window);
    EXPECT_EQ(facet.GetCanvas()->GetPlatformCanvas(),
              session.GetPlatformWindows().PresentationSpaceOf(window->GetPlatformWindow()));
  }
  Facet* root = window->FindFacet(window->GetRootFrame());
  ASSERT_NE(root, nullptr);
  // Five frames have been placed since the window opened, and the root facet is still at the front
  // of the list.
  EXPECT_EQ(window->GetFacets().front(), root) << "the root facet is the bottom one";
  EXPECT_EQ(BoxOf(root->GetAggregateClipShape()), (RECTL{0, 0, 200, 100}));
}

TEST_F(FacetTest, TheClipFollowsAChangedFrameShapeAndAResizedWindow) {
  Window* window = MakeWindow(rootPart, 100, 80);
  ASSERT_NE(window, nullptr);
  Frame* frame = MakeFrame(part, {0, 0, 30, 30});
  Facet& facet = window->PlaceFrame(frame, {50, 40}, "inset");
  frame->ChangeShape({0, 0, 70, 70});
  // A 70 x 70 shape at {50, 40} in a 100 x 80 window has 100 - 50 = 50 columns and 80 - 40 = 40
  // rows left. Window point {95, 75} is frame point {45, 35}, which the old 30 x 30 shape did not
  // hold.
  EXPECT_EQ(BoxOf(facet.GetAggregateClipShape()), (RECTL{0, 0, 50, 40}));
  EXPECT_TRUE(facet.Contains({95, 75}));

  // Resizing replaces the platform window, so a handle fetched earlier is dead afterwards and has
  // to be fetched again. The Facet reference, by contrast, is used on both sides of the resize.
  HWND before = window->GetPlatformWindow();
  window->Resize(60, 50);
  EXPECT_FALSE(session.GetPlatformWindows().IsLive(before));
  EXPECT_EQ(window->GetWidth(), 60);
  EXPECT_EQ(window->GetHeight(), 50);
  EXPECT_EQ(BoxOf(window->GetRootFrame()->GetFrameShape()), (RECTL{0, 0, 60, 50}));
  // Only the root frame belongs to rootPart, so the single call comes from the resize; the inset's
  // earlier reshaping concerned the other part.
  std::vector<PartCall> changed = rootPart.CallsOf("FrameShapeChanged");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].frame, window->GetRootFrame());
  // The frame kept its 70 x 70 shape, but the window now ends at {60, 50}, which leaves 10 x 10
  // from offset {50, 40}.
  EXPECT_EQ(BoxOf(facet.GetAggregateClipShape()), (RECTL{0, 0, 10, 10}));
  EXPECT_FALSE(facet.Contains({95, 75}));
  EXPECT_EQ(facet.GetCanvas()->GetPlatformCanvas(),
            session.GetPlatformWindows().PresentationSpaceOf(window->GetPlatformWindow()))
      << "the canvas moves to the new platform window";
  // The size is checked before anything is replaced, so a refusal leaves the window as it was.
  EXPECT_EQ(RaisedBy([&] { window->Resize(0, 50); }).code, kKVLErrWindow);
  EXPECT_EQ(window->GetWidth(), 60) << "a refused size changes nothing";
}

/// A 200 x 100 window of rootPart with two overlapping frames of part:
/// lower at (10,10) 60 x 40, upper at (40,20) 60 x 40.
class WindowEventTest : public WindowsTest {
protected:
  void SetUp() override {
    window = MakeWindow(rootPart, 200, 100);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use window
    // without checking it again.
    ASSERT_NE(window, nullptr);
    lower = MakeFrame(part, {0, 0, 60, 40});
    upper = MakeFrame(part, {0, 0, 60, 40});
    window->PlaceFrame(lower, {10, 10}, "lower");
    // Placed last and therefore on top. The two frames overlap at x from 40 to 69 and y from 20 to
    // 49.
    window->PlaceFrame(upper, {40, 20}, "upper");
  }
  // SetUp and earlier cases leave calls in both recorders. Tests that count deliveries clear them
  // first, so that only the step at hand is counted.
  void ForgetCalls() {
    rootPart.calls.clear();
    part.calls.clear();
  }

  Window* window = nullptr;
  Frame* lower = nullptr;
  Frame* upper = nullptr;
};

TEST_F(WindowEventTest, AResizeBeyondTheLimitsRaisesAndChangesNothing) {
  const HWND platformWindow = window->GetPlatformWindow();
  const struct {
    LONG width, height;
  } sizes[] = {{0, 50}, {50, 0}, {kMaxWindowSide + 1, 50}, {50, kMaxWindowSide + 1}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    ForgetCalls();
    EXPECT_EQ(RaisedBy([&] { window->Resize(size.width, size.height); }).code, kKVLErrWindow);
    EXPECT_EQ(window->GetPlatformWindow(), platformWindow);
    EXPECT_EQ(window->GetWidth(), 200);
    EXPECT_EQ(window->GetHeight(), 100);
    EXPECT_EQ(BoxOf(window->GetRootFrame()->GetFrameShape()), (RECTL{0, 0, 200, 100}));
    EXPECT_TRUE(rootPart.calls.empty()) << "the part hears of no change";
    window->CheckInvariants();
  }
}

TEST_F(WindowEventTest, AMouseDownGoesToTheTopmostFacetThatContainsIt) {
  struct Case {
    POINTL where;
    const char* target; // "root", "lower", "upper" or "none"
  };
  // {50, 30} lies in both frames and goes to the upper one. {99, 59} is the upper frame's last
  // pixel, as 40 + 60 - 1 = 99 and 20 + 40 - 1 = 59, and one step right only the root is left. x =
  // 200 is the first column past the window.
  const Case cases[] = {{{50, 30}, "upper"}, {{15, 15}, "lower"}, {{99, 59}, "upper"},
                        {{100, 59}, "root"}, {{150, 90}, "root"}, {{200, 50}, "none"},
                        {{-1, 0}, "none"}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.target);
    ForgetCalls();
    // The two parts give opposite answers, so the value MouseDown returns shows whose answer was
    // passed on.
    part.handlesEvents = kKVLTrue;
    rootPart.handlesEvents = kKVLFalse;
    KVLBoolean answer = window->MouseDown(test.where);

    // Deliveries to both parts are gathered in one list, so an event that reached a second frame
    // as well would break the count of one.
    std::vector<PartCall> delivered = rootPart.EventsOf(kKVLEvtMouseDown);
    for (const PartCall& call : part.EventsOf(kKVLEvtMouseDown))
      delivered.push_back(call);
    // The target is a C string; making a std::string of it compares the text and not the pointers.
    if (std::string(test.target) == "none") {
      EXPECT_TRUE(delivered.empty());
      EXPECT_FALSE(answer);
      continue;
    }
    ASSERT_EQ(delivered.size(), 1u);
    KVLFrame* expected = std::string(test.target) == "root"    ? window->GetRootFrame()
                         : std::string(test.target) == "lower" ? lower
                                                               : upper;
    const PartCall& call = delivered[0];
    EXPECT_EQ(call.frame, expected);
    EXPECT_EQ(call.facet, window->FindFacet(expected));
    EXPECT_EQ(call.event.hwnd, window->GetPlatformWindow());
    EXPECT_EQ(call.event.where, test.where) << "the point arrives in window coordinates";
    EXPECT_EQ(answer, expected == window->GetRootFrame() ? kKVLFalse : kKVLTrue)
        << "the part's answer is passed on";
  }
}

TEST_F(WindowEventTest, AKeyGoesToTheKeyFocusOwnerInTheWindowElseToTheRootFrame) {
  Window* other = MakeWindow(rootPart, 50, 50);
  ASSERT_NE(other, nullptr);
  Frame* elsewhere = MakeFrame(part, {0, 0, 10, 10});
  other->PlaceFrame(elsewhere, {0, 0}, "elsewhere");
  Arbitrator& arbitrator = session.GetFocusArbitrator();
  KVLFocusSet keyFocus;
  keyFocus.Add(session.Tokenize(kKVLKeyFocus));

  struct Case {
    const char* label;
    Frame* owner; // null: nobody owns the key focus
    KeyPress press;
    KVLFrame* target;
    ULONG what;
  };
  const Case cases[] = {
      {.label = "nobody holds the key focus",
       .owner = nullptr,
       .press = KeyPress::kDown,
       .target = window->GetRootFrame(),
       .what = kKVLEvtKeyDown},
      {.label = "a placed frame holds it",
       .owner = lower,
       .press = KeyPress::kDown,
       .target = lower,
       .what = kKVLEvtKeyDown},
      {.label = "auto-repeat",
       .owner = upper,
       .press = KeyPress::kAutoRepeat,
       .target = upper,
       .what = kKVLEvtAutoKey},
      {.label = "a frame of another window holds it",
       .owner = elsewhere,
       .press = KeyPress::kDown,
       .target = window->GetRootFrame(),
       .what = kKVLEvtKeyDown},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    ForgetCalls();
    if (KVLFrame* owner = arbitrator.GetFocusOwner(session.Tokenize(kKVLKeyFocus)))
      arbitrator.ForgetFrame(owner);
    if (test.owner) {
      ASSERT_TRUE(arbitrator.RequestFocusSet(&keyFocus, test.owner));
    }

    window->KeyDown(test.press);

    RecordingPart& receiver = test.target == window->GetRootFrame() ? rootPart : part;
    RecordingPart& bystander = &receiver == &rootPart ? part : rootPart;
    std::vector<PartCall> delivered = receiver.EventsOf(test.what);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].frame, test.target);
    EXPECT_EQ(delivered[0].facet, window->FindFacet(test.target));
    EXPECT_EQ(delivered[0].event.hwnd, window->GetPlatformWindow());
    EXPECT_TRUE(bystander.CallsOf("HandleEvent").empty());
  }
}

/// The activation events each frame received, as (frame, facet, mp1).
struct Activation {
  KVLFrame* frame;
  KVLPlatFacet* facet;
  // 1 in an event that activates the frame, 0 in one that deactivates it.
  MPARAM mp1;
  bool operator==(const Activation&) const = default;
};

// Lists all of a's events before any of b's. The order within one part is the order of delivery,
// but the result says nothing about the order between the two parts.
std::vector<Activation> ActivationsOf(const RecordingPart& a, const RecordingPart& b) {
  std::vector<Activation> seen;
  for (const RecordingPart* p : {&a, &b})
    for (const PartCall& call : p->EventsOf(kKVLEvtActivate))
      seen.push_back({call.frame, call.facet, call.event.mp1});
  return seen;
}

TEST_F(WindowEventTest, SelectingActivatesAtOnceAndDeliversTheQueueOnDispatch) {
  Window* second = MakeWindow(rootPart, 50, 50);
  ASSERT_NE(second, nullptr);
  KVLFrame* root = window->GetRootFrame();
  Facet* rootFacet = window->FindFacet(root);

  window->Select();
  EXPECT_TRUE(window->IsActive());
  EXPECT_EQ(Windows().GetActiveWindow(), window);
  // The active state changes inside Select, while the parts hear of it later. Code that runs
  // between the two must not expect the frames to have reacted.
  EXPECT_TRUE(ActivationsOf(rootPart, part).empty()) << "nothing is delivered before dispatch";
  Windows().DispatchPendingEvents();
  EXPECT_EQ(ActivationsOf(rootPart, part),
            (std::vector<Activation>{{root, rootFacet, 1},
                                     {lower, window->FindFacet(lower), 1},
                                     {upper, window->FindFacet(upper), 1}}))
      << "every display frame of the window, with its facet";

  ForgetCalls();
  window->Select();
  Windows().DispatchPendingEvents();
  EXPECT_TRUE(ActivationsOf(rootPart, part).empty())
      << "selecting the active window queues nothing";

  second->Select();
  EXPECT_FALSE(window->IsActive());
  EXPECT_TRUE(second->IsActive());
  // Stands in for a call to DispatchPendingEvents.
  second->MouseDown({-5, -5}); // a delivery that hits nothing still dispatches the queue
  KVLFrame* secondRoot = second->GetRootFrame();
  std::vector<Activation> seen = ActivationsOf(rootPart, part);
  // Three deactivations for the first window's root, lower and upper frames, and one activation
  // for the second window's root. rootPart's two events come first in the list, then the two of
  // part.
  ASSERT_EQ(seen.size(), 4u);
  // Both root frames belong to rootPart, so here the positions in the list do show the order of
  // delivery.
  EXPECT_EQ(seen[0], (Activation{root, rootFacet, 0})) << "the previous window goes first";
  EXPECT_EQ(seen[1], (Activation{secondRoot, second->FindFacet(secondRoot), 1}));
  EXPECT_EQ(seen[2].mp1, 0u);
  EXPECT_EQ(seen[3].mp1, 0u);

  ForgetCalls();
  Windows().DeactivateAll();
  EXPECT_EQ(Windows().GetActiveWindow(), nullptr);
  // Deactivating has just queued an event for this window's root frame. Closing before the
  // dispatch leaves that event without a window to go to.
  Windows().CloseWindow(second);
  Windows().DispatchPendingEvents();
  EXPECT_TRUE(ActivationsOf(rootPart, part).empty()) << "events for a closed window are dropped";
}

// A part told of an activation may unplace a frame not told yet, or close
// the window: the frame gone hears nothing, and nothing is delivered to a
// closed window.
TEST_F(WindowEventTest, AnActivationHandlerMayUnplaceAFrameOrCloseTheWindow) {
  KVLFrame* root = window->GetRootFrame();
  rootPart.onCall = [&](const PartCall& call) {
    if (call.method == "HandleEvent" && call.event.what == kKVLEvtActivate)
      window->UnplaceFrame(upper);
  };
  window->Select();
  Windows().DispatchPendingEvents();
  EXPECT_EQ(ActivationsOf(rootPart, part),
            (std::vector<Activation>{{root, window->FindFacet(root), 1},
                                     {lower, window->FindFacet(lower), 1}}));
  Windows().CheckInvariants();

  ForgetCalls();
  part.onCall = [&](const PartCall& call) {
    if (call.method == "HandleEvent" && call.event.what == kKVLEvtActivate)
      Windows().CloseWindow(window);
  };
  window->PlaceFrame(upper, {40, 20}, "upper");
  rootPart.onCall = nullptr;
  Windows().DeactivateAll();
  Windows().DispatchPendingEvents();
  ASSERT_EQ(part.EventsOf(kKVLEvtActivate).size(), 1u) << "the window closed on the first";
  EXPECT_EQ(part.EventsOf(kKVLEvtActivate)[0].frame, lower);
  EXPECT_TRUE(Windows().GetWindows().empty());
  Windows().CheckInvariants();
  part.onCall = nullptr;
}

TEST_F(WindowEventTest, DrawClearsToWhiteThenPaintsFacetsBottomToTop) {
  constexpr LONG kRootColour = 0x0000FF, kPartColour = 0x00FF00;
  rootPart.paintColour = kRootColour;
  part.paintColour = kPartColour;
  window->Draw();
  // The reference serves both draws, because drawing keeps the platform window. A Resize in
  // between would replace it and its surface.
  const PixelSurface& surface = window->GetSurface();
  // {5, 5} lies outside both placed frames, {15, 15} only in the lower one, and {99, 59} is the
  // last pixel of the upper one.
  EXPECT_EQ(surface.Pixel(5, 5), std::uint32_t(kRootColour));
  EXPECT_EQ(surface.Pixel(15, 15), std::uint32_t(kPartColour));
  EXPECT_EQ(surface.Pixel(99, 59), std::uint32_t(kPartColour));
  EXPECT_EQ(surface.Pixel(100, 59), std::uint32_t(kRootColour)) << "a facet paints only its clip";
  std::vector<PartCall> draws = part.CallsOf("Draw");
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].frame, lower) << "the lower facet is drawn first";
  EXPECT_EQ(draws[1].frame, upper);

  // With no colour set the parts paint nothing, so whatever the first draw left behind would still
  // be there if the surface were not cleared.
  rootPart.paintColour.reset();
  part.paintColour.reset();
  window->Draw();
  EXPECT_EQ(surface.Pixel(5, 5), PixelSurface::kWhite) << "each draw starts from white";
  EXPECT_EQ(surface.Pixel(50, 30), PixelSurface::kWhite);
}

// A part that unplaces a frame while it draws: the frame gone is not drawn,
// and the frames above it still are.
TEST_F(WindowEventTest, AFrameUnplacedWhileTheWindowDrawsIsNotDrawn) {
  Frame* top = MakeFrame(part, {0, 0, 10, 10});
  window->PlaceFrame(top, {100, 50}, "top");
  part.onCall = [&](const PartCall& call) {
    if (call.method == "Draw" && call.frame == lower)
      window->UnplaceFrame(upper);
  };
  window->Draw();
  part.onCall = nullptr;
  std::vector<KVLFrame*> drawn;
  for (const PartCall& call : part.CallsOf("Draw"))
    drawn.push_back(call.frame);
  EXPECT_EQ(drawn, (std::vector<KVLFrame*>{lower, top}));
  window->CheckInvariants();
}

TEST_F(WindowEventTest, PlacingTakesAReferenceThatUnplacingAndClosingGiveBack) {
  EXPECT_EQ(window->GetFrameName(upper), "upper");
  const KVLULong placedCount = upper->GetRefCount();
  window->UnplaceFrame(upper);
  EXPECT_EQ(upper->GetRefCount(), placedCount - 1);
  EXPECT_EQ(window->FindFacet(upper), nullptr);
  EXPECT_EQ(window->GetFacets().size(), 2u);
  EXPECT_EQ(window->GetFrameName(upper), "");
  EXPECT_TRUE(part.CallsOf("RemoveDisplayFrame").empty()) << "the part is not told";
  Frame* rootFrame = static_cast<Frame*>(window->GetRootFrame());
  window->UnplaceFrame(rootFrame);
  EXPECT_NE(window->FindFacet(rootFrame), nullptr) << "the root frame is not placed: it stays";

  struct Case {
    const char* label;
    Frame* frame;
  };
  Draft& other = session.NewDraft();
  RecordingPart otherPart{&other};
  Frame* ofOtherDraft = MakeFrame(otherPart, {0, 0, 10, 10});
  for (Case test : {Case{"null", nullptr}, Case{"root frame", rootFrame},
                    Case{"placed already", lower}, Case{"of another draft", ofOtherDraft}}) {
    SCOPED_TRACE(test.label);
    EXPECT_EQ(RaisedBy([&] {
                window->PlaceFrame(test.frame, {0, 0}, "");
              }).code,
              kKVLErrInvalidFrame);
  }
  EXPECT_EQ(window->GetFacets().size(), 2u) << "a refused placement adds no facet";
  Windows().CheckInvariants();
  EXPECT_TRUE(other.Close().empty());
  session.CloseDraft(other);

  const KVLULong lowerCount = lower->GetRefCount();
  const KVLULong rootCount = rootFrame->GetRefCount();
  const KVLID id = window->GetID();
  const HWND hwnd = window->GetPlatformWindow();
  Windows().CloseWindow(window);
  EXPECT_EQ(lower->GetRefCount(), lowerCount - 1);
  EXPECT_EQ(rootFrame->GetRefCount(), rootCount - 1);
  EXPECT_EQ(Windows().GetWindow(id), nullptr);
  EXPECT_FALSE(session.GetPlatformWindows().IsLive(hwnd));
  EXPECT_TRUE(Windows().GetWindows().empty());
}

/// The FacetAdded and FacetRemoved calls a part got, as (method, facet,
/// shown in its window at the time).
struct FacetCall {
  std::string method;
  KVLPlatFacet* facet;
  // Recorded during the call itself. It must be true for removals as well, since a part is told
  // while the facet can still be found in its window.
  bool shown;
  bool operator==(const FacetCall&) const = default;
};

// Keeps the calls in the order they came and drops those of other methods. The recorders are not
// cleared in the test below, so its counts add up from the making of the window.
std::vector<FacetCall> FacetCallsOf(const RecordingPart& recorder) {
  std::vector<FacetCall> seen;
  for (const PartCall& call : recorder.calls)
    if (call.method == "FacetAdded" || call.method == "FacetRemoved")
      seen.push_back({call.method, call.facet, call.facetShown});
  return seen;
}

TEST_F(WindowsTest, APartHearsOfEachFacetOnceItIsShownAndBeforeItGoes) {
  Window* window = MakeWindow(rootPart, 100, 80); // opened: the root facet is made
  ASSERT_NE(window, nullptr);
  window->Open();
  Facet* root = window->FindFacet(window->GetRootFrame());
  Frame* unplaced = MakeFrame(part, {0, 0, 10, 10});
  Frame* kept = MakeFrame(part, {0, 0, 10, 10});
  Facet* first = &window->PlaceFrame(unplaced, {5, 5}, "unplaced");
  Facet* second = &window->PlaceFrame(kept, {20, 5}, "kept");
  EXPECT_EQ(FacetCallsOf(rootPart), (std::vector<FacetCall>{{"FacetAdded", root, true}}))
      << "opening an open window makes no second facet";
  EXPECT_EQ(FacetCallsOf(part),
            (std::vector<FacetCall>{{"FacetAdded", first, true}, {"FacetAdded", second, true}}));

  window->UnplaceFrame(unplaced);
  window->UnplaceFrame(unplaced); // not placed any more: nothing to tell
  // After the removal, first is only compared as an address; the facet it pointed to is gone and
  // must not be used.
  EXPECT_EQ(FacetCallsOf(part).back(), (FacetCall{"FacetRemoved", first, true}));
  EXPECT_EQ(FacetCallsOf(part).size(), 3u);

  Windows().CloseWindow(window);
  EXPECT_EQ(FacetCallsOf(part).back(), (FacetCall{"FacetRemoved", second, true}));
  EXPECT_EQ(FacetCallsOf(rootPart).back(), (FacetCall{"FacetRemoved", root, true}));
  // Three facets, each added once and removed once, make six calls; a facet reported twice on
  // closing would raise the sum.
  EXPECT_EQ(FacetCallsOf(part).size() + FacetCallsOf(rootPart).size(), 6u);
  EXPECT_TRUE(part.CallsOf("RemoveDisplayFrame").empty()) << "it stays a display frame";
  EXPECT_TRUE(part.CallsOf("CloseDisplayFrame").empty());
}

// Closing a window or its draft takes every facet first, top to bottom,
// then the frames leave their parts: a part never hears of a facet of a
// frame it no longer lists.
TEST_F(WindowsTest, ClosingADraftRemovesEveryFacetBeforeAnyFrameLeavesItsPart) {
  Draft& other = session.NewDraft();
  RecordingPart owner{&other};
  Window* window = MakeWindow(owner, 100, 80);
  ASSERT_NE(window, nullptr);
  Facet& placed = window->PlaceFrame(MakeFrame(owner, {0, 0, 10, 10}), {5, 5}, "placed");
  const KVLFrame* placedFrame = placed.GetFrame();
  owner.calls.clear();

  EXPECT_TRUE(other.Close().empty());
  session.CloseDraft(other);

  std::vector<std::string> heard;
  for (const PartCall& call : owner.calls)
    if (call.method == "FacetRemoved" || call.method == "CloseDisplayFrame")
      heard.push_back(call.method + (call.frame == placedFrame ? " placed" : " root"));
  EXPECT_EQ(heard,
            (std::vector<std::string>{"FacetRemoved placed", "FacetRemoved root",
                                      "CloseDisplayFrame root", "CloseDisplayFrame placed"}));
}

// A save writes each frame a part lists once, whether the part's Externalize
// writes its frames or leaves them to the draft, and a removed frame not at
// all.
TEST_F(WindowsTest, ASaveWritesEachListedFrameOnceAndARemovedOneNever) {
  for (bool partWritesFrames : {false, true}) {
    SCOPED_TRACE(partWritesFrames ? "the part writes its frames" : "the draft writes them");
    part.writesItsFrames = partWritesFrames;
    Frame* listed = MakeFrame(part, {0, 0, 10, 10});
    Frame* removed = MakeFrame(part, {0, 0, 10, 10});
    removed->IncrementRefCount(); // kept alive past its removal, as a window's would
    draft.RemoveDisplayFrame(removed);
    part.calls.clear();

    draft.Externalize();

    EXPECT_EQ(part.CallsOf("WritePartInfo").size(), 1u) << "the one listed frame, once";
    draft.RemoveDisplayFrame(listed);
    removed->Release();
  }
}

TEST_F(WindowsTest, AFrameTellsItsPartOfANewViewTypeOrPresentationOnceItHoldsIt) {
  struct Case {
    const char* method;
    void (Frame::*change)(KVLTypeToken);
    // The setter and getter are member pointers, so one loop body checks both properties, and each
    // case also names the call that belongs to the other one.
    KVLTypeToken (Frame::*current)();
    const char* other; // the method that must not be called
  };
  const Case cases[] = {
      {"ViewTypeChanged", &Frame::ChangeViewType, &Frame::GetViewType, "PresentationChanged"},
      {"PresentationChanged", &Frame::ChangePresentation, &Frame::GetPresentation,
       "ViewTypeChanged"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.method);
    Frame* frame = MakeFrame(part, {0, 0, 10, 10});
    // Making the frame already caused calls to the part; they are dropped so that only the change
    // is counted.
    part.calls.clear();
    const KVLTypeToken token = session.Tokenize("Test:Changed");
    (frame->*test.change)(token);
    EXPECT_EQ((frame->*test.current)(), token);
    std::vector<PartCall> told = part.CallsOf(test.method);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].frame, frame);
    // The getter check above runs after the change is over and cannot show the order. This value
    // was noted while the part was being told.
    EXPECT_EQ(told[0].changedTo, token) << "the frame holds the new token when its part hears";
    EXPECT_TRUE(part.CallsOf(test.other).empty());
  }
}

TEST_F(WindowsTest, CreateWindowMakesARootFrameOfTheWindowSizeOrNothing) {
  HWND hwnd = session.CreatePlatformWindow({0, 0, 120, 90});
  const std::size_t framesBefore = draft.GetFrames().size();
  struct Case {
    const char* label;
    HWND hwnd;
    KVLPart* part;
  };
  for (Case test : {Case{"dead platform window", hwnd + 100, rootPart.Proxy()},
                    Case{"null part", hwnd, nullptr}}) {
    SCOPED_TRACE(test.label);
    EXPECT_EQ(Windows().CreateWindow(test.hwnd, test.part), nullptr);
    EXPECT_EQ(draft.GetFrames().size(), framesBefore) << "no frame is made";
  }

  auto* window = static_cast<Window*>(Windows().CreateWindow(hwnd, rootPart.Proxy()));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetID(), 1u);
  EXPECT_EQ(Windows().GetWindow(1), window);
  KVLFrame* root = window->GetRootFrame();
  EXPECT_TRUE(root->IsRoot());
  EXPECT_EQ(root->GetPart(), rootPart.Proxy());
  EXPECT_EQ(BoxOf(root->GetFrameShape()), (RECTL{0, 0, 120, 90}));
  ASSERT_EQ(rootPart.CallsOf("AddDisplayFrame").size(), 1u);
  EXPECT_EQ(rootPart.CallsOf("AddDisplayFrame")[0].frame, root);
  EXPECT_FALSE(window->IsActive());
  EXPECT_TRUE(window->GetFacets().empty()) << "the root facet is made by Open";
  window->Open();
  window->Open();
  EXPECT_EQ(window->GetFacets().size(), 1u);
  EXPECT_EQ(Windows().CreateWindow(hwnd, rootPart.Proxy()), nullptr)
      << "a platform window carries one window";

  window->SetName("main");
  Window* namesake = MakeWindow(rootPart, 10, 10);
  ASSERT_NE(namesake, nullptr);
  namesake->SetName("main");
  EXPECT_EQ(Windows().FindWindowByName("main"), window) << "the first of that name";
  Windows().CloseWindow(namesake);
  Windows().CloseWindow(window);
  Window* next = MakeWindow(rootPart, 10, 10);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->GetID(), 3u) << "window IDs are not reused";
  EXPECT_EQ(Windows().GetWindow(1), nullptr);
}

} // namespace
