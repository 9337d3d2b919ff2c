// Masking control characters: every C0 and C1 control, in UTF-8 or as a raw
// byte, becomes one '?'; everything else, valid UTF-8 included, passes.

#include "support/Text.h"

#include <gtest/gtest.h>

namespace {

TEST(TextTest, MasksEveryControlCharacterAndNothingElse) {
  struct Case {
    const char* name;
    std::string text, masked;
  };
  // The length 13 carries the text past its embedded NUL, where a plain literal would stop at "a".
  // Literals break before "31m" because a hex escape takes in every hex digit that follows. The
  // lead byte e2 needs two continuation bytes, so in e2 9b the 9b counts as a raw C1 byte.
  const Case cases[] = {
      {"plain", "box main.kvd", "box main.kvd"},
      {"C0 and DEL", std::string("a\0b\tc\nd\x1b[2Je\x7f", 13), "a?b?c?d?[2Je?"},
      {"C1 in UTF-8, first and last",
       "\xc2\x80x\xc2\x9b"
       "31m\xc2\x9f",
       "?x?31m?"},
      {"raw C1 bytes",
       "\x9b"
       "31m\x80\x85",
       "?31m??"},
      {"no-break space and Latin-1 letters pass", "\xc2\xa0\xc3\xa9\xc3\x80",
       "\xc2\xa0\xc3\xa9\xc3\x80"},
      {"three- and four-byte sequences ending in 0x80..0x9F pass",
       "\xe2\x82\xac\xf0\x9f\x98\x80\xe3\x81\x81", "\xe2\x82\xac\xf0\x9f\x98\x80\xe3\x81\x81"},
      {"a stray continuation byte above the C1 range passes", "a\xa9z", "a\xa9z"},
      {"a lead byte cut short before a C1 byte", "\xe2\x9b", "\xe2?"},
      {"an overlong C1 form is raw bytes", "\xc1\x9b", "\xc1?"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MaskControlCharacters(c.text), c.masked) << c.name;
}

TEST(TextTest, Utf8SequencesAreMeasuredAndMalformedOnesRefused) {
  struct Case {
    std::string text;
    std::size_t length;
  };
  // Length 0 means no valid sequence, as for empty text. f4 8f bf bf is U+10FFFF, the last code
  // point, and f4 90 80 80 would be one past it; e0 80 80 is overlong, ed a0 80 a surrogate.
  const Case cases[] = {
      {"a", 1},
      {"\xc3\xa9", 2},
      {"\xe2\x82\xac", 3},
      {"\xf4\x8f\xbf\xbf", 4},
      {"", 0},
      {"\x80", 0},
      {"\xc0\xaf", 0},
      {"\xe0\x80\x80", 0},
      {"\xed\xa0\x80", 0},
      {"\xf4\x90\x80\x80", 0},
      {"\xe2\x82", 0},
      {"\xff", 0},
  };
  // PrintToString escapes unprintable bytes, keeping a failure legible.
  for (const Case& c : cases)
    EXPECT_EQ(Utf8SequenceLength(c.text), c.length) << testing::PrintToString(c.text);
}

} // namespace
