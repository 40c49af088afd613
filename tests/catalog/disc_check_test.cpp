// tobrix-db check as its users run it: on a folder of archives beside a
// catalogue, with the report on the standard output and the exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/temp_tree.h"
#include "runtime/table/formats/dbf_writer.h"

namespace tobrix {
namespace {

using host::testing::TempTree;

// A catalogue of (CATNAME, FILESIZE) records.
void writeCatalogue(const std::string& path,
                    const std::vector<std::pair<std::string, std::string>>& records) {
  table::DbfWriter writer(path,
                          {table::makeField("NAME", 'C', 30), table::makeField("CATNAME", 'C', 8),
                           table::makeField("FILESIZE", 'N', 8)});
  for (const auto& [catname, size] : records) {
    writer.set(0, "PRODUCT " + catname);
    writer.set(1, catname);
    // Numbers stand at the right of their field: "12" gets six blanks in front. A size may have at
    // most 8 digits, or the count of blanks would wrap round.
    writer.set(2, std::string(8 - size.size(), ' ') + size);
    writer.add();
  }
  writer.finish();
}

// The arguments go to the shell as they are, so a caller quotes what needs it, and env is a
// variable assignment put before the command. Gives the exit status, or -1 when the tool did not
// end by itself, and the report; the error output stays in the tree as "errors".
std::pair<int, std::string> check(TempTree& tree, const std::string& args,
                                  const std::string& env = "") {
  const std::string command = env + " '" TOBRIX_BINARY_DIR "/tobrix-db' check " + args + " >'" +
                              tree.path("report") + "' 2>'" + tree.path("errors") + "'";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, tree.read("report")};
}

TEST(DiscCheckTest, ReportsWhatIsWrongWithADisc) {
  TempTree tree;
  tree.file("in/README.TXT", "Read me first.\r\n");
  tree.file("in/ORDER.FRM", std::string(3000, 'o') + "HELLO form\r\n");
  tree.dir("disc/ARCHIVES");
  const std::string make = "python3 '" TOBRIX_SOURCE_DIR "/tools/old_zip.py' ";
  const std::string in = tree.path("in"), arc = tree.path("disc/ARCHIVES");
  // One archive for each finding: OLDTIMER is in order, EXTRA has no record, damaged gets a wrong
  // byte below, and NEWER carries a method number that is not read.
  for (const std::string& line :
       {"OLDTIMER.ZIP reduce2:" + in + "/README.TXT shrink:" + in + "/ORDER.FRM",
        "EXTRA.ZIP deflate:" + in + "/README.TXT",
        "damaged.zip implode4k3:" + in + "/README.TXT stored:" + in + "/ORDER.FRM",
        "NEWER.ZIP --method-number 98 stored:" + in + "/README.TXT"}) {
    ASSERT_EQ(std::system((make + arc + "/" + line).c_str()), 0) << line;
  }
  // ORDER.FRM is stored uncompressed in damaged.zip, so HELLO can be found in the archive's bytes.
  // JELLO is as long, which leaves the archive's structure whole and only the checksum wrong.
  tree.file("damage.py",
            "import sys\nd = open(sys.argv[1], 'rb').read()\n"
            "open(sys.argv[1], 'wb').write(d.replace(b'HELLO', b'JELLO'))\n");
  ASSERT_EQ(std::system(("python3 " + tree.path("damage.py") + " " + arc + "/damaged.zip").c_str()),
            0);
  tree.file("disc/ARCHIVES/NOTES.TXT", "not an archive, not looked at");
  // Taken from the file itself, so OLDTIMER agrees with its record and adds no line to the report.
  const std::string oldSize = std::to_string(std::filesystem::file_size(arc + "/OLDTIMER.ZIP"));
  // A size of 0 is not compared, so DAMAGED gets no line about its size. "newer" finds NEWER.ZIP
  // in spite of its case, and GONE has a size but no archive.
  writeCatalogue(
      tree.path("disc/TOBRIX.DBF"),
      {{"OLDTIMER", oldSize},
       {"DAMAGED", "0"},
       {"newer", "12"},
       {"GONE", "5000"},
       {"", "0"},
       {"NOTHERE", "0"}});  // not in the library: no archive looked for
  auto [status, report] = check(tree, tree.path("disc/TOBRIX") + " " + arc);
  EXPECT_EQ(status, 1) << tree.read("errors");
  // The lines are in order of name without regard to case, with missing archives among the others,
  // and one archive may have two findings.
  EXPECT_EQ(report,
            "damaged.zip: ORDER.FRM: fails its CRC check\n"
            "EXTRA.ZIP: not in the catalogue\n"
            "GONE.ZIP: missing\n"
            "NEWER.ZIP: " +
                std::to_string(std::filesystem::file_size(arc + "/NEWER.ZIP")) +
                " bytes, the catalogue gives 12\n"
                "NEWER.ZIP: README.TXT: method 98 (PPMd) not read\n");
  // Nothing on the standard error when it is no terminal.
  EXPECT_EQ(tree.read("errors"), "");

  // The same disc as an image, read in place.
  ASSERT_EQ(std::system(("genisoimage -quiet -R -J -o '" + tree.path("DISC.ISO") + "' '" +
                         tree.path("disc") + "'")
                            .c_str()),
            0);
  // The call below overwrites the report, so the folder's one is kept to compare with.
  const std::string first = report;
  std::tie(status, report) =
      check(tree, "'D:\\TOBRIX' 'D:\\ARCHIVES'", "TOBRIX_DRIVES='D=" + tree.path("DISC.ISO") + "'");
  EXPECT_EQ(status, 1) << tree.read("errors");
  EXPECT_EQ(report, first);

  // A disc in order: nothing said, status 0.
  for (const char* gone : {"EXTRA.ZIP", "damaged.zip", "NEWER.ZIP"})
    std::filesystem::remove(arc + "/" + gone);
  writeCatalogue(tree.path("disc/TOBRIX.DBF"), {{"OLDTIMER", oldSize}});
  // The table is named with its extension here and without it above; both must work.
  std::tie(status, report) = check(tree, tree.path("disc/TOBRIX.DBF") + " " + arc);
  EXPECT_EQ(status, 0) << report;
  EXPECT_EQ(report, "");

  // On a terminal the standard error shows the archives done, and clears
  // the line again at the end.
  if (std::system("command -v script >/dev/null") == 0) {
    // script runs the command on a terminal of its own and, with -e, passes on its status. Only
    // the standard output is sent to a file, so the error output reaches that terminal and is
    // recorded.
    const std::string command = "script -qec \"'" TOBRIX_BINARY_DIR "/tobrix-db' check '" +
                                tree.path("disc/TOBRIX.DBF") + "' '" + arc + "' >'" +
                                tree.path("report") + "'\" '" + tree.path("terminal") +
                                "' >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const std::string shown = tree.read("terminal");
    // The carriage return and the escape sequence go back to the start of the line and erase it.
    EXPECT_NE(shown.find("checked 1 of 1 archives\r\033[K"), std::string::npos) << shown;
    EXPECT_EQ(tree.read("report"), "");
  }
}

}  // namespace
}  // namespace tobrix
