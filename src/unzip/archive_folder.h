#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "unzip/byte_source.h"

namespace tobrix::unzip {

// Where the archives are: a folder of the host or of a disc image. Called
// from several threads at once.
class ArchiveFolder {
 public:
  virtual ~ArchiveFolder() = default;
  // The names of the files in the folder.
  virtual std::vector<std::string> names() const = 0;
  // Opens a file of the folder and hands its bytes to `use`; false with
  // `problem` set when it cannot be opened.
  virtual bool read(const std::string& name, const std::function<void(const ByteSource&)>& use,
                    std::string& problem) const = 0;
};

// A folder by its DOS or host name, on a drive of the host's file system or
// in a disc image the drive table names; empty when there is none.
std::unique_ptr<ArchiveFolder> hostFolder(const std::string& name);

}  // namespace tobrix::unzip
