// The browser: `tobrix [/M]` in a catalogue folder.

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/korventa.h"
#include "dos/dos_functions.h"
#include "dos/host/spooler.h"
#include "runtime/screen/error_screen.h"

namespace {

constexpr const char* kUsage =
    "Usage: tobrix [/M]\n"
    "Browse the Tobrix Products Directory: the catalogue tables (TOBRIX.DBF,\n"
    "TOBRIX.DBT, DBTYPES.DBF) are opened in the current directory; index files,\n"
    "DEFAULT.MEM and reports live beside the program (or the link to it).\n"
    "\n"
    "  /M         monochrome colours (any word starting with /M, any case)\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Environment: TOBRIX_DRIVES maps drive letters to folders (\"A=/media/floppy;D=/mnt/cd\"),\n"
    "C: being the root; COMSPEC names a command processor to use instead of the\n"
    "built-in one; TOBRIX_PRINTER names the print command (default lp); NO_COLOR\n"
    "turns colours off.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("tobrix 0.1.0");
    return 0;
  }
  tobrix::dos::setArgumentVector(argc, argv);
  tobrix::dos::registerDosFunctions();
  std::optional<std::string> word;
  if (argc > 1) word = argv[1];
  const int status = tobrix::runProgram([&] { tobrix::KORVENTA(word); });
  // Said only now: on the program's screen it would go with the screen.
  std::fputs(tobrix::dos::printerTrouble().c_str(), stderr);
  return status;
}
