/*
 * Turns a file name into a host path by changing backslashes to slashes, so "DATA\X.DBF" becomes
 * "DATA/X.DBF"; whether it exists is then decided by stat, which follows links and accepts
 * directories as well as files.
 */
#include "dos/host/dos_file_system.h"

#include <sys/stat.h>

#include <algorithm>

namespace tobrix::dos {

// TODO(dos): drives, per-drive directories and case-blind resolution.
DosFileSystem& DosFileSystem::instance() {
  static DosFileSystem fs;
  return fs;
}

namespace {
std::string hostForm(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}
}  // namespace

std::optional<std::string> DosFileSystem::findExisting(std::string_view name) const {
  std::string path = hostForm(name);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return path;
}

std::optional<std::string> DosFileSystem::pathForCreate(std::string_view name) const {
  return hostForm(name);
}

}  // namespace tobrix::dos
