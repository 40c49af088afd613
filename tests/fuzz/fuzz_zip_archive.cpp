// Reads arbitrary bytes as a ZIP archive: its directory, then each member it
// lists (those declaring at most a megabyte). Offsets, counts and sizes must
// be checked against the archive; a damaged one gives a problem or an
// outcome, never a crash.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "unzip/byte_source.h"
#include "unzip/zip_archive.h"

using namespace tobrix::unzip;

namespace {
class CountingSink : public Sink {
 public:
  bool write(const std::uint8_t*, std::size_t size) override {
    bytes += size;
    return true;
  }
  std::uint64_t bytes = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int fd = ::memfd_create("zip", MFD_CLOEXEC);
  if (fd < 0 || ::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
    return 0;
  // Read from within a file too, as from inside a disc image.
  const ByteSource whole(fd, 0, size);
  const ByteSource part(fd, size / 3, size - size / 3);
  for (const ByteSource* source : {&whole, &part}) {
    std::string problem;
    auto dir = readZipDirectory(*source, problem);
    if (!dir) continue;
    int read = 0;
    for (const ZipMember& m : dir->members) {
      if (m.size > (1u << 20) || ++read > 16) continue;
      CountingSink sink;
      readMember(*source, m, sink);
      if (sink.bytes > m.size) __builtin_trap();
    }
  }
  return 0;
}
