#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tobrix::host {

// A run of bytes in the image: `length` bytes from byte `offset`.
struct ImageExtent {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// One entry of a directory in the image.
struct ImageEntry {
  std::string name;  // the name shown: Rock Ridge, Joliet (UTF-8) or primary
  bool isDirectory = false;
  std::uint64_t size = 0;
  std::time_t modified = 0;
  // Where the bytes are, in file order; a directory has one extent. Empty for
  // an empty file.
  std::vector<ImageExtent> extents;
  // Why the entry cannot be read (an extent past the end of the image): an
  // errno value, 0 when it can.
  int damage = 0;
};

// A disc image (ISO 9660) read in place from a read-only descriptor: the
// volume descriptors once, each directory when it is first asked for. Names
// are the Rock Ridge ones when the primary tree carries them (SUSP's SP in
// the root), else the Joliet tree's (UCS-2 in a supplementary volume
// descriptor), else the primary names with their ";1" version and a
// trailing dot removed.
//
// Nothing in the image is trusted: every offset and length is checked
// against the image's size, continuation areas and directories are bounded,
// and a directory that contains one of the directories above it (a loop)
// is refused, as is a tree deeper than kMaxDepth. Errors are errno values:
// EIO for a damaged or truncated image, ELOOP for a loop or a tree too deep.
// Copying is deleted since it owns the descriptor.
class IsoImage {
 public:
  static constexpr int kMaxDepth = 64;
  static constexpr std::uint32_t kSectorSize = 2048;

  ~IsoImage();
  IsoImage(const IsoImage&) = delete;
  IsoImage& operator=(const IsoImage&) = delete;

  // Opens the image at a host path, read-only. Null with `error` (and a few
  // words in `detail`) when it is not a readable ISO 9660 image.
  static std::unique_ptr<IsoImage> open(const std::string& path, int& error,
                                        std::string* detail = nullptr);
  // The same over a descriptor this object then owns.
  static std::unique_ptr<IsoImage> fromDescriptor(int fd, int& error,
                                                  std::string* detail = nullptr);

  int descriptor() const { return fd_; }
  std::uint64_t imageSize() const { return size_; }
  // Which names the image is read with: "rock ridge", "joliet" or "iso9660".
  std::string_view naming() const;

  // The entry at `parts` below the root, each part an exact name. The root
  // for no parts. Empty with `error` (ENOENT, ENOTDIR, ELOOP, EIO) when
  // there is none or the way there is damaged.
  std::optional<ImageEntry> find(const std::vector<std::string>& parts, int& error) const;
  // The entries of the directory at `parts`, in the image's order; null
  // with `error` as find gives it.
  const std::vector<ImageEntry>* list(const std::vector<std::string>& parts, int& error) const;

  // Reads up to `count` bytes at `offset` of a file laid out as `extents`:
  // how many were read (less only at the end, or when the image's file
  // fails).
  std::size_t read(const std::vector<ImageExtent>& extents, std::uint64_t offset, void* buffer,
                   std::size_t count) const;

 private:
  enum class Naming { Primary, Joliet, RockRidge };
  struct Directory {
    std::vector<ImageEntry> entries;
    std::unordered_map<std::string, std::size_t> byName;  // first entry of each name
  };

  explicit IsoImage(int fd);
  int readVolume(std::string* detail);
  // The directory whose extent starts at `offset`, parsed once.
  const Directory* directory(const ImageEntry& dir, int& error) const;
  int parseDirectory(const ImageEntry& dir, Directory& out) const;
  bool readBytes(std::uint64_t offset, std::size_t count, std::string& into) const;

  int fd_ = -1;
  std::uint64_t size_ = 0;  // bytes in the image file
  std::uint32_t blockSize_ = kSectorSize;
  Naming naming_ = Naming::Primary;
  std::uint32_t suspSkip_ = 0;  // bytes before SUSP entries in each record (SP's LEN_SKP)
  ImageEntry root_;
  mutable std::mutex mutex_;                                // guards directories_
  mutable std::map<std::uint64_t, Directory> directories_;  // by extent offset, parsed once
};

// Reads up to `count` bytes at `offset` of a file laid out as `extents` of
// the descriptor `fd`: how many were read, less only at the file's end or
// when the descriptor's reads fail (then `error`, when given, has the
// system's reason; 0 else).
std::size_t readExtents(int fd, const std::vector<ImageExtent>& extents, std::uint64_t offset,
                        void* buffer, std::size_t count, int* error = nullptr);

}  // namespace tobrix::host
