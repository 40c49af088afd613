/*
 * Runs DOS command lines: with the program COMSPEC names when it is set, with the user's shell
 * when the line is empty, and otherwise with a built-in interpreter. The interpreter cuts the line
 * into tokens, groups them into pipeline stages with their redirections, and runs the stages one
 * after another, each on its own Runner, which carries out a built-in command or starts a host
 * program. Names are resolved through the shared DosFileSystem, so a change of drive or directory
 * lasts beyond the command that made it. Commands report failure as text, not through the value
 * runCommandLine returns.
 */
#include "host/command_processor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "host/data_file.h"
#include "host/disc_images.h"
#include "host/dos_file_system.h"
#include "host/file_copy.h"
#include "host/helper_programs.h"
#include "host/process.h"
#include "host/replacing_file.h"
#include "host/spooler.h"
#include "text/ascii.h"

namespace tobrix::host {

// Doubles inner quotes, the form tokenize() reads back: say "hi" becomes "say ""hi""". An empty
// text must be quoted too, or the argument would vanish from the line.
std::string quoteArgument(std::string_view text) {
  bool plain = !text.empty();
  for (unsigned char c : text)
    if (c <= ' ' || c == '"' || c == '<' || c == '>' || c == '|' || c == '&' || c == '^' ||
        c == '%' || c == ';' || c == ',' || c == '=' || c == '(' || c == ')' || c == 127)
      plain = false;
  if (plain) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

// Makes control characters printable by flipping bit 0x40: byte 1 shows as ^A and 127 as ^?. Bytes
// from 128 up pass unchanged, so national characters in names survive.
std::string visibleName(std::string_view name) {
  std::string shown;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      shown += '^';
      shown += static_cast<char>(byte ^ 0x40);
    } else {
      shown += c;
    }
  }
  return shown;
}

// Maps an errno from starting a program to the code handed back to the caller; an errno without a
// case of its own becomes 5.
int loadErrorCode(int error) {
  switch (error) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case ENOEXEC: return 11;
    case ENOMEM:
    case E2BIG: return 19;  // DOS's 8, "not enough memory", as reported here
    default: return 5;
  }
}

namespace {

// --- parsing ---

enum class TokenKind { Word, Blank, In, Out, Append, Pipe };

// Both spellings are kept because commands differ: file names need the word without quotes, while
// ECHO prints what was typed, quotes included.
struct Token {
  TokenKind kind;
  std::string text;  // the word without its quotes
  std::string raw;   // the word or blanks as typed
};

// Splits a line without losing blanks, which ECHO needs. For copy "a b"c>>x the result is the word
// copy, a blank, a word with text a bc and raw "a b"c, an Append and the word x.
std::vector<Token> tokenize(std::string_view line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t') {
      std::size_t start = i;
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      tokens.push_back({TokenKind::Blank, {}, std::string(line.substr(start, i - start))});
    } else if (c == '|') {
      tokens.push_back({TokenKind::Pipe, {}, "|"});
      ++i;
    } else if (c == '<') {
      tokens.push_back({TokenKind::In, {}, "<"});
      ++i;
    } else if (c == '>') {
      // Looks one character ahead so that >> becomes a single Append instead of two Out tokens,
      // the second of which would lack a target.
      bool append = i + 1 < line.size() && line[i + 1] == '>';
      tokens.push_back({append ? TokenKind::Append : TokenKind::Out, {}, append ? ">>" : ">"});
      i += append ? 2 : 1;
    } else {
      Token word{TokenKind::Word, {}, {}};
      std::size_t start = i;
      bool quoted = false;
      // Quotes may open and close in the middle of a word, and between them blanks and | < > are
      // ordinary text. A quote left open runs to the end of the line.
      while (i < line.size()) {
        char d = line[i];
        if (quoted) {
          if (d == '"') {
            // Inside quotes a doubled quote stands for one quote character and does not end the
            // quoted part: "a""b" gives a"b.
            if (i + 1 < line.size() && line[i + 1] == '"') {
              word.text += '"';
              i += 2;
              continue;
            }
            quoted = false;
          } else {
            word.text += d;
          }
          ++i;
          continue;
        }
        if (d == ' ' || d == '\t' || d == '|' || d == '<' || d == '>') break;
        if (d == '"')
          quoted = true;
        else
          word.text += d;
        ++i;
      }
      word.raw = std::string(line.substr(start, i - start));
      tokens.push_back(std::move(word));
    }
  }
  return tokens;
}

struct Redirect {
  TokenKind kind;
  std::string target;
};

// One command of a pipeline. The command word is words[0], so its arguments start at index 1;
// words is empty when the stage holds nothing but blanks or redirections.
struct Stage {
  std::vector<std::string> words;  // unquoted
  std::string rest;                // what follows the command word, as typed
  std::vector<Redirect> redirects;
};

// Splits the tokens into pipeline stages; false on a redirection without a
// target ("Syntax error").
bool parseStages(const std::vector<Token>& tokens, std::vector<Stage>& stages) {
  // There is at least one stage from the start, so stages.back() is valid even for an empty line.
  stages.emplace_back();
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    Stage& stage = stages.back();
    switch (t.kind) {
      case TokenKind::Pipe: stages.emplace_back(); break;
      case TokenKind::Blank:
        // Blanks before the command word are dropped, later ones kept. Redirections leave no trace
        // in rest: echo hi >x there yields " hi  there", with the blanks from both sides of the
        // redirection.
        if (!stage.words.empty()) stage.rest += t.raw;
        break;
      case TokenKind::Word:
        if (!stage.words.empty()) stage.rest += t.raw;
        stage.words.push_back(t.text);
        break;
      default: {
        std::size_t j = i + 1;
        while (j < tokens.size() && tokens[j].kind == TokenKind::Blank) ++j;
        if (j == tokens.size() || tokens[j].kind != TokenKind::Word) return false;
        stage.redirects.push_back({t.kind, tokens[j].text});
        // Jumps to the target word, which the loop then steps past; otherwise the file name would
        // also be taken as an argument.
        i = j;
      }
    }
  }
  return true;
}

// --- built-in commands ---

class Runner {
 public:
  // The three descriptors are borrowed: CommandProcessor::run closes the ones it opened, after the
  // command has finished.
  Runner(int in, int out, int err) : in_(in), out_(out), err_(err) {}
  void run(Stage& stage);

 private:
  void say(std::string_view text) { writeAll(out_, text); }
  void line(std::string_view text) {
    say(text);
    say("\n");
  }
  void copied(int count) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%9d file(s) copied", count);
    line(buffer);
  }
  std::string readAnswer();
  std::vector<std::string> arguments(const Stage& stage, bool dropSwitches) const;

  void copy(const Stage& stage);
  void del(const Stage& stage);
  void echo(const Stage& stage);
  void cd(const Stage& stage);
  void md(const Stage& stage);
  void external(const Stage& stage);

  int in_, out_, err_;
  DosFileSystem& fs_ = DosFileSystem::instance();
};

bool isSwitch(std::string_view word) {
  if (word.size() == 3 && word[0] == '/' && word[1] == '-') word.remove_prefix(1);
  return word.size() == 2 && word[0] == '/' && isAsciiLetter(word[1]);
}

bool isRegularFile(const std::string& hostPath) {
  PathStatus st;
  return statPath(hostPath, st) == 0 && st.isRegular;
}

bool endsWithSeparator(std::string_view name) {
  return !name.empty() && (name.back() == '\\' || name.back() == '/');
}

// Collects the words after the command. With dropSwitches a word such as /V is left out; cd and md
// keep such words as names.
std::vector<std::string> Runner::arguments(const Stage& stage, bool dropSwitches) const {
  std::vector<std::string> args;
  for (std::size_t i = 1; i < stage.words.size(); ++i)
    if (!dropSwitches || !isSwitch(stage.words[i])) args.push_back(stage.words[i]);
  return args;
}

// Reads byte by byte so that nothing beyond the newline is consumed and later input stays for the
// next reader. End of input or a read error ends the answer, possibly leaving it empty.
std::string Runner::readAnswer() {
  std::string answer;
  char c;
  while (::read(in_, &c, 1) == 1 && c != '\n') answer += c;
  return answer;
}

// Works in three steps: list the source files, settle the target, then copy one by one. The target
// ends up as a device, a directory or a single file, and exactly one of device, targetDir and
// targetFile says which.
void Runner::copy(const Stage& stage) {
  std::vector<std::string> args = arguments(stage, true);
  if (args.empty()) return line("Required parameter missing");
  if (args.size() > 2) return line("Too many parameters - " + visibleName(args[2]));
  const std::string& source = args[0];

  // Only regular files are copied: a pipe or a device named like one would
  // keep the copy waiting for ever.
  std::vector<std::string> sources;
  // Names are printed during the copy when the source was a pattern or a directory, not for a
  // single named file.
  bool listNames = hasWildcard(source);
  if (listNames) {
    for (const DirEntry& e : fs_.list(source))
      if (isRegularFile(e.hostPath)) sources.push_back(e.hostPath);
  } else if (fs_.findDirectory(source)) {
    for (const DirEntry& e : fs_.list(source + "\\*.*"))
      if (isRegularFile(e.hostPath)) sources.push_back(e.hostPath);
    listNames = true;
  } else if (auto file = fs_.findExisting(source); file && isRegularFile(*file)) {
    sources.push_back(*file);
  }
  if (sources.empty()) {
    line("File not found - " + visibleName(source));
    return copied(0);
  }

  // Without a second argument the files go to the current directory under their own names.
  std::string target = args.size() > 1 ? args[1] : ".";
  Device device = DosFileSystem::deviceOf(target);
  std::optional<std::string> targetDir;
  std::optional<std::string> targetFile;
  if (device == Device::None) {
    targetDir = fs_.findDirectory(target);
    if (!targetDir) {
      // A trailing separator can only mean a directory, so a missing one is an error here and must
      // not turn into a file of that name.
      if (endsWithSeparator(target) || !(targetFile = fs_.pathForCreate(target))) {
        line("Invalid directory");
        return copied(0);
      }
    }
  }

  int count = 0;
  std::unique_ptr<PrintJob> job;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string& from = sources[i];
    std::string name(baseName(from));
    if (listNames) line(visibleName(name));
    int error = 0;
    int consoleError = 0;
    if (device == Device::Nul) {
      // Nothing is stored for NUL, yet the source is still read, so an error in reading it is
      // reported like any other.
      error = readInPieces(from, [](std::string_view) { return 0; });
    } else if (device == Device::Printer || device == Device::Console) {
      // The job is created once and shared by the sources, so several files are printed as one
      // job, ended by finish() after the loop.
      if (device == Device::Printer && !job) job = std::make_unique<PrintJob>();
      int sinkFd = out_;
      error = readInPieces(from, [&](std::string_view piece) {
        if (job) return job->write(piece);
        // Keeps the error apart from one in reading the source, because the two lead to different
        // messages below.
        return consoleError = writeAll(sinkFd, piece);
      });
    } else {
      // Several sources into one file are joined, as DOS copy does.
      std::string to = targetDir ? DosFileSystem::entryForCreate(*targetDir, name) : *targetFile;
      error = copyHostFile(from, to, !targetDir && i > 0);
    }
    if (error == EINVAL) {
      line("File cannot be copied onto itself");
      continue;
    }
    if (consoleError != 0) {
      // The console (a terminal, or wherever our output goes) took the
      // bytes no further: that is no full disc, and saying so on the
      // console itself would be lost as well.
      writeAll(err_, "Write fault error writing device CON\n");
      break;
    }
    // A full disc ends the whole copy, while other file errors skip just that source. Files
    // already copied stay counted.
    if (isNoRoom(error)) {
      line("Insufficient disk space");
      break;
    }
    if (error != 0) {
      // Names the target when there is a directory or file to blame, and the source when the
      // target was a device.
      line("File creation error - " + visibleName(targetDir || targetFile ? target : name));
      continue;
    }
    ++count;
  }
  // Whether the job succeeded is known only at finish(), so a failure there takes back the whole
  // count.
  if (job && job->finish() != 0) {
    line("Printer error");
    count = 0;
  }
  // Sources joined into one file count as one: three texts copied into ALL.TXT report 1. A count
  // of zero stays zero.
  copied(!targetDir && targetFile && count > 1 ? 1 : count);
}

// Turns the argument into a single file or a pattern, asks before emptying a directory, then
// deletes. Directories matched by a pattern are left out.
void Runner::del(const Stage& stage) {
  std::vector<std::string> args = arguments(stage, true);
  if (args.empty()) return line("Required parameter missing");
  if (args.size() > 1) return line("Too many parameters - " + visibleName(args[1]));
  std::string pattern = args[0];
  if (endsWithSeparator(pattern) || (!hasWildcard(pattern) && fs_.findDirectory(pattern)))
    pattern += endsWithSeparator(pattern) ? "*.*" : "\\*.*";
  std::string_view mask = baseName(pattern);
  if (mask == "*.*" || mask == "*") {
    say("All files in directory will be deleted! Are you sure (Y/N)?");
    // The answer comes from the command's own input, so echo y | del *.* answers it. The first
    // character that is no blank decides; an empty answer or end of input counts as N.
    std::string answer = readAnswer();
    std::size_t first = answer.find_first_not_of(" \t");
    char c = first == std::string::npos ? 'N' : answer[first];
    line(std::string(1, c == '\r' ? 'N' : c));
    if (c != 'Y' && c != 'y') return;
  }

  std::vector<std::string> victims;
  if (hasWildcard(pattern)) {
    for (const DirEntry& e : fs_.list(pattern))
      if (!e.isDirectory) victims.push_back(e.hostPath);
  } else if (auto file = fs_.findExisting(pattern)) {
    victims.push_back(*file);
  }
  if (victims.empty()) return line("File not found");
  // A file that cannot be removed is reported and the rest are still tried. Files inside a disc
  // image are refused without calling unlink, as they have no host file of their own.
  for (const std::string& victim : victims)
    if (isInDiscImage(victim) || ::unlink(victim.c_str()) != 0)
      line("Access denied - " + visibleName(baseName(victim)));
}

// Prints rest and not words, so quotes and runs of blanks come out as typed.
void Runner::echo(const Stage& stage) {
  std::string_view text = stage.rest;
  const std::string& word = stage.words[0];
  if (word.size() > 4) {
    // "echo." prints an empty line; "echo.text" prints text.
    line(word.substr(5) + std::string(text));
    return;
  }
  // Only the one blank that separates the command from its text is dropped: with three blanks
  // after echo, two are printed.
  if (!text.empty() && (text[0] == ' ' || text[0] == '\t')) text.remove_prefix(1);
  if (text.find_first_not_of(" \t") == std::string_view::npos) return line("ECHO is on");
  line(text);
}

void Runner::cd(const Stage& stage) {
  std::vector<std::string> args = arguments(stage, false);
  // No argument, or a bare drive such as B:, shows the directory instead of changing it.
  if (args.empty() || (args[0].size() == 2 && args[0][1] == ':')) {
    // Masking with 0x5F turns a lower-case letter into upper case, so c: and C: both give drive 2,
    // counted from A as 0.
    int drive = args.empty() ? fs_.defaultDrive() : (args[0][0] & 0x5F) - 'A';
    auto dir = fs_.currentDirectory(drive);
    if (!dir) return line("Invalid drive specification");
    return line(std::string(1, static_cast<char>('A' + drive)) + ":\\" + visibleName(*dir));
  }
  if (fs_.changeDirectory(args[0]) != 0) line("Invalid directory");
}

void Runner::md(const Stage& stage) {
  std::vector<std::string> args = arguments(stage, false);
  if (args.empty()) return line("Required parameter missing");
  if (fs_.makeDirectory(args[0]) != 0) line("Unable to create directory");
}

bool hasDrive(std::string_view word) {
  return word.size() >= 2 && word[1] == ':' && isAsciiLetter(word[0]);
}

// Files of a disc image handed to a program, which cannot read the image:
// each a private copy (mode 0600 in a folder of its own, 0700) in the
// current directory, the program's work folder, or else in the temporary
// folder; removed again when the program is done.
class ImageFileCopies {
 public:
  ImageFileCopies() = default;
  // Copying is barred because the destructor deletes the files: a second owner would remove them
  // while the first still needs them.
  ImageFileCopies(const ImageFileCopies&) = delete;
  ImageFileCopies& operator=(const ImageFileCopies&) = delete;
  ~ImageFileCopies() {
    // The file goes before its folder, since rmdir removes only an empty one.
    for (const auto& [folder, file] : made_) {
      ::unlink(file.c_str());
      ::rmdir(folder.c_str());
    }
  }
  // The copy's host path, or empty when none could be made.
  std::optional<std::string> copyOut(const std::string& hostPath) {
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used only when it is an absolute path; otherwise /tmp takes its place.
    for (std::string place : {std::string("."), std::string(tmp && *tmp == '/' ? tmp : "/tmp")}) {
      std::string folder = place + "/.image-XXXXXX";
      if (::mkdtemp(folder.data()) == nullptr) continue;
      std::string file = folder + "/" + std::string(baseName(hostPath));
      // The umask belongs to the whole process, so it is tightened just for this copy and put back
      // straight after, whether or not the copy worked.
      const mode_t old = ::umask(077);
      const int error = copyHostFile(hostPath, file);
      ::umask(old);
      if (error == 0) {
        made_.emplace_back(folder, file);
        return file;
      }
      ::unlink(file.c_str());
      ::rmdir(folder.c_str());
      // Another place can help only against lack of room or missing write permission; after other
      // errors the search ends.
      if (isNoRoom(error) || error == EACCES || error == EROFS) continue;
      break;
    }
    return std::nullopt;
  }

 private:
  std::vector<std::pair<std::string, std::string>> made_;  // folder, file
};

// A DOS name among a program's arguments becomes the host path it stands
// for; other words (options, plain names, patterns) pass unchanged. A file
// in a disc image becomes a private copy of it, unless the program reads
// images itself (`readsImages`): it is then given the path in the image.
std::string translateArgument(const DosFileSystem& fs, const std::string& word,
                              ImageFileCopies& copies, bool readsImages) {
  // A word starting with a slash counts as a path only when a second slash follows: /tmp/a is
  // looked up, while /c passes as an option.
  bool dosName = hasDrive(word) || word.find('\\') != std::string::npos ||
                 (word.size() > 1 && word[0] == '/' && word.find('/', 1) != std::string::npos);
  if (!dosName) return word;
  // A letter and colon without a mounted drive behind them need not be a file name, so the word is
  // left alone.
  if (hasDrive(word) && !fs.driveRoot((word[0] & 0x5F) - 'A')) return word;
  if (auto found = fs.findExisting(word)) {
    // If no private copy can be made, the program still gets the path inside the image.
    if (!readsImages && imageLocation(*found) && isRegularFile(*found))
      if (auto copy = copies.copyOut(*found)) return *copy;
    return *found;
  }
  // A name that does not exist yet may be a file the program is to create, so it is mapped too.
  // Failing that, only the backslashes are turned.
  if (auto created = fs.pathForCreate(word)) return *created;
  std::string host = word;
  for (char& c : host)
    if (c == '\\') c = '/';
  return host;
}

void Runner::external(const Stage& stage) {
  const std::string& name = stage.words[0];
  std::optional<std::string> program;
  if (hasDrive(name) || name.find_first_of("/\\") != std::string::npos) {
    // The unzip of the program folder may be the one installed with us.
    program = programForWord(name, fs_.findExisting(name));
  } else {
    program = findOnPath(name);
  }
  if (!program || !isExecutableFile(*program)) return line("Bad command or file name");
  std::vector<std::string> argv{*program};
  // The unzip adapter that came with us reads an archive in a disc image in
  // place, through the drive table it is handed.
  const bool readsImages = *program == installedHelper("unzip", runningExecutable());
  // Must live until runProcess returns, because its destructor removes the files the program was
  // given.
  ImageFileCopies copies;
  for (std::size_t i = 1; i < stage.words.size(); ++i)
    argv.push_back(translateArgument(fs_, stage.words[i], copies, readsImages));
  ProcessResult r = runProcess(argv, {in_, out_, err_});
  // Only a failure to start is reported; the program's own exit status is not looked at.
  if (r.startError != 0) line("Bad command or file name");
}

void Runner::run(Stage& stage) {
  if (stage.words.empty()) return;
  std::string& word = stage.words[0];
  std::string command = upperAscii(word);
  // DOS takes "cd.." and "cd\" without a blank.
  if (command.size() > 2 && command.starts_with("CD") &&
      (command[2] == '.' || command[2] == '\\')) {
    // For cd.. this makes ".." the first argument. The insertion can move the vector's strings and
    // leave the reference word dangling, so from here on only command may be used.
    stage.words.insert(stage.words.begin() + 1, word.substr(2));
    command = "CD";
  }
  if (command == "COPY") return copy(stage);
  if (command == "DEL" || command == "ERASE") return del(stage);
  if (command == "ECHO" || command.starts_with("ECHO.")) return echo(stage);
  if (command == "CD" || command == "CHDIR") return cd(stage);
  if (command == "MD" || command == "MKDIR") return md(stage);
  if (command == "REM") return;
  if (command.size() == 2 && hasDrive(command)) {
    if (!fs_.setDefaultDrive(command[0] - 'A')) line("Invalid drive specification");
    return;
  }
  external(stage);
}

// Opens a redirection target: a file, NUL, CON, or for PRN a temporary file
// that is spooled when the command is done. -1 when it cannot be opened.
int openRedirect(const Redirect& r, const CommandIo& io, bool& owned, bool& printer) {
  // On return, owned tells the caller whether to close the descriptor, and printer whether its
  // contents must still be spooled. CON hands out the caller's own stream, which must stay open.
  DosFileSystem& fs = DosFileSystem::instance();
  Device device = DosFileSystem::deviceOf(r.target);
  owned = true;
  printer = false;
  if (device == Device::Console) {
    owned = false;
    return r.kind == TokenKind::In ? io.in : io.out;
  }
  if (r.kind == TokenKind::In) {
    auto path = device == Device::Printer ? std::nullopt : fs.findExisting(r.target);
    if (path && imageLocation(*path)) {
      // A file in a disc image reaches the command as a copy with no name.
      int fd = anonymousTempFile();
      // Writing leaves the file position at the end, so it is rewound; without that the command
      // would read nothing.
      if (fd < 0 ||
          readInPieces(*path, [fd](std::string_view piece) { return writeAll(fd, piece); }) != 0 ||
          ::lseek(fd, 0, SEEK_SET) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
      }
      return fd;
    }
    return path ? ::open(path->c_str(), O_RDONLY | O_CLOEXEC) : -1;
  }
  if (device == Device::Printer) {
    printer = true;
    return anonymousTempFile();
  }
  auto path = fs.pathForCreate(r.target);
  if (!path) return -1;
  // A pipe in the target's place is refused at once rather than waited on.
  int flags = O_WRONLY | O_CREAT | (r.kind == TokenKind::Append ? O_APPEND : O_TRUNC);
  int error = 0;
  return openOutputFile(*path, flags, error, 0666);
}

// Sends the finished output to the printer from its start, the command having left the position at
// the end. Trouble is reported on messages, as fd is the redirected output itself.
void spool(int fd, int messages) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return;
  PrintJob job;
  char buffer[kCopyPiece];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
    job.write(std::string_view(buffer, static_cast<std::size_t>(n)));
  if (job.finish() != 0) writeAll(messages, "Printer error\n");
}

}  // namespace

// Takes the line up to the first carriage return and parses all of it before anything runs, so a
// syntax error in a late stage stops the early ones too.
void CommandProcessor::run(std::string_view line, CommandIo io) {
  std::size_t cr = line.find('\r');
  if (cr != std::string_view::npos) line = line.substr(0, cr);
  std::vector<Stage> stages;
  if (!parseStages(tokenize(line), stages)) {
    writeAll(io.out, "Syntax error\n");
    return;
  }
  // An empty stage is an error only in a pipe. A line with just a redirection, such as >x, is
  // allowed and leaves x empty, since the target is opened before the Runner finds no command.
  if (stages.size() > 1)
    for (const Stage& s : stages)
      if (s.words.empty()) {
        writeAll(io.out, "Syntax error\n");
        return;
      }

  // Each stage of a pipe runs to its end before the next starts, reading
  // what the one before wrote into a temporary file.
  int pipeIn = -1;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    bool last = i + 1 == stages.size();
    int pipeOut = last ? -1 : anonymousTempFile();
    // These are the defaults; the redirections below override them. They are opened from left to
    // right and the last of each direction wins: >a >b creates both files but writes to b.
    int inFd = pipeIn >= 0 ? pipeIn : io.in;
    int outFd = last ? io.out : pipeOut;
    bool ok = outFd >= 0, toPrinter = false;
    std::vector<int> opened;
    for (const Redirect& r : stages[i].redirects) {
      if (!ok) break;
      bool owned = false, printer = false;
      int fd = openRedirect(r, io, owned, printer);
      if (fd < 0) {
        writeAll(io.out,
                 (r.kind == TokenKind::In ? "File not found - " : "File creation error - ") +
                     visibleName(r.target) + "\n");
        ok = false;
        break;
      }
      // Descriptors that a later redirection replaces are collected here as well, so they are
      // closed with the rest.
      if (owned) opened.push_back(fd);
      if (r.kind == TokenKind::In) {
        inFd = fd;
      } else {
        outFd = fd;
        toPrinter = printer;
      }
    }
    if (ok) {
      Runner(inFd, outFd, io.err).run(stages[i]);
      // Spooling has to come before the closing below, because the temporary file has no name to
      // open it by again.
      if (toPrinter) spool(outFd, io.out);
    }
    for (int fd : opened) ::close(fd);
    if (pipeIn >= 0) ::close(pipeIn);
    pipeIn = -1;
    // A redirection that could not be opened ends the whole line, later stages included.
    if (!ok) {
      if (pipeOut >= 0) ::close(pipeOut);
      break;
    }
    pipeIn = pipeOut;
    if (pipeIn >= 0) ::lseek(pipeIn, 0, SEEK_SET);
  }
}

namespace {
// Three outcomes: nullopt when COMSPEC is unset or empty, an empty string when it names no
// executable file, otherwise the program's host path. Callers must tell the first two apart.
std::optional<std::string> comspecProgram() {
  const char* comspec = std::getenv("COMSPEC");
  if (!comspec || !*comspec) return std::nullopt;
  auto program = DosFileSystem::instance().findExisting(comspec);
  if (!program || !isExecutableFile(*program)) return std::string();
  return program;
}
}  // namespace

bool commandProcessorAvailable() {
  auto program = comspecProgram();
  return !program || !program->empty();
}

// Looks only at whether COMSPEC is set, so the answer is also no when it names something that
// cannot be run.
bool commandProcessorIsBuiltIn() {
  const char* comspec = std::getenv("COMSPEC");
  return !comspec || !*comspec;
}

// Leaves the last keep bytes of the output in words and returns the code of runCommandLine. Output
// and error messages share one temporary file and so stay in the order written.
int runCommandLineCapturing(std::string_view line, std::string& words, std::size_t keep) {
  words.clear();
  // Input is at its end from the start, so a command that asks a question gets an empty answer and
  // does not wait.
  int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  int out = anonymousTempFile();
  if (in < 0 || out < 0) {
    int error = errno;
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    return loadErrorCode(error);
  }
  int result = runCommandLine(line, {in, out, out});
  off_t size = ::lseek(out, 0, SEEK_END);
  // With 5000 bytes written and keep at 1000, reading starts at 4000; shorter output is taken
  // whole from 0.
  off_t from = size > static_cast<off_t>(keep) ? size - static_cast<off_t>(keep) : 0;
  if (size > 0) {
    words.resize(static_cast<std::size_t>(size - from));
    ssize_t got = ::pread(out, words.data(), words.size(), from);
    // Trims words to what was really read; a failed read leaves it empty.
    words.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  ::close(in);
  ::close(out);
  return result;
}

// Returns 0 once the command was started or interpreted, otherwise a load error code; the exit
// status of the program is not passed on.
int runCommandLine(std::string_view line, CommandIo io) {
  std::optional<std::string> comspec = comspecProgram();
  std::vector<std::string> argv;
  if (comspec) {
    if (comspec->empty()) return 6;
    argv.push_back(*comspec);
    // An empty line starts the COMSPEC program without /c, so it runs as a session of its own.
    if (!line.empty()) {
      argv.push_back("/c");
      argv.emplace_back(line);
    }
  } else if (line.empty()) {
    const char* shell = std::getenv("SHELL");
    std::string name = shell && *shell ? shell : "/bin/sh";
    // A bare name in SHELL is searched for on the path; if it is not found, 2 is returned, the
    // same code loadErrorCode gives for ENOENT.
    if (name.find('/') == std::string::npos) {
      auto found = findOnPath(name);
      if (!found) return 2;
      name = *found;
    }
    argv.push_back(name);
  } else {
    CommandProcessor().run(line, io);
    return 0;
  }
  ProcessResult r = runProcess(argv, {io.in, io.out, io.err});
  return loadErrorCode(r.startError);
}

}  // namespace tobrix::host
