/*
 * Gathers printed bytes in an unnamed temporary file and hands that file to the print command when
 * the job is finished. The constructor, write and finish share error_: once it is set, later
 * writes are skipped and the command is not started.
 */
#include "dos/host/spooler.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "dos/host/file_copy.h"
#include "dos/host/process.h"

namespace tobrix::dos {

std::vector<std::string> printerCommand() {
  const char* configured = std::getenv("TOBRIX_PRINTER");
  std::vector<std::string> words;
  if (configured) words = splitWords(configured);
  if (words.empty()) words = {"lp"};
  return words;
}

PrintJob::PrintJob() : fd_(anonymousTempFile()) {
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
  // A second call returns the first outcome instead of printing again.
  if (finished_) return error_;
  finished_ = true;
  if (error_ != 0) return error_;
  std::vector<std::string> argv = printerCommand();
  if (argv[0].find('/') == std::string::npos) {
    auto found = findOnPath(argv[0]);
    if (!found) return error_ = ENOENT;
    argv[0] = *found;
  }
  // The writes left the offset at the end; without the rewind the spooler would find nothing to
  // read.
  if (::lseek(fd_, 0, SEEK_SET) != 0) return error_ = errno;
  int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ProcessResult r = runProcess(argv, {fd_, quiet, quiet});
  if (quiet >= 0) ::close(quiet);
  if (r.startError != 0) return error_ = ENOENT;
  if (r.exitStatus != 0) return error_ = EIO;
  return 0;
}

int printBytes(std::string_view bytes) {
  PrintJob job;
  if (int error = job.write(bytes)) return error;
  return job.finish();
}

}  // namespace tobrix::dos
