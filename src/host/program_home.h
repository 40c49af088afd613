#pragma once

#include <optional>
#include <string>

namespace tobrix::dos {

// The program's directory: the folder that holds what the program writes
// and keeps for a catalogue (index files, DEFAULT.MEM, the supplement, the
// listings and exports, the work folder $.TMP).
//
// Started through a link in the catalogue folder, as a catalogue on disc is
// set up, it is that folder: the folder of the path the program was started
// by, links not followed, when it holds the very TOBRIX.DBF the program
// opens. A program started from anywhere else (installed in a bin folder,
// or from the build folder) takes a folder of the user's for the catalogue
// instead, the first of:
//   1. TOBRIX_HOME, when it is set;
//   2. the catalogue folder itself, when the user may write there (a folder
//      with no write permission at all counts as read-only, for root too);
//   3. $XDG_DATA_HOME/tobrix/NAME (~/.local/share/tobrix/NAME), NAME made
//      from the catalogue folder's path, one folder per catalogue.
// In cases 1 and 3 the folder may serve another catalogue: a note in it
// (CATALOG.ID) says whose index files it holds, and index files of another
// catalogue are thrown away, to be built anew.

enum class HomeSource { ProgramFolder, TobrixHome, CatalogueFolder, DataHome };

struct ProgramHome {
  std::string folder;  // absolute host path, no trailing "/" (but "/" itself)
  HomeSource source = HomeSource::ProgramFolder;
};

// What the choice reads from the environment; unset variables are empty.
struct HomeEnvironment {
  std::optional<std::string> tobrixHome;   // TOBRIX_HOME
  std::optional<std::string> xdgDataHome;  // XDG_DATA_HOME
  std::optional<std::string> home;         // HOME
  static HomeEnvironment fromProcess();
};

struct HomeChoice {
  std::optional<ProgramHome> home;
  std::string error;  // why there is none, for the user
};

// The program's directory for a program whose own folder is `programFolder`
// (absolute, links not followed) started in `catalogueFolder` (absolute).
// Creates nothing.
HomeChoice chooseProgramHome(const std::string& programFolder, const std::string& catalogueFolder,
                             const HomeEnvironment& env);

// The name of the folder under $XDG_DATA_HOME/tobrix for a catalogue folder:
// its path with separators and unusual bytes as "_", cut to a sensible
// length, then "-" and a hash of the whole path, so that no two folders
// share one and no name is "." or "..".
std::string dataHomeName(const std::string& catalogueFolder);

// Makes the chosen folder (and its parents) when it is missing, and makes
// sure the index files in it are this catalogue's. Returns an error text,
// empty when the folder is ready.
std::string prepareProgramHome(const ProgramHome& home, const std::string& catalogueFolder);

// The name of the note that says whose index files a shared folder holds.
inline constexpr const char* kCatalogueNote = "CATALOG.ID";

}  // namespace tobrix::dos
