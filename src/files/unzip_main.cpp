// unzip ARCHIVE [options] [members]: the unpacker that sits beside tobrix.
//
// It takes its options anywhere on the line, before or after the archive,
// as the DOS unzip programs did ("unzip NAME.ZIP -o"), and unpacks with the
// system's Info-ZIP unzip. Every file lands directly in the current
// directory (or the one given with -d, which must lie inside it), whatever
// folder it had inside the archive, so the document list shows it and the
// clean-up removes it.
//
// The archive is unpacked into a hidden scratch folder first, and only its
// regular files are moved out by their bare names: no member can land
// outside the directory or leave a link behind, whatever names it carries.
// Archive names and command lines come from catalogues and discs, so only
// options that cannot widen where files are written are taken; any other
// (-: and -^ above all, which let Info-ZIP write "../" and control
// characters) is refused, and Info-ZIP's own option variables are cleared.
//
// Options of our own: -o overwrite without asking, -n never overwrite
// (without either an existing file is kept and named), -q and -qq quieter,
// -d DIR the destination, -x NAMES members to leave out. Listing and testing
// (-l -v -t -z -Z -p -c) go straight to Info-ZIP; so do the harmless
// conversions -a -b -C -D -L -s -U -V -W.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/host/dos_file_system.h"
#include "dos/host/file_copy.h"
#include "dos/host/process.h"

namespace {

using tobrix::dos::DosFileSystem;

struct Request {
  std::optional<std::string> archive;
  std::vector<std::string> members;
  std::vector<std::string> excluded;
  std::vector<std::string> passOptions;  // for Info-ZIP, cleared of our own letters
  std::vector<std::string> allOptions;   // as given, for the listing modes
  std::optional<std::string> destination;
  bool overwrite = false;
  bool never = false;
  int quiet = 0;
  bool listing = false;
};

// Option letters passed on to Info-ZIP besides the listing ones: none of them
// writes anywhere but the scratch folder or the standard output, in unzip's
// mode or zipinfo's.
constexpr std::string_view kHarmlessLetters = "abCDLsUVW12hm";

void usage() {
  std::fprintf(stderr, "usage: unzip ARCHIVE[.ZIP] [-o|-n] [-q] [-d DIR] [MEMBERS] [-x NAMES]\n");
}

// False with `refused` set when the line asks for something not allowed;
// false alone when it names no archive.
bool parse(int argc, char** argv, Request& r, std::string& refused) {
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "-x") {
      for (++i; i < argc; ++i) {
        // Info-ZIP reads options even after the names to leave out.
        if (argv[i][0] == '-') {
          refused = argv[i];
          return false;
        }
        r.excluded.push_back(argv[i]);
      }
      break;
    }
    if (word == "-d") {
      if (++i == argc) return false;
      r.destination = argv[i];
      continue;
    }
    if (word.size() > 1 && word[0] == '-') {
      r.allOptions.push_back(word);
      std::string rest;
      for (char c : word.substr(1)) {
        switch (c) {
          case 'o': r.overwrite = true; break;
          case 'n': r.never = true; break;
          case 'q': ++r.quiet; break;
          case 'j': break;  // always so
          case 'l':
          case 'v':
          case 't':
          case 'z':
          case 'Z':
          case 'p':
          case 'c':
            r.listing = true;
            rest += c;
            break;
          default:
            if (kHarmlessLetters.find(c) == std::string_view::npos) {
              refused = word;
              return false;
            }
            rest += c;
        }
      }
      if (!rest.empty()) r.passOptions.push_back("-" + rest);
      continue;
    }
    if (!r.archive)
      r.archive = word;
    else
      r.members.push_back(word);
  }
  return r.archive.has_value();
}

// The system's Info-ZIP unzip; never this program itself, which may well be
// first on PATH under the same name.
std::optional<std::string> infoZip() {
  for (const char* candidate : {"/usr/bin/unzip", "/bin/unzip", "/usr/local/bin/unzip"}) {
    if (tobrix::dos::isExecutableFile(candidate) &&
        !tobrix::dos::sameFile(candidate, "/proc/self/exe"))
      return std::string(candidate);
  }
  return std::nullopt;
}

// The archive by its DOS or host name, in any case, ".ZIP" added when the
// name alone finds nothing.
std::optional<std::string> findArchive(const std::string& name) {
  const DosFileSystem& fs = DosFileSystem::instance();
  for (const std::string& candidate : {name, name + ".ZIP"}) {
    auto found = fs.findExisting(candidate);
    struct stat st;
    if (found && ::stat(found->c_str(), &st) == 0 && S_ISREG(st.st_mode)) return found;
  }
  return std::nullopt;
}

// Whether a file found in the scratch folder may be moved out: a plain file
// with no other name, below the folder by real directories only, so that
// nothing a member name or a link brought in reaches the destination.
bool safeToMove(const std::filesystem::path& staging, const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  fs::path relative = file.lexically_relative(staging);
  if (relative.empty() || relative.is_absolute()) return false;
  fs::path at = staging;
  struct stat st;
  for (auto part = relative.begin(); part != relative.end(); ++part) {
    if (*part == ".." || *part == "." || part->empty()) return false;
    at /= *part;
    if (::lstat(at.c_str(), &st) != 0) return false;
    const bool last = std::next(part) == relative.end();
    if (!last && !S_ISDIR(st.st_mode)) return false;
  }
  return S_ISREG(st.st_mode) && st.st_nlink == 1;
}

int moveOut(const std::string& staging, const std::string& destination, const Request& r) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(staging, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_symlink(ec)) continue;
    // A folder stored without permissions must still be walked and removed.
    if (it->is_directory(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    if (it->is_regular_file(ec)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  int status = ec ? 2 : 0;
  for (const fs::path& file : files) {
    std::string name = file.filename().string();
    if (!safeToMove(staging, file)) {
      std::fprintf(stderr, "unzip: %s: not a plain file of the archive; left out\n", name.c_str());
      status = std::max(status, 1);
      continue;
    }
    std::string target = DosFileSystem::entryForCreate(destination, name);
    struct stat st;
    bool exists = ::lstat(target.c_str(), &st) == 0;
    if (exists && !r.overwrite) {
      if (r.never) continue;
      if (r.quiet < 2) std::printf("%s exists; not replaced (-o replaces)\n", name.c_str());
      status = std::max(status, 1);
      continue;
    }
    if (exists && S_ISDIR(st.st_mode)) {
      std::fprintf(stderr, "unzip: %s: a directory of that name is in the way\n", name.c_str());
      status = std::max(status, 1);
      continue;
    }
    if (::rename(file.c_str(), target.c_str()) != 0) {
      std::fprintf(stderr, "unzip: %s: %s\n", name.c_str(), std::strerror(errno));
      status = 2;
      continue;
    }
    if (r.quiet == 0) std::printf("  inflating: %s\n", name.c_str());
  }
  return status;
}

// The destination named with -d, when it is the current directory or one
// below it: the unpacker writes nowhere else.
std::optional<std::string> destinationInside(const std::string& name) {
  auto dir = DosFileSystem::instance().findDirectory(name);
  if (!dir) return std::nullopt;
  char* here = ::realpath(".", nullptr);
  char* there = ::realpath(dir->c_str(), nullptr);
  std::optional<std::string> inside;
  if (here && there) {
    std::string h = here, t = there;
    if (t == h || t.starts_with(h == "/" ? h : h + "/")) inside = t;
  }
  std::free(here);
  std::free(there);
  return inside;
}

}  // namespace

int main(int argc, char** argv) {
  Request r;
  std::string refused;
  if (!parse(argc, argv, r, refused)) {
    if (!refused.empty()) {
      std::fprintf(stderr, "unzip: option %s not allowed\n", refused.c_str());
    } else {
      usage();
    }
    return 10;
  }
  // Info-ZIP takes further options from these; none may reach it unchecked.
  for (const char* variable : {"UNZIP", "UNZIPOPT", "ZIPINFO", "ZIPINFOOPT"}) ::unsetenv(variable);
  auto unzip = infoZip();
  if (!unzip) {
    std::fprintf(stderr, "unzip: the system's unzip (Info-ZIP) is not installed\n");
    return 127;
  }
  auto archive = findArchive(*r.archive);
  if (!archive) {
    std::fprintf(stderr, "unzip: cannot find %s\n", r.archive->c_str());
    return 9;
  }

  std::vector<std::string> command{*unzip};
  if (r.listing) {
    command.insert(command.end(), r.allOptions.begin(), r.allOptions.end());
    command.push_back(*archive);
    command.insert(command.end(), r.members.begin(), r.members.end());
    if (!r.excluded.empty()) {
      command.push_back("-x");
      command.insert(command.end(), r.excluded.begin(), r.excluded.end());
    }
    return tobrix::dos::runProcess(command).exitStatus;
  }

  std::string destination = ".";
  if (r.destination) {
    auto dir = destinationInside(*r.destination);
    if (!dir) {
      std::fprintf(stderr, "unzip: no directory %s here\n", r.destination->c_str());
      return 10;
    }
    destination = *dir;
  }
  std::string staging = destination + "/.unzip-XXXXXX";
  if (::mkdtemp(staging.data()) == nullptr) {
    std::fprintf(stderr, "unzip: cannot unpack here: %s\n", std::strerror(errno));
    return 50;
  }

  if (r.quiet == 0) std::printf("Archive:  %s\n", archive->c_str());
  command.insert(command.end(), {"-qq", "-o"});
  command.insert(command.end(), r.passOptions.begin(), r.passOptions.end());
  command.push_back(*archive);
  command.insert(command.end(), r.members.begin(), r.members.end());
  if (!r.excluded.empty()) {
    command.push_back("-x");
    command.insert(command.end(), r.excluded.begin(), r.excluded.end());
  }
  command.insert(command.end(), {"-d", staging});
  tobrix::dos::ProcessResult unpacked = tobrix::dos::runProcess(command);

  int moved = moveOut(staging, destination, r);
  std::error_code ec;
  std::filesystem::remove_all(staging, ec);
  if (unpacked.startError != 0) {
    std::fprintf(stderr, "unzip: cannot run %s: %s\n", unzip->c_str(),
                 std::strerror(unpacked.startError));
    return 127;
  }
  return unpacked.exitStatus != 0 ? unpacked.exitStatus : moved;
}
