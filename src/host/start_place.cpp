/*
 * Turns a path given on the command line into the current drive and folder. A folder needs only a
 * change of working directory and a reload of the drives. An image is first mapped to a drive
 * letter, then searched for its catalogue, and only after that are the DOS folder and the default
 * drive set, since both rest on the mapping. The mapping lives in the TOBRIX_DRIVES environment
 * variable and in the DosFileSystem singleton, and it stays in place when a later step fails.
 */
#include "host/start_place.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include "host/disc_images.h"
#include "host/dos_file_system.h"
#include "text/ascii.h"

namespace tobrix::host {

namespace {

constexpr int kDriveD = 3;
// How far down an image the catalogue is looked for, and how many folders
// at most: a disc keeps it near the top.
constexpr std::size_t kSearchDepth = 8;
constexpr std::size_t kSearchFolders = 4096;

// Only joins text: "." and ".." stay until realpath resolves them. In "/home/u" the path "a.iso"
// gives "/home/u/a.iso"; in "/" no second slash is added.
std::string absolutePath(const std::string& path) {
  char buffer[PATH_MAX];
  if (!path.empty() && path[0] == '/') return path;
  std::string cwd = ::getcwd(buffer, sizeof buffer) ? buffer : "/";
  return cwd + (cwd.ends_with('/') ? "" : "/") + path;
}

// The letter TOBRIX_DRIVES gives the image already, or D:.
int letterFor(const struct stat& image) {
  const DosFileSystem& fs = DosFileSystem::instance();
  for (int d = 0; d < kDriveCount; ++d) {
    std::optional<std::string> root = fs.driveRoot(d);
    struct stat st;
    // Device and inode identify the file, so another spelling of the path or a link to the image
    // still matches. Drive C is passed over, and the lowest matching letter wins.
    if (d != kDriveC && root && ::stat(root->c_str(), &st) == 0 && st.st_dev == image.st_dev &&
        st.st_ino == image.st_ino)
      return d;
  }
  return kDriveD;
}

// TOBRIX_DRIVES with `letter` mapped to `path`, replacing what it had.
void mapDrive(int letter, const std::string& path) {
  std::string value;
  if (const char* old = std::getenv("TOBRIX_DRIVES")) {
    std::string_view rest = old;
    while (!rest.empty()) {
      std::size_t cut = rest.find(';');
      std::string_view entry = rest.substr(0, cut);
      rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
      // Compares the first letter in either case: for letter 3 and path /x.iso, "C=/a;d=/b"
      // becomes "C=/a;D=/x.iso". Empty entries are dropped too.
      if (entry.empty() || upperAscii(entry[0]) == 'A' + letter) continue;
      value += std::string(entry) + ";";
    }
  }
  value += std::string(1, static_cast<char>('A' + letter)) + "=" + path;
  ::setenv("TOBRIX_DRIVES", value.c_str(), 1);
  DosFileSystem::instance().reload();
}

bool holdsCatalogue(const std::vector<ImageEntry>& entries) {
  for (const ImageEntry& e : entries)
    if (!e.isDirectory && sameIgnoringAsciiCase(e.name, "TOBRIX.DBF")) return true;
  return false;
}

std::string dosPath(char letter, const std::vector<std::string>& parts) {
  std::string text = std::string(1, letter) + ":\\";
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? "\\" : "") + parts[i];
  return text;
}

}  // namespace

bool isStartPath(std::string_view word) {
  if (word.empty() || word.starts_with("-")) return false;
  if (word[0] == '/' && word.find('/', 1) == std::string_view::npos) return false;
  struct stat st;
  // Copied because stat needs a terminated string, which a string_view does not promise. A link
  // counts as what it points to; devices and pipes are refused.
  return ::stat(std::string(word).c_str(), &st) == 0 &&
         (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode));
}

std::string missingStartPath(std::string_view word) {
  if (word.empty() || word.starts_with("-") || word.find('/') == std::string_view::npos)
    return {};
  if (word[0] == '/' && word.find('/', 1) == std::string_view::npos) return {};
  struct stat st;
  if (::stat(std::string(word).c_str(), &st) == 0) return {};
  return std::string(word) + ": " + std::strerror(errno);
}

std::string goToStartPath(const std::string& given) {
  std::string path = absolutePath(given);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return given + ": " + std::strerror(errno);
  DosFileSystem& fs = DosFileSystem::instance();
  if (S_ISDIR(st.st_mode)) {
    if (::chdir(path.c_str()) != 0) return given + ": " + std::strerror(errno);
    fs.reload();
    return {};
  }
  if (!S_ISREG(st.st_mode)) return given + " is neither a folder nor a disc image";
  // One image, one name: "./SHARE.ISO", "../cd/SHARE.ISO" and the full path
  // are the same drive and the same program's directory, as a folder is
  // known by where it lies.
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    path = real;
    ::free(real);
  }

  const int letter = letterFor(st);
  mapDrive(letter, path);
  std::optional<ImageLocation> where = imageLocation(path);
  if (!where || !where->image) {
    std::string detail;
    int error = 0;
    // Opened again only to get the reason, which goes into detail.
    IsoImage::open(path, error, &detail);
    return given + " is not a readable disc image (" + detail + ")";
  }

  // The catalogue: the root's, else the one folder below that holds one.
  std::vector<std::vector<std::string>> found;
  // The empty path is the root. Taking from the front and adding at the back lists shallower
  // folders first, so the root comes before the others.
  std::deque<std::vector<std::string>> folders{{}};
  std::size_t visited = 0;
  while (!folders.empty() && visited++ < kSearchFolders) {
    std::vector<std::string> folder = std::move(folders.front());
    folders.pop_front();
    int error = 0;
    const std::vector<ImageEntry>* entries = where->image->list(folder, error);
    if (!entries) continue;  // a loop or a damaged folder is passed over
    if (holdsCatalogue(*entries)) {
      found.push_back(folder);
      // A catalogue in the root settles it, whatever lies deeper. After one found further down the
      // search goes on through the other folders, so that a second can be reported.
      if (folder.empty()) break;
      continue;
    }
    // A folder eight names deep is still listed, but nothing below it is queued.
    if (folder.size() >= kSearchDepth) continue;
    for (const ImageEntry& e : *entries) {
      if (!e.isDirectory) continue;
      folders.push_back(folder);
      folders.back().push_back(e.name);
    }
  }
  const char driveLetter = static_cast<char>('A' + letter);
  if (found.empty()) return given + " holds no catalogue (TOBRIX.DBF)";
  if (found.size() > 1 && !found.front().empty()) {
    std::string list;
    for (const auto& f : found) list += (list.empty() ? "" : ", ") + dosPath(driveLetter, f);
    return given + " holds more than one catalogue (" + list + ")";
  }
  const std::string folder = dosPath(driveLetter, found.front());
  if (int error = fs.changeDirectory(folder)) return folder + ": " + std::strerror(error);
  if (!fs.setDefaultDrive(letter)) return given + ": cannot make it the current drive";
  return {};
}

}  // namespace tobrix::host
