//===- kelvora/Script.cpp - Session scripts: their words and parser -------===//

#include "Script.h"

#include "ScriptLanguage.h"

#include <sstream>

void Words::RequireCount(std::size_t least, std::size_t most) const {
  if (fWords.size() < least || fWords.size() > most)
    Fail("usage: " + fUsage);
}

void Words::RequireKeyword(std::size_t index, const char* keyword) const {
  if (fWords.at(index) != keyword)
    Fail("expected '" + std::string(keyword) + "' where '" + fWords.at(index) +
         "' stands; usage: " + fUsage);
}

namespace {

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

bool startsComment(const std::string& word) {
  return word.front() == '#' && !ParseColour(word);
}

/// The words of `line` before its comment.
std::vector<std::string> wordsOf(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word && !startsComment(word);)
    words.push_back(word);
  return words;
}

/// The command of a line's words, its handler bound to them.
ScriptAction parseLine(std::vector<std::string> words) {
  const ScriptCommand* command = FindScriptCommand(words.front());
  if (!command)
    Words::Fail("unknown command '" + words.front() + "'");
  words.erase(words.begin());
  return command->parse(Words(std::move(words), OneLineUsage(*command)));
}

} // namespace

std::string Where(const std::string& name, int number) {
  return name + ":" + std::to_string(number) + ": ";
}

Script ParseScript(std::string name, const std::string& text) {
  Script script{std::move(name), {}};
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    std::vector<std::string> words = wordsOf(line);
    if (words.empty())
      continue;
    try {
      script.lines.push_back({number, parseLine(std::move(words))});
    } catch (const std::invalid_argument& mistake) {
      throw ScriptError(Where(script.name, number) + mistake.what());
    }
  }
  return script;
}
