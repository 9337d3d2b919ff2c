// The page's embedding side, through the framework: frames embedded on top
// and removed, shapes asked for and granted, border shapes, revealing,
// names, and the properties a page gives the parts it embeds.

#include "PageTestSupport.h"

namespace {

using EmbeddingTest = PageTest;

const Placement kLow = {{0, 0, 100, 80}, {10, 20}};
const Placement kMiddle = {{0, 0, 60, 50}, {150, 100}};
const Placement kHigh = {{0, 0, 40, 40}, {300, 200}};

TEST_F(EmbeddingTest, FramesGoOnTopAndLeaveTheirPageWhenRemoved) {
  MakeDraft();
  KVLFrame* low = Embed(page, pageFrame, kBoxKind, kLow);
  KVLFrame* middle = Embed(page, pageFrame, kFlashKind, kMiddle);
  KVLFrame* high = Embed(page, pageFrame, kPageKind, kHigh);
  EXPECT_EQ(EmbeddedFramesOf(page, Env()), (std::vector<KVLFrame*>{low, middle, high}));
  EXPECT_EQ(pageFrame->GetEmbeddedFrames(),
            (std::vector<Frame*>{static_cast<Frame*>(low), static_cast<Frame*>(middle),
                                 static_cast<Frame*>(high)}));
  for (KVLFrame* frame : {low, middle, high})
    EXPECT_EQ(frame->GetContainingFrame(), pageFrame);
  EXPECT_EQ(BoxInContainer(middle), (RECTL{150, 100, 210, 150}));
  EXPECT_EQ(SpecOf(page, low), "frame 1 of the page");
  EXPECT_EQ(SpecOf(page, high), "frame 3 of the page");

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
  EXPECT_EQ(EmbeddedFramesOf(page, Env()), std::vector<KVLFrame*>{box}) << "nothing changed";
  CloseCleanly();
}

} // namespace
