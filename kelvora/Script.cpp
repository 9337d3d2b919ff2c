//===- kelvora/Script.cpp - Session scripts: their words and parser -------===//

#include "Script.h"

#include "ScriptHelp.h"

#include "Errors.h"

#include <algorithm>
#include <cstdio>
#include <memory>

void Words::RequireCount(std::size_t least, std::size_t most) const {
  if (fWords.size() < least || fWords.size() > most)
    Fail("usage: " + fUsage);
}

void Words::RequireKeyword(std::size_t index, const char* keyword) const {
  if (fWords.at(index) != keyword)
    Fail("expected " + QuotedWord(keyword) + " where " + QuotedWord(fWords.at(index)) +
         " stands; usage: " + fUsage);
}

namespace {

/// What UTF-8 text may begin with to say it is UTF-8.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

/// Word `index` of `words` made a value by `parse`; raises with `describe`'s
/// message.
template <class Parser, class Describe>
auto checked(const Words& words, std::size_t index, Parser parse, Describe describe) {
  auto value = parse(words.At(index));
  if (!value)
    Words::Fail(describe(words.At(index)));
  return *value;
}

} // namespace

std::string Words::PathAt(std::size_t index) const {
  if (fWords.at(index).empty())
    Fail("an empty path");
  return fWords.at(index);
}

std::string Words::Name(std::size_t index) const {
  if (!IsName(fWords.at(index)))
    Fail(DescribeBadName(fWords.at(index)));
  return fWords.at(index);
}

Size Words::SizeAt(std::size_t index) const {
  return checked(*this, index, ParseSize, DescribeBadSize);
}

POINTL Words::PositionAt(std::size_t index) const {
  return checked(*this, index, ParsePosition, DescribeBadPosition);
}

std::uint32_t Words::CountAt(std::size_t index) const {
  return checked(*this, index, ParseCount, DescribeBadCount);
}

Colour Words::ColourAt(std::size_t index) const {
  return checked(*this, index, ParseColour, DescribeBadColour);
}

void Words::Fail(const std::string& message) { throw std::invalid_argument(message); }

namespace {

bool startsComment(std::string_view word) { return word.front() == '#' && !ParseColour(word); }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

/// The quoted word at the start of `rest`, which begins with '"'; `rest` is
/// left after its closing quote.
std::string quotedWord(std::string_view& rest) {
  std::string word;
  for (std::size_t i = 1; i < rest.size(); ++i) {
    if (rest[i] == '"') {
      rest.remove_prefix(i + 1);
      if (!rest.empty() && !isBlank(rest.front()))
        Words::Fail("a quoted word must end at a blank");
      return word;
    }
    if (rest[i] == '\\') {
      if (i + 1 == rest.size())
        break;
      char escaped = rest[++i];
      if (escaped != '"' && escaped != '\\')
        Words::Fail("unknown escape " + QuotedWord(std::string{'\\', escaped}) +
                    " in a quoted word (only \\\" and \\\\ are known)");
      word += escaped;
      continue;
    }
    word += rest[i];
  }
  Words::Fail("a quoted word has no closing '\"'");
}

/// The words of `line` before its comment. A word is a run of characters
/// other than blanks and '"', or a quoted word: '"', any characters with
/// '\"' for a quote and '\\' for a backslash, and '"'. A quoted word is never
/// a comment.
std::vector<std::string> wordsOf(std::string_view line) {
  if (line.find('\0') != std::string_view::npos)
    Words::Fail("a NUL character: a script is text");
  std::vector<std::string> words;
  std::string_view rest = line;
  while (true) {
    while (!rest.empty() && isBlank(rest.front()))
      rest.remove_prefix(1);
    if (rest.empty())
      return words;
    if (rest.front() == '"') {
      words.push_back(quotedWord(rest));
      continue;
    }
    std::size_t end = 0;
    while (end < rest.size() && !isBlank(rest[end]))
      ++end;
    std::string_view word = rest.substr(0, end);
    if (startsComment(word))
      return words;
    if (word.find('"') != std::string_view::npos)
      Words::Fail("a '\"' inside the word " + QuotedWord(word) + ": quote the whole word");
    words.emplace_back(word);
    rest.remove_prefix(end);
  }
}

/// The lines of `text`: each ends at "\n", "\r\n" or a lone "\r".
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos)
      end = text.size();
    lines.push_back(text.substr(0, end));
    std::size_t ending = text.compare(end, 2, "\r\n") == 0 ? 2 : end < text.size() ? 1 : 0;
    text.remove_prefix(end + ending);
  }
  return lines;
}

/// The line of a script whose words are `words`, its handler bound to them.
ScriptLine parseLine(int number, std::vector<std::string> words) {
  const ScriptCommand* command = FindScriptCommand(words.front());
  if (!command)
    Words::Fail("unknown command " + QuotedWord(words.front()));
  std::string keyword = words.front();
  words.erase(words.begin());
  ScriptAction run = command->parse(Words(words, OneLineUsage(*command)));
  return {number, std::move(keyword), std::move(words), std::move(run)};
}

} // namespace

std::string Where(const std::string& name, int number) {
  return name + ":" + std::to_string(number) + ": ";
}

Script ParseScript(std::string name, const std::string& text) {
  Script script;
  script.name = std::move(name);
  int number = 0;
  // Editors may begin UTF-8 text with a byte-order mark; it is no word.
  std::string_view body = text;
  if (body.starts_with(kByteOrderMark))
    body.remove_prefix(kByteOrderMark.size());
  for (std::string_view line : linesOf(body)) {
    ++number;
    try {
      std::vector<std::string> words = wordsOf(line);
      if (!words.empty())
        script.lines.push_back(parseLine(number, std::move(words)));
    } catch (const std::invalid_argument& mistake) {
      throw ScriptError(Where(script.name, number) + mistake.what());
    }
  }
  return script;
}

std::string ScriptWord(std::string_view text) {
  if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    throw HostError(QuotedWord(text) + " holds a line break or NUL, which no script can");
  bool plain =
      !text.empty() && text.front() != '#' &&
      std::none_of(text.begin(), text.end(), [](char c) { return isBlank(c) || c == '"'; });
  if (plain)
    return std::string(text);
  std::string quoted = "\"";
  for (char c : text)
    quoted += c == '"' || c == '\\' ? std::string{'\\', c} : std::string(1, c);
  return quoted + "\"";
}

namespace {

constexpr const char* kStandardInput = "-";

/// At most kMaxScriptBytes of `in`; raises naming `name` for more, or when
/// reading fails.
std::string readAll(std::FILE* in, const std::string& name) {
  std::string text;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
    if (text.size() + n > kMaxScriptBytes)
      throw HostError(name + ": larger than " + std::to_string(kMaxScriptBytes >> 20) +
                      " MiB, so not a script");
    text.append(buffer, n);
  }
  if (std::ferror(in))
    throw HostError(name + ": cannot be read");
  return text;
}

/// Whether `path` names a script file of its own, whose directory its paths
/// start from: not a pipe or device, and not a name the system gives to
/// another file, as /dev/stdin and /proc/self/fd/0 are.
bool hasADirectoryOfItsOwn(const std::string& path, const std::filesystem::file_status& status) {
  std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
  return std::filesystem::is_regular_file(status) && !absolute.starts_with("/dev/") &&
         !absolute.starts_with("/proc/");
}

} // namespace

Script LoadScript(const std::string& path) {
  if (path == kStandardInput)
    return ParseScript("<stdin>", readAll(stdin, "<stdin>"));
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status))
    throw HostError(path + (error && error != std::errc::no_such_file_or_directory
                                ? ": cannot be read: " + error.message()
                                : ": no such file"));
  if (std::filesystem::is_directory(status))
    throw HostError(path + ": is a directory");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!in)
    throw HostError(path + ": cannot be read");
  Script script = ParseScript(path, readAll(in.get(), path));
  if (hasADirectoryOfItsOwn(path, status))
    script.baseDirectory = std::filesystem::path(path).parent_path();
  return script;
}
