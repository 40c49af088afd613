#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/code_page.h"

namespace tobrix::host {

// The printer device "PRN". Bytes written to it are gathered and handed to
// the print command when the job is finished, on its standard input: `lp`,
// or the shell command line in TOBRIX_PRINTER, run with `sh -c` as PAGER and
// its kin are ("lpr -P office", "cat > printed.txt"). The command runs in
// the folder the program was started from, so a relative name in it means
// what it means in the user's shell. What it says is kept from the screen,
// and shown only when it fails.
//
// The print command gets text as lp and CUPS take it: UTF-8 from the
// catalogue's code page, line feeds for the DOS line breaks, and nothing from
// a Ctrl-Z on (DOS's end of a text file). With TOBRIX_PRINT_RAW=1 it gets
// the bytes unchanged, for a printer of the DOS days on a raw queue or
// device.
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
  // Either way printerTrouble() says why.
  int finish();

 private:
  int put(std::string_view bytes);

  int fd_ = -1;    // the gathered bytes, as the print command gets them
  int error_ = 0;  // first write error
  bool finished_ = false;
  bool raw_ = false;
  bool carriageReturn_ = false;  // a CR held back: a LF may follow it
  bool ended_ = false;           // a Ctrl-Z was met
  std::string converted_;
};

// The code page the printed text is in: the catalogue's, once it is known.
void setPrintCodePage(CodePage page);

// The print command as run: {"/bin/sh", "-c", TOBRIX_PRINTER} when that
// holds more than blanks, else {"lp"}.
std::vector<std::string> printerCommand();

// Prints a whole text in one job. Returns as PrintJob::finish does.
int printBytes(std::string_view bytes);

// What went wrong with the last print job, worded for the user, in lines:
// which command could not be found, could not run or failed (its exit
// status and the last of what it said), then how to set TOBRIX_PRINTER.
// Empty when the last job went through (or none was made).
const std::vector<std::string>& printerTroubleLines();
// The same as one text for the standard error, begun with "tobrix: ", a
// line each; "" when there is nothing to say.
std::string printerTrouble();
// Forgets the trouble, once it has been shown.
void clearPrinterTrouble();

}  // namespace tobrix::host
