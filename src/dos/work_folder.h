#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "dos/file_services.h"

namespace tobrix::dos {

// One file of a work folder, by its own name there.
struct WorkFile {
  std::string name;
  std::uint64_t size = 0;
  std::time_t modified = 0;
};

// A folder the program unpacks into and empties again: a real directory
// directly in the current directory, held open from the moment it is
// checked, so that whatever its name comes to stand for later, everything
// done through this object happens in that very directory. Nothing in it
// is ever reached through a link, and its files are opened by their own
// names, never as DOS names (a file called NUL is that file). While it is
// open, a signal that ends the program (SIGTERM, SIGHUP) empties it too.
class WorkFolder {
 public:
  // The directory `name` in the current directory (the entry of that name
  // in any case), made when there is none. Empty when what is there is not
  // a real directory (a link, even one to a directory; a file; a device) or
  // cannot be written.
  static std::optional<WorkFolder> open(std::string_view name);

  WorkFolder(WorkFolder&& other) noexcept;
  WorkFolder& operator=(WorkFolder&& other) noexcept;
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  ~WorkFolder();

  // Whether the current directory is this folder.
  bool isCurrent() const;

  // Removes everything in it, hidden names and folders included. Links
  // are removed themselves, never followed. False when something stayed.
  bool empty() const;

  // Its ordinary files with plain names (see isPlainFileName), sorted by
  // name. `others` gets the names of every other entry: folders, links,
  // devices, names no DOS program could use.
  std::vector<WorkFile> files(std::vector<std::string>* others = nullptr) const;

  // Opens one of its ordinary files for reading.
  bool openFile(std::string_view name, ReadOnlyFile& file) const;

  // Copies one of its files to the printer device. A file that cannot be
  // opened is the open error, with its retry; a print command that does not
  // take the job is no error: what went wrong comes back, in lines for the
  // user (empty when it was printed).
  std::vector<std::string> print(
      std::string_view name, std::source_location where = std::source_location::current()) const;

 private:
  explicit WorkFolder(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace tobrix::dos
