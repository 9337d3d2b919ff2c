// The small classes a container hands out or is handed: the iterator over
// its embedded frames, the text naming one of them, and a drag's items.

#include "kvl/KVLDragItemIterator.h"
#include "kvl/KVLEmbeddedFramesIterator.h"
#include "kvl/KVLObjectSpec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

/// What the usual loop over `it` visits.
std::vector<KVLFrame*> Visited(KVLEmbeddedFramesIterator& it) {
  // The loop asks IsNotComplete, not whether the frame is null, and First must run before that
  // question. With no frames added the body never runs and the result is empty.
  std::vector<KVLFrame*> frames;
  for (KVLFrame* frame = it.First(); it.IsNotComplete(); frame = it.Next())
    frames.push_back(frame);
  return frames;
}

// Frames are only compared, never called: any distinct addresses do.
KVLFrame* FakeFrame(int n) {
  // Multiplying by 16 keeps the addresses distinct and, for the numbers from 1 used here, never
  // null: FakeFrame(1) is 0x10, FakeFrame(2) is 0x20.
  return reinterpret_cast<KVLFrame*>(static_cast<std::uintptr_t>(n * 16));
}

TEST(EmbeddedFramesIteratorTest, VisitsTheFramesBottomToTopAndStartsOverAtFirst) {
  KVLEmbeddedFramesIterator it;
  EXPECT_FALSE(it.IsNotComplete()) << "nothing is current before First";
  EXPECT_EQ(it.Next(), nullptr);
  EXPECT_EQ(Visited(it), std::vector<KVLFrame*>{});
  EXPECT_EQ(it.First(), nullptr);

  for (int n : {1, 2, 3})
    it.Add(FakeFrame(n));
  // A null frame is not kept: the walk below visits exactly the three frames before it.
  it.Add(nullptr);
  EXPECT_FALSE(it.IsNotComplete()) << "adding starts no iteration";
  const std::vector<KVLFrame*> all = {FakeFrame(1), FakeFrame(2), FakeFrame(3)};
  EXPECT_EQ(Visited(it), all);
  EXPECT_EQ(it.Next(), nullptr) << "past the top stays past the top";
  EXPECT_FALSE(it.IsNotComplete());
  it.Add(FakeFrame(4));
  EXPECT_FALSE(it.IsNotComplete()) << "a frame added past the top is not current";
  EXPECT_EQ(it.First(), FakeFrame(1));
  EXPECT_EQ(it.Next(), FakeFrame(2));
  // The iterator stands on the second of four frames here. Visited calls First again, so it counts
  // all 4 and not just those that remain.
  EXPECT_EQ(Visited(it).size(), 4u);
}

TEST(DragItemIteratorTest, VisitsTheItemsInOrderWithTheirOperations) {
  KVLDragItemIterator items;
  EXPECT_EQ(items.First(), nullptr);
  EXPECT_FALSE(items.IsNotComplete());
  EXPECT_EQ(items.GetPart(), nullptr) << "no current item";
  items.Add(FakeFrame(1), kKVLDragCopy);
  // A null item is dropped together with its operation, so the copy and the move around it become
  // neighbours in the walk.
  items.Add(nullptr, kKVLDragCopy);
  items.Add(FakeFrame(2), kKVLDragMove);
  std::vector<std::pair<KVLFrame*, KVLDragOperation>> seen;
  for (KVLFrame* frame = items.First(); items.IsNotComplete(); frame = items.Next())
    seen.emplace_back(frame, items.GetOperation());
  EXPECT_EQ(seen, (std::vector<std::pair<KVLFrame*, KVLDragOperation>>{
                      {FakeFrame(1), kKVLDragCopy}, {FakeFrame(2), kKVLDragMove}}));
  // The loop above has already run off the end; one more Next must leave the iterator there, which
  // the two lines after it rely on.
  EXPECT_EQ(items.Next(), nullptr) << "past the last stays past the last";
  EXPECT_EQ(items.GetOperation(), kKVLDragMove) << "no current item";
  EXPECT_EQ(items.GetPart(), nullptr);
  EXPECT_EQ(items.First(), FakeFrame(1)) << "First starts over";
  EXPECT_EQ(items.GetOperation(), kKVLDragCopy);
}

TEST(ObjectSpecTest, KeepsACopyCutToTheLimitAtAWholeCharacter) {
  const std::string limit(KVLObjectSpec::kMaxTextBytes, 'a');
  struct Case {
    const char* name;
    std::string given;
    std::string kept;
  };
  // The two character cases differ by one byte. With kMaxTextBytes - 1 letters first, the
  // character's second byte falls just past the limit, so both its bytes go and the text ends one
  // byte short. With kMaxTextBytes - 2 letters it ends exactly at the limit and stays, and only
  // the x is cut.
  const Case cases[] = {
      {"short", "frame 2 of the page", "frame 2 of the page"},
      {"empty", "", ""},
      {"at the limit", limit, limit},
      {"over the limit", limit + "bc", limit},
      // A two-byte character whose second byte would lie past the limit.
      {"character across the limit", limit.substr(1) + "\xC3\xA9", limit.substr(1)},
      {"character ending at the limit", limit.substr(2) + "\xC3\xA9" + "x",
       limit.substr(2) + "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    KVLObjectSpec spec;
    std::string buffer = c.given;
    spec.SetText(buffer.c_str());
    buffer.assign(buffer.size(), '?'); // SetText kept a copy of its own
    EXPECT_EQ(std::string(spec.GetText()), c.kept) << c.name;
  }
  KVLObjectSpec spec;
  EXPECT_STREQ(spec.GetText(), "");
  spec.SetText("x");
  // Null after a real text must clear it, not leave the earlier "x" in place.
  spec.SetText(nullptr);
  EXPECT_STREQ(spec.GetText(), "");
}

} // namespace
