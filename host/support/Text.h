//===- support/Text.h - Small text helpers shared by every layer ----------===//
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// `text` with every control character (below 0x20, and 0x7f) replaced by
/// '?', so that a message naming a file or a stored name stays on one line
/// whatever the file or a part put into it.
std::string MaskControlCharacters(std::string text);

/// `text` between double quotes, as messages name properties and tables.
std::string Quoted(std::string_view text);

/// The number `text` spells as whole decimal digits (no sign, no blank,
/// nothing after), from 1 to 2^32 - 1; nothing for any other text.
std::optional<std::uint32_t> ParseDecimalID(std::string_view text);
