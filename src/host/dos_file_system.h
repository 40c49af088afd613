#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/ascii.h"

namespace tobrix::host {

// Drive numbers as DOS counts them for "select drive": 0 = A:, 2 = C:, 25 = Z:.
inline constexpr int kDriveCount = 26;
inline constexpr int kDriveC = 2;

// The character devices a DOS name can stand for, in any directory ("NUL",
// "prn", "C:\X\NUL"). Only the bare name counts: a host disc may well hold a
// con.c or nul.txt that must stay reachable.
enum class Device { None, Nul, Printer, Console };

// One entry of a directory listing.
struct DirEntry {
  std::string name;      // the name as the host has it
  std::string hostPath;  // directory + "/" + name
  std::uint64_t size = 0;
  std::time_t modified = 0;
  bool isDirectory = false;
};

// The DOS view of the host's file system: drive letters, a current directory
// per drive, and names resolved without regard to case. Everything in the
// program that names a file goes through here.
//
// Drives: C: is the host's root "/"; TOBRIX_DRIVES adds further letters
// ("A=/media/floppy;D=/mnt/cdrom"), each a folder or an ISO 9660 disc image
// ("D=/discs/SHARE.ISO"); a letter not mapped names no drive. The
// default drive at start is the one whose root is the longest prefix of the
// working directory (C: when no other drive holds it). The default drive's
// current directory is the process's working directory; every other drive
// keeps its own, starting at its root, and so does a disc image made the
// default drive, since no process can stand in one.
//
// Names: a drive letter or none, either separator in any mix, "." and "..",
// any case. A name without a drive is taken on the default drive; one with a
// leading separator starts at that drive's root (and, off drive C:, falls back
// to the host's root when the drive has nothing of that name, so a typed
// /MEDIA/CD still means the host's /media/cd). Each component matches the
// host's name exactly first, then without regard to ASCII case.
// What is wrong with TOBRIX_DRIVES for the user, empty when nothing: an
// entry of a letter and "=" whose folder or image is not a full path would
// name no drive, and every name on that drive would then be missing.
std::string drivesSettingTrouble();

class DosFileSystem {
 public:
  static DosFileSystem& instance();

  // Reads TOBRIX_DRIVES and the working directory again and resets every
  // drive's current directory. For start-up and tests.
  void reload();

  // The host path of an existing file or directory named by a DOS name
  // (drive letter, backslashes, any case) or a host path, with either
  // separator in any mix. An exact match is preferred over a case variant.
  // Empty when nothing of that name exists.
  std::optional<std::string> findExisting(std::string_view name) const;

  // The host path at which to create `name`: the existing file whose name
  // differs only in case, when there is one (so it is replaced), else the
  // name in its resolved directory. Empty when the directory does not exist.
  std::optional<std::string> pathForCreate(std::string_view name) const;

  // The host path for creating `name` in the host directory `hostDir`: an
  // entry differing only in case when there is one, else hostDir/name.
  static std::string entryForCreate(const std::string& hostDir, std::string_view name);

  // Whether the name is an existing ordinary file (not a directory).
  bool isFile(std::string_view name) const;
  // Whether the name is an existing character or block device (/dev/full,
  // NUL).
  bool isDevice(std::string_view name) const;
  // findExisting, but only when the name is a directory.
  std::optional<std::string> findDirectory(std::string_view name) const;

  // The device a name stands for, Device::None for an ordinary file name.
  static Device deviceOf(std::string_view name);

  // --- drives and current directories ---

  // The default drive, 0 = A:.
  int defaultDrive() const;
  // Makes `drive` the default; a drive that does not exist (or whose root is
  // gone) is ignored. Returns whether it changed.
  bool setDefaultDrive(int drive);
  // Whether the drive is mapped and its root is a directory.
  bool driveExists(int drive) const;
  // Whether the drive is a disc image (TOBRIX_DRIVES names a file): read in
  // place, never written. Its files' host paths lie below the image's path
  // (see host/disc_images.h).
  bool isImageDrive(int drive) const;
  // The host directory a drive's root stands for.
  std::optional<std::string> driveRoot(int drive) const;
  // The host path of a drive's current directory.
  std::optional<std::string> currentHostDirectory(int drive) const;
  // A drive's current directory relative to its root, DOS style: backslashes,
  // no leading or trailing one ("CAT\SUB"; "" for the root), in the host's
  // spelling, so that the name given back finds this directory and not a
  // sibling that differs in case.
  // Empty optional when the drive does not exist.
  std::optional<std::string> currentDirectory(int drive) const;

  // Changes the current directory of the drive the name gives (the default
  // drive when it gives none) without changing the default drive. Returns 0
  // or an errno value; on failure nothing changes.
  int changeDirectory(std::string_view name);
  // Creates a directory. Returns 0 or an errno value (EEXIST when anything of
  // that name, in any case, is there).
  int makeDirectory(std::string_view name) const;

  // The DOS form of a host path: the drive whose root is its longest prefix,
  // then the rest with backslashes, in the host's spelling
  // ("C:\work\cat\tobrix").
  // Relative host paths are taken against the working directory; symbolic
  // links are not resolved.
  std::string dosForm(std::string_view hostPath) const;

  // --- listings, space, copies ---

  // The entries of a directory matching the DOS wildcard pattern in the last
  // component of `pattern` ("C:\X\*.ZIP", "*.*", "READ??.*"), sorted by name.
  // Hidden host files (leading dot) are left out unless the pattern itself
  // begins with a dot. Entries "." and ".." never appear.
  std::vector<DirEntry> list(std::string_view pattern) const;

  // Free bytes on the file system holding the named directory or file.
  std::optional<std::uint64_t> freeSpace(std::string_view name) const;

 private:
  DosFileSystem();

  struct Resolved {
    int drive = -1;
    std::string root;                // host root of the drive, no trailing "/"
    std::vector<std::string> parts;  // components below the root, as typed
    std::size_t fixed = 0;           // leading parts that are host names already
  };
  // Splits a name into its drive and its components below the drive's root,
  // "." and ".." applied. Empty when the drive does not exist.
  std::optional<Resolved> resolveLexically(std::string_view name, bool hostRoot) const;
  std::optional<std::string> matchExisting(const Resolved& r, std::size_t count) const;
  std::optional<std::string> find(std::string_view name, std::size_t dropLast) const;
  int driveForHostPath(const std::string& absolute) const;

  std::array<std::optional<std::string>, kDriveCount> roots_;  // host root per drive
  std::array<std::string, kDriveCount> realRoots_;  // the root with links resolved, for getcwd()
  std::array<std::string, kDriveCount> current_;    // host dir of non-default drives and images
  std::array<bool, kDriveCount> images_{};          // the drive is a disc image
  mutable int default_ = kDriveC;
};

// DOS wildcard match of one file name against one pattern: '?' one character
// (or none at the end of the name or extension part), '*' any run; "*.*" every
// name, "*." the names without an extension. ASCII case does not matter.
bool matchesWildcard(std::string_view pattern, std::string_view name);

// Whether a name's last component holds a wildcard.
bool hasWildcard(std::string_view name);

// The last component of a DOS or host name ("C:\X\Y.TXT" -> "Y.TXT").
std::string_view baseName(std::string_view name);

// Whether a name can stand as one plain file name in a folder, so that it
// means that file and nothing else wherever it is used: not empty, not "."
// or "..", and no separator, drive colon, wildcard or control character.
bool isPlainFileName(std::string_view name);

}  // namespace tobrix::host
