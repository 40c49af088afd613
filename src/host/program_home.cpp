#include "host/program_home.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/disc_images.h"
#include "host/dos_file_system.h"
#include "text/ascii.h"

namespace tobrix::dos {

namespace {

constexpr const char* kCatalogueTable = "TOBRIX.DBF";
constexpr const char* kIndexFiles[] = {"NAME.NTX",    "VENDOR.NTX",  "LIBNAME.NTX", "TYPE.NTX",
                                       "RELDATE.NTX", "ADDDATE.NTX", "DBTYPES.NTX", "TEMP.NTX"};
// Enough of the path to tell a folder by its name; the hash tells it apart.
constexpr std::size_t kNameLength = 80;

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::string joined(const std::string& folder, std::string_view name) {
  return folder == "/" ? "/" + std::string(name) : folder + "/" + std::string(name);
}

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// "." components go; ".." stays, for through a link it is not the parent.
std::string absolute(const std::string& path, const std::string& base) {
  std::string result = path.starts_with('/') ? path : joined(base, path);
  for (std::size_t at; (at = result.find("/./")) != std::string::npos;) result.erase(at, 2);
  if (result.ends_with("/.")) result.resize(result.size() - 2);
  return result.empty() ? std::string("/") : withoutTrailingSlash(result);
}

// The entries of a folder named `name` in any case, the exact name first.
std::vector<std::string> entriesNamed(const std::string& folder, std::string_view name) {
  std::vector<std::string> found;
  if (imageLocation(folder)) {
    std::vector<NamedStatus> entries;
    listDirectory(folder, entries);
    for (const NamedStatus& e : entries) {
      if (e.name == name)
        found.insert(found.begin(), joined(folder, e.name));
      else if (sameIgnoringAsciiCase(e.name, name))
        found.push_back(joined(folder, e.name));
    }
    return found;
  }
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entryName = entry->d_name;
    if (entryName == name) {
      found.insert(found.begin(), joined(folder, entryName));
    } else if (sameIgnoringAsciiCase(entryName, name)) {
      found.push_back(joined(folder, entryName));
    }
  }
  ::closedir(dir);
  return found;
}

struct FileId {
  dev_t device;
  ino_t inode;
  bool operator==(const FileId&) const = default;
};

// The image a path lies in, as a file of the host.
std::optional<struct stat> imageFileOf(const std::string& path) {
  for (std::string image = path; image.size() > 1; image.resize(image.rfind('/'))) {
    struct stat st {};
    if (::stat(image.c_str(), &st) == 0) {
      if (S_ISREG(st.st_mode) && imageLocation(image)) return st;
      return std::nullopt;
    }
    if (image.rfind('/') == std::string::npos) break;
  }
  return std::nullopt;
}

std::optional<FileId> catalogueTableIn(const std::string& folder) {
  const std::vector<std::string> tables = entriesNamed(folder, kCatalogueTable);
  if (tables.empty()) return std::nullopt;
  // A table in a disc image is no file of the host: the image stands for it.
  if (imageLocation(tables.front())) {
    std::optional<struct stat> image = imageFileOf(tables.front());
    if (!image) return std::nullopt;
    return FileId{image->st_dev, image->st_ino};
  }
  struct stat st {};
  if (::stat(tables.front().c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// Whose index files a folder holds, as its note says: the catalogue
// folder's path; for a catalogue in a disc image also the image's size and
// time of change, so that another image under the same name is another
// catalogue.
std::string catalogueIdentity(const std::string& catalogueFolder) {
  std::string owner = withoutTrailingSlash(catalogueFolder) + "\n";
  if (std::optional<struct stat> image = imageFileOf(catalogueFolder)) {
    char line[96];
    std::snprintf(line, sizeof line, "image %lld bytes, changed %lld.%09ld\n",
                  static_cast<long long>(image->st_size),
                  static_cast<long long>(image->st_mtim.tv_sec), image->st_mtim.tv_nsec);
    owner += line;
  }
  return owner;
}

bool sameFolder(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder the user may create files in. A folder without a single write
// permission bit is one its owner marked read-only (a copied disc), and the
// program leaves it alone even when it runs as root.
bool writableFolder(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  return ::access(path.c_str(), W_OK | X_OK) == 0;
}

std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

int makeFolders(const std::string& path, mode_t mode) {
  if (isDirectory(path)) return 0;
  const std::size_t cut = path.rfind('/');
  if (cut != std::string::npos && cut > 0) {
    if (int error = makeFolders(path.substr(0, cut), mode)) return error;
  }
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return errno;
  return isDirectory(path) ? 0 : ENOTDIR;
}

// C:\TOBRIX, D:TOBRIX or TOBRIX\HOME: a DOS name where a host path belongs,
// which would make a folder of that literal name.
bool dosFormPath(std::string_view path) {
  const bool drive = path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == ':';
  return drive || path.find('\\') != std::string_view::npos;
}

std::string dosFormTrouble(const char* variable, const std::string& value) {
  return std::string(variable) + "=" + value +
         " is a DOS name; give the folder as a path, such as /home/me/tobrix";
}

std::optional<std::string> readNote(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace

HomeEnvironment HomeEnvironment::fromProcess() {
  return {variable("TOBRIX_HOME"), variable("XDG_DATA_HOME"), variable("HOME")};
}

std::string dataHomeName(const std::string& catalogueFolder) {
  std::string name;
  for (unsigned char c : catalogueFolder) {
    if (name.size() == kNameLength) break;
    const bool plain = isAsciiLetter(static_cast<char>(c)) || isAsciiDigit(static_cast<char>(c)) ||
                       c == '.' || c == '-' || c == '+' || c == ',' || c == '=' || c == '@';
    name += plain ? static_cast<char>(c) : '_';
  }
  while (name.starts_with('_')) name.erase(0, 1);
  char hash[24];
  std::snprintf(hash, sizeof hash, "-%016llx",
                static_cast<unsigned long long>(fnv1a(catalogueFolder)));
  return name + hash;
}

HomeChoice chooseProgramHome(const std::string& programFolder, const std::string& catalogueFolder,
                             const HomeEnvironment& env) {
  const std::string program = withoutTrailingSlash(programFolder);
  const std::string catalogue = withoutTrailingSlash(catalogueFolder);
  const std::optional<FileId> opened = catalogueTableIn(catalogue);
  // Without a catalogue here the start ends at the open; nothing to choose.
  if (!opened || catalogueTableIn(program) == opened)
    return {ProgramHome{program, HomeSource::ProgramFolder}, {}};
  if (env.tobrixHome) {
    if (dosFormPath(*env.tobrixHome))
      return {std::nullopt, dosFormTrouble("TOBRIX_HOME", *env.tobrixHome)};
    const std::string home = absolute(*env.tobrixHome, catalogue);
    // TOBRIX_HOME naming the catalogue folder itself is the catalogue's own.
    if (sameFolder(home, catalogue))
      return {ProgramHome{catalogue, HomeSource::CatalogueFolder}, {}};
    return {ProgramHome{home, HomeSource::TobrixHome}, {}};
  }
  if (writableFolder(catalogue)) return {ProgramHome{catalogue, HomeSource::CatalogueFolder}, {}};
  // Relative values are not for us, as the XDG base directory rules say.
  std::string data;
  if (env.xdgDataHome && dosFormPath(*env.xdgDataHome))
    return {std::nullopt, dosFormTrouble("XDG_DATA_HOME", *env.xdgDataHome)};
  if (env.xdgDataHome && env.xdgDataHome->starts_with('/')) {
    data = withoutTrailingSlash(*env.xdgDataHome);
  } else if (env.home && env.home->starts_with('/')) {
    data = joined(withoutTrailingSlash(*env.home), ".local/share");
  } else {
    return {std::nullopt, "the catalogue folder " + catalogue +
                              " is read-only and neither XDG_DATA_HOME nor HOME names a folder "
                              "for the index files; set TOBRIX_HOME to one"};
  }
  return {
      ProgramHome{joined(joined(data, "tobrix"), dataHomeName(catalogue)), HomeSource::DataHome},
      {}};
}

std::string prepareProgramHome(const ProgramHome& home, const std::string& catalogueFolder) {
  if (home.source == HomeSource::ProgramFolder || home.source == HomeSource::CatalogueFolder)
    return {};
  const mode_t mode = home.source == HomeSource::DataHome ? 0700 : 0777;
  if (int error = makeFolders(home.folder, mode))
    return "cannot make the folder " + home.folder + ": " + std::strerror(error);
  if (!writableFolder(home.folder)) return "cannot write in the folder " + home.folder;

  const std::string owner = catalogueIdentity(catalogueFolder);
  const std::vector<std::string> notes = entriesNamed(home.folder, kCatalogueNote);
  const std::string notePath = notes.empty() ? joined(home.folder, kCatalogueNote) : notes.front();
  if (readNote(notePath) == owner) return {};
  for (const char* index : kIndexFiles) {
    for (const std::string& path : entriesNamed(home.folder, index)) {
      if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return "cannot remove " + path +
               ", the index of another catalogue: " + std::strerror(errno);
    }
  }
  std::ofstream out(notePath, std::ios::binary | std::ios::trunc);
  out << owner;
  out.close();
  if (!out) return "cannot write " + notePath;
  return {};
}

}  // namespace tobrix::dos
