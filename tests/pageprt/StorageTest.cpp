// The page's content through a save, a reopen and a clone: its embedded
// frames and their parts (nested pages included) come back as they were,
// and stored content that is not what a page writes is refused.

#include "PageTestSupport.h"

#include "Files.h"
#include "SqliteFile.h"

#include <iomanip>
#include <sstream>

namespace {

/// The tree of frames `part` embeds, bottom to top: each frame's place and
/// size, whether its containing frame is a frame of `part`, and what its
/// part is and embeds in turn.
std::string TreeOf(KVLPart* part, Environment* ev) {
  std::ostringstream tree;
  tree << part->GetKind();
  for (KVLFrame* frame : EmbeddedFramesOf(part, ev)) {
    const RECTL box = BoxInContainer(frame);
    tree << " [" << box.xLeft << "," << box.yBottom << " " << box.xRight - box.xLeft << "x"
         << box.yTop - box.yBottom
         << (frame->GetContainingFrame()->GetPart() == part ? "" : " elsewhere") << ": "
         << TreeOf(frame->GetPart(), ev) << "]";
  }
  return tree.str();
}

class PageStorageTest : public PageTest {
protected:
  /// A page holding a box and a nested page that holds a box and the
  /// example part; the outer page refuses the focus, the inner one has a
  /// background of its own.
  void MakeNestedDocument() {
    MakeDraft();
    Embed(page, pageFrame, kBoxKind, {{0, 0, 100, 80}, {10, 20}});
    KVLFrame* inner = Embed(page, pageFrame, kPageKind, {{0, 0, 200, 150}, {150, 100}});
    Embed(inner->GetPart(), inner, kBoxKind, {{0, 0, 50, 40}, {5, 5}});
    Embed(inner->GetPart(), inner, kFlashKind, {{-10, -10, 30, 30}, {100, 60}});
    WriteULong(Real(page)->GetStorageUnit(Env()), kRefusesFocusProperty, 1);
    WriteULong(Real(inner->GetPart())->GetStorageUnit(Env()), kBackgroundProperty, 0x204060);
  }

  std::string Tree(KVLPart* root) { return TreeOf(root, Env()); }

  KVLPart* InnerPage(KVLPart* root) { return EmbeddedFramesOf(root, Env()).at(1)->GetPart(); }

  void Reopen(const std::string& path) {
    CloseCleanly();
    session = std::make_unique<Session>(KELVORA_TEST_PARTS_DIR);
    draft = &session->OpenDraft(path);
    page = draft->GetRootPart();
  }

  const std::string path = (scratch.Path() / "page.kvd").string();
};

TEST_F(PageStorageTest, ANestedDocumentComesBackAsItWasSavedAndCloned) {
  MakeNestedDocument();
  const std::string tree = Tree(page);
  EXPECT_NE(tree.find("Kelvora:Example:Flash"), std::string::npos) << tree;
  draft->Save(path);
  Reopen(path);
  EXPECT_EQ(Tree(page), tree);
  EXPECT_EQ(ReadULong(Real(page)->GetStorageUnit(Env()), kRefusesFocusProperty), 1u);
  EXPECT_EQ(ReadULong(Real(InnerPage(page))->GetStorageUnit(Env()), kBackgroundProperty),
            0x204060u);

  Draft& copy = session->NewDraft();
  draft->CloneRootInto(copy);
  KVLPart* cloned = copy.GetRootPart();
  EXPECT_EQ(Tree(cloned), tree);
  EXPECT_NE(InnerPage(cloned), InnerPage(page)) << "the nested page is copied, not shared";
  for (KVLFrame* frame : EmbeddedFramesOf(InnerPage(cloned), Env()))
    EXPECT_EQ(frame->GetDraft(), &copy);
  const std::string clonePath = (scratch.Path() / "clone.kvd").string();
  copy.Save(clonePath);
  session->CloseDraft(copy);
  Reopen(clonePath);
  EXPECT_EQ(Tree(page), tree);
  EXPECT_EQ(ReadULong(Real(InnerPage(page))->GetStorageUnit(Env()), kBackgroundProperty),
            0x204060u);
  CloseCleanly();
}

TEST_F(PageStorageTest, ARemovedFrameAndWhatOnlyItKeptAreNotSaved) {
  MakeDraft();
  Embed(page, pageFrame, kBoxKind, {{0, 0, 100, 80}, {10, 20}});
  KVLFrame* removed = Embed(page, pageFrame, kPageKind, {{0, 0, 200, 150}, {150, 100}});
  Embed(removed->GetPart(), removed, kBoxKind, {{0, 0, 50, 40}, {5, 5}});
  draft->Save(path); // the page's unit references the frame from now on
  Real(page)->RemoveEmbeddedFrame(Env(), removed);
  draft->Save(path);
  // Unit IDs may change in a save: count the pages' units instead.
  EXPECT_EQ(QueryRows(path, "SELECT count(*) FROM property WHERE name = '" +
                                std::string(kEmbeddedFramesProperty) + "'"),
            std::vector<std::string>{"1"})
      << "the removed page is not saved";
  Reopen(path);
  EXPECT_EQ(EmbeddedFramesOf(page, Env()).size(), 1u);
  EXPECT_EQ(draft->GetParts().size(), 2u) << "the page and its one box";
  CloseCleanly();
}

std::string Hex(const std::string& bytes) {
  std::ostringstream hex;
  for (unsigned char c : bytes)
    hex << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(c);
  return "X'" + hex.str() + "'";
}

std::string ULongBytes(KVLULong value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

TEST_F(PageStorageTest, StoredContentThatIsNotAPagesIsADamagedDocument) {
  MakeDraft();
  Embed(page, pageFrame, kBoxKind, {{0, 0, 100, 80}, {10, 20}});
  // A frame of another part, not embedded, that the page's unit can name.
  KVLPart* box = draft->CreatePart(kBoxKind);
  Frame* placed = AddFrame(box, {0, 0, 30, 30});
  KVLStorageUnit* unit = Real(page)->GetStorageUnit(Env());
  const KVLStorageUnitRef toPlaced = unit->GetStrongStorageUnitRef(placed->GetStorageUnit());
  const KVLID pageID = page->GetID();
  draft->Save(path);
  CloseCleanly();
  const std::string good = ReadFile(path);

  struct Case {
    const char* name;
    KVLPropertyName property;
    std::string bytes;
    std::string message;
  };
  const std::string over(4 * 65537, '\0');
  const Case cases[] = {
      {"a short colour", kBackgroundProperty, "abc", "background colour"},
      {"a colour beyond 0xFFFFFF", kBackgroundProperty, ULongBytes(0x01000000),
       "background colour"},
      {"a refusal of 2", kRefusesFocusProperty, ULongBytes(2), "focus refusal"},
      {"a list of 5 bytes", kEmbeddedFramesProperty, std::string(5, '\1'), "holds 5 bytes"},
      {"a list over the limit", kEmbeddedFramesProperty, over, "at most 65536 references"},
      {"a reference the unit does not hold", kEmbeddedFramesProperty, ULongBytes(999),
       "names reference 999"},
      {"a frame not embedded in the page", kEmbeddedFramesProperty, ULongBytes(toPlaced),
       "is not embedded in a frame of it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(path, good);
    RunSQL(path,
           "UPDATE value SET data = " + Hex(c.bytes) + " WHERE su = " + std::to_string(pageID) +
               " AND prop_pos = (SELECT pos FROM property WHERE su = " + std::to_string(pageID) +
               " AND name = '" + c.property + "')");
    session = std::make_unique<Session>(KELVORA_TEST_PARTS_DIR);
    Raised raised = RaisedBy([&] { session->OpenDraft(path); });
    EXPECT_EQ(raised.code, kKVLErrDocument);
    EXPECT_NE(raised.message.find("damaged document: page part " + std::to_string(pageID)),
              std::string::npos)
        << raised.message;
    EXPECT_NE(raised.message.find(c.message), std::string::npos) << raised.message;
  }
}

} // namespace
