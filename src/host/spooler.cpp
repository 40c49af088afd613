#include "host/spooler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/file_copy.h"
#include "host/process.h"

namespace tobrix::host {

namespace {

// The shell's exit codes for a command it could not find or not run.
constexpr int kShellNotFound = 127;
constexpr int kShellCannotRun = 126;
// What is kept of the print command's own words for the message: its last
// lines, each cut to a screen's width.
constexpr std::size_t kWordsLines = 4;
constexpr std::size_t kWordsBytes = 4096;
constexpr std::size_t kWordsLineLength = 72;
constexpr char kCtrlZ = '\x1a';

std::string workingFolder() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// Taken before main runs, while the working folder is still the user's:
// the program moves to its own folder, and the document reader into its
// work folder, long before anything is printed.
const std::string startFolder = workingFolder();

CodePage printCodePage = CodePage::Cp437;

std::vector<std::string>& trouble() {
  static std::vector<std::string> lines;
  return lines;
}

// A value of only blanks and tabs counts as unset. Passed on, it would make the shell exit with 0,
// and the job would seem printed.
const char* configuredCommand() {
  const char* configured = std::getenv("TOBRIX_PRINTER");
  if (!configured) return nullptr;
  for (const char* c = configured; *c; ++c)
    if (*c != ' ' && *c != '\t') return configured;
  return nullptr;
}

bool printRaw() {
  const char* raw = std::getenv("TOBRIX_PRINT_RAW");
  return raw && std::strcmp(raw, "1") == 0;
}

// The last lines of what the command said, from the file it wrote them to.
std::vector<std::string> lastWords(int fd) {
  std::vector<std::string> lines;
  if (fd < 0) return lines;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size <= 0) return lines;
  const off_t from = size > static_cast<off_t>(kWordsBytes) ? size - kWordsBytes : 0;
  std::string text(static_cast<std::size_t>(size - from), '\0');
  const ssize_t got = ::pread(fd, text.data(), text.size(), from);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  std::string line;
  const auto take = [&] {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) lines.push_back(line.substr(0, kWordsLineLength));
    line.clear();
  };
  for (char c : text) {
    if (c == '\n') {
      take();
    } else {
      line += c == '\t' ? ' ' : c;
    }
  }
  take();
  if (lines.size() > kWordsLines) lines.erase(lines.begin(), lines.end() - kWordsLines);
  return lines;
}

void noteTrouble(const std::string& what, const std::vector<std::string>& words = {}) {
  std::vector<std::string>& lines = trouble();
  lines = {"Nothing was printed: " + what + "."};
  if (!words.empty()) {
    lines.push_back("It said:");
    for (const std::string& w : words) lines.push_back("  " + w);
  }
  lines.push_back("Set TOBRIX_PRINTER to a shell command line that prints what it reads, such as");
  lines.push_back("  TOBRIX_PRINTER='lpr -P office' or TOBRIX_PRINTER='cat > printed.txt'");
}

std::string commandName() {
  const char* configured = configuredCommand();
  return configured ? "the print command in TOBRIX_PRINTER (" + std::string(configured) + ")"
                    : std::string("the print command lp");
}

}  // namespace

void setPrintCodePage(CodePage page) { printCodePage = page; }

std::vector<std::string> printerCommand() {
  if (const char* configured = configuredCommand()) return {"/bin/sh", "-c", configured};
  return {"lp"};
}

const std::vector<std::string>& printerTroubleLines() { return trouble(); }

std::string printerTrouble() {
  std::string text;
  for (const std::string& line : trouble()) text += (text.empty() ? "tobrix: " : "") + line + "\n";
  return text;
}

void clearPrinterTrouble() { trouble().clear(); }

PrintJob::PrintJob() : fd_(anonymousTempFile()), raw_(printRaw()) {
  if (fd_ < 0) error_ = errno ? errno : EIO;
}

PrintJob::~PrintJob() {
  if (fd_ >= 0) ::close(fd_);
}

int PrintJob::put(std::string_view bytes) {
  if (error_ == 0 && fd_ >= 0) error_ = writeAll(fd_, bytes);
  return error_;
}

int PrintJob::write(std::string_view bytes) {
  if (raw_) return put(bytes);
  if (ended_) return error_;
  // CR LF becomes LF, also split between two writes; a CR alone stays.
  converted_.clear();
  std::size_t run = 0;  // start of the bytes not yet converted
  const auto flushRun = [&](std::size_t end) {
    appendUtf8FromData(printCodePage, bytes.substr(run, end - run), converted_);
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (carriageReturn_ && c != '\n') converted_ += '\r';
    carriageReturn_ = false;
    if (c != '\r' && c != kCtrlZ) continue;
    flushRun(i);
    run = i + 1;
    if (c == kCtrlZ) {
      ended_ = true;
      return put(converted_);
    }
    carriageReturn_ = true;
  }
  flushRun(bytes.size());
  return put(converted_);
}

int PrintJob::finish() {
  if (finished_) return error_;
  finished_ = true;
  if (carriageReturn_) put("\r");
  if (error_ != 0) {
    noteTrouble("the text could not be gathered for the print command (" +
                std::string(std::strerror(error_)) + ")");
    return error_;
  }
  std::vector<std::string> argv = printerCommand();
  const bool throughShell = configuredCommand() != nullptr;
  if (argv[0].find('/') == std::string::npos) {
    auto found = findOnPath(argv[0]);
    if (!found) {
      noteTrouble(commandName() + " was not found");
      return error_ = ENOENT;
    }
    argv[0] = *found;
  }
  if (::lseek(fd_, 0, SEEK_SET) != 0) return error_ = errno;
  // What it says is kept aside: written to the terminal it would tear the
  // screen, and it is the reason when the command fails.
  const int words = anonymousTempFile();
  const int quiet = words >= 0 ? words : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  // A start folder that has gone since is no reason not to print.
  struct stat st;
  const bool folderThere =
      !startFolder.empty() && ::stat(startFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  ProcessResult r = runProcess(argv, {fd_, quiet, quiet}, folderThere ? startFolder : "");
  const std::vector<std::string> said = words >= 0 ? lastWords(words) : std::vector<std::string>{};
  if (quiet >= 0) ::close(quiet);
  if (r.startError != 0) {
    noteTrouble(commandName() + " could not be started (" + std::strerror(r.startError) + ")");
    return error_ = ENOENT;
  }
  if (throughShell && r.exitStatus == kShellNotFound) {
    noteTrouble(commandName() + " was not found", said);
    return error_ = ENOENT;
  }
  if (throughShell && r.exitStatus == kShellCannotRun) {
    noteTrouble(commandName() + " could not be run", said);
    return error_ = ENOENT;
  }
  if (r.exitStatus != 0) {
    noteTrouble(commandName() + " failed (exit status " + std::to_string(r.exitStatus) + ")", said);
    return error_ = EIO;
  }
  trouble().clear();
  return 0;
}

int printBytes(std::string_view bytes) {
  PrintJob job;
  if (int error = job.write(bytes)) return error;
  return job.finish();
}

}  // namespace tobrix::host
