// Reads arbitrary bytes as a disc image: the input is the image after its
// system area (sector 16 on, so that inputs stay small). Every folder the
// root leads to is listed, breadth first and bounded, and every file's
// bytes read; the reader must never crash, read out of bounds or hang.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "host/iso_image.h"

using namespace tobrix::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int fd = ::memfd_create("image", MFD_CLOEXEC);
  if (fd < 0) return 0;
  const std::string systemArea(16 * 2048, '\0');
  if (::write(fd, systemArea.data(), systemArea.size()) !=
          static_cast<ssize_t>(systemArea.size()) ||
      ::write(fd, data, size) != static_cast<ssize_t>(size)) {
    ::close(fd);
    return 0;
  }
  int error = 0;
  std::unique_ptr<IsoImage> image = IsoImage::fromDescriptor(fd, error);
  if (!image) {
    if (error == 0) std::abort();
    return 0;
  }
  std::deque<std::vector<std::string>> folders{{}};
  char buffer[4096];
  for (int visited = 0; !folders.empty() && visited < 64; ++visited) {
    std::vector<std::string> folder = std::move(folders.front());
    folders.pop_front();
    const std::vector<ImageEntry>* entries = image->list(folder, error);
    if (!entries) {
      if (error == 0) std::abort();
      continue;
    }
    for (const ImageEntry& e : *entries) {
      std::vector<std::string> path = folder;
      path.push_back(e.name);
      std::optional<ImageEntry> found = image->find(path, error);
      if (!found && error == 0) std::abort();
      if (e.isDirectory) {
        if (folders.size() < 64) folders.push_back(std::move(path));
        continue;
      }
      if (e.damage != 0) continue;
      std::uint64_t total = 0;
      for (const ImageExtent& x : e.extents) {
        if (x.offset + x.length > image->imageSize()) std::abort();
        total += x.length;
      }
      if (total != e.size) std::abort();
      for (std::uint64_t at = 0; at < e.size && at < (1u << 20); at += sizeof buffer) {
        std::size_t got = image->read(e.extents, at, buffer, sizeof buffer);
        if (got == 0) std::abort();
      }
    }
  }
  return 0;
}
