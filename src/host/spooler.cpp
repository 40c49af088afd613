/*
 * Gathers the bytes of a print job in a temporary file and, when the job is finished, runs the
 * print command with that file as its standard input. The first error sticks: after a failed
 * write, later writes do nothing and finish() returns that error without running a command. One
 * message is kept for all jobs: a command that cannot be found, started or completed sets it, and
 * a job that goes through clears it.
 */
#include "host/spooler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/file_copy.h"
#include "host/process.h"

namespace tobrix::dos {

namespace {

// The shell's exit codes for a command it could not find or not run.
constexpr int kShellNotFound = 127;
constexpr int kShellCannotRun = 126;

std::string workingFolder() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// Taken before main runs, while the working folder is still the user's:
// the program moves to its own folder, and the document reader into its
// work folder, long before anything is printed.
const std::string startFolder = workingFolder();

std::string& trouble() {
  static std::string text;
  return text;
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

void noteTrouble(const std::string& what) {
  trouble() = "tobrix: nothing was printed: " + what +
              ".\nSet TOBRIX_PRINTER to a shell command line that prints what it reads,"
              " such as\nTOBRIX_PRINTER='lpr -P office' or TOBRIX_PRINTER='cat > printed.txt'.\n";
}

std::string commandName() {
  const char* configured = configuredCommand();
  return configured ? "the print command in TOBRIX_PRINTER (" + std::string(configured) + ")"
                    : std::string("the print command lp");
}

}  // namespace

std::vector<std::string> printerCommand() {
  if (const char* configured = configuredCommand()) return {"/bin/sh", "-c", configured};
  return {"lp"};
}

const std::string& printerTrouble() { return trouble(); }

PrintJob::PrintJob() : fd_(anonymousTempFile()) {
  // A job without a file must start with an error, so EIO stands in when errno is 0.
  if (fd_ < 0) error_ = errno ? errno : EIO;
}

PrintJob::~PrintJob() {
  if (fd_ >= 0) ::close(fd_);
}

int PrintJob::write(std::string_view bytes) {
  if (error_ == 0 && fd_ >= 0) error_ = writeAll(fd_, bytes);
  return error_;
}

int PrintJob::finish() {
  // A second call repeats the first result, so a job is not printed twice.
  if (finished_) return error_;
  finished_ = true;
  if (error_ != 0) return error_;
  std::vector<std::string> argv = printerCommand();
  const bool throughShell = configuredCommand() != nullptr;
  // Only the bare `lp` is looked up here. /bin/sh has a slash, and a program missing from the
  // user's command line shows up later as exit status 127.
  if (argv[0].find('/') == std::string::npos) {
    auto found = findOnPath(argv[0]);
    if (!found) {
      noteTrouble(commandName() + " was not found");
      return error_ = ENOENT;
    }
    argv[0] = *found;
  }
  // The writes left the file offset at the end; without this the command would find nothing to
  // read.
  if (::lseek(fd_, 0, SEEK_SET) != 0) return error_ = errno;
  int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  // A start folder that has gone since is no reason not to print.
  struct stat st;
  const bool folderThere =
      !startFolder.empty() && ::stat(startFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  ProcessResult r = runProcess(argv, {fd_, quiet, quiet}, folderThere ? startFolder : "");
  if (quiet >= 0) ::close(quiet);
  if (r.startError != 0) {
    noteTrouble(commandName() + " could not be started");
    return error_ = ENOENT;
  }
  // Without the shell, 126 and 127 have no special meaning and end as EIO below, like other
  // nonzero statuses.
  if (throughShell && r.exitStatus == kShellNotFound) {
    noteTrouble(commandName() + " was not found");
    return error_ = ENOENT;
  }
  if (throughShell && r.exitStatus == kShellCannotRun) {
    noteTrouble(commandName() + " could not be run");
    return error_ = ENOENT;
  }
  if (r.exitStatus != 0) {
    noteTrouble(commandName() + " failed (exit status " + std::to_string(r.exitStatus) + ")");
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

}  // namespace tobrix::dos
