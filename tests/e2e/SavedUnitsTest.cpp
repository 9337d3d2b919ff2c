//===- tests/e2e/SavedUnitsTest.cpp - A save keeps only the units in use --===//

#include "KelvoraRun.h"
#include "SqliteFile.h"

namespace e2e {
namespace {

/// The one number that `query` answers on the document at `path`; -1 when
/// it answers anything else.
long long Count(const fs::path& path, const char* query) {
  const std::vector<std::string> rows = QueryRows(path, query);
  return rows.size() == 1 ? std::stoll(rows[0]) : -1;
}

long long Units(const fs::path& path) { return Count(path, "SELECT count(*) FROM storage_unit"); }

/// Units that neither the draft's metadata names nor a strong reference
/// holds: what a save must not write.
long long UnheldUnits(const fs::path& path) {
  return Count(path,
               "SELECT count(*) FROM storage_unit WHERE id NOT IN "
               "(SELECT target FROM su_ref WHERE strong = 1) AND id NOT IN "
               "(SELECT CAST(value AS INTEGER) FROM draft WHERE key IN ('root_part', 'windows'))");
}

class SavedUnitsTest : public E2ETest {
protected:
  void Run(const std::vector<std::string>& lines) {
    Outcome run = RunKelvora({"run", Script("s.kvs", lines).string()});
    ASSERT_EQ(run.status, 0) << run.err;
  }
};

TEST_F(SavedUnitsTest, RemovedFramesGoAndReopeningAndSavingDoesNotGrow) {
  fs::path doc = dir / "d.kvd";
  Run({"new d.kvd", "window main", "frame a in main at 0,0 size 10x10",
       "frame b in main at 20,20 size 10x10", "frame c in main at 40,40 size 10x10", "save"});
  const long long withThree = Units(doc);
  ASSERT_GT(withThree, 0);
  EXPECT_EQ(UnheldUnits(doc), 0);

  Run({"open d.kvd", "remove a", "close-frame b", "save"});
  EXPECT_EQ(Units(doc), withThree - 2) << "each frame given up takes its unit along";
  EXPECT_EQ(UnheldUnits(doc), 0);
  EXPECT_EQ(Count(doc, "SELECT count(*) FROM su_ref WHERE target <> 0 AND target NOT IN "
                       "(SELECT id FROM storage_unit)"),
            0)
      << "no reference names a unit that was left out";

  const long long afterRemoving = Units(doc);
  for (int again = 0; again < 3; ++again)
    Run({"open d.kvd", "save"});
  EXPECT_EQ(Units(doc), afterRemoving);
  Outcome shown = RunKelvora({"show", doc.string()});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("frame c: window main, placed at 40,40"), std::string::npos)
      << shown.out;
}

} // namespace
} // namespace e2e
