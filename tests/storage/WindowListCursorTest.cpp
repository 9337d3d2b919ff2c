// The window list read a window and a placement at a time gives the whole
// windows the list holds, in order, and says why the list ended: a window
// cut short anywhere is not given at all, and placements left unread are
// passed over.

#include "framework/DocumentForm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// A window as the test reads it: its name, then its placements' names.
using ReadWindow = std::vector<std::string>;

struct Reading {
  std::vector<ReadWindow> windows;
  WindowListReading::Fault fault;
};

Reading ReadAll(const std::vector<std::byte>& bytes, bool readPlacements) {
  WindowListCursor cursor(bytes);
  Reading reading;
  StoredWindow window;
  while (cursor.NextWindow(window)) {
    EXPECT_TRUE(window.placed.empty()) << "a window's placements come one at a time";
    ReadWindow read{window.name + " " + window.rootName};
    for (StoredPlacement placement; readPlacements && cursor.NextPlacement(placement);)
      read.push_back(placement.name);
    reading.windows.push_back(read);
  }
  reading.fault = cursor.Fault();
  StoredWindow after;
  EXPECT_FALSE(cursor.NextWindow(after)) << "an ended list stays ended";
  EXPECT_EQ(cursor.Fault(), reading.fault);
  return reading;
}

TEST(WindowListCursorTest, GivesWholeWindowsOnlyAndWhyTheListEnded) {
  using Fault = WindowListReading::Fault;
  const std::vector<StoredWindow> windows{
      {"one", 100, 80, 1, "r1", {{2, "a", {1, 2}}, {3, "bb", {3, 4}}}},
      {"two", 50, 40, 4, "r2", {}},
      {"three", 10, 10, 5, "r3", {{6, "c", {0, 0}}}},
  };
  const std::vector<std::byte> list = EncodeWindowList(windows);
  auto cut = [&](std::size_t bytesOff) {
    return std::vector<std::byte>(list.begin(), list.end() - static_cast<long>(bytesOff));
  };
  std::vector<std::byte> after = list;
  after.push_back(std::byte{0});
  std::vector<std::byte> countTooLarge = list;
  countTooLarge[0] = std::byte{4};
  const std::vector<ReadWindow> all{{"one r1", "a", "bb"}, {"two r2"}, {"three r3", "c"}};
  const struct {
    const char* what;
    std::vector<std::byte> bytes;
    std::vector<ReadWindow> windows;
    Fault fault;
  } cases[] = {
      {"whole", list, all, Fault::kNone},
      {"no windows", EncodeWindowList({}), {}, Fault::kNone},
      {"cut in the last placement", cut(1), {all[0], all[1]}, Fault::kCutShort},
      // The last window's one placement is 17 bytes; then 12 of its heading.
      {"cut in the last heading", cut(17 + 12), {all[0], all[1]}, Fault::kCutShort},
      {"bytes after", after, all, Fault::kBytesAfter},
      {"a count of more windows than it holds", countTooLarge, all, Fault::kCutShort},
      {"no count", {std::byte{1}, std::byte{0}}, {}, Fault::kNoCount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Reading read = ReadAll(c.bytes, true);
    EXPECT_EQ(read.windows, c.windows);
    EXPECT_EQ(read.fault, c.fault);
    // Placements not read are passed over: the next window is read whole.
    std::vector<ReadWindow> headings;
    for (const ReadWindow& window : c.windows)
      headings.push_back({window.front()});
    const Reading skipped = ReadAll(c.bytes, false);
    EXPECT_EQ(skipped.windows, headings);
    EXPECT_EQ(skipped.fault, c.fault);
  }
}

TEST(WindowListCursorTest, GivesEveryFieldOfAWindowAndItsPlacements) {
  const StoredWindow stored{"w", -3, 70000, 9, "root", {{7, "p", {-5, 6}}}};
  const std::vector<std::byte> list = EncodeWindowList({stored});
  WindowListCursor cursor(list);
  EXPECT_EQ(cursor.Count(), 1u);
  StoredWindow window;
  ASSERT_TRUE(cursor.NextWindow(window));
  EXPECT_EQ(
      std::tuple(window.name, window.width, window.height, window.rootFrame, window.rootName),
      std::tuple(stored.name, stored.width, stored.height, stored.rootFrame, stored.rootName));
  StoredPlacement placement;
  ASSERT_TRUE(cursor.NextPlacement(placement));
  EXPECT_EQ(std::tuple(placement.frame, placement.name, placement.offset.x, placement.offset.y),
            std::tuple(7u, std::string("p"), -5, 6));
  EXPECT_FALSE(cursor.NextPlacement(placement));
  EXPECT_FALSE(cursor.NextWindow(window));
  EXPECT_EQ(cursor.Fault(), WindowListReading::Fault::kNone);
}

} // namespace
