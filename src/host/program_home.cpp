#include "host/program_home.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/data_file.h"
#include "host/disc_images.h"
#include "host/dos_file_system.h"
#include "host/replacing_file.h"
#include "text/ascii.h"

namespace tobrix::host {

namespace {

constexpr const char* kCatalogueTable = "TOBRIX.DBF";
constexpr const char* kTypeTable = "DBTYPES.DBF";
constexpr const char* kNoteHead = "catalogue ";
// The pages at each end of a table whose sums go into its identity.
constexpr std::size_t kIdentityPage = 4096;
constexpr const char* kIndexFiles[] = {"NAME.NTX",    "VENDOR.NTX",  "LIBNAME.NTX", "TYPE.NTX",
                                       "RELDATE.NTX", "ADDDATE.NTX", "DBTYPES.NTX", "TEMP.NTX"};
// Enough of the path to tell a folder by its name; the hash tells it apart.
constexpr std::size_t kNameLength = 80;

// A variable set to nothing counts as unset, so callers need no check for an empty value.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::string joined(const std::string& folder, std::string_view name) {
  // The root already ends in its slash; adding another would give "//name".
  return folder == "/" ? "/" + std::string(name) : folder + "/" + std::string(name);
}

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// "." components go; ".." stays, for through a link it is not the parent.
std::string absolute(const std::string& path, const std::string& base) {
  std::string result = path.starts_with('/') ? path : joined(base, path);
  // Two characters go at a time and the search starts over, so runs of dots vanish too: "/a/././b"
  // becomes "/a/./b", then "/a/b". A lone "/." shrinks to nothing below and comes back as "/".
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

// Device and inode together identify a file whatever path or link led to it; an inode number alone
// may recur on another file system.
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
  // Creating an entry in a folder takes search permission as well as write permission.
  return ::access(path.c_str(), W_OK | X_OK) == 0;
}

// FNV-1a in 64 bits. The value becomes part of folder names on disc, so a change to it would send
// each catalogue to a new data folder and leave the old one behind.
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
  // Parents are made first. The recursion ends at a folder that exists, or at a path whose one
  // slash is the leading one.
  if (cut != std::string::npos && cut > 0) {
    if (int error = makeFolders(path.substr(0, cut), mode)) return error;
  }
  // EEXIST may mean that another process made the folder in between, or that a plain file has the
  // name; the last check tells these apart.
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

bool sharedHome(const ProgramHome& home) {
  return home.source == HomeSource::TobrixHome || home.source == HomeSource::DataHome;
}

std::string notePathIn(const std::string& folder) {
  const std::vector<std::string> notes = entriesNamed(folder, kCatalogueNote);
  return notes.empty() ? joined(folder, kCatalogueNote) : notes.front();
}

// The note is data: read only as a regular file of its own (a link is not
// followed, a pipe not waited on) of at most kCatalogueNoteLimit bytes.
// Anything else is no note.
std::optional<std::string> readNote(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> note;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uint64_t>(st.st_size) <= kCatalogueNoteLimit) {
    std::string text(kCatalogueNoteLimit + 1, '\0');
    std::size_t got = 0;
    for (;;) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
      if (got == text.size()) break;
    }
    // Grown past the limit since the look at its size: not a note either.
    if (got <= kCatalogueNoteLimit) note = text.substr(0, got);
  }
  ::close(fd);
  return note;
}

// The note's first line names the catalogue folder, for whoever reads it;
// the catalogue is told by the rest.
std::optional<std::string> noteIdentity(const std::string& path) {
  const std::optional<std::string> note = readNote(path);
  if (!note || !note->starts_with(kNoteHead)) return std::nullopt;
  const std::size_t end = note->find('\n');
  if (end == std::string::npos) return std::nullopt;
  return note->substr(end + 1);
}

std::string noteRefusal(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  return "cannot write the note " + path +
         ": it is not a file (a folder, a pipe or a device); the program keeps in it which "
         "catalogue the index files there belong to";
}

std::string writeNote(const std::string& path, const std::string& catalogueFolder,
                      const std::string& identity) {
  std::string folderLine = withoutTrailingSlash(catalogueFolder);
  for (char& c : folderLine) {
    if (c == '\n') c = '?';
  }
  ReplacingFile note;
  int error = note.open(path, false);
  if (error == 0) error = note.write(kNoteHead + folderLine + "\n" + identity);
  if (error == 0) error = note.commit();
  if (error == EISDIR || error == EINVAL) return noteRefusal(path);
  if (error != 0) return "cannot write " + path + ": " + std::strerror(error);
  return {};
}

// One table's line of the identity: how the file system knows it, what its
// header says, and sums of its first and last pages, which a table of the
// same size and times from another disc would not share. A table in a disc
// image is known by the image's file and read through it.
std::string tableIdentity(const std::string& folder, const char* name) {
  const std::vector<std::string> tables = entriesNamed(folder, name);
  const std::string none = std::string(name) + " none\n";
  if (tables.empty()) return none;
  FileLayout layout;
  int error = 0;
  int fd = -1;
  if (std::optional<ImageLocation> where = imageLocation(tables.front())) {
    if (where->image) fd = openInImage(*where, false, layout, error);
  } else {
    fd = openDataFile(tables.front(), O_RDONLY, error);
  }
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    return none;
  }
  const std::uint64_t size = sizeLaidOut(fd, layout);
  unsigned char header[8] = {};
  const bool headed = readLaidOut(fd, layout, 0, header, sizeof header) == sizeof header;
  std::string page(kIdentityPage, '\0');
  const auto pageSum = [&](std::uint64_t at) {
    return fnv1a(
        std::string_view(page.data(), readLaidOut(fd, layout, at, page.data(), page.size())));
  };
  const std::uint64_t firstSum = pageSum(0);
  const std::uint64_t lastSum = pageSum(size > kIdentityPage ? size - kIdentityPage : 0);
  ::close(fd);
  const unsigned long records = headed ? static_cast<unsigned long>(header[4]) |
                                             static_cast<unsigned long>(header[5]) << 8 |
                                             static_cast<unsigned long>(header[6]) << 16 |
                                             static_cast<unsigned long>(header[7]) << 24
                                       : 0;
  char text[320];
  std::snprintf(
      text, sizeof text,
      " device %llu inode %llu size %llu modified %lld.%09ld changed %lld.%09ld "
      "records %lu updated %u-%u-%u first %016llx last %016llx\n",
      static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
      static_cast<unsigned long long>(size), static_cast<long long>(st.st_mtim.tv_sec),
      st.st_mtim.tv_nsec, static_cast<long long>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec, records,
      unsigned{header[1]}, unsigned{header[2]}, unsigned{header[3]},
      static_cast<unsigned long long>(firstSum), static_cast<unsigned long long>(lastSum));
  return name + std::string(text);
}

}  // namespace

HomeEnvironment HomeEnvironment::fromProcess() {
  return {variable("TOBRIX_HOME"), variable("XDG_DATA_HOME"), variable("HOME")};
}

// "/mnt/cd rom" becomes "_mnt_cd_rom", loses its leading "_" and ends as "mnt_cd_rom-" with 16 hex
// digits. The hash covers the untouched path, so "/a b" and "/a_b" share the readable part but
// differ in the hash. The result has at most 80 + 17 characters.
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
  if (entriesNamed(catalogue, kCatalogueTable).empty())
    return {std::nullopt, std::string("no catalogue (") + kCatalogueTable + ") in " + catalogue,
            true};
  const std::optional<FileId> opened = catalogueTableIn(catalogue);
  // A table that cannot be looked at is left to the open and its prompt.
  if (!opened || catalogueTableIn(program) == opened)
    return {ProgramHome{program, HomeSource::ProgramFolder}, {}};
  std::optional<ProgramHome> chosen;
  if (env.tobrixHome) {
    if (dosFormPath(*env.tobrixHome))
      return {std::nullopt, dosFormTrouble("TOBRIX_HOME", *env.tobrixHome)};
    const std::string home = absolute(*env.tobrixHome, catalogue);
    // TOBRIX_HOME naming the catalogue folder itself is the catalogue's own.
    if (sameFolder(home, catalogue))
      return {ProgramHome{catalogue, HomeSource::CatalogueFolder}, {}};
    chosen = ProgramHome{home, HomeSource::TobrixHome};
  } else if (writableFolder(catalogue)) {
    return {ProgramHome{catalogue, HomeSource::CatalogueFolder}, {}};
  } else {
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
    chosen =
        ProgramHome{joined(joined(data, "tobrix"), dataHomeName(catalogue)), HomeSource::DataHome};
  }
  // Another catalogue's folder: its index files are its own, not ours to
  // replace.
  if (!entriesNamed(chosen->folder, kCatalogueTable).empty() &&
      catalogueTableIn(chosen->folder) != opened) {
    const std::string what =
        chosen->source == HomeSource::TobrixHome ? "TOBRIX_HOME names " : "the folder ";
    return {std::nullopt, what + chosen->folder +
                              ", which holds a catalogue of its own (TOBRIX.DBF); the index "
                              "files there are that catalogue's. Set TOBRIX_HOME to a folder "
                              "of its own for this catalogue"};
  }
  return {chosen, {}};
}

std::string makeProgramHome(const ProgramHome& home) {
  if (!sharedHome(home)) return {};
  const mode_t mode = home.source == HomeSource::DataHome ? 0700 : 0777;
  if (int error = makeFolders(home.folder, mode))
    return "cannot make the folder " + home.folder + ": " + std::strerror(error);
  if (!writableFolder(home.folder)) return "cannot write in the folder " + home.folder;
  return {};
}

std::string catalogueIdentity(const std::string& catalogueFolder) {
  const std::string folder = withoutTrailingSlash(catalogueFolder);
  return tableIdentity(folder, kCatalogueTable) + tableIdentity(folder, kTypeTable);
}

std::string claimIndexFiles(const ProgramHome& home, const std::string& catalogueFolder) {
  if (!sharedHome(home)) return {};
  const std::string notePath = notePathIn(home.folder);
  const std::string identity = catalogueIdentity(catalogueFolder);
  if (noteIdentity(notePath) == identity) return {};
  // Something that is not a file cannot be made a note: refused before
  // anything is deleted for it.
  if (std::string trouble = noteRefusal(notePath); !trouble.empty()) return trouble;
  for (const char* index : kIndexFiles) {
    for (const std::string& path : entriesNamed(home.folder, index)) {
      if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return "cannot remove " + path +
               ", the index of another catalogue: " + std::strerror(errno);
    }
  }
  // The note only once the index files are gone: cut short in between, the
  // next start finds no index file the note would pass off as this one's.
  return writeNote(notePath, catalogueFolder, identity);
}

std::string noteCatalogueChanged(const ProgramHome& home, const std::string& catalogueFolder) {
  if (!sharedHome(home)) return {};
  const std::string notePath = notePathIn(home.folder);
  const std::string identity = catalogueIdentity(catalogueFolder);
  if (noteIdentity(notePath) == identity) return {};
  return writeNote(notePath, catalogueFolder, identity);
}

}  // namespace tobrix::host
