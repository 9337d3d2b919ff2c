//===- support/Text.cpp - Small text helpers shared by every layer --------===//

#include "support/Text.h"

#include <algorithm>
#include <charconv>

std::string MaskControlCharacters(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }, '?');
  return text;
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
