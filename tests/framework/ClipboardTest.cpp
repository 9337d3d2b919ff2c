//===- tests/framework/ClipboardTest.cpp - Copying a frame's part ---------===//
//
// Draft::CopyFrameInto and Draft::EmbedExistingFrame, with colour-box parts
// as the copied and the containing parts: what a copy takes along, that it
// reads back with its record, and how an existing frame is embedded.
//
//===----------------------------------------------------------------------===//
#include "FrameworkTestSupport.h"
#include "Geometry.h"

namespace {

using ClipboardTest = FrameworkTest;

/// A new frame of `part` embedded in `container` at `offset`, referenced.
Frame* CreateEmbedded(Draft& draft, KVLFrame* container, KVLPart* part, POINTL offset) {
  KVLPlatShape shape({0, 0, 40, 30});
  KVLPlatTransform transform = KVLPlatTransform::Translation(offset.x, offset.y);
  return draft.CreateFrame(container, &shape, &transform, part, kKVLNullTypeToken,
                           kKVLNullTypeToken, kKVLNULLID, kKVLFalse);
}

Frame* FirstFrameOf(Draft& draft) {
  return static_cast<Frame*>(ListedFrames(draft.GetRootPart()).at(0));
}

/// The frame copied into `destination` as unit `id`, read there; borrowed.
Frame* ReadCopy(Draft& destination, KVLID id) {
  Frame* frame = static_cast<Frame*>(destination.GetFrame(id));
  frame->Release(); // the draft keeps its own
  return frame;
}

TEST_F(ClipboardTest, CopyTakesThePartAndItsFrameButNothingOfItsContainers) {
  Draft& source = DraftWithFrames({{0, 0, 300, 200}});
  Frame* embedded =
      CreateEmbedded(source, FirstFrameOf(source), source.CreatePart(kTovelKind), {10, 20});
  embedded->Release();
  Frame* placed = AddFrame(source, source.CreatePart(kTovelKind), {0, 0, 40, 30});
  source.Externalize(); // as a document read or saved: the frame refers to its container

  Draft& fromEmbedded = session->NewDraft();
  Frame* copy = ReadCopy(fromEmbedded, source.CopyFrameInto(*embedded, fromEmbedded));
  Draft& fromPlaced = session->NewDraft();
  source.CopyFrameInto(*placed, fromPlaced);
  EXPECT_EQ(fromEmbedded.GetUnits().UnitCount(), fromPlaced.GetUnits().UnitCount())
      << "the copy of an embedded frame holds no more than that of a placed one";
  EXPECT_EQ(copy->GetContainingFrame(), nullptr);
  EXPECT_FALSE(copy->IsRoot());
  EXPECT_EQ(ListedFrames(copy->GetPart()), std::vector<KVLFrame*>{copy});
  EXPECT_EQ(FrameStateOf(copy), FrameStateOf(embedded)) << "the record comes along";

  // The source is written as it was: the frame is still stored as embedded.
  const fs::path path = directory / "source.kvd";
  source.Save(path);
  EXPECT_EQ(QueryRows(path, "SELECT su FROM property WHERE name = "
                            "'Kelvora:Property:ContainingFrame'"),
            std::vector<std::string>{std::to_string(embedded->GetID())});
  CloseCleanly(fromPlaced, 4);
  CloseCleanly(fromEmbedded, 3);
  CloseCleanly(source);
}

TEST_F(ClipboardTest, OfferedFrameIsTheOneTheContainersCreateFrameAnswers) {
  Draft& source = DraftWithFrames({{0, 0, 300, 200}});
  Draft& target = DraftWithFrames({{0, 0, 300, 200}});
  Frame* room = FirstFrameOf(target);
  Frame* pasted = ReadCopy(target, source.CopyFrameInto(*FirstFrameOf(source), target));
  KVLPart* other = target.CreatePart(kTovelKind);

  Frame* neighbour = nullptr;
  KVLFrame* answered = target.EmbedExistingFrame(*pasted, [&]() -> KVLFrame* {
    neighbour = CreateEmbedded(target, room, other, {0, 0}); // another part: a new frame
    return CreateEmbedded(target, room, pasted->GetPart(), {30, 40});
  });
  ASSERT_EQ(answered, pasted);
  EXPECT_NE(neighbour, pasted);
  EXPECT_EQ(pasted->GetContainingFrame(), room);
  EXPECT_EQ(pasted->GetExternalOffset(), (POINTL{30, 40}));
  EXPECT_EQ(room->GetEmbeddedFrames(), (std::vector<Frame*>{neighbour, pasted}));
  EXPECT_EQ(ListedFrames(pasted->GetPart()), std::vector<KVLFrame*>{pasted})
      << "its part is not given it again";
  pasted->CheckInvariants();

  // The offer ends with the call: the part's next frame is a new one.
  Frame* again = CreateEmbedded(target, room, pasted->GetPart(), {0, 0});
  EXPECT_NE(again, pasted);

  // A frame offered to one embedded in it is refused, and stays as it was.
  Frame* outer = AddFrame(target, target.CreatePart(kTovelKind), {0, 0, 100, 100});
  Frame* inner = CreateEmbedded(target, outer, target.CreatePart(kTovelKind), {5, 5});
  EXPECT_EQ(RaisedBy([&] {
              target.EmbedExistingFrame(*outer, [&]() -> KVLFrame* {
                return CreateEmbedded(target, inner, outer->GetPart(), {0, 0});
              });
            }).code,
            kKVLErrInvalidFrame);
  EXPECT_EQ(outer->GetContainingFrame(), nullptr);
  EXPECT_EQ(inner->GetEmbeddedFrames(), std::vector<Frame*>{});

  for (Frame* frame : {neighbour, pasted, again, inner})
    frame->Release(); // the references CreateFrame handed over
  CloseCleanly(target, 1);
  CloseCleanly(source);
}

} // namespace
