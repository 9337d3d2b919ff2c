//===- tests/script/ScriptWordsTest.cpp - Words written and read back -----===//

#include "Errors.h"
#include "Script.h"

#include <gtest/gtest.h>

namespace {

/// The path word of a one-line script "draw main WORD".
std::string pathReadBack(const std::string& word) {
  Script script = ParseScript("t.kvs", "draw main " + word + "\n");
  EXPECT_EQ(script.lines.size(), 1u);
  return script.lines.empty() ? std::string() : script.lines[0].words.at(1);
}

// Whatever a program writes with ScriptWord, a script reads back the same.
TEST(ScriptWordsTest, WrittenWordsReadBackUnchanged) {
  for (const char* text : {"plain.png", "My Documents/a b.kvd", R"(say "hi".png)",
                           R"(back\slash.png)", R"(ends\)", R"(\")", "#1.png", "#ABCDEF",
                           "tab\there.png", " lead and trail ", "\"", "é.png"})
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

} // namespace
