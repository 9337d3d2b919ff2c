//===- framework/DocumentForm.cpp - How the framework's own state is stored ===//

#include "framework/DocumentForm.h"

#include <array>
#include <cassert>
#include <charconv>
#include <cstdint>

namespace {

// Turns the framework's own state into stored forms and back: shapes and offsets as decimal text,
// the window list as a run of bytes. EncodeWindowList puts a whole list through one ListWriter.
// Reading goes through WindowListCursor, which keeps only a position and counters between calls:
// each call builds a ListReader at that position and stores back where it stopped. NextWindow
// opens a window and NextPlacement then takes its placements one by one, an order DecodeWindowList
// follows to collect the whole list.
class ListWriter {
public:
  void Word(std::uint32_t word) {
    // The low byte goes first whatever the host's byte order: 0x0102 is written as 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
      fBytes.push_back(static_cast<std::byte>(word >> shift));
  }
  // The conversion is modulo 2^32, so -2 is written as FE FF FF FF.
  void Signed(LONG number) { Word(static_cast<std::uint32_t>(number)); }
  void Text(const std::string& text) {
    Word(static_cast<std::uint32_t>(text.size()));
    for (char c : text)
      fBytes.push_back(static_cast<std::byte>(c));
  }
  const std::vector<std::byte>& Bytes() const { return fBytes; }

private:
  std::vector<std::byte> fBytes;
};

/// Reads what ListWriter wrote from a place of the bytes on; every read
/// answers false, reading nothing, past the end (invariant 2).
class ListReader {
public:
  explicit ListReader(std::span<const std::byte> bytes, std::size_t position = 0)
      : fBytes(bytes), fPosition(position) {}

  bool Word(std::uint32_t& word) {
    if (Remaining() < 4)
      return false;
    word = 0;
    for (int shift = 0; shift < 32; shift += 8)
      word |= std::uint32_t{std::to_integer<std::uint8_t>(fBytes[fPosition++])} << shift;
    return true;
  }
  bool Signed(LONG& number) {
    std::uint32_t word = 0;
    if (!Word(word))
      return false;
    number = static_cast<LONG>(word);
    return true;
  }
  bool Text(std::string& text) {
    std::uint32_t length = 0;
    // The length is held against the bytes left before anything is allocated. On a refusal here
    // the reader already stands past the length word, so it must not be read further.
    if (!Word(length) || length > Remaining())
      return false;
    text.assign(reinterpret_cast<const char*>(fBytes.data() + fPosition), length);
    fPosition += length;
    return true;
  }
  /// Passes over `count` bytes.
  bool Skip(std::size_t count) {
    if (count > Remaining())
      return false;
    fPosition += count;
    return true;
  }
  /// Passes over a text.
  bool SkipText() {
    std::uint32_t length = 0;
    return Word(length) && Skip(length);
  }

  bool AtEnd() const { return Remaining() == 0; }
  std::size_t Position() const { return fPosition; }

private:
  // This cannot wrap below zero: each advance is checked first, and the cursor only passes in
  // positions a reader reported.
  std::size_t Remaining() const { return fBytes.size() - fPosition; }

  std::span<const std::byte> fBytes;
  std::size_t fPosition;
};

bool readPlacement(ListReader& reader, StoredPlacement& placement) {
  return reader.Word(placement.frame) && reader.Text(placement.name) &&
         reader.Signed(placement.offset.x) && reader.Signed(placement.offset.y);
}

/// Reads a window's fields before its placements, and their count.
bool readHeading(ListReader& reader, StoredWindow& window, std::uint32_t& placedCount) {
  return reader.Text(window.name) && reader.Signed(window.width) && reader.Signed(window.height) &&
         reader.Word(window.rootFrame) && reader.Text(window.rootName) && reader.Word(placedCount);
}

/// Passes over a window; answers whether it was whole. Holds none of it.
bool skipWindow(ListReader& reader) {
  std::uint32_t placedCount = 0;
  // The 12 bytes are width, height and root frame, 4 each. This walk must change together with
  // readHeading and readPlacement.
  if (!(reader.SkipText() && reader.Skip(12) && reader.SkipText() && reader.Word(placedCount)))
    return false;
  // A huge count cannot keep this running: a placement takes at least 16 bytes (frame 4, empty
  // name 4, offset 8), so with 32 bytes left the third pass fails at the latest.
  for (std::uint32_t i = 0; i < placedCount; ++i)
    if (!(reader.Skip(4) && reader.SkipText() && reader.Skip(8)))
      return false;
  return true;
}

} // namespace

std::string TextOfShape(const RECTL& box) {
  return std::to_string(box.xLeft) + ' ' + std::to_string(box.yBottom) + ' ' +
         std::to_string(box.xRight) + ' ' + std::to_string(box.yTop);
}

namespace {

/// The N whole numbers of `text`, one space between each, nothing else.
template <std::size_t N> std::optional<std::array<LONG, N>> ParseNumbers(const std::string& text) {
  std::array<LONG, N> numbers{};
  const char* next = text.data();
  const char* end = text.data() + text.size();
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // The end is tested before the character is read, so "10" fails here when a second number is
    // due.
    if (i > 0 && (next == end || *next++ != ' '))
      return std::nullopt;
    // from_chars skips no spaces, takes no plus sign and reports a number too large for LONG, so
    // "1  2" fails at its second space.
    const auto [stop, error] = std::from_chars(next, end, numbers[i]);
    if (error != std::errc())
      return std::nullopt;
    next = stop;
  }
  if (next != end)
    return std::nullopt;
  return numbers;
}

} // namespace

std::optional<RECTL> ParseShape(const std::string& text) {
  const std::optional<std::array<LONG, 4>> numbers = ParseNumbers<4>(text);
  if (!numbers)
    return std::nullopt;
  // RECTL is filled by member order, so the numbers must stay in the order TextOfShape writes.
  return RECTL{(*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]};
}

std::string TextOfOffset(POINTL offset) {
  return std::to_string(offset.x) + ' ' + std::to_string(offset.y);
}

std::optional<POINTL> ParseOffset(const std::string& text) {
  const std::optional<std::array<LONG, 2>> numbers = ParseNumbers<2>(text);
  if (!numbers)
    return std::nullopt;
  return POINTL{(*numbers)[0], (*numbers)[1]};
}

std::vector<std::byte> EncodeWindowList(const std::vector<StoredWindow>& windows) {
  ListWriter writer;
  writer.Word(static_cast<std::uint32_t>(windows.size()));
  for (const StoredWindow& window : windows) {
    writer.Text(window.name);
    writer.Signed(window.width);
    writer.Signed(window.height);
    writer.Word(window.rootFrame);
    writer.Text(window.rootName);
    writer.Word(static_cast<std::uint32_t>(window.placed.size()));
    for (const StoredPlacement& placement : window.placed) {
      writer.Word(placement.frame);
      writer.Text(placement.name);
      writer.Signed(placement.offset.x);
      writer.Signed(placement.offset.y);
    }
  }
  return writer.Bytes();
}

WindowListReading DecodeWindowList(const std::vector<std::byte>& bytes) {
  WindowListCursor cursor(bytes);
  WindowListReading list;
  StoredWindow window;
  while (cursor.NextWindow(window)) {
    StoredPlacement placement;
    while (cursor.NextPlacement(placement))
      window.placed.push_back(std::move(placement));
    list.windows.push_back(std::move(window));
  }
  // Read after the loop, since the fault is settled only once NextWindow answers false. With a
  // count of 3 and the second window cut short, the result is one window, count 3 and kCutShort.
  list.count = cursor.Count();
  list.fault = cursor.Fault();
  return list;
}

WindowListCursor::WindowListCursor(std::span<const std::byte> bytes) : fBytes(bytes) {
  ListReader reader(fBytes);
  if (reader.Word(fCount)) {
    fPosition = reader.Position();
  } else {
    fFault = WindowListReading::Fault::kNoCount;
    fEnded = true;
  }
}

bool WindowListCursor::NextWindow(StoredWindow& window) {
  StoredPlacement passed; // the placements the caller left unread
  // Leaves fPosition at the start of the next window, where the code below expects it.
  while (NextPlacement(passed))
    continue;
  if (fEnded)
    return false;
  ListReader reader(fBytes, fPosition);
  // A count of 0 arrives here on the first call, so four zero bytes alone are a list without
  // fault, while one byte more gives kBytesAfter.
  if (fWindowsRead == fCount) {
    fEnded = true;
    if (!reader.AtEnd())
      fFault = WindowListReading::Fault::kBytesAfter;
    return false;
  }
  // The window is checked whole before it is read, so that no part of a
  // window cut short is given out; the count is not trusted for anything
  // but ending the list.
  ListReader check(fBytes, fPosition);
  if (!skipWindow(check)) {
    fEnded = true;
    fFault = WindowListReading::Fault::kCutShort;
    return false;
  }
  // Drops placements left from an earlier use of the caller's object, as readHeading does not
  // touch `placed`.
  window = StoredWindow{};
  // The read stands outside the assert, so it still happens where NDEBUG removes the assert.
  [[maybe_unused]] const bool read = readHeading(reader, window, fPlacementsLeft);
  assert(read && "a window checked whole reads whole");
  fPosition = reader.Position();
  ++fWindowsRead;
  return true;
}

bool WindowListCursor::NextPlacement(StoredPlacement& placement) {
  // Zero before the first window as well as after a window's last placement; `placement` is then
  // left untouched.
  if (fPlacementsLeft == 0)
    return false;
  ListReader reader(fBytes, fPosition);
  [[maybe_unused]] const bool read = readPlacement(reader, placement);
  assert(read && "the placements of a window checked whole read whole");
  fPosition = reader.Position();
  --fPlacementsLeft;
  return true;
}
