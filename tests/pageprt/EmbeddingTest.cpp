// The page's embedding side, through the framework: frames embedded on top
// and removed, shapes asked for and granted, border shapes, revealing,
// names, and the properties a page gives the parts it embeds.

#include "PageTestSupport.h"

namespace {

using EmbeddingTest = PageTest;

// Each placement is a shape in the frame's own coordinates, then the offset that puts it in its
// container. Vertical values grow upwards, as the revealing cases below show.
const Placement kLow = {{0, 0, 100, 80}, {10, 20}};
const Placement kMiddle = {{0, 0, 60, 50}, {150, 100}};
const Placement kHigh = {{0, 0, 40, 40}, {300, 200}};

TEST_F(EmbeddingTest, FramesGoOnTopAndLeaveTheirPageWhenRemoved) {
  MakeDraft();
  KVLFrame* low = Embed(page, pageFrame, kBoxKind, kLow);
  KVLFrame* middle = Embed(page, pageFrame, kFlashKind, kMiddle);
  KVLFrame* high = Embed(page, pageFrame, kPageKind, kHigh);
  EXPECT_EQ(EmbeddedFramesOf(page, Env()), (std::vector<KVLFrame*>{low, middle, high}));
  // The framework keeps its own list of the display frame's children, so the order is checked
  // there as well as in the page's iterator.
  EXPECT_EQ(pageFrame->GetEmbeddedFrames(),
            (std::vector<Frame*>{static_cast<Frame*>(low), static_cast<Frame*>(middle),
                                 static_cast<Frame*>(high)}));
  for (KVLFrame* frame : {low, middle, high})
    EXPECT_EQ(frame->GetContainingFrame(), pageFrame);
  // The shape moved by its offset: 150 + 60 gives the right edge 210, and 100 + 50 the top 150.
  EXPECT_EQ(BoxInContainer(middle), (RECTL{150, 100, 210, 150}));
  // Names count from 1 at the bottom of the stack, so the third frame embedded is "frame 3" until
  // one below it goes.
  EXPECT_EQ(SpecOf(page, low), "frame 1 of the page");
  EXPECT_EQ(SpecOf(page, high), "frame 3 of the page");

  // The part is fetched while its frame is still embedded, because it is asked for its own
  // embedded frames after the removal.
  KVLPart* middlePart = middle->GetPart();
  Real(page)->RemoveEmbeddedFrame(Env(), middle);
  EXPECT_EQ(EmbeddedFramesOf(page, Env()), (std::vector<KVLFrame*>{low, high}));
  EXPECT_EQ(pageFrame->GetEmbeddedFrames().size(), 2u);
  EXPECT_EQ(SpecOf(page, high), "frame 2 of the page") << "counted afresh";
  EXPECT_EQ(EmbeddedFramesOf(middlePart, Env()), std::vector<KVLFrame*>{})
      << "the example part embeds nothing: its iterator is null";
  CloseCleanly();
}

TEST_F(EmbeddingTest, FramesThatAreNotThePagesAreRefused) {
  MakeDraft();
  KVLFrame* box = Embed(page, pageFrame, kBoxKind, kLow);
  KVLFrame* removed = Embed(page, pageFrame, kBoxKind, kMiddle);
  Real(page)->RemoveEmbeddedFrame(Env(), removed);
  KVLPlatShape shape(RECTL{0, 0, 10, 10});
  KVLObjectSpec spec;
  struct Case {
    const char* name;
    std::function<void()> call;
  };
  // Each call is wrapped in a lambda so that RaisedBy can run it and report the error code. The
  // two calls that answer a shape pass it to delete, since the caller owns it; when the call
  // raises as expected, delete is never reached.
  const Case cases[] = {
      {"embed in an embedded frame of another part", [&] { Embed(page, box, kBoxKind, kLow); }},
      {"embed in no frame", [&] { Embed(page, nullptr, kBoxKind, kLow); }},
      {"remove a frame removed already", [&] { Real(page)->RemoveEmbeddedFrame(Env(), removed); }},
      {"remove its own display frame", [&] { Real(page)->RemoveEmbeddedFrame(Env(), pageFrame); }},
      {"ask for a shape of a frame it does not embed",
       [&] { delete Real(page)->RequestFrameShape(Env(), pageFrame, &shape); }},
      {"adjust the border of a removed frame",
       [&] { delete Real(page)->AdjustBorderShape(Env(), removed, &shape); }},
      {"reveal a frame it does not embed", [&] { Real(page)->RevealFrame(Env(), removed); }},
      {"name a frame it does not embed",
       [&] { Real(page)->EmbeddedFrameSpec(Env(), pageFrame, &spec); }},
      {"properties for a frame it does not embed",
       [&] { Real(page)->GetContainingPartProperties(Env(), removed); }},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RaisedBy(c.call).code, kKVLErrInvalidFrame) << c.name;
  // Checked once after all the refusals: box, embedded before them, is still the page's only
  // frame, so no refused call left anything half done.
  EXPECT_EQ(EmbeddedFramesOf(page, Env()), std::vector<KVLFrame*>{box}) << "nothing changed";
  CloseCleanly();
}

// The page restacks a frame among those embedded in the same display frame,
// in its own list and in the framework's; it answers false, changing
// nothing, for a frame it does not embed there.
TEST_F(EmbeddingTest, RestackCommandsMoveAFrameToEitherEndOfItsSiblings) {
  MakeDraft();
  // A second display frame of the same page. The frame embedded in it lies between low and high in
  // the page's one list, but is a sibling of neither.
  Frame* side = AddFrame(page, {0, 0, 200, 200});
  KVLFrame* low = Embed(page, pageFrame, kBoxKind, kLow);
  KVLFrame* other = Embed(page, side, kBoxKind, kLow);
  KVLFrame* high = Embed(page, pageFrame, kBoxKind, kHigh);
  // The page takes the command in mp1 and the ID of the frame to move in mp2; the frame passed
  // beside the event is the display frame whose children are restacked.
  const auto restack = [&](MPARAM command, KVLFrame* container, KVLID id) {
    EventRecord event{};
    event.what = kKVLEvtMenu;
    event.mp1 = command;
    event.mp2 = id;
    return Real(page)->HandleEvent(Env(), &event, container, nullptr);
  };
  struct Case {
    const char* name;
    MPARAM command;
    KVLFrame* container;
    KVLID id;
    KVLBoolean answer;
    std::vector<KVLFrame*> listed; // the page's, bottom to top
    std::vector<Frame*> shown;     // pageFrame's in the framework
  };
  const auto own = [](KVLFrame* frame) { return static_cast<Frame*>(frame); };
  // The cases run in order on the same frames, each starting from the stacking the one before it
  // left. Bringing low to the front turns {low, other, high} into {high, other, low}: only the
  // siblings' places change hands and other keeps the middle one. Sending low to the back restores
  // the list, and repeating that still answers true though nothing moves.
  const Case cases[] = {
      {"to the front: the siblings trade places in the list", kKVLCmdBringToFront, pageFrame,
       low->GetID(), kKVLTrue, {high, other, low}, {own(high), own(low)}},
      {"to the back", kKVLCmdSendToBack, pageFrame, low->GetID(), kKVLTrue,
       {low, other, high}, {own(low), own(high)}},
      {"to the back again", kKVLCmdSendToBack, pageFrame, low->GetID(), kKVLTrue,
       {low, other, high}, {own(low), own(high)}},
      {"a frame of another display frame", kKVLCmdBringToFront, pageFrame, other->GetID(),
       kKVLFalse, {low, other, high}, {own(low), own(high)}},
      {"no frame of the page", kKVLCmdSendToBack, pageFrame, pageFrame->GetID(), kKVLFalse,
       {low, other, high}, {own(low), own(high)}},
      {"asked of an embedded frame", kKVLCmdBringToFront, high, low->GetID(), kKVLFalse,
       {low, other, high}, {own(low), own(high)}},
      {"not a command the page knows", kKVLCmdSendToBack + 1, pageFrame, high->GetID(), kKVLFalse,
       {low, other, high}, {own(low), own(high)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(restack(c.command, c.container, c.id), c.answer) << c.name;
    EXPECT_EQ(EmbeddedFramesOf(page, Env()), c.listed) << c.name;
    EXPECT_EQ(pageFrame->GetEmbeddedFrames(), c.shown) << c.name;
  }
  // The name counts through the page's whole list, other included, so high is the third although
  // it is only the second in pageFrame.
  EXPECT_EQ(SpecOf(page, high), "frame 3 of the page");
  CloseCleanly();
}

// The page is 400 x 300; the frame asked about lies at (50, 40) in it.
TEST_F(EmbeddingTest, AskedShapesAreGrantedCutToThePageAndBordersCutAlike) {
  MakeDraft();
  KVLFrame* frame = Embed(page, pageFrame, kBoxKind, {{0, 0, 100, 80}, {50, 40}});
  struct Case {
    const char* name;
    RECTL asked;
    RECTL granted; ///< all zeros: refused
  };
  // Shapes are in the frame's coordinates. With the frame at (50, 40), the 400 x 300 page reaches
  // there from (-50, -40) to (350, 260), and a granted shape is the asked one cut to that box. The
  // last asked shape begins at (360, 270), beyond the top right corner, so nothing of it is left.
  const Case cases[] = {
      {"fits", {0, 0, 120, 90}, {0, 0, 120, 90}},
      {"past the top right", {0, 0, 400, 300}, {0, 0, 350, 260}},
      {"past the bottom left", {-60, -50, 10, 10}, {-50, -40, 10, 10}},
      {"wholly outside", {360, 270, 400, 300}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KVLPlatShape asked(c.asked);
    // The caller owns the shape AdjustBorderShape answers, here by way of the unique_ptr.
    std::unique_ptr<KVLPlatShape> border(Real(page)->AdjustBorderShape(Env(), frame, &asked));
    EXPECT_EQ(border->GetBoundingBox(), c.granted) << "the border is cut the same way";
    // Taken before the request because a refusal must keep the current shape, which is the one the
    // case before it was granted: {-50, -40, 10, 10} when the last case runs.
    const RECTL before = frame->GetFrameShape()->GetBoundingBox();
    // Made anew in each case just before the request, so that the count below concerns this
    // request alone.
    BaseCalls used("UsedShapeChanged");
    frame->RequestFrameShape(&asked);
    const bool refused = c.granted == RECTL{};
    EXPECT_EQ(frame->GetFrameShape()->GetBoundingBox(), refused ? before : c.granted);
    EXPECT_EQ(used.calls.size(), refused ? 0u : 1u) << "the page hears of a granted shape";
  }
  CloseCleanly();
}

TEST_F(EmbeddingTest, RevealingMovesAFrameTheLeastDistanceIntoThePage) {
  MakeDraft();
  struct Case {
    const char* name;
    Placement at;
    POINTL revealedAt;
  };
  // Only the offset changes, by no more than brings the shape's edges inside. A right edge at 350
  // + 100 = 450 is 50 over, so the offset becomes 300. The shape not at the origin covers -10 to
  // 90 across and 235 to 315 upwards, so it moves 10 right and 15 down, to (10, 215). A shape 500
  // wide cannot fit in 400, and then the left edge wins.
  const Case cases[] = {
      {"inside stays", {{0, 0, 100, 80}, {50, 40}}, {50, 40}},
      {"past the right edge", {{0, 0, 100, 80}, {350, 40}}, {300, 40}},
      {"past the top", {{0, 0, 100, 80}, {50, 290}}, {50, 220}},
      {"past the bottom left", {{0, 0, 100, 80}, {-30, -20}}, {0, 0}},
      {"a shape not at the origin", {{-10, 5, 90, 85}, {0, 230}}, {10, 215}},
      {"too wide goes to the left edge", {{0, 0, 500, 80}, {-40, 100}}, {0, 100}},
  };
  for (const Case& c : cases) {
    KVLFrame* frame = Embed(page, pageFrame, kBoxKind, c.at);
    Real(page)->RevealFrame(Env(), frame);
    EXPECT_EQ(OffsetOf(frame), c.revealedAt) << c.name;
  }
  CloseCleanly();
}

TEST_F(EmbeddingTest, EmbeddedPartsHearOfANewBackgroundAndGetItAsProperties) {
  MakeDraft();
  KVLFrame* box = Embed(page, pageFrame, kBoxKind, kLow);
  KVLFrame* inner = Embed(page, pageFrame, kPageKind, kMiddle);
  // The holder keeps the storage unit the page hands out and lets go of it on reset. No colour has
  // been written yet, so the default is read.
  KVLStorageUnitHolder properties(Real(page)->GetContainingPartProperties(Env(), box));
  EXPECT_EQ(ReadULong(properties.get(), kBackgroundProperty), kDefaultBackground);

  KVLStorageUnit* unit = Real(page)->GetStorageUnit(Env());
  struct Step {
    const char* name;
    KVLULong colour;
    std::size_t told; ///< parts told of the change
  };
  // The second step writes the colour the page already has: the command is still answered true,
  // but no part is told.
  const Step steps[] = {{"a new colour", 0x336699, 2}, {"the same again", 0x336699, 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    WriteULong(unit, kBackgroundProperty, step.colour);
    BaseCalls changed("ContainingPartPropertiesChanged");
    EXPECT_EQ(TellSettingsChanged(page, pageFrame), kKVLTrue);
    // This must stop the test on a wrong count, because the loop below indexes the recorded calls
    // up to step.told.
    ASSERT_EQ(changed.calls.size(), step.told);
    for (std::size_t i = 0; i < step.told; ++i) {
      const KVBaseCall& call = changed.calls[i];
      // Parts hear in the order their frames were embedded, box first and then inner.
      KVLFrame* frame = i == 0 ? box : inner;
      EXPECT_EQ(call.self, Real(frame->GetPart()));
      EXPECT_EQ(call.args[0], reinterpret_cast<std::uintptr_t>(frame));
      // Arguments are recorded as plain integers, so the second one is cast back to the storage
      // unit that carries the new colour.
      EXPECT_EQ(ReadULong(reinterpret_cast<KVLStorageUnit*>(call.args[1]), kBackgroundProperty),
                step.colour);
    }
  }
  properties.reset(Real(page)->GetContainingPartProperties(Env(), inner));
  EXPECT_EQ(ReadULong(properties.get(), kBackgroundProperty), 0x336699u);

  // One more than 0xFFFFFF, the largest value that fits in 24 bits; the page raises an error
  // instead of taking it as a colour.
  WriteULong(unit, kBackgroundProperty, 0x01000000);
  EXPECT_EQ(RaisedBy([&] { TellSettingsChanged(page, pageFrame); }).code, kKVLErrOutOfRange);
  EventRecord other{};
  other.what = kKVLEvtMenu;
  other.mp1 = kSettingsChanged + 1;
  EXPECT_EQ(Real(page)->HandleEvent(Env(), &other, pageFrame, nullptr), kKVLFalse)
      << "another menu command is not the page's";
  // Released by hand, since the holder would otherwise keep its storage unit until the end of the
  // test body, after CloseCleanly has run.
  properties.reset();
  CloseCleanly();
}

} // namespace
