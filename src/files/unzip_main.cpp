// unzip ARCHIVE [options] [members]: the unpacker that sits beside tobrix.
//
// It takes its options anywhere on the line, before or after the archive,
// as the DOS unzip programs did ("unzip NAME.ZIP -o"), and unpacks with the
// system's Info-ZIP unzip. Every file lands directly in the current
// directory (or the one given with -d), whatever folder it had inside the
// archive, so the document list shows it and the clean-up removes it.
//
// The archive is unpacked into a hidden scratch folder first, and only its
// regular files are moved out by their bare names: no member can land
// outside the directory or leave a link behind, whatever names it carries.
//
// Options of our own: -o overwrite without asking, -n never overwrite
// (without either an existing file is kept and named), -q and -qq quieter,
// -d DIR the destination, -x NAMES members to leave out. Listing and testing
// (-l -v -t -z -Z -p -c) go straight to Info-ZIP; other option letters
// (-C -L -a ...) are passed on.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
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

void usage() {
  std::fprintf(stderr, "usage: unzip ARCHIVE[.ZIP] [-o|-n] [-q] [-d DIR] [MEMBERS] [-x NAMES]\n");
}

bool parse(int argc, char** argv, Request& r) {
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "-x") {
      for (++i; i < argc; ++i) r.excluded.push_back(argv[i]);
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
          case 'c': r.listing = true; [[fallthrough]];
          default: rest += c;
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

}  // namespace

int main(int argc, char** argv) {
  Request r;
  if (!parse(argc, argv, r)) {
    usage();
    return 10;
  }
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
    auto dir = DosFileSystem::instance().findDirectory(*r.destination);
    if (!dir) {
      std::fprintf(stderr, "unzip: no directory %s\n", r.destination->c_str());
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
