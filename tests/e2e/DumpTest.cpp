//===- tests/e2e/DumpTest.cpp - kelvora dump, in text and in JSON ---------===//

#include "JsonStrings.h"
#include "KelvoraRun.h"
#include "SqliteFile.h"

#include "support/Text.h"

#include <algorithm>

namespace e2e {
namespace {

using jsonreader::JsonStrings;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class DumpTest : public E2ETest {
protected:
  void SetUp() override {
    doc = dir / "d.kvd";
    // Frame b is active when saved; frame gone is removed before the save.
    WriteFile(dir / "d.kvs", "srand 7\nnew d.kvd\nwindow main 120x90\n"
                             "frame b in main at 20,30 size 40x50\n"
                             "frame gone in main at 0,0 size 5x5\nremove gone\n"
                             "click main 25,35\nsave\n");
    Outcome made = RunKelvora({"run", "d.kvs"}, In(dir));
    ASSERT_EQ(made.status, 0) << made.err;
  }

  std::string Dump(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"dump", doc.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    Outcome dumped = RunKelvora(args);
    EXPECT_EQ(dumped.status, 0) << dumped.err;
    EXPECT_EQ(dumped.err, "");
    return dumped.out;
  }

  fs::path doc;
};

// The same facts in both forms: frames named by the window list, references
// resolved and marked strong or weak, part info as colour and flag, shapes,
// windows with their sizes and frames, the draft's keys.
TEST_F(DumpTest, DecodesEveryValueTheFrameworkAndThePartStore) {
  struct Fact {
    const char* what;
    std::string text;
    std::string json;
  };
  const Fact facts[] = {
      {"draft keys",
       "draft:\n  root_part: \"1\"\n  windows: ", R"("draft":{"root_part":"1","windows":)"},
      {"the part's unit", "  - id: 1\n    is: \"part Torvo:Kind:Tovel\"\n",
       R"({"id":1,"is":"part Torvo:Kind:Tovel",)"},
      {"the part's weak reference to a frame",
       "      - ref: 2\n        target: 4\n        strength: \"weak\"\n        is: \"frame b\"\n",
       R"({"ref":2,"target":4,"strength":"weak","is":"frame b"})"},
      {"a frame's shape",
       "            text: \"0 0 40 50\"\n            shape:\n              left: 0\n"
       "              bottom: 0\n              right: 40\n              top: 50\n",
       R"("text":"0 0 40 50","shape":{"left":0,"bottom":0,"right":40,"top":50})"},
      {"part info of the active frame",
       "            size: 7\n            colour: \"#F5433B\"\n            needs_activating: true\n",
       R"("size":7,"colour":"#F5433B","needs_activating":true)"},
      {"part info of the root frame, which was not active",
       "            colour: \"#F5433B\"\n            needs_activating: false\n",
       R"("colour":"#F5433B","needs_activating":false)"},
      {"a window with its placed frame",
       "              - name: \"main\"\n                width: 120\n                height: 90\n"
       "                root_name: \"main\"\n",
       R"({"name":"main","width":120,"height":90,"root_name":"main",)"},
      {"the placed frame",
       "                  - name: \"b\"\n                    x: 20\n                    y: 30\n",
       R"({"name":"b","x":20,"y":30,"frame":{"ref":2,"target":4,"strength":"strong","is":"frame b"}})"},
  };
  std::string text = Dump();
  std::string json = Dump({"--json"});
  for (const Fact& fact : facts) {
    EXPECT_TRUE(Contains(text, fact.text)) << fact.what << "\n" << text;
    EXPECT_TRUE(Contains(json, fact.json)) << fact.what << "\n" << json;
  }
  EXPECT_EQ(LineCount(json), 1);
  EXPECT_EQ(json.front(), '{');
  // The removed frame's unit was not saved, so nothing names it.
  EXPECT_FALSE(Contains(text, "gone"));
}

// A compound document shows its version and its tree: each embedded frame
// by the name it keeps, its reference to its containing frame resolved to
// that frame's name, and its place in it.
TEST_F(DumpTest, ShowsTheTreeOfFramesOfACompoundDocument) {
  WriteFile(dir / "c.kvs", "new c.kvd kind Kelvora:Kind:Page\nwindow main 120x90\n"
                           "embed Kelvora:Kind:Page as inner in main at 5,5 size 80x60\n"
                           "embed Torvo:Kind:Tovel as box in inner at 10,20 size 30x20\nsave\n");
  ASSERT_EQ(RunKelvora({"run", "c.kvs"}, In(dir)).status, 0);
  doc = dir / "c.kvd";
  const std::string text = Dump();
  const std::string json = Dump({"--json"});
  EXPECT_TRUE(text.starts_with("document: \"" + doc.string() + "\"\nformat: 2\n")) << text;
  EXPECT_TRUE(Contains(json, R"("format":2,)")) << json;
  for (const char* name : {"inner", "box"})
    EXPECT_TRUE(Contains(text, std::string("    is: \"frame ") + name + "\"\n")) << name << text;
  for (const char* container : {"main", "inner"}) {
    EXPECT_TRUE(Contains(text, std::string("strength: \"strong\"\n              is: \"frame ") +
                                   container + "\"\n      - name: "
                                               "\"Kelvora:Property:ExternalTransform\"\n"))
        << container << text;
    EXPECT_TRUE(Contains(json, std::string(R"("strength":"strong","is":"frame )") + container +
                                   R"("}}]},{"name":"Kelvora:Property:ExternalTransform")"))
        << container << json;
  }
  EXPECT_TRUE(Contains(text, "text: \"10 20\"\n")) << text;
}

// Nothing read from the file breaks a line of the dump, and bytes of a form
// the dump does not know are shown as they are.
TEST_F(DumpTest, StrangeValuesStayOnTheirLineAndUnknownFormsShowTheirBytes) {
  RunSQL(doc, "UPDATE value SET data = CAST('a' || char(10) || 'b\"c' AS BLOB) "
              "WHERE type = 'Kelvora:Type:ISOString' AND su = 3 AND prop_pos = 2;"
              "UPDATE value SET data = X'0102FF' WHERE type = 'Kelvora:Type:PartInfo' AND su = 3;"
              "INSERT INTO property VALUES (3, 7, 'Test:Property:Own');"
              "INSERT INTO value VALUES (3, 7, 1, 'Test:Type:Own', X'00AB');");
  std::string text = Dump();
  EXPECT_TRUE(Contains(text, R"(text: "a\u000ab\"c")")) << text;
  EXPECT_TRUE(Contains(text, "size: 3\n            hex: \"0102ff\"\n")) << text;
  EXPECT_TRUE(
      Contains(text, "type: \"Test:Type:Own\"\n            size: 2\n            hex: \"00ab\"\n"))
      << text;
}

std::string hexOf(const std::string& bytes) {
  std::string hex;
  for (unsigned char c : bytes) {
    static const char digits[] = "0123456789ABCDEF";
    hex += digits[c >> 4];
    hex += digits[c & 0xF];
  }
  return hex;
}

// Stored names are shown whatever bytes they hold: the JSON form is valid
// JSON that gives the bytes back, and neither form sends a control
// character or a byte that is not UTF-8 to the terminal.
TEST_F(DumpTest, AnyStoredNameIsValidJsonThatGivesItsBytesBackAndPrintsNoControl) {
  const std::string names[] = {
      "plain",
      "caf\xc3\xa9 \xe2\x82\xac",
      "raw \xff\xfe bytes",
      "raw C1 \x9b"
      "31m",
      "UTF-8 C1 \xc2\x9b"
      "2J",
      "ESC \x1b[2J DEL \x7f",
      "a surrogate's bytes \xed\xa0\x80",
      "cut short \xe2\x82",
  };
  std::string sql;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const std::string name = hexOf(names[i]);
    sql += "INSERT INTO draft VALUES (CAST(X'" + name + hexOf(std::to_string(i)) +
           "' AS TEXT), CAST(X'" + name + "' AS TEXT));";
    const std::string position = std::to_string(7 + i);
    sql += "INSERT INTO property VALUES (3, " + position + ", CAST(X'" + name + "' AS TEXT));";
    sql +=
        "INSERT INTO value VALUES (3, " + position + ", 1, CAST(X'" + name + "' AS TEXT), X'00');";
  }
  RunSQL(doc, sql);

  std::optional<std::vector<std::string>> strings = JsonStrings(Dump({"--json"}));
  ASSERT_TRUE(strings) << "not valid JSON";
  for (std::size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(hexOf(names[i]));
    EXPECT_EQ(std::count(strings->begin(), strings->end(), names[i]), 3)
        << "draft value, property, value type";
    EXPECT_EQ(std::count(strings->begin(), strings->end(), names[i] + std::to_string(i)), 1)
        << "key";
  }

  std::string text = Dump();
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = Utf8SequenceLength(std::string_view(text).substr(at));
    ASSERT_NE(length, 0u) << "a byte that is not UTF-8 at " << at;
    std::string character = text.substr(at, length);
    if (character != "\n") {
      ASSERT_EQ(MaskControlCharacters(character), character) << "a control character at " << at;
    }
    at += length;
  }
}

// The reader the test above relies on refuses what is not JSON.
TEST(JsonStringsTest, RefusesWhatIsNotJson) {
  EXPECT_EQ(JsonStrings(R"({"a":["b",1,-2.5e3,true,null,{}],"\u00e9\ud83d\ude00":"\udcff"})"),
            (std::vector<std::string>{"a", "b", "\xc3\xa9\xf0\x9f\x98\x80", "\xff"}));
  for (const char* bad : {"", "{", R"({"a":1,})", R"(["a" "b"])", "\"\x01\"", "\"\xff\"",
                          R"("\ud800")", R"("\x")", "01", "1.", "[1] 2", "'a'"})
    EXPECT_FALSE(JsonStrings(bad)) << bad;
}

TEST_F(DumpTest, NeedsNoPartModulesAndRefusesWhatIsNotADocument) {
  RunOptions withoutParts = In(dir);
  withoutParts.program = CopyProgramInto(dir);
  Outcome dumped = RunKelvora({"dump", "d.kvd"}, withoutParts);
  EXPECT_EQ(dumped.status, 0) << dumped.err;
  EXPECT_TRUE(Contains(dumped.out, "is: \"part Torvo:Kind:Tovel\""));

  WriteFile(dir / "not.kvd", "hello");
  Outcome refused = RunKelvora({"dump", "not.kvd"}, In(dir));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "kelvora: not.kvd: not a SQLite database\n");
}

// The format description's query for display frames answers what the
// document holds: the part's frames in order, each a weak reference.
TEST_F(DumpTest, TheFormatDescriptionsDisplayFrameQueryWorks) {
  std::string format = ReadFile(KELVORA_SOURCE_DIR "/docs/FORMAT.md");
  std::size_t start = format.find("    WITH RECURSIVE");
  std::size_t end = format.find(";\n", start);
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::string query = format.substr(start, end + 1 - start);
  // The frames' units in the order the part lists them: main was made first.
  std::vector<std::string> frames = QueryRows(
      doc, "SELECT su FROM property WHERE name = 'Kelvora:Property:FrameShape' ORDER BY su");
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(QueryRows(doc, query),
            (std::vector<std::string>{"2|1|" + frames[0] + "|0", "2|2|" + frames[1] + "|0"}));
}

// Documents of the seed corpus dump to the bytes kept beside this test: the
// dump reads a few units at a time and must write what it wrote when it read
// the document whole.
TEST_F(DumpTest, SeedDocumentsDumpToTheKeptBytes) {
  for (const char* name : {"demo", "names-not-utf8"}) {
    const std::string document = std::string(name) + ".kvd";
    fs::copy_file(fs::path(KELVORA_SOURCE_DIR) / "fuzz/corpus/document_fuzzer" / document,
                  dir / document);
    for (const char* form : {"txt", "json"}) {
      SCOPED_TRACE(document + " as " + form);
      std::vector<std::string> args = {"dump", document};
      if (std::string(form) == "json")
        args.push_back("--json");
      Outcome dumped = RunKelvora(args, In(dir));
      EXPECT_EQ(dumped.status, 0) << dumped.err;
      EXPECT_EQ(dumped.out, ReadFile(fs::path(KELVORA_SOURCE_DIR) / "tests/e2e/dumps" /
                                     (std::string(name) + "." + form)));
    }
  }
}

// A damaged document is refused by the dump with the line opening it gives,
// and nothing is written, wherever the fault lies: in the first units read,
// in a later batch of a document of some thousand units, in a row of a unit
// beyond the last, in a row whose unit ID is no integer, in the metadata.
TEST_F(DumpTest, RefusesADamagedDocumentAsOpeningDoesWritingNothing) {
  const std::string manyUnits = "WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i + 1 FROM n "
                                "WHERE i < 3500) INSERT INTO storage_unit SELECT i FROM n;";
  const struct {
    const char* what;
    std::string sql;
  } damages[] = {
      {"properties not numbered", "UPDATE property SET pos = 9 WHERE su = 1 AND pos = 2;"},
      {"a reference to no unit", "UPDATE su_ref SET target = 999 WHERE su = 1;"},
      {"a later batch", manyUnits + "INSERT INTO property VALUES (3000, 2, 'x');"},
      {"beyond the last unit", manyUnits + "INSERT INTO property VALUES (90000, 1, 'x');"},
      {"a unit ID that is no integer", manyUnits + "INSERT INTO property VALUES (2000.5, 1, 'x');"},
      {"a later reference to no unit", manyUnits + "INSERT INTO su_ref VALUES (3400, 1, 7777, 0);"},
      {"a later reference dropped but strong",
       manyUnits + "INSERT INTO su_ref VALUES (3400, 1, 0, 1);"},
      {"the windows entry", "UPDATE draft SET value = '99' WHERE key = 'windows';"},
  };
  const std::string pristine = ReadFile(doc);
  // The dump reads rows through the tables' indexes, which opening does not:
  // a file whose value index misses rows is refused by the dump alone.
  WriteFile(doc, ReadFile(fs::path(KELVORA_SOURCE_DIR) /
                          "fuzz/corpus/document_fuzzer/index-missing-rows.kvd"));
  Outcome indexDamaged = RunKelvora({"dump", doc.string()});
  EXPECT_EQ(indexDamaged.status, 1);
  EXPECT_EQ(indexDamaged.out, "");
  EXPECT_TRUE(Contains(indexDamaged.err, "damaged document: its database structure is damaged"))
      << indexDamaged.err;
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.what);
    WriteFile(doc, pristine);
    RunSQL(doc, damage.sql);
    for (const char* form : {"", "--json"}) {
      std::vector<std::string> args = {"dump", doc.string()};
      if (*form)
        args.push_back(form);
      Outcome dumped = RunKelvora(args);
      Outcome shown = RunKelvora({"show", doc.string()});
      EXPECT_NE(dumped.status, 0);
      EXPECT_EQ(dumped.out, "");
      EXPECT_TRUE(Contains(dumped.err, "damaged document")) << dumped.err;
      EXPECT_EQ(dumped.err, shown.err);
    }
  }
}

} // namespace
} // namespace e2e
