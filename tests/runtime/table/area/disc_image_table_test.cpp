#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "host/dos_file_system.h"
#include "runtime/table/io/dos_names.h"
#include "runtime/table/io/output_file.h"
#include "runtime/table/table_fixture.h"
#include "support/iso_builder.h"

namespace tobrix::table::testing {
namespace {

namespace iso = tobrix::testing::iso;

// A catalogue read in place in a disc image: the same records and memo
// texts as in the folder it came from, its memo file in two extents, and
// nothing written.
class DiscImageTableTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    std::string longText(3000, 'm');
    longText += " the end";
    makeTable("T", {field("NAME", 'C', 10), field("NOTES", 'M', 10)},
              {{"alpha", "first memo"}, {"bravo", longText}, {"charlie", ""}});
    // The memo file's first block in one extent, the rest in another far
    // from it: a memo that starts in the first block runs across the seam.
    const std::string dbf = readFile(path("T.DBF")), dbt = readFile(path("T.DBT"));
    constexpr std::uint32_t kRoot = 20, kTable = 30, kMemo = 40, kMemoRest = 60;
    iso::Image img(80);
    img.descriptor(16, 1, kRoot);
    img.descriptor(17, 255);
    img.directory(kRoot, kRoot,
                  {{"T.DBF;1", kTable, static_cast<std::uint32_t>(dbf.size())},
                   {"T.DBT;1", kMemo, iso::kSector, 0x80},
                   {"T.DBT;1", kMemoRest, static_cast<std::uint32_t>(dbt.size() - iso::kSector)}});
    img.put(kTable, dbf);
    img.put(kMemo, dbt.substr(0, iso::kSector));
    img.put(kMemoRest, dbt.substr(iso::kSector));
    image_ = img.bytes();
    writeFile(path("disc.iso"), image_);
    saved_ = std::getenv("TOBRIX_DRIVES") ? std::optional<std::string>(std::getenv("TOBRIX_DRIVES"))
                                          : std::nullopt;
    ::setenv("TOBRIX_DRIVES", ("E=" + path("disc.iso")).c_str(), 1);
    host::DosFileSystem::instance().reload();
  }
  void TearDown() override {
    Workspace::instance().closeAll();
    if (saved_)
      ::setenv("TOBRIX_DRIVES", saved_->c_str(), 1);
    else
      ::unsetenv("TOBRIX_DRIVES");
    host::DosFileSystem::instance().reload();
    TableTest::TearDown();
  }
  std::string records(WorkArea& area) {
    std::string out;
    for (area.goTop(); !area.eof(); area.skip()) {
      area.appendFieldText(0, out);
      out += '|';
      area.appendFieldText(1, out);
      out += '\n';
    }
    return out;
  }
  std::string image_;
  std::optional<std::string> saved_;
};

TEST_F(DiscImageTableTest, ReadsAsTheFolderDoesAndWritesNothing) {
  const std::string inFolder = records(use("T"));
  Workspace::instance().closeAll();
  WorkArea& area = Workspace::instance().use("e:\\t", "");
  EXPECT_EQ(records(area), inFolder);
  EXPECT_NE(inFolder.find(std::string(3000, 'm') + " the end"), std::string::npos);
  // Nothing can change it: it counts as held, and every write is refused.
  EXPECT_TRUE(area.table().heldExclusively());
  const std::function<void()> writes[] = {
      [] { File::create("E:\\NEW.DBF"); },
      [] { File::openExisting("E:\\T.DBF", true); },
      [] { OutputFile::create("E:\\LIST.TXT", OutputFile::Kind::Text); },
  };
  for (const auto& write : writes) {
    prompted_.clear();
    EXPECT_THROW(write(), ProgramEnd);
    EXPECT_NE(prompted_.find("open error"), std::string::npos) << prompted_;
    EXPECT_NE(prompted_.find("(30)"), std::string::npos) << prompted_;  // a read-only medium
  }
  removeFile("E:\\T.DBF");
  EXPECT_EQ(readFile(path("disc.iso")), image_);
}

}  // namespace
}  // namespace tobrix::table::testing
