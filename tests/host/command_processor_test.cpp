#include "host/command_processor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <thread>

#include "host/file_copy.h"
#include "host/replacing_file.h"
#include "host/spooler.h"
#include "host/temp_tree.h"
#include "support/iso_builder.h"

namespace tobrix::host {
namespace {

using testing::TempTree;

// Every file below a directory, relative to it.
std::set<std::string> filesBelow(const std::string& dir) {
  std::set<std::string> names;
  // The iterator yields directories as well as files, so an empty directory such as "keep" appears
  // in the result too.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    names.insert(std::filesystem::relative(e.path(), dir).string());
  return names;
}

// Gives each test a tree in which drive D is the directory "d" and the current directory of drive
// C is "work". Names in the tree mix upper and lower case, so a line typed in the other case also
// tests that lookup ignores case.
class CommandProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.file("d/CAT/TOBRIX.DBF", "table bytes");
    tree.file("work/$.TMP/a.txt", "a");
    tree.file("work/$.TMP/B.DOC", "b");
    // A subdirectory among the files: "*.*" must neither copy nor delete it.
    tree.dir("work/$.TMP/keep");
    // Prints each argument on a line of its own.
    tree.script("d/BIN/show", "for a in \"$@\"; do echo \"[$a]\"; done\n");
    tree.drives("D=d");
    tree.cd("work");
    ::setenv("PATH", (tree.path("bin") + ":/usr/bin:/bin").c_str(), 1);
    ::unsetenv("COMSPEC");
  }

  // Runs a line through the built-in processor with `input` on its
  // standard input; returns what it wrote.
  std::string run(const std::string& line, const std::string& input = "") {
    // Files rather than pipes: a pipe nobody reads yet would block the command once full, while a
    // file takes output of any length and gives end of file after the input.
    int in = anonymousTempFile(), out = anonymousTempFile();
    writeAll(in, input);
    ::lseek(in, 0, SEEK_SET);
    // Output and error share one descriptor, so messages and normal output come back in the order
    // they were written.
    CommandProcessor().run(line, {in, out, out});
    std::string text;
    ::lseek(out, 0, SEEK_SET);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out, buffer, sizeof buffer)) > 0) text.append(buffer, n);
    ::close(in);
    ::close(out);
    return text;
  }

  TempTree tree;
};

TEST_F(CommandProcessorTest, AFailedWriteToTheConsoleIsAWriteFaultNotAFullDisc) {
  // The console here is /dev/full, whose writes fail as a full disc's do.
  int in = anonymousTempFile(), err = anonymousTempFile();
  int console = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(console, 0);
  CommandProcessor().run("copy D:\\CAT\\TOBRIX.DBF CON", {in, console, err});
  std::string text(256, '\0');
  text.resize(
      static_cast<std::size_t>(std::max<ssize_t>(0, ::pread(err, text.data(), text.size(), 0))));
  EXPECT_EQ(text, "Write fault error writing device CON\n");
  for (int fd : {in, console, err}) ::close(fd);
}

TEST_F(CommandProcessorTest, CopiesToFileOrDirectory) {
  // The target is the drive letter followed by a host path with forward slashes; it names a
  // directory, so the copy keeps the source's name as stored, TOBRIX.DBF, not as typed.
  EXPECT_EQ(run("copy D:\\cat\\tobrix.dbf C:" + tree.path("work")), "        1 file(s) copied\n");
  EXPECT_EQ(tree.read("work/TOBRIX.DBF"), "table bytes");
  EXPECT_EQ(run("COPY D:\\CAT\\TOBRIX.DBF COPY.DBF"), "        1 file(s) copied\n");
  EXPECT_EQ(tree.read("work/COPY.DBF"), "table bytes");
  // A copy replaces a file whose name differs only in case.
  tree.file("work/old.dbf", "old");
  run("copy copy.dbf OLD.DBF");
  EXPECT_EQ(tree.read("work/old.dbf"), "table bytes");
  EXPECT_FALSE(tree.has("work/OLD.DBF"));

  EXPECT_EQ(run("copy D:\\CAT\\NONE.ZIP X.ZIP"),
            "File not found - D:\\CAT\\NONE.ZIP\n        0 file(s) copied\n");
  EXPECT_EQ(run("copy old.dbf old.dbf"),
            "File cannot be copied onto itself\n        0 file(s) copied\n");
  EXPECT_EQ(tree.read("work/old.dbf"), "table bytes");  // not truncated
  EXPECT_EQ(run("copy old.dbf NOWHERE\\X.DBF"), "Invalid directory\n        0 file(s) copied\n");
  // The directory "keep" also matches the pattern but is neither listed nor counted. A copy by
  // pattern lists each name; the copies of one named file above do not.
  EXPECT_EQ(run("copy $.tmp\\*.* D:\\"), "B.DOC\na.txt\n        2 file(s) copied\n");
  EXPECT_TRUE(tree.has("d/a.txt"));
  EXPECT_EQ(run("copy old.dbf >nul"), "");
}

// The other end of a FIFO, opened only should the command still be running
// after a second, when it must have opened the FIFO and be waiting on it:
// this end then lets it go on, so the test fails instead of hanging.
class FifoOtherEnd {
 public:
  FifoOtherEnd(const std::string& path, int flags)
      : thread_([this, path, flags] {
          // 100 pauses of 10 ms make the one second of grace; a command that returns sooner sets
          // done_ and the FIFO is never touched.
          for (int i = 0; i < 100 && !done_; ++i) pause();
          if (done_) return;
          waitedOn_ = true;
          // O_NONBLOCK keeps this thread from hanging in its turn. Opening the write end that way
          // fails while no reader has the FIFO open, hence up to 200 tries, about two seconds.
          for (int i = 0; i < 200 && !done_; ++i, pause()) {
            int fd = ::open(path.c_str(), flags | O_NONBLOCK);
            if (fd < 0) continue;
            // One byte and then the close give a blocked reader some data followed by end of file.
            if (flags & O_WRONLY) (void)!::write(fd, "x", 1);
            char buffer[512];
            // For a command that writes, keep draining until it has returned; closing early could
            // leave it with a full pipe or no reader.
            for (; !done_ && !(flags & O_WRONLY); pause()) (void)!::read(fd, buffer, sizeof buffer);
            ::close(fd);
            return;
          }
        }) {}
  ~FifoOtherEnd() { finish(); }
  // Whether the command had to be let go; after it returned.
  bool waitedOn() {
    // Joining first makes the answer final. Call it only once the command has returned, since
    // finish() also ends the grace period early.
    finish();
    return waitedOn_;
  }

 private:
  static void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }
  void finish() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::atomic<bool> done_ = false;
  std::atomic<bool> waitedOn_ = false;
  // Must stay the last member: members are initialised in declaration order, and the thread uses
  // both flags as soon as it starts.
  std::thread thread_;
};

TEST_F(CommandProcessorTest, APipeNamedLikeAnArchiveIsNotWaitedOn) {
  ASSERT_EQ(::mkfifo(tree.path("d/CAT/PIPE.ZIP").c_str(), 0644), 0);
  // Opening a FIFO for reading normally blocks until a writer appears, so a copy that simply
  // opened its source would stop here.
  FifoOtherEnd writer(tree.path("d/CAT/PIPE.ZIP"), O_WRONLY);
  EXPECT_EQ(run("copy D:\\CAT\\PIPE.ZIP X.ZIP"),
            "File not found - D:\\CAT\\PIPE.ZIP\n        0 file(s) copied\n");
  EXPECT_FALSE(writer.waitedOn());
  EXPECT_FALSE(tree.has("work/X.ZIP"));
  // The callback accepts every piece by returning 0, so the non-zero result comes from
  // readInPieces itself turning the FIFO down.
  EXPECT_NE(readInPieces(tree.path("d/CAT/PIPE.ZIP"), [](std::string_view) { return 0; }), 0);
}

TEST_F(CommandProcessorTest, ATargetIsReplacedWholeOrRefusedAtOnce) {
  const std::string copyTo = "copy D:\\CAT\\TOBRIX.DBF ";
  const std::string refused = "\n        0 file(s) copied\n";
  // A FIFO in the target's place: refused without opening it.
  ASSERT_EQ(::mkfifo(tree.path("work/PIPE.ZIP").c_str(), 0644), 0);
  {
    FifoOtherEnd reader(tree.path("work/PIPE.ZIP"), O_RDONLY);
    EXPECT_EQ(run(copyTo + "PIPE.ZIP"), "File creation error - PIPE.ZIP" + refused);
    EXPECT_EQ(run("echo x >PIPE.ZIP"), "File creation error - PIPE.ZIP\n");
    EXPECT_FALSE(reader.waitedOn());
  }
  // A link is replaced by the copy, never written through.
  tree.file("d/victim", "victim bytes");
  // A relative link target is resolved from the link's own directory, "work", so it reaches
  // d/victim.
  std::filesystem::create_symlink("../d/victim", tree.path("work/LINK.ZIP"));
  EXPECT_EQ(run(copyTo + "LINK.ZIP"), "        1 file(s) copied\n");
  EXPECT_EQ(tree.read("d/victim"), "victim bytes");
  EXPECT_FALSE(std::filesystem::is_symlink(tree.path("work/LINK.ZIP")));
  EXPECT_EQ(tree.read("work/LINK.ZIP"), "table bytes");
  // A file the program holds open, as it holds the catalogue, is kept.
  tree.file("work/TOBRIX.DBT", "memo texts");
  const int held = ::open(tree.path("work/TOBRIX.DBT").c_str(), O_RDONLY);
  // Registers the descriptor as a data file in use; it is withdrawn before the close, because the
  // system may give the same number to the next file opened.
  noteOpenDataFile(held);
  EXPECT_EQ(run(copyTo + "TOBRIX.DBT"), "File creation error - TOBRIX.DBT" + refused);
  forgetOpenDataFile(held);
  ::close(held);
  EXPECT_EQ(tree.read("work/TOBRIX.DBT"), "memo texts");
  // Root may write to a file whatever its mode, so the read-only case proves nothing there.
  if (::geteuid() != 0) {
    tree.file("work/KEPT.ZIP", "read only");
    ::chmod(tree.path("work/KEPT.ZIP").c_str(), 0444);
    EXPECT_EQ(run(copyTo + "KEPT.ZIP"), "File creation error - KEPT.ZIP" + refused);
    EXPECT_EQ(tree.read("work/KEPT.ZIP"), "read only");
  }
  // A device that is not a terminal takes the bytes.
  EXPECT_EQ(run(copyTo + "/dev/null"), "        1 file(s) copied\n");
  // No temporary file (the target's name and a suffix) is left beside any.
  for (const std::string& path : filesBelow(tree.path("work"))) {
    // Names made here hold at most one dot, "$.TMP" included, so a leftover such as LINK.ZIP plus
    // a dotted suffix would show two.
    const std::string name = std::filesystem::path(path).filename().string();
    EXPECT_LE(std::count(name.begin(), name.end(), '.'), 1) << path;
  }
}

TEST_F(CommandProcessorTest, ControlCharactersOfNamesAreShownNeverSent) {
  const std::string title = "\x1b]2;pwned\x07";
  EXPECT_EQ(run("copy \"D:\\CAT\\" + title + ".ZIP\" X.ZIP"),
            "File not found - D:\\CAT\\^[]2;pwned^G.ZIP\n        0 file(s) copied\n");
  EXPECT_EQ(run("copy D:\\CAT\\TOBRIX.DBF \"NOWHERE\\" + title + "\x7f\""),
            "Invalid directory\n        0 file(s) copied\n");
  EXPECT_EQ(run("echo x >\"NOWHERE\\\x01\""), "File creation error - NOWHERE\\^A\n");
  // The length 6 is needed because the text holds a zero byte. A control character is shown as ^
  // and the character 64 places on, so 0x1b becomes ^[; 0x7f becomes ^?, and 0xb0 passes
  // unchanged.
  EXPECT_EQ(visibleName(std::string("a\0b\x1b\x7f\xb0", 6)), "a^@b^[^?\xb0");
}

TEST_F(CommandProcessorTest, DeletesWithPipedAnswer) {
  // The answer comes from the pipe, yet it appears after the question in the expected output.
  EXPECT_EQ(run("echo n|del $.tmp\\*.*"),
            "All files in directory will be deleted! Are you sure (Y/N)?n\n");
  EXPECT_TRUE(tree.has("work/$.TMP/a.txt"));
  EXPECT_EQ(run("echo y|del $.tmp\\*.* >nul"), "");
  EXPECT_EQ(filesBelow(tree.path("work/$.TMP")), std::set<std::string>{"keep"});
  EXPECT_TRUE(tree.has("work/$.TMP"));

  tree.file("work/one.txt");
  tree.file("work/two.txt");
  tree.file("work/two.doc");
  EXPECT_EQ(run("del *.TXT"), "");  // no question for a narrower pattern
  EXPECT_EQ(filesBelow(tree.path("work")).count("two.doc"), 1u);
  EXPECT_FALSE(tree.has("work/one.txt"));
  EXPECT_EQ(run("del TWO.DOC"), "");
  EXPECT_FALSE(tree.has("work/two.doc"));
  EXPECT_EQ(run("del missing.txt"), "File not found\n");
  tree.file("work/$.TMP/c.txt");
  run("del $.tmp", "y\r\n");  // a directory means all its files
  EXPECT_FALSE(tree.has("work/$.TMP/c.txt"));
}

TEST_F(CommandProcessorTest, EchoRedirectionAndPipes) {
  EXPECT_EQ(run("echo hello  world"), "hello  world\n");
  EXPECT_EQ(run("echo"), "ECHO is on\n");
  EXPECT_EQ(run("echo."), "\n");
  EXPECT_EQ(run("echo one >out.txt"), "");
  EXPECT_EQ(run("echo two>>OUT.TXT"), "");
  // The blank before ">" belongs to the echoed text, so the first line is "one " while "two>>"
  // leaves none. The append also finds out.txt under the name OUT.TXT.
  EXPECT_EQ(tree.read("work/out.txt"), "one \ntwo\n");
  EXPECT_EQ(run("cat <out.txt"), "one \ntwo\n");
  EXPECT_EQ(run("echo shout|tr a-z A-Z|tr O 0"), "SH0UT\n");
  EXPECT_EQ(run("cat <missing.txt"), "File not found - missing.txt\n");
  EXPECT_EQ(run("echo x >"), "Syntax error\n");
  EXPECT_EQ(run("echo \"quoted > stays\" | cat"), "\"quoted > stays\" \n");
}

TEST_F(CommandProcessorTest, ProgramsGetArgumentVectorsWithHostPaths) {
  std::string db = tree.path("d/CAT/TOBRIX.DBF");
  // Arguments that are DOS paths arrive as host paths: an existing file in its stored case, a
  // missing one as its host directory plus the name typed. "-o" stays as it is, and "" remains an
  // empty argument.
  EXPECT_EQ(run("D:\\BIN\\SHOW d:\\cat\\tobrix.dbf -o \"two words\" \"\" D:\\CAT\\NEW.TXT"),
            "[" + db + "]\n[-o]\n[two words]\n[]\n[" + tree.path("d/CAT/NEW.TXT") + "]\n");
  // Quotes inside a word join its parts, so a"b c"d is the single argument "ab cd"; a doubled
  // quote within quotes stands for one quote character.
  EXPECT_EQ(run(tree.path("d/bin/show") + " a\"b c\"d \"say \"\"hi\"\"\""),
            "[ab cd]\n[say \"hi\"]\n");
  EXPECT_EQ(run("no-such-program x"), "Bad command or file name\n");
  EXPECT_EQ(run("D:\\BIN\\NOPE"), "Bad command or file name\n");
  EXPECT_EQ(run("show"), "Bad command or file name\n");  // not on PATH: the current directory
                                                         // is not searched
}

// A disc image as drive E: copies come out of it, nothing goes in, and a
// program gets a private copy of a file in it, gone when it is done.
TEST_F(CommandProcessorTest, AnImageDriveIsReadAndNeverWritten) {
  namespace iso = tobrix::testing::iso;
  iso::Image img;
  img.descriptor(16, 1, 20);
  img.descriptor(17, 255);
  img.directory(20, 20, {{"GAME.ZIP;1", 30, 5}, {"README.;1", 31, 4}});
  img.put(30, "zip!!");
  img.put(31, "read");
  tree.file("disc.iso", img.bytes());
  tree.script("bin/catfile", "cat \"$1\"; echo; ls -A \"$(dirname \"$1\")\"; stat -c %a \"$1\"\n");
  tree.drives("D=d;E=disc.iso");
  const std::string before = tree.read("disc.iso");

  EXPECT_EQ(run("copy e:\\game.zip GAME.ZIP"), "        1 file(s) copied\n");
  EXPECT_EQ(tree.read("work/GAME.ZIP"), "zip!!");
  EXPECT_EQ(run("copy E:\\*.* $.TMP"), "GAME.ZIP\nREADME\n        2 file(s) copied\n");
  EXPECT_EQ(run("copy GAME.ZIP E:\\NEW.ZIP"),
            "File creation error - E:\\NEW.ZIP\n        0 file(s) copied\n");
  EXPECT_EQ(run("copy GAME.ZIP E:\\"), "File creation error - E:\\\n        0 file(s) copied\n");
  EXPECT_EQ(run("del E:\\GAME.ZIP"), "Access denied - GAME.ZIP\n");
  EXPECT_EQ(run("md E:\\NEW"), "Unable to create directory\n");
  EXPECT_EQ(run("echo x > E:\\OUT.TXT"), "File creation error - E:\\OUT.TXT\n");
  EXPECT_EQ(run("catfile E:\\GAME.ZIP"), "zip!!\nGAME.ZIP\n600\n");
  EXPECT_EQ(run("sort < E:\\README"), "read\n");
  // Our own unzip reads the image itself: it is given the path in the image.
  const std::string adapter = run("d:\\cat\\unzip -l E:\\GAME.ZIP");
  EXPECT_NE(adapter.find("disc.iso/GAME.ZIP"), std::string::npos) << adapter;
  EXPECT_EQ(adapter.find(".image-"), std::string::npos) << adapter;
  EXPECT_EQ(filesBelow(tree.path("work")),
            (std::set<std::string>{"GAME.ZIP", "$.TMP", "$.TMP/a.txt", "$.TMP/B.DOC", "$.TMP/keep",
                                   "$.TMP/GAME.ZIP", "$.TMP/README"}));
  EXPECT_EQ(tree.read("disc.iso"), before);
}

TEST_F(CommandProcessorTest, CatalogueNamesCannotRedirectOrRunAnything) {
  // Names and locations as a catalogue record and a typed answer give them.
  for (std::string name :
       {"A&B>C.ZIP", "X Y.ZIP", "P|Q.ZIP", "R<S.ZIP", "T\"U.ZIP", "V;rm -rf W"}) {
    SCOPED_TRACE(name);
    TempTree t;
    t.file("my zips/" + name, "archive " + name);
    t.dir("copy to");
    t.cd("copy to");
    // Taken before the copy and extended by the one expected name, so a stray file made by a
    // misread ">" or "|" would fail the comparison.
    std::set<std::string> before = filesBelow(t.root());
    std::string line = "copy " + quoteArgument(t.path("my zips") + "\\" + name) + " " +
                       quoteArgument(t.path("copy to") + "\\" + name);
    EXPECT_EQ(run(line), "        1 file(s) copied\n");
    EXPECT_EQ(t.read("copy to/" + name), "archive " + name);
    before.insert("copy to/" + name);
    EXPECT_EQ(filesBelow(t.root()), before);
  }
  EXPECT_EQ(quoteArgument("A:\\PLAIN.ZIP"), "A:\\PLAIN.ZIP");
  EXPECT_EQ(quoteArgument(""), "\"\"");
  EXPECT_EQ(quoteArgument("a\"b"), "\"a\"\"b\"");

  // Shell syntax means nothing to the processor: it is handed on as text.
  EXPECT_EQ(run("D:\\BIN\\SHOW $(touch x1) `touch x2` ; touch x3 & touch x4 && touch x5"),
            "[$(touch]\n[x1)]\n[`touch]\n[x2`]\n[;]\n[touch]\n[x3]\n[&]\n[touch]\n[x4]\n[&&]\n"
            "[touch]\n[x5]\n");
  for (const char* f : {"x1", "x2", "x3", "x4", "x5"})
    EXPECT_FALSE(tree.has("work/" + std::string(f)));
}

TEST_F(CommandProcessorTest, CdMdAndDrives) {
  // Sets the directory of drive D without making D current, which is why NEWDIR is then made under
  // "work".
  EXPECT_EQ(run("cd D:\\CAT"), "");
  EXPECT_EQ(run("cd d:"), "D:\\CAT\n");
  EXPECT_EQ(run("md NEWDIR"), "");
  EXPECT_EQ(run("md newdir"), "Unable to create directory\n");
  EXPECT_EQ(run("cd newdir"), "");
  EXPECT_EQ(DosFileSystem::instance().currentHostDirectory(kDriveC), tree.path("work/NEWDIR"));
  EXPECT_EQ(run("cd.."), "");
  EXPECT_EQ(run("cd \\nowhere"), "Invalid directory\n");
  EXPECT_EQ(run("D:"), "");
  EXPECT_EQ(run("cd"), "D:\\CAT\n");
  EXPECT_EQ(run("B:"), "Invalid drive specification\n");
  EXPECT_EQ(run("C:"), "");
  EXPECT_EQ(DosFileSystem::instance().currentHostDirectory(kDriveC), tree.path("work"));
}

TEST_F(CommandProcessorTest, ComspecAndInteractiveShell) {
  // COMSPEC's program gets "/c" and the line as it stands.
  tree.script("bin/proc", "printf '%s|' \"$@\" > \"$OUT\"\n");
  ::setenv("OUT", tree.path("args").c_str(), 1);
  ::setenv("COMSPEC", tree.path("bin/proc").c_str(), 1);
  // The script prints each argument followed by "|", so the record shows that ">nul" reached it as
  // text and was not carried out first.
  EXPECT_EQ(runCommandLine("copy A B >nul"), 0);
  EXPECT_EQ(tree.read("args"), "/c|copy A B >nul|");
  EXPECT_EQ(runCommandLine(""), 0);
  // With no arguments printf still uses its format once, which gives the lone "|".
  EXPECT_EQ(tree.read("args"), "|");  // started with no arguments
  ::setenv("COMSPEC", "C:\\COMMAND.COM", 1);
  EXPECT_EQ(runCommandLine("echo x"), 6);
  ::setenv("COMSPEC", tree.path("d").c_str(), 1);  // a directory is no program
  EXPECT_EQ(runCommandLine("echo x"), 6);
  // Given execute permission below, so that the start fails on the contents; that yields 11, where
  // a missing program or a directory yields 6.
  tree.file("bin/noexec", "not a program");
  ::chmod(tree.path("bin/noexec").c_str(), 0755);
  ::setenv("COMSPEC", tree.path("bin/noexec").c_str(), 1);
  EXPECT_EQ(runCommandLine("echo x"), 11);

  ::unsetenv("COMSPEC");
  // Copied into a string because the setenv that follows may invalidate the pointer getenv
  // returned.
  std::string saved = std::getenv("SHELL") ? std::getenv("SHELL") : "";
  ::setenv("SHELL", tree.path("bin/proc").c_str(), 1);
  // Without COMSPEC an empty line starts the program named by SHELL, again with no arguments.
  EXPECT_EQ(runCommandLine(""), 0);
  EXPECT_EQ(tree.read("args"), "|");
  ::setenv("SHELL", saved.c_str(), 1);
  EXPECT_EQ(runCommandLine("echo hi >said.txt"), 0);  // the built-in processor
  EXPECT_EQ(tree.read("work/said.txt"), "hi \n");
  ::unsetenv("OUT");
}

}  // namespace
}  // namespace tobrix::host
