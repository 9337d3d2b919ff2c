//===- kelvora/Syntax.cpp - The words of the command line and of scripts --===//

#include "Syntax.h"

#include "Errors.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace {

/// The whole of `word` as a number of type T, or nothing.
template <class T> std::optional<T> wholeNumber(std::string_view word) {
  T value{};
  const char* end = word.data() + word.size();
  auto [stop, error] = std::from_chars(word.data(), end, value);
  // Success needs the number to end where the word ends: "12" passes, while "12a" stops at 'a' and
  // is refused. A value too large for T comes back as an error, not wrapped.
  if (word.empty() || error != std::errc() || stop != end)
    return std::nullopt;
  return value;
}

/// `word` split at the first `separator` into two numbers within [low, high].
std::optional<std::pair<LONG, LONG>> numberPair(std::string_view word, char separator, LONG low,
                                                LONG high) {
  // Only the first separator splits, so in "1x2x3" the second half is "2x3", which wholeNumber
  // refuses.
  std::size_t at = word.find(separator);
  if (at == std::string_view::npos)
    return std::nullopt;
  std::optional<LONG> first = wholeNumber<LONG>(word.substr(0, at));
  std::optional<LONG> second = wholeNumber<LONG>(word.substr(at + 1));
  // An empty optional counts as out of range, so both can be dereferenced once this check has
  // passed.
  auto inRange = [&](std::optional<LONG> n) { return n && *n >= low && *n <= high; };
  if (!inRange(first) || !inRange(second))
    return std::nullopt;
  return std::pair{*first, *second};
}

bool isNameCharacter(char c) {
  // The cast matters where char is signed: std::isalnum is undefined for negative values other
  // than EOF.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

} // namespace

std::string QuotedWord(std::string_view word) { return "'" + BoundedText(word) + "'"; }

std::optional<Size> ParseSize(std::string_view word) {
  // from_chars takes a leading '-', which a size never has.
  if (word.find('-') != std::string_view::npos)
    return std::nullopt;
  auto pair = numberPair(word, 'x', 1, kMaxWindowSide);
  if (!pair)
    return std::nullopt;
  return Size{pair->first, pair->second};
}

std::string DescribeBadSize(std::string_view word) {
  return "bad size " + QuotedWord(word) + " (expected WIDTHxHEIGHT, each 1 to " +
         std::to_string(kMaxWindowSide) + ")";
}

std::string FormatSize(Size size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::optional<POINTL> ParsePosition(std::string_view word) {
  // A minus sign is accepted here, unlike in ParseSize: "-5,20" gives x = -5, y = 20.
  auto pair = numberPair(word, ',', -kMaxWindowSide, kMaxWindowSide);
  if (!pair)
    return std::nullopt;
  return POINTL{pair->first, pair->second};
}

std::string DescribeBadPosition(std::string_view word) {
  return "bad position " + QuotedWord(word) + " (expected X,Y, each -" +
         std::to_string(kMaxWindowSide) + " to " + std::to_string(kMaxWindowSide) + ")";
}

std::optional<std::uint32_t> ParseCount(std::string_view word) {
  // For an unsigned type from_chars takes no minus sign, so "-1" is refused; so is "4294967296",
  // one past the largest value.
  return wholeNumber<std::uint32_t>(word);
}

std::string DescribeBadCount(std::string_view word) {
  return "bad number " + QuotedWord(word) + " (expected a whole number, 0 or more)";
}

std::optional<Colour> ParseColour(std::string_view word) {
  // The length is tested first, so word[0] exists even for an empty word.
  if (word.size() != 7 || word[0] != '#' || !std::all_of(word.begin() + 1, word.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c));
      }))
    return std::nullopt;
  Colour colour = 0;
  // The result needs no check: six hex digits are already assured and fit in 24 bits.
  std::from_chars(word.data() + 1, word.data() + word.size(), colour, 16);
  return colour;
}

std::string DescribeBadColour(std::string_view word) {
  return "bad colour " + QuotedWord(word) + " (expected #RRGGBB)";
}

std::string FormatColour(Colour colour) {
  // Holds '#', six digits and the terminating null; the mask below keeps a larger value from
  // needing more digits.
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(colour & 0xFFFFFF));
  return text;
}

Colour ColourOf(const RGB& rgb) {
  // Each byte is widened before its shift: red 0x26, green 0xA9 and blue 0xF3 give 0x26A9F3.
  return (Colour{rgb.bRed} << 16) | (Colour{rgb.bGreen} << 8) | Colour{rgb.bBlue};
}

bool IsName(std::string_view word) {
  // std::all_of is true for an empty range, so an empty word must be refused separately.
  return !word.empty() && std::all_of(word.begin(), word.end(), isNameCharacter);
}

std::string DescribeBadName(std::string_view word) {
  return "bad name " + QuotedWord(word) + " (letters, digits, '_' and '-' only)";
}
