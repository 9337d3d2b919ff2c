//===- support/Text.cpp - Small text helpers shared by every layer --------===//

#include "support/Text.h"

#include <algorithm>
#include <charconv>

std::size_t Utf8SequenceLength(std::string_view text) {
  if (text.empty())
    return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80)
    return 1;
  // The lead byte's length and the range its first continuation byte must
  // be in, which rules out overlong forms, surrogates and what lies past
  // U+10FFFF.
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  }
  if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high)
    return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF)
      return 0;
  return length;
}

std::string MaskControlCharacters(std::string_view text) {
  std::string masked;
  masked.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    const std::size_t length = Utf8SequenceLength(text.substr(at));
    // A two-byte sequence C2 80 .. C2 9F is U+0080 .. U+009F.
    const bool isC1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
    const bool isRawC1 = length == 0 && c >= 0x80 && c <= 0x9F;
    if (c < 0x20 || c == 0x7F || isC1 || isRawC1) {
      masked += '?';
      at += isC1 ? 2 : 1;
    } else {
      const std::size_t take = length ? length : 1;
      masked.append(text.substr(at, take));
      at += take;
    }
  }
  return masked;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::optional<std::uint32_t> ParseDecimalID(std::string_view text) {
  std::uint32_t id = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, id);
  // from_chars takes no '+' or blank but would take a '-' for a signed type.
  if (text.empty() || text.front() == '-' || error != std::errc() || stop != end || id == 0)
    return std::nullopt;
  return id;
}
