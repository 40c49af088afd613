#include "runtime/table/area/merge_supplement.h"

#include <atomic>
#include <cerrno>
#include <filesystem>

#include "runtime/table/area/append_fixture.h"
#include "runtime/table/io/file.h"

namespace tobrix::table::testing {
namespace {

struct Stop {
  MergeStep step;
};

TEST_F(AppendTest, MergeSurvivesAKillAtEveryStep) {
  const MergeStep steps[] = {MergeStep::MarkerWritten,  MergeStep::MemosWritten,
                             MergeStep::RecordsWritten, MergeStep::Committed,
                             MergeStep::TableDeleted,   MergeStep::SupplementDeleted};
  for (MergeStep step : steps) {
    SCOPED_TRACE(static_cast<int>(step));
    makeCatalogue();
    makeSupplement();
    setMergeStepHook([step](MergeStep now) {
      if (now == step) throw Stop{step};
    });
    EXPECT_THROW(mergeSupplement(use("CAT"), path("MORE")), Stop);
    setMergeStepHook(nullptr);
    Workspace::instance().closeAll();

    // What a kill leaves on the disk: nothing committed before the count,
    // the supplement kept until the records are in.
    const bool committed = step >= MergeStep::Committed;
    EXPECT_EQ(use("CAT").recordCount(), committed ? 3u : 1u);
    EXPECT_EQ(std::filesystem::exists(path("MORE.DBF")), step < MergeStep::TableDeleted);
    EXPECT_TRUE(std::filesystem::exists(path("CAT.MRG")));

    // The next start finishes the work without doubling anything.
    MergeOutcome outcome = mergeSupplement(use("CAT"), path("MORE"));
    EXPECT_EQ(outcome, committed ? MergeOutcome::Finished : MergeOutcome::Merged);
    Workspace::instance().closeAll();
    expectMerged();
    EXPECT_FALSE(std::filesystem::exists(path("MORE.DBF")));
    EXPECT_FALSE(std::filesystem::exists(path("MORE.DBT")));
    EXPECT_FALSE(std::filesystem::exists(path("CAT.MRG")));
    EXPECT_EQ(mergeSupplement(use("CAT"), path("MORE")), MergeOutcome::NothingToMerge);
    Workspace::instance().closeAll();
  }
}

TEST_F(AppendTest, MarkerOfAnotherCatalogueOrDamagedIsDiscarded) {
  const char* markers[] = {
      "TOBRIX MERGE\n7\n2\n",                 // counts match neither before nor after
      "TOBRIX MERGE\n1\n2\n512\n2\n12345\n",  // counts fit, fingerprint does not
      "TOBRIX ME",                            // cut short while it was written
      "TOBRIX MERGE\n1\n2\n9\n",              // neither the old layout nor the new
  };
  for (const char* marker : markers) {
    SCOPED_TRACE(marker);
    makeCatalogue();
    makeSupplement();
    writeFile(path("CAT.MRG"), marker);
    EXPECT_EQ(mergeSupplement(use("CAT"), path("MORE")), MergeOutcome::Merged);
    Workspace::instance().closeAll();
    expectMerged();
    EXPECT_FALSE(std::filesystem::exists(path("CAT.MRG")));
  }
}

TEST_F(AppendTest, OldMarkerWithCountsOnlyIsStillFollowed) {
  makeCatalogue();
  makeSupplement();
  writeFile(path("CAT.MRG"), "TOBRIX MERGE\n1\n2\n");
  EXPECT_EQ(mergeSupplement(use("CAT"), path("MORE")), MergeOutcome::Merged);
  Workspace::instance().closeAll();
  expectMerged();
  // Counts that say the records are in: only the clean-up is done.
  makeSupplement();
  writeFile(path("CAT.MRG"), "TOBRIX MERGE\n1\n2\n");
  EXPECT_EQ(mergeSupplement(use("CAT"), path("MORE")), MergeOutcome::Finished);
  Workspace::instance().closeAll();
  expectMerged();
  EXPECT_FALSE(std::filesystem::exists(path("MORE.DBT")));
}

TEST_F(AppendTest, DamagedSupplementIsReportedOnceAndNothingIsWritten) {
  int prompts = 0;
  ErrorPrompts answers;
  answers.retry = [&](const RuntimeError& e) {
    ++prompts;
    prompted_ = e.description();
    return false;
  };
  setErrorPrompts(answers);
  makeCatalogue();
  const std::string dbf = readFile(path("CAT.DBF")), dbt = readFile(path("CAT.DBT"));
  // The second record's memo points past the end of the memo file, or is
  // no number at all; the first one's is fine and would be appended first.
  for (const char* pointer : {"       999", "     12ab!"}) {
    SCOPED_TRACE(pointer);
    makeSupplement();
    std::string more = readFile(path("MORE.DBF"));
    const std::size_t recordLength = 1 + 4 + 8 + 5 + 10;
    const std::size_t memoField = 32 + 4 * 32 + 1 + recordLength + 1 + 4 + 8 + 5;
    more.replace(memoField, 10, pointer);
    writeFile(path("MORE.DBF"), more);
    const int before = prompts;
    EXPECT_THROW(mergeSupplement(use("CAT"), path("MORE")), ProgramEnd);
    EXPECT_EQ(prompts, before + 1);
    EXPECT_NE(prompted_.find("MORE.DBT"), std::string::npos) << prompted_;
    Workspace::instance().closeAll();
    EXPECT_EQ(readFile(path("CAT.DBF")), dbf);
    EXPECT_EQ(readFile(path("CAT.DBT")), dbt);
    EXPECT_FALSE(std::filesystem::exists(path("CAT.MRG")));
    EXPECT_TRUE(std::filesystem::exists(path("MORE.DBF")));
  }

  // A record the table says it has but the file lacks is found the same way.
  makeSupplement();
  std::string more = readFile(path("MORE.DBF"));
  writeFile(path("MORE.DBF"), more.substr(0, more.size() - 30));
  EXPECT_THROW(mergeSupplement(use("CAT"), path("MORE")), ProgramEnd);
  EXPECT_EQ(prompts, 3);
  Workspace::instance().closeAll();
  EXPECT_EQ(readFile(path("CAT.DBF")), dbf);
  EXPECT_EQ(readFile(path("CAT.DBT")), dbt);
}

// A read of the supplement that fails once the merge has begun to append
// (after the check, with memo texts already copied): N leaves the catalogue
// as it was, its memo file cut back to its length and counter before the
// merge, with no blocks that no record points to, and no marker.
TEST_F(AppendTest, AMergeEndedByAReadErrorLeavesNoOrphanMemoBlocks) {
  makeCatalogue();
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < 200; ++r)
    rows.push_back({"o", "1.00", "n", "memo text " + std::to_string(r)});
  makeTable("MORE",
            {field("OTHER", 'C', 4), field("NUM", 'N', 8, 2), field("NAME", 'C', 5),
             field("NOTE", 'M', 10)},
            rows);
  const std::string dbf = readFile(path("CAT.DBF")), dbt = readFile(path("CAT.DBT"));
  std::atomic<bool> armed{false};
  std::atomic<int> reads{0};
  setMergeStepHook([&](MergeStep step) {
    if (step == MergeStep::SupplementChecked) armed = true;
  });
  setReadFault([&](const std::string& name, std::uint64_t) {
    return armed && name.ends_with("MORE.DBF") && ++reads == 3 ? EIO : 0;
  });
  EXPECT_THROW(mergeSupplement(use("CAT"), path("MORE")), ProgramEnd);
  setReadFault(nullptr);
  setMergeStepHook(nullptr);
  EXPECT_EQ(prompted_, "read error " + path("MORE.DBF") + " (5)");
  Workspace::instance().closeAll();
  EXPECT_EQ(readFile(path("CAT.DBF")), dbf);
  EXPECT_EQ(readFile(path("CAT.DBT")), dbt);
  EXPECT_FALSE(std::filesystem::exists(path("CAT.MRG")));
  EXPECT_TRUE(std::filesystem::exists(path("MORE.DBF")));
}

}  // namespace
}  // namespace tobrix::table::testing
