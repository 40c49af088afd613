/*
 * Opens, reads, writes and closes table files through one owned descriptor, turning system errors
 * into RuntimeErrors that carry the file's name. Opening goes through openHost or create, which
 * register the descriptor with the host layer, and close() undoes that before the descriptor goes.
 * Reads follow layout_, so a file inside a disc image reads like any other, while writes go
 * straight to the descriptor's offsets. Reads on the program's thread are retried in place; a
 * helper thread's failure is carried over and replayed by meetReadFailure.
 */
#include "runtime/table/io/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/data_file.h"
#include "host/disc_images.h"
#include "host/dos_file_system.h"
#include "host/replacing_file.h"
#include "runtime/lang/call_stack.h"

namespace tobrix::table {

RuntimeError writeFailure(const std::string& name, int error, std::source_location where) {
  return RuntimeError(host::isNoRoom(error) ? ErrorKind::DiskFull : ErrorKind::WriteError, name,
                      error, where);
}

File::~File() { close(); }

File::File(File&& other) noexcept
    : fd_(other.fd_),
      layout_(std::move(other.layout_)),
      name_(std::move(other.name_)),
      hostPath_(std::move(other.hostPath_)),
      hold_(std::move(other.hold_)),
      unchangeable_(other.unchangeable_) {
  // Without this both objects would close the same descriptor.
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // Gives up this object's own descriptor and hold before they are overwritten; the self check
    // above keeps that from closing the file being moved.
    close();
    fd_ = other.fd_;
    layout_ = std::move(other.layout_);
    name_ = std::move(other.name_);
    hostPath_ = std::move(other.hostPath_);
    hold_ = std::move(other.hold_);
    unchangeable_ = other.unchangeable_;
    other.fd_ = -1;
  }
  return *this;
}

bool File::openHost(const std::string& path, bool writable, int* osError,
                    std::optional<host::Sharing> sharing) {
  close();
  int error = 0;
  int fd = host::openDataFile(path, writable ? O_RDWR : O_RDONLY, error, layout_);
  // A file in a disc image cannot change: no program needs holding off.
  if (fd >= 0 && sharing && !layout_.inImage && !hold_.take(fd, path, *sharing, error)) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    if (osError) *osError = error;
    return false;
  }
  fd_ = fd;
  if (!layout_.inImage) host::noteOpenDataFile(fd_);
  unchangeable_ = layout_.inImage && sharing == host::Sharing::Exclusive;
  hostPath_ = path;
  // A name set earlier survives a reopen, since close() does not clear it.
  if (name_.empty()) name_ = path;
  return true;
}

File File::openExisting(std::string_view name, bool writable,
                        std::optional<host::Sharing> sharing) {
  File file;
  withRetry([&] {
    // Looked up inside the retried step, so a file that appears or moves between attempts is
    // found.
    auto path = host::DosFileSystem::instance().findExisting(name);
    // Stands when the name resolves to nothing; otherwise openHost puts the real cause here.
    int err = ENOENT;
    if (path && file.openHost(*path, writable, &err, sharing)) return;
    throw RuntimeError(ErrorKind::OpenError, std::string(name), err);
  });
  // openHost filled in the host path; messages are to show the name the program gave.
  file.name_ = std::string(name);
  return file;
}

File File::create(std::string_view name) {
  File file;
  withRetry([&] {
    auto path = host::DosFileSystem::instance().pathForCreate(name);
    if (!path) throw RuntimeError(ErrorKind::OpenError, std::string(name), ENOENT);
    const int flags = O_RDWR | O_CREAT | O_TRUNC;
    int error = 0;
    int fd = host::openDataFile(*path, flags, error);
    if (fd < 0) throw RuntimeError(ErrorKind::OpenError, std::string(name), error);
    file.fd_ = fd;
    host::noteOpenDataFile(fd);
    file.hostPath_ = *path;
  });
  file.name_ = std::string(name);
  return file;
}

std::uint64_t File::size() const { return fd_ < 0 ? 0 : host::sizeLaidOut(fd_, layout_); }

namespace {
ReadFault& readFault() {
  static ReadFault fault;
  return fault;
}
}  // namespace

void setReadFault(ReadFault fault) { readFault() = std::move(fault); }

// `needed` separates a normal end of file from a loss. With count 100 and needed 32, a file with
// 40 bytes left returns 40, but one with 20 left raises kFileCutShort. A `needed` above `count` is
// capped to `count`, as no more than that is asked for.
std::size_t File::readAt(std::uint64_t offset, void* buffer, std::size_t count,
                         std::size_t needed) const {
  auto* out = static_cast<char*>(buffer);
  // Kept outside `attempt`, so a retry goes on after the bytes already read instead of starting
  // over.
  std::size_t done = 0;
  auto attempt = [&] {
    while (done < count) {
      if (const ReadFault& fault = readFault()) {
        if (const int error = fault(name_, offset + done)) throw readFailure(name_, error);
      }
      int error = 0;
      const std::size_t n =
          host::readLaidOut(fd_, layout_, offset + done, out + done, count - done, &error);
      done += n;
      if (error != 0) throw readFailure(name_, error);
      if (n == 0) break;
    }
    if (done < std::min(needed, count)) throw readFailure(name_, kFileCutShort);
  };
  if (onProgramThread()) {
    withRetry(attempt);
  } else {
    attempt();
  }
  return done;
}

std::size_t File::readInto(std::uint64_t offset, std::size_t count, ReadBuffer& buffer,
                           std::size_t needed) const {
  // For offset 130 and count 100 the lead is 2 and the buffer is sized to 102; if only 40 bytes
  // are read it ends at 42.
  const std::size_t lead = leadOf(offset);
  buffer.resize(lead + count);
  std::size_t got = 0;
  try {
    got = readAt(offset, buffer.data() + lead, count, needed);
  } catch (...) {
    // Cuts off the room that was never filled, so no stale bytes pass for data.
    buffer.resize(lead);
    throw;
  }
  buffer.resize(lead + got);
  return got;
}

void File::writeAt(std::uint64_t offset, const void* data, std::size_t count) {
  const auto* in = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(fd_, in + done, count - done, static_cast<off_t>(offset + done));
    // A signal came before anything was written: the same piece is tried again.
    if (n < 0 && errno == EINTR) continue;
    // pwrite may write less than asked, which the loop carries on from; a result of 0 makes no
    // progress and is reported as no room rather than looped on.
    if (n <= 0) throw writeFailure(name_, n < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(n);
  }
}

void File::truncate(std::uint64_t size) {
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) throw writeFailure(name_, errno);
}

void File::sync() {
  // fsync gives EINVAL for descriptors that cannot be synced, such as some special files; that is
  // not a failed write.
  if (fd_ >= 0 && ::fsync(fd_) != 0 && errno != EINVAL) throw writeFailure(name_, errno);
}

File File::duplicate() const {
  File copy;
  if (fd_ < 0) return copy;
  // The new descriptor shares the open file with this one, but reads name their own offsets, so
  // the two do not disturb each other. It is closed on exec.
  const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return copy;
  copy.fd_ = fd;
  copy.layout_ = layout_;
  if (!layout_.inImage) host::noteOpenDataFile(fd);
  copy.name_ = name_;
  copy.hostPath_ = hostPath_;
  return copy;
}

void File::close() {
  if (fd_ >= 0) {
    // Must come before ::close, after which the system may give the same number to another open,
    // and before layout_ is reset, as inImage decides whether it was registered.
    if (!layout_.inImage) host::forgetOpenDataFile(fd_);
    ::close(fd_);
  }
  fd_ = -1;
  layout_ = host::FileLayout();
  unchangeable_ = false;
  hold_.release();
}

RuntimeError readFailure(const std::string& name, int error, std::source_location where) {
  return RuntimeError(ErrorKind::ReadError, name, error, where);
}

// The first pass rethrows the stored failure inside withRetry, so it is handled as if it had
// happened here; later passes do the read itself.
void meetReadFailure(const std::exception_ptr& failure, const std::function<void()>& readHere) {
  bool first = true;
  withRetry([&] {
    if (!first) return readHere();
    first = false;
    rethrowHere(failure);
  });
}

}  // namespace tobrix::table
