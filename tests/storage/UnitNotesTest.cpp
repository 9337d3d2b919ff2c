// Notes on units keep the first text noted for each field of each unit,
// byte for byte, however many there are: beyond the page cache they live in
// a temporary file.

#include "framework/storage/UnitNotes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Fields = std::vector<std::optional<std::string>>;

TEST(UnitNotesTest, AFieldKeepsTheFirstTextNotedForItsUnit) {
  UnitNotes notes("d.kvd", 3);
  const std::string odd("a\0b\xff\x9b", 5); // a NUL, bytes that are not UTF-8
  notes.NoteOnce(7, 1, "first");
  notes.NoteOnce(7, 1, "second");
  notes.NoteOnce(7, 2, "");
  notes.NoteOnce(7, 2, "later");
  notes.NoteOnce(8, 0, odd);
  notes.NoteOnce(0xFFFFFFFFu, 0, "last");
  EXPECT_EQ(notes.NotesOf(7), (Fields{std::nullopt, "first", ""}));
  EXPECT_EQ(notes.NotesOf(8), (Fields{odd, std::nullopt, std::nullopt}));
  EXPECT_EQ(notes.NotesOf(9), (Fields{std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(notes.NotesOf(0xFFFFFFFFu), (Fields{"last", std::nullopt, std::nullopt}));
}

TEST(UnitNotesTest, NotesBeyondThePageCacheComeBackWhole) {
  UnitNotes notes("d.kvd", 1);
  const KVLID count = 4 * UnitNotes::kCacheBytes / 256;
  auto textOf = [](KVLID id) { return std::string(240, 'x') + std::to_string(id); };
  for (KVLID id = 1; id <= count; ++id) // in an order unlike the IDs'
    notes.NoteOnce((id * 7919) % count + 1, 0, textOf((id * 7919) % count + 1));
  for (KVLID id = 1; id <= count; id += 97)
    EXPECT_EQ(notes.NotesOf(id), Fields{textOf(id)}) << "unit " << id;
}

} // namespace
