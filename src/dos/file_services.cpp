/*
 * Does the procedures' file work on host files: finding, deleting, copying, printing, creating,
 * listing and reading in blocks. Names are first resolved by DosFileSystem, except in
 * ReadOnlyFile::openAt, which takes the entry as named. Copying and printing run copyOnce inside
 * withRetry, so a further attempt resolves the names again. createHandle and closeFile share a set
 * of open handles and one last error number, which lastFileError reports; ReadOnlyFile keeps its
 * descriptor and position apart from both.
 */
#include "dos/file_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <set>
#include <string>

#include "dos/commands.h"
#include "host/data_file.h"
#include "host/disc_images.h"
#include "host/dos_file_system.h"
#include "host/file_copy.h"
#include "host/replacing_file.h"
#include "host/spooler.h"
#include "runtime/lang/error.h"
#include "runtime/lang/functions.h"
#include "text/ascii.h"

namespace tobrix::dos {

namespace {

int lastError = 0;

// Handles createHandle gave out and closeFile has not yet taken back. Checking against this set
// keeps a procedure from closing a descriptor that belongs to another part of the program.
std::set<int>& handles() {
  static std::set<int> open;
  return open;
}

bool isRegularFile(const std::string& path) {
  host::PathStatus st;
  return host::statPath(path, st) == 0 && st.isRegular;
}

std::int32_t julianOf(std::time_t t) {
  // Local time, so the date is the one the user's clock showed. tm_year counts from 1900 and
  // tm_mon from 0: March 2024 arrives as 124 and 2.
  std::tm local{};
  ::localtime_r(&t, &local);
  return julianFromDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::vector<host::DirEntry> normalFiles(std::string_view pattern) {
  std::vector<host::DirEntry> files;
  for (host::DirEntry& e : host::DosFileSystem::instance().list(pattern))
    if (!e.isDirectory) files.push_back(std::move(e));
  return files;
}

// One attempt at a copy; failures leave as RuntimeError for withRetry to deal with. A source that
// exists but is no regular file is reported as EISDIR, whatever it is.
void copyOnce(std::string_view source, std::string_view target, std::source_location where) {
  host::DosFileSystem& fs = host::DosFileSystem::instance();
  std::optional<std::string> from = fs.findExisting(source);
  if (!from || !isRegularFile(*from))
    throw RuntimeError(ErrorKind::OpenError, std::string(source), from ? EISDIR : ENOENT, where);

  // Tested before pathForCreate, so that a printer name is not taken for a file to create.
  if (host::DosFileSystem::deviceOf(target) == host::Device::Printer) {
    host::PrintJob job;
    int error =
        host::readInPieces(*from, [&job](std::string_view piece) { return job.write(piece); });
    // Leaves before finish(), which is reached just when the whole file went through.
    if (error != 0) throw RuntimeError(ErrorKind::OpenError, std::string(source), error, where);
    const int finished = job.finish();
    // Comes before the result is looked at: a signal that stopped the print command should end the
    // program, not bring up a printer error with its retry.
    endIfSignalled();
    if (finished != 0) throw RuntimeError(ErrorKind::PrinterNotReady, {}, 0, where);
    return;
  }

  std::optional<std::string> to = fs.pathForCreate(target);
  if (!to) throw RuntimeError(ErrorKind::OpenError, std::string(target), ENOENT, where);
  int error = host::copyHostFile(*from, *to);
  if (error == 0 || error == EINVAL) return;  // EINVAL: the same file, nothing to do
  // A used-up quota counts as a full disc.
  if (error == ENOSPC || error == EDQUOT) throw RuntimeError(ErrorKind::DiskFull, {}, 0, where);
  // Reading the source went wrong after it opened, or the target would not open.
  throw RuntimeError(ErrorKind::OpenError, std::string(target), error, where);
}

}  // namespace

bool fileExists(std::string_view name) {
  if (host::hasWildcard(name)) return !normalFiles(name).empty();
  return host::DosFileSystem::instance().isFile(name);
}

std::optional<std::string> ownFileName(std::string_view name) {
  const host::DosFileSystem& fs = host::DosFileSystem::instance();
  if (host::hasWildcard(name) || !fs.isFile(name)) return std::nullopt;
  const std::optional<std::string> path = fs.findExisting(name);
  if (!path) return std::nullopt;
  // Takes the part after the last slash. With no slash rfind gives npos, and npos + 1 wraps to 0,
  // so the whole path is returned.
  return path->substr(path->rfind('/') + 1);
}

int deleteFile(std::string_view name) {
  auto path = host::DosFileSystem::instance().findExisting(name);
  if (!path) return 0;
  if (host::isInDiscImage(*path)) return EROFS;
  // ENOENT here means the file went away after it was found, which is the outcome asked for.
  return ::unlink(path->c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

int removeLeftTemporaries(std::span<const std::string_view> targets) {
  host::DosFileSystem& fs = host::DosFileSystem::instance();
  const std::optional<std::string> dir = fs.currentHostDirectory(fs.defaultDrive());
  if (!dir) return 0;
  // The host asks this for the target name of a temporary; a match with one of `targets` in any
  // case lets it go.
  return host::removeAbandonedTemporaries(*dir, [&](std::string_view target) {
    return std::any_of(targets.begin(), targets.end(),
                       [&](std::string_view name) { return sameIgnoringAsciiCase(name, target); });
  });
}

void copyFile(std::string_view source, std::string_view target, std::source_location where) {
  withRetry([&] { copyOnce(source, target, where); });
}

std::vector<std::string> printFile(std::string_view name, std::source_location where) {
  std::vector<std::string> trouble;
  withRetry([&] {
    try {
      copyOnce(name, "PRN", where);
    } catch (const RuntimeError& e) {
      // Caught inside the function withRetry runs, so printer trouble looks like a normal return
      // and offers no retry. Other errors pass through to it.
      if (e.kind() != ErrorKind::PrinterNotReady) throw;
      // The lines have to be fetched before the trouble is cleared.
      trouble = host::printerTroubleLines();
      host::clearPrinterTrouble();
    }
  });
  return trouble;
}

namespace {

// Opens the host file for a DOS name with `flags`, as a handle of ours; -1
// with the error noted. `fresh` first removes what stands in the name's
// place (a file or a link, never a folder).
int createHandle(std::string_view name, int flags, mode_t mode, bool fresh) {
  auto path = host::DosFileSystem::instance().pathForCreate(name);
  if (!path) {
    lastError = ENOENT;
    return -1;
  }
  if (host::isInDiscImage(*path)) {
    lastError = EROFS;
    return -1;
  }
  struct stat st;
  // lstat judges a link itself, not what it points to. A failed unlink is not checked here: the
  // entry is then still there, and the exclusive open below fails with EEXIST.
  if (fresh && ::lstat(path->c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path->c_str());
  // O_CLOEXEC keeps the handle out of commands the program starts.
  int fd = ::open(path->c_str(), flags | O_RDWR | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) {
    lastError = errno;
    return -1;
  }
  lastError = 0;
  handles().insert(fd);
  return fd;
}

}  // namespace

int createFile(std::string_view name, int attribute) {
  // Only bit 0 of the attribute counts. The mode applies when the file is newly made, and to later
  // opens: this handle can still write to a 0444 file, while an existing file keeps its
  // permissions.
  return createHandle(name, O_TRUNC, (attribute & 1) ? 0444 : 0666, false);
}

int createFreshFile(std::string_view name) {
  return createHandle(name, O_EXCL | O_NOFOLLOW, 0666, true);
}

int lastFileError() { return lastError; }

bool closeFile(int handle) {
  // Taken out before the close, and not put back if that fails: Linux frees the number even then,
  // and may give it to another file.
  if (handles().erase(handle) == 0) {
    lastError = EBADF;
    return false;
  }
  lastError = ::close(handle) == 0 ? 0 : errno;
  return lastError == 0;
}

// Returns the count of files found, not of elements filled: five files with an array of three fill
// three and return 5.
int adir(std::string_view pattern, Array* names, Array* sizes, Array* dates) {
  std::vector<host::DirEntry> files = normalFiles(pattern);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (names && i < names->size()) (*names)[i] = Value::character(files[i].name);
    if (sizes && i < sizes->size())
      (*sizes)[i] = Value::numeric(static_cast<double>(files[i].size));
    if (dates && i < dates->size()) (*dates)[i] = Value::date(julianOf(files[i].modified));
  }
  return static_cast<int>(files.size());
}

bool ReadOnlyFile::open(std::string_view name) {
  // Closing first means a failed open leaves the object closed, not on its former file.
  close();
  std::optional<std::string> path = host::DosFileSystem::instance().findExisting(name);
  if (!path || !isRegularFile(*path)) return false;
  int error = 0;
  fd_ = host::openDataFile(*path, O_RDONLY, error, layout_);
  position_ = 0;
  return fd_ >= 0;
}

bool ReadOnlyFile::openAt(int dir, std::string_view name) {
  close();
  const std::string entry(name);
  // Non-blocking, so that a fifo of that name cannot keep the open waiting.
  fd_ = ::openat(dir, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat st;
  // Checks the descriptor already open, so the entry cannot be exchanged between the check and the
  // open.
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    close();
    return false;
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  // A default layout stands for the whole of fd_, so no extents of an earlier file remain.
  layout_ = host::FileLayout();
  position_ = 0;
  return true;
}

std::int64_t ReadOnlyFile::seek(std::int64_t offset, Origin origin) {
  if (fd_ < 0) return -1;
  std::int64_t base = origin == Origin::Start ? 0
                      : origin == Origin::End
                          ? static_cast<std::int64_t>(host::sizeLaidOut(fd_, layout_))
                          : position_;
  // From position 10 an offset of -11 is refused, since 10 < 11, and position_ stays; -10 gives 0.
  // Positions past the end are accepted.
  if (offset < 0 && base < -offset) return -1;
  position_ = base + offset;
  return position_;
}

std::size_t ReadOnlyFile::read(char* into, std::size_t size) {
  if (fd_ < 0) return 0;
  std::size_t done =
      host::readLaidOut(fd_, layout_, static_cast<std::uint64_t>(position_), into, size);
  // Moves on by what was really read, so a short read continues at the right byte.
  position_ += static_cast<std::int64_t>(done);
  return done;
}

// May be called again on a closed object; open, openAt and the destructor rely on that.
void ReadOnlyFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  layout_ = host::FileLayout();
  position_ = 0;
}

Value FILEFN(std::span<const Value> args) {
  return Value::logical(!args.empty() && args[0].isCharacter() && fileExists(args[0].text()));
}

Value FCREATE(std::span<const Value> args) {
  const std::string& name = textArg(args, 0, "FCREATE");
  int attribute = args.size() > 1 && args[1].isNumeric() ? static_cast<int>(args[1].number()) : 0;
  return Value::numeric(createFile(name, attribute));
}

Value FERROR(std::span<const Value>) { return Value::numeric(lastFileError()); }

Value FCLOSE(std::span<const Value> args) {
  return Value::logical(closeFile(static_cast<int>(numberArg(args, 0, "FCLOSE"))));
}

Value ADIR(std::span<const Value> args) {
  std::string pattern = args.empty() || !args[0].isCharacter() ? "*.*" : args[0].text();
  // Arrays are shared between copies of a value, so filling a copy fills
  // the caller's array.
  auto array = [&](std::size_t i) -> Array* {
    if (i >= args.size() || !args[i].isArray()) return nullptr;
    Value shared = args[i];
    // The pointer outlives the local copy because `args` still holds the same array.
    return &shared.elements();
  };
  return Value::numeric(adir(pattern, array(1), array(2), array(3)));
}

void registerFileFunctions() {
  registerFunction("FILE", FILEFN);
  registerFunction("FCREATE", FCREATE);
  registerFunction("FERROR", FERROR);
  registerFunction("FCLOSE", FCLOSE);
  registerFunction("ADIR", ADIR);
}

}  // namespace tobrix::dos
