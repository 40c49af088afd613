// The browser: `tobrix [/M]` in a catalogue folder.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/korventa.h"
#include "dos/dos_functions.h"
#include "host/spooler.h"
#include "runtime/screen/error_screen.h"
#include "runtime/terminals/ncurses_terminal.h"

namespace {

constexpr const char* kUsage =
    "Usage: tobrix [/M]\n"
    "Browse the Tobrix Products Directory: the catalogue tables (TOBRIX.DBF,\n"
    "TOBRIX.DBT, DBTYPES.DBF) are opened in the current directory; index files,\n"
    "DEFAULT.MEM and reports live beside the program (or the link to it).\n"
    "\n"
    "  /M          monochrome colours (any word starting with /M, any case)\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Environment: TOBRIX_DRIVES maps drive letters to folders\n"
    "(\"A=/media/floppy;D=/mnt/cd\"), C: being the root; COMSPEC names a command\n"
    "processor to use instead of the built-in one; TOBRIX_PRINTER names the print\n"
    "command (default lp); NO_COLOR turns colours off.\n";

}  // namespace

int main(int argc, char** argv) {
  // Words of our own begin with "--" (and -h); every other word is the DOS
  // command line's (/M), left to the program.
  for (int i = 1; i < argc; ++i) {
    // Every word is looked at before anything starts, so "/M --version" prints the version and
    // leaves without opening the terminal.
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::puts("tobrix 0.1.0");
      return 0;
    }
    // Only a double dash is refused here; a word such as "-x" passes through to the program.
    if (arg.starts_with("--")) {
      std::fprintf(stderr, "tobrix: unknown option %s (tobrix --help lists the options)\n",
                   argv[i]);
      return 2;
    }
  }
  // Must come before the program runs: KORVENTA takes its own folder from argument 0.
  tobrix::dos::setArgumentVector(argc, argv);
  tobrix::dos::registerDosFunctions();
  // Stays empty when no word was given, and KORVENTA then puts a blank in COLOR. Later words are
  // not passed to it.
  std::optional<std::string> word;
  if (argc > 1) word = argv[1];
  const int status = tobrix::runProgram([&] { tobrix::KORVENTA(word); },
                                        [] { return std::make_unique<tobrix::NcursesTerminal>(); });
  // Said only now: on the program's screen it would go with the screen.
  std::fputs(tobrix::dos::printerTrouble().c_str(), stderr);
  // Set only when a table could not be opened and the user declined to retry. ENOENT gives "was
  // not found" and the hint about the folder; another error, such as EACCES, gives "could not be
  // opened" without the hint, since the folder may well be the right one.
  if (const auto& failure = tobrix::startupOpenFailure()) {
    std::fprintf(stderr, "tobrix: %s %s in %s\n", failure->file.c_str(),
                 failure->osError == ENOENT ? "was not found" : "could not be opened",
                 failure->folder.c_str());
    if (failure->osError == ENOENT)
      std::fputs("Start tobrix in the folder that holds the catalogue (TOBRIX.DBF).\n", stderr);
  }
  return status;
}
