//===- framework/storage/InternedText.h - One copy of each name -----------===//
///
/// \file
/// Property names and value types repeat in every unit of a document: a
/// frame's unit holds the same six names and types as every other frame's.
/// An InternedText is the number of the one copy of its text that the
/// process keeps, four bytes, so each unit pays four bytes per name, and
/// comparing two of them compares numbers. No text has the number 0.
///
/// The copies are never freed: the set grows with the distinct names and
/// types seen, which parts choose from a small fixed vocabulary. Like the
/// rest of the program it is used from one thread only.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

class InternedText {
public:
  /// The empty text.
  InternedText();
  /// The one copy of `text`, made on first use.
  InternedText(std::string_view text);
  InternedText(const std::string& text) : InternedText(std::string_view(text)) {}
  InternedText(const char* text) : InternedText(std::string_view(text)) {}

  const std::string& str() const;
  std::string_view view() const { return str(); }

  /// An order of interned texts (not of their characters), for sorting them.
  bool Before(InternedText other) const { return fNumber < other.fNumber; }

  friend bool operator==(InternedText a, InternedText b) { return a.fNumber == b.fNumber; }
  friend bool operator==(InternedText a, std::string_view b) { return a.view() == b; }
  friend bool operator==(InternedText a, const std::string& b) { return a.view() == b; }
  friend bool operator==(InternedText a, const char* b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, InternedText text);

private:
  std::uint32_t fNumber; // [T1]
};
