#include "host/iso_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tobrix::host {

// The layout, ECMA-119: volume descriptors from sector 16, 2048 bytes each;
// directory records of variable length that never cross a logical block.
namespace iso {
constexpr std::uint64_t kFirstDescriptor = 16 * 2048;
constexpr int kMaxDescriptors = 256;
constexpr std::uint8_t kPrimary = 1, kSupplementary = 2, kTerminator = 255;
constexpr std::size_t kRootRecord = 156;      // in a volume descriptor
constexpr std::size_t kBlockSizeField = 128;  // LE 16
constexpr std::size_t kVolumeSpaceSize = 80;  // LE 32, in blocks
constexpr std::size_t kEscapes = 88;          // Joliet's UCS-2 escape sequences
constexpr std::size_t kRecordHeader = 33;     // fixed part of a directory record
// Hidden entries (flag 0x01) are listed like any other.
constexpr std::uint8_t kDirectory = 0x02, kAssociated = 0x04, kMultiExtent = 0x80;
// Bounds against damaged images: continuation areas per record, and the
// bytes one directory may take.
constexpr int kMaxContinuations = 32;
constexpr std::uint64_t kMaxDirectoryBytes = 512u << 20;
}  // namespace iso

namespace {

std::uint32_t le16(const unsigned char* p) { return p[0] | p[1] << 8; }
std::uint32_t le32(const unsigned char* p) {
  return le16(p) | static_cast<std::uint32_t>(le16(p + 2)) << 16;
}

const unsigned char* bytes(const std::string& s, std::size_t at = 0) {
  return reinterpret_cast<const unsigned char*>(s.data()) + at;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// A directory record's 7-byte date: years since 1900, month, day, hour,
// minute, second, offset from GMT in quarter hours.
std::time_t recordTime(const unsigned char* p) {
  unsigned month = std::clamp<unsigned>(p[1], 1, 12), day = std::clamp<unsigned>(p[2], 1, 31);
  std::int64_t t = daysFromCivil(1900 + p[0], month, day) * 86400 + p[3] % 24 * 3600 +
                   p[4] % 60 * 60 + p[5] % 60;
  t -= static_cast<std::int64_t>(static_cast<signed char>(p[6])) * 15 * 60;
  return static_cast<std::time_t>(t);
}

void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A Joliet name: UCS-2 (with UTF-16 pairs) big-endian, to UTF-8.
std::string fromUcs2(const unsigned char* p, std::size_t length) {
  std::string out;
  for (std::size_t i = 0; i + 1 < length; i += 2) {
    std::uint32_t c = static_cast<std::uint32_t>(p[i] << 8 | p[i + 1]);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < length) {
      std::uint32_t low = static_cast<std::uint32_t>(p[i + 2] << 8 | p[i + 3]);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (c == 0) c = '_';
    appendUtf8(out, c);
  }
  return out;
}

// A primary or Joliet file identifier without its ";1" version, and a
// name that ends in a dot without it ("README." is README).
std::string cleanIdentifier(std::string name) {
  std::size_t semicolon = name.rfind(';');
  if (semicolon != std::string::npos) name.erase(semicolon);
  if (name.size() > 1 && name.back() == '.') name.pop_back();
  return name;
}

// A name the file system can hold as one component.
bool usableName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

IsoImage::IsoImage(int fd) : fd_(fd) {}

IsoImage::~IsoImage() {
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<IsoImage> IsoImage::open(const std::string& path, int& error, std::string* detail) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    if (detail) *detail = std::strerror(error);
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
    ::close(fd);
    error = EINVAL;
    if (detail) *detail = "not a file";
    return nullptr;
  }
  int status = ::fcntl(fd, F_GETFL);
  if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fromDescriptor(fd, error, detail);
}

std::unique_ptr<IsoImage> IsoImage::fromDescriptor(int fd, int& error, std::string* detail) {
  std::unique_ptr<IsoImage> image(new IsoImage(fd));
  off_t end = ::lseek(fd, 0, SEEK_END);
  image->size_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
  error = image->readVolume(detail);
  if (error != 0) return nullptr;
  return image;
}

std::string_view IsoImage::naming() const {
  switch (naming_) {
    case Naming::RockRidge: return "rock ridge";
    case Naming::Joliet: return "joliet";
    case Naming::Primary: break;
  }
  return "iso9660";
}

bool IsoImage::readBytes(std::uint64_t offset, std::size_t count, std::string& into) const {
  into.resize(count);
  if (offset > size_ || count > size_ - offset) return false;
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd_, into.data() + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

// The root directory's record in a volume descriptor, as an entry; false
// when it does not hold together.
bool rootEntry(const std::string& descriptor, std::uint32_t blockSize, std::uint64_t imageSize,
               ImageEntry& root) {
  const unsigned char* r = bytes(descriptor, iso::kRootRecord);
  if (r[0] < 34 || !(r[25] & iso::kDirectory)) return false;
  std::uint64_t offset = (static_cast<std::uint64_t>(le32(r + 2)) + r[1]) * blockSize;
  std::uint64_t length = le32(r + 10);
  if (length == 0 || offset > imageSize || length > imageSize - offset) return false;
  root.isDirectory = true;
  root.size = length;
  root.modified = recordTime(r + 18);
  root.extents = {{offset, length}};
  return true;
}

}  // namespace

int IsoImage::readVolume(std::string* detail) {
  // An image shorter than its volume says was cut short: whatever fails
  // then is said so.
  bool truncated = false;
  auto fail = [&](int error, const char* why) {
    if (detail) *detail = truncated && error == EIO ? "truncated image" : why;
    return error;
  };
  std::string descriptor;
  ImageEntry primaryRoot, jolietRoot;
  bool primary = false, joliet = false, terminated = false;
  for (int i = 0; i < iso::kMaxDescriptors && !terminated; ++i) {
    if (!readBytes(iso::kFirstDescriptor + static_cast<std::uint64_t>(i) * kSectorSize, kSectorSize,
                   descriptor))
      return fail(EIO, primary || size_ > iso::kFirstDescriptor ? "truncated image"
                                                                : "not an ISO 9660 image");
    const unsigned char* d = bytes(descriptor);
    if (std::memcmp(d + 1, "CD001", 5) != 0)
      return fail(EIO, i == 0 ? "not an ISO 9660 image" : "damaged volume descriptor");
    switch (d[0]) {
      case iso::kPrimary: {
        if (primary) break;
        std::uint32_t block = le16(d + iso::kBlockSizeField);
        if (block != 512 && block != 1024 && block != 2048)
          return fail(EIO, "damaged volume descriptor");
        blockSize_ = block;
        truncated = static_cast<std::uint64_t>(le32(d + iso::kVolumeSpaceSize)) * block > size_;
        if (!rootEntry(descriptor, blockSize_, size_, primaryRoot))
          return fail(EIO, "damaged volume descriptor");
        primary = true;
        break;
      }
      case iso::kSupplementary: {
        const unsigned char* e = d + iso::kEscapes;
        bool ucs2 = e[0] == '%' && e[1] == '/' && (e[2] == '@' || e[2] == 'C' || e[2] == 'E');
        if (!ucs2 || joliet) break;
        std::uint32_t block = le16(d + iso::kBlockSizeField);
        // A Joliet tree that does not hold together is passed over: the
        // primary one still reads.
        if (block == blockSize_ && rootEntry(descriptor, block, size_, jolietRoot)) joliet = true;
        break;
      }
      case iso::kTerminator: terminated = true; break;
      default: break;
    }
  }
  if (!primary) return fail(EIO, "damaged volume descriptor");

  root_ = primaryRoot;
  // Rock Ridge: the SUSP indicator SP opens the system use area of the
  // root's own "." record.
  std::string first;
  if (!readBytes(root_.extents[0].offset, std::min<std::uint64_t>(root_.size, 255), first))
    return fail(EIO, "truncated image");
  const unsigned char* r = bytes(first);
  std::size_t length = r[0];
  if (length >= iso::kRecordHeader + 1 && length <= first.size()) {
    std::size_t nameLength = r[32];
    std::size_t su = iso::kRecordHeader + nameLength + (nameLength % 2 == 0 ? 1 : 0);
    if (su + 7 <= length && r[su] == 'S' && r[su + 1] == 'P' && r[su + 4] == 0xBE &&
        r[su + 5] == 0xEF) {
      naming_ = Naming::RockRidge;
      suspSkip_ = r[su + 6];
    }
  }
  if (naming_ != Naming::RockRidge && joliet) {
    naming_ = Naming::Joliet;
    root_ = jolietRoot;
  }
  // The root's own listing must read: a volume whose root is damaged is.
  int error = 0;
  if (!directory(root_, error))
    return fail(error, error == ELOOP ? "directory loop" : "damaged root directory");
  return 0;
}

const IsoImage::Directory* IsoImage::directory(const ImageEntry& dir, int& error) const {
  if (dir.extents.empty()) {
    error = EIO;
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = directories_.find(dir.extents[0].offset);
  if (found != directories_.end()) return &found->second;
  Directory parsed;
  error = parseDirectory(dir, parsed);
  if (error != 0) return nullptr;
  return &directories_.emplace(dir.extents[0].offset, std::move(parsed)).first->second;
}

namespace {

// What the system use area of one record says, as far as names and kinds go.
struct SystemUse {
  std::string name;  // NM, the pieces joined
  bool hasName = false;
  bool relocated = false;                  // RE: a directory moved here, listed at its CL
  bool symbolicLink = false;               // SL, or PX's mode saying so
  bool special = false;                    // PX: a device, FIFO or socket
  std::optional<std::uint32_t> childLink;  // CL: the block of the directory it stands for
};

}  // namespace

int IsoImage::parseDirectory(const ImageEntry& dir, Directory& out) const {
  const ImageExtent& extent = dir.extents[0];
  if (extent.length > iso::kMaxDirectoryBytes) return EIO;
  std::string data;
  if (!readBytes(extent.offset, static_cast<std::size_t>(extent.length), data)) return EIO;

  // Reads the SUSP entries of one record, following continuation areas.
  auto readSystemUse = [&](std::string area, SystemUse& use) {
    std::string nameParts;
    for (int hops = 0; hops <= iso::kMaxContinuations; ++hops) {
      std::optional<ImageExtent> next;
      std::size_t i = 0;
      while (i + 4 <= area.size()) {
        const unsigned char* e = bytes(area, i);
        std::size_t len = e[2];
        if (len < 4 || i + len > area.size()) break;
        if (e[0] == 'S' && e[1] == 'T') break;
        if (e[0] == 'C' && e[1] == 'E' && len >= 28) {
          next = ImageExtent{static_cast<std::uint64_t>(le32(e + 4)) * blockSize_ + le32(e + 12),
                             le32(e + 20)};
        } else if (e[0] == 'N' && e[1] == 'M' && len >= 5) {
          std::uint8_t flags = e[4];
          if (!(flags & 0x06)) {
            nameParts.append(reinterpret_cast<const char*>(e + 5), len - 5);
            use.hasName = true;
          }
        } else if (e[0] == 'R' && e[1] == 'E') {
          use.relocated = true;
        } else if (e[0] == 'C' && e[1] == 'L' && len >= 12) {
          use.childLink = le32(e + 4);
        } else if (e[0] == 'S' && e[1] == 'L') {
          use.symbolicLink = true;
        } else if (e[0] == 'P' && e[1] == 'X' && len >= 12) {
          std::uint32_t type = le32(e + 4) & 0170000;
          if (type == 0120000)
            use.symbolicLink = true;
          else if (type != 0 && type != 0100000 && type != 0040000)
            use.special = true;
        }
        i += len;
      }
      if (!next || next->length == 0) break;
      if (next->length > kSectorSize || !readBytes(next->offset, next->length, area)) break;
    }
    use.name = std::move(nameParts);
  };

  ImageEntry* pending = nullptr;  // an entry whose extents go on in the next record
  std::string pendingIdentifier;  // its identifier as recorded
  std::size_t at = 0;
  while (at < data.size()) {
    const unsigned char* r = bytes(data, at);
    std::size_t length = r[0];
    if (length == 0) {
      // The rest of this block is padding: records never cross a block.
      at = (at / blockSize_ + 1) * blockSize_;
      continue;
    }
    if (length < iso::kRecordHeader + 1 || at + length > data.size() ||
        (at % blockSize_) + length > blockSize_)
      return EIO;
    std::size_t nameLength = r[32];
    if (iso::kRecordHeader + nameLength > length) return EIO;
    const std::uint8_t flags = r[25];
    std::string identifier(reinterpret_cast<const char*>(r + 33), nameLength);
    at += length;
    // "." and "..": the first two records, identifiers 0 and 1.
    if (nameLength == 1 && (identifier[0] == '\0' || identifier[0] == '\1')) continue;
    if (flags & iso::kAssociated) continue;

    std::uint64_t start = (static_cast<std::uint64_t>(le32(r + 2)) + r[1]) * blockSize_;
    std::uint64_t size = le32(r + 10);
    ImageExtent piece{start, size};

    std::string name;
    SystemUse use;
    if (naming_ == Naming::RockRidge) {
      std::size_t su = iso::kRecordHeader + nameLength + (nameLength % 2 == 0 ? 1 : 0) + suspSkip_;
      if (su < length)
        readSystemUse(std::string(reinterpret_cast<const char*>(r) + su, length - su), use);
      if (use.relocated || use.symbolicLink || use.special) {
        pending = nullptr;
        continue;
      }
    }
    if (use.hasName)
      name = use.name;
    else if (naming_ == Naming::Joliet)
      name = cleanIdentifier(fromUcs2(r + 33, nameLength));
    else
      name = cleanIdentifier(identifier);
    if (!usableName(name)) {
      pending = nullptr;
      continue;
    }

    // A file of several extents: the records before its last carry the
    // multi-extent flag, all under one name.
    if (pending && pendingIdentifier == identifier) {
      if (pending->extents.size() >= 4096) return EIO;
      pending->extents.push_back(piece);
      pending->size += size;
      if (start > size_ || size > size_ - start) pending->damage = EIO;
      if (!(flags & iso::kMultiExtent)) pending = nullptr;
      continue;
    }
    pending = nullptr;

    ImageEntry entry;
    entry.name = std::move(name);
    entry.isDirectory = (flags & iso::kDirectory) != 0;
    entry.modified = recordTime(r + 18);
    if (use.childLink) {
      // A directory Rock Ridge moved to keep the primary tree shallow: its
      // own "." record gives its length.
      entry.isDirectory = true;
      std::uint64_t where = static_cast<std::uint64_t>(*use.childLink) * blockSize_;
      std::string dot;
      if (!readBytes(where, iso::kRecordHeader + 1, dot)) {
        entry.damage = EIO;
      } else {
        piece = {where + static_cast<std::uint64_t>(bytes(dot)[1]) * blockSize_,
                 le32(bytes(dot, 10))};
      }
    }
    entry.size = entry.isDirectory ? 0 : piece.length;
    if (piece.offset > size_ || piece.length > size_ - piece.offset) entry.damage = EIO;
    const std::uint32_t unit = r[26], gap = r[27];
    if (!entry.isDirectory && unit != 0 && gap != 0 && piece.length > 0) {
      // An interleaved file: units of `unit` blocks with `gap` blocks between.
      const std::uint64_t unitBytes = static_cast<std::uint64_t>(unit) * blockSize_;
      const std::uint64_t stride = unitBytes + static_cast<std::uint64_t>(gap) * blockSize_;
      std::uint64_t left = piece.length, from = piece.offset;
      if (left / unitBytes > 65536) return EIO;
      while (left > 0) {
        std::uint64_t take = std::min(left, unitBytes);
        if (from > size_ || take > size_ - from) entry.damage = EIO;
        entry.extents.push_back({from, take});
        left -= take;
        from += stride;
      }
    } else if (piece.length > 0 || entry.isDirectory) {
      entry.extents.push_back(piece);
    }
    if (entry.isDirectory && (entry.extents.empty() || entry.extents[0].length == 0))
      entry.damage = EIO;
    out.entries.push_back(std::move(entry));
    if (!out.entries.back().isDirectory && (flags & iso::kMultiExtent)) {
      pending = &out.entries.back();
      pendingIdentifier = identifier;
    }
  }
  out.byName.reserve(out.entries.size());
  for (std::size_t i = 0; i < out.entries.size(); ++i) out.byName.emplace(out.entries[i].name, i);
  return 0;
}

std::optional<ImageEntry> IsoImage::find(const std::vector<std::string>& parts, int& error) const {
  if (parts.size() > static_cast<std::size_t>(kMaxDepth)) {
    error = ELOOP;
    return std::nullopt;
  }
  // The directories passed on the way down, by where they start: one met
  // again is a loop.
  std::vector<std::uint64_t> above;
  const ImageEntry* at = &root_;
  for (const std::string& part : parts) {
    if (!at->isDirectory) {
      error = ENOTDIR;
      return std::nullopt;
    }
    if (at->damage != 0) {
      error = at->damage;
      return std::nullopt;
    }
    above.push_back(at->extents[0].offset);
    const Directory* dir = directory(*at, error);
    if (!dir) return std::nullopt;
    auto found = dir->byName.find(part);
    if (found == dir->byName.end()) {
      error = ENOENT;
      return std::nullopt;
    }
    at = &dir->entries[found->second];
    if (at->isDirectory && !at->extents.empty() &&
        std::find(above.begin(), above.end(), at->extents[0].offset) != above.end()) {
      error = ELOOP;
      return std::nullopt;
    }
  }
  return *at;
}

const std::vector<ImageEntry>* IsoImage::list(const std::vector<std::string>& parts,
                                              int& error) const {
  std::optional<ImageEntry> dir = find(parts, error);
  if (!dir) return nullptr;
  if (!dir->isDirectory) {
    error = ENOTDIR;
    return nullptr;
  }
  if (dir->damage != 0) {
    error = dir->damage;
    return nullptr;
  }
  const Directory* d = directory(*dir, error);
  return d ? &d->entries : nullptr;
}

std::size_t IsoImage::read(const std::vector<ImageExtent>& extents, std::uint64_t offset,
                           void* buffer, std::size_t count) const {
  return readExtents(fd_, extents, offset, buffer, count);
}

std::size_t readExtents(int fd, const std::vector<ImageExtent>& extents, std::uint64_t offset,
                        void* buffer, std::size_t count, int* error) {
  if (error) *error = 0;
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  std::uint64_t base = 0;  // file offset where the extent starts
  for (const ImageExtent& e : extents) {
    if (done == count) break;
    const std::uint64_t want = offset + done;
    if (want >= base + e.length) {
      base += e.length;
      continue;
    }
    std::uint64_t within = want - base;
    std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(count - done, e.length - within));
    while (take > 0) {
      ssize_t n = ::pread(fd, out + done, take, static_cast<off_t>(e.offset + within));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && error) *error = errno;
      if (n <= 0) return done;
      done += static_cast<std::size_t>(n);
      within += static_cast<std::uint64_t>(n);
      take -= static_cast<std::size_t>(n);
    }
    base += e.length;
  }
  return done;
}

}  // namespace tobrix::host
