//===- kelvora/Syntax.h - The words of the command line and of scripts ----===//
///
/// \file
/// Sizes, positions, counts, colours and names as the user writes them. Each
/// parser answers nothing for a word that is not of its form; the matching
/// Describe... function says what was expected, for the error message.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "framework/Limits.h"
#include "kvl/KVLTypes.h"
#include "pm/Gpi.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct Size {
  LONG width;
  LONG height;
};

/// "WxH", each a decimal number from 1 to kMaxWindowSide.
std::optional<Size> ParseSize(std::string_view word);
std::string DescribeBadSize(std::string_view word);
std::string FormatSize(Size size);

/// "X,Y" in window coordinates, each from -kMaxWindowSide to kMaxWindowSide.
std::optional<POINTL> ParsePosition(std::string_view word);
std::string DescribeBadPosition(std::string_view word);

/// A decimal number from 0 to 2^32 - 1, no sign.
std::optional<std::uint32_t> ParseCount(std::string_view word);
std::string DescribeBadCount(std::string_view word);

/// A colour as 0xRRGGBB.
using Colour = std::uint32_t;
/// "#RRGGBB", hex digits in either case.
std::optional<Colour> ParseColour(std::string_view word);
std::string DescribeBadColour(std::string_view word);
/// "#RRGGBB", upper-case digits.
std::string FormatColour(Colour colour);
Colour ColourOf(const RGB& rgb);

/// `word` between single quotes, as messages name a word the user wrote,
/// bounded in length (BoundedText, Errors.h):
/// 'word'.
std::string QuotedWord(std::string_view word);

/// A window or frame name: letters, digits, '_' and '-'. Names are printed
/// between other words of the log, so nothing else is allowed in them.
bool IsName(std::string_view word);
std::string DescribeBadName(std::string_view word);
