#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tobrix::host {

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
// (CATALOG.ID) says which catalogue its index files were built for, and
// index files of another catalogue are thrown away, to be built anew. A
// catalogue is told by what it is, not where it is (see catalogueIdentity),
// so another disc in the same drive is another catalogue. A folder that
// holds a catalogue table other than the one opened is never taken: its
// index files are that catalogue's own.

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
  std::string error;         // why there is none, for the user
  bool noCatalogue = false;  // the catalogue folder holds no TOBRIX.DBF at all
};

// The program's directory for a program whose own folder is `programFolder`
// (absolute, links not followed) started in `catalogueFolder` (absolute).
// Creates nothing. In a folder without a catalogue table, under any case,
// there is none (`noCatalogue`); a table that is there but cannot be read
// is left to the open, with its Retry prompt.
HomeChoice chooseProgramHome(const std::string& programFolder, const std::string& catalogueFolder,
                             const HomeEnvironment& env);

// The name of the folder under $XDG_DATA_HOME/tobrix for a catalogue folder:
// its path with separators and unusual bytes as "_", cut to a sensible
// length, then "-" and a hash of the whole path, so that no two folders
// share one and no name is "." or "..".
std::string dataHomeName(const std::string& catalogueFolder);

// Makes the chosen folder (and its parents) when it is missing. Returns an
// error text, empty when the folder is there to be written in.
std::string makeProgramHome(const ProgramHome& home);

// Makes sure the index files in a folder that may serve several catalogues
// are those of the catalogue in `catalogueFolder`: when the note names
// another (or is missing, or is not a note), they are deleted and the note
// written for this one. REQUIRES: the folder is held by this program (see
// host/folder_hold.h). Returns an error text, empty when all is well.
std::string claimIndexFiles(const ProgramHome& home, const std::string& catalogueFolder);

// After the program itself changed the catalogue (the start-up merge): the
// index files in the folder stay the catalogue's, so the note is written
// for what the catalogue is now. Nothing is deleted.
std::string noteCatalogueChanged(const ProgramHome& home, const std::string& catalogueFolder);

// What the catalogue in `catalogueFolder` is, as text, one line for each of
// its two tables (TOBRIX.DBF, DBTYPES.DBF): device, inode, size, times of
// modification and change, the header's record count and date, and sums of
// the first and last pages (for tables in a disc image, the image file's
// device, inode and times). Cheap at any size; no folder name in it.
std::string catalogueIdentity(const std::string& catalogueFolder);

// The name of the note that says whose index files a shared folder holds.
inline constexpr const char* kCatalogueNote = "CATALOG.ID";
// A note is a few lines; anything longer is not one.
inline constexpr std::size_t kCatalogueNoteLimit = 4096;

}  // namespace tobrix::host
