// unzip ARCHIVE [options] [members]: the unpacker that sits beside tobrix.
//
// It takes its options anywhere on the line, before or after the archive,
// as the DOS unzip programs did ("unzip NAME.ZIP -o"), and reads the archive
// itself: stored, shrunk, reduced, imploded, deflated, deflate64 and bzip2
// members (unzip/zip_archive.h). Every file lands directly in the current
// directory (or the one given with -d, which must lie inside it), whatever
// folder it had inside the archive, so the document list shows it and the
// clean-up removes it.
//
// A member is decoded into a file created anew under its bare name (or,
// when it replaces one, a new hidden file renamed over it once whole), and
// removed again unless its size and CRC are as the archive declares; so
// nothing can be written through a link or a name that is there already,
// and no member lands outside the directory or leaves a link behind,
// whatever names it carries. Archive names and command lines come
// from catalogues and discs, so only options that cannot widen where files
// are written are taken; any other (-: and -^ above all, which let other
// unzips write "../" and control characters) is refused.
//
// Nothing is ever asked: an encrypted member is skipped (and named), and a
// full disc stops the unpacking. What an archive may unpack is bounded: the
// sizes its directory declares are checked before anything is unpacked, and
// no member is written past its declared size. The bound is the free space
// less a margin, or TOBRIX_UNPACK_LIMIT (bytes, or with K, M or G) when that
// is smaller.
//
// Everything left out is named on the standard output, one line each:
// "<reason>: <name>", after the lines of the unpacking itself.
//
// Options: -o overwrite without asking, -n never overwrite (without either
// an existing file is kept and named), -q and -qq quieter, -d DIR the
// destination, -x NAMES members to leave out, -C names matched in any case,
// -L names written in lower case. -l, -v and -Z list the members, -t tests
// them, -p and -c write them to the standard output, -z shows the comment.
// -a -b -D -s -U -V -W -1 -2 -h -m are taken and change nothing.
//
// Exit status: 0 all done; 1 something was left out or skipped (encrypted,
// a method not read, a name or a kind of file not taken, a file kept); 2 a
// member failed its checks or the archive is damaged; 9 no archive; 10 a
// bad command line; 50 the disc is full or the archive holds more than may
// be unpacked here.

#include <fcntl.h>
#include <fnmatch.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/disc_images.h"
#include "host/dos_file_system.h"
#include "text/ascii.h"
#include "unzip/byte_source.h"
#include "unzip/zip_archive.h"

namespace {

using tobrix::host::DosFileSystem;
using namespace tobrix::unzip;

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

struct Request {
  std::optional<std::string> archive;
  std::vector<std::string> members;
  std::vector<std::string> excluded;
  std::optional<std::string> destination;
  bool overwrite = false;
  bool never = false;
  int quiet = 0;
  bool anyCase = false;    // -C
  bool lowerCase = false;  // -L
  char listing = 0;        // 'l' list, 't' test, 'p' to the standard output, 'z' the comment
};

// Option letters taken that change nothing here.
constexpr std::string_view kHarmlessLetters = "abDsUVW12hm";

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
        // Other unzips read options even after the names to leave out.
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
      for (char c : word.substr(1)) {
        switch (c) {
          case 'o': r.overwrite = true; break;
          case 'n': r.never = true; break;
          case 'q': ++r.quiet; break;
          case 'j': break;  // always so
          case 'C': r.anyCase = true; break;
          case 'L': r.lowerCase = true; break;
          case 'l': case 'v': case 'Z': r.listing = 'l'; break;
          case 't': r.listing = 't'; break;
          case 'p': case 'c': r.listing = 'p'; break;
          case 'z': r.listing = 'z'; break;
          default:
            if (kHarmlessLetters.find(c) == std::string_view::npos) {
              refused = word;
              return false;
            }
        }
      }
      continue;
    }
    if (!r.archive)
      r.archive = word;
    else
      r.members.push_back(word);
  }
  return r.archive.has_value();
}

// The archive by its DOS or host name, in any case, ".ZIP" added when the
// name alone finds nothing.
std::optional<std::string> findArchive(const std::string& name) {
  const DosFileSystem& fs = DosFileSystem::instance();
  for (const std::string& candidate : {name, name + ".ZIP"}) {
    auto found = fs.findExisting(candidate);
    tobrix::host::PathStatus st;
    if (found && tobrix::host::statPath(*found, st) == 0 && st.isRegular) return found;
  }
  return std::nullopt;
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
      add(it->path().filename().string(),
          it->is_directory(typeError) && !it->is_symlink(typeError));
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

// Whether the line selects the member: named (wildcards as in unzip) or no
// names given, and not left out with -x.
bool selected(const Request& r, const ZipMember& m) {
  const int flags = r.anyCase ? FNM_CASEFOLD : 0;
  const auto matches = [&](const std::vector<std::string>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) {
      return ::fnmatch(p.c_str(), m.name.c_str(), flags) == 0;
    });
  };
  return (r.members.empty() || matches(r.members)) && !matches(r.excluded);
}

// The file name a member is written under: the last part of its name.
std::string fileNameOf(const Request& r, const ZipMember& m) {
  const std::size_t slash = m.name.find_last_of('/');
  std::string name = slash == std::string::npos ? m.name : m.name.substr(slash + 1);
  if (r.lowerCase)
    for (char& c : name) c = tobrix::lowerAscii(c);
  return name;
}

// A member's bytes into an open file, in blocks; the first error kept.
class FileSink : public Sink {
 public:
  explicit FileSink(int fd) : fd_(fd) { buffer_.reserve(kBlock); }
  bool write(const std::uint8_t* data, std::size_t size) override {
    if (error_) return false;
    if (buffer_.size() + size > kBlock && !flush()) return false;
    if (size >= kBlock) return put(data, size);
    buffer_.insert(buffer_.end(), data, data + size);
    return true;
  }
  bool flush() {
    if (error_) return false;
    const bool ok = put(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
  }
  int error() const { return error_; }

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  bool put(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = n < 0 ? errno : ENOSPC;
        return false;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  int fd_;
  std::vector<std::uint8_t> buffer_;
  int error_ = 0;
};

// To the standard output.
class StdoutSink : public Sink {
 public:
  bool write(const std::uint8_t* data, std::size_t size) override {
    return std::fwrite(data, 1, size, stdout) == size;
  }
};

// Takes the bytes and forgets them.
class NullSink : public Sink {
 public:
  bool write(const std::uint8_t*, std::size_t) override { return true; }
};

// The member's DOS date and time as the host's time, taken as local time.
std::time_t dosTime(const ZipMember& m) {
  std::tm t{};
  t.tm_year = 80 + (m.dosDate >> 9);
  t.tm_mon = ((m.dosDate >> 5) & 15) - 1;
  t.tm_mday = m.dosDate & 31;
  t.tm_hour = m.dosTime >> 11;
  t.tm_min = (m.dosTime >> 5) & 63;
  t.tm_sec = (m.dosTime & 31) * 2;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// Whether a member is one that is read at all, and if not, why; noted.
bool takeable(const ZipMember& m, int& status) {
  if (m.folder()) return false;
  if (m.encrypted()) {
    note("encrypted, skipped", m.name);
    status = std::max(status, 1);
    return false;
  }
  if (m.special()) {
    note("not a plain file, left out", m.name);
    status = std::max(status, 1);
    return false;
  }
  if (!methodRead(m.method)) {
    note(reasonText(MemberOutcome::MethodNotRead, m) + ", skipped", m.name);
    status = std::max(status, 1);
    return false;
  }
  return true;
}

int statusOf(MemberOutcome outcome) {
  switch (outcome) {
    case MemberOutcome::Read: return 0;
    case MemberOutcome::Encrypted:
    case MemberOutcome::MethodNotRead: return 1;
    default: return 2;
  }
}

// -l, -t, -p and -z.
int listOrTest(const Request& r, const ByteSource& source, const ZipDirectory& dir,
               const std::string& archive) {
  int status = 0;
  if (r.listing == 'z') {
    std::printf("Archive:  %s\n%s\n", shown(archive).c_str(), dir.comment.c_str());
    return 0;
  }
  if (r.listing == 'l') {
    if (r.quiet == 0) std::printf("Archive:  %s\n", shown(archive).c_str());
    if (r.quiet < 2)
      std::printf("  Length      Date    Time    Name\n---------  ---------- -----   ----\n");
    std::uint64_t total = 0, count = 0;
    for (const ZipMember& m : dir.members) {
      if (!selected(r, m)) continue;
      std::printf("%9llu  %02u-%02u-%04u %02u:%02u   %s\n", static_cast<unsigned long long>(m.size),
                  (m.dosDate >> 5) & 15, m.dosDate & 31, 1980 + (m.dosDate >> 9), m.dosTime >> 11,
                  (m.dosTime >> 5) & 63, shown(m.name).c_str());
      total += m.size;
      ++count;
    }
    if (r.quiet < 2)
      std::printf("---------                     -------\n%9llu                     %llu file%s\n",
                  static_cast<unsigned long long>(total), static_cast<unsigned long long>(count),
                  count == 1 ? "" : "s");
    return 0;
  }
  if (r.listing == 't' && r.quiet == 0) std::printf("Archive:  %s\n", shown(archive).c_str());
  int failed = 0;
  for (const ZipMember& m : dir.members) {
    if (!selected(r, m) || !takeable(m, status)) continue;
    StdoutSink out;
    NullSink nothing;
    const MemberOutcome outcome = readMember(
        source, m, r.listing == 'p' ? static_cast<Sink&>(out) : static_cast<Sink&>(nothing));
    if (outcome != MemberOutcome::Read) {
      // On the standard error when the members' bytes go to the standard output.
      std::fprintf(r.listing == 'p' ? stderr : stdout, "%s: %s\n", reasonText(outcome, m).c_str(),
                   shown(m.name).c_str());
      status = std::max(status, statusOf(outcome));
      ++failed;
    } else if (r.listing == 't' && r.quiet == 0) {
      std::printf("    testing: %-22s   OK\n", shown(m.name).c_str());
    }
  }
  if (r.listing == 't' && r.quiet < 2) {
    if (status == 0)
      std::printf("No errors detected in compressed data of %s.\n", shown(archive).c_str());
    else if (failed > 0)
      std::printf("%d file%s failed in %s.\n", failed, failed == 1 ? "" : "s",
                  shown(archive).c_str());
  }
  std::fflush(stdout);
  return status;
}

// Unpacks the selected members into `destination`. Returns the exit status.
int unpack(const Request& r, const ByteSource& source, const ZipDirectory& dir,
           const std::string& destination) {
  int status = 0;
  Destination in(destination);
  // The names written in this run, by their upper case: a second member of
  // the same name in other case does not replace the first.
  std::unordered_map<std::string, std::string> written;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  for (const ZipMember& m : dir.members) {
    if (!selected(r, m) || !takeable(m, status)) continue;
    const std::string name = fileNameOf(r, m);
    if (!tobrix::host::isPlainFileName(name)) {
      note("not a plain file name, left out", m.name);
      status = std::max(status, 1);
      continue;
    }
    const std::string upper = tobrix::upperAscii(name);
    if (auto earlier = written.find(upper); earlier != written.end() && earlier->second != name) {
      note("the same name in other case is kept, left out", name);
      status = std::max(status, 1);
      continue;
    }
    const Destination::Target target = in.target(name);
    if (target.exists && !written.contains(upper)) {
      if (target.folder) {
        note("a folder of that name is in the way", name);
        status = std::max(status, 1);
        continue;
      }
      if (!r.overwrite) {
        if (r.never) continue;
        if (r.quiet < 2) note("exists, not replaced (-o replaces)", name);
        status = std::max(status, 1);
        continue;
      }
    }
    // A name not taken yet is written in place, created anew (so never
    // through a link); a file to be replaced is written beside it first and
    // renamed over it once whole. Either way it goes again when it fails.
    const bool inPlace = !target.exists;
    std::string writing = target.path;
    const int fd =
        inPlace
            ? ::open(writing.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)
            : ::mkostemp((writing = destination + "/.unzip-XXXXXX").data(), O_CLOEXEC);
    if (fd < 0) {
      std::fprintf(stderr, "unzip: cannot unpack here: %s\n", std::strerror(errno));
      return std::max(status, 50);
    }
    FileSink sink(fd);
    MemberOutcome outcome = readMember(source, m, sink);
    if (outcome == MemberOutcome::Read && !sink.flush()) outcome = MemberOutcome::WriteFailed;
    if (outcome == MemberOutcome::Read) {
      if (!inPlace) ::fchmod(fd, 0666 & ~mask);
      const std::time_t when = dosTime(m);
      const timespec times[2] = {{when, 0}, {when, 0}};
      ::futimens(fd, times);
    }
    const int writeError =
        outcome == MemberOutcome::WriteFailed ? (sink.error() ? sink.error() : EIO) : 0;
    if (::close(fd) != 0 && outcome == MemberOutcome::Read) outcome = MemberOutcome::WriteFailed;
    if (outcome != MemberOutcome::Read) {
      ::unlink(writing.c_str());
      if (writeError == ENOSPC || writeError == EDQUOT || writeError == EFBIG) {
        std::printf("unpacking stopped: the disk is full\n");
        return 50;
      }
      if (outcome == MemberOutcome::WriteFailed) {
        note(std::strerror(writeError ? writeError : EIO), name);
        status = 2;
        continue;
      }
      note(reasonText(outcome, m) + ", left out", name);
      status = std::max(status, statusOf(outcome));
      continue;
    }
    if (!inPlace && ::rename(writing.c_str(), target.path.c_str()) != 0) {
      note(std::strerror(errno), name);
      ::unlink(writing.c_str());
      status = 2;
      continue;
    }
    in.add(std::filesystem::path(target.path).filename().string());
    written[upper] = name;
    if (r.quiet == 0) std::printf("  inflating: %s\n", shown(name).c_str());
  }
  return status;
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
  auto archive = findArchive(*r.archive);
  if (!archive) {
    std::fprintf(stderr, "unzip: cannot find %s\n", r.archive->c_str());
    return 9;
  }
  int openError = 0;
  std::optional<OpenFile> file = OpenFile::open(*archive, &openError);
  if (!file) {
    std::fprintf(stderr, "unzip: cannot read %s: %s\n", archive->c_str(), std::strerror(openError));
    return 9;
  }
  const ByteSource source = file->whole();
  std::string problem;
  const std::optional<ZipDirectory> dir = readZipDirectory(source, problem);
  if (!dir) {
    std::fprintf(stderr, "unzip: %s: %s\n", shown(*archive).c_str(), problem.c_str());
    return 9;
  }
  if (r.listing) return listOrTest(r, source, *dir, *archive);

  std::string destination = ".";
  if (r.destination) {
    auto found = destinationInside(*r.destination);
    if (!found) {
      std::fprintf(stderr, "unzip: no directory %s here\n", r.destination->c_str());
      return 10;
    }
    destination = *found;
  }
  if (r.quiet == 0) std::printf("Archive:  %s\n", shown(*archive).c_str());
  // What the archive declares is checked against the bound first.
  const std::uint64_t limit = unpackLimit(destination);
  std::uint64_t total = 0;
  for (const ZipMember& m : dir->members)
    if (!m.folder() && !m.encrypted() && selected(r, m)) total += m.size;
  if (total > limit) {
    std::printf(
        "nothing unpacked: the archive holds %s, more than the %s allowed here"
        " (TOBRIX_UNPACK_LIMIT)\n",
        bytesText(total).c_str(), bytesText(limit).c_str());
    return 50;
  }
  const int status = unpack(r, source, *dir, destination);
  std::fflush(stdout);
  return status;
}
