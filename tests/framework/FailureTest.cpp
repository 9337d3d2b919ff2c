//===- tests/framework/FailureTest.cpp - Refusals and failed saves --------===//
#include "Files.h"
#include "FrameworkTestSupport.h"

namespace {

using FailureTest = FrameworkTest;

/// Saves a one-part document at `path` and closes its draft.
void SaveSmallDocument(Session& session, const std::string& path) {
  Draft& draft = session.NewDraft();
  KVLPart* part = draft.CreatePart(kTovelKind);
  draft.SetRootPart(part);
  Frame* frame = draft.CreateFrame(part, {0, 0, 10, 10}, FrameRole::kNotRoot);
  draft.AddDisplayFrame(frame);
  // The draft and the part keep their own hold on the frame, so the reference from CreateFrame can
  // go here. Kept, it would make the Close below report a unit that is still referenced.
  frame->Release();
  draft.Save(path);
  EXPECT_EQ(draft.Close(), std::vector<KVLID>{});
  session.CloseDraft(draft);
}

// Each case builds a bad file at the fixture's path and then opens it. The failure must carry the
// expected code and a one-line message that starts with the path, and leave no live part behind.
TEST_F(FailureTest, OpeningRefusesWhatIsNotADocumentOfThisFormat) {
  struct Case {
    const char* name;
    // A plain function pointer takes only lambdas without captures, so the session and path come
    // in as arguments.
    void (*make)(Session&, const std::string&);
    KVLError code;
    const char* reason;
  };
  const Case cases[] = {
      {"missing file", [](Session&, const std::string&) {}, kKVLErrDocument, "no such file"},
      {"text file", [](Session&, const std::string& p) { WriteFile(p, "just some text\n"); },
       kKVLErrDocument, "not a SQLite database"},
      {"another application's database",
       [](Session&, const std::string& p) {
         RunSQL(p, "CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES ('hello');");
       },
       kKVLErrDocument, "another application"},
      {"unknown format version",
       [](Session& s, const std::string& p) {
         SaveSmallDocument(s, p);
         RunSQL(p, "PRAGMA user_version = 7");
       },
       kKVLErrDocument, "unknown format version 7"},
      {"no root part entry",
       [](Session& s, const std::string& p) {
         SaveSmallDocument(s, p);
         RunSQL(p, "DELETE FROM draft WHERE key = 'root_part'");
       },
       kKVLErrDocument, "no root part"},
      {"root part entry naming the part's content unit",
       [](Session& s, const std::string& p) {
         SaveSmallDocument(s, p);
         // The literal id depends on the units that SaveSmallDocument creates, so a change to that
         // helper can make this case test something else.
         RunSQL(p, "UPDATE draft SET value = '2' WHERE key = 'root_part'");
       },
       kKVLErrInvalidID, "holds no part"},
      {"kind nobody registered, with a line break in it",
       [](Session& s, const std::string& p) {
         SaveSmallDocument(s, p);
         // The char(10) puts a line feed inside the stored kind, which gives the one-line check in
         // the loop something to catch.
         RunSQL(p, "UPDATE value SET data = CAST('STVLPRT' || char(10) || '../x' AS BLOB) "
                   "WHERE type = 'Kelvora:Type:ISOString' AND su = 1");
       },
       kKVLErrUnknownKind, "unknown part kind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases share one path. Without this, the missing-file case could find a leftover, and CREATE
    // TABLE would run on the previous case's text file.
    fs::remove(path);
    c.make(*session, path);
    const Raised raised = RaisedBy([&] { session->OpenDraft(path); });
    EXPECT_EQ(raised.code, c.code);
    // Searching backwards from position 0 can match only there, so the result is 0 for a message
    // with this prefix and npos otherwise.
    EXPECT_EQ(raised.message.rfind(path + ": ", 0), 0u) << raised.message;
    EXPECT_NE(raised.message.find(c.reason), std::string::npos) << raised.message;
    EXPECT_EQ(raised.message.find('\n'), std::string::npos) << "one line: " << raised.message;
    // The count covers the whole class, so it works only because SaveSmallDocument has already
    // closed its own draft.
    EXPECT_EQ(LiveTovelParts(), 0u) << "a failed open frees what it made";
  }
}

TEST_F(FailureTest, FailedSaveLeavesTheOldFileAndPath) {
  struct Case {
    const char* name;
    std::string target;              // where the save goes
    std::string existing;            // what is there before; "" for a document
    void (*spoil)(Draft&) = nullptr; // makes the draft unsaveable, or null
  };
  const std::string notADirectory = (directory / "plain").string();
  WriteFile(notADirectory, "a regular file");
  const std::string foreign = (directory / "notes.txt").string();
  const Case cases[] = {
      {.name = "directory is a regular file", .target = notADirectory + "/doc.kvd", .existing = ""},
      {.name = "another application's file", .target = foreign, .existing = "not mine"},
      {.name = "reserved metadata key",
       .target = path,
       .existing = "",
       .spoil = [](Draft& d) { d.GetUnits().SetMeta("format", "2"); }},
  };
  // Saved once for all cases: each reopens this file, so it must survive the failed saves before
  // it.
  SaveSmallDocument(*session, path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With nothing to write, the target stays as it is: absent under the regular file, or the
    // saved document when the target is `path`.
    if (!c.existing.empty())
      WriteFile(c.target, c.existing);
    const std::string before = ReadFile(c.target);
    Draft& draft = session->OpenDraft(path);
    Frame* frame = draft.CreateFrame(draft.GetRootPart(), {0, 0, 5, 5}, FrameRole::kNotRoot);
    draft.AddDisplayFrame(frame); // a change that a save would write
    frame->Release();
    if (c.spoil)
      c.spoil(draft);
    const Raised raised = RaisedBy([&] { draft.Save(c.target); });
    EXPECT_EQ(raised.code, kKVLErrDocument) << raised.message;
    EXPECT_EQ(raised.message.rfind(c.target + ": ", 0), 0u) << raised.message;
    EXPECT_EQ(ReadFile(c.target), before);
    EXPECT_EQ(draft.GetPath(), path) << "the draft still belongs to the file it came from";
    // This also checks that no part is left alive, so the next case starts from zero; `draft` must
    // not be used afterwards.
    CloseCleanly(draft);
  }
}

} // namespace
