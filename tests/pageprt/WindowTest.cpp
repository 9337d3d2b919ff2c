// The page in a window: what it draws, what clicks on its background and on
// the parts it embeds do with the focus set, its refusal, and the focus
// brought back when its window is activated again.

#include "PageTestSupport.h"

#include "framework/Windows.h"

namespace {

class PageWindowTest : public PageTest {
protected:
  /// A draft whose page opened its own window (its root frame is the
  /// page's display frame), activations delivered.
  void OpenWindow() {
    draft = &session->NewDraft();
    page = draft->CreatePart(kPageKind);
    draft->SetRootPart(page);
    KVLID id = Real(page)->Open(Env(), nullptr);
    window = session->GetWindows().FindWindow(id);
    ASSERT_NE(window, nullptr) << "Open answered " << id;
    pageFrame = static_cast<Frame*>(window->GetRootFrame());
    session->GetWindows().DispatchPendingEvents();
  }

  KVLFrame* SelectionOwner() {
    return session->GetArbitrator()->GetFocusOwner(session->Tokenize(kKVLSelectionFocus));
  }

  void Click(POINTL where) {
    window->MouseDown(where);
    window->CheckInvariants();
  }

  void SetRefusal(KVLULong refuses) {
    WriteULong(Real(page)->GetStorageUnit(Env()), kRefusesFocusProperty, refuses);
  }

  void CloseWindowAndDraft() {
    session->GetWindows().CloseWindow(window);
    CloseCleanly();
  }

  Window* window = nullptr;
};

std::uint32_t PixelOf(Window* window, POINTL at) { return window->GetSurface().Pixel(at.x, at.y); }

// The window is 320 x 240. An inner page at (40, 30), 200 x 150, coloured
// apart, embeds a colour box at (150, 100) that reaches past its top right.
TEST_F(PageWindowTest, ThePageDrawsItsBackgroundAndMarginAndWhatItEmbedsClipped) {
  OpenWindow();
  KVLFrame* inner = Embed(page, pageFrame, kPageKind, {{0, 0, 200, 150}, {40, 30}});
  KVLPart* innerPage = inner->GetPart();
  WriteULong(Real(innerPage)->GetStorageUnit(Env()), kBackgroundProperty, 0x204060);
  TellSettingsChanged(innerPage, inner);
  Embed(innerPage, inner, kBoxKind, {{0, 0, 100, 80}, {150, 100}});
  window->Draw();

  const std::uint32_t box = PixelOf(window, {40 + 150 + 3, 30 + 100 + 1});
  struct Sample {
    const char* name;
    POINTL at; ///< window coordinates
    std::uint32_t colour;
  };
  const Sample samples[] = {
      {"outer background", {20, 200}, kDefaultBackground},
      {"outer margin, left", {0, 100}, kMarginColour},
      {"outer margin, right", {319, 100}, kMarginColour},
      {"outer margin, bottom", {100, 0}, kMarginColour},
      {"outer margin, top", {100, 239}, kMarginColour},
      {"inner background", {60, 60}, 0x204060},
      {"inner margin at its place", {40, 60}, kMarginColour},
      {"inner margin, top", {60, 30 + 149}, kMarginColour},
      {"the box, inside the inner page", {40 + 160, 30 + 110}, box},
      {"the box cut by the inner page's right edge", {40 + 205, 30 + 110}, kDefaultBackground},
      {"the box cut by the inner page's top edge", {40 + 160, 30 + 155}, kDefaultBackground},
  };
  EXPECT_NE(box, 0x204060u);
  EXPECT_NE(box, kDefaultBackground);
  for (const Sample& s : samples)
    EXPECT_EQ(PixelOf(window, s.at), s.colour) << s.name;
  CloseWindowAndDraft();
}

TEST_F(PageWindowTest, ClicksMoveTheFocusSetBetweenThePageAndAnEmbeddedBoxUnlessThePageRefuses) {
  OpenWindow();
  KVLFrame* box = Embed(page, pageFrame, kBoxKind, {{0, 0, 100, 80}, {50, 40}});
  const POINTL onBox = {60, 50}, onPage = {250, 200};
  struct Step {
    const char* name;
    KVLULong refuses;
    POINTL click;
    KVLFrame* owner;
  };
  const Step steps[] = {
      {"the page's background", 0, onPage, pageFrame},
      {"the box takes it from the page", 0, onBox, box},
      {"the page's background gives it back", 0, onPage, pageFrame},
      {"a refusing page keeps it", 1, onBox, pageFrame},
      {"a page that agrees again gives it up", 0, onBox, box},
  };
  for (const Step& step : steps) {
    SetRefusal(step.refuses);
    Click(step.click);
    EXPECT_EQ(SelectionOwner(), step.owner) << step.name;
  }
  EventRecord key{};
  key.what = kKVLEvtKeyDown;
  EXPECT_EQ(Real(page)->HandleEvent(Env(), &key, pageFrame, window->FindFacet(pageFrame)),
            kKVLFalse)
      << "a page takes no keys";
  CloseWindowAndDraft();
}

TEST_F(PageWindowTest, AClickActivatesTheWindowAgainAndThePageGetsBackItsFoci) {
  OpenWindow();
  Click({100, 100});
  ASSERT_EQ(SelectionOwner(), pageFrame);
  session->GetWindows().DeactivateAll();
  session->GetWindows().DispatchPendingEvents();
  // Meanwhile the foci go elsewhere (as a host that holds them does).
  KVLFocusSet all;
  all.InitFocusSet();
  for (const char* focus : {kKVLSelectionFocus, kKVLMenuFocus, kKVLKeyFocus})
    all.Add(session->Tokenize(focus));
  session->GetArbitrator()->RelinquishFocusSet(&all, pageFrame);
  ASSERT_EQ(SelectionOwner(), nullptr);
  Click({100, 100}); // a click in an inactive window selects it
  EXPECT_TRUE(window->IsActive());
  session->GetWindows().DispatchPendingEvents();
  EXPECT_EQ(SelectionOwner(), pageFrame);
  CloseWindowAndDraft();
}

} // namespace
