#include "runtime/table/io/output_file.h"

#include <cerrno>

#include "host/dos_file_system.h"
#include "runtime/table/io/file.h"

namespace tobrix::table {

OutputFile OutputFile::create(std::string_view name, Kind kind) {
  OutputFile out;
  out.name_ = std::string(name);
  int noRoom = 0;
  withRetry([&] {
    auto path = host::DosFileSystem::instance().pathForCreate(name);
    if (!path) throw RuntimeError(ErrorKind::OpenError, out.name_, ENOENT);
    // A report and a report's own index are made again from the catalogue
    // at will: they take their place without waiting for the disk.
    int error = out.file_.open(*path, kind == Kind::Text,
                               kind == Kind::Data ? host::ReplacingFile::Durability::Synced
                                                  : host::ReplacingFile::Durability::Cached);
    if (host::isNoRoom(error))
      noRoom = error;
    else if (error != 0)
      throw RuntimeError(ErrorKind::OpenError, out.name_, error);
  });
  // No room for even the new name is a full disk, as a write would meet.
  if (noRoom != 0) throw writeFailure(out.name_, noRoom);
  return out;
}

void OutputFile::failed(int error) { throw writeFailure(name_, error); }

void OutputFile::write(std::string_view bytes) {
  if (int error = file_.write(bytes)) failed(error);
}

void OutputFile::writeAt(std::uint64_t offset, const void* data, std::size_t count) {
  if (int error = file_.writeAt(offset, std::string_view(static_cast<const char*>(data), count)))
    failed(error);
}

void OutputFile::commit() {
  if (int error = file_.commit()) failed(error);
}

void OutputFile::sync() {
  if (int error = file_.sync()) failed(error);
}

}  // namespace tobrix::table
