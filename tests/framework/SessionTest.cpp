//===- tests/framework/SessionTest.cpp - Tokens, kinds, parts, frames -----===//
#include "FrameworkTestSupport.h"

#include "kvl/KVLStorageUnit.h"

#include <cstring>
#include <functional>
#include <set>

namespace {

using SessionTest = FrameworkTest;

// Checks the session's tokens and part kinds, and the parts and frames that a draft makes from
// them. Parts are made through a draft by the name of a registered kind, and frames are made on a
// part. Reference counts are compared after each step, so the order of the calls within a test
// matters. Refused calls go through RaisedBy, which gives the error code and message to compare.
// Tests that make a draft end with CloseCleanly, after giving back the frame references they own.
TEST_F(SessionTest, TokensStartAtOneAndNameTheirStringsForTheSessionsLife) {
  const KVLTypeToken first = session->Tokenize("Key"); // short: kept inside the string object
  EXPECT_EQ(first, 1u);
  const char* firstString = session->GetString(first);
  std::set<KVLTypeToken> tokens{first};
  for (int i = 0; i < 1000; ++i) // enough growth to move strings kept in a vector
    tokens.insert(session->Tokenize(("name " + std::to_string(i)).c_str()));
  session->CheckInvariants();
  EXPECT_EQ(tokens.size(), 1001u) << "different strings, different tokens";
  // The temporary string lies at another address, so the match has to come from the contents.
  EXPECT_EQ(session->Tokenize(std::string("Key").c_str()), first);
  EXPECT_EQ(session->GetString(first), firstString) << "the answer stays where it was";
  EXPECT_STREQ(firstString, "Key");
  EXPECT_STREQ(session->GetString(session->Tokenize("name 5")), "name 5");
  EXPECT_EQ(session->GetString(kKVLNullTypeToken), nullptr);
  // Key and the thousand names took tokens 1 to 1001, and asking again for a known name makes no
  // new one, so 1002 is the first unused token.
  EXPECT_EQ(session->GetString(1002), nullptr) << "a token never made";
  EXPECT_EQ(RaisedBy([&] { session->Tokenize(nullptr); }).code, kKVLErrIllegalNullInput);
}

// Tokenize remembers names by the address they came at; a buffer whose
// contents change between calls must be tokenized by its contents.
TEST_F(SessionTest, ANameIsTokenizedByItsContentsWhereverItLies) {
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"alpha", "beta"},     // another string of another length
      {"alpha", "alphabet"}, // the old string is a prefix of the new
      {"alphabet", "alpha"}, // the new is a prefix of the old
      {"gamma", "gamma"},    // the same contents again
  };
  for (const auto& c : cases) {
    // Reusing one array keeps the address the same while the contents change; 16 bytes hold the
    // longest name, alphabet, with its terminator.
    char buffer[16];
    std::strcpy(buffer, c.before);
    const KVLTypeToken before = session->Tokenize(buffer);
    EXPECT_EQ(session->Tokenize(buffer), before) << c.before << " asked twice";
    std::strcpy(buffer, c.after);
    // The right side asks for the same text from a different address, so a token remembered for
    // the buffer's old contents would show up as a difference.
    EXPECT_EQ(session->Tokenize(buffer), session->Tokenize(std::string(c.after).c_str()))
        << c.before << " -> " << c.after;
    EXPECT_STREQ(session->GetString(session->Tokenize(buffer)), c.after);
    session->CheckInvariants();
  }
}

TEST_F(SessionTest, PartsComeOnlyFromRegisteredKindsWithLoadableModules) {
  // Registering does not check the module or the class. The fault appears when a part is made, so
  // these two kinds can be registered and must then fail in CreatePart.
  session->RegisterPartKind(
      {"Test:Kind:NoModule", "NOSUCHPRT", "STovelPart", KELVORA_TEST_PARTS_DIR, "test",
       PlatformSdkVersion()});
  // The module named here is the one that kTovelKind uses, so only the class is at fault.
  session->RegisterPartKind({"Test:Kind:NoClass", "STVLPRT", "NoSuchPart", KELVORA_TEST_PARTS_DIR,
                             "test", PlatformSdkVersion()});
  struct Case {
    const char* kind;
    KVLError code;
    const char* named; // what the message names
  };
  const Case cases[] = {{"Test:Kind:Unregistered", kKVLErrUnknownKind, "Test:Kind:Unregistered"},
                        {"Test:Kind:NoModule", kKVLErrModule, "NOSUCHPRT"},
                        {"Test:Kind:NoClass", kKVLErrModule, "NoSuchPart"}};
  Draft& draft = session->NewDraft();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const Raised raised = RaisedBy([&] { draft.CreatePart(c.kind); });
    EXPECT_EQ(raised.code, c.code);
    EXPECT_NE(raised.message.find(c.named), std::string::npos) << raised.message;
  }
  // A failed CreatePart leaves nothing behind in the draft.
  EXPECT_EQ(draft.GetParts().size(), 0u);
  ASSERT_NE(session->FindPartKind(kTovelKind), nullptr);
  EXPECT_EQ(session->FindPartKind(kTovelKind)->moduleName, "STVLPRT");

  KVLPart* part = draft.CreatePart(kTovelKind);
  EXPECT_STREQ(part->GetKind(), kTovelKind);
  // The part handed out and the real part lead to each other, so a call that starts from either
  // side reaches the same pair.
  EXPECT_EQ(part->GetRealPart()->GetProxy(session->GetEnvironment()), part);
  EXPECT_EQ(part->GetRealPart()->GetRefCount(session->GetEnvironment()), 1u)
      << "the draft holds the part's one reference";
  EXPECT_EQ(draft.GetPart(part->GetID()), part) << "found again, not made again";
  EXPECT_EQ(LiveTovelParts(), 1u);
  CloseCleanly(draft);
}

TEST_F(SessionTest, FramesCountTheirReferencesAndHoldOneOnTheirPart) {
  Draft& draft = session->NewDraft();
  KVLPart* part = draft.CreatePart(kTovelKind);
  Environment* ev = session->GetEnvironment();
  // The new frame comes with a reference that belongs to the caller and has to be released,
  // besides the one the draft keeps.
  Frame* frame = draft.CreateFrame(part, {0, 0, 8, 8}, FrameRole::kRoot);
  EXPECT_EQ(frame->GetRefCount(), 2u) << "the caller's and the draft's";
  EXPECT_EQ(part->GetRealPart()->GetRefCount(ev), 2u) << "the draft's and the frame's";
  draft.AddDisplayFrame(frame);
  EXPECT_EQ(frame->GetRefCount(), 3u) << "the part took one";
  EXPECT_TRUE(frame->IsRoot());
  EXPECT_NE(frame->GetPartInfo(), nullptr);
  // The count goes from 3 to 2 here, and to 1 when the part lets go of the frame. The draft's
  // reference keeps the frame alive for the checks that follow.
  frame->Release();
  draft.RemoveDisplayFrame(frame);
  EXPECT_EQ(frame->GetRefCount(), 1u);
  EXPECT_EQ(frame->GetPartInfo(), nullptr) << "the part took its record back";
  CloseCleanly(draft);
}

TEST_F(SessionTest, GetFrameAndGetPartRefuseUnitsThatHoldNone) {
  Draft& draft = session->NewDraft();
  KVLPart* part = draft.CreatePart(kTovelKind);
  Frame* frame = draft.CreateFrame(part, {0, 0, 8, 8}, FrameRole::kNotRoot);
  frame->Externalize(); // stored, so only its kind tells it from a part
  KVLStorageUnit* empty = draft.CreateStorageUnit();
  // The ID is kept because the unit's own reference is given back on the next line; the unit stays
  // known to the draft but holds neither a part nor a frame.
  const KVLID emptyID = empty->GetID();
  empty->Release();
  struct Case {
    const char* name;
    std::function<void()> call;
  };
  // Units that are missing, empty or of the wrong kind give the same error code, so a caller can't
  // tell them apart by it.
  const Case cases[] = {
      {"frame of a missing unit", [&] { draft.GetFrame(999); }},
      {"frame of an empty unit", [&] { draft.GetFrame(emptyID); }},
      {"frame of a part's unit", [&] { draft.GetFrame(part->GetID()); }},
      {"part of a missing unit", [&] { draft.GetPart(999); }},
      {"part of a frame's unit", [&] { draft.GetPart(frame->GetID()); }},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RaisedBy(c.call).code, kKVLErrInvalidID) << c.name;
  // Released only after the loop, because one of the calls still asks the frame for its ID.
  frame->Release();
  CloseCleanly(draft);
}

} // namespace
