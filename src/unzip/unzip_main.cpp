// unzip ARCHIVE [options] [members]: the unpacker that sits beside tobrix.
//
// It takes its options anywhere on the line, before or after the archive,
// as the DOS unzip programs did ("unzip NAME.ZIP -o"), and unpacks with the
// system's Info-ZIP unzip. Every file lands directly in the current
// directory (or the one given with -d, which must lie inside it), whatever
// folder it had inside the archive, so the document list shows it and the
// clean-up removes it.
//
// Info-ZIP takes no paths (-j). Into a directory that holds something
// already, the archive is unpacked into a hidden scratch folder first, and
// only its regular files are moved out by their bare names; an empty
// directory gets the files straight away, and what is not a whole plain
// file is removed again. Either way no member can land outside the
// directory or leave a link behind, whatever names it carries.
// Archive names and command lines come from catalogues and discs, so only
// options that cannot widen where files are written are taken; any other
// (-: and -^ above all, which let Info-ZIP write "../" and control
// characters) is refused, and Info-ZIP's own option variables are cleared.
//
// Info-ZIP never asks anything: it runs without a terminal and reads no
// input, so an encrypted member is skipped (and named) instead of waiting
// for a password, and a full disc stops it instead of waiting for an
// answer. What an archive may unpack is bounded: the sizes its directory
// declares are checked before anything is unpacked, and Info-ZIP is
// stopped once it has written more. The bound is the free space less a
// margin, or TOBRIX_UNPACK_LIMIT (bytes, or with K, M or G) when that is
// smaller. A file that did not come out at the size its member declares
// (cut short by the bound or a full disc) is not moved out.
//
// Everything left out is named on the standard output, one line each:
// "<reason>: <name>", after the lines of the unpacking itself.
//
// Options of our own: -o overwrite without asking, -n never overwrite
// (without either an existing file is kept and named), -q and -qq quieter,
// -d DIR the destination, -x NAMES members to leave out. Listing and testing
// (-l -v -t -z -Z -p -c) go straight to Info-ZIP; so do the harmless
// conversions -a -b -C -D -L -s -U -V -W.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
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
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/dos_file_system.h"
#include "host/file_copy.h"
#include "host/process.h"
#include "text/ascii.h"

extern char** environ;

namespace {

using tobrix::dos::DosFileSystem;

// A name as it may be shown: control characters as '?'.
std::string shown(std::string_view name) {
  std::string text(name);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return text;
}

// One line of what was left out and why.
void note(std::string_view reason, std::string_view name) {
  std::printf("%.*s: %s\n", static_cast<int>(reason.size()), reason.data(), shown(name).c_str());
}

// --- the archive's own directory ---

struct Member {
  std::string name;  // as stored
  std::uint64_t size = 0;
  bool encrypted = false;
  bool folder = false;
};

std::uint32_t get16(const unsigned char* p) { return p[0] | p[1] << 8; }
std::uint32_t get32(const unsigned char* p) {
  return get16(p) | static_cast<std::uint32_t>(get16(p + 2)) << 16;
}
std::uint64_t get64(const unsigned char* p) {
  return get32(p) | static_cast<std::uint64_t>(get32(p + 4)) << 32;
}

bool readAt(int fd, std::uint64_t at, std::size_t size, std::vector<unsigned char>& into) {
  into.resize(size);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, into.data() + done, size - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The members the archive's central directory lists, with the sizes they
// declare; empty when it cannot be read (Info-ZIP then has its say).
std::optional<std::vector<Member>> readMembers(const std::string& archive) {
  int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size < 22) return std::nullopt;
  const std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t tail = std::min<std::uint64_t>(fileSize, 22 + 65535 + 20);
  std::vector<unsigned char> buf;
  if (!readAt(fd, fileSize - tail, tail, buf)) return std::nullopt;
  std::size_t end = std::string::npos;
  for (std::size_t i = tail - 22 + 1; i-- > 0;)
    if (get32(&buf[i]) == 0x06054b50) {
      end = i;
      break;
    }
  if (end == std::string::npos) return std::nullopt;
  const std::uint64_t endAt = fileSize - tail + end;
  std::uint64_t count = get16(&buf[end + 10]);
  std::uint64_t dirSize = get32(&buf[end + 12]);
  std::uint64_t dirEnd = endAt;
  if ((count == 0xffff || dirSize == 0xffffffff) && end >= 20 &&
      get32(&buf[end - 20]) == 0x07064b50) {
    std::vector<unsigned char> record;
    const std::uint64_t at = get64(&buf[end - 20 + 8]);
    if (!readAt(fd, at, 56, record) || get32(record.data()) != 0x06064b50) return std::nullopt;
    count = get64(&record[32]);
    dirSize = get64(&record[40]);
    dirEnd = at;
  }
  // Measured back from its end, so data put in front of the archive (a
  // self-extracting stub) does not matter.
  if (dirSize > dirEnd || dirSize > (std::uint64_t{1} << 31)) return std::nullopt;
  std::vector<unsigned char> dir;
  if (!readAt(fd, dirEnd - dirSize, dirSize, dir)) return std::nullopt;
  std::vector<Member> members;
  std::size_t at = 0;
  while (members.size() < count && at + 46 <= dir.size() && get32(&dir[at]) == 0x02014b50) {
    const unsigned char* e = &dir[at];
    const std::size_t nameLength = get16(e + 28), extraLength = get16(e + 30),
                      commentLength = get16(e + 32);
    if (at + 46 + nameLength + extraLength + commentLength > dir.size()) break;
    Member m;
    m.name.assign(reinterpret_cast<const char*>(e + 46), nameLength);
    m.encrypted = (get16(e + 8) & 1) != 0;
    m.size = get32(e + 24);
    m.folder = !m.name.empty() && (m.name.back() == '/' || m.name.back() == '\\');
    if (m.size == 0xffffffff) {
      // The real size is in the ZIP64 extra field, first of its values.
      const unsigned char* x = e + 46 + nameLength;
      for (std::size_t i = 0; i + 4 <= extraLength;) {
        const std::size_t id = get16(x + i), length = get16(x + i + 2);
        if (id == 1 && length >= 8 && i + 4 + length <= extraLength) m.size = get64(x + i + 4);
        i += 4 + length;
      }
    }
    members.push_back(std::move(m));
    at += 46 + nameLength + extraLength + commentLength;
  }
  return members;
}

// --- the bound ---

// Bytes of the limit's text ("500000", "64K", "2G"); empty when it is none.
std::optional<std::uint64_t> parseSize(const char* text) {
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  unsigned long long n = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || text[0] == '-') return std::nullopt;
  int shift = 0;
  switch (*end) {
    case '\0': break;
    case 'k': case 'K': shift = 10; ++end; break;
    case 'm': case 'M': shift = 20; ++end; break;
    case 'g': case 'G': shift = 30; ++end; break;
    default: return std::nullopt;
  }
  if (*end != '\0' || (shift && n > (~0ull >> shift))) return std::nullopt;
  return static_cast<std::uint64_t>(n) << shift;
}

std::optional<std::uint64_t> freeBytes(const std::string& dir) {
  struct statvfs vfs;
  if (::statvfs(dir.c_str(), &vfs) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

// What may be unpacked into `dir`: the free space less a margin (4 MB and a
// sixteenth of it), or the user's limit when that is smaller.
std::uint64_t unpackLimit(const std::string& dir) {
  std::uint64_t limit = ~std::uint64_t{0};
  if (auto free = freeBytes(dir)) {
    const std::uint64_t margin = (std::uint64_t{4} << 20) + *free / 16;
    limit = *free > margin ? *free - margin : 0;
  }
  if (auto own = parseSize(std::getenv("TOBRIX_UNPACK_LIMIT"))) limit = std::min(limit, *own);
  return limit;
}

std::string bytesText(std::uint64_t n) {
  if (n >= (std::uint64_t{10} << 30)) return std::to_string(n >> 30) + " GB";
  if (n >= (std::uint64_t{10} << 20)) return std::to_string(n >> 20) + " MB";
  if (n >= (std::uint64_t{10} << 10)) return std::to_string(n >> 10) + " KB";
  return std::to_string(n) + " bytes";
}

// --- running Info-ZIP ---

struct Unpacked {
  int startError = 0;
  int exitStatus = 0;
  bool overLimit = false;  // stopped by us
};

// Runs Info-ZIP with no terminal and no input, in a session of its own, no
// file it writes larger than `limit`, and stops it when the file system
// holding `dir` has lost more than `limit` bytes since it started.
Unpacked runBounded(const std::vector<std::string>& argv, const std::string& dir,
                    std::uint64_t limit, bool showOutput) {
  Unpacked result;
  const std::optional<std::uint64_t> freeAtStart = freeBytes(dir);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int errorPipe[2];
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
    result.startError = errno;
    return result;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    result.startError = errno;
    ::close(errorPipe[0]);
    ::close(errorPipe[1]);
    return result;
  }
  if (pid == 0) {
    ::setsid();
    int nothing = ::open("/dev/null", O_RDWR);
    ::dup2(nothing, 0);
    if (!showOutput) {
      ::dup2(nothing, 1);
      ::dup2(nothing, 2);
    }
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM}) ::signal(sig, SIG_DFL);
    rlimit size{};
    size.rlim_cur = size.rlim_max =
        limit >= static_cast<std::uint64_t>(RLIM_INFINITY) ? RLIM_INFINITY : limit;
    ::setrlimit(RLIMIT_FSIZE, &size);
    ::execve(args[0], args.data(), environ);
    int error = errno;
    (void)!::write(errorPipe[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(errorPipe[1]);
  int error = 0;
  if (::read(errorPipe[0], &error, sizeof error) == sizeof error) result.startError = error;
  ::close(errorPipe[0]);

  int status = 0;
  const timespec pause{0, 10'000'000};
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      status = 0;
      break;
    }
    if (!result.overLimit && freeAtStart) {
      auto now = freeBytes(dir);
      if (now && *now < *freeAtStart && *freeAtStart - *now > limit) {
        result.overLimit = true;
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
      }
    }
    ::nanosleep(&pause, nullptr);
  }
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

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
// nothing a member name or a link brought in reaches the destination. Its
// status when it may.
std::optional<struct stat> safeToMove(const std::filesystem::path& staging,
                                      const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  fs::path relative = file.lexically_relative(staging);
  if (relative.empty() || relative.is_absolute()) return std::nullopt;
  fs::path at = staging;
  struct stat st;
  for (auto part = relative.begin(); part != relative.end(); ++part) {
    if (*part == ".." || *part == "." || part->empty()) return std::nullopt;
    at /= *part;
    if (::lstat(at.c_str(), &st) != 0) return std::nullopt;
    const bool last = std::next(part) == relative.end();
    if (!last && !S_ISDIR(st.st_mode)) return std::nullopt;
  }
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1) return std::nullopt;
  return st;
}

// The destination's names, read once for the whole move: a file moved out
// replaces an entry whose name differs only in case, as DOS would.
class Destination {
 public:
  explicit Destination(const std::string& dir) : dir_(dir) {
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir, ec);
         !ec && it != std::filesystem::end(it); it.increment(ec)) {
      std::error_code typeError;
      add(it->path().filename().string(), it->is_directory(typeError) && !it->is_symlink(typeError));
    }
  }
  struct Target {
    std::string path;
    bool exists = false;
    bool folder = false;
  };
  // Where a file of this name goes, and what is there now.
  Target target(const std::string& name) const {
    auto found = entries_.find(name);
    if (found == entries_.end()) {
      auto variant = byCase_.find(tobrix::upperAscii(name));
      if (variant != byCase_.end()) found = entries_.find(variant->second);
    }
    if (found == entries_.end()) return {dir_ + "/" + name};
    return {dir_ + "/" + found->first, true, found->second};
  }
  bool empty() const { return entries_.empty(); }
  void add(const std::string& name, bool folder = false) {
    entries_[name] = folder;
    auto [at, fresh] = byCase_.emplace(tobrix::upperAscii(name), name);
    if (!fresh && name < at->second) at->second = name;
  }

 private:
  std::string dir_;
  std::unordered_map<std::string, bool> entries_;        // name: whether a folder
  std::unordered_map<std::string, std::string> byCase_;  // the first in byte order
};

// The sizes the members declare, by the last part of their names.
using DeclaredSizes = std::unordered_map<std::string, std::vector<std::uint64_t>>;

DeclaredSizes declaredSizes(const std::vector<Member>& members) {
  DeclaredSizes sizes;
  for (const Member& m : members) {
    if (m.folder || m.encrypted) continue;
    std::string_view name = m.name;
    std::size_t slash = name.find_last_of('/');
    std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    sizes[std::string(last)].push_back(m.size);
    // An archive made on DOS has its backslashes taken as separators.
    std::size_t back = last.find_last_of('\\');
    if (back != std::string_view::npos) sizes[std::string(last.substr(back + 1))].push_back(m.size);
  }
  return sizes;
}

int moveOut(const std::string& staging, const std::string& destination, const Request& r,
            const DeclaredSizes& declared) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::vector<std::string> others;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(staging, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_symlink(ec)) {
      others.push_back(it->path().filename().string());
      continue;
    }
    // A folder stored without permissions must still be walked and removed.
    if (it->is_directory(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
      continue;
    }
    if (it->is_regular_file(ec))
      files.push_back(it->path());
    else
      others.push_back(it->path().filename().string());
  }
  std::sort(files.begin(), files.end());
  std::sort(others.begin(), others.end());
  int status = ec ? 2 : 0;
  for (const std::string& name : others) {
    note("not a plain file, left out", name);
    status = std::max(status, 1);
  }
  Destination in(destination);
  for (const fs::path& file : files) {
    std::string name = file.filename().string();
    if (!tobrix::dos::isPlainFileName(name)) {
      note("not a plain file name, left out", name);
      status = std::max(status, 1);
      continue;
    }
    const std::optional<struct stat> st = safeToMove(staging, file);
    if (!st) {
      note("not a plain file, left out", name);
      status = std::max(status, 1);
      continue;
    }
    if (auto sizes = declared.find(name); sizes != declared.end()) {
      const std::uint64_t size = static_cast<std::uint64_t>(st->st_size);
      if (std::find(sizes->second.begin(), sizes->second.end(), size) == sizes->second.end()) {
        const bool shorter = std::all_of(sizes->second.begin(), sizes->second.end(),
                                         [size](std::uint64_t d) { return size < d; });
        note(shorter ? "cut short, left out" : "not the size the archive gives, left out", name);
        status = std::max(status, 2);
        continue;
      }
    }
    const Destination::Target target = in.target(name);
    const bool exists = target.exists;
    if (exists && !r.overwrite) {
      if (r.never) continue;
      if (r.quiet < 2) note("exists, not replaced (-o replaces)", name);
      status = std::max(status, 1);
      continue;
    }
    if (exists && target.folder) {
      note("a folder of that name is in the way", name);
      status = std::max(status, 1);
      continue;
    }
    if (::rename(file.c_str(), target.path.c_str()) != 0) {
      note(std::strerror(errno), name);
      status = 2;
      continue;
    }
    in.add(fs::path(target.path).filename().string());
    if (r.quiet == 0) std::printf("  inflating: %s\n", shown(name).c_str());
  }
  return status;
}

// Unpacked straight into a destination that was empty: Info-ZIP, taking no
// paths (-j) and making its links only after every file, wrote nothing
// outside it, and whatever it made that is not a whole plain file goes
// again. Of names that differ only in case the first in byte order stays.
int checkInPlace(const std::string& destination, const Request& r,
                 const DeclaredSizes& declared) {
  int status = 0;
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(destination, ec);
       !ec && it != std::filesystem::end(it); it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  std::unordered_set<std::string> kept;
  for (const std::string& name : names) {
    const std::string path = destination + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    const char* reason = nullptr;
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
      reason = "not a plain file, left out";
    } else if (!tobrix::dos::isPlainFileName(name)) {
      reason = "not a plain file name, left out";
    } else if (auto sizes = declared.find(name); sizes != declared.end()) {
      const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
      if (std::find(sizes->second.begin(), sizes->second.end(), size) == sizes->second.end())
        reason = std::all_of(sizes->second.begin(), sizes->second.end(),
                             [size](std::uint64_t d) { return size < d; })
                     ? "cut short, left out"
                     : "not the size the archive gives, left out";
    }
    if (!reason && !kept.insert(tobrix::upperAscii(name)).second)
      reason = "the same name in other case is kept, left out";
    if (!reason) {
      if (r.quiet == 0) std::printf("  inflating: %s\n", shown(name).c_str());
      continue;
    }
    note(reason, name);
    status = std::max(status, std::string_view(reason).starts_with("cut") ? 2 : 1);
    if (S_ISDIR(st.st_mode)) {
      std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
      std::filesystem::remove_all(path, ec);
    } else {
      ::unlink(path.c_str());
    }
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
  // The archive and the members asked for, and those left out.
  const auto addSelection = [&] {
    command.push_back(*archive);
    command.insert(command.end(), r.members.begin(), r.members.end());
    if (!r.excluded.empty()) {
      command.push_back("-x");
      command.insert(command.end(), r.excluded.begin(), r.excluded.end());
    }
  };
  if (r.listing) {
    command.insert(command.end(), r.allOptions.begin(), r.allOptions.end());
    addSelection();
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
  // Into an empty destination Info-ZIP unpacks straight away; anywhere
  // else a scratch folder keeps it from writing through what is there.
  const bool direct = Destination(destination).empty();
  std::string staging = destination + "/.unzip-XXXXXX";
  if (direct) {
    staging = destination;
  } else if (::mkdtemp(staging.data()) == nullptr) {
    std::fprintf(stderr, "unzip: cannot unpack here: %s\n", std::strerror(errno));
    return 50;
  }

  if (r.quiet == 0) std::printf("Archive:  %s\n", shown(*archive).c_str());
  // What the archive declares is checked against the bound first.
  const std::optional<std::vector<Member>> members = readMembers(*archive);
  const std::uint64_t limit = unpackLimit(destination);
  int skipped = 0;
  if (members) {
    std::uint64_t total = 0;
    for (const Member& m : *members) {
      if (m.encrypted && !m.folder) {
        note("encrypted, skipped", m.name);
        skipped = 1;
      } else {
        total += m.size;
      }
    }
    if (total > limit) {
      std::printf("nothing unpacked: the archive holds %s, more than the %s allowed here"
                  " (TOBRIX_UNPACK_LIMIT)\n",
                  bytesText(total).c_str(), bytesText(limit).c_str());
      std::error_code ec;
      if (!direct) std::filesystem::remove_all(staging, ec);
      return 50;
    }
  }

  // Flat in the scratch folder already: the files land flat anyway.
  command.insert(command.end(), {"-qq", "-o", "-j"});
  command.insert(command.end(), r.passOptions.begin(), r.passOptions.end());
  addSelection();
  command.insert(command.end(), {"-d", staging});
  Unpacked unpacked = runBounded(command, destination, limit, r.quiet == 0);

  const DeclaredSizes declared = members ? declaredSizes(*members) : DeclaredSizes{};
  int moved = 0;
  if (direct) {
    moved = checkInPlace(destination, r, declared);
  } else {
    moved = moveOut(staging, destination, r, declared);
    std::error_code ec;
    std::filesystem::remove_all(staging, ec);
  }
  if (unpacked.startError != 0) {
    std::fprintf(stderr, "unzip: cannot run %s: %s\n", unzip->c_str(),
                 std::strerror(unpacked.startError));
    return 127;
  }
  if (unpacked.overLimit) {
    std::printf("unpacking stopped past the %s allowed here (TOBRIX_UNPACK_LIMIT)\n",
                bytesText(limit).c_str());
    return 50;
  }
  if (unpacked.exitStatus == 50) {
    std::printf("unpacking stopped: the disk is full\n");
    return 50;
  }
  // Info-ZIP reports the skipped encrypted members as an error of its own.
  const int status = unpacked.exitStatus;
  if (skipped && (status == 1 || status == 5 || status == 11 || status == 82))
    return std::max(moved, 1);
  return unpacked.exitStatus != 0 ? unpacked.exitStatus : std::max(moved, skipped);
}
