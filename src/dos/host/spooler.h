#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tobrix::dos {

// The printer device "PRN". Bytes written to it are gathered and handed to
// the system's print spooler when the job is finished: `lp`, or the command
// named by TOBRIX_PRINTER (split into words, never given to a shell). The
// spooler's own chatter is discarded so it cannot disturb the screen.
class PrintJob {
 public:
  PrintJob();
  ~PrintJob();
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  // Returns 0 or an errno value.
  int write(std::string_view bytes);
  // Runs the spooler on what was written. Returns 0 when it took the job;
  // ENOENT when it could not be started, EIO when it failed. The caller
  // turns either into the printer error.
  int finish();

 private:
  int fd_ = -1;    // the gathered bytes
  int error_ = 0;  // first write error
  bool finished_ = false;
};

// The spooler's command line: TOBRIX_PRINTER's words, or "lp".
std::vector<std::string> printerCommand();

// Prints a whole text in one job. Returns as PrintJob::finish does.
int printBytes(std::string_view bytes);

}  // namespace tobrix::dos
