#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tobrix::dos {

// The printer device "PRN". Bytes written to it are gathered and handed to
// the print command when the job is finished, on its standard input: `lp`,
// or the shell command line in TOBRIX_PRINTER, run with `sh -c` as PAGER and
// its kin are ("lpr -P office", "cat > printed.txt"). The command runs in
// the folder the program was started from, so a relative name in it means
// what it means in the user's shell. Its own chatter is discarded so it
// cannot disturb the screen.
class PrintJob {
 public:
  PrintJob();
  ~PrintJob();
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  // Returns 0 or an errno value.
  int write(std::string_view bytes);
  // Runs the print command on what was written. Returns 0 when it took the
  // job; ENOENT when it could not be found or started, EIO when it failed.
  // The caller turns either into the printer error.
  int finish();

 private:
  int fd_ = -1;    // the gathered bytes
  int error_ = 0;  // first write error
  bool finished_ = false;
};

// The print command as run: {"/bin/sh", "-c", TOBRIX_PRINTER} when that
// holds more than blanks, else {"lp"}.
std::vector<std::string> printerCommand();

// Prints a whole text in one job. Returns as PrintJob::finish does.
int printBytes(std::string_view bytes);

// What went wrong with the last print job, worded for the user: which
// command could not be found or failed, and how to set TOBRIX_PRINTER. ""
// when the last job went through (or none was made). The program says it
// on the terminal once the screen is given back, where it can be read.
const std::string& printerTrouble();

}  // namespace tobrix::dos
