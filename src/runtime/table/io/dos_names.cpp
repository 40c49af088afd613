/*
 * Removes and looks up files by DOS name through DosFileSystem, and edits extensions and base
 * names purely as text. The text functions first find where the last component starts, so a dot in
 * a directory name is not taken for an extension.
 */
#include "runtime/table/io/dos_names.h"

#include <unistd.h>

#include "host/disc_images.h"
#include "host/dos_file_system.h"
#include "text/ascii.h"

namespace tobrix::table {

void removeFile(std::string_view name) {
  auto path = host::DosFileSystem::instance().findExisting(name);
  if (!path || host::isInDiscImage(*path)) return;
  ::unlink(path->c_str());
  syncDirectoryOf(*path);
}

bool fileExists(std::string_view name) { return host::DosFileSystem::instance().isFile(name); }

namespace {
std::size_t lastComponentStart(std::string_view name) {
  // The colon ends a drive prefix: "C:DATA" gives 2.
  auto pos = name.find_last_of("/\\:");
  return pos == std::string_view::npos ? 0 : pos + 1;
}
}  // namespace

std::string withDefaultExtension(std::string_view name, std::string_view extension) {
  std::string_view last = name.substr(lastComponentStart(name));
  // A bare trailing dot counts as an extension, so "DATA." comes back unchanged.
  if (last.find('.') != std::string_view::npos) return std::string(name);
  return std::string(name) + std::string(extension);
}

std::string withExtension(std::string_view name, std::string_view extension) {
  std::size_t start = lastComponentStart(name);
  std::size_t dot = name.substr(start).rfind('.');
  // `dot` counts from `start`: for "A.B/C.DBF" they are 1 and 4, and the stem is the first 5
  // characters, "A.B/C".
  std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, start + dot);
  return std::string(stem) + std::string(extension);
}

std::string baseNameUpper(std::string_view name) {
  std::string_view last = name.substr(lastComponentStart(name));
  // Cuts at the first dot, where withExtension cuts at the last: "a.b.dbf" gives "A".
  last = last.substr(0, last.find('.'));
  return upperAscii(last);
}

}  // namespace tobrix::table
