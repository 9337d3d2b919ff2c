//===- support/Text.h - Small text helpers shared by every layer ----------===//
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// `text` with every control character replaced by '?', so that a message
/// naming a file or a stored name stays on one line and sends the terminal
/// no command, whatever the file or a part put into it: C0 (below 0x20),
/// DEL (0x7f), C1 written in UTF-8 (U+0080 .. U+009F, two bytes, one '?')
/// and the raw bytes 0x80 .. 0x9F that are not part of valid UTF-8 (which
/// a terminal reading 8-bit controls would obey). Valid UTF-8 otherwise, and
/// other bytes, pass unchanged.
std::string MaskControlCharacters(std::string_view text);

/// The length of the valid UTF-8 sequence at the start of `text` (1 to 4),
/// or 0 when it does not start with one (a stray continuation byte, an
/// overlong form, a surrogate, past U+10FFFF, or cut short).
std::size_t Utf8SequenceLength(std::string_view text);

/// `text` between double quotes, as messages name properties and tables.
std::string Quoted(std::string_view text);

/// The number `text` spells as whole decimal digits (no sign, no blank,
/// nothing after), from 1 to 2^32 - 1; nothing for any other text.
std::optional<std::uint32_t> ParseDecimalID(std::string_view text);
