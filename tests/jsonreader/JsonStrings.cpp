//===- tests/jsonreader/JsonStrings.cpp - A strict JSON reader for dumps --===//

#include "JsonStrings.h"

#include "support/Text.h"

#include <cstdint>

namespace jsonreader {
namespace {

// Reads one JSON text in a single pass, with one method for each form of value, and collects the
// decoded strings on the way. The methods share the position fAt and move it past what they
// accept. The first fault makes a method return false, and its callers pass that straight up to
// Document, so nothing is restored after a failure. Member names and string values go into the
// same list in the order of the text.
class Reader {
public:
  explicit Reader(std::string_view text) : fText(text) {}

  bool Document() {
    skipBlanks();
    if (!value())
      return false;
    skipBlanks();
    // Text after the value is a fault: in 1 2 the reading stops at the 2.
    return fAt == fText.size();
  }

  std::vector<std::string> strings;

private:
  bool value() {
    // Bounds the recursion so that deep nesting can't exhaust the stack. The outermost value has
    // depth 1, so 512 nested arrays pass and a number inside the innermost does not.
    if (++fDepth > 512)
      return false;
    bool read = false;
    // peek leaves the opening character in place, so object, array and string begin by stepping
    // over it.
    if (peek('{'))
      read = object();
    else if (peek('['))
      read = array();
    else if (peek('"'))
      read = string();
    else if (word("true") || word("false") || word("null"))
      read = true;
    else
      read = number();
    --fDepth;
    return read;
  }

  bool object() {
    ++fAt;
    skipBlanks();
    // The empty object is handled here because the loop demands a member, which also refuses a
    // comma before the closing brace.
    if (take('}'))
      return true;
    do {
      skipBlanks();
      if (!peek('"') || !string())
        return false;
      skipBlanks();
      if (!take(':'))
        return false;
      skipBlanks();
      if (!value())
        return false;
      skipBlanks();
    } while (take(','));
    return take('}');
  }

  bool array() {
    ++fAt;
    skipBlanks();
    if (take(']'))
      return true;
    do {
      skipBlanks();
      if (!value())
        return false;
      skipBlanks();
    } while (take(','));
    return take(']');
  }

  bool number() {
    std::size_t start = fAt;
    take('-');
    // A leading zero stands alone: in 01 the 1 is left over and the caller refuses it.
    if (!take('0')) {
      if (!digits())
        return false;
    }
    if (take('.') && !digits())
      return false;
    if (take('e') || take('E')) {
      if (!take('+'))
        take('-');
      if (!digits())
        return false;
    }
    return fAt > start;
  }

  bool digits() {
    std::size_t start = fAt;
    while (fAt < fText.size() && fText[fAt] >= '0' && fText[fAt] <= '9')
      ++fAt;
    return fAt > start;
  }

  std::optional<std::uint32_t> hex4() {
    if (fText.size() - fAt < 4)
      return std::nullopt;
    std::uint32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      char c = fText[fAt++];
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0)
        return std::nullopt;
      // Four digits make one unit: 00e9 gives 14 * 16 + 9 = 233.
      unit = unit * 16 + static_cast<std::uint32_t>(digit);
    }
    return unit;
  }

  static void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      // Code 0xE9 becomes the bytes C3 A9.
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  /// One escape after its backslash, decoded into `out`.
  bool escape(std::string& out) {
    if (fAt == fText.size())
      return false;
    const char c = fText[fAt++];
    // The two strings are paired by position: n is at index 5 in the first and the line feed is at
    // index 5 in the second.
    static const std::string_view simple = "\"\\/bfnrt", meaning = "\"\\/\b\f\n\r\t";
    if (std::size_t i = simple.find(c); i != std::string_view::npos) {
      out += meaning[i];
      return true;
    }
    if (c != 'u')
      return false;
    std::optional<std::uint32_t> unit = hex4();
    if (!unit)
      return false;
    if (*unit >= 0xD800 && *unit <= 0xDBFF && fText.substr(fAt, 2) == "\\u") {
      fAt += 2;
      std::optional<std::uint32_t> low = hex4();
      if (!low || *low < 0xDC00 || *low > 0xDFFF)
        return false;
      // Joins a surrogate pair: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
      appendUtf8(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
    } else if (*unit >= 0xDC80 && *unit <= 0xDCFF) {
      // Comes before the refusal of lone surrogates, which would otherwise catch it. The result
      // may not be valid UTF-8.
      out += static_cast<char>(*unit - 0xDC00); // the dump's escape of a raw byte
    } else if (*unit >= 0xD800 && *unit <= 0xDFFF) {
      return false;
    } else {
      appendUtf8(out, *unit);
    }
    return true;
  }

  bool string() {
    ++fAt;
    std::string out;
    while (fAt < fText.size() && fText[fAt] != '"') {
      // Unsigned, so that bytes from 0x80 up are not taken for control characters.
      const auto c = static_cast<unsigned char>(fText[fAt]);
      if (c < 0x20)
        return false;
      if (c == '\\') {
        ++fAt;
        if (!escape(out))
          return false;
        continue;
      }
      // A length of 0 marks malformed UTF-8; otherwise the sequence is copied whole.
      std::size_t length = Utf8SequenceLength(fText.substr(fAt));
      if (length == 0)
        return false;
      out.append(fText.substr(fAt, length));
      fAt += length;
    }
    if (!take('"'))
      return false;
    strings.push_back(std::move(out));
    return true;
  }

  bool peek(char c) const { return fAt < fText.size() && fText[fAt] == c; }
  bool take(char c) {
    if (!peek(c))
      return false;
    ++fAt;
    return true;
  }
  bool word(std::string_view w) {
    if (fText.substr(fAt, w.size()) != w)
      return false;
    fAt += w.size();
    return true;
  }
  void skipBlanks() {
    while (fAt < fText.size() &&
           std::string_view(" \t\n\r").find(fText[fAt]) != std::string_view::npos)
      ++fAt;
  }

  // Only a view, so the caller's text must outlive the reader.
  std::string_view fText;
  std::size_t fAt = 0;
  int fDepth = 0;
};

} // namespace

// No value means that the text is not valid; a valid text without strings, such as 1, gives an
// empty list.
std::optional<std::vector<std::string>> JsonStrings(std::string_view text) {
  Reader reader(text);
  if (!reader.Document())
    return std::nullopt;
  return std::move(reader.strings);
}

} // namespace jsonreader
