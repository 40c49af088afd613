#pragma once

#include <optional>
#include <string>

namespace tobrix::host {

// The kinds of program that hold a folder, so that one that finds it in use
// can say by what.
enum class FolderUser {
  Browser = 1,    // tobrix, for its whole run in its program's directory
  IndexTool = 2,  // tobrix-db, while it writes index files there
};

// The words for a kind of program in a message: "tobrix, the browser".
std::string folderUserName(FolderUser user);

// A program's hold on a folder it keeps its files in (the program's
// directory with its index files, DEFAULT.MEM and $.TMP), against every
// other program: no two programs hold one folder at a time.
//
// Locks of the tables' kind (fcntl open file description locks, so they
// work between processes and on network file systems and go with the
// program), on the folder itself: a folder cannot be opened for writing, so
// each holder takes a read lock on one byte that says its kind, then asks
// whether anyone else holds any lock there. Two programs that come at the
// same moment may both see the other and both step back; never do both get
// in. A file system without locks gives the hold without a lock.
class FolderHold {
 public:
  FolderHold() = default;
  ~FolderHold() { release(); }
  FolderHold(const FolderHold&) = delete;
  FolderHold& operator=(const FolderHold&) = delete;

  // Takes the folder at `path` for this program. 0 when held; the DOS
  // sharing violation (32, kSharingViolation) when another program holds
  // it, with `holder` its kind when that can be told; else the errno.
  int take(const std::string& path, FolderUser user, std::optional<FolderUser>& holder);
  void release();
  bool held() const { return held_; }

 private:
  int fd_ = -1;        // the folder, open while held (-1 when held without a lock)
  bool held_ = false;  // taken and not yet let go
};

}  // namespace tobrix::host
