#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tobrix::dos {

// The DOS view of the host's file system: drive letters, a current directory
// per drive, and names resolved without regard to case. Everything in the
// program that names a file goes through here.
class DosFileSystem {
 public:
  static DosFileSystem& instance();

  // The host path of an existing file or directory named by a DOS name
  // (drive letter, backslashes, any case) or a host path, with either
  // separator in any mix. An exact match is preferred over a case variant.
  // Empty when nothing of that name exists.
  std::optional<std::string> findExisting(std::string_view name) const;

  // The host path at which to create `name`: the existing file whose name
  // differs only in case, when there is one (so it is replaced), else the
  // name in its resolved directory. Empty when the directory does not exist.
  std::optional<std::string> pathForCreate(std::string_view name) const;
};

}  // namespace tobrix::dos
