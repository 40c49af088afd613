/*
 * Lists and opens the files of one directory through the host layer, which also resolves the
 * folder's name. Only the path is kept, so each call looks at the directory afresh and shares no
 * changing state with others.
 */
#include "unzip/archive_folder.h"

#include <cstring>

#include "host/disc_images.h"
#include "host/dos_file_system.h"

namespace tobrix::unzip {

namespace {

class HostFolder : public ArchiveFolder {
 public:
  explicit HostFolder(std::string path) : path_(std::move(path)) {}
  std::vector<std::string> names() const override {
    std::vector<std::string> names;
    std::vector<host::NamedStatus> entries;
    if (host::listDirectory(path_, entries) != 0) return names;
    for (host::NamedStatus& e : entries) {
      // The status is fetched only if the listing lacks it; an entry whose status cannot be had is
      // left out.
      if (!e.statusKnown && host::statPath(path_ + "/" + e.name, e.status) != 0) continue;
      if (e.status.isRegular) names.push_back(std::move(e.name));
    }
    return names;
  }
  bool read(const std::string& name, const std::function<void(const ByteSource&)>& use,
            std::string& problem) const override {
    int error = 0;
    auto file = OpenFile::open(path_ + "/" + name, &error);
    if (!file) {
      problem = std::string("cannot be read: ") + std::strerror(error);
      return false;
    }
    // The source borrows the descriptor that `file` closes on return, so `use` must not keep it.
    use(file->whole());
    return true;
  }

 private:
  std::string path_;
};

}  // namespace

std::unique_ptr<ArchiveFolder> hostFolder(const std::string& name) {
  auto path = host::DosFileSystem::instance().findDirectory(name);
  if (!path) return nullptr;
  return std::make_unique<HostFolder>(*path);
}

}  // namespace tobrix::unzip
