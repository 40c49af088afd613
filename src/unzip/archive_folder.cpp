#include "unzip/archive_folder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

namespace tobrix::unzip {

namespace {

class HostFolder : public ArchiveFolder {
 public:
  explicit HostFolder(std::string path) : path_(std::move(path)) {}
  std::vector<std::string> names() const override {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path_.c_str())) {
      while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st;
        if (name != "." && name != ".." && ::stat((path_ + "/" + name).c_str(), &st) == 0 &&
            S_ISREG(st.st_mode))
          names.push_back(name);
      }
      ::closedir(dir);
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
    use(file->whole());
    return true;
  }

 private:
  std::string path_;
};

}  // namespace

std::unique_ptr<ArchiveFolder> hostFolder(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  return std::make_unique<HostFolder>(path);
}

}  // namespace tobrix::unzip
