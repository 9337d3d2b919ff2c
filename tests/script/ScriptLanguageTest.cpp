//===- tests/script/ScriptLanguageTest.cpp - Words and the command table --===//

#include "Errors.h"
#include "Script.h"
#include "ScriptLanguage.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace {

/// The path word of a one-line script "draw main WORD".
std::string pathReadBack(const std::string& word) {
  Script script = ParseScript("t.kvs", "draw main " + word + "\n");
  EXPECT_EQ(script.lines.size(), 1u);
  return script.lines.empty() ? std::string() : script.lines[0].words.at(1);
}

// Whatever a program writes with ScriptWord, a script reads back the same.
TEST(ScriptWordsTest, WrittenWordsReadBackUnchanged) {
  for (const char* text :
       {"plain.png", "My Documents/a b.kvd", R"(say "hi".png)", R"(back\slash.png)", R"(ends\)",
        R"(\")", "#1.png", "#ABCDEF", "tab\there.png", " lead and trail ", "\"", "é.png"})
    EXPECT_EQ(pathReadBack(ScriptWord(text)), text) << ScriptWord(text);
}

// Recorded scripts stay readable: only words that need quotes get them.
TEST(ScriptWordsTest, QuotesOnlyWhatNeedsQuoting) {
  EXPECT_EQ(ScriptWord("box.kvd"), "box.kvd");
  EXPECT_EQ(ScriptWord(R"(C:\box.kvd)"), R"(C:\box.kvd)");
  EXPECT_EQ(ScriptWord("a b"), R"("a b")");
  EXPECT_EQ(ScriptWord(""), R"("")");
}

TEST(ScriptWordsTest, RefusesWhatNoLineCanHold) {
  for (std::string text : {std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3)})
    EXPECT_THROW(ScriptWord(text), HostError);
}

// Rows are added by hand: each keyword once, and every form of its usage
// (what usage errors, the help and README show) begins with it.
TEST(ScriptLanguageTest, EveryRowIsFoundByItsKeywordAndUsesItInItsUsage) {
  std::set<std::string> keywords;
  for (const ScriptCommand& command : ScriptCommands()) {
    EXPECT_TRUE(keywords.insert(command.keyword).second) << command.keyword << " twice";
    EXPECT_EQ(FindScriptCommand(command.keyword), &command);
    EXPECT_NE(std::string(command.description), "") << command.keyword;
    std::istringstream forms(command.usage);
    for (std::string form; std::getline(forms, form);)
      EXPECT_TRUE(form == command.keyword || form.starts_with(std::string(command.keyword) + " "))
          << command.keyword << ": " << form;
  }
  EXPECT_EQ(FindScriptCommand("frobnicate"), nullptr);
}

using Refusal = std::pair<const char*, const char*>; ///< a line and how its error begins

/// Each of `accepted` parses as a one-line script; each line of `refused`
/// raises a ScriptError whose message begins as given.
void expectParsedOrRefused(std::initializer_list<const char*> accepted,
                           std::initializer_list<Refusal> refused) {
  for (const char* line : accepted)
    EXPECT_NO_THROW(ParseScript("t.kvs", std::string(line) + "\n")) << line;
  for (const auto& [line, message] : refused) {
    try {
      ParseScript("t.kvs", std::string(line) + "\n");
      ADD_FAILURE() << line << " was accepted";
    } catch (const ScriptError& error) {
      EXPECT_TRUE(std::string(error.what()).starts_with(message)) << error.what();
    }
  }
}

// The forms of `expect` share a keyword and tell each other apart by
// their words: each line below is one form, and a frame may be named after
// a word of another form.
TEST(ScriptLanguageTest, EmbeddingWordsParseOrSayWhatIsWrong) {
  expectParsedOrRefused(
      {"expect main at 1,2 frame box", "expect main at -1,2 frame none", "expect box in main",
        "expect box in none", "expect focus Selection box", "expect focus Key none",
        "expect focus colour #123456", "expect focus in main", "expect frames active",
        "embed Kelvora:Kind:Page as p in main at 0,0 size 5x5 presentation P view V",
        "refuse-focus main off"},
      {
      {"expect main at 1,2 box", "t.kvs:1: usage: expect"},
      {"expect main near 1,2 frame box", "t.kvs:1: expected 'at' where 'near' stands"},
      {"expect main at 1,2 fram box", "t.kvs:1: expected 'frame' where 'fram' stands"},
      {"expect box in b:x", "t.kvs:1: bad name 'b:x'"},
      {"embed K box in main at 0,0 size 5x5", "t.kvs:1: expected 'as' where 'box' stands"},
      {"embed K as b in main at 0,0 size 5x5 view", "t.kvs:1: 'view' needs a value"},
      {"embed K as b in main at 0,0", "t.kvs:1: usage: embed"},
      {"move-frame b 1", "t.kvs:1: bad position '1'"},
      {"refuse-focus main yes", "t.kvs:1: expected 'on' or 'off' where 'yes' stands"},
      });
}

// Undo's words: a frame may still be named undo, redo or document.
TEST(ScriptLanguageTest, UndoWordsParseOrSayWhatIsWrong) {
  expectParsedOrRefused(
      {"undo", "redo", "expect undo 0", "expect redo 12", "expect document changed",
       "expect document unchanged", "expect undo active", "expect document in main",
       "expect redo colour #123456"},
      {
          {"undo 1", "t.kvs:1: usage: undo"},
          {"redo all", "t.kvs:1: usage: redo"},
          {"expect undo many", "t.kvs:1: bad number 'many'"},
          {"expect document saved", "t.kvs:1: unknown expectation 'saved'"},
      });
}

} // namespace
