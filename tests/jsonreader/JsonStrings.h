//===- tests/jsonreader/JsonStrings.h - A strict JSON reader for dumps ----===//
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jsonreader {

/// Every string (keys and values) of the JSON text `text`, in order and
/// decoded, with the dump's escape undone: a lone \udcXX (0x80 <= XX) is the
/// byte XX. Nothing when `text` is not one valid JSON value (RFC 8259:
/// whitespace around it only, raw control characters and bytes that are not
/// valid UTF-8 refused in strings, escapes checked, surrogate pairs joined).
std::optional<std::vector<std::string>> JsonStrings(std::string_view text);

} // namespace jsonreader
