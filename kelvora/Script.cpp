//===- kelvora/Script.cpp - Session scripts: their parser -----------------===//

#include "Script.h"

#include <functional>
#include <map>
#include <sstream>

namespace {

/// The words of one command after its keyword, with the checks every parser
/// needs. Each failure names what was expected.
class Words {
public:
  Words(std::vector<std::string> words, const char* usage)
      : fWords(std::move(words)), fUsage(usage) {}

  /// Word `index` made a value by `parse`; raises with `describe`'s message.
  template <class Parser, class Describe>
  auto Checked(Parser parse, std::size_t index, Describe describe) const {
    auto value = parse(fWords.at(index));
    if (!value)
      Fail(describe(fWords.at(index)));
    return *value;
  }

  std::size_t Count() const { return fWords.size(); }
  const std::string& At(std::size_t index) const { return fWords.at(index); }

  /// Raises unless there are between `least` and `most` words.
  void RequireCount(std::size_t least, std::size_t most) const {
    if (fWords.size() < least || fWords.size() > most)
      Fail("usage: " + std::string(fUsage));
  }
  /// Raises unless word `index` is `keyword`.
  void RequireKeyword(std::size_t index, const char* keyword) const {
    if (fWords.at(index) != keyword)
      Fail("expected '" + std::string(keyword) + "' where '" + fWords.at(index) +
           "' stands; usage: " + fUsage);
  }
  std::string Name(std::size_t index) const {
    if (!IsName(fWords.at(index)))
      Fail(DescribeBadName(fWords.at(index)));
    return fWords.at(index);
  }
  Size SizeAt(std::size_t index) const { return Checked(ParseSize, index, DescribeBadSize); }
  POINTL PositionAt(std::size_t index) const {
    return Checked(ParsePosition, index, DescribeBadPosition);
  }
  std::uint32_t CountAt(std::size_t index) const {
    return Checked(ParseCount, index, DescribeBadCount);
  }
  Colour ColourAt(std::size_t index) const {
    return Checked(ParseColour, index, DescribeBadColour);
  }

  [[noreturn]] static void Fail(const std::string& message) { throw std::invalid_argument(message); }

private:
  std::vector<std::string> fWords;
  const char* fUsage;
};

Command parseFrame(const Words& w) {
  w.RequireCount(7, 11);
  w.RequireKeyword(1, "in");
  w.RequireKeyword(3, "at");
  w.RequireKeyword(5, "size");
  cmd::Frame frame{w.Name(0), w.Name(2), w.PositionAt(4), w.SizeAt(6), {}, {}};
  for (std::size_t i = 7; i < w.Count(); i += 2) {
    std::optional<std::string>* slot = w.At(i) == "view"           ? &frame.view
                                       : w.At(i) == "presentation" ? &frame.presentation
                                                                   : nullptr;
    if (!slot)
      Words::Fail("expected 'view' or 'presentation' where '" + w.At(i) + "' stands");
    if (*slot)
      Words::Fail("'" + w.At(i) + "' is given twice");
    if (i + 1 == w.Count())
      Words::Fail("'" + w.At(i) + "' needs a value");
    *slot = w.At(i + 1);
  }
  return frame;
}

std::optional<cmd::Flag> flagNamed(const std::string& word) {
  static const std::map<std::string, cmd::Flag> flags = {
      {"active", cmd::Flag::kActive},
      {"inactive", cmd::Flag::kInactive},
      {"needs-activating", cmd::Flag::kNeedsActivating},
      {"no-activating", cmd::Flag::kNoActivating},
  };
  auto found = flags.find(word);
  return found == flags.end() ? std::nullopt : std::optional(found->second);
}

Command parseExpect(const Words& w) {
  w.RequireCount(2, 3);
  if (w.Count() == 3) {
    w.RequireKeyword(1, "color");
    return cmd::ExpectColour{w.Name(0), w.ColourAt(2)};
  }
  // A flag word decides first, so a frame may be named "frames" or "beeps".
  if (std::optional<cmd::Flag> flag = flagNamed(w.At(1)))
    return cmd::ExpectFlag{w.Name(0), *flag};
  if (w.At(0) == "frames")
    return cmd::ExpectFrames{w.CountAt(1)};
  if (w.At(0) == "beeps")
    return cmd::ExpectBeeps{w.CountAt(1)};
  Words::Fail("unknown expectation '" + w.At(1) +
              "' (expected active, inactive, needs-activating, no-activating or color)");
}

struct Grammar {
  const char* usage;
  std::function<Command(const Words&)> parse;
};

/// Every command of the language, by keyword.
const std::map<std::string, Grammar>& grammar() {
  static const std::map<std::string, Grammar> commands = {
      {"new", {"new DOC", [](const Words& w) -> Command {
                 w.RequireCount(1, 1);
                 return cmd::New{w.At(0)};
               }}},
      {"open", {"open DOC", [](const Words& w) -> Command {
                  w.RequireCount(1, 1);
                  return cmd::Open{w.At(0)};
                }}},
      {"save", {"save", [](const Words& w) -> Command {
                  w.RequireCount(0, 0);
                  return cmd::Save{};
                }}},
      {"save-as", {"save-as DOC", [](const Words& w) -> Command {
                     w.RequireCount(1, 1);
                     return cmd::SaveAs{w.At(0)};
                   }}},
      {"close", {"close", [](const Words& w) -> Command {
                   w.RequireCount(0, 0);
                   return cmd::Close{};
                 }}},
      {"clone-into", {"clone-into DOC", [](const Words& w) -> Command {
                        w.RequireCount(1, 1);
                        return cmd::CloneInto{w.At(0)};
                      }}},
      {"window", {"window W [WxH]", [](const Words& w) -> Command {
                    w.RequireCount(1, 2);
                    std::optional<Size> size;
                    if (w.Count() == 2)
                      size = w.SizeAt(1);
                    return cmd::Window{w.Name(0), size};
                  }}},
      {"frame",
       {"frame F in W at X,Y size WxH [view VIEW] [presentation PRESENTATION]", parseFrame}},
      {"remove", {"remove F", [](const Words& w) -> Command {
                    w.RequireCount(1, 1);
                    return cmd::Remove{w.Name(0)};
                  }}},
      {"close-frame", {"close-frame F", [](const Words& w) -> Command {
                         w.RequireCount(1, 1);
                         return cmd::CloseFrame{w.Name(0)};
                       }}},
      {"activate", {"activate W", [](const Words& w) -> Command {
                      w.RequireCount(1, 1);
                      return cmd::Activate{w.Name(0)};
                    }}},
      {"deactivate", {"deactivate W", [](const Words& w) -> Command {
                        w.RequireCount(1, 1);
                        return cmd::Deactivate{w.Name(0)};
                      }}},
      {"click", {"click W X,Y", [](const Words& w) -> Command {
                   w.RequireCount(2, 2);
                   return cmd::Click{w.Name(0), w.PositionAt(1)};
                 }}},
      {"key", {"key W", [](const Words& w) -> Command {
                 w.RequireCount(1, 1);
                 return cmd::Key{w.Name(0), false};
               }}},
      {"autokey", {"autokey W", [](const Words& w) -> Command {
                     w.RequireCount(1, 1);
                     return cmd::Key{w.Name(0), true};
                   }}},
      {"draw", {"draw W OUT.png", [](const Words& w) -> Command {
                  w.RequireCount(2, 2);
                  return cmd::Draw{w.Name(0), w.At(1)};
                }}},
      {"trace", {"trace N", [](const Words& w) -> Command {
                   w.RequireCount(1, 1);
                   return cmd::Trace{w.CountAt(0)};
                 }}},
      {"srand", {"srand N", [](const Words& w) -> Command {
                   w.RequireCount(1, 1);
                   return cmd::Srand{w.CountAt(0)};
                 }}},
      {"print", {"print", [](const Words& w) -> Command {
                   w.RequireCount(0, 0);
                   return cmd::Print{};
                 }}},
      {"expect",
       {"expect F active|inactive|needs-activating|no-activating, expect F color #RRGGBB, "
        "expect frames N, expect beeps N",
        parseExpect}},
  };
  return commands;
}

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

Command parseLine(std::vector<std::string> words) {
  auto found = grammar().find(words.front());
  if (found == grammar().end())
    Words::Fail("unknown command '" + words.front() + "'");
  words.erase(words.begin());
  return found->second.parse(Words(std::move(words), found->second.usage));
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

const char* ScriptLanguageSummary() {
  return R"(A session script has one command per line; '#' starts a comment
(except in a colour #RRGGBB). Paths are relative to the script's directory;
positions are window coordinates, origin bottom-left, y upward.
  new DOC                  a new document with a colour-box part as root part
  open DOC                 open a document; its windows come back by name
  save | save-as DOC       save the document (to DOC)
  close                    close every window and frame and release the part
  clone-into DOC           clone the part into a new document saved as DOC
  window W [WxH]           open a window W (root frame W), default 320x240
  frame F in W at X,Y size WxH [view VIEW] [presentation PRESENTATION]
                           show a further frame F of the part in window W
  remove F | close-frame F take frame F from the part and from its window
  activate W | deactivate W
  click W X,Y              a mouse click at a window position
  key W | autokey W        a key press (auto-repeated) in window W
  draw W OUT.png           draw window W and write it as a PNG
  trace N | srand N | print
  expect F active|inactive|needs-activating|no-activating
  expect F color #RRGGBB | expect frames N | expect beeps N
A failed expectation ends the run with exit status 1.)";
}
