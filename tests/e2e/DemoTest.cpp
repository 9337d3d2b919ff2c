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
#include "SqliteFile.h"

#include <sqlite3.h>

#include <algorithm>

namespace e2e {
namespace {

/// (colour, needs-activating) of each frame: what stored part info holds.
using StoredInfo = std::vector<std::pair<std::string, bool>>;

/// The part info values stored in the document, read with SQLite.
StoredInfo storedPartInfo(const fs::path& document) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(document.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* query = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db,
                               "SELECT v.data FROM property p JOIN value v "
                               "ON v.su = p.su AND v.prop_pos = p.pos "
                               "WHERE p.name = 'Kelvora:Property:PartInfo'",
                               -1, &query, nullptr),
            SQLITE_OK);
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

StoredInfo infoShown(const Summary& summary) {
  StoredInfo info;
  for (const FrameRow& row : summary.frames)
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

  Summary Show(const fs::path& document, const fs::path& png) {
    Outcome shown = RunKelvora({"show", document.string(), "--png", png.string(), "--plain"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    std::vector<Summary> summaries = SummariesIn(shown.out);
    EXPECT_EQ(summaries.size(), 1u) << shown.out;
    return summaries.empty() ? Summary{} : summaries.front();
  }

  fs::path out;
  Outcome demo;
  Summary saved;
};

TEST_F(DemoTest, LeavesItsFilesAndSaysWhereTheyAre) {
  for (const char* file : {"demo.kvd", "demo-clone.kvd", "demo-main.png", "demo-side.png",
                           "demo-reopened.png", "demo-clone.png"}) {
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

// The seed chooses the demo's colour, and the demo's own checks hold for
// whichever it is.
TEST_F(DemoTest, EachSeedGivesItsOwnColour) {
  Outcome other = RunKelvora({"demo", "--out", (dir / "other").string(), "--seed", "8"});
  ASSERT_EQ(other.status, 0) << other.err;
  std::optional<Summary> summary =
      SummaryBefore(other.out, "saved " + (dir / "other" / "demo.kvd").string());
  ASSERT_TRUE(summary) << other.out;
  ASSERT_FALSE(saved.frames.empty());
  EXPECT_NE(summary->frames.front().colour, saved.frames.front().colour);
}

TEST_F(DemoTest, ShowInAnotherProcessBringsBackTheSavedFrames) {
  ASSERT_EQ(saved.frames.size(), 4u);
  Summary shown = Show(out / "demo.kvd", dir / "shown.png");
  ExpectReopened(saved, shown);
  EXPECT_EQ(shown.selectionFocus, "none");
  // What show reports is what the file holds.
  EXPECT_EQ(infoShown(shown), storedPartInfo(out / "demo.kvd"));
}

TEST_F(DemoTest, TheCloneHoldsTheSameFrames) {
  Summary original = Show(out / "demo.kvd", dir / "original.png");
  Summary clone = Show(out / "demo-clone.kvd", dir / "clone.png");
  ASSERT_EQ(clone.frames.size(), original.frames.size());
  for (const FrameRow& row : original.frames) {
    const FrameRow* copy = clone.Find(row.name);
    ASSERT_NE(copy, nullptr) << row.name;
    EXPECT_EQ(*copy, row);
  }
  EXPECT_EQ(storedPartInfo(out / "demo-clone.kvd"), storedPartInfo(out / "demo.kvd"));
}

TEST_F(DemoTest, PicturesShowTheBoxesAndTheirHatch) {
  Summary shown = Show(out / "demo.kvd", dir / "shown.png");
  // The demo's own pictures, and show's: one per window, named after it.
  fs::path plain = dir / "plain";
  ASSERT_EQ(RunKelvora({"demo", "--out", plain.string(), "--plain", "--seed", "7"}).status, 0);
  EXPECT_TRUE(ShowsFrames(KvReadPNG(plain / "demo-main.png"), saved.FramesOf("main")));
  EXPECT_TRUE(ShowsFrames(KvReadPNG(plain / "demo-side.png"), saved.FramesOf("side")));
  PixelSurface main = KvReadPNG(dir / "shown-main.png");
  EXPECT_EQ(std::pair(main.Width(), main.Height()), std::pair(320, 240));
  EXPECT_TRUE(ShowsFrames(main, shown.FramesOf("main")));
  EXPECT_TRUE(ShowsFrames(KvReadPNG(dir / "shown-side.png"), shown.FramesOf("side")));
  EXPECT_FALSE(fs::exists(dir / "shown.png"));
}

TEST_F(DemoTest, PicturesShowThePlacedFramesAndTheActiveOne) {
  fs::path plain = dir / "plain";
  ASSERT_EQ(RunKelvora({"demo", "--out", plain.string(), "--plain", "--seed", "7"}).status, 0);
  // When main was drawn, left held the selection; side shows no placed frame.
  ASSERT_EQ(saved.selectionFocus, "left");
  for (const char* window : {"main", "side"}) {
    std::string picture = std::string("demo-") + window + ".png";
    EXPECT_EQ(KvReadPNG(out / picture),
              WithAdornments(KvReadPNG(plain / picture), saved.FramesOf(window), "left"))
        << picture;
  }
  EXPECT_NE(KvReadPNG(out / "demo-main.png"), KvReadPNG(plain / "demo-main.png"));
}

TEST_F(DemoTest, ShowOutlinesThePlacedFramesUnlessPlain) {
  Outcome adorned =
      RunKelvora({"show", (out / "demo.kvd").string(), "--png", (dir / "adorned.png").string()});
  ASSERT_EQ(adorned.status, 0) << adorned.err;
  Summary shown = Show(out / "demo.kvd", dir / "plain.png");
  // Opened again, no frame holds the selection: outlines only.
  ASSERT_EQ(shown.selectionFocus, "none");
  EXPECT_EQ(KvReadPNG(dir / "adorned-main.png"),
            WithAdornments(KvReadPNG(dir / "plain-main.png"), shown.FramesOf("main"), ""));
  EXPECT_NE(KvReadPNG(dir / "adorned-main.png"), KvReadPNG(dir / "plain-main.png"));
}

} // namespace
} // namespace e2e
