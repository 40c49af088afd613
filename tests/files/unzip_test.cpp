#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dos/host/temp_tree.h"

namespace tobrix {
namespace {

using dos::testing::TempTree;
namespace fs = std::filesystem;

// Runs the unzip beside the program in `dir`; its exit status.
int unzipIn(const std::string& dir, const std::string& args, const std::string& env = "") {
  std::string command = "cd '" + dir + "' && " + env + " '" + TOBRIX_BINARY_DIR + "/unzip' " +
                        args + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::set<std::string> everythingBelow(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    names.insert(fs::relative(e.path(), dir).string() +
                 (fs::is_symlink(e.symlink_status()) ? "@" : ""));
  return names;
}

TEST(UnzipTest, OptionsAfterTheArchiveAndFlatExtraction) {
  TempTree tree;
  tree.file("pack/A.TXT", "new a");
  tree.file("pack/SUB/B.TXT", "b");
  tree.dir("out");
  tree.file("out/a.txt", "old a");
  ASSERT_EQ(std::system(("cd " + tree.path("pack") + " && zip -qr ../PROD.ZIP .").c_str()), 0);

  EXPECT_EQ(unzipIn(tree.path("out"), "../prod"), 1);  // found as PROD.ZIP; a.txt kept
  EXPECT_EQ(tree.read("out/a.txt"), "old a");
  EXPECT_EQ(tree.read("out/B.TXT"), "b");
  EXPECT_EQ(unzipIn(tree.path("out"), "../PROD.ZIP -o"), 0);
  EXPECT_EQ(tree.read("out/a.txt"), "new a");  // replaced its case variant
  EXPECT_EQ(everythingBelow(tree.path("out")), (std::set<std::string>{"B.TXT", "a.txt"}));
  EXPECT_EQ(unzipIn(tree.path("out"), "-o ../PROD.ZIP A.TXT"), 0);  // DOS order works too
  EXPECT_EQ(unzipIn(tree.path("out"), "../NONE.ZIP -o"), 9);
}

TEST(UnzipTest, NoMemberEscapesTheDirectory) {
  TempTree tree;
  tree.dir("disc/work");
  // Hostile names and a link, as a damaged or malicious archive may carry.
  std::string script =
      "import zipfile, stat\n"
      "z = zipfile.ZipFile('" +
      tree.path("disc/EVIL.ZIP") +
      "', 'w')\n"
      "z.writestr('../../UP.TXT', 'up')\n"
      "z.writestr('/ABS.TXT', 'abs')\n"
      "z.writestr('DIR/../../SIDE.TXT', 'side')\n"
      "link = zipfile.ZipInfo('LINK.TXT')\n"
      "link.create_system = 3\n"
      "link.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
      "z.writestr(link, '/etc/passwd')\n"
      "z.writestr('OK/FINE.TXT', 'fine')\n"
      "z.close()\n";
  tree.file("make.py", script);
  ASSERT_EQ(std::system(("python3 " + tree.path("make.py")).c_str()), 0);

  std::set<std::string> outside = everythingBelow(tree.root());
  unzipIn(tree.path("disc/work"), "../EVIL.ZIP -o");
  std::set<std::string> inside = everythingBelow(tree.path("disc/work"));
  EXPECT_EQ(inside.count("LINK.TXT@"), 0u);
  EXPECT_EQ(inside.count("LINK.TXT"), 0u);
  EXPECT_EQ(inside.count("FINE.TXT"), 1u);
  for (const std::string& name : inside) EXPECT_EQ(name.find('/'), std::string::npos) << name;
  // Outside the work directory nothing new appeared.
  std::set<std::string> after = everythingBelow(tree.root());
  for (const std::string& name : inside) after.erase("disc/work/" + name);
  EXPECT_EQ(after, outside);
}

// Writes a ZIP with the given (name, content) members through Python's
// zipfile, which stores names exactly as given.
void makeZip(TempTree& tree, const std::string& zip,
             const std::vector<std::pair<std::string, std::string>>& members) {
  std::string script = "import zipfile\nz = zipfile.ZipFile('" + zip + "', 'w')\n";
  for (const auto& [name, content] : members)
    script += "z.writestr('" + name + "', '" + content + "')\n";
  script += "z.close()\n";
  tree.file("make.py", script);
  ASSERT_EQ(std::system(("python3 " + tree.path("make.py")).c_str()), 0);
}

TEST(UnzipTest, NoOptionLiftsTheConfinement) {
  TempTree tree;
  tree.dir("disc/work");
  makeZip(tree, tree.path("disc/UP.ZIP"), {{"../../UP.TXT", "up"}, {"OK.TXT", "ok"}});
  const std::set<std::string> before = everythingBelow(tree.root());
  // Every spelling that would let Info-ZIP write "../", or write elsewhere,
  // is refused before anything is unpacked.
  for (const char* line :
       {"../UP.ZIP -: -o", "../UP.ZIP -:^ -o", "-o: ../UP.ZIP",
        "../UP.ZIP -o^:", "../UP.ZIP -o -x NONE -:", "../UP.ZIP -o -d ..", "../UP.ZIP -o -d /tmp",
        "../UP.ZIP -od ..", "../UP.ZIP -P secret -o", "-K ../UP.ZIP", "../UP.ZIP -T"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(unzipIn(tree.path("disc/work"), line), 10);
    EXPECT_EQ(everythingBelow(tree.root()), before);
  }
  // Info-ZIP's option variables are not taken either.
  EXPECT_EQ(unzipIn(tree.path("disc/work"), "../UP.ZIP -o", "UNZIP=-: UNZIPOPT=-:"), 0);
  std::set<std::string> after = everythingBelow(tree.root());
  EXPECT_EQ(after.erase("disc/work/OK.TXT"), 1u);
  EXPECT_EQ(after.erase("disc/work/UP.TXT"), 1u);  // flattened, inside
  EXPECT_EQ(after, before);
  // A destination inside the current directory is fine.
  tree.dir("disc/work/in");
  EXPECT_EQ(unzipIn(tree.path("disc/work"), "../UP.ZIP -o -d in"), 0);
  EXPECT_EQ(tree.read("disc/work/in/OK.TXT"), "ok");
}

}  // namespace
}  // namespace tobrix
