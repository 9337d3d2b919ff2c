//===- tests/e2e/DemoTest.cpp - The demo's documents, opened elsewhere ----===//
//
// `kelvora demo` leaves documents and pictures; a second process opens the
// documents with `kelvora show`, and SQLite reads them directly, so what was
// saved is checked apart from the process that saved it.
//
//===----------------------------------------------------------------------===//

#include "KelvoraRun.h"
#include "PartState.h"
#include "Pictures.h"
#include "STvlPrt.h"
#include "SqliteFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <tuple>

namespace e2e {
namespace {

/// (colour, needs-activating) of each frame: what stored part info holds.
using StoredInfo = std::vector<std::pair<std::string, bool>>;

/// The colour boxes' part info values stored in the document, read with
/// SQLite (the frames of the other parts store records of their own).
StoredInfo storedPartInfo(const fs::path& document) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(document.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* query = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db,
                               "SELECT v.data FROM property p JOIN value v "
                               "ON v.su = p.su AND v.prop_pos = p.pos "
                               "WHERE p.name = 'Kelvora:Property:PartInfo' AND length(v.data) = ?",
                               -1, &query, nullptr),
            SQLITE_OK);
  sqlite3_bind_int(query, 1, static_cast<int>(kPartInfoStoredSize));
  StoredInfo info;
  while (sqlite3_step(query) == SQLITE_ROW) {
    const std::optional<DecodedFrameState> state =
        DecodeStoredPartInfo({static_cast<const char*>(sqlite3_column_blob(query, 0)),
                              static_cast<std::size_t>(sqlite3_column_bytes(query, 0))});
    EXPECT_TRUE(state) << "part info of " << sqlite3_column_bytes(query, 0) << " bytes";
    if (state)
      info.emplace_back(FormatColour(state->colour), state->needsActivating);
  }
  sqlite3_finalize(query);
  sqlite3_close(db);
  std::sort(info.begin(), info.end());
  return info;
}

/// The colour boxes' frames of `summary`.
std::vector<FrameRow> colourBoxes(const Summary& summary) {
  std::vector<FrameRow> boxes;
  for (const FrameRow& row : summary.frames)
    if (!row.colour.empty())
      boxes.push_back(row);
  return boxes;
}

StoredInfo infoShown(const Summary& summary) {
  StoredInfo info;
  for (const FrameRow& row : colourBoxes(summary))
    info.emplace_back(row.colour, row.needsActivating);
  std::sort(info.begin(), info.end());
  return info;
}

class DemoTest : public E2ETest {
protected:
  void SetUp() override {
    out = dir / "out";
    demo = RunKelvora({"demo", "--out", out.string(), "--seed", "7"});
    ASSERT_EQ(demo.status, 0) << demo.err;
    std::optional<Summary> summary =
        SummaryBefore(demo.out, "saved " + (out / "demo.kvd").string());
    ASSERT_TRUE(summary) << demo.out;
    saved = *summary;
  }

  // Runs show with --plain. The png path is a base name when the document has several windows:
  // shown.png becomes shown-main.png and shown-side.png.
  Summary Show(const fs::path& document, const fs::path& png) {
    Outcome shown = RunKelvora({"show", document.string(), "--png", png.string(), "--plain"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    std::vector<Summary> summaries = SummariesIn(shown.out);
    EXPECT_EQ(summaries.size(), 1u) << shown.out;
    // ASSERT cannot be used in a function that returns a value, so a missing summary is recorded
    // above and an empty one returned, which keeps front() off an empty vector.
    return summaries.empty() ? Summary{} : summaries.front();
  }

  fs::path out;
  Outcome demo;
  Summary saved;
};

TEST_F(DemoTest, LeavesItsFilesAndSaysWhereTheyAre) {
  for (const char* file :
       {"demo.kvd", "demo-clone.kvd", "demo-main.png", "demo-reopened.png", "demo-clone.png"}) {
    EXPECT_TRUE(fs::is_regular_file(out / file)) << file;
    EXPECT_NE(demo.out.find("  " + (out / file).string() + "\n"), std::string::npos) << file;
  }
  EXPECT_EQ(QueryRows(out / "demo.kvd", "PRAGMA application_id"),
            std::vector<std::string>{std::to_string(0x4B564C44)});
  EXPECT_EQ(demo.err, "");
}

TEST_F(DemoTest, RunsAgainOverTheDocumentsItLeft) {
  Outcome again = RunKelvora({"demo", "--out", out.string(), "--seed", "7"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, demo.out);
}

// The seed chooses the demo's colours, and the demo's own checks hold for
// whichever they are.
TEST_F(DemoTest, EachSeedGivesItsOwnColour) {
  Outcome other = RunKelvora({"demo", "--out", (dir / "other").string(), "--seed", "8"});
  ASSERT_EQ(other.status, 0) << other.err;
  std::optional<Summary> summary =
      SummaryBefore(other.out, "saved " + (dir / "other" / "demo.kvd").string());
  ASSERT_TRUE(summary) << other.out;
  ASSERT_FALSE(colourBoxes(saved).empty());
  EXPECT_NE(colourBoxes(*summary).front().colour, colourBoxes(saved).front().colour);
}

// The tree the demo builds: three part kinds, a page in a page.
TEST_F(DemoTest, BuildsACompoundDocument) {
  std::vector<std::tuple<std::string, std::string, std::string>> tree;
  for (const FrameRow& row : saved.frames)
    tree.emplace_back(row.name, row.container, row.kind);
  EXPECT_EQ(tree, (decltype(tree){{"main", "", "Kelvora:Kind:Page"},
                                  {"left", "main", "Torvo:Kind:Tovel"},
                                  {"right", "main", "Torvo:Kind:Tovel"},
                                  {"flash", "main", "Kelvora:Example:Flash"},
                                  {"inner", "main", "Kelvora:Kind:Page"},
                                  {"deep", "inner", "Torvo:Kind:Tovel"}}));
}

TEST_F(DemoTest, ShowInAnotherProcessBringsBackTheSavedFrames) {
  ASSERT_EQ(saved.frames.size(), 6u);
  Summary shown = Show(out / "demo.kvd", dir / "shown.png");
  ExpectReopened(saved, shown);
  EXPECT_EQ(shown.selectionFocus, "none");
  // What show reports is what the file holds.
  EXPECT_EQ(infoShown(shown), storedPartInfo(out / "demo.kvd"));
}

TEST_F(DemoTest, TheCloneHoldsTheSameFrames) {
  Summary original = Show(out / "demo.kvd", dir / "original.png");
  Summary clone = Show(out / "demo-clone.kvd", dir / "clone.png");
  // Equal counts matter because the loop looks only from the original towards the clone; an extra
  // frame in the clone would otherwise go unnoticed.
  ASSERT_EQ(clone.frames.size(), original.frames.size());
  for (const FrameRow& row : original.frames) {
    const FrameRow* copy = clone.Find(row.name);
    ASSERT_NE(copy, nullptr) << row.name;
    EXPECT_EQ(*copy, row);
  }
  EXPECT_EQ(storedPartInfo(out / "demo-clone.kvd"), storedPartInfo(out / "demo.kvd"));
}

// Each colour box shows where its containing frames let it, hatched from
// its own origin; deep only inside inner.
TEST_F(DemoTest, PicturesShowTheBoxesAndTheirHatch) {
  Summary shown = Show(out / "demo.kvd", dir / "shown.png");
  fs::path plain = dir / "plain";
  ASSERT_EQ(RunKelvora({"demo", "--out", plain.string(), "--plain", "--seed", "7"}).status, 0);
  const FrameRow* deep = saved.Find("deep");
  ASSERT_NE(deep, nullptr);
  EXPECT_NE(deep->visible, deep->box) << "inner cuts deep";
  for (const auto& [picture, summary] :
       {std::pair(KvReadPNG(plain / "demo-main.png"), saved), std::pair(KvReadPNG(dir / "shown.png"), shown)}) {
    EXPECT_EQ(std::pair(picture.Width(), picture.Height()), std::pair(320, 240));
    ASSERT_EQ(colourBoxes(summary).size(), 3u);
    for (const FrameRow& box : colourBoxes(summary))
      EXPECT_TRUE(ShowsVisiblePart(picture, box)) << box.name;
  }
}

TEST_F(DemoTest, PicturesShowTheEmbeddedFramesAndTheActiveOne) {
  fs::path plain = dir / "plain";
  ASSERT_EQ(RunKelvora({"demo", "--out", plain.string(), "--plain", "--seed", "7"}).status, 0);
  // When main was drawn, right held the selection.
  ASSERT_EQ(saved.selectionFocus, "right");
  EXPECT_EQ(KvReadPNG(out / "demo-main.png"),
            WithAdornments(KvReadPNG(plain / "demo-main.png"), saved.frames, "right"));
  EXPECT_NE(KvReadPNG(out / "demo-main.png"), KvReadPNG(plain / "demo-main.png"));
}

TEST_F(DemoTest, ShowOutlinesTheEmbeddedFramesUnlessPlain) {
  Outcome adorned =
      RunKelvora({"show", (out / "demo.kvd").string(), "--png", (dir / "adorned.png").string()});
  ASSERT_EQ(adorned.status, 0) << adorned.err;
  Summary shown = Show(out / "demo.kvd", dir / "plain.png");
  // Opened again, no frame holds the selection: outlines only.
  ASSERT_EQ(shown.selectionFocus, "none");
  EXPECT_EQ(KvReadPNG(dir / "adorned.png"),
            WithAdornments(KvReadPNG(dir / "plain.png"), shown.frames, ""));
  EXPECT_NE(KvReadPNG(dir / "adorned.png"), KvReadPNG(dir / "plain.png"));
}

} // namespace
} // namespace e2e
