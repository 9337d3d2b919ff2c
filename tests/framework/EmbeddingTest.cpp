//===- tests/framework/EmbeddingTest.cpp - Frames embedded in frames ------===//
//
// Frames embedded in frames through the draft, with colour-box parts as the
// embedded and the containing parts (the framework needs no container part
// for this) and a small test part where a containing part must answer.
//
//===----------------------------------------------------------------------===//
#include "FrameworkTestSupport.h"
#include "Geometry.h"
#include "TestPartSupport.h"

#include "framework/DocumentForm.h"
#include "framework/storage/DocumentFile.h"
#include "kvl/KVLStdProps.h"
#include "kvl/KVLStorageUnit.h"
#include "part/BaseClassHost.h"
#include "part/PartDefinition.h"
#include "support/Limits.h"


namespace {

/// What the test parts heard, as "NAME.Method FRAME-ID", in order.
using CallLog = std::vector<std::string>;

/// A part object of a test-only class: it lists its display frames as a real
/// part does (one reference each), logs the calls of frame negotiation, and
/// as a containing part grants a requested shape cut to `room`, or refuses
/// every request while `room` is unset.
class TestPart;

// Instance data of the part object, leading back to the TestPart that created it. It does not own
// that object.
struct TestPartData {
  TestPart* self;
};

// clang-format off
#define TESTPART_METHODS(NEW, OVERRIDE, FORWARD)                                \
  OVERRIDE(AddDisplayFrame)                                                     \
  OVERRIDE(RemoveDisplayFrame, GiveUpFrame)                                     \
  OVERRIDE(CloseDisplayFrame, GiveUpFrame)                                      \
  OVERRIDE(FrameShapeChanged)                                                   \
  OVERRIDE(RequestFrameShape)                                                   \
  OVERRIDE(UsedShapeChanged)
// clang-format on

} // namespace

// Outside the unnamed namespace, like KV_PART_DEFINE below. The list sends RemoveDisplayFrame and
// CloseDisplayFrame to the same function, GiveUpFrame.
KV_PART_CLASS(EmbeddingTestPart, KV_Part, TestPartData, TESTPART_METHODS)

namespace {

class TestPart {
public:
  // Passes `this` to the part object, so that Self can lead each method call back to the settings
  // and the log.
  TestPart(Draft& draft, CallLog& log, std::string name)
      : fObject(static_cast<KV_Part*>(somNew(EmbeddingTestPartNewClass(0, 0))), draft,
                "Test:Kind:Embedding", this),
        fLog(log), fName(std::move(name)) {}

  KVLPart* Proxy() { return fObject.Proxy(); }
  // Writes the frame's ID after the method, as in "inner.FrameShapeChanged 12". The tests build
  // their expected lines in the same form, so a change here has to be made there too.
  void Note(const char* method, KVLFrame* frame) {
    fLog.push_back(fName + "." + method + " " + std::to_string(frame->GetID()));
  }

  std::optional<RECTL> room;         ///< what a requested shape is cut to; unset: refused
  bool answersTheShapeAsked = false; ///< breaks the rule: answers the caller's shape
  DisplayFrameList frames;

private:
  TestPartObject<EmbeddingTestPart> fObject;
  CallLog& fLog;
  std::string fName;
};

TestPart& Self(KV_Part* somSelf) {
  return *EmbeddingTestPart::DataOf(static_cast<EmbeddingTestPart*>(somSelf))->self;
}

// Adding and giving up frames is not logged, which keeps the expected logs down to the calls of
// frame negotiation.
void AddDisplayFrame(KV_Part* somSelf, Environment*, KVLFrame* frame) {
  Self(somSelf).frames.Add(frame);
}

void GiveUpFrame(KV_Part* somSelf, Environment*, KVLFrame* frame) {
  Self(somSelf).frames.GiveUp(frame);
}

void FrameShapeChanged(KV_Part* somSelf, Environment*, KVLFrame* frame) {
  Self(somSelf).Note("FrameShapeChanged", frame);
}

// Notes the request before deciding, so refusals show in the log as well. The test for echoing
// comes first and thus overrides `room`, even when `room` is unset.
KVLPlatShape* RequestFrameShape(KV_Part* somSelf, Environment*, KVLFrame* embeddedFrame,
                                KVLPlatShape* frameShape) {
  TestPart& self = Self(somSelf);
  self.Note("RequestFrameShape", embeddedFrame);
  if (self.answersTheShapeAsked)
    return frameShape;
  if (!self.room)
    return nullptr;
  // With room for 30x25, a request for 40x40 is granted as 30x25. Where the two do not overlap in
  // any area the result is an empty shape, which the framework then has to reject.
  auto* granted = new KVLPlatShape(*self.room); // the framework deletes it
  granted->Intersect(frameShape);
  return granted;
}

void UsedShapeChanged(KV_Part* somSelf, Environment*, KVLFrame* embeddedFrame) {
  Self(somSelf).Note("UsedShapeChanged", embeddedFrame);
}

} // namespace

KV_PART_DEFINE(EmbeddingTestPart, TESTPART_METHODS)

namespace {

using EmbeddingTest = FrameworkTest;

RECTL BoxOf(KVLFrame* frame) { return frame->GetFrameShape()->GetBoundingBox(); }

// The third row of the matrix holds the translation, in whole units. A frame without a containing
// frame has the identity and so gives 0,0.
POINTL OffsetOf(KVLFrame* frame) {
  const MATRIXLF& m = *frame->GetExternalTransform()->GetPlatformTransform();
  return {m.lM31, m.lM32};
}

/// A new frame of `part` embedded in `container`, which the part lists;
/// borrowed (the test gives back the reference CreateFrame hands out).
Frame* Embed(Draft& draft, KVLFrame* container, KVLPart* part, const RECTL& shape,
             POINTL offset = {0, 0}, KVLID group = kKVLNULLID, KVLBoolean overlaid = kKVLFalse) {
  // Shape and transform are locals handed over by address, and both are gone when this function
  // returns, while the frame lives on.
  KVLPlatShape frameShape(shape);
  KVLPlatTransform transform = KVLPlatTransform::Translation(offset.x, offset.y);
  Frame* frame = draft.CreateFrame(container, &frameShape, &transform, part, kKVLNullTypeToken,
                                   kKVLNullTypeToken, group, overlaid);
  frame->Release();
  frame->CheckInvariants();
  return frame;
}

/// The first frame the root part of `draft` lists.
Frame* FirstFrameOf(Draft& draft) {
  // at() throws when the part lists no frame, so a broken setup ends the test instead of yielding
  // a bad pointer.
  return static_cast<Frame*>(ListedFrames(draft.GetRootPart()).at(0));
}

/// The deepest of a chain of frames of the root part, nested from its first
/// frame down to kMaxEmbeddingDepth.
Frame* ChainToTheDepthLimit(Draft& draft) {
  // Depth counts from 1 for a frame with no containing frame, so the loop adds kMaxEmbeddingDepth
  // - 1 frames. All of them show the root part, which therefore lists the whole chain.
  Frame* deepest = FirstFrameOf(draft);
  while (deepest->GetDepth() < kMaxEmbeddingDepth)
    deepest = Embed(draft, deepest, draft.GetRootPart(), {0, 0, 10, 10});
  return deepest;
}

std::vector<KVLID> IDsOf(const std::vector<Frame*>& frames) {
  std::vector<KVLID> ids;
  for (Frame* frame : frames)
    ids.push_back(frame->GetID());
  return ids;
}

/// The frame `id` of `draft`, read if need be; borrowed.
Frame* FrameOf(Draft& draft, KVLID id) {
  // GetFrame hands out a reference of its own, which must be given back or the frame would be held
  // beyond the test's use of it.
  auto* frame = static_cast<Frame*>(draft.GetFrame(id));
  frame->Release(); // the draft keeps it
  frame->CheckInvariants();
  return frame;
}

/// Every row of every table of the document at `path`, and its version.
std::vector<std::string> RowsOf(const std::string& path) {
  // The value table's data column is shown in hexadecimal so that binary content compares exactly.
  // The other tables get hex(1) in its place, a constant that lets one statement serve them all.
  // Sorting by the first two columns keeps the comparison from depending on the order in which
  // rows are stored.
  std::vector<std::string> rows = QueryRows(path, "PRAGMA user_version");
  for (const char* table : {"storage_unit", "property", "value", "su_ref", "draft"})
    for (std::string& row : QueryRows(path, std::string("SELECT *, hex(") +
                                                (table == std::string("value") ? "data" : "1") +
                                                ") FROM " + table + " ORDER BY 1, 2"))
      rows.push_back(std::string(table) + ": " + row);
  return rows;
}

std::string FormatOf(const std::string& path) {
  // Joins the draft table's format entry and the database's user_version with a space. The tests
  // expect "2 2" when a frame is embedded and "1 1" when none is.
  return QueryRows(path, "SELECT (SELECT value FROM draft WHERE key = 'format') || ' ' || "
                         "user_version FROM pragma_user_version")
      .at(0);
}

// Builds four levels of nesting with one sibling, then checks the tree three times: live, as
// stored values, and after opening the file again.
TEST_F(EmbeddingTest, NestedFramesKeepTheirTreePlacesAndOrderThroughSaveAndOpen) {
  Draft& draft = DraftWithFrames({{0, 0, 300, 200}});
  Frame* f0 = FirstFrameOf(draft);
  // The one frame here with a group (7) and the overlaid flag. Its sibling has neither, so a
  // single file shows both the stored values and their absence.
  Frame* f1 =
      Embed(draft, f0, draft.CreatePart(kTovelKind), {0, 0, 100, 80}, {10, 20}, 7, kKVLTrue);
  Frame* s = Embed(draft, f0, draft.CreatePart(kTovelKind), {0, 0, 40, 40}, {-5, 150});
  Frame* f2 = Embed(draft, f1, draft.CreatePart(kTovelKind), {0, 0, 50, 50}, {5, 6});
  // Shows the same part as the frame that contains it, so a part may appear inside itself. What
  // matters is that the frames form no cycle.
  Frame* f3 = Embed(draft, f2, f2->GetPart(), {1, 1, 20, 20}, {3, 4});
  EXPECT_EQ(f0->GetEmbeddedFrames(), (std::vector<Frame*>{f1, s})) << "bottom to top";
  EXPECT_EQ(f3->GetContainingFrame(), f2);
  EXPECT_EQ(f2->GetContainingFrame(), f1);
  EXPECT_EQ(f0->GetContainingFrame(), nullptr);
  // f0 is at depth 1, f1 at 2, f2 at 3 and f3 at 4.
  EXPECT_EQ(f3->GetDepth(), 4);
  EXPECT_EQ(OffsetOf(f0), (POINTL{0, 0})) << "the identity for a frame with no containing frame";
  EXPECT_EQ(ListedFrames(f2->GetPart()), (std::vector<KVLFrame*>{f2, f3}));
  // The sibling comes last, at index 4, although it was embedded before f2 and f3. The indexes
  // used below follow this list.
  const KVLID ids[] = {f0->GetID(), f1->GetID(), f2->GetID(), f3->GetID(), s->GetID()};
  draft.Save(path);
  CloseCleanly(draft);

  EXPECT_EQ(FormatOf(path), "2 2");
  StoredDocument stored(path);
  // An offset is stored as two decimal numbers separated by a space.
  EXPECT_EQ(stored.Value(ids[1], "Kelvora:Property:ExternalTransform", kKVLISOString), "10 20");
  const std::optional<std::string> containing =
      stored.Value(ids[1], "Kelvora:Property:ContainingFrame", "Kelvora:Type:StrongStorageUnitRef");
  ASSERT_TRUE(containing);
  EXPECT_EQ(stored.Target(ids[1], RefsIn(*containing).at(0)), ids[0]);
  // The length is given because the value contains zero bytes: 7 is stored in four bytes, lowest
  // first.
  EXPECT_EQ(stored.Value(ids[1], kKVLPropFrameGroup, kKVLULong), std::string("\7\0\0\0", 4));
  EXPECT_EQ(stored.Value(ids[1], "Kelvora:Property:Overlaid", "Kelvora:Type:Boolean"),
            std::string("\1\0\0\0", 4));
  EXPECT_EQ(stored.Value(ids[4], kKVLPropFrameGroup, kKVLULong), std::nullopt)
      << "group and overlaid only when set";
  EXPECT_EQ(stored.Value(ids[4], "Kelvora:Property:Overlaid", "Kelvora:Type:Boolean"),
            std::nullopt);
  // Having no containing frame is expressed by leaving the property out.
  EXPECT_EQ(
      stored.Value(ids[0], "Kelvora:Property:ContainingFrame", "Kelvora:Type:StrongStorageUnitRef"),
      std::nullopt);

  // The deepest first: reading it reads the frames it is embedded in.
  Restart();
  Draft& opened = session->OpenDraft(path);
  // Asks for the deepest frame alone. The frames above it are then reached through
  // GetContainingFrame without being asked for, which proves that reading f3 brought them in.
  Frame* g3 = FrameOf(opened, ids[3]);
  Frame* g2 = g3->GetContainingFrame();
  ASSERT_NE(g2, nullptr);
  Frame* g1 = g2->GetContainingFrame();
  ASSERT_NE(g1, nullptr);
  Frame* g0 = g1->GetContainingFrame();
  ASSERT_NE(g0, nullptr);
  EXPECT_EQ(IDsOf({g0, g1, g2}), (std::vector<KVLID>{ids[0], ids[1], ids[2]}));
  // The outermost frame must be the very object the root part listed when the draft was opened,
  // not a second reading of the same unit.
  EXPECT_EQ(g0, ListedFrames(opened.GetRootPart()).at(0));
  EXPECT_EQ(g0->GetContainingFrame(), nullptr);
  Frame* gs = FrameOf(opened, ids[4]);
  // g1 was read on the way to g3 and gs only afterwards, so g1 lies below gs. Asking for gs first
  // would have turned the order round.
  EXPECT_EQ(g0->GetEmbeddedFrames(), (std::vector<Frame*>{g1, gs})) << "in the order read";
  EXPECT_EQ(OffsetOf(g1), (POINTL{10, 20}));
  EXPECT_EQ(OffsetOf(g3), (POINTL{3, 4}));
  EXPECT_EQ(OffsetOf(gs), (POINTL{-5, 150}));
  EXPECT_EQ(g1->GetFrameGroup(), 7u);
  EXPECT_EQ(g1->IsOverlaid(), kKVLTrue);
  EXPECT_EQ(gs->IsOverlaid(), kKVLFalse);
  EXPECT_EQ(BoxOf(g3), (RECTL{1, 1, 20, 20}));
  EXPECT_EQ(ListedFrames(g2->GetPart()), (std::vector<KVLFrame*>{g2, g3}))
      << "each part lists its frames, read with their records";
  EXPECT_TRUE(FrameStateOf(g2) && FrameStateOf(g3));
  CloseCleanly(opened);
}

TEST_F(EmbeddingTest, ReadingStacksSiblingsInTheOrderRead) {
  Draft& draft = DraftWithFrames({{0, 0, 300, 200}});
  Frame* f0 = FirstFrameOf(draft);
  // Of two parts: a part reads all its display frames as it is made.
  const KVLID bottom = Embed(draft, f0, draft.CreatePart(kTovelKind), {0, 0, 10, 10})->GetID();
  // Embedded second and therefore on top while the first draft is live.
  const KVLID top = Embed(draft, f0, draft.CreatePart(kTovelKind), {0, 0, 20, 20})->GetID();
  draft.Save(path);
  CloseCleanly(draft);

  Restart();
  Draft& opened = session->OpenDraft(path);
  // Reads the siblings in the reverse of the order in which they were embedded. The list expected
  // below follows the reading, so the former top frame is now at the bottom.
  Frame* readFirst = FrameOf(opened, top);
  Frame* readSecond = FrameOf(opened, bottom);
  EXPECT_EQ(readFirst->GetContainingFrame()->GetEmbeddedFrames(),
            (std::vector<Frame*>{readFirst, readSecond}));
  CloseCleanly(opened);
}

TEST_F(EmbeddingTest, RemovedFrameLeavesItsContainerAndWhatOnlyItKeptIsNotSaved) {
  Draft& draft = DraftWithFrames({{0, 0, 300, 200}});
  Frame* f0 = FirstFrameOf(draft);
  KVLPart* part = draft.CreatePart(kTovelKind);
  Frame* kept = Embed(draft, f0, draft.GetRootPart(), {0, 0, 30, 30});
  Frame* removed = Embed(draft, f0, part, {0, 0, 50, 50}, {10, 10});
  // Keeps the frame alive through RemoveFrame, so the checks that follow can still look at it. The
  // matching Release comes after them.
  removed->IncrementRefCount(); // a container's reference, given back after RemoveFrame
  // An embedded frame holds a reference to the frame that contains it. The count is taken while
  // both frames are embedded, so removing one must lower it by exactly one.
  const std::size_t referencesBefore = f0->GetRefCount();
  draft.RemoveFrame(removed);
  EXPECT_EQ(f0->GetEmbeddedFrames(), std::vector<Frame*>{kept});
  EXPECT_EQ(f0->GetRefCount(), referencesBefore - 1) << "the removed frame's reference came back";
  EXPECT_EQ(removed->GetContainingFrame(), nullptr);
  EXPECT_EQ(OffsetOf(removed), (POINTL{0, 0}));
  EXPECT_TRUE(ListedFrames(part).empty());
  EXPECT_EQ(RaisedBy([&] { draft.RemoveFrame(removed); }).code, kKVLErrInvalidFrame)
      << "a frame is removed once";
  // Both IDs are noted before the last Release, after which the frame may be gone, and are needed
  // once the file is saved.
  const KVLID removedID = removed->GetID();
  const KVLID partID = part->GetID();
  removed->Release();
  f0->CheckInvariants();
  draft.Save(path);
  CloseCleanly(draft);

  // The other embedded frame still shows the root part, so the format stays at 2.
  EXPECT_EQ(FormatOf(path), "2 2") << "one embedded frame is left";
  const std::vector<std::string> units = QueryRows(path, "SELECT id FROM storage_unit");
  EXPECT_EQ(std::count(units.begin(), units.end(), std::to_string(removedID)), 0);
  // The removed frame was the only one that showed this part, so the part's unit is left out of
  // the file together with the frame's.
  EXPECT_EQ(std::count(units.begin(), units.end(), std::to_string(partID)), 0);
}

TEST_F(EmbeddingTest, DocumentWithNoEmbeddedFrameLeftIsSavedInTheFirstFormat) {
  Draft& draft = DraftWithFrames({{0, 0, 300, 200}});
  Frame* f0 = FirstFrameOf(draft);
  Frame* removed = Embed(draft, f0, draft.GetRootPart(), {0, 0, 50, 50});
  draft.Save(path);
  // The first save, made with the frame in place, fixes the starting point. Saving the same draft
  // again after the removal must bring the format back down, so it has to follow the current
  // content and not what was written before.
  EXPECT_EQ(FormatOf(path), "2 2");
  // As in the test above, the extra reference carries the frame through RemoveFrame and is then
  // given back.
  removed->IncrementRefCount();
  draft.RemoveFrame(removed);
  removed->Release();
  draft.Save(path);
  CloseCleanly(draft);
  EXPECT_EQ(FormatOf(path), "1 1");
}

// Documents written by earlier builds (seeds of the document fuzzer) open
// and are saved again with exactly their rows. (The demo's seed is not one:
// it holds a unit that nothing keeps, which saves have left out since.)
TEST_F(EmbeddingTest, DocumentWithoutEmbeddedFramesIsSavedWithTheRowsItWasReadFrom) {
  for (const char* name : {"plain.kvd", "roundtrip.kvd"}) {
    SCOPED_TRACE(name);
    const std::string original = std::string(KELVORA_TEST_DOCUMENTS_DIR) + "/" + name;
    const std::string copy = (directory / name).string();
    Draft& opened = session->OpenDraft(original);
    // The draft is pointed at the copy before it is saved, so the original stays untouched and can
    // be compared afterwards.
    opened.SetNewPath(copy);
    opened.Save(copy);
    CloseCleanly(opened);
    EXPECT_EQ(RowsOf(copy), RowsOf(original));
    Restart();
  }
}

// Each crafted file is refused in one line when the frame is read, and
// nothing of the frame is made.
TEST_F(EmbeddingTest, DamagedEmbeddingIsRefusedWhenTheFrameIsRead) {
  Draft& draft = DraftWithFrames({{0, 0, 300, 200}});
  // The chain supplies a frame at the deepest level allowed, which the "nested too deep" case uses
  // as the container for f1.
  Frame* deepest = ChainToTheDepthLimit(draft);
  KVLPart* part = draft.CreatePart(kTovelKind);
  Frame* f1 = Embed(draft, FirstFrameOf(draft), part, {0, 0, 100, 80}, {10, 20});
  Frame* f2 = Embed(draft, f1, draft.CreatePart(kTovelKind), {0, 0, 50, 50});
  const std::string id1 = std::to_string(f1->GetID());
  const std::string id2 = std::to_string(f2->GetID());
  const std::string partUnit = std::to_string(part->GetID());
  const std::string deepestID = std::to_string(deepest->GetID());
  // The frame asked for in each case. The damage lies in the record of the frame containing it, so
  // it comes to light only if reading a frame also reads and checks its containers.
  const KVLID readID = f2->GetID();
  const std::string base = (directory / "base.kvd").string();
  draft.Save(base);
  CloseCleanly(draft);
  // The number under which f1's unit refers to its containing frame. Retargeting needs it to pick
  // the right row of the reference table.
  const KVLStorageUnitRef ref1 = RefsIn(*StoredDocument(base).Value(
      static_cast<KVLID>(std::stoul(id1)), "Kelvora:Property:ContainingFrame",
      "Kelvora:Type:StrongStorageUnitRef"))[0];

  // Changes where the reference leads and leaves the stored value alone, so f1 keeps a well-formed
  // reference that names the wrong unit.
  auto retarget = [&](const std::string& target) {
    return "UPDATE su_ref SET target = " + target + " WHERE su = " + id1 +
           " AND ref = " + std::to_string(ref1);
  };
  // Overwrites the data of one property of f1, found by name within its unit. The new data is
  // given as an SQL expression, which lets a case supply raw bytes or build text with a line
  // break.
  auto setValue = [&](const char* property, const std::string& data) {
    return "UPDATE value SET data = " + data + " WHERE su = " + id1 +
           " AND prop_pos = (SELECT pos FROM property WHERE su = " + id1 + " AND name = '" +
           property + "')";
  };
  struct Case {
    const char* name;
    std::string sql;
    std::string message; ///< after "damaged document: "
  };
  // In the depth case f1 is moved into a frame that already lies at the limit, so f1 would be one
  // level too deep and f2 two. The message names f2, the frame that was asked for. In the two
  // cycle cases it names both f2 and the link that closes the cycle.
  const Case cases[] = {
      {"embedded in itself", retarget(id1),
       "the containing frames of frame " + id2 + " form a cycle (frame " + id1 +
           " is embedded in frame " + id1 + ")"},
      {"two frames embedded in each other", retarget(id2),
       "the containing frames of frame " + id2 + " form a cycle (frame " + id1 +
           " is embedded in frame " + id2 + ")"},
      {"embedded in a unit that holds no frame", retarget(partUnit),
       "frame " + id1 + " is embedded in unit " + partUnit + ", which holds no frame"},
      {"nested too deep", retarget(deepestID),
       "frame " + id2 + " lies more than " + std::to_string(kMaxEmbeddingDepth) + " frames deep"},
      {"a containing reference naming no unit",
       setValue("Kelvora:Property:ContainingFrame", "x'E7030000'"),
       "frame " + id1 + "'s containing frame names no unit"},
      {"a transform but no containing frame",
       "UPDATE property SET name = 'Kelvora:Property:Other' WHERE su = " + id1 +
           " AND name = 'Kelvora:Property:ContainingFrame'",
       "frame " + id1 + " has no readable containing frame"},
      {"a transform of three numbers",
       setValue("Kelvora:Property:ExternalTransform", "CAST('1 2 3' AS BLOB)"),
       "frame " + id1 + " has the external transform \"1 2 3\": it is \"dx dy\", each within " +
           std::to_string(kMaxWindowSide)},
      {"a transform with a line break, shown masked",
       setValue("Kelvora:Property:ExternalTransform", "CAST('1' || char(10) || '2' AS BLOB)"),
       "frame " + id1 + " has the external transform \"1?2\": it is \"dx dy\", each within " +
           std::to_string(kMaxWindowSide)},
      {"an offset beyond the window side",
       setValue("Kelvora:Property:ExternalTransform", "CAST('0 -8193' AS BLOB)"),
       "frame " + id1 + " has the external transform \"0 -8193\": it is \"dx dy\", each within " +
           std::to_string(kMaxWindowSide)},
      {"an embedded root frame", setValue("Kelvora:Property:IsRootFrame", "x'01000000'"),
       "frame " + id1 + " is a root frame and embedded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from the sound document again, since the previous case left its damage at this path.
    fs::copy_file(base, path, fs::copy_options::overwrite_existing);
    RunSQL(path, c.sql);
    Restart();
    // Opening still works: it reads the root part with the frames that part shows, and f1 and f2
    // belong to other parts.
    Draft& opened = session->OpenDraft(path);
    // Counted after the open and before the refused read, so the comparison below measures the
    // effect of that read alone.
    const std::size_t frames = opened.GetFrames().size();
    const Raised raised = RaisedBy([&] { opened.GetFrame(readID); });
    EXPECT_EQ(raised.code, kKVLErrDocument);
    EXPECT_EQ(raised.message, "damaged document: " + c.message);
    EXPECT_EQ(opened.GetFrames().size(), frames) << "nothing of it is read";
    CloseCleanly(opened);
  }
}

TEST_F(EmbeddingTest, CreateFrameRefusesWhatCannotBeEmbeddedAndMakesNothing) {
  Draft& draft = DraftWithFrames({{0, 0, 300, 200}});
  // A second draft in the same session, there to supply a frame and a part that are valid in
  // themselves but belong elsewhere.
  Draft& other = DraftWithFrames({{0, 0, 10, 10}});
  Frame* f0 = FirstFrameOf(draft);
  KVLPart* part = draft.GetRootPart();
  KVLPlatShape shape({0, 0, 10, 10});
  KVLPlatShape empty;
  KVLPlatShape tooWide({0, 0, kMaxWindowSide + 1, 10});
  KVLPlatTransform identity;
  KVLPlatTransform farAway = KVLPlatTransform::Translation(kMaxWindowSide + 1, 0);
  KVLPlatTransform scaled;
  // Touching one element of the diagonal is enough to make this more than a translation, although
  // its offset stays 0,0.
  scaled.GetPlatformTransform()->fxM11 = 2;
  struct Case {
    const char* name;
    KVLFrame* container;
    KVLPlatShape* shape;
    KVLPlatTransform* transform;
    KVLPart* part;
  };
  // Each row takes a valid call and spoils exactly one argument, so a row that is not refused
  // points to the check concerned.
  const Case cases[] = {
      {"no containing frame", nullptr, &shape, &identity, part},
      {"a containing frame of another draft", FirstFrameOf(other), &shape, &identity, part},
      {"no part", f0, &shape, &identity, nullptr},
      {"a part of another draft", f0, &shape, &identity, other.GetRootPart()},
      {"no shape", f0, nullptr, &identity, part},
      {"an empty shape", f0, &empty, &identity, part},
      {"a shape wider than a window", f0, &tooWide, &identity, part},
      {"an offset beyond the window side", f0, &shape, &farAway, part},
      {"a transform that scales", f0, &shape, &scaled, part},
  };
  const std::size_t frames = draft.GetFrames().size();
  // Storage units are counted along with frames, so a refusal that comes after a unit was already
  // created would be caught.
  const std::size_t units = draft.GetUnits().UnitCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RaisedBy([&] {
                draft.CreateFrame(c.container, c.shape, c.transform, c.part, 0, 0, 0, kKVLFalse);
              }).code,
              kKVLErrInvalidFrame);
    EXPECT_EQ(draft.GetFrames().size(), frames);
    EXPECT_EQ(draft.GetUnits().UnitCount(), units);
  }
  EXPECT_TRUE(f0->GetEmbeddedFrames().empty());
  EXPECT_EQ(ListedFrames(part).size(), 1u);
  CloseCleanly(other, 1);
  CloseCleanly(draft);
}

TEST_F(EmbeddingTest, FramesNestAndGatherOnlyWithinTheLimits) {
  Draft& draft = DraftWithFrames({{0, 0, 300, 200}});
  KVLPart* part = draft.GetRootPart();
  Frame* deepest = ChainToTheDepthLimit(draft);
  KVLPlatShape shape({0, 0, 10, 10});
  // A null transform is not what is refused here: the loop below passes one too and succeeds. The
  // depth of the container is the reason.
  const Raised tooDeep =
      RaisedBy([&] { draft.CreateFrame(deepest, &shape, nullptr, part, 0, 0, 0, kKVLFalse); });
  EXPECT_EQ(tooDeep.code, kKVLErrInvalidFrame);
  EXPECT_NE(tooDeep.message.find(std::to_string(kMaxEmbeddingDepth)), std::string::npos)
      << tooDeep.message;
  EXPECT_TRUE(deepest->GetEmbeddedFrames().empty());

  CallLog log;
  TestPart many(draft, log, "many");
  // One level above the limit, so frames put into it are just deep enough to be allowed, and only
  // their number can stop them. It already contains `deepest`, which counts towards that number.
  Frame* crowded = deepest->GetContainingFrame();
  // Filled without Embed's checks, each of which walks the whole list.
  while (crowded->GetEmbeddedFrames().size() < kMaxEmbeddedFrames)
    draft.CreateFrame(crowded, &shape, nullptr, many.Proxy(), 0, 0, 0, kKVLFalse)->Release();
  crowded->CheckInvariants();
  // The same call as in the loop, one frame later. The message must name the limit, and the size
  // checked afterwards shows that nothing was added.
  const Raised tooMany = RaisedBy(
      [&] { draft.CreateFrame(crowded, &shape, nullptr, many.Proxy(), 0, 0, 0, kKVLFalse); });
  EXPECT_EQ(tooMany.code, kKVLErrInvalidFrame);
  EXPECT_NE(tooMany.message.find(std::to_string(kMaxEmbeddedFrames)), std::string::npos)
      << tooMany.message;
  EXPECT_EQ(crowded->GetEmbeddedFrames().size(), kMaxEmbeddedFrames);
  EXPECT_EQ(draft.Close(), std::vector<KVLID>{});
  session->CloseDraft(draft);
}

TEST_F(EmbeddingTest, RequestFrameShapeIsAnsweredByTheContainingPart) {
  Draft& draft = DraftWithFrames({{0, 0, 300, 200}});
  CallLog log;
  TestPart container(draft, log, "container");
  TestPart inner(draft, log, "inner");
  Frame* placed = AddFrame(draft, container.Proxy(), {0, 0, 100, 100});
  // A root frame made without a window. It is added to the part explicitly and then released, so
  // that the part is what keeps it.
  Frame* root = draft.CreateFrame(container.Proxy(), {0, 0, 100, 100}, FrameRole::kRoot);
  draft.AddDisplayFrame(root);
  root->Release();
  // Lies in a frame of the test part, so that part is asked about its shape. The next frame shows
  // the same inner part but lies in a colour box, which gives a different answer.
  Frame* embedded = Embed(draft, placed, inner.Proxy(), {0, 0, 20, 20}, {5, 5});
  Frame* inColourBox = Embed(draft, FirstFrameOf(draft), inner.Proxy(), {0, 0, 20, 20});
  // The tail that Note appends for this frame, including the space in front.
  const std::string e = " " + std::to_string(embedded->GetID());
  struct Case {
    const char* name;
    Frame* frame;
    std::optional<RECTL> room; ///< what the containing test part grants
    RECTL asked, after;
    CallLog calls;
  };
  // The rows build on each other: the first leaves `embedded` at 30x25, and the second expects to
  // find just that after its refusal. A grant runs in three steps: the container is asked, the
  // inner part hears of the new shape, then the container hears that the used shape changed. A
  // refusal ends after the first.
  const Case cases[] = {
      {"granted, cut to what the container has room for",
       embedded,
       RECTL{0, 0, 30, 25},
       {0, 0, 40, 40},
       {0, 0, 30, 25},
       {"container.RequestFrameShape" + e, "inner.FrameShapeChanged" + e,
        "container.UsedShapeChanged" + e}},
      {"refused by the containing part",
       embedded,
       std::nullopt,
       {0, 0, 10, 10},
       {0, 0, 30, 25},
       {"container.RequestFrameShape" + e}},
      {"refused by the colour box, which answers null",
       inColourBox,
       std::nullopt,
       {0, 0, 60, 60},
       {0, 0, 20, 20},
       {}},
      {"a placed frame is granted what it asks",
       placed,
       std::nullopt,
       {0, 0, 70, 60},
       {0, 0, 70, 60},
       {"container.FrameShapeChanged " + std::to_string(placed->GetID())}},
      {"a root frame's shape follows its window",
       root,
       std::nullopt,
       {0, 0, 70, 60},
       {0, 0, 100, 100},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each row, so that the log holds the calls of one request.
    log.clear();
    container.room = c.room;
    KVLPlatShape asked(c.asked);
    // The answer is the frame's current shape object whether the request was granted or refused,
    // so the caller looks at its box to learn the outcome.
    EXPECT_EQ(c.frame->RequestFrameShape(&asked), c.frame->GetFrameShape());
    EXPECT_EQ(BoxOf(c.frame), c.after);
    EXPECT_EQ(log, c.calls);
  }

  log.clear();
  // Cutting 10x10 to this room leaves nothing. The container is asked first, and its answer is
  // then rejected with an error while the frame keeps its 30x25.
  container.room = RECTL{0, 0, 0, 0}; // grants an empty shape, which no frame may have
  KVLPlatShape asked({0, 0, 10, 10});
  EXPECT_EQ(RaisedBy([&] { embedded->RequestFrameShape(&asked); }).code, kKVLErrInvalidFrame);
  EXPECT_EQ(RaisedBy([&] { embedded->RequestFrameShape(nullptr); }).code, kKVLErrInvalidFrame);
  EXPECT_EQ(BoxOf(embedded), (RECTL{0, 0, 30, 25}));
  // One line for two failed requests: the null shape is refused before the container is asked.
  EXPECT_EQ(log, CallLog{"container.RequestFrameShape" + e});

  container.answersTheShapeAsked = true;
  // The container answers with the very object it was given, which here is a local of the test.
  // Granted shapes are normally deleted by the framework, so this one has to be recognised and
  // left alone; reading it after the request checks that. The empty `room` is still set but is not
  // consulted.
  KVLPlatShape echoed({0, 0, 35, 30});
  embedded->RequestFrameShape(&echoed);
  EXPECT_EQ(BoxOf(embedded), (RECTL{0, 0, 35, 30})) << "granted as asked";
  EXPECT_EQ(echoed.GetBoundingBox(), (RECTL{0, 0, 35, 30})) << "and still the caller's";
  CloseCleanly(draft);
}

TEST_F(EmbeddingTest, ContainingPartMovesAndResizesItsEmbeddedFrame) {
  Draft& draft = DraftWithFrames({{0, 0, 300, 200}});
  CallLog log;
  TestPart inner(draft, log, "inner");
  Frame* f0 = FirstFrameOf(draft);
  Frame* embedded = Embed(draft, f0, inner.Proxy(), {0, 0, 20, 20}, {5, 5});

  // A negative offset is allowed: the frame may begin outside its container.
  KVLPlatTransform moved = KVLPlatTransform::Translation(-30, 40);
  embedded->ChangeExternalTransform(&moved);
  EXPECT_EQ(OffsetOf(embedded), (POINTL{-30, 40}));
  KVLPlatTransform scaled = KVLPlatTransform::Translation(1, 1);
  scaled.GetPlatformTransform()->fxM22 = 3;
  // One unit past the limit on the negative side, where the CreateFrame test goes past it on the
  // positive side.
  KVLPlatTransform farAway = KVLPlatTransform::Translation(0, -kMaxWindowSide - 1);
  // The cast gives the null entry the same pointer type as the other two, without which the list
  // would have no single element type.
  for (KVLPlatTransform* refused : {&scaled, &farAway, static_cast<KVLPlatTransform*>(nullptr)})
    EXPECT_EQ(RaisedBy([&] { embedded->ChangeExternalTransform(refused); }).code,
              kKVLErrInvalidFrame);
  EXPECT_EQ(RaisedBy([&] { f0->ChangeExternalTransform(&moved); }).code, kKVLErrInvalidFrame)
      << "a frame with no containing frame is not moved";
  // The offset is still that of the one accepted change, so the refused ones altered nothing.
  EXPECT_EQ(OffsetOf(embedded), (POINTL{-30, 40}));

  KVLPlatShape resized({0, 0, 45, 35});
  embedded->ChangeFrameShape(&resized);
  EXPECT_EQ(BoxOf(embedded), (RECTL{0, 0, 45, 35}));
  // The frame's own part is told of the new shape once. The empty shape tried next must be refused
  // and leave the 45x35 box as it is.
  EXPECT_EQ(log, CallLog{"inner.FrameShapeChanged " + std::to_string(embedded->GetID())});
  KVLPlatShape empty;
  EXPECT_EQ(RaisedBy([&] { embedded->ChangeFrameShape(&empty); }).code, kKVLErrInvalidFrame);
  EXPECT_EQ(BoxOf(embedded), (RECTL{0, 0, 45, 35}));
  embedded->CheckInvariants();
  CloseCleanly(draft);
}

TEST_F(EmbeddingTest, CloneRootIntoCopiesTheEmbeddedFramesAndTheCopyOpensWithTheSameTree) {
  Draft& source = DraftWithFrames({{0, 0, 300, 200}});
  Frame* f0 = FirstFrameOf(source);
  Frame* f1 = Embed(source, f0, source.CreatePart(kTovelKind), {0, 0, 100, 80}, {10, 20});
  Frame* f2 = Embed(source, f1, source.CreatePart(kTovelKind), {0, 0, 50, 50}, {5, 6}, 3);
  // Copied before the source draft closes, for the comparison at the end.
  const std::optional<FrameState> record = FrameStateOf(f2);

  Draft& copy = session->NewDraft();
  source.CloneRootInto(copy);
  copy.Save(path);
  CloseCleanly(copy, 3);
  CloseCleanly(source);

  Restart();
  Draft& opened = session->OpenDraft(path);
  Frame* g0 = FirstFrameOf(opened);
  // The test has no IDs for the copied frames, so it finds them in the file by the property that
  // marks a frame as embedded. The outermost frame lacks it, which leaves two.
  std::vector<std::string> frameUnits = QueryRows(
      path, "SELECT su FROM property WHERE name = 'Kelvora:Property:ContainingFrame' ORDER BY su");
  ASSERT_EQ(frameUnits.size(), 2u) << "both embedded frames are copied";
  Frame* g2 = nullptr;
  for (const std::string& unit : frameUnits)
    if (Frame* frame = FrameOf(opened, static_cast<KVLID>(std::stoul(unit)));
        frame->GetDepth() == 3)
      g2 = frame;
  ASSERT_NE(g2, nullptr);
  Frame* g1 = g2->GetContainingFrame();
  EXPECT_EQ(g1->GetContainingFrame(), g0);
  // Exactly one child: reading both embedded frames must not enter the same frame twice in its
  // container.
  EXPECT_EQ(g0->GetEmbeddedFrames(), std::vector<Frame*>{g1});
  EXPECT_EQ(OffsetOf(g1), (POINTL{10, 20}));
  EXPECT_EQ(OffsetOf(g2), (POINTL{5, 6}));
  EXPECT_EQ(g2->GetFrameGroup(), 3u);
  EXPECT_EQ(FrameStateOf(g2), record);
  CloseCleanly(opened);
}

} // namespace
