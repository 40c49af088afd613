// The browser: `tobrix [/M]` in a catalogue folder, or `tobrix PATH [/M]` on a
// catalogue folder or a disc image.

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/korventa.h"
#include "dos/commands.h"
#include "dos/dos_functions.h"
#include "dos/program_home_hold.h"
#include "host/dos_file_system.h"
#include "host/process.h"
#include "host/program_home.h"
#include "host/spooler.h"
#include "host/start_place.h"
#include "runtime/lang/settings.h"
#include "runtime/screen/error_screen.h"
#include "runtime/terminals/ncurses_terminal.h"

namespace {

constexpr const char* kUsage =
    "Usage: tobrix [PATH] [/M]\n"
    "       tobrix --where [PATH] | --help | --version\n"
    "Browse the Tobrix Products Directory. The catalogue tables (TOBRIX.DBF,\n"
    "TOBRIX.DBT, DBTYPES.DBF) are opened in the current folder. The index files,\n"
    "DEFAULT.MEM, listings, exports and the work folder $.TMP go into the\n"
    "program's directory: the folder of the link tobrix was started by when that\n"
    "is the catalogue folder; otherwise TOBRIX_HOME when set, else the catalogue\n"
    "folder when it may be written, else $XDG_DATA_HOME/tobrix/NAME (default\n"
    "~/.local/share/tobrix/NAME), one folder per catalogue.\n"
    "\n"
    "  PATH        the catalogue folder, or an ISO 9660 disc image read in place\n"
    "              (drive D: unless TOBRIX_DRIVES gives it a letter; the catalogue\n"
    "              is its root or the one folder holding TOBRIX.DBF)\n"
    "  /M          monochrome colours (any word starting with /M, any case)\n"
    "  --where     print the program's directory for the current folder (or PATH)\n"
    "              and exit\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n"
    "Any other word starting with - is refused; the standard input must be a\n"
    "terminal, and with the standard output elsewhere the screen goes to it.\n"
    "\n"
    "Environment: TOBRIX_DRIVES maps drive letters to folders or disc images\n"
    "(\"A=/media/floppy;D=/mnt/cd;E=/discs/SHARE.ISO\"), C: being the root;\n"
    "COMSPEC names a command processor to use instead of the built-in one;\n"
    "TOBRIX_PRINTER is the print command, run with sh -c (default lp), given\n"
    "UTF-8 unless TOBRIX_PRINT_RAW=1; TOBRIX_CODEPAGE (437, 850, 852, 866)\n"
    "overrides the catalogue's code page; TOBRIX_UNPACK_LIMIT (bytes, or with K,\n"
    "M or G) bounds what an archive may unpack; NO_COLOR turns colours off, and\n"
    "TOBRIX_MOUSE=0 the mouse.\n";

std::string workingFolder() {
  const tobrix::host::DosFileSystem& fs = tobrix::host::DosFileSystem::instance();
  return fs.currentHostDirectory(fs.defaultDrive()).value_or("/");
}

std::string folderOf(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  return cut == std::string::npos || cut == 0 ? std::string("/") : path.substr(0, cut);
}

// Text from outside (folder names, settings, words typed) as it may reach
// the terminal: control characters shown as ^ and a letter, so that a
// folder's name cannot retitle or reprogram the terminal.
std::string visible(std::string_view text) { return tobrix::dos::displayName(text); }

// A path printed for a script stays as it is; on a terminal it is shown.
std::string forTerminal(const std::string& path, std::FILE* stream) {
  return ::isatty(fileno(stream)) ? visible(path) : path;
}

int refused(const std::string& trouble) {
  std::fprintf(stderr, "tobrix: %s\n", visible(trouble).c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // A PATH to start on is gone to first: everything after takes its
  // catalogue as the one it was started in. The other words stay.
  std::optional<std::string> dosWord;
  bool pathGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!pathGiven && tobrix::host::isStartPath(arg)) {
      pathGiven = true;
      if (const std::string trouble = tobrix::host::goToStartPath(argv[i]); !trouble.empty()) {
        std::fprintf(stderr, "tobrix: %s\n", trouble.c_str());
        return 2;
      }
    } else if (const std::string missing = tobrix::host::missingStartPath(arg); !missing.empty()) {
      // Not taken for a DOS word: the program would start on the catalogue
      // of the folder it is in rather than the one meant.
      return refused(missing);
    } else if (!dosWord && !arg.starts_with("-")) {
      dosWord = argv[i];
    }
  }

  // The program's directory, worked out before anything is started: --help
  // and --where tell it, and a folder that cannot be had is said plainly.
  const std::string catalogueFolder = workingFolder();
  const std::string programFile =
      tobrix::dos::programHostPath(argc > 0 && argv[0] ? argv[0] : "tobrix");
  const tobrix::host::HomeChoice choice = tobrix::host::chooseProgramHome(
      folderOf(programFile), catalogueFolder, tobrix::host::HomeEnvironment::fromProcess());

  // Words of our own begin with "-"; every other word is the DOS command
  // line's (/M), left to the program. A word with "-" we do not know, a
  // lone "-" too, is a mistake rather than a colour scheme.
  bool where = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      if (choice.noCatalogue)
        std::printf("\nThere is no catalogue here: %s holds no TOBRIX.DBF.\n",
                    forTerminal(catalogueFolder, stdout).c_str());
      else if (choice.home)
        std::printf("\nThe program's directory here: %s\n",
                    forTerminal(choice.home->folder, stdout).c_str());
      return 0;
    }
    if (arg == "--version") {
      std::puts("tobrix 0.1.0");
      return 0;
    }
    if (arg == "--where") {
      where = true;
      continue;
    }
    if (arg.starts_with("-")) {
      std::fprintf(stderr, "tobrix: unknown option %s (tobrix --help lists the options)\n",
                   visible(arg).c_str());
      return 2;
    }
  }

  if (choice.noCatalogue) {
    std::fprintf(stderr,
                 "tobrix: %s\n"
                 "Start tobrix in the catalogue's folder, or give the folder: tobrix PATH\n",
                 visible(choice.error).c_str());
    return 1;
  }
  if (!choice.home) return refused(choice.error);
  if (where) {
    std::puts(forTerminal(choice.home->folder, stdout).c_str());
    return 0;
  }
  // Settings that cannot be used stop the start before anything is made.
  for (const std::string& trouble :
       {tobrix::codePageSettingTrouble(), tobrix::unpackLimitSettingTrouble(),
        tobrix::host::drivesSettingTrouble()}) {
    if (!trouble.empty()) return refused(trouble);
  }
  // Made now, so that a folder that cannot be had is said before the screen
  // starts; what is in it waits until the program holds it.
  if (const std::string trouble = tobrix::host::makeProgramHome(*choice.home); !trouble.empty())
    return refused(trouble);
  tobrix::dos::setArgumentVector(argc, argv);
  if (choice.home->source != tobrix::host::HomeSource::ProgramFolder)
    tobrix::dos::setProgramDirectory(choice.home->folder);
  tobrix::dos::setProgramHome(*choice.home, catalogueFolder);
  tobrix::dos::registerDosFunctions();
  const int status = tobrix::runProgram([&] { tobrix::KORVENTA(dosWord); },
                                        [] { return std::make_unique<tobrix::NcursesTerminal>(); });
  // A signal that came while a command ran ends the program now, as it
  // would have at once: the command is gone, its work folder emptied and
  // the terminal given back.
  if (const int signal = tobrix::host::pendingEndingSignal()) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return 128 + signal;
  }
  // Said only now: on the program's screen it would go with the screen.
  std::fputs(tobrix::host::printerTrouble().c_str(), stderr);
  if (const auto inUse = tobrix::dos::programHomeInUse()) {
    std::fprintf(stderr, "tobrix: %s\n", visible(*inUse).c_str());
  } else if (const auto& failure = tobrix::startupOpenFailure()) {
    std::fprintf(stderr, "tobrix: %s %s in %s\n", visible(failure->file).c_str(),
                 failure->osError == ENOENT ? "was not found" : "could not be opened",
                 visible(failure->folder).c_str());
    if (failure->osError == ENOENT)
      std::fputs("Start tobrix in the folder that holds the catalogue (TOBRIX.DBF).\n", stderr);
  }
  return status;
}
